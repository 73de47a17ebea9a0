#include "datalog/logmessages.h"

#include <QMessageBox>
#include <utility>

#include "form/frmmain.h"

namespace {

std::function<void(const QString&, const QString&)>& Responder() {
    static std::function<void(const QString&, const QString&)> responder;
    return responder;
}

}  // namespace

void ShowLogMessage(const QString& text) {
    const QString title = QStringLiteral("RQ561");
    if (Responder()) {
        Responder()(title, text);
        return;
    }
    // The text carries a file name the user typed: shown as typed, never as markup.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, frmMain::Instance());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void SetLogMessageResponderForTest(
    std::function<void(const QString& title, const QString& text)> fn) {
    Responder() = std::move(fn);
}
