// The Registers tab: its input rules and texts by table, and the tab against the simulated
// board, checked by the exact transfers in the trace. While the tab is hidden the program
// makes exactly the transfers it made before the tab existed.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/eventtable.h"
#include "app/fatalbox.h"
#include "board/osfollow.h"
#include "board/usbstuff.h"
#include "chart/stripchart.h"
#include "cli/args.h"
#include "cli/logoutput.h"
#include "cli/logrun.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "form/extratraces.h"
#include "form/frmmain.h"
#include "form/registerspage.h"
#include "measure/measure.h"
#include "registers/registers.h"
#include "registers/registervalues.h"
#include "registers/transferlog.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"
#include "simsession.h"
#include "usbfunctions/sim/simboard.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

namespace {

// Builds a trace entry for the meaning cases from the request, value, index, direction and length
// as the trace prints them, a result (0 for success, a negative code such as -11 or -15 for a
// failure), and up to two returned data bytes b0 and b1.
TransferEntry Call(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                   uint16_t length, int16_t result = 0, uint8_t b0 = 0, uint8_t b1 = 0) {
    TransferEntry e;
    e.request = request;
    e.value = value;
    e.index = index;
    e.direction = direction;
    e.length = length;
    e.result = result;
    // Only the first two data bytes are set; a word read's high byte comes in b0, so Call(223, 72,
    // 0, 1, 2, 0, 0x19, 0x10) reads back as 0x1910.
    e.bytes[0] = b0;
    e.bytes[1] = b1;
    return e;
}

// The part of a widget its paint events asked for, together.
class PaintedArea : public QObject {
public:
    // Installs itself as the widget's event filter, so every paint event the widget gets from now
    // on adds to area.
    explicit PaintedArea(QWidget* widget) { widget->installEventFilter(this); }
    // Union of the regions of all paint events seen; empty until the first one.
    QRegion area;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets the widget paint as usual; the filter only records.
        if (event->type() == QEvent::Paint) area += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

// Lets TransferEntry be a column type of the data-driven meanings test and be fetched with QFETCH.
Q_DECLARE_METATYPE(TransferEntry)

class RegistersTests : public QObject {
    Q_OBJECT

    std::unique_ptr<SimSession> sim;

    // A fresh session whose window has its event table and has run its start-up, as the
    // program starts; only the test's ticks refresh. Without the tab: no call observer and no
    // work after the refresh, as the program was before the tab existed.
    frmMain& Start(const QByteArray& settings, bool withTab = true) {
        // The previous session is destroyed before the new one is built, so two sessions never
        // exist at once.
        sim.reset();
        sim = std::make_unique<SimSession>(settings);
        ConnectEventTable(sim->Form());
        // The observer and the after-refresh hook are removed before Load, so the start-up's
        // transfers already run without them; hiddenTabKeepsTodaysTransfers compares such runs
        // call by call.
        if (!withTab) {
            SetUsbCallObserver(nullptr, nullptr);
            SetAfterRefresh(nullptr);
        }
        sim->Load();
        return sim->Form();
    }

    // A fifth of a second later: a refresh and a log step fall due.
    void Tick() {
        // The main timer's handler is called directly once the clock has moved, so each Tick is
        // exactly one refresh, whatever real time passes.
        sim->Clock().Advance(0.2);
        tmrMain_Timer();
    }

    // The cell at a register's row (0 temperature, 1 configuration, 2 THYST, 3 TOS, as
    // liveTableFollowsTheRegisters checks) and one of RegistersPage's columns ColPointer, ColRaw
    // or ColDecoded.
    static QTableWidgetItem* Cell(frmMain& f, int row, int column) {
        return f.Registers->tblRegisters->item(row, column);
    }

    // Puts the Registers page in front; only while it is current does a refresh add the
    // configuration byte read.
    static void ShowRegisters(frmMain& f) { f.SSTab1->setCurrentIndex(frmMain::RegistersTab); }

private slots:
    // Destroys the session after each test function, so no simulated board or window carries over
    // into the next.
    void cleanup() { sim.reset(); }

    // --- rules -------------------------------------------------------------------------

    void inputRules_data() {
        // pointer is the register row, rq561 picks the sensor kind (false: LM75), raw picks the
        // hex parser over the degrees and fields parser, and current is the configuration byte the
        // decoded parser starts from.
        QTest::addColumn<int>("pointer");
        QTest::addColumn<bool>("rq561");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("value");  // -1: refused
        // For a refused row only this part of the message must appear, not the whole text.
        QTest::addColumn<QString>("error");

        // Accepted.
        QTest::newRow("config hex with 0x") << 1 << true << true << "0x02" << 0 << 0x02 << "";
        // Raw input trims the blanks around it and takes hex digits in any case, with or without
        // 0x.
        QTest::newRow("config hex bare, blanks") << 1 << true << true << " fF " << 0 << 0xFF << "";
        QTest::newRow("setpoint word") << 2 << true << true << "4b80" << 0 << 0x4B80 << "";
        QTest::newRow("LM75 half degree word")
            << 3 << false << true << "0xF580" << 0 << 0xF580 << "";
        // Degrees are stored as a word of 1/256 °C: 75 × 256 = 19200 = 0x4B00, and -10.5 × 256 =
        // -2688, which is 0xF580 as 16 bits.
        QTest::newRow("degrees") << 2 << true << false << "75" << 0 << 0x4B00 << "";
        QTest::newRow("negative with unit")
            << 3 << true << false << "-10.5 °C" << 0 << 0xF580 << "";
        // 0x5001 is 80 + 1/256 °C, the smallest step above 80 that the RQ561's word holds.
        QTest::newRow("finest step") << 3 << true << false << "80.00390625" << 0 << 0x5001 << "";
        QTest::newRow("top of range") << 3 << true << false << "127" << 0 << 0x7F00 << "";
        // Raw accepts words whose degrees would be refused: 0x7FFF is 127.99609375 °C, while the
        // degrees parser stops at 127.
        QTest::newRow("raw word above the degrees' range")
            << 3 << true << true << "7FFF" << 0 << 0x7FFF << "";
        QTest::newRow("raw word just above all ones")
            << 2 << true << true << "FFFE" << 0 << 0xFFFE << "";
        // -128 × 256 = -32768, which is the word 0x8000.
        QTest::newRow("bottom of range") << 2 << true << false << "-128C" << 0 << 0x8000 << "";
        // The LM75 holds half degrees only: 0.5 × 256 = 0x0080, whose low seven bits are zero.
        QTest::newRow("LM75 half degree") << 2 << false << false << ".5" << 0 << 0x0080 << "";
        // Bits no entry names come from current: 0x41 keeps 0x40 and 0x01, Interrupt Mode adds
        // 0x02 and 4 Faults adds 0x10, giving 0x53.
        QTest::newRow("fields, others kept")
            << 1 << true << false << "Interrupt Mode, 4 Faults" << 0x41 << 0x53 << "";
        // Field names match in any case and need no blank after the comma: Shut Down is 0x01 and
        // Active High 0x04, so 0x05.
        QTest::newRow("fields, any case")
            << 1 << true << false << "shut down,active high" << 0 << 0x05 << "";
        // From 0x40, One Shot Enabled sets 0x20 and SMBus Alert Enabled 0x80, giving 0xE0 with
        // 0x40 kept.
        QTest::newRow("named enabled fields")
            << 1 << true << false << "One Shot Enabled, SMBus Alert Enabled" << 0x40 << 0xE0 << "";
        // Naming the cleared value of a field clears its bits: 0x1B loses 0x01, 0x02 and the fault
        // bits 0x18, leaving 0x00.
        QTest::newRow("clearing fields")
            << 1 << true << false << "Powered Up, Comparator mode, 1 Fault" << 0x1B << 0x00 << "";
        // The same value named twice counts once; only two different values of one field are
        // refused.
        QTest::newRow("one field named twice alike")
            << 1 << true << false << "Interrupt Mode, interrupt mode" << 0 << 0x02 << "";

        // Refused.
        QTest::newRow("not hex") << 1 << true << true << "zz" << 0 << -1 << "'zz' is not hex";
        // An empty entry is refused by the parser as not hex; the tab handles an empty cell apart,
        // as emptyEntryClearsTheMessage shows.
        QTest::newRow("empty") << 2 << true << true << "" << 0 << -1 << "is not hex";
        // Hex is read without 0x too, so 100 is 0x100, one past the configuration byte's 0xFF.
        QTest::newRow("byte too big") << 1 << true << true << "100" << 0 << -1
                                      << "100 is out of range: the configuration register holds "
                                         "one byte, 0x00 to 0xFF";
        QTest::newRow("word too big") << 3 << true << true << "0x10000" << 0 << -1
                                      << "0x10000 is out of range: one word holds";
        // Seventeen hex digits overflow even 64 bits and still give the range message rather than
        // the not-hex one.
        QTest::newRow("very long hex")
            << 3 << true << true << "123456789ABCDEF01" << 0 << -1 << "is out of range";
        // 0x4B01 has a low bit set that the LM75's half-degree word cannot keep.
        QTest::newRow("LM75 low bits")
            << 2 << false << true << "4B01" << 0 << -1 << "the LM75 cannot hold 0x4B01";
        QTest::newRow("not a number")
            << 2 << true << false << "warm" << 0 << -1 << "'warm' is not a temperature";
        // Exponent notation is not taken as a temperature, though 1e2 would be 100.
        QTest::newRow("exponent") << 2 << true << false << "1e2" << 0 << -1
                                  << "is not a temperature";
        QTest::newRow("above range")
            << 3 << true << false << "128" << 0 << -1 << "128 °C is out of range";
        QTest::newRow("below range")
            << 3 << true << false << "-128.5" << 0 << -1 << "is out of range";
        // 127.5 fits a word (0x7F80) but lies above 127, the top that the sliders and the degrees
        // parser accept.
        QTest::newRow("above the sliders' range") << 3 << true << false << "127.5" << 0 << -1
                                                  << "127.5 °C is out of range: -128 to 127 °C";
        // 127.99609375 is the word 0x7FFF; in degrees it is refused, and the message points to the
        // Raw column.
        QTest::newRow("top word in degrees")
            << 2 << true << false << "127.99609375" << 0 << -1 << "Raw takes any word";
        // 0xFFFF is refused in either column and any case; -0.00390625 °C is the same word, -1 as
        // 16 bits.
        QTest::newRow("all ones raw") << 2 << true << true << "0xffff" << 0 << -1
                                      << "0xFFFF reads back as a sensor that no longer answers";
        QTest::newRow("all ones in degrees")
            << 3 << true << false << "-0.00390625" << 0 << -1
            << "0xFFFF reads back as a sensor that no longer answers";
        // Two different values of one field are refused, and the message names both.
        QTest::newRow("two values for one field")
            << 1 << true << false << "Comparator mode, Interrupt Mode" << 0 << -1
            << "'Comparator mode' and 'Interrupt Mode' are two values of one field";
        QTest::newRow("two values, one of them named")
            << 1 << true << false << "4 Faults, Powered Up, 1 Fault" << 0 << -1
            << "'4 Faults' and '1 Fault' are two values of one field";
        // 25.001 × 256 is not a whole number, so no word holds it exactly; an entry is never
        // rounded to a step.
        QTest::newRow("between steps")
            << 2 << true << false << "25.001" << 0 << -1 << "cannot hold 25.001 °C exactly";
        QTest::newRow("LM75 between steps")
            << 2 << false << false << "25.25" << 0 << -1 << "steps of 0.5 °C";
        QTest::newRow("unknown field") << 1 << true << false << "Interrupt" << 0 << -1
                                       << "'Interrupt' is no configuration field value";
        // One unknown value refuses the whole entry, so none of its other fields is applied.
        QTest::newRow("one bad field spoils all")
            << 1 << true << false << "Interrupt Mode, 5 Faults" << 0 << -1 << "'5 Faults'";
        // One Shot is an RQ561 field; the LM75's configuration text ends after the fault queue.
        QTest::newRow("LM75 has no one-shot") << 1 << false << false << "One Shot Enabled" << 0
                                              << -1 << "the LM75 has no One Shot mode";
        // Pointer 0 is refused by the decoded parser whatever the text.
        QTest::newRow("temperature is read-only")
            << 0 << true << false << "25" << 0 << -1 << "Temperature cannot be written";
    }

    void inputRules() {
        QFETCH(int, pointer);
        QFETCH(bool, rq561);
        QFETCH(bool, raw);
        QFETCH(QString, text);
        QFETCH(int, current);
        QFETCH(int, value);
        QFETCH(QString, error);
        const SensorKind kind = rq561 ? SensorKind::RQ561 : SensorKind::LM75;
        const RegisterInput input =
            raw ? ParseRawInput(text, pointer, kind)
                : ParseDecodedInput(text, pointer, kind, static_cast<uint8_t>(current));
        // value >= 0 marks an accepted row; for refused rows only the message is checked.
        QCOMPARE(input.ok, value >= 0);
        if (value >= 0) {
            QCOMPARE(int(input.value), value);
        } else {
            QVERIFY2(input.error.contains(error), qPrintable(input.error));
        }
    }

    void texts() {
        // The second argument picks four hex digits for a word over two for a byte.
        QCOMPARE(RawText(0x1910, true), QStringLiteral("0x1910"));
        QCOMPARE(RawText(0x2, false), QStringLiteral("0x02"));
        QCOMPARE(DegreesText(0x1910), QStringLiteral("25.0625 °C"));
        // Words are two's complement: 0xFFF0 is -16 / 256 = -0.0625 °C; degrees print with as many
        // decimals as they need and none for whole values.
        QCOMPARE(DegreesText(0xFFF0), QStringLiteral("-0.0625 °C"));
        QCOMPARE(DegreesText(0x5001), QStringLiteral("80.00390625 °C"));
        QCOMPARE(DegreesText(0x8000), QStringLiteral("-128 °C"));
        QCOMPARE(DegreesText(0x0000), QStringLiteral("0 °C"));
        QCOMPARE(ConfigText(0x00, SensorKind::RQ561),
                 QStringLiteral("Powered Up, Comparator mode, Active Low, 1 Fault, One Shot "
                                "Disabled, SMBus Alert Disabled"));
        QCOMPARE(ConfigText(0xFF, SensorKind::RQ561),
                 QStringLiteral("Shut Down, Interrupt Mode, Active High, 6 Faults, One Shot "
                                "Enabled, SMBus Alert Enabled"));
        // The LM75's text has the first four fields only, the same byte giving no One Shot or
        // SMBus Alert part.
        QCOMPARE(ConfigText(0xFF, SensorKind::LM75),
                 QStringLiteral("Shut Down, Interrupt Mode, Active High, 6 Faults"));
        // Every text the table shows reads back as the same byte.
        for (int config = 0; config < 256; ++config) {
            const RegisterInput back = ParseDecodedInput(
                ConfigText(uint8_t(config), SensorKind::RQ561), RegConfig, SensorKind::RQ561, 0x40);
            QVERIFY(back.ok);
            QCOMPARE(int(back.value), (config & ~0x40) | 0x40);
        }
    }

    void meanings_data() {
        QTest::addColumn<TransferEntry>("call");
        QTest::addColumn<QString>("meaning");
        // Request 223 transfers a word and 222 a byte; for these reads value holds the address (72
        // is 0x48) and index the pointer, and direction 1 reads length bytes back.
        QTest::newRow("word read") << Call(223, 72, 0, 1, 2, 0, 0x19, 0x10)
                                   << "read word Temperature @0x48 -> 0x1910 = 25.0625 °C";
        // A byte write packs data and pointer into index: 0x0201 is 0x02 to pointer 1, the
        // configuration.
        QTest::newRow("byte write")
            << Call(222, 72, 0x0201, 0, 0) << "write byte Configuration @0x48 <- 0x02";
        // A byte read of pointer 0 is shown as the temperature's high byte; 76 is the address
        // 0x4c.
        QTest::newRow("probe") << Call(222, 76, 0, 1, 1, 0, 0xFF)
                               << "read byte Temperature @0x4c -> 0xFF (high byte)";
        QTest::newRow("config read")
            << Call(222, 73, 1, 1, 1, 0, 0x06) << "read byte Configuration @0x49 -> 0x06";
        // A word write puts the pointer in the high byte of value, 3 × 256 + 73 being TOS at 0x49,
        // and the word in index: -2560 is 0xF600, which is -10 °C.
        QTest::newRow("word write, negative")
            << Call(223, 3 * 256 + 73, -2560, 0, 0) << "write word TOS @0x49 <- 0xF600 = -10 °C";
        // A byte write to pointer 4 is shown as the command that starts one conversion.
        QTest::newRow("one-shot") << Call(222, 72, 4, 0, 0)
                                  << "write byte One-Shot @0x48 <- 0x00 (start one conversion)";
        QTest::newRow("bus enable") << Call(221, 48, 51, 0, 0) << "bus enable -> ok";
        // A nonzero result is printed as a failure with its code, for the bus enable as for reads
        // and writes.
        QTest::newRow("failed enable")
            << Call(221, 48, 51, 0, 0, -15) << "bus enable -> failed (-15)";
        QTest::newRow("failed read")
            << Call(223, 72, 2, 1, 2, -11) << "read word THYST @0x48 -> failed (-11)";
        // A failed write keeps the value it tried to write in the text, then the failure.
        QTest::newRow("failed write") << Call(222, 72, 0x0601, 0, 0, -11)
                                      << "write byte Configuration @0x48 <- 0x06 -> failed (-11)";
    }

    void meanings() {
        QFETCH(TransferEntry, call);
        QFETCH(QString, meaning);
        QCOMPARE(MeaningText(call), meaning);
    }

    void logKeepsTheLast500() {
        TransferLog log;
        // 600 entries into a log that keeps 500 drop the oldest 100, so index 0 holds value 100
        // and index 499 the newest; Total still counts all 600.
        for (int i = 0; i < 600; ++i) log.Add(Call(223, i, 0, 1, 2));
        QCOMPARE(log.Size(), std::size_t(500));
        QCOMPARE(log.At(0).value, 100);
        QCOMPARE(log.At(499).value, 599);
        QCOMPARE(log.Total(), uint64_t(600));
        // After Clear the next entry lands at index 0.
        log.Clear();
        QCOMPARE(log.Size(), std::size_t(0));
        log.Add(Call(223, 7, 0, 1, 2));
        QCOMPARE(log.At(0).value, 7);
    }

    // --- the tab on the simulated board -------------------------------------------------

    // Start-up and refreshes with the tab hidden make the same transfers as a program
    // without the tab: three word reads per refresh, nothing else. Shown, each refresh adds
    // one configuration byte read.
    void hiddenTabKeepsTodaysTransfers() {
        // Each run builds a fresh session on the same board settings; withTab false is the program
        // without the tab, and shown puts the Registers page in front before the five ticks.
        auto run = [this](bool withTab, bool shown) {
            frmMain& form = Start("temp=25.0625,config=0x02,tos=24,thyst=20", withTab);
            if (shown) ShowRegisters(form);
            for (int i = 0; i < 5; ++i) Tick();
            return sim->Trace().Requests();
        };
        const QStringList today = run(false, false);
        const QStringList hidden = run(true, false);
        const QStringList shown = run(true, true);
        QCOMPARE(hidden, today);

        // A refresh reads the words of pointers 0, 2 and 3: 0x1910 is 25.0625 °C, 0x1400 is 20 and
        // 0x1800 is 24, as the settings give them.
        const QStringList refresh{"VendorIORequest 223 72 0 1 2 -> 0 19 10",
                                  "VendorIORequest 223 72 2 1 2 -> 0 14 00",
                                  "VendorIORequest 223 72 3 1 2 -> 0 18 00"};
        // The start-up is all that comes before the five refreshes: the trace less 5 × 3 requests,
        // 9 in all.
        const qsizetype startUp = today.size() - 5 * refresh.size();
        QCOMPARE(startUp, qsizetype(9));
        for (int i = 0; i < 5; ++i) QCOMPARE(today.mid(startUp + 3 * i, 3), refresh);

        // Showing the tab changes nothing at start-up; each refresh is then four requests, the
        // three words and the configuration byte 0x02, so five more in all.
        QCOMPARE(shown.mid(0, startUp), today.mid(0, startUp));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(shown.mid(startUp + 4 * i, 4),
                     refresh + QStringList{"VendorIORequest 222 72 1 1 1 -> 0 02"});
        }
        QCOMPARE(shown.size(), today.size() + 5);
    }

    void liveTableFollowsTheRegisters() {
        // config 0x92 decodes as Interrupt Mode (0x02), 4 Faults (0x10) and SMBus Alert Enabled
        // (0x80); tos 80.5 is 0x5080 and thyst -10.5 is 0xF580.
        frmMain& form = Start("temp=-0.0625,config=0x92,tos=80.5,thyst=-10.5");
        ShowRegisters(form);
        Tick();
        const QStringList raw{"0xFFF0", "0x92", "0xF580", "0x5080"};
        const QStringList decoded{
            "-0.0625 °C",
            "Powered Up, Interrupt Mode, Active Low, 4 Faults, One Shot Disabled, SMBus Alert "
            "Enabled",
            "-10.5 °C", "80.5 °C"};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(Cell(form, row, RegistersPage::ColPointer)->text(), QString::number(row));
            QCOMPARE(Cell(form, row, RegistersPage::ColRaw)->text(), raw[row]);
            QCOMPARE(Cell(form, row, RegistersPage::ColDecoded)->text(), decoded[row]);
            // Only the temperature row's Raw cell takes no edit.
            const bool editable =
                Cell(form, row, RegistersPage::ColRaw)->flags() & Qt::ItemIsEditable;
            QCOMPARE(editable, row != 0);
        }
        // The table's edit signal is the user's: the window takes it as a user event and the
        // handler writes what the cell holds. A refresh raises it for no cell, changed or not.
        QList<QPoint> touched;  // column, row
        // Records the column and row of every itemChanged from here on; the list must still be
        // empty after the two refreshes below.
        QObject::connect(
            form.Registers->tblRegisters, &QTableWidget::itemChanged,
            [&touched](QTableWidgetItem* item) { touched << QPoint(item->column(), item->row()); });
        Tick();

        // The next refresh shows a new temperature at full resolution, whatever the display's.
        App().ResolutionIndex = 4;
        usbfn::ActiveSimBoardForTest()->HoldTemperature(30.4375);
        Tick();
        QCOMPARE(Cell(form, 0, RegistersPage::ColRaw)->text(), QStringLiteral("0x1E70"));
        QCOMPARE(Cell(form, 0, RegistersPage::ColDecoded)->text(), QStringLiteral("30.4375 °C"));
        QCOMPARE(App().Temperature, 30.0f);
        QCOMPARE(touched, QList<QPoint>{});
    }

    void directWrites_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("transfers");
        QTest::addColumn<QString>("shown");

        // THYST -10.5 goes out as a word write with value 584 = 2 × 256 + 72 and index -2688 =
        // 0xF580; it is read back as a word, then the high bytes of THYST (0xF5) and TOS (0x50)
        // are read.
        QTest::newRow("THYST in degrees") << 2 << int(RegistersPage::ColDecoded) << "-10.5"
                                          << QStringList{"VendorIORequest 223 584 -2688 0 0 -> 0",
                                                         "VendorIORequest 223 72 2 1 2 -> 0 f5 80",
                                                         "VendorIORequest 222 72 2 1 1 -> 0 f5",
                                                         "VendorIORequest 222 72 3 1 1 -> 0 50"}
                                          << "0xF580";
        // TOS 0x5A40 (23104, 90.25 °C) is written with value 3 × 256 + 72 = 840; the high byte
        // 0x5A read afterwards is the 90 the slider shows.
        QTest::newRow("TOS raw") << 3 << int(RegistersPage::ColRaw) << "0x5A40"
                                 << QStringList{"VendorIORequest 223 840 23104 0 0 -> 0",
                                                "VendorIORequest 223 72 3 1 2 -> 0 5a 40",
                                                "VendorIORequest 222 72 2 1 1 -> 0 4b",
                                                "VendorIORequest 222 72 3 1 1 -> 0 5a"}
                                 << "0x5A40";
        // A configuration entry is a byte write whose index 1537 is 0x0601, 0x06 to pointer 1; the
        // byte is then read twice.
        QTest::newRow("configuration raw") << 1 << int(RegistersPage::ColRaw) << "06"
                                           << QStringList{"VendorIORequest 222 72 1537 0 0 -> 0",
                                                          "VendorIORequest 222 72 1 1 1 -> 0 06",
                                                          "VendorIORequest 222 72 1 1 1 -> 0 06"}
                                           << "0x06";
        // From the 0x00 read at start-up, Interrupt Mode and SMBus Alert Enabled give 0x82, sent
        // as index 33281 = 0x8201.
        QTest::newRow("configuration by field")
            << 1 << int(RegistersPage::ColDecoded) << "Interrupt Mode, SMBus Alert Enabled"
            << QStringList{"VendorIORequest 222 72 33281 0 0 -> 0",
                           "VendorIORequest 222 72 1 1 1 -> 0 82",
                           "VendorIORequest 222 72 1 1 1 -> 0 82"}
            << "0x82";
    }

    // A write goes out once, is read back, and the panel or the sliders show the sensor.
    void directWrites() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QStringList, transfers);
        QFETCH(QString, shown);
        frmMain& form = Start("temp=25");
        ShowRegisters(form);
        Tick();
        // Drops the trace so far, so Transfers returns the write and its read-backs only.
        sim->Trace().Skip();
        // Setting the text raises the table's itemChanged, which the event table connected in
        // Start turns into the write.
        Cell(form, row, column)->setText(text);
        QCOMPARE(sim->Transfers(), transfers);
        QCOMPARE(Cell(form, row, RegistersPage::ColRaw)->text(), shown);
        QVERIFY(form.Registers->lblRegisterError->text().isEmpty());
        // The sliders take whole degrees from the high bytes read back: 0xF5 is -11 and 0x5A is
        // 90.
        if (row == 2) QCOMPARE(form.sldTHYST->Value(), -11.0);
        if (row == 3) QCOMPARE(form.sldTOS->Value(), 90.0);
        if (row == 1) {
            QCOMPARE(form.cmbIntMode->Text(), QStringLiteral("Interrupt Mode"));
            QVERIFY(form.cmbSMBusAlert->isEnabled());
            // 0x06 sets Active High (0x04) beside Interrupt Mode; 0x82 leaves the polarity at
            // Active Low.
            QCOMPARE(form.cmbAlertPolarity->Text(), shown == "0x06" ? QStringLiteral("Active High")
                                                                    : QStringLiteral("Active Low"));
        }
        QVERIFY(sim->FatalMessages().isEmpty());
    }

    void badInputWritesNothing_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("config not hex") << 1 << int(RegistersPage::ColRaw) << "0xG1"
                                        << "Configuration: '0xG1' is not hex";
        // 1FF is read as hex 0x1FF, one bit past the byte.
        QTest::newRow("config too big") << 1 << int(RegistersPage::ColRaw) << "1FF"
                                        << "Configuration: 1FF is out of range";
        QTest::newRow("THYST too hot") << 2 << int(RegistersPage::ColDecoded) << "130"
                                       << "THYST: 130 °C is out of range";
        QTest::newRow("TOS between steps") << 3 << int(RegistersPage::ColDecoded) << "80.1"
                                           << "TOS: cannot hold 80.1 °C exactly";
        QTest::newRow("no such field") << 1 << int(RegistersPage::ColDecoded) << "Turbo"
                                       << "'Turbo' is no configuration field value";
        QTest::newRow("THYST all ones") << 2 << int(RegistersPage::ColRaw) << "FFFF"
                                        << "THYST: 0xFFFF reads back as a sensor that no longer "
                                           "answers";
        QTest::newRow("TOS above the sliders") << 3 << int(RegistersPage::ColDecoded) << "127.5"
                                               << "TOS: 127.5 °C is out of range";
        QTest::newRow("two interrupt modes")
            << 1 << int(RegistersPage::ColDecoded) << "Comparator mode, Interrupt Mode"
            << "two values of one field";
    }

    void badInputWritesNothing() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, error);
        frmMain& form = Start("temp=25");
        ShowRegisters(form);
        Tick();
        // The cell's text before the entry; a refused entry must put it back.
        const QString before = Cell(form, row, column)->text();
        sim->Trace().Skip();
        Cell(form, row, column)->setText(text);
        // Nothing at all reaches the board for a refused entry.
        QCOMPARE(sim->Transfers(), QStringList());
        QVERIFY2(form.Registers->lblRegisterError->text().contains(error),
                 qPrintable(form.Registers->lblRegisterError->text()));
        QCOMPARE(Cell(form, row, column)->text(), before);
        QVERIFY(sim->FatalMessages().isEmpty());
        // The next good write clears the message.
        Cell(form, 2, RegistersPage::ColDecoded)->setText(QStringLiteral("70"));
        QVERIFY(form.Registers->lblRegisterError->text().isEmpty());
    }

    // An empty entry writes nothing and takes back the message of the entry before it.
    void emptyEntryClearsTheMessage_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("configuration raw") << 1 << int(RegistersPage::ColRaw);
        QTest::newRow("configuration decoded") << 1 << int(RegistersPage::ColDecoded);
        QTest::newRow("THYST raw") << 2 << int(RegistersPage::ColRaw);
        QTest::newRow("TOS decoded") << 3 << int(RegistersPage::ColDecoded);
    }

    void emptyEntryClearsTheMessage() {
        QFETCH(int, row);
        QFETCH(int, column);
        frmMain& form = Start("temp=25");
        ShowRegisters(form);
        Tick();
        const QString before = Cell(form, row, column)->text();
        // A refused entry first leaves a message for the empty one to take back.
        Cell(form, row, column)->setText(QStringLiteral("zz"));
        QVERIFY(!form.Registers->lblRegisterError->text().isEmpty());
        sim->Trace().Skip();
        // A null string and a string of blanks both count as empty.
        for (const QString& empty : {QString(), QStringLiteral("   ")}) {
            Cell(form, row, column)->setText(empty);
            QCOMPARE(sim->Transfers(), QStringList());
            QCOMPARE(form.Registers->lblRegisterError->text(), QString());
            QCOMPARE(Cell(form, row, column)->text(), before);
        }
    }

    // However long the entry, its message stays within the area under the table: it neither
    // runs past the table's width nor down over the OS output line. So do the longest of the
    // fixed messages.
    void messageStaysInItsArea_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        // 300 digits, far more than any register holds, for the longest messages an entry can
        // cause.
        const QString digits = QString(300, QLatin1Char('7'));
        QTest::newRow("hex too long") << 3 << int(RegistersPage::ColRaw) << digits;
        QTest::newRow("not hex") << 1 << int(RegistersPage::ColRaw) << QString(300, u'x');
        QTest::newRow("not degrees")
            << 2 << int(RegistersPage::ColDecoded) << QStringLiteral("warm ").repeated(60);
        QTest::newRow("degrees out of range")
            << 2 << int(RegistersPage::ColDecoded) << QStringLiteral("1.") + digits;
        QTest::newRow("between steps")
            << 2 << int(RegistersPage::ColDecoded) << QStringLiteral("1.") + digits.left(200);
        QTest::newRow("no field value")
            << 1 << int(RegistersPage::ColDecoded) << QStringLiteral("Turbo").repeated(60);
        // 43 unknown values in a single entry.
        QTest::newRow("many bad fields")
            << 1 << int(RegistersPage::ColDecoded) << QStringLiteral("Turbo, ").repeated(43);
        QTest::newRow("all ones") << 2 << int(RegistersPage::ColRaw) << QStringLiteral("FFFF");
        QTest::newRow("above the sliders")
            << 3 << int(RegistersPage::ColDecoded) << QStringLiteral("127.99609375");
        QTest::newRow("two values of one field")
            << 1 << int(RegistersPage::ColDecoded)
            << QStringLiteral("SMBus Alert Disabled, SMBus Alert Enabled");
    }

    void messageStaysInItsArea() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        frmMain& form = Start("temp=25");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ShowRegisters(form);
        Tick();
        const QLabel* error = form.Registers->lblRegisterError;
        sim->Trace().Skip();
        Cell(form, row, column)->setText(text);
        QCOMPARE(sim->Transfers(), QStringList());
        QVERIFY(!error->text().isEmpty());
        // The size the message needs when wrapped at the label's width, measured against a height
        // of 10000 so nothing is cut off; it must fit the label's own size.
        const QRect needed = error->fontMetrics().boundingRect(
            QRect(0, 0, error->width(), 10000), Qt::AlignLeft | Qt::TextWordWrap, error->text());
        QVERIFY2(needed.width() <= error->width() && needed.height() <= error->height(),
                 qPrintable(QStringLiteral("%1x%2 needed in %3x%4: %5")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(error->width())
                                .arg(error->height())
                                .arg(error->text())));
        // The message label's bottom edge lies above the top of the OS output label.
        QVERIFY(error->geometry().bottom() < form.Registers->lblOSOutput->geometry().top());
    }

    // Keys typed while the read-only temperature is the current cell reach no other cell: the
    // table's search would otherwise move to the next row whose text starts alike and the next
    // key would start editing it. A key on a cell that takes entries still edits it.
    void typingOnTheTemperatureWritesNothing_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QStringList>("transfers");
        QTest::addColumn<QString>("error");
        // startRow 0 is the read-only temperature row; the keys are typed one at a time, then
        // Return.
        QTest::newRow("raw") << int(RegistersPage::ColRaw) << "01" << 0 << QStringList()
                             << "Temperature: read-only";
        QTest::newRow("raw, hex prefix")
            << int(RegistersPage::ColRaw) << "0x06" << 0 << QStringList() << "read-only";
        QTest::newRow("decoded") << int(RegistersPage::ColDecoded) << "Powered" << 0
                                 << QStringList() << "Temperature: read-only";
        // With thyst=20 the THYST text starts with 20, and the configuration text starts with
        // Powered, so these keys would match another row.
        QTest::newRow("decoded, a setpoint's start")
            << int(RegistersPage::ColDecoded) << "20" << 0 << QStringList() << "read-only";
        // The same kind of keys on row 1 open an editor and write 0x06 with the transfers
        // directWrites expects.
        QTest::newRow("configuration's own cell")
            << int(RegistersPage::ColRaw) << "06" << 1
            << QStringList{"VendorIORequest 222 72 1537 0 0 -> 0",
                           "VendorIORequest 222 72 1 1 1 -> 0 06",
                           "VendorIORequest 222 72 1 1 1 -> 0 06"}
            << "";
    }

    void typingOnTheTemperatureWritesNothing() {
        QFETCH(int, column);
        QFETCH(QString, keys);
        QFETCH(int, startRow);
        QFETCH(QStringList, transfers);
        QFETCH(QString, error);
        frmMain& form = Start("temp=20.5,thyst=20,tos=22");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The window must be active for key clicks to reach the focused table.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        ShowRegisters(form);
        Tick();
        QTableWidget* table = form.Registers->tblRegisters;
        table->setFocus();
        QCOMPARE(QApplication::focusWidget(), table);
        table->setCurrentCell(startRow, column);
        sim->Trace().Skip();
        // Each key goes to the widget that has focus at that moment, which is an editor once one
        // has opened.
        for (const QChar key : keys) QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();  // an editor's entry is committed from the queue
        QCOMPARE(sim->Transfers(), transfers);
        // The current cell has not moved to another row.
        QCOMPARE(table->currentRow(), startRow);
        const QString shown = form.Registers->lblRegisterError->text();
        if (error.isEmpty()) {
            QCOMPARE(shown, QString());
        } else {
            QVERIFY2(shown.contains(error), qPrintable(shown));
        }
        QVERIFY(sim->FatalMessages().isEmpty());
    }

    // A failed write ends the program as every failed transfer does.
    void failedWriteIsFatal() {
        frmMain& form = Start("temp=25,fail_after=8");  // the start-up's 8 register transfers
        ShowRegisters(form);
        bool returned = false;
        // The handler is called as the table's signal would; the test's fatal end throws, and
        // an exception must not cross Qt's signal code.
        {
            // The blocker keeps itemChanged from firing while the text is set, so the handler runs
            // once only, directly below, inside ExpectFatal.
            const QSignalBlocker quiet(form.Registers->tblRegisters);
            Cell(form, 1, RegistersPage::ColRaw)->setText(QStringLiteral("02"));
        }
        sim->ExpectFatal(
            [&] {
                // The byte 0x02 to pointer 1 is the ninth register transfer, the first one the
                // session lets fail.
                tblRegisters_Edited(1, RegistersPage::ColRaw);
                returned = true;
            },
            ErrCommunications,
            QStringLiteral("Communications Interrupted - Check USB connections"));
        // The fatal end leaves the handler before it returns.
        QVERIFY(!returned);
        // 513 is 0x0201, the configuration write, answered -11.
        QCOMPARE(sim->Trace().Requests().last(),
                 QStringLiteral("VendorIORequest 222 72 513 0 0 -> -11"));
    }

    void scanAndChooseADevice() {
        // Besides the sensor in use at 0x48, extra adds an LM75 at 0x4c and an RQ561 at 0x4d.
        frmMain& form = Start("temp=25.3,extra=0x4c:lm75+0x4d:rq561");
        ShowRegisters(form);
        const RegistersPage& r = *form.Registers;
        QVERIFY(!r.cmdUseDevice->isEnabled());

        sim->Trace().Skip();
        r.cmdScan->click();
        // An address without a sensor answers 0xFF to byte reads of pointers 0 and 1.
        auto absent = [](int a) {
            return QStringList{QStringLiteral("VendorIORequest 222 %1 0 1 1 -> 0 ff").arg(a),
                               QStringLiteral("VendorIORequest 222 %1 1 1 1 -> 0 ff").arg(a)};
        };
        // An answering address gets a byte read of pointer 0 and then its temperature word.
        auto present = [](int a, const char* word) {
            return QStringList{QStringLiteral("VendorIORequest 222 %1 0 1 1 -> 0 19").arg(a),
                               QStringLiteral("VendorIORequest 223 %1 0 1 2 -> 0 %2")
                                   .arg(a)
                                   .arg(QLatin1String(word))};
        };
        // Addresses 72 to 79 (0x48 to 0x4f) are probed in order; 0x1950 is 25.3125 °C and 0x1980
        // is 25.5 °C.
        QCOMPARE(sim->Transfers(), present(72, "19 50") + present(73, "19 80") + absent(74) +
                                       absent(75) + present(76, "19 80") + present(77, "19 50") +
                                       absent(78) + absent(79));
        QStringList items;
        for (int i = 0; i < r.lstScan->count(); ++i) items << r.lstScan->item(i)->text();
        QCOMPARE(items, (QStringList{"0x48  25.3125 °C  (in use)", "0x49  25.5 °C",
                                     "0x4a  no answer", "0x4b  no answer", "0x4c  25.5 °C",
                                     "0x4d  25.3125 °C", "0x4e  no answer", "0x4f  no answer"}));
        // The scan selects the first row, the sensor in use, so Use Device starts enabled.
        QCOMPARE(r.lstScan->currentRow(), 0);
        QVERIFY(r.cmdUseDevice->isEnabled());

        // An address without an answer cannot be chosen.
        r.lstScan->setCurrentRow(2);
        QVERIFY(!r.cmdUseDevice->isEnabled());

        // The LM75 at 0x4c: sliders, panel and chart follow it, and so does sampling.
        r.lstScan->setCurrentRow(4);
        // The type chosen decides how the address is used, here as an LM75.
        r.cmbScanType->SetText(QStringLiteral("LM75"));
        sim->Trace().Skip();
        r.cmdUseDevice->click();
        // Using a sensor reads the high bytes of its THYST and TOS and then its configuration
        // byte.
        QCOMPARE(sim->Transfers(), (QStringList{"VendorIORequest 222 76 2 1 1 -> 0 4b",
                                                "VendorIORequest 222 76 3 1 1 -> 0 50",
                                                "VendorIORequest 222 76 1 1 1 -> 0 00"}));
        QCOMPARE(App().DeviceAddress, 0x4C);
        QCOMPARE(form.Strip2->Caption(0), QStringLiteral("LM75 Temperature (°C)"));
        QVERIFY(!form.cmbOneShot->isEnabled());
        QVERIFY(form.cmdOneShot->isHidden());
        sim->Trace().Skip();
        // With another tab in front, the refresh reads the three words at 76 and no configuration
        // byte.
        form.SSTab1->setCurrentIndex(1);
        Tick();
        QCOMPARE(sim->Transfers(), (QStringList{"VendorIORequest 223 76 0 1 2 -> 0 19 80",
                                                "VendorIORequest 223 76 2 1 2 -> 0 4b 00",
                                                "VendorIORequest 223 76 3 1 2 -> 0 50 00"}));
        // 25.5 is the LM75's word 0x1980.
        QCOMPARE(App().Temperature, 25.5f);

        // The RQ561 at 0x4d, chosen as an RQ561: one-shot mode is offered again.
        ShowRegisters(form);
        r.cmdScan->click();
        r.lstScan->setCurrentRow(5);
        r.cmbScanType->SetText(QStringLiteral("RQ561"));
        r.cmdUseDevice->click();
        QCOMPARE(App().DeviceAddress, 0x4D);
        QCOMPARE(form.Strip2->Caption(0), QStringLiteral("RQ561 Temperature (°C)"));
        QVERIFY(form.cmbOneShot->isEnabled());
        QVERIFY(!form.cmdOneShot->isHidden());

        // "Select Device" still switches between the two defaults.
        form.cmbDevice->SetText(QStringLiteral("LM75"));
        // The LM75 default is 73 (0x49) and the RQ561 default 72 (0x48).
        QCOMPARE(App().DeviceAddress, 73);
        QCOMPARE(KindOf(App().DeviceAddress, App().DeviceKind), SensorKind::LM75);
        form.cmbDevice->SetText(QStringLiteral("RQ561"));
        QCOMPARE(App().DeviceAddress, 72);
        QCOMPARE(KindOf(App().DeviceAddress, App().DeviceKind), SensorKind::RQ561);

        // Choosing the LM75 at 0x49 from the scan goes through "Select Device" too.
        r.cmdScan->click();
        r.lstScan->setCurrentRow(1);
        // Selecting row 1 preselects LM75 as its type.
        QCOMPARE(r.cmbScanType->Text(), QStringLiteral("LM75"));
        r.cmdUseDevice->click();
        QCOMPARE(form.cmbDevice->Text(), QStringLiteral("LM75"));
        QCOMPARE(App().DeviceAddress, 73);
        QVERIFY(sim->FatalMessages().isEmpty());
    }

    // After "Use Device" the Settings tab's "Select Device" names the sensor in use: one of its
    // two entries for the two defaults, else one more entry, type and address, that stands for
    // the scanned sensor until the user goes back to a default. The scan list marks the sensor
    // in use, whichever tab chose it.
    void selectDeviceFollowsTheScanChoice() {
        frmMain& form = Start("temp=25.3,extra=0x4c:lm75+0x4d:rq561");
        ShowRegisters(form);
        const RegistersPage& r = *form.Registers;
        r.cmdScan->click();
        auto entries = [&form] {
            QStringList items;
            for (int i = 0; i < form.cmbDevice->count(); ++i) items << form.cmbDevice->Item(i);
            return items;
        };
        auto inUse = [&r] {
            QStringList marked;
            for (int i = 0; i < r.lstScan->count(); ++i) {
                const QString text = r.lstScan->item(i)->text();
                // The address is the row text's first four characters, such as 0x4c.
                if (text.endsWith(QStringLiteral("  (in use)"))) marked << text.left(4);
            }
            return marked;
        };
        auto use = [&r](int row, const char* type) {
            r.lstScan->setCurrentRow(row);
            r.cmbScanType->SetText(QLatin1String(type));
            r.cmdUseDevice->click();
        };
        QCOMPARE(inUse(), QStringList{"0x48"});

        struct Choice {
            int row;
            const char* type;
            int address;
            bool rq561;
            QString shown;
        };
        // Each choice: scan row, type, expected address, whether the kind is RQ561, and what
        // Select Device shows; the two defaults show plain names, any other choice its type and
        // address.
        const Choice choices[] = {
            {4, "LM75", 0x4C, false, "LM75 at 0x4c"},  {5, "RQ561", 0x4D, true, "RQ561 at 0x4d"},
            {4, "RQ561", 0x4C, true, "RQ561 at 0x4c"}, {1, "LM75", 0x49, false, "LM75"},
            {5, "LM75", 0x4D, false, "LM75 at 0x4d"},  {0, "RQ561", 0x48, true, "RQ561"},
        };
        for (const Choice& c : choices) {
            use(c.row, c.type);
            // The address as two lowercase hex digits after 0x, as the scan list prints it.
            const QString at = QStringLiteral("0x%1").arg(c.address, 2, 16);
            QCOMPARE(App().DeviceAddress, c.address);
            QCOMPARE(KindOf(App().DeviceAddress, App().DeviceKind) == SensorKind::RQ561, c.rq561);
            QCOMPARE(form.cmbDevice->Text(), c.shown);
            QStringList expected{"RQ561", "LM75"};
            // A third entry exists only while the sensor in use is no default.
            if (c.shown.contains(QStringLiteral(" at "))) expected << c.shown;
            QCOMPARE(entries(), expected);
            QCOMPARE(inUse(), QStringList{at});
        }

        // Picking the scanned sensor's entry again runs the whole switch for it; picking a
        // default leaves the two specified entries.
        use(4, "LM75");
        form.SSTab1->setCurrentIndex(2);
        sim->Trace().Skip();
        // Emits activated as a user's pick would; entry 2 is the scanned LM75's, and the switch
        // makes the same three reads as Use Device did.
        emit form.cmbDevice->activated(2);
        QCOMPARE(sim->Transfers(), (QStringList{"VendorIORequest 222 76 2 1 1 -> 0 4b",
                                                "VendorIORequest 222 76 3 1 1 -> 0 50",
                                                "VendorIORequest 222 76 1 1 1 -> 0 00"}));
        QCOMPARE(App().DeviceAddress, 0x4C);
        QCOMPARE(form.Strip2->Caption(0), QStringLiteral("LM75 Temperature (°C)"));
        // Index 0 is the RQ561 default at 0x48; picking it removes the third entry.
        form.cmbDevice->setCurrentIndex(0);
        emit form.cmbDevice->activated(0);
        QCOMPARE(App().DeviceAddress, 0x48);
        QCOMPARE(entries(), (QStringList{"RQ561", "LM75"}));
        QCOMPARE(form.cmbDevice->Text(), QStringLiteral("RQ561"));
        // The scan list's marks are checked with the page shown again.
        ShowRegisters(form);
        QCOMPARE(inUse(), QStringList{"0x48"});
        QVERIFY(sim->FatalMessages().isEmpty());
    }

    void transferMonitor() {
        frmMain& form = Start("temp=25.0625");
        const RegistersPage& r = *form.Registers;
        ShowRegisters(form);
        // Start-up is there from the firmware load on.
        QStringList lines = r.txtMonitor->toPlainText().split(u'\n');
        // Ten lines: the firmware load and the nine start-up requests counted in
        // hiddenTabKeepsTodaysTransfers.
        QCOMPARE(lines.size(), 10);
        QVERIFY(lines[0].contains(QStringLiteral("load firmware -> ok")));
        QVERIFY(lines[1].contains(
            QStringLiteral("bus enable -> ok   [VendorIORequest 221 48 51 0 0 -> 0]")));

        Tick();
        lines = r.txtMonitor->toPlainText().split(u'\n');
        // A refresh on the shown tab adds four calls, 14 lines.
        QCOMPARE(lines.size(), 14);
        // Each line starts with the time, then the meaning, then the call as the trace prints it
        // in brackets.
        QCOMPARE(lines[10], TimeText(sim->Clock().Now()) +
                                QStringLiteral("  read word Temperature @0x48 -> 0x1910 = 25.0625 "
                                               "°C   [VendorIORequest 223 72 0 1 2 -> 0 19 10]"));
        QVERIFY(lines[13].contains(QStringLiteral("read byte Configuration @0x48 -> 0x00")));

        // Paused, the view stands still and the button offers to resume; resumed, it catches up.
        QCOMPARE(r.cmdMonitorPause->text(), QStringLiteral("&Pause"));
        r.cmdMonitorPause->click();
        QCOMPARE(r.cmdMonitorPause->text(), QStringLiteral("&Resume"));
        Tick();
        // Paused: the tick's four calls are not shown yet.
        QCOMPARE(r.txtMonitor->toPlainText().split(u'\n').size(), 14);
        r.cmdMonitorPause->click();
        QCOMPARE(r.cmdMonitorPause->text(), QStringLiteral("&Pause"));
        // Resumed, the four calls made during the pause appear: 18 lines.
        QCOMPARE(r.txtMonitor->toPlainText().split(u'\n').size(), 18);
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("cmdMonitorPause")),
                 r.cmdMonitorPause);

        r.cmdMonitorCopy->click();
        QCOMPARE(QApplication::clipboard()->text(), r.txtMonitor->toPlainText());

        r.cmdMonitorClear->click();
        QVERIFY(r.txtMonitor->toPlainText().isEmpty());
        Tick();
        // After Clear only the next refresh's four calls show.
        QCOMPARE(r.txtMonitor->toPlainText().split(u'\n').size(), 4);

        // Never more than the last 500 calls, newest at the bottom.
        for (int i = 0; i < 140; ++i) Tick();
        lines = r.txtMonitor->toPlainText().split(u'\n');
        // 4 + 140 × 4 = 564 calls since Clear are cut to the last 500.
        QCOMPARE(lines.size(), 500);
        QVERIFY(lines.last().contains(QStringLiteral("read byte Configuration")));
    }

    // At the bottom of a full monitor a refresh repaints the lines it adds: the lines already
    // shown move up as they stand, and the rest of the list is not laid out again.
    void monitorRepaintsItsNewLinesOnly() {
        frmMain& form = Start("temp=25.0625");
        ShowRegisters(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const RegistersPage& r = *form.Registers;
        // 130 refreshes add 520 lines to the start-up's 10, so the monitor is full at 500 before
        // the measured refresh.
        for (int i = 0; i < 130; ++i) Tick();
        QCOMPARE(r.txtMonitor->toPlainText().split(u'\n').size(), 500);
        // Pending layout and painting are done before the filters start recording.
        QCoreApplication::processEvents();
        QWidget* view = r.txtMonitor->viewport();
        const int line = r.txtMonitor->fontMetrics().lineSpacing();
        QVERIFY(view->height() > 6 * line);  // more lines shown than one refresh adds
        PaintedArea painted(view);
        PaintedArea bar(r.txtMonitor->verticalScrollBar());
        Tick();  // four calls: three words and the configuration
        QCoreApplication::processEvents();
        // The refresh painted something: the new lines at the bottom.
        QVERIFY(!painted.area.isEmpty());
        // The top line stands as it was: several lines in one append would repaint it all.
        QVERIFY2(!painted.area.intersects(QRect(0, 0, view->width(), line)),
                 qPrintable(QStringLiteral("repainted %1 px of %2")
                                .arg(painted.area.boundingRect().height())
                                .arg(view->height())));
        QVERIFY(r.txtMonitor->toPlainText().split(u'\n').last().contains(
            QStringLiteral("read byte Configuration")));
        // Still 500 lines, still at the end: the scroll bar looks the same and is left alone.
        QVERIFY(bar.area.isEmpty());
        QCOMPARE(r.txtMonitor->verticalScrollBar()->value(),
                 r.txtMonitor->verticalScrollBar()->maximum());
    }

    void alertIndicatorAndBand_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("indicator");  // after each of three refreshes
        // %1 is the pin level, %2 the polarity setting.
        const QString active = "OS output: active (predicted), pin %1, %2";
        const QString inactive = "OS output: inactive (predicted), pin %1, %2";
        // Comparator mode at 30 °C, above TOS 25, is active at every refresh; Active Low drives
        // the pin low.
        QTest::newRow("comparator, above TOS")
            << QByteArray("temp=30,tos=25,thyst=20")
            << QStringList{active.arg("low", "Active Low"), active.arg("low", "Active Low"),
                           active.arg("low", "Active Low")};
        QTest::newRow("comparator, active high, below TOS")
            << QByteArray("temp=22,tos=25,thyst=20,config=0x04")
            << QStringList{inactive.arg("low", "Active High"), inactive.arg("low", "Active High"),
                           inactive.arg("low", "Active High")};
        // Held above TOS since before the first reading: the queue filled long ago.
        QTest::newRow("comparator, 2 faults")
            << QByteArray("temp=30,tos=25,thyst=20,config=0x0C")
            << QStringList{active.arg("high", "Active High"), active.arg("high", "Active High"),
                           active.arg("high", "Active High")};
        QTest::newRow("interrupt: cleared by the refresh's reads")
            << QByteArray("temp=30,tos=25,thyst=20,config=0x06")
            << QStringList{active.arg("high", "Active High"), inactive.arg("low", "Active High"),
                           inactive.arg("low", "Active High")};
    }

    void alertIndicatorAndBand() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, indicator);
        frmMain& form = Start(settings);
        ShowRegisters(form);
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            Tick();
            seen << form.Registers->lblOSOutput->text();
        }
        QCOMPARE(seen, indicator);
        // The band covers the readings from the first active one on; off until switched on.
        const bool lastActive = indicator.last().contains(QStringLiteral(": active"));
        QCOMPARE(PredictedOsAtReading(App().DeviceAddress).value_or(false), lastActive);
        // The band is off by default, yet its seconds are counted.
        QVERIFY(!form.Strip2->AlertBandShown());
        // The shaded time within the last 10 s; each active reading shades the 0.2 s up to the
        // next one.
        const double shaded = form.Strip2->AlertSecondsWithin(10);
        const int activeReadings = int(indicator.filter(QStringLiteral(": active")).size());
        if (activeReadings == 0) QCOMPARE(shaded, 0.0);
        // Still active: the last active reading has no following one yet, so one span fewer; three
        // active readings shade 0.4 s.
        if (lastActive) QVERIFY(qAbs(shaded - 0.2 * (activeReadings - 1)) < 1e-9);
        // Active then inactive: every active reading has its 0.2 s span, 0.2 s for the interrupt
        // case.
        if (!lastActive && activeReadings > 0) QVERIFY(qAbs(shaded - 0.2 * activeReadings) < 1e-9);
    }

    // In comparator mode with a held temperature the prediction is the sensor's own state.
    void predictionMatchesTheSimulatedSensor() {
        // config 0x10 is comparator mode with 4 faults; eight ticks give the queue time to fill in
        // either direction.
        Start("temp=30,tos=25,thyst=20,config=0x10");
        for (int i = 0; i < 8; ++i) {
            Tick();
        }
        QVERIFY(PredictedOsAtReading(App().DeviceAddress).value_or(false));
        // The simulated sensor at 72 is in the same state.
        QVERIFY(usbfn::ActiveSimBoardForTest()->Sensor(72)->alertActive);
        usbfn::ActiveSimBoardForTest()->HoldTemperature(15);
        for (int i = 0; i < 8; ++i) {
            Tick();
        }
        QVERIFY(!PredictedOsAtReading(App().DeviceAddress).value_or(false));
        QVERIFY(!usbfn::ActiveSimBoardForTest()->Sensor(72)->alertActive);
    }

    // One sequence of held temperatures and configuration writes, read by the window (the
    // Registers indicator, the chart band, the csv log) and by the command line's log: all four
    // show the same OS output at each reading, also where one reading's conversions do not fill
    // a fault queue of 6 and where the mode and queue change between two readings.
    void osOutputAgreesEverywhere() {
        struct Step {
            double celsius;
            int config;  // written just before the reading; -1: none
        };
        // 0x02 switches to interrupt mode with one fault, 0x08 back to comparator mode with 2
        // faults.
        const std::vector<Step> steps{{20, -1}, {20, -1}, {30, -1},   {30, -1},   {30, -1},
                                      {18, -1}, {18, -1}, {18, -1},   {30, 0x02}, {30, -1},
                                      {18, -1}, {18, -1}, {30, 0x08}, {30, -1}};
        // Five conversions a reading (0.2 s at 40 ms): the queue of 6 fills in the second one.
        const QList<bool> expected{false, false, false, true, true,  true, false,
                                   false, true,  false, true, false, true, true};
        // Holds the board's temperature and writes the configuration straight to the RQ561,
        // outside any window handler.
        auto apply = [](const Step& s) {
            usbfn::ActiveSimBoardForTest()->HoldTemperature(s.celsius);
            if (s.config >= 0) WriteRegisterByte(RQ561Address, RegConfig, s.config);
        };

        // 0x18 is comparator mode with a queue of 6 faults, TOS 25 and THYST 20.
        frmMain& form = Start("temp=20,tos=25,thyst=20,config=0x18");
        ShowRegisters(form);
        const QString csvPath = sim->Folder() + QStringLiteral("/agree.csv");
        sim->AnswerLogDialog(csvPath);
        form.cmbLogFormat->SetText(QStringLiteral("CSV"));
        form.txtLogInterval->setText(QStringLiteral("100"));
        form.cmdLogData->click();
        QVERIFY(App().Logging);
        QList<bool> indicator;
        QList<bool> band;
        // The shaded total before the first step; each tick's growth in it tells whether the
        // reading before was active.
        double shaded = form.Strip2->AlertSecondsWithin(1e6);
        // One tick more than readings: the band shades the time after an active reading.
        for (std::size_t i = 0; i <= steps.size(); ++i) {
            // The extra last tick repeats the last step.
            apply(steps[std::min(i, steps.size() - 1)]);
            Tick();
            const double now = form.Strip2->AlertSecondsWithin(1e6);
            // A growth above 0.1 s means a 0.2 s span was shaded after the previous reading.
            if (i > 0) band << (now - shaded > 0.1);
            shaded = now;
            if (i < steps.size()) {
                indicator << form.Registers->lblOSOutput->text().contains(
                    QStringLiteral(": active"));
            }
        }
        form.cmdLogData->click();
        QFile file(csvPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<bool> csv;
        const QList<QByteArray> rows = file.readAll().split('\n');
        // Row 0 is the header; a line ending in ,1 had the OS output active, and only as many
        // lines as steps are taken.
        for (qsizetype i = 1; i < rows.size() && csv.size() < qsizetype(steps.size()); ++i) {
            csv << rows[i].endsWith(",1");
        }

        // The command line on the same board, from the same configuration on.
        WriteRegisterByte(RQ561Address, RegConfig, 0x18);
        apply(steps[0]);
        sim->Clock().Advance(0.2);  // the sensor converts at the held temperature, as in a tick
        struct StepClock final : LogClock {
            explicit StepClock(TestClock& board) : board(board) {}
            TestClock& board;
            // Microseconds; SleepUntil moves it to the deadline and the board clock by the same
            // span in seconds, so the sensor converts during the sleep as during a tick.
            int64_t mono = 9'000'000'000;
            int64_t MonotonicUs() override { return mono; }
            // Wall time, in milliseconds, runs from a fixed base along with the monotonic time.
            int64_t WallMs() override { return 1765602000000 + mono / 1000; }
            bool SleepUntil(int64_t deadline) override {
                board.Advance(double(deadline - mono) / 1e6);
                mono = deadline;
                return true;
            }
            // Never asked to stop, so the run ends after --count readings.
            bool StopRequested() override { return false; }
        } clock(sim->Clock());
        const ParseResult parsed =
            ParseCommandLine({"log", "--output", sim->Folder() + QStringLiteral("/cli.csv"),
                              "--interval", "0.2s", "--count", QString::number(steps.size())});
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        LogOutput out;
        QString reason;
        QVERIFY2(out.Open(sim->Folder() + QStringLiteral("/cli.csv"), reason), qPrintable(reason));
        QList<bool> cli;
        LogReporting reporting;
        // Called after each reading: records the first sample's OS state, then holds the next step
        // so that it applies to the following reading.
        reporting.status = [&](int64_t, uint64_t, const std::vector<SensorSample>& samples) {
            cli << samples.at(0).osActive;
            if (cli.size() < qsizetype(steps.size())) apply(steps[std::size_t(cli.size())]);
        };
        QCOMPARE(RunLog(*parsed.options, out, clock, reporting).exitCode, int(ExitOk));

        QCOMPARE(indicator, expected);
        QCOMPARE(band, expected);
        QCOMPARE(csv, expected);
        QCOMPARE(cli, expected);
    }

    void chartMenuSwitchesTheBand() {
        frmMain& form = Start("temp=25");
        form.show();
        form.SSTab1->setCurrentIndex(1);
        const QStringList captions{form.Strip2->Caption(0), form.Strip2->Caption(1)};
        // The first pass switches the band on, the second off.
        for (bool expected : {true, false}) {
            // The zero timer fires inside the context menu's own event loop, finds the open popup,
            // triggers the band entry and closes the menu, which lets sendEvent return.
            QTimer::singleShot(0, [] {
                QWidget* popup = QApplication::activePopupWidget();
                if (popup == nullptr) return;
                for (QAction* action : popup->actions()) {
                    if (action->objectName() == QStringLiteral("actAlertBand")) action->trigger();
                }
                popup->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50),
                                    form.Strip2->mapToGlobal(QPoint(50, 50)));
            QApplication::sendEvent(form.Strip2, &event);
            QCOMPARE(form.Strip2->AlertBandShown(), expected);
        }
        // Switching the band leaves the chart's captions as they were.
        QCOMPARE((QStringList{form.Strip2->Caption(0), form.Strip2->Caption(1)}), captions);
    }

    // The chart menu's "Sensors on chart" and the scan list's tick boxes show the same state,
    // whichever of them changed it, and the next refresh reads exactly the shown sensors.
    void sensorsOnChartMenuAndTicksAgree() {
        frmMain& form = Start("temp=25,extra=0x4c:lm75+0x4d:rq561");
        ShowRegisters(form);
        const RegistersPage& r = *form.Registers;
        auto* menu = form.Strip2->findChild<QMenu*>(QStringLiteral("mnuSensorsOnChart"));
        QVERIFY(menu != nullptr);
        QVERIFY(form.Strip2->actions().contains(menu->menuAction()));
        QCOMPARE(menu->menuAction()->objectName(), QStringLiteral("actSensorsOnChart"));
        QCOMPARE(menu->title(), QStringLiteral("Sensors on chart"));
        // Searches the menu's entries and one level of submenus by object name; nullptr when
        // absent.
        auto entry = [menu](const QString& name) -> QAction* {
            for (QAction* a : menu->actions()) {
                if (a->objectName() == name) return a;
                if (a->menu() != nullptr) {
                    for (QAction* b : a->menu()->actions()) {
                        if (b->objectName() == name) return b;
                    }
                }
            }
            return nullptr;
        };
        auto sensorEntries = [menu] {
            QStringList names;
            for (QAction* a : menu->actions()) {
                // Checkable entries are sensors; a star marks a shown one.
                if (a->isCheckable()) names << a->text() + (a->isChecked() ? "*" : "");
            }
            return names;
        };
        auto ticks = [&r] {
            QStringList out;
            for (int i = 0; i < r.lstScan->count(); ++i) {
                const QListWidgetItem* item = r.lstScan->item(i);
                const QVariant state = item->data(Qt::CheckStateRole);
                // - for a row without a tick box, o unticked, x ticked.
                out << (!state.isValid() ? "-" : state.toInt() == Qt::Checked ? "x" : "o");
            }
            return out.join(QString());
        };
        // Found at start-up: the LM75 beside the RQ561 in use.
        QCOMPARE(sensorEntries(), QStringList{"0x49 LM75"});

        // The scan names a sensor by the kind its address suggests, as the scan list does.
        r.cmdScan->click();
        QCOMPARE(sensorEntries(), (QStringList{"0x49 LM75", "0x4c LM75", "0x4d LM75"}));
        // Rows 1, 4 and 5 (0x49, 0x4c, 0x4d) have tick boxes; the sensor in use and the silent
        // addresses have none.
        QCOMPARE(ticks(), QStringLiteral("-o--oo--"));  // none on the sensor in use

        // A tick box shows a sensor: the menu follows and the next refresh reads it.
        r.lstScan->item(4)->setCheckState(Qt::Checked);
        QCOMPARE(sensorEntries(), (QStringList{"0x49 LM75", "0x4c LM75*", "0x4d LM75"}));
        QCOMPARE(ticks(), QStringLiteral("-o--xo--"));
        // Drains the trace so the next call returns the refresh's transfers only.
        sim->Transfers();
        Tick();
        QStringList reads;
        for (const QString& t : sim->Transfers()) {
            // Fields 2 and 3 of a word read are the address and the pointer; the shown 0x4c adds
            // one temperature read at 76.
            if (t.startsWith(QLatin1String("VendorIORequest 223 "))) reads << t.section(u' ', 2, 3);
        }
        QCOMPARE(reads, (QStringList{"72 0", "72 2", "72 3", "76 0"}));
        // One extra trace, for the one shown sensor.
        QCOMPARE(form.Strip2Traces->Traces().size(), std::size_t(1));

        // The menu shows another: the tick box follows.
        entry(QStringLiteral("actSensor49"))->trigger();
        QCOMPARE(ticks(), QStringLiteral("-x--xo--"));

        // The reference: the selected sensor or a shown one; hiding it clears the choice.
        QVERIFY(entry(QStringLiteral("actReference4d")) == nullptr);
        QVERIFY(entry(QStringLiteral("actReference48")) != nullptr);
        entry(QStringLiteral("actReference4c"))->trigger();
        QCOMPARE(App().ReferenceAddress, 0x4c);
        QVERIFY(entry(QStringLiteral("actReference4c"))->isChecked());
        // Unticking the reference sensor sets ReferenceAddress to 0 and checks None.
        r.lstScan->item(4)->setCheckState(Qt::Unchecked);
        QCOMPARE(App().ReferenceAddress, 0);
        QVERIFY(entry(QStringLiteral("actReferenceNone"))->isChecked());
        QCOMPARE(sensorEntries(), (QStringList{"0x49 LM75*", "0x4c LM75", "0x4d LM75"}));
        Tick();
        QCOMPARE(form.Strip2Traces->Traces().size(), std::size_t(1));
        QCOMPARE(form.Strip2Traces->Traces()[0].name, QStringLiteral("0x49 LM75"));

        // Space on the current row toggles its tick box: the list is reached by the keyboard.
        r.lstScan->setFocus();
        r.lstScan->setCurrentRow(5);
        QTest::keyClick(r.lstScan, Qt::Key_Space);
        QCOMPARE(ticks(), QStringLiteral("-x--ox--"));
        QVERIFY(entry(QStringLiteral("actSensor4d"))->isChecked());
    }

    // Names, buddies, keyboard reach and screen-reader names of the tab's controls.
    void controlsFollowTheWindowsContracts() {
        frmMain& form = Start("temp=25");
        // Registers is the fourth tab, after Settings, and the window opens on the first.
        QCOMPARE(form.SSTab1->count(), 4);
        QCOMPARE(form.SSTab1->tabText(3), QStringLiteral("Registers"));
        QCOMPARE(form.SSTab1->tabText(2), QStringLiteral("Settings"));
        QCOMPARE(form.SSTab1->currentIndex(), 0);

        const RegistersPage& r = *form.Registers;
        QList<QWidget*> controls;
        controls << r.lblRegisters << r.tblRegisters << r.lblRegisterError << r.lblOSOutput
                 << r.fraScan << r.cmdScan << r.lblScanResults << r.lstScan << r.lblScanType
                 << r.cmbScanType << r.cmdUseDevice << r.lblMonitor << r.txtMonitor
                 << r.cmdMonitorPause << r.cmdMonitorClear << r.cmdMonitorCopy;
        for (QWidget* w : controls) {
            QVERIFY(!w->objectName().isEmpty());
            // Each control's object name finds exactly that control from the window.
            QCOMPARE(form.findChild<QWidget*>(w->objectName()), w);
        }
        // Each label's buddy is the control it names, so its mnemonic moves focus there.
        QCOMPARE(r.lblRegisters->buddy(), r.tblRegisters);
        QCOMPARE(r.lblScanResults->buddy(), r.lstScan);
        QCOMPARE(r.lblScanType->buddy(), r.cmbScanType);
        QCOMPARE(r.lblMonitor->buddy(), r.txtMonitor);
        // The scan type box carries no accessible name of its own; its label is its buddy.
        QVERIFY(r.cmbScanType->accessibleName().isEmpty());
        QCOMPARE(r.tblRegisters->accessibleName(),
                 QStringLiteral("Live registers (edit Raw or Decoded)"));
        QCOMPARE(r.txtMonitor->accessibleName(),
                 QStringLiteral("Transfer monitor (last 500 calls)"));

        // Tab walks through every focusable control of the tab, in the page's order.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ShowRegisters(form);
        r.cmdScan->click();  // an empty list takes no focus, nor does a disabled button
        r.tblRegisters->setFocus();
        QList<QWidget*> walked{QApplication::focusWidget()};
        // Eight Tab presses from the table must visit the other eight controls once each, in
        // order.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        QList<QWidget*> expected;
        expected << r.tblRegisters << r.cmdScan << r.lstScan << r.cmbScanType << r.cmdUseDevice
                 << r.txtMonitor << r.cmdMonitorPause << r.cmdMonitorClear << r.cmdMonitorCopy;
        QCOMPARE(walked, expected);
    }
};

// Builds the QApplication the widgets need and runs every private slot of RegistersTests.
QTEST_MAIN(RegistersTests)
#include "registers_tests.moc"
