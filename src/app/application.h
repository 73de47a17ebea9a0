#pragma once

#include <QApplication>

class TickWaker;

// The program's application object. Every event it delivers, to any control, menu or dialog,
// is an event for the tick waker: any of them can change what the next tick has to do or hold
// the thread past it, so none is left out.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // The waker told about each event; nullptr: none. It is let go when it is destroyed.
    static void SetTickWaker(TickWaker* waker);

    bool notify(QObject* receiver, QEvent* event) override;
};
