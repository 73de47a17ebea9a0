#include "widgets/commondialog.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QWidget>

namespace {

CommonDialog::Responder& TestResponder() {
    static CommonDialog::Responder responder;
    return responder;
}

}  // namespace

CommonDialog::CommonDialog(QWidget* parent) : QObject(parent), parentWidget_(parent) {}

void CommonDialog::SetInitDir(const QString& dir) { initDir_ = dir; }

void CommonDialog::SetFilter(const QString& filter) { filter_ = filter; }

void CommonDialog::SetCancelError(bool on) { cancelError_ = on; }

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

bool CommonDialog::ShowSave() {
    QString chosen = fileName_;
    bool accepted = false;
    if (TestResponder()) {
        accepted = TestResponder()(initDir_, filter_, chosen);
    } else {
        QFileDialog dialog(parentWidget_, QString(), initDir_);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The log is appended to, so choosing an existing file is no overwrite.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!filter_.isEmpty()) dialog.setNameFilter(QtFilter(filter_));
        if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
        accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (accepted) chosen = dialog.selectedFiles().constFirst();
    }
    if (!accepted) return !cancelError_;
    fileName_ = chosen;
    return true;
}

bool CommonDialog::ShowOpen() {
    QString chosen = fileName_;
    bool accepted = false;
    if (TestResponder()) {
        accepted = TestResponder()(initDir_, filter_, chosen);
    } else {
        QFileDialog dialog(parentWidget_, QString(), initDir_);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!filter_.isEmpty()) dialog.setNameFilter(QtFilter(filter_));
        accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (accepted) chosen = dialog.selectedFiles().constFirst();
    }
    if (!accepted) return !cancelError_;
    fileName_ = chosen;
    return true;
}
