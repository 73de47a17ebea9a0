#include "widgets/commondialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Icons and types from the name and the kind of entry alone. Qt's own provider reads a file's
// first bytes when its name says nothing, and in a pseudo file system such as /proc a read can
// block for ever, freezing the window. The icons are the style's: the bare provider's come from
// an icon theme only, and where there is none the dialog is handed null icons, which it scales
// for its folder list and its side bar with a warning each.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        return icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QFileIconProvider::type(info);  // no content read
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
};

QString CleanAbsolute(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

CommonDialog::Responder& TestResponder() {
    static CommonDialog::Responder responder;
    return responder;
}

// The test's responder or Qt's own non-native dialog: true, with the file in chosen, when the
// user chose one. Opening and saving alike type files by name alone: either can be pointed at a
// pseudo file system.
bool Ask(QWidget* parent, bool save, const QString& folder, const QString& filter,
         QString& chosen) {
    if (TestResponder()) return TestResponder()(folder, filter, chosen);
    NameOnlyIconProvider iconProvider;  // outlives the dialog
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The provider is in place before the dialog looks at the folder.
    dialog.setIconProvider(&iconProvider);
    dialog.setDirectory(folder);
    if (save) {
        // ShowSave asks itself where replacing matters, the same with a test's responder.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!filter.isEmpty()) dialog.setNameFilter(CommonDialog::QtFilter(filter));
    if (save && !chosen.isEmpty()) dialog.selectFile(chosen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace

CommonDialog::CommonDialog(QWidget* parent) : QObject(parent), parentWidget_(parent) {}

void CommonDialog::SetInitDir(const QString& dir) { initDir_ = dir; }

void CommonDialog::SetFilter(const QString& filter) { filter_ = filter; }

void CommonDialog::SetCancelError(bool on) { cancelError_ = on; }

void CommonDialog::SetOverwritePrompt(bool on) { overwritePrompt_ = on; }

QString CommonDialog::FileName() const { return fileName_; }

void CommonDialog::SetResponderForTest(Responder responder) {
    TestResponder() = std::move(responder);
}

QString CommonDialog::QtFilter(const QString& filter) {
    // "Description|pattern|Description|pattern", patterns separated by ';'. Qt reads the
    // patterns from the parentheses at the end of each entry, so a description that already
    // ends in "(...)" loses that part and gets the real patterns instead.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        const QString patterns =
            parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.trimmed());
    }
    return entries.join(QStringLiteral(";;"));
}

void CommonDialog::RefuseFolder(const QString& folder) {
    const QString clean = CleanAbsolute(folder);
    if (!refusedFolders_.contains(clean)) refusedFolders_.append(clean);
}

bool CommonDialog::ShowSave() {
    QString startDir = initDir_;
    if (!startDir.isEmpty() && refusedFolders_.contains(CleanAbsolute(startDir))) {
        startDir = QDir::homePath();
    }
    QString chosen = fileName_;
    if (!chosen.isEmpty() && refusedFolders_.contains(CleanAbsolute(QFileInfo(chosen).path()))) {
        chosen = QFileInfo(chosen).fileName();
    }
    for (;;) {
        if (!Ask(parentWidget_, true, startDir, filter_, chosen)) return !cancelError_;
        // A name without a folder lies in the folder the dialog showed.
        if (!chosen.isEmpty() && QFileInfo(chosen).isRelative()) {
            chosen = QDir(startDir).filePath(chosen);
        }
        // Only a regular file can be replaced; anything else is refused by whoever writes.
        if (!overwritePrompt_ || chosen.isEmpty() || !QFileInfo(chosen).isFile()) break;
        const QMessageBox::StandardButton answer =
            QMessageBox::question(parentWidget_, tr("Save As"),
                                  tr("%1 already exists.\nDo you want to replace it?")
                                      .arg(QDir::toNativeSeparators(chosen)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes) break;
    }
    fileName_ = chosen;
    return true;
}

bool CommonDialog::ShowOpen() {
    QString chosen = fileName_;
    if (!Ask(parentWidget_, false, initDir_, filter_, chosen)) return !cancelError_;
    fileName_ = chosen;
    return true;
}
