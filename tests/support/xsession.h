#pragma once

#include <sys/types.h>

#include <QApplication>
#include <QByteArray>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>

// Driving the real program on an X server of the test's own: Xvfb on a free display, xdotool
// to find windows and to type, and the window manager's close request.

// The tools these tests need that are not installed, space-separated; empty when all are.
QString MissingXTools();

// The exit status that makes CTest report a test as skipped.
constexpr int SkipExitCode = 77;

// The main() of a test program that drives the real program: starts an X server of its own
// (or reports the test skipped when the tools are missing), points Qt at it, creates the
// QApplication and runs the Qt Test object that `Tests` is.
int RunUnderXvfb(int argc, char* argv[], const std::function<int(int, char**)>& runTests);

template <typename Tests>
int XvfbTestMain(int argc, char* argv[]) {
    return RunUnderXvfb(argc, argv, [](int c, char** v) {
        QApplication app(c, v);
        Tests tests;
        return QTest::qExec(&tests, c, v);
    });
}

// An Xvfb server on a display number it picks itself; stopped by the destructor.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty on success, else why the server did not come up.
    QString Start();
    QString Display() const { return display_; }

private:
    pid_t pid_ = -1;
    QString display_;
};

// xdotool on the display in DISPLAY. Returns its standard output; `ok` tells whether it
// succeeded.
QString Xdo(const QStringList& args, bool* ok = nullptr);

// Visible windows whose title matches the regular expression, as X window ids.
QStringList FindWindows(const QString& titleRegex);
// The first such window to appear within the time, or an empty string.
QString WaitForWindow(const QString& titleRegex, int timeoutMs);
// True once no such window is visible, within the time.
bool WaitForNoWindow(const QString& titleRegex, int timeoutMs);

// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
bool RequestClose(const QString& window);

// Moves the pointer to `at` in the window's coordinates and clicks `button` (1 left, 3 right),
// then gives the program a moment to react.
void ClickAt(const QString& window, QPoint at, int button = 1);
// Focuses the window and presses Return, as a user answering a box or a dialog.
void PressReturn(const QString& window);
// Types `typed` into the program's "Save As" file dialog once it is up, and Return. Empty once
// the dialog has closed, else what did not happen.
QString AnswerSaveDialog(const QString& typed);

// Which of `candidates` the message box `box` of another program shows, each drawn with
// `informative` (the reason below the text; none when empty). Its pixels are
// compared with a box titled "RQ561" with the error icon and an OK button that this process
// shows on the same server for each candidate text; empty when none is drawn the same.
// `report` receives the differing pixel count of each candidate.
QString ReadMessageBox(const QString& box, const QStringList& candidates, QString* report,
                       const QString& informative = QString());

// Starts logging in the program's window `window` as a user does: the Settings tab, the
// logging button, then `typed` into the file dialog's name box and Return. Where the tab and
// the button sit is found by laying out the same window in this process. Empty on success,
// else what did not happen.
QString StartLoggingThroughDialog(const QString& window, const QString& typed);

// The program's environment for a run on the simulated board under this X server.
QProcessEnvironment ProgramEnvironment(const QByteArray& sim, const QString& tracePath);
