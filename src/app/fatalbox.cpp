#include "app/fatalbox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <utility>

namespace {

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
        // The reason goes below the fixed text: a desktop launcher hides standard error.
        if (!notice.detail.isEmpty()) {
            box.setInformativeText(notice.detail);
            // A path in it may hold '<': never read it as markup.
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            if (label) label->setTextFormat(Qt::PlainText);
        }
        box.exec();
    }
    QApplication::closeAllWindows();
}

void SetFatalBoxResponderForTest(std::function<void(const FatalNotice& notice)> fn) {
    Responder() = std::move(fn);
}
