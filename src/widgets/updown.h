#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// Up and down arrows bound to a text box: value 100..5000, starting at 100, step 10; after
// every change the value is written into the text box as a decimal number. A step that would
// leave the range changes nothing and writes nothing. It steps from its own value, not from
// what the text box holds.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return buddy_; }
    int Value() const;
    void StepUp();
    void StepDown();

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    static constexpr int Min = 100;
    static constexpr int Max = 5000;
    static constexpr int Increment = 10;

signals:
    void Changed(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetValue(int value);
    QLineEdit* buddy_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    int value_ = Min;
};
