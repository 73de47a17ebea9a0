// The program logging on its own, for the fault drivers that watch it from outside:
//
//   logchild PATH INTERVAL LINES
//
// starts logging to PATH through the button with the interval text INTERVAL and ticks until
// LINES data lines are written (0: until killed) or logging stops. Then it prints what the user
// was told, one "MESSAGE <text>" line each, and "LINES <count>".
#include <QApplication>
#include <QStringList>
#include <cstdint>
#include <cstdio>

#include "common/appstate.h"
#include "simsession.h"

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = args.size() == 4;
    const long long lines = args.value(3).toLongLong(&ok);
    if (!ok || lines < 0) {
        std::fprintf(stderr, "usage: logchild PATH INTERVAL LINES\n");
        return 2;
    }

    SimSession::Options options;
    options.sim = "temp=25";
    options.trace = false;
    options.startOfDay = 12 * 3600;
    options.fatalThrows = false;  // a fatal error ends this program as it ends the real one
    SimSession run(options);
    run.PrintFatalMessages();
    run.ShowWindow();
    run.Load();
    if (run.StartLogging(args[1], args[2])) {
        // A logger that neither writes nor stops must not keep a driver waiting for ever.
        const QString target = QString::number(lines);
        const int64_t maxTicks = lines == 0 ? INT64_MAX : 1000 * lines;
        for (int64_t tick = 0;
             tick < maxTicks && App().Logging && (lines == 0 || App().SampleCount != target);
             ++tick) {
            run.Tick();
        }
        run.StopLogging();
    }
    for (const QString& message : run.LogMessages()) {
        std::printf("MESSAGE %s\n", qPrintable(message));
    }
    std::printf("LINES %s\n", qPrintable(App().SampleCount));
    return 0;
}
