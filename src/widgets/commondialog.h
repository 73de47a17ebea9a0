#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The file dialog: Qt's own, non-native. Filter text in the "Description|pattern" form.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    explicit CommonDialog(QWidget* parent = nullptr);

    void SetInitDir(const QString& dir);
    void SetFilter(const QString& filter);
    void SetCancelError(bool on);
    QString FileName() const;

    // Shows a save dialog (it accepts a file that does not exist yet). Returns false when the
    // user cancelled and cancel is to be reported as an error.
    bool ShowSave();

    // Test seam: answers instead of a dialog; return an empty optional-like "" with false to
    // cancel. The responder receives the initial folder and the filter.
    using Responder = std::function<bool(const QString& initDir, const QString& filter,
                                         QString& fileName)>;
    static void SetResponderForTest(Responder responder);

private:
    QWidget* parentWidget_ = nullptr;
    QString initDir_;
    QString filter_;
    QString fileName_;
    bool cancelError_ = false;
};
