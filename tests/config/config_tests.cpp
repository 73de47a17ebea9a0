// The configuration panel, the device and resolution selectors and the setpoint sliders, run
// against the simulated board; every action's bus traffic is checked in the transfer trace.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QTabWidget>
#include <QWheelEvent>
#include <QtTest>

#include "board/usbstuff.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "config/config.h"
#include "form/frmmain.h"
#include "sensor/sensor.h"
#include "simsession.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

namespace {

// Builds the simulated board's option string with the configuration byte in hex and the LM75
// switched on; for example, 0x4A gives "config=0x4a,lm75=on".
QByteArray SimConfig(int config) {
    return "config=0x" + QByteArray::number(config, 16) + ",lm75=on";
}

// What the panel shows: the six lists' texts, then the enabled and visible states.
struct PanelView {
    QStringList texts;  // ShutDown, IntMode, AlertPolarity, FaultQueue, OneShot, SMBusAlert
    // The six flags are in the same order as the states column of refreshShowsTheRegister, so one
    // list comparison checks them all.
    bool oneShotListEnabled;
    bool label11Enabled;
    bool smbusListEnabled;
    bool label13Enabled;
    bool oneShotButtonEnabled;
    bool oneShotButtonShown;
};

// Captures the whole panel as one value, so a test compares all six texts with one QCOMPARE.
PanelView ViewOf(const frmMain& f) {
    return PanelView{{f.cmbShutDown->Text(), f.cmbIntMode->Text(), f.cmbAlertPolarity->Text(),
                      f.cmbFaultQueue->Text(), f.cmbOneShot->Text(), f.cmbSMBusAlert->Text()},
                     f.cmbOneShot->isEnabled(),
                     f.Label11->isEnabled(),
                     f.cmbSMBusAlert->isEnabled(),
                     f.Label13->isEnabled(),
                     f.cmdOneShot->isEnabled(),
                     !f.cmdOneShot->isHidden()};
}

// The data rows name lists by object name; the result is null when no child has that name.
ComboList* ListByName(frmMain& f, const QString& name) { return f.findChild<ComboList*>(name); }

// The lists and sliders connected to their handlers, as the window's event table does.
frmMain& ConnectConfigHandlers(SimSession& sim) {
    // Connecting the Click and slider signals by hand lets a test drive the handlers through the
    // widgets, the same way a user's pick does.
    frmMain& f = sim.Form();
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
    // Transfers returns the trace and empties it, so the next call holds only what the test itself
    // causes.
    sim.Transfers();  // the bus enable is not the test's business
    return f;
}

}  // namespace

class ConfigTests : public QObject {
    Q_OBJECT

private slots:
    void refreshShowsTheRegister_data();
    void refreshShowsTheRegister();
    void fieldChange_data();
    void fieldChange();
    void resolutionChoiceMakesNoTransfer();
    void deviceSwitch();
    void slidersShowWholeDegrees_data();
    void slidersShowWholeDegrees();
    void sliderWritesItsSetpoint_data();
    void sliderWritesItsSetpoint();
    void sliderFinishedReloadsBoth();
    void lowestSetpointStepsFromItself();
    void wheelWritesOnlyWithTheFocus_data();
    void wheelWritesOnlyWithTheFocus();
    void failedTransferInAHandler_data();
    void failedTransferInAHandler();
};

void ConfigTests::refreshShowsTheRegister_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("config");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("states");  // see PanelView, from oneShotListEnabled on

    // In every RQ561 row the one-shot list and its label are enabled, the SMBus list and its label
    // follow interrupt mode (0x02), and the one-shot button is shown and enabled only when the
    // one-shot field reads Enabled. For example, 0x30 has the fault bits at 10 (4 Faults) and
    // one-shot set.
    QTest::newRow("RQ561 0x00") << 72 << 0x00
                                << QStringList{"Powered Up", "Comparator mode", "Active Low",
                                               "1 Fault",    "Disabled",        "Disabled"}
                                << QList<bool>{true, true, false, false, false, true};
    QTest::newRow("RQ561 0xFF") << 72 << 0xFF
                                << QStringList{"Shut Down", "Interrupt Mode", "Active High",
                                               "6 Faults",  "Enabled",        "Enabled"}
                                << QList<bool>{true, true, true, true, true, true};
    QTest::newRow("RQ561 0x4A") << 72 << 0x4A
                                << QStringList{"Powered Up", "Interrupt Mode", "Active Low",
                                               "2 Faults",   "Disabled",       "Disabled"}
                                << QList<bool>{true, true, true, true, false, true};
    QTest::newRow("RQ561 0x30") << 72 << 0x30
                                << QStringList{"Powered Up", "Comparator mode", "Active Low",
                                               "4 Faults",   "Enabled",         "Disabled"}
                                << QList<bool>{true, true, false, false, true, true};
    // For the LM75 the one-shot and SMBus lists read Disabled whatever the bits, all four are
    // disabled, and the button is hidden. The button keeps the enabled state the test gave it.
    QTest::newRow("LM75 0xFF") << 73 << 0xFF
                               << QStringList{"Shut Down", "Interrupt Mode", "Active High",
                                              "6 Faults",  "Disabled",       "Disabled"}
                               << QList<bool>{false, false, false, false, true, false};
    QTest::newRow("LM75 0x00") << 73 << 0x00
                               << QStringList{"Powered Up", "Comparator mode", "Active Low",
                                              "1 Fault",    "Disabled",        "Disabled"}
                               << QList<bool>{false, false, false, false, true, false};
}

void ConfigTests::refreshShowsTheRegister() {
    QFETCH(int, address);
    QFETCH(int, config);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, states);

    SimSession sim(SimConfig(0));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    // The button's enabled state is left alone for the LM75: start it enabled.
    f.cmdOneShot->setEnabled(true);
    App().DeviceAddress = address;
    // The register is written through the bus before the session is drained. The resolution index
    // is set to 3 to check that the refresh shows 9-Bit and leaves the index alone.
    WriteRegisterByte(address, RegConfig, config);
    App().ResolutionIndex = 3;
    sim.Transfers();

    RefreshConfigPanel();

    // A refresh reads the register once and writes nothing, although every list it sets
    // raises its Click.
    QCOMPARE(sim.Transfers(), QStringList{ByteReadLine(address, RegConfig, config)});
    const PanelView view = ViewOf(f);
    QCOMPARE(view.texts, texts);
    QCOMPARE((QList<bool>{view.oneShotListEnabled, view.label11Enabled, view.smbusListEnabled,
                          view.label13Enabled, view.oneShotButtonEnabled, view.oneShotButtonShown}),
             states);
    // The refresh must clear the flag that keeps the lists' Click handlers from writing while it
    // sets them.
    QVERIFY(!App().PanelUpdating);
    QCOMPARE(f.cmbTempRes->Text(), QStringLiteral("9-Bit"));
    QCOMPARE(App().ResolutionIndex, int16_t(3));
}

void ConfigTests::fieldChange_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("config");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("pick");
    // written is the whole byte after the change. In the fault queue row, 0x9B has both fault bits
    // (0x18) set, which is 6 Faults; picking 4 Faults leaves 0x10 there, so 0x83 | 0x10 = 0x93.
    QTest::addColumn<int>("written");

    // Each list reaches its own field (which bits change is the sensor rule's table); what
    // the handler adds is the transfers at the selected device's address.
    QTest::newRow("fault queue") << 72 << 0x9B << "cmbFaultQueue"
                                 << "4 Faults" << 0x93;
    QTest::newRow("shut down") << 72 << 0x40 << "cmbShutDown"
                               << "Shut Down" << 0x41;
    QTest::newRow("interrupt mode") << 72 << 0x00 << "cmbIntMode"
                                    << "Interrupt Mode" << 0x02;
    QTest::newRow("alert polarity") << 72 << 0xFF << "cmbAlertPolarity"
                                    << "Active Low" << 0xFB;
    QTest::newRow("one-shot") << 72 << 0x00 << "cmbOneShot"
                              << "Enabled" << 0x20;
    QTest::newRow("SMBus alert") << 72 << 0x02 << "cmbSMBusAlert"
                                 << "Enabled" << 0x82;
    // Picking the entry already shown still reads and then writes the unchanged byte 0x08.
    QTest::newRow("same entry again still writes") << 72 << 0x08 << "cmbFaultQueue"
                                                   << "2 Faults" << 0x08;
    QTest::newRow("LM75 at its own address") << 73 << 0xA0 << "cmbShutDown"
                                             << "Shut Down" << 0xA1;
    // At address 73, 0xE0 gets both fault bits set for 6 Faults, giving 0xF8.
    QTest::newRow("LM75 fault queue") << 73 << 0xE0 << "cmbFaultQueue"
                                      << "6 Faults" << 0xF8;
}

void ConfigTests::fieldChange() {
    QFETCH(int, address);
    QFETCH(int, config);
    QFETCH(QString, list);
    QFETCH(QString, pick);
    QFETCH(int, written);

    SimSession sim(SimConfig(0));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    App().DeviceAddress = address;
    WriteRegisterByte(address, RegConfig, config);
    // The refresh puts the lists on the register's current values, so the pick below starts from a
    // known panel.
    RefreshConfigPanel();
    sim.Transfers();

    ComboList* box = ListByName(f, list);
    QVERIFY(box);
    box->SetText(pick);  // as the user's pick: raises Click

    // One read, one write, and the refresh's read of what the sensor now holds.
    QCOMPARE(sim.Transfers(), (QStringList{ByteReadLine(address, RegConfig, config),
                                           ByteWriteLine(address, RegConfig, written),
                                           ByteReadLine(address, RegConfig, written)}));
    // The list still shows the pick after the refresh has read back the written byte.
    QCOMPARE(box->Text(), pick);
    QVERIFY(!App().PanelUpdating);
}

void ConfigTests::resolutionChoiceMakesNoTransfer() {
    SimSession sim(SimConfig(0));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    const QStringList entries{"12-Bit", "11-Bit", "10-Bit", "9-Bit", "8-bit"};
    // Each pick stores its entry's position in ResolutionIndex, and none of them touches a
    // register.
    for (int i = entries.size() - 1; i >= 0; --i) {
        f.cmbTempRes->SetText(entries.at(i));
        QCOMPARE(App().ResolutionIndex, int16_t(i));
    }
    QCOMPARE(sim.Transfers(), QStringList{});

    // The panel refresh puts the list back on the stored index and keeps it.
    App().ResolutionIndex = 4;
    RefreshConfigPanel();
    QCOMPARE(f.cmbTempRes->Text(), QStringLiteral("8-bit"));
    QCOMPARE(App().ResolutionIndex, int16_t(4));
}

void ConfigTests::deviceSwitch() {
    // 0x22 on the RQ561 at 72 means interrupt mode and one-shot enabled, as the panel check after
    // switching back shows.
    SimSession sim(SimConfig(0x22));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    // Distinct setpoints and configurations on the two sensors.
    WriteRegisterWord(72, RegTHYST, 75 * 256);
    WriteRegisterWord(72, RegTOS, 80 * 256);
    WriteRegisterWord(73, RegTHYST, 40 * 256);
    WriteRegisterWord(73, RegTOS, -5 * 256);
    // 0xA3 sets shut down, interrupt mode and the one-shot and SMBus bits, and leaves polarity and
    // fault bits clear. That is why the LM75 panel shows Active Low and 1 Fault but Disabled for
    // both lists.
    WriteRegisterByte(73, RegConfig, 0xA3);
    f.cmbDevice->SetText(QStringLiteral("RQ561"));
    // RQ561 is selected first so the following pick is a real switch; the trace of that first
    // selection is dropped.
    sim.Transfers();

    f.cmbDevice->SetText(QStringLiteral("LM75"));
    QCOMPARE(App().DeviceAddress, 73);
    // The strip chart's first caption is renamed for the chosen sensor.
    QCOMPARE(f.Strip2->CaptionIndex(), 0);
    QCOMPARE(f.Strip2->Caption(0), QStringLiteral("LM75 Temperature (°C)"));
    QCOMPARE(f.sldTHYST->Value(), 40.0);
    QCOMPARE(f.sldTOS->Value(), -5.0);
    // Sliders first, THYST before TOS, then the panel; all at the new address.
    QCOMPARE(sim.Transfers(),
             (QStringList{ByteReadLine(73, RegTHYST, 40), ByteReadLine(73, RegTOS, 0xFB),
                          ByteReadLine(73, RegConfig, 0xA3)}));
    PanelView view = ViewOf(f);
    QCOMPARE(view.texts, (QStringList{"Shut Down", "Interrupt Mode", "Active Low", "1 Fault",
                                      "Disabled", "Disabled"}));
    QVERIFY(!view.oneShotListEnabled && !view.label11Enabled);
    QVERIFY(!view.smbusListEnabled && !view.label13Enabled);
    QVERIFY(!view.oneShotButtonShown);

    // Choosing the selected device again runs the whole switch once more.
    f.cmbDevice->SetText(QStringLiteral("LM75"));
    // Three reads again: both sliders and the panel.
    QCOMPARE(sim.Transfers().size(), 3);

    f.cmbDevice->SetText(QStringLiteral("RQ561"));
    QCOMPARE(App().DeviceAddress, 72);
    QCOMPARE(f.Strip2->Caption(0), QStringLiteral("RQ561 Temperature (°C)"));
    QCOMPARE(f.sldTHYST->Value(), 75.0);
    QCOMPARE(f.sldTOS->Value(), 80.0);
    QCOMPARE(sim.Transfers(),
             (QStringList{ByteReadLine(72, RegTHYST, 75), ByteReadLine(72, RegTOS, 80),
                          ByteReadLine(72, RegConfig, 0x22)}));
    view = ViewOf(f);
    QCOMPARE(view.texts, (QStringList{"Powered Up", "Interrupt Mode", "Active Low", "1 Fault",
                                      "Enabled", "Disabled"}));
    QVERIFY(view.oneShotListEnabled && view.label11Enabled);
    QVERIFY(view.smbusListEnabled && view.label13Enabled);
    QVERIFY(view.oneShotButtonShown && view.oneShotButtonEnabled);
}

void ConfigTests::slidersShowWholeDegrees_data() {
    QTest::addColumn<int>("thystWord");
    QTest::addColumn<int>("tosWord");
    QTest::addColumn<double>("thyst");
    QTest::addColumn<double>("tos");
    // The sliders read only the high byte, so they show the setpoint rounded down: 0xF580 is -10.5
    // and shows -11 (0xF5), while 0x0A80 is 10.5 and shows 10.
    QTest::newRow("75 and -10.5") << 0x4B00 << 0xF580 << 75.0 << -11.0;
    QTest::newRow("+10.5 shows 10") << 0x0000 << 0x0A80 << 0.0 << 10.0;
    QTest::newRow("range ends") << 0x7F00 << 0x8100 << 127.0 << -127.0;
    // 0x8000 is -128, one below the -127 of the range-ends row.
    QTest::newRow("lowest register value") << 0x8000 << 0x8000 << -128.0 << -128.0;
    QTest::newRow("fractions round down") << 0x0080 << 0xFF80 << 0.0 << -1.0;
}

void ConfigTests::slidersShowWholeDegrees() {
    QFETCH(int, thystWord);
    QFETCH(int, tosWord);
    QFETCH(double, thyst);
    QFETCH(double, tos);

    SimSession sim(SimConfig(0));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    // The int16_t casts turn words such as 0xF580 into their negative values before writing.
    WriteRegisterWord(72, RegTHYST, int16_t(thystWord));
    WriteRegisterWord(72, RegTOS, int16_t(tosWord));
    sim.Transfers();

    RefreshSetpointSliders();
    QCOMPARE(f.sldTHYST->Value(), thyst);
    QCOMPARE(f.sldTOS->Value(), tos);
    // Two one-byte reads and no write: setting a slider from the program raises nothing.
    QCOMPARE(sim.Transfers(), (QStringList{ByteReadLine(72, RegTHYST, thystWord >> 8),
                                           ByteReadLine(72, RegTOS, tosWord >> 8)}));
}

void ConfigTests::sliderWritesItsSetpoint_data() {
    QTest::addColumn<bool>("isTOS");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("msb");
    QTest::newRow("TOS -20") << true << -20 << 0xEC;
    QTest::newRow("TOS 127") << true << 127 << 0x7F;
    QTest::newRow("THYST -127") << false << -127 << 0x81;
    QTest::newRow("THYST 0") << false << 0 << 0x00;
}

void ConfigTests::sliderWritesItsSetpoint() {
    QFETCH(bool, isTOS);
    QFETCH(int, value);
    QFETCH(int, msb);

    SimSession sim(SimConfig(0));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    GSlider* slider = isTOS ? f.sldTOS : f.sldTHYST;
    const int reg = isTOS ? RegTOS : RegTHYST;
    const int other = isTOS ? RegTHYST : RegTOS;
    // The other setpoint is read now so that it can be checked unchanged at the end.
    const int otherCode = ReadRegisterWord(72, other);
    sim.Transfers();

    slider->SetValue(int16_t(value));
    QCOMPARE(sim.Transfers(), QStringList{});  // a value set from code writes nothing
    // Emitting Changed stands in for the user moving the slider, which SetValue from code does not
    // do.
    emit slider->Changed();

    // One word write of value x 256 and nothing else; the register holds the bytes msb, 00.
    QCOMPARE(sim.Transfers(), QStringList{WordWriteLine(72, reg, value * 256)});
    // The written word, for example 0xEC00 for -20, comes back as msb × 16 (0xEC0), the word
    // shifted right four bits.
    QCOMPARE(ReadRegisterWord(72, reg), msb * 16);
    QCOMPARE(sim.Transfers(), QStringList{WordReadLine(72, reg, msb, 0)});
    QCOMPARE(ReadRegisterWord(72, other), otherCode);  // the other setpoint is not touched
}

void ConfigTests::sliderFinishedReloadsBoth() {
    SimSession sim(SimConfig(0));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    WriteRegisterWord(72, RegTHYST, 0x1E40);  // 30.25: shows 30
    WriteRegisterWord(72, RegTOS, 0xF580);    // -10.5: shows -11
    // Slider values far from the register make the reload visible.
    f.sldTHYST->SetValue(1);
    f.sldTOS->SetValue(2);
    sim.Transfers();

    // Finished on either slider reloads both from the sensor, THYST then TOS, with one byte read
    // each.
    emit f.sldTOS->Finished();
    QCOMPARE(f.sldTHYST->Value(), 30.0);
    QCOMPARE(f.sldTOS->Value(), -11.0);
    QCOMPARE(sim.Transfers(),
             (QStringList{ByteReadLine(72, RegTHYST, 0x1E), ByteReadLine(72, RegTOS, 0xF5)}));

    // A second Finished, this time from THYST, reads both registers again and replaces the 5 with
    // 30.
    f.sldTHYST->SetValue(5);
    emit f.sldTHYST->Finished();
    QCOMPARE(f.sldTHYST->Value(), 30.0);
    QCOMPARE(sim.Transfers().size(), 2);
}

// -128 °C is a setpoint the sensor can hold; the slider shows it, and one step up writes -127.
void ConfigTests::lowestSetpointStepsFromItself() {
    SimSession sim("thyst=-128,config=0");
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    RefreshSetpointSliders();
    QCOMPARE(f.sldTHYST->Value(), -128.0);
    sim.Transfers();

    // One key step up writes -127 × 256 and then reloads both sliders. 0x81 is -127 as a signed
    // byte, and TOS reads 80 on this board.
    QTest::keyClick(f.sldTHYST->slider(), Qt::Key_Up);
    QCOMPARE(sim.Transfers(),
             (QStringList{WordWriteLine(72, RegTHYST, -127 * 256), ByteReadLine(72, RegTHYST, 0x81),
                          ByteReadLine(72, RegTOS, 80)}));
    QCOMPARE(f.sldTHYST->Value(), -127.0);
}

void ConfigTests::wheelWritesOnlyWithTheFocus_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tab");
    // tab is the page of the tab widget that holds the control, so the control is visible when the
    // window is shown.
    QTest::newRow("list") << "cmbShutDown" << 2;
    QTest::newRow("slider") << "sldTOS" << 1;
}

// A wheel notch as the window system delivers it: over the control, under the pointer.
void ConfigTests::wheelWritesOnlyWithTheFocus() {
    QFETCH(QString, control);
    QFETCH(int, tab);

    SimSession sim(SimConfig(0));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    RefreshConfigPanel();
    RefreshSetpointSliders();
    f.SSTab1->setCurrentIndex(tab);
    f.show();
    // The window must be shown and active so focus and wheel events reach the control the way real
    // input would.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QWidget* widget = f.findChild<QWidget*>(control);
    QVERIFY(widget);
    // The wheel and focus go to the slider inside the GSlider.
    if (auto* slider = qobject_cast<GSlider*>(widget)) widget = slider->slider();
    // The focus is parked on another control so that the wheel target does not have it.
    f.cmdLogData->setFocus();
    QTRY_VERIFY(f.cmdLogData->hasFocus());
    sim.Transfers();

    auto notch = [widget](int delta) {
        const QPointF at = QRectF(widget->rect()).center();
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marking the event spontaneous makes it count as input from the window system, not from
        // the program.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(widget, &wheel);
    };
    // Without focus, both notches are ignored: there is no transfer, and the wheel does not move
    // the focus to the control.
    notch(-120);
    notch(120);
    QCOMPARE(sim.Transfers(), QStringList{});
    QVERIFY(!widget->hasFocus());

    // With the focus, the wheel changes the control as before: one notch each way, each a
    // write of the control's register.
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
    notch(120);
    notch(-120);
    // The slider writes a word with request 223, whose value is RegTOS × 256 + 72. The list writes
    // a byte with request 222 at address 72. The filter picks the writes out by their " 0 0 -> 0"
    // ending and leaves the reads around them out.
    const QString writePrefix =
        control == QLatin1String("sldTOS")
            ? QStringLiteral("VendorIORequest 223 %1 ").arg(RegTOS * 256 + 72)
            : QStringLiteral("VendorIORequest 222 72 ");
    const QStringList writes =
        sim.Transfers().filter(QRegularExpression(QStringLiteral(" 0 0 -> 0$")));
    QCOMPARE(writes.size(), 2);
    for (const QString& write : writes) QVERIFY2(write.startsWith(writePrefix), qPrintable(write));
}

void ConfigTests::failedTransferInAHandler_data() {
    QTest::addColumn<int>("failAfter");
    QTest::addColumn<int>("transfersMade");  // including the failed one
    QTest::addColumn<bool>("panelUpdating");
    // The field handler's read, its write, then the refresh's read.
    QTest::newRow("the read fails") << 0 << 1 << false;
    QTest::newRow("the write fails") << 1 << 2 << false;
    QTest::newRow("the refresh fails") << 2 << 3 << true;
}

void ConfigTests::failedTransferInAHandler() {
    QFETCH(int, failAfter);
    QFETCH(int, transfersMade);
    QFETCH(bool, panelUpdating);

    // The board refuses everything from the (n+1)th register transfer on; the first one is
    // the panel's initial refresh.
    SimSession sim("config=0x00,fail_after=" + QByteArray::number(failAfter + 1));
    QVERIFY(sim.BoardUp());
    frmMain& f = ConnectConfigHandlers(sim);
    RefreshConfigPanel();
    sim.Transfers();
    {
        // The blocker sets the list to Shut Down without raising Click, so the handler runs only
        // once, when it is called directly below.
        const QSignalBlocker quiet(f.cmbShutDown);
        f.cmbShutDown->SetText(QStringLiteral("Shut Down"));
    }

    sim.ExpectFatal([] { cmbShutDown_Click(); }, 3,
                    QStringLiteral("Communications Interrupted - Check USB connections"));
    // If ExpectFatal already failed, the trace and the flag checks below would mean nothing.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(sim.Transfers().size(), transfersMade);
    QCOMPARE(App().PanelUpdating, panelUpdating);

    // While the message is up, the handlers do nothing.
    sim.ExpectQuietAfterFatal([] { cmbShutDown_Click(); });
    sim.ExpectQuietAfterFatal([] { cmbDevice_Click(); });
    sim.ExpectQuietAfterFatal([&f] { emit f.sldTOS->Changed(); });
    sim.ExpectQuietAfterFatal([&f] { emit f.sldTOS->Finished(); });
}

QTEST_MAIN(ConfigTests)
#include "config_tests.moc"
