// The program's window on the evaluation board over USB, inside the qemu guest of
// tests/usb/qemu (RQ561_BOARD names the board; the emulator's sensor holds 25.0625 °C,
// THYST 75 °C and TOS 80 °C, and no LM75 answers):
//
//   usbwindow_check startup          the start-up's transfers equal those on a simulated board
//                                    with the same sensors, line for line after the firmware
//                                    line, and the window reads 25.0625 °C
//   usbwindow_check stall FIFO       the emulator (control FIFO) stalls a request of a refresh:
//                                    one "Communications Interrupted" box
//   usbwindow_check unplug FIFO LOG  logging at 100 ms, the board leaves the bus after five
//                                    lines: one box, status 1, complete lines
//   usbwindow_check noboard          "Firmware failed to download" with the library's reason
//
// Prints "ok MODE: ..." and returns 0, or "FAIL MODE: ..." and returns 1.
#include <QApplication>
#include <QFile>
#include <cstdio>

#include "common/appstate.h"
#include "simsession.h"

namespace {

int Fail(const char* mode, const QString& why) {
    std::printf("FAIL %s: %s\n", mode, qPrintable(why));
    return 1;
}

bool Command(const char* fifo, const char* line) {
    QFile f(QString::fromLocal8Bit(fifo));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    return f.write(line) == qint64(qstrlen(line));
}

SimSession::Options UsbOptions() {
    SimSession::Options options;
    options.board = qgetenv("RQ561_BOARD");
    return options;
}

// The start-up on a board: its trace lines.
QStringList StartUp(const SimSession::Options& options, float* temperature) {
    SimSession run(options);
    run.ShowWindow();
    run.Load();
    for (int i = 0; i < 30; ++i) run.Tick();
    if (temperature != nullptr) *temperature = App().TemperatureFull;
    QStringList lines = run.Trace().Lines();
    if (!run.FatalMessages().isEmpty()) lines << "fatal: " + run.FatalMessages().join('|');
    return lines;
}

int CheckStartUp() {
    float temperature = 0;
    const QStringList usb = StartUp(UsbOptions(), &temperature);
    SimSession::Options sim;
    sim.sim = "lm75=off,temp_word=0x1910,thyst=75,tos=80,config=0";
    const QStringList simulated = StartUp(sim, nullptr);
    if (usb.isEmpty() || !usb[0].startsWith("LoadFirmWare ") || !usb[0].endsWith(" -> 0"))
        return Fail("startup", "the firmware line is '" + usb.value(0) + "'");
    for (qsizetype i = 1; i < std::max(usb.size(), simulated.size()); ++i) {
        if (usb.value(i) != simulated.value(i))
            return Fail("startup", QStringLiteral("line %1: usb '%2', simulated '%3'")
                                       .arg(i + 1)
                                       .arg(usb.value(i), simulated.value(i)));
    }
    if (temperature != 25.0625f)
        return Fail("startup", QStringLiteral("the window read %1 °C").arg(temperature));
    std::printf("ok startup: %lld lines as on the simulated board, 25.0625 °C read\n",
                static_cast<long long>(usb.size()));
    return 0;
}

int CheckStall(const char* fifo) {
    SimSession run(UsbOptions());
    run.ShowWindow();
    run.Load();
    if (!run.FatalMessages().isEmpty()) return Fail("stall", "start-up: " + run.FatalMessages()[0]);
    run.Transfers();
    if (!Command(fifo, "stall\n")) return Fail("stall", "cannot write to the emulator");
    const auto code = RunUntilFatal([&] {
        for (int i = 0; i < 300; ++i) run.Tick();
    });
    const QStringList fresh = run.Transfers();
    if (!code) return Fail("stall", "no fatal error after the stall");
    if (run.FatalMessages() != QStringList{"Communications Interrupted - Check USB connections"})
        return Fail("stall", "boxes: " + run.FatalMessages().join('|'));
    if (fresh.isEmpty() || ResultOf(fresh.last()) == 0)
        return Fail("stall", "the last transfer did not fail: " + fresh.value(fresh.size() - 1));
    const QString detail = run.FatalDetails().value(0);
    if (!detail.contains("LIBUSB_ERROR_PIPE")) return Fail("stall", "reason: " + detail);
    std::printf("ok stall: one box, last transfer '%s', reason '%s'\n", qPrintable(fresh.last()),
                qPrintable(detail));
    return 0;
}

int CheckUnplug(const char* fifo, const char* logPath) {
    SimSession::Options options = UsbOptions();
    options.fatalThrows = false;  // FatalError ends this process as it ends the program
    SimSession run(options);
    run.PrintFatalMessages();
    run.ShowWindow();
    run.Load();
    if (!run.StartLogging(QString::fromLocal8Bit(logPath), QStringLiteral("100")))
        return Fail("unplug", "logging did not start");
    bool sent = false;
    for (int tick = 0; tick < 20000 && App().Logging; ++tick) {
        run.Tick();
        if (!sent && App().SampleCount.toInt() >= 5) sent = Command(fifo, "vanish\n");
    }
    return Fail("unplug", "the run was not ended; " + App().SampleCount + " lines");
}

int CheckNoBoard() {
    SimSession run(UsbOptions());
    run.ShowWindow();
    const auto code = RunUntilFatal([&] { run.Load(); });
    if (!code) return Fail("noboard", "the start-up went on without a board");
    if (run.FatalMessages() != QStringList{"Firmware failed to download - Check USB connections"})
        return Fail("noboard", "boxes: " + run.FatalMessages().join('|'));
    const QString detail = run.FatalDetails().value(0);
    if (!detail.contains("no evaluation board found") || !detail.contains("04b4:8613"))
        return Fail("noboard", "reason: " + detail);
    std::printf("ok noboard: one box, reason '%s'\n", qPrintable(detail));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "startup" && argc == 2) return CheckStartUp();
    if (mode == "stall" && argc == 3) return CheckStall(argv[2]);
    if (mode == "unplug" && argc == 4) return CheckUnplug(argv[2], argv[3]);
    if (mode == "noboard" && argc == 2) return CheckNoBoard();
    std::fprintf(stderr, "usage: usbwindow_check startup|stall FIFO|unplug FIFO LOG|noboard\n");
    return 2;
}
