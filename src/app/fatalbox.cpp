/*
 * Shows a fatal notice as a modal, plain-text critical box, or hands it to a test responder
 * instead, then closes every window either way.
 */
#include "app/fatalbox.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace {

// A function-local static, so the responder exists on first use whatever the order of static
// initialisation.
std::function<void(const FatalNotice&)>& Responder() {
    static std::function<void(const FatalNotice&)> responder;
    return responder;
}

}  // namespace

void ShowFatalBox(const FatalNotice& notice) {
    if (Responder()) {
        Responder()(notice);
    } else {
        QMessageBox box(QMessageBox::Critical, notice.title, notice.text, QMessageBox::Ok);
        // Every text a box carries is shown as text, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    QApplication::closeAllWindows();
}

void SetFatalBoxResponderForTest(std::function<void(const FatalNotice& notice)> fn) {
    Responder() = std::move(fn);
}
