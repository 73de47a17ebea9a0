// The whole start-up against the simulated board: the exact transfers it makes, and the state
// of the window it leaves behind.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/eventtable.h"
#include "app/fatalbox.h"
#include "board/usbstuff.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "modalbox.h"
#include "simsession.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"
#include "widgets/updown.h"

class AppTests : public QObject {
    Q_OBJECT

    std::unique_ptr<SimSession> sim;

    // A fresh session whose window has its event table, as the program starts it.
    frmMain& StartBoard(const QByteArray& settings) {
        // The old session is destroyed before the new one is built, so two sessions never exist at
        // once.
        sim.reset();
        sim = std::make_unique<SimSession>(settings);
        ConnectEventTable(sim->Form());
        return sim->Form();
    }

private slots:
    // Runs after every test function and row, so each one starts with no session left over.
    void cleanup() { sim.reset(); }

    void startUp_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("lm75");
        QTest::addColumn<QStringList>("transfers");

        // The expected traces list these three reads twice in a row, so the panel is filled twice
        // during start-up.
        const QStringList panel{
            "VendorIORequest 222 72 2 1 1 -> 0 4b",  // THYST high byte
            "VendorIORequest 222 72 3 1 1 -> 0 50",  // TOS high byte
            "VendorIORequest 222 72 1 1 1 -> 0 00",  // configuration
        };
        // These two transfers open the trace in both rows, ahead of the read on 73 that differs
        // between them.
        const QStringList head{"VendorIORequest 221 48 51 0 0 -> 0",
                               "VendorIORequest 222 72 0 1 1 -> 0 19"};
        QTest::newRow("with an LM75")
            << QByteArray("temp=25") << true
            << head + QStringList{"VendorIORequest 222 73 0 1 1 -> 0 19"} + panel + panel;
        // With lm75=off, the read on 73 answers ff and a second read follows. The row with an LM75
        // makes one read there.
        QTest::newRow("without an LM75")
            << QByteArray("temp=25,lm75=off") << false
            << head +
                   QStringList{"VendorIORequest 222 73 0 1 1 -> 0 ff",
                               "VendorIORequest 222 73 1 1 1 -> 0 ff"} +
                   panel + panel;
    }

    void startUp() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, lm75);
        QFETCH(QStringList, transfers);
        frmMain& form = StartBoard(settings);
        // Form_Load acts on the session's window, so the trace and window state below come from
        // this call.
        Form_Load();

        const QStringList lines = sim->Trace().Lines();
        QVERIFY(!lines.isEmpty());
        // Only the start and end of the firmware line are checked. The text between them is not
        // compared.
        QVERIFY(lines.first().startsWith(QStringLiteral("LoadFirmWare ")));
        QVERIFY(lines.first().endsWith(QStringLiteral("RQ561FW.hex -> 0")));
        // Every transfer after the firmware line must match exactly, in number and order.
        QCOMPARE(lines.mid(1), transfers);
        QVERIFY(sim->FatalMessages().isEmpty());

        QCOMPARE(App().DeviceAddress, 72);
        QCOMPARE(App().LM75Present, lm75);
        QCOMPARE(App().ResolutionIndex, int16_t(0));
        QCOMPARE(App().LogIntervalMs, int16_t(250));
        QCOMPARE(form.txtLogInterval->text(), QStringLiteral("250"));
        QCOMPARE(form.cmbLogFormat->Text(), QStringLiteral("Classic"));
        QCOMPARE(form.UpDown1->Value(), 100);
        QCOMPARE(form.cmbDevice->Text(), QStringLiteral("RQ561"));
        // The device list and its label are enabled only when the row expects an LM75.
        QCOMPARE(form.cmbDevice->isEnabled(), lm75);
        QCOMPARE(form.Label15->isEnabled(), lm75);
        QCOMPARE(form.cmbTempRes->Text(), QStringLiteral("12-Bit"));
        QCOMPARE(form.Strip2->Caption(0), QStringLiteral("RQ561 Temperature (°C)"));
        QCOMPARE(form.sldTHYST->Value(), 75.0);
        QCOMPARE(form.sldTOS->Value(), 80.0);
        QCOMPARE(form.cmbShutDown->Text(), QStringLiteral("Powered Up"));
        QCOMPARE(form.cmbIntMode->Text(), QStringLiteral("Comparator mode"));
        QCOMPARE(form.cmbAlertPolarity->Text(), QStringLiteral("Active Low"));
        QCOMPARE(form.cmbFaultQueue->Text(), QStringLiteral("1 Fault"));
        QCOMPARE(form.cmbOneShot->Text(), QStringLiteral("Disabled"));
        QCOMPARE(form.cmbSMBusAlert->Text(), QStringLiteral("Disabled"));
        QVERIFY(!form.cmbSMBusAlert->isEnabled());
        QVERIFY(form.cmbOneShot->isEnabled());
        QVERIFY(!form.cmdOneShot->isEnabled());
        QCOMPARE(form.SSTab1->currentIndex(), 0);
        // A successful start-up leaves both the main timer running and ticks enabled.
        QVERIFY(form.tmrMain->isActive());
        QVERIFY(TicksEnabled());
    }

    // Ticks that fall due during the bus-enable event passes read nothing.
    void ticksHeldBackDuringStartUp() {
        StartBoard("temp=25,enable_failures=3");
        // A zero-delay timer fires only when events are processed, which here happens inside
        // Form_Load. The loop then checks that no trace line comes from a tick read.
        QTimer::singleShot(0, [] { tmrMain_Timer(); });
        Form_Load();
        for (const QString& l : sim->Trace().Lines()) {
            QVERIFY2(!l.startsWith(QStringLiteral("VendorIORequest 223")), qPrintable(l));
        }
    }

    // The real box: the fixed text, and the reason below it when there is one.
    void fatalBoxShowsTheReasonBelowTheText() {
        // Seams go back to the program's own, so ShowFatalBox opens a real modal QMessageBox.
        SimSession::ResetSeams();  // the real box, not a recorder
        QList<QStringList> seen;   // title, text, informative text, icon
        bool markupRead = false;
        for (const QString& detail : {QStringLiteral("RQ561 board: firmware '/tmp/<b>x</b>/"
                                                     "RQ561FW.hex': No such file or directory"),
                                      QString()}) {
            // Queued before each ShowFatalBox, this runs inside the box's modal loop. It records
            // the box and accepts it, which lets ShowFatalBox return. If no QMessageBox is active,
            // nothing is recorded and the comparison below fails.
            QTimer::singleShot(0, this, [&seen, &markupRead] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                seen << QStringList{box->windowTitle(), box->text(), box->informativeText(),
                                    QString::number(int(box->icon()))};
                for (auto* label : box->findChildren<QLabel*>()) {
                    // The empty informative text of the second pass is skipped, so only a label
                    // that shows the reason can set the flag.
                    if (label->text() == box->informativeText() && !label->text().isEmpty() &&
                        label->textFormat() != Qt::PlainText) {
                        markupRead = true;
                    }
                }
                box->accept();
            });
            ShowFatalBox({QStringLiteral("RQ561"),
                          QStringLiteral("Firmware failed to download - Check USB connections"),
                          detail});
        }
        // The icon is compared as a number in text form, so it fits into the rows of strings.
        const QString critical = QString::number(int(QMessageBox::Critical));
        QCOMPARE(
            seen,
            (QList<QStringList>{
                {"RQ561", "Firmware failed to download - Check USB connections",
                 "RQ561 board: firmware '/tmp/<b>x</b>/RQ561FW.hex': No such file or directory",
                 critical},
                {"RQ561", "Firmware failed to download - Check USB connections", "", critical}}));
        QVERIFY2(!markupRead, "the reason is read as markup");
    }

    void startUpFailureShowsOneMessage_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no RQ561") << QByteArray("rq561=off") << 2
                                  << "Initial Connection Failed - Check USB connections";
        QTest::newRow("board lost while filling the panel")
            << QByteArray("fail_after=4") << 3
            << "Communications Interrupted - Check USB connections";
    }

    void startUpFailureShowsOneMessage() {
        QFETCH(QByteArray, settings);
        QFETCH(int, code);
        QFETCH(QString, message);
        StartBoard(settings);
        // ExpectFatal runs Form_Load and checks the fatal code and message.
        sim->ExpectFatal([] { Form_Load(); }, int16_t(code), message);
        // After a failed check, the tick check is skipped, so a single fault gives a single
        // failure.
        if (QTest::currentTestFailed()) return;
        // The window never starts sampling.
        QVERIFY(!TicksEnabled());
    }

    // The real box shows what it carries as text, never as markup.
    void fatalBoxIsPlainText() {
        sim.reset();  // every seam back to the program's own: the real box
        // An empty responder, after the session is gone, means nothing answers the box
        // automatically.
        SetFatalBoxResponderForTest({});
        const QString text = QStringLiteral("<h1>Lost</h1><img src=\"x.png\"> /tmp/<b>x</b>.csv");
        const ShownBox shown = ReadModalBoxDuring([&] {
            ShowFatalBox(FatalNotice{QStringLiteral("RQ561"), text, QString()});
        });
        QVERIFY2(shown.texts.contains(text), qPrintable(shown.texts.join(u'|')));
        // Every text format reported for the box must be plain text, so the tags in text are shown
        // as written.
        for (const Qt::TextFormat format : shown.formats) QCOMPARE(format, Qt::PlainText);
    }
};

QTEST_MAIN(AppTests)
#include "app_tests.moc"
