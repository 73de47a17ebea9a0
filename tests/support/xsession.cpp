/*
 * Drives the real program from outside on a private Xvfb server. RunUnderXvfb starts the server
 * and points DISPLAY and Qt at it before the test object runs. The tests then find windows, click
 * and type through xdotool, one child process per call, and ask windows to close through
 * SendWindowClose. Window positions and message-box texts are worked out by showing the same
 * widgets in this process on the same server, so this process must be a QApplication on that
 * display.
 */
#include "xsession.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstdio>

#include "childprocess.h"
#include "form/frmmain.h"
#include "xclose.h"

// Looked up on PATH; the names come back in this order, e.g. "Xvfb xdotool" when neither is found.
QString MissingXTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            missing << QString::fromLatin1(tool);
        }
    }
    return missing.join(u' ');
}

XServer::~XServer() {
    // pid_ is set only once Start has forked, so the destructor ends only a child it started.
    if (pid_ > 0) EndChild(pid_, SIGTERM, 5000);
}

QString XServer::Start() {
    // Xvfb picks a free display and writes its number to the pipe once it accepts clients.
    int fds[2];
    // -displayfd makes Xvfb choose an unused display itself and write its number, ending in a
    // newline, to this descriptor, so no free display has to be guessed.
    if (::pipe(fds) != 0) return QStringLiteral("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) return QStringLiteral("fork failed");
    // In the child: the read end is closed, and when exec fails the child leaves with status 127
    // through _exit, skipping this process's exit handlers.
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray fd = QByteArray::number(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Kept before the wait, so the destructor also stops a server that never reports a display.
    pid_ = pid;
    QByteArray number;
    QDeadlineTimer deadline(20000);
    // Reads one byte at a time up to the newline, polling in 100 ms steps so the 20 s deadline is
    // checked; end of file or a read error stops at once.
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(fds[0], &c, 1) != 1) break;
        number.append(c);
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) return QStringLiteral("Xvfb did not report a display");
    // A report of "99\n" becomes ":99".
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return {};
}

QString Xdo(const QStringList& args, bool* ok) {
    const ProgramRun r = RunProgram(QStringLiteral("xdotool"), args,
                                    QProcessEnvironment::systemEnvironment(), 10000);
    if (ok) *ok = r.exitCode == 0;
    return QString::fromLocal8Bit(r.out);
}

QStringList FindWindows(const QString& titleRegex) {
    // --onlyvisible leaves out unmapped windows, so a dialog that has closed no longer counts; the
    // ids come one per line.
    return Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                titleRegex})
        .split(u'\n', Qt::SkipEmptyParts);
}

QString WaitForWindow(const QString& titleRegex, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The do-while looks once even when the timeout is already over, then again every 50 ms.
    do {
        const QStringList found = FindWindows(titleRegex);
        if (!found.isEmpty()) return found.first();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return {};
}

bool WaitForNoWindow(const QString& titleRegex, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (FindWindows(titleRegex).isEmpty()) return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

bool RequestClose(const QString& window) {
    bool ok = false;
    // The id is the decimal number xdotool printed; a string that is not a number sends nothing
    // and gives false.
    const unsigned long id = window.toULong(&ok);
    return ok && SendWindowClose(qgetenv("DISPLAY").constData(), id);
}

void ClickAt(const QString& window, QPoint at, int button) {
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
    // The 300 ms pause lets the program handle the click before the next step.
    QThread::msleep(300);
}

void PressReturn(const QString& window) {
    Xdo({QStringLiteral("windowfocus"), window});
    Xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
}

QString AnswerSaveDialog(const QString& typed) {
    const QString dialog = WaitForWindow(QStringLiteral("^Save As$"), 10000);
    if (dialog.isEmpty()) return QStringLiteral("no file dialog");
    Xdo({QStringLiteral("windowfocus"), dialog});
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), typed});
    Xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
    // The dialog counts as answered only once it has gone, so a name it did not take is reported.
    if (!WaitForNoWindow(QStringLiteral("^Save As$"), 5000))
        return QStringLiteral("the dialog stayed");
    return {};
}

namespace {

QImage GrabWindow(WId window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the image is null; RGB32 lets PixelDifference compare pixels as whole QRgb
    // words.
    return screen ? screen->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32)
                  : QImage();
}

// Pixels that differ; -1 when the sizes differ.
qint64 PixelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) differing += p[x] != q[x];
    }
    return differing;
}

}  // namespace

QString ReadMessageBox(const QString& box, const QStringList& candidates, QString* report,
                       const QString& informative) {
    bool ok = false;
    const WId id = box.toULongLong(&ok);
    if (!ok) return {};
    // A box that was just mapped may not be painted yet: wait until two grabs agree.
    QImage shown = GrabWindow(id);
    // Grabs every 150 ms until two grabs in a row are equal, for at most about 5 s; after that the
    // last grab is used as it is.
    QDeadlineTimer settle(5000);
    for (;;) {
        QThread::msleep(150);
        const QImage again = GrabWindow(id);
        if (again == shown || settle.hasExpired()) break;
        shown = again;
    }
    QString best;
    qint64 bestDifference = -1;
    QStringList lines;
    for (const QString& text : candidates) {
        QMessageBox candidate(QMessageBox::Critical, QStringLiteral("RQ561"), text,
                              QMessageBox::Ok);
        if (!informative.isEmpty()) candidate.setInformativeText(informative);
        candidate.show();
        // A candidate whose window is never exposed is left out of both the comparison and the
        // report.
        if (!QTest::qWaitForWindowExposed(&candidate)) continue;
        QTest::qWait(100);
        const qint64 difference = PixelDifference(shown, GrabWindow(candidate.winId()));
        lines << QStringLiteral("%1: %2").arg(text).arg(difference);
        // Keeps the smallest non-negative difference; a size mismatch (-1) never wins.
        if (difference >= 0 && (bestDifference < 0 || difference < bestDifference)) {
            best = text;
            bestDifference = difference;
        }
    }
    if (report)
        *report = QStringLiteral("%1x%2 box; ").arg(shown.width()).arg(shown.height()) +
                  lines.join(QStringLiteral("; "));
    // Drawn the same but for a few pixels (focus, hover), or it is none of them.
    if (bestDifference > qint64(shown.width()) * shown.height() / 50) return {};
    // Reached when the best difference is at most a fiftieth of the box's pixels, e.g. 1600 for a
    // 400x200 box; when no candidate had the box's size, best is still empty.
    return best;
}

QString StartLoggingThroughDialog(const QString& window, const QString& typed) {
    QPoint settingsTab;
    QPoint logButton;
    {
        // A second frmMain built here with page 2 selected, so that its layout tells where the tab
        // and the button sit; it is destroyed at the closing brace, before any click.
        frmMain probe;
        probe.SSTab1->setCurrentIndex(2);
        probe.show();
        if (!QTest::qWaitForWindowExposed(&probe)) return QStringLiteral("no window here");
        QTabBar* bar = probe.SSTab1->tabBar();
        // Both points are mapped into the probe window's own coordinates, which ClickAt then uses
        // relative to the program's window.
        settingsTab = bar->mapTo(&probe, bar->tabRect(2).center());
        logButton = probe.cmdLogData->mapTo(&probe, probe.cmdLogData->rect().center());
    }
    ClickAt(window, settingsTab);
    ClickAt(window, logButton);
    return AnswerSaveDialog(typed);
}

QProcessEnvironment ProgramEnvironment(const QByteArray& sim, const QString& tracePath) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The board is always the simulated one; QT_QPA_PLATFORM=xcb makes the program use the X
    // server named by DISPLAY.
    env.insert(QStringLiteral("RQ561_BOARD"), QStringLiteral("sim"));
    env.insert(QStringLiteral("RQ561_SIM"), QString::fromLatin1(sim));
    env.insert(QStringLiteral("RQ561_TRACE"), tracePath);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

int RunUnderXvfb(int argc, char* argv[], const std::function<int(int, char**)>& runTests) {
    const QString missing = MissingXTools();
    if (!missing.isEmpty()) {
        std::printf("SKIP: %s not installed\n", qPrintable(missing));
        // Prints a SKIP line and returns before any server is started.
        return SkipExitCode;
    }
    XServer server;
    const QString error = server.Start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Both variables are set before runTests, so the QApplication it creates connects to this
    // server.
    qputenv("DISPLAY", server.Display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The server lives until runTests returns; its destructor then stops Xvfb.
    return runTests(argc, argv);
}
