#include "app/application.h"

#include <QMetaObject>
#include <QThread>
#include <atomic>

#include "measure/tickwaker.h"

namespace {

// Read by every thread that delivers events, set by the window's thread.
std::atomic<TickWaker*> waker{nullptr};
QMetaObject::Connection wakerGone;

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application::~Application() { SetTickWaker(nullptr); }

void Application::SetTickWaker(TickWaker* newWaker) {
    QObject::disconnect(wakerGone);
    waker = newWaker;
    if (newWaker != nullptr) {
        wakerGone = QObject::connect(newWaker, &QObject::destroyed, [] { waker = nullptr; });
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    TickWaker* w = waker.load(std::memory_order_relaxed);
    // The waker's own timer event is the tick, not an event around it; and the library's
    // helper threads deliver events of their own, which hold no tick.
    if (w == nullptr || receiver == w->parent() || QThread::currentThread() != w->thread()) {
        return QApplication::notify(receiver, event);
    }
    w->EventBegins();
    // The event may close the window, and the waker goes with its timer.
    struct Ends {
        TickWaker* w;
        ~Ends() {
            if (waker.load(std::memory_order_relaxed) == w) w->EventEnds();
        }
    } ends{w};
    return QApplication::notify(receiver, event);
}
