#include "app/application.h"

#include <QMetaObject>

#include "measure/tickwaker.h"

namespace {

TickWaker* waker = nullptr;
QMetaObject::Connection wakerGone;

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application::~Application() { SetTickWaker(nullptr); }

void Application::SetTickWaker(TickWaker* newWaker) {
    QObject::disconnect(wakerGone);
    waker = newWaker;
    if (waker != nullptr) {
        wakerGone = QObject::connect(waker, &QObject::destroyed, [] { waker = nullptr; });
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    TickWaker* w = waker;
    // The waker's own timer event is the tick, not an event around it.
    if (w == nullptr || receiver == w->parent()) return QApplication::notify(receiver, event);
    w->EventBegins();
    // The event may close the window, and the waker goes with its timer.
    struct Ends {
        TickWaker* w;
        ~Ends() {
            if (waker == w) w->EventEnds();
        }
    } ends{w};
    return QApplication::notify(receiver, event);
}
