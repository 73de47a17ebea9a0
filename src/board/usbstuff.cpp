#include "board/usbstuff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "common/appstate.h"
#include "common/clock.h"
#include "sensor/sensor.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"

namespace {

// Only bytes 0 and 1 are used; the size matches the board's largest transfer.
std::array<uint8_t, 65> TransferBuffer{};
std::array<uint8_t, PathBufferSize> PathBuffer{};

bool fatalStarted = false;
FatalPresenter presenter;
std::function<void(int16_t)> fatalExit;
QString programFolderOverride;

constexpr int MaxBusEnableTries = 20;
constexpr float BusEnableWaitMs = 200.0f;
constexpr double SecondsPerDay = 86400.0;

// Every register operation ends here when its transfer failed.
void CheckTransfer(int16_t result) {
    if (result != 0) FatalError(ErrCommunications);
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
    return TransferBuffer[0];
}

int32_t ReadRegisterWord(int32_t address, int32_t reg) {
    RefuseAfterFatal();
    CheckTransfer(
        VendorIORequest(usbfn::ReqWordTransfer, address, reg, 1, 2, TransferBuffer.data()));
    return WordToCode(TransferBuffer[0], TransferBuffer[1]);
}

void WriteRegisterByte(int32_t address, int32_t reg, int32_t data) {
    RefuseAfterFatal();
    if (data > 255) data = 255;
    uint8_t scratch = 0;
    CheckTransfer(
        VendorIORequest(usbfn::ReqByteTransfer, address, data * 256 + reg, 0, 0, &scratch));
}

void WriteRegisterWord(int32_t address, int32_t reg, int32_t word) {
    RefuseAfterFatal();
    uint8_t scratch = 0;
    CheckTransfer(
        VendorIORequest(usbfn::ReqWordTransfer, reg * 256 + address, word, 0, 0, &scratch));
}

void Delay(float milliseconds) {
    const float start = TimeOfDay();
    const float target = start + milliseconds / 1000.0f;
    // The clock falls back to 0 at midnight; readings after the fall count on from the
    // previous day's end so that a wait across midnight still ends.
    double offset = 0.0;
    float previous = start;
    for (;;) {
        const float reading = TimeOfDay();
        if (reading < previous && previous - reading > SecondsPerDay / 2) offset += SecondsPerDay;
        previous = reading;
        if (offset == 0.0 ? reading > target : reading + offset > double(target)) return;
        ClockRest();
    }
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

void FatalError(int16_t code) {
    if (!fatalStarted) {
        fatalStarted = true;
        const FatalNotice notice{QStringLiteral("RQ561"), FatalErrorMessage(code)};
        if (presenter) {
            presenter(notice);
        } else {
            std::fprintf(stderr, "%s: %s\n", qPrintable(notice.title), qPrintable(notice.text));
        }
    }
    if (fatalExit) fatalExit(code);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

bool StringToBytes(const QString& text) {
    if (text.contains(QChar(u'\0'))) return false;
    const QByteArray encoded = QFile::encodeName(text);
    if (QFile::decodeName(encoded) != text) return false;
    if (encoded.size() > PathBufferSize - 1) return false;
    std::copy(encoded.begin(), encoded.end(), PathBuffer.begin());
    PathBuffer[encoded.size()] = 0;
    return true;
}

int16_t DownloadFirmware() {
    const QString folder = programFolderOverride.isEmpty() ? QCoreApplication::applicationDirPath()
                                                           : programFolderOverride;
    App().FirmwarePath = QDir::toNativeSeparators(folder + QStringLiteral("/RQ561FW.hex"));
    // A path the buffer cannot hold counts as a failed download rather than a truncated one.
    if (!StringToBytes(App().FirmwarePath)) return -1;
    return LoadFirmWare(reinterpret_cast<const char*>(PathBuffer.data()));
}

// A probe that reads 255 may still be a sensor just below 0 degrees C; only a device that
// also gives 255 for its configuration register is taken for absent.
bool DeviceAnswers(int32_t address) {
    if (ReadRegisterByte(address, RegTemperature) != ProbeAbsentValue) return true;
    return ReadRegisterByte(address, RegConfig) != ProbeAbsentValue;
}

void BoardBringUp() {
    if (DownloadFirmware() < 0) FatalError(ErrFirmware);

    bool enabled = false;
    for (int attempt = 0; attempt < MaxBusEnableTries && !enabled; ++attempt) {
        uint8_t b = 0;
        const int16_t s = VendorIORequest(usbfn::ReqBusEnable, usbfn::BusEnableValue,
                                          usbfn::BusEnableIndex, 0, 0, &b);
        Delay(BusEnableWaitMs);
        QCoreApplication::processEvents();
        enabled = (s == 0);
    }
    if (!enabled) FatalError(ErrInitialConnection);

    if (!DeviceAnswers(RQ561Address)) FatalError(ErrInitialConnection);
    App().DeviceAddress = RQ561Address;

    if (DeviceAnswers(LM75Address)) App().LM75Present = true;
}

const std::array<uint8_t, PathBufferSize>& PathBufferForTest() { return PathBuffer; }

void SetFatalPresenter(FatalPresenter fn) { presenter = std::move(fn); }

void SetFatalExitForTest(std::function<void(int16_t)> fn) { fatalExit = std::move(fn); }

void SetProgramFolderForTest(const QString& folder) { programFolderOverride = folder; }

void ResetBoardLinkForTest() {
    fatalStarted = false;
    TransferBuffer.fill(0);
    PathBuffer.fill(0);
}
