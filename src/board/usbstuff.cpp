#include "board/usbstuff.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "board/osfollow.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "sensor/sensor.h"
#include "usbfunctions/diagnostic.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"

namespace {

// Only bytes 0 and 1 are used; the size matches the board's largest transfer.
std::array<uint8_t, 65> TransferBuffer{};
std::array<uint8_t, PathBufferSize> PathBuffer{};

bool fatalStarted = false;
QString downloadProblem;  // why the last download never reached the library, as printed
FatalPresenter presenter;
std::function<void(int16_t)> fatalExit;
QString programFolderOverride;

constexpr const char* FirmwareFileName = "RQ561FW.hex";
constexpr int MaxBusEnableTries = 20;
constexpr float BusEnableWaitMs = 200.0f;

// Every register operation ends here when its transfer failed.
void CheckTransfer(int16_t result) {
    if (result != 0) FatalError(ErrCommunications);
}

// A word of all ones is what the bus gives when nobody answers, and no valid reading of a
// temperature or a setpoint of either sensor: a lost sensor must end the run, never be shown
// and logged as 0 degrees C.
void CheckWordAnswered(int32_t address, int32_t reg) {
    if (TransferBuffer[0] != 0xFF || TransferBuffer[1] != 0xFF) return;
    if (reg != RegTemperature && reg != RegTHYST && reg != RegTOS) return;
    std::fprintf(stderr,
                 "RQ561: register %d of the sensor at 0x%02x read 0xffff: the sensor "
                 "no longer answers\n",
                 reg, address);
    FatalError(ErrCommunications);
}

// Once the program is ending no request may reach the board again.
void RefuseAfterFatal() {
    if (fatalStarted) FatalError(ErrCommunications);
}

}  // namespace

int16_t ReadRegisterByte(int32_t address, int32_t reg) {
    RefuseAfterFatal();
    CheckTransfer(
        VendorIORequest(usbfn::ReqByteTransfer, address, reg, 1, 1, TransferBuffer.data()));
    FollowRegisterRead(address, reg, TransferBuffer[0]);
    return TransferBuffer[0];
}

int32_t ReadRegisterWord(int32_t address, int32_t reg) {
    const uint16_t word = ReadRegisterRawWord(address, reg);
    return WordToCode(static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF));
}

uint16_t ReadRegisterRawWord(int32_t address, int32_t reg) {
    RefuseAfterFatal();
    CheckTransfer(
        VendorIORequest(usbfn::ReqWordTransfer, address, reg, 1, 2, TransferBuffer.data()));
    CheckWordAnswered(address, reg);
    FollowRegisterRead(address, reg, std::nullopt);
    return static_cast<uint16_t>(TransferBuffer[0] << 8 | TransferBuffer[1]);
}

std::optional<uint16_t> ReadRegisterWordIfAnswered(int32_t address, int32_t reg) {
    RefuseAfterFatal();
    CheckTransfer(
        VendorIORequest(usbfn::ReqWordTransfer, address, reg, 1, 2, TransferBuffer.data()));
    if (TransferBuffer[0] == 0xFF && TransferBuffer[1] == 0xFF) return std::nullopt;
    FollowRegisterRead(address, reg, std::nullopt);
    return static_cast<uint16_t>(TransferBuffer[0] << 8 | TransferBuffer[1]);
}

void WriteRegisterByte(int32_t address, int32_t reg, int32_t data) {
    RefuseAfterFatal();
    if (data > 255) data = 255;
    uint8_t scratch = 0;
    CheckTransfer(
        VendorIORequest(usbfn::ReqByteTransfer, address, data * 256 + reg, 0, 0, &scratch));
    if (reg == RegConfig) FollowConfigWrite(address, static_cast<uint8_t>(data));
}

void WriteRegisterWord(int32_t address, int32_t reg, int32_t word) {
    RefuseAfterFatal();
    uint8_t scratch = 0;
    CheckTransfer(
        VendorIORequest(usbfn::ReqWordTransfer, reg * 256 + address, word, 0, 0, &scratch));
}

void Delay(float milliseconds) {
    // Measured on the monotonic clock: a step of the time of day (daylight saving, a time
    // correction) during the bring-up would otherwise freeze the window for an hour.
    const double target = MonotonicSeconds() + double(milliseconds) / 1000.0;
    while (MonotonicSeconds() <= target) ClockRest();
}

QString FatalErrorMessage(int16_t code) {
    switch (code) {
        case ErrFirmware:
            return QStringLiteral("Firmware failed to download - Check USB connections");
        case ErrInitialConnection:
            return QStringLiteral("Initial Connection Failed - Check USB connections");
        default:
            return QStringLiteral("Communications Interrupted - Check USB connections");
    }
}

bool FatalErrorStarted() { return fatalStarted; }

namespace {

[[noreturn]] void FatalErrorWithDetail(int16_t code, const QString& detail, bool detailToStderr) {
    if (!fatalStarted) {
        fatalStarted = true;
        const FatalNotice notice{QStringLiteral("RQ561"), FatalErrorMessage(code), detail};
        if (presenter) {
            presenter(notice);
        } else {
            std::fprintf(stderr, "%s: %s\n", qPrintable(notice.title), qPrintable(notice.text));
            if (detailToStderr && !detail.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(detail));
            }
        }
    }
    if (fatalExit) fatalExit(code);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void FatalError(int16_t code) {
    // The library has already written its diagnostic to standard error.
    FatalErrorWithDetail(code, QString::fromLocal8Bit(LastDiagnostic()), false);
}

void FatalError(int16_t code, const QString& detail) { FatalErrorWithDetail(code, detail, true); }

bool StringToBytes(const QByteArray& path) {
    if (path.contains('\0') || path.size() > PathBufferSize - 1) return false;
    std::copy(path.begin(), path.end(), PathBuffer.begin());
    PathBuffer[path.size()] = 0;
    return true;
}

namespace {

// The folder of the running executable as the file system spells it: its bytes need not be
// valid in any encoding, and a QString would lose them. Empty, with `why`, when it cannot be
// told.
QByteArray ProgramFolderBytes(std::string& why) {
    std::array<char, 4096> target{};
    const ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
    if (n > 0 && size_t(n) < target.size()) {
        const QByteArray path(target.data(), n);
        const qsizetype slash = path.lastIndexOf('/');
        if (slash >= 0) return slash == 0 ? QByteArray("/") : path.left(slash);
    }
    why = n < 0 ? std::strerror(errno) : "no usable path";
    const QString folder = QCoreApplication::applicationDirPath();
    return folder.isEmpty() ? QByteArray() : QFile::encodeName(folder);
}

// The installed data folder for a program in `folder`, with each leading ".." taken off the
// folder itself, so the trace names /usr/share/rq561 rather than /usr/bin/../share/rq561.
QByteArray InstalledDataFolder(QByteArray folder) {
    QByteArray relative(RQ561_DATA_FROM_BIN);
    while (folder.endsWith('/') && folder.size() > 1) folder.chop(1);
    while (relative.startsWith("../") && folder.lastIndexOf('/') > 0) {
        folder.truncate(folder.lastIndexOf('/'));
        relative.remove(0, 3);
    }
    return folder + "/" + relative;
}

}  // namespace

int16_t DownloadFirmware() {
    downloadProblem.clear();
    std::string why;
    const QByteArray folder = programFolderOverride.isEmpty()
                                  ? ProgramFolderBytes(why)
                                  : QFile::encodeName(programFolderOverride);
    if (folder.isEmpty()) {
        downloadProblem = QStringLiteral(
                              "RQ561: cannot tell the program's folder "
                              "(/proc/self/exe: %1)")
                              .arg(QString::fromLocal8Bit(why.c_str()));
        std::fprintf(stderr, "%s\n", downloadProblem.toLocal8Bit().constData());
        return -1;
    }
    QByteArray path = folder + (folder.endsWith('/') ? "" : "/") + FirmwareFileName;
    // The image beside the program comes first, so a build folder loads its own; an installed
    // program finds it in its data folder (/usr/share/rq561 beside /usr/bin), which keeps the
    // installation relocatable. When neither exists the reason names the first.
    if (::access(path.constData(), F_OK) != 0) {
        const QByteArray installed = InstalledDataFolder(folder) + "/" + FirmwareFileName;
        if (::access(installed.constData(), F_OK) == 0) path = installed;
    }
    App().FirmwarePath = QFile::decodeName(path);
    // A path the buffer cannot hold counts as a failed download rather than a truncated one.
    if (!StringToBytes(path)) {
        downloadProblem = QString::fromLocal8Bit(
            QByteArray("RQ561: the firmware path '") + usbfn::OneLine(path.toStdString()).c_str() +
            "' is " + QByteArray::number(path.size()) + " bytes long; at most " +
            QByteArray::number(PathBufferSize - 1) + " fit the firmware loader");
        std::fprintf(stderr, "%s\n", downloadProblem.toLocal8Bit().constData());
        return -1;
    }
    return LoadFirmWare(reinterpret_cast<const char*>(PathBuffer.data()));
}

// A probe that reads 255 may still be a sensor just below 0 degrees C; only a device that
// also gives 255 for its configuration register is taken for absent.
bool DeviceAnswers(int32_t address) {
    if (ReadRegisterByte(address, RegTemperature) != ProbeAbsentValue) return true;
    return ReadRegisterByte(address, RegConfig) != ProbeAbsentValue;
}

void BoardLinkUp() {
    if (DownloadFirmware() < 0) {
        // Already on standard error, like the library's own reasons.
        if (!downloadProblem.isEmpty()) FatalErrorWithDetail(ErrFirmware, downloadProblem, false);
        FatalError(ErrFirmware);
    }

    bool enabled = false;
    for (int attempt = 0; attempt < MaxBusEnableTries && !enabled; ++attempt) {
        uint8_t b = 0;
        const int16_t s = VendorIORequest(usbfn::ReqBusEnable, usbfn::BusEnableValue,
                                          usbfn::BusEnableIndex, 0, 0, &b);
        Delay(BusEnableWaitMs);
        QCoreApplication::processEvents();
        enabled = (s == 0);
    }
    if (!enabled) {
        if (*LastDiagnostic() != '\0') FatalError(ErrInitialConnection);
        FatalError(
            ErrInitialConnection,
            QStringLiteral("The board did not enable its bus in %1 tries.").arg(MaxBusEnableTries));
    }
}

void BoardBringUp() {
    BoardLinkUp();
    if (!DeviceAnswers(RQ561Address)) {
        FatalError(ErrInitialConnection,
                   QStringLiteral("No RQ561 answered at bus address 0x%1 (%2).")
                       .arg(RQ561Address, 2, 16, QLatin1Char('0'))
                       .arg(RQ561Address));
    }
    App().DeviceAddress = RQ561Address;

    AddChartSensor(RQ561Address, SensorKind::RQ561);
    if (DeviceAnswers(LM75Address)) {
        App().LM75Present = true;
        AddChartSensor(LM75Address, SensorKind::LM75);
    }
}

const std::array<uint8_t, PathBufferSize>& PathBufferForTest() { return PathBuffer; }

void SetFatalPresenter(FatalPresenter fn) { presenter = std::move(fn); }

void SetFatalExitForTest(std::function<void(int16_t)> fn) { fatalExit = std::move(fn); }

void SetProgramFolderForTest(const QString& folder) { programFolderOverride = folder; }

void ResetBoardLinkForTest() {
    fatalStarted = false;
    ForgetOsPredictions();
    TransferBuffer.fill(0);
    PathBuffer.fill(0);
}
