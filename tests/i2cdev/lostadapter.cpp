// The program on the adapter RQ561_BOARD names, logging every 100 ms, ticking until the board
// link ends it (tests/i2cdev/qemu/lostadapter.sh runs it with an adapter that starts failing):
//
//   lostadapter LOGPATH
//
// First the sensor at 0x48 gets 25.0625 °C, THYST 75 °C and TOS 80 °C (i2c-stub starts with
// every register 0). A fatal error ends the process with FatalError's own status after one
// "fatal error: TEXT" line on standard error; a run that is never ended returns 3.
#include <QApplication>
#include <QByteArray>
#include <cstdio>

#include "common/appstate.h"
#include "simsession.h"
#include "usbfunctions/i2cdev/smbusadapter.h"

namespace {

// SMBus words put the first byte on the wire low; the sensor sends its most significant first.
bool SetSensor(const std::string& adapterPath) {
    auto raw = usbfn::MakeLinuxSmbusAdapter();
    if (raw->Open(adapterPath) != 0 || raw->SetSlave(0x48) != 0) return false;
    return raw->WriteWordData(0, 0x1019) == 0 && raw->WriteWordData(2, 0x004b) == 0 &&
           raw->WriteWordData(3, 0x0050) == 0 && raw->WriteByteData(1, 0) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray board = qgetenv("RQ561_BOARD");
    if (argc != 2 || !board.startsWith("i2c:")) {
        std::fprintf(stderr, "usage: RQ561_BOARD=i2c:/dev/i2c-N lostadapter LOGPATH\n");
        return 2;
    }
    if (!SetSensor(board.mid(4).split(',').value(0).toStdString())) {
        std::fprintf(stderr, "cannot set the sensor's registers on %s\n", board.constData());
        return 2;
    }

    SimSession::Options options;
    options.board = board;
    options.trace = false;
    options.fatalThrows = false;  // a fatal error ends this program as it ends the real one
    SimSession run(options);
    run.PrintFatalMessages();
    run.ShowWindow();
    run.Load();
    if (!run.StartLogging(QString::fromLocal8Bit(argv[1]), QStringLiteral("100"))) {
        std::fprintf(stderr, "logging did not start\n");
        return 2;
    }
    for (int tick = 0; tick < 10000 && App().Logging; ++tick) run.Tick();
    std::fprintf(stderr, "the run was not ended; %s lines logged\n", qPrintable(App().SampleCount));
    return 3;
}
