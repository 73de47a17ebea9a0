// The reference for the program's CPU use: an empty window of the same size with a 10 ms timer
// whose handler does nothing. With --repaint-ms N it also repaints a small rectangle every N ms,
// the reference for a program that repaints as often (each repaint pays the X backing store's
// round trip too).
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

// Fills its dirty area: a repaint that costs next to nothing but Qt's own path to the screen.
class Canvas : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), (++frames_ % 2) ? Qt::lightGray : Qt::gray);
    }

private:
    int frames_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int repaintMs = 0;
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--repaint-ms"));
    if (at >= 0 && at + 1 < args.size()) repaintMs = args[at + 1].toInt();
    Canvas window;
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(625, 433);
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &window,
                     [&window] { window.update(QRect(300, 380, 200, 14)); });
    if (repaintMs > 0) repaint.start(repaintMs);
    window.show();
    return QApplication::exec();
}
