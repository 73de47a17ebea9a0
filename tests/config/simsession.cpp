/*
 * Brings up one in-process session on the simulated board and turns the vendor requests it records
 * back into text lines that tests can compare. The constructor points the board library at the
 * simulator and at a trace file in a temporary folder through environment variables. It then
 * resets the library, board link and AppState, collects fatal messages, loads the firmware,
 * enables the bus and builds the window. The destructor drops the window first and then clears the
 * same hooks. Transfers() reads the trace file a piece at a time, and the free ...Line helpers
 * build expected lines in the same shape.
 */
#include "simsession.h"

#include <QFile>

#include "board/usbstuff.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "config/config.h"
#include "form/frmmain.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

SimSession::SimSession(const QByteArray& simSettings) {
    // The trace lives in the session's QTemporaryDir, so it is deleted with the session and never
    // shared between sessions.
    tracePath_ = dir_.filePath(QStringLiteral("trace.txt"));
    // The environment is written before the resets below, so anything they read from it already
    // names the simulated board, its settings and this trace file.
    qputenv("RQ561_BOARD", "sim");
    qputenv("RQ561_SIM", simSettings);
    qputenv("RQ561_TRACE", QFile::encodeName(tracePath_));
    usbfn::ResetLibraryForTest();
    ResetAppState();
    ResetBoardLinkForTest();
    // The presenter captures this, so the destructor must clear it before the session goes away.
    SetFatalPresenter([this](const FatalNotice& notice) { fatalMessages_.append(notice.text); });
    ThrowFatalExit();

    const QByteArray firmware = QFile::encodeName(QStringLiteral(RQ561_FIRMWARE_PATH));
    // On a failed firmware load or bus enable, ready_ stays false and no window is made.
    if (LoadFirmWare(firmware.constData()) < 0) return;
    uint8_t scratch = 0;
    // The one-byte reply lands in scratch; only the result code decides whether bring-up
    // continues.
    if (VendorIORequest(usbfn::ReqBusEnable, usbfn::BusEnableValue, usbfn::BusEnableIndex, 0, 0,
                        &scratch) != 0) {
        return;
    }
    App().DeviceAddress = 72;
    form_ = std::make_unique<frmMain>();
    // The call moves traceRead_ past the bring-up's lines, so a test's first Transfers() holds
    // only its own requests.
    Transfers();  // the bring-up's own requests are not the test's business
    ready_ = true;
}

SimSession::~SimSession() {
    // The window is destroyed first, while the board library and hooks it was created with are
    // still in place.
    form_.reset();
    SetClockForTest({});
    SetFatalPresenter({});
    SetFatalExitForTest({});
    ResetBoardLinkForTest();
    usbfn::ResetLibraryForTest();
    qunsetenv("RQ561_SIM");
    qunsetenv("RQ561_TRACE");
}

void SimSession::ConnectConfigHandlers() {
    frmMain& f = *form_;
    QObject::connect(f.cmbDevice, &ComboList::Click, &cmbDevice_Click);
    QObject::connect(f.cmbTempRes, &ComboList::Click, &cmbTempRes_Click);
    QObject::connect(f.cmbShutDown, &ComboList::Click, &cmbShutDown_Click);
    QObject::connect(f.cmbIntMode, &ComboList::Click, &cmbIntMode_Click);
    QObject::connect(f.cmbAlertPolarity, &ComboList::Click, &cmbAlertPolarity_Click);
    QObject::connect(f.cmbFaultQueue, &ComboList::Click, &cmbFaultQueue_Click);
    QObject::connect(f.cmbOneShot, &ComboList::Click, &cmbOneShot_Click);
    QObject::connect(f.cmbSMBusAlert, &ComboList::Click, &cmbSMBusAlert_Click);
    QObject::connect(f.sldTHYST, &GSlider::Changed, &sldTHYST_Changed);
    QObject::connect(f.sldTHYST, &GSlider::Finished, &sldTHYST_Finished);
    QObject::connect(f.sldTOS, &GSlider::Changed, &sldTOS_Changed);
    QObject::connect(f.sldTOS, &GSlider::Finished, &sldTOS_Finished);
}

// The whole file is read each time and only bytes past traceRead_ are parsed. For example, with
// 120 bytes on disk and traceRead_ at 80, the last 40 bytes are split and traceRead_ becomes 120.
// If the file cannot be opened, the result is empty and the position is unchanged.
QStringList SimSession::Transfers() {
    QFile file(tracePath_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = file.readAll();
    const QString fresh = QString::fromLatin1(all.mid(traceRead_));
    traceRead_ = all.size();
    QStringList lines;
    for (const QString& line : fresh.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("VendorIORequest "))) lines.append(trimmed);
    }
    return lines;
}

namespace {

// Lower-case hex padded to two digits, so 10 gives "0a".
QString Hex(int byte) { return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')); }

}  // namespace

// ByteReadLine(72, 1, 0x60) gives "VendorIORequest 222 72 1 1 1 -> 0 60": direction 1, one byte
// read, result 0.
QString ByteReadLine(int address, int reg, int byte) {
    return QStringLiteral("VendorIORequest 222 %1 %2 1 1 -> 0 %3")
        .arg(address)
        .arg(reg)
        .arg(Hex(byte));
}

// The two bytes follow the result, most significant first.
QString WordReadLine(int address, int reg, int msb, int lsb) {
    return QStringLiteral("VendorIORequest 223 %1 %2 1 2 -> 0 %3 %4")
        .arg(address)
        .arg(reg)
        .arg(Hex(msb), Hex(lsb));
}

QString ByteWriteLine(int address, int reg, int data) {
    return QStringLiteral("VendorIORequest 222 %1 %2 0 0 -> 0").arg(address).arg(data * 256 + reg);
}

QString WordWriteLine(int address, int reg, int word) {
    return QStringLiteral("VendorIORequest 223 %1 %2 0 0 -> 0").arg(reg * 256 + address).arg(word);
}
