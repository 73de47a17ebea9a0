#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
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
    // Whether ShowSave asks before an existing regular file is replaced (off: the file chosen
    // is appended to, so choosing an existing one replaces nothing). A "No" shows the dialog
    // again.
    void SetOverwritePrompt(bool on);
    QString FileName() const;

    // Shows a save dialog (it accepts a file that does not exist yet) in the initial folder,
    // offering the last name chosen. Returns false when the user cancelled and cancel is to be
    // reported as an error; a cancel keeps the previous file name.
    bool ShowSave();
    // The same for choosing an existing file to read.
    bool ShowOpen();

    // A folder that could not be written is not offered again: when the last name chosen lies
    // in it, later dialogs open in the initial folder offering that name without its folder.
    // An initial folder that could not be written gives way to the home folder.
    void RefuseFolder(const QString& folder);

    // The Qt form of a "Description|pattern" filter: "Log Files (*.csv)|*.csv" gives
    // "Log Files (*.csv)"; several entries are joined by ";;".
    static QString QtFilter(const QString& filter);

    // Test seam: answers instead of a dialog. The responder receives the initial folder, the
    // filter as set and the current file name, which it may change; it returns true for OK
    // and false for Cancel. An empty responder brings the real dialog back.
    using Responder =
        std::function<bool(const QString& initDir, const QString& filter, QString& fileName)>;
    static void SetResponderForTest(Responder responder);

private:
    QWidget* parentWidget_ = nullptr;
    QString initDir_;
    QString filter_;
    QString fileName_;
    bool cancelError_ = false;
    bool overwritePrompt_ = false;
    QStringList refusedFolders_;  // cleaned absolute paths
};
