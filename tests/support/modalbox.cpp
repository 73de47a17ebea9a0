#include "modalbox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

ShownBox ReadModalBoxDuring(const std::function<void()>& action) {
    ShownBox shown;
    // The box runs its own event loop, so only a timer gets to look at it while it is open.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll.stop();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
            shown.texts << label->text();
            shown.formats << label->textFormat();
        }
        box->accept();
    });
    poll.start(10);
    action();
    return shown;
}
