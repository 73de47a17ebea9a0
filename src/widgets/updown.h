#pragma once

#include <QWidget>

class QLineEdit;

// Up and down arrows bound to a text box: value 100..5000, starting at 100, step 10; after
// every change the value is written into the text box as a decimal number.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    int Value() const;
    void StepUp();
    void StepDown();

    static constexpr int Min = 100;
    static constexpr int Max = 5000;
    static constexpr int Increment = 10;

signals:
    void Changed(int value);

private:
    void SetValue(int value);
    QLineEdit* buddy_ = nullptr;
    int value_ = Min;
};
