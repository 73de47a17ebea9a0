/*
 * Tests UpDown, a spin control that writes its value into a buddy QLineEdit. It starts at 100
 * without touching the box and steps by 10 within 100..5000. Each step that lands writes the box
 * and raises Changed once, while a step refused at an end leaves both alone. The arrow buttons,
 * the Up and Down keys and StepUp/StepDown must all move the same value.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "widgets/updown.h"

class UpDownTest : public QObject {
    Q_OBJECT
private slots:
    void startsAt100AndLeavesTheTextAlone();
    void steps_data();
    void steps();
    void arrowsAndKeys();
    void accessibility();
};

void UpDownTest::startsAt100AndLeavesTheTextAlone() {
    QLineEdit box;
    UpDown spinner;
    spinner.SetBuddy(&box);
    QCOMPARE(spinner.Value(), 100);
    QCOMPARE(box.text(), QString());
}

// Rows trace the range: 495 ups reach 100 + 490 × 10 = 5000 after 490 changes, and the last five
// do nothing; two downs from there give 4980 with 492 changes; two ups then five downs go to 120,
// back to 100, then three refusals, so 4 changes.
void UpDownTest::steps_data() {
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");  // done after the ups
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("text");  // the box held "250 ms" before

    QTest::newRow("one up") << 1 << 0 << 110 << 1 << "110";
    QTest::newRow("up and back") << 3 << 1 << 120 << 4 << "120";
    QTest::newRow("down at the bottom") << 0 << 1 << 100 << 0 << "250 ms";
    QTest::newRow("up to the top") << 490 << 0 << 5000 << 490 << "5000";
    QTest::newRow("past the top") << 495 << 0 << 5000 << 490 << "5000";
    QTest::newRow("past the top and down") << 495 << 2 << 4980 << 492 << "4980";
    QTest::newRow("down past the bottom") << 2 << 5 << 100 << 4 << "100";
}

void UpDownTest::steps() {
    QFETCH(int, ups);
    QFETCH(int, downs);
    QFETCH(int, value);
    QFETCH(int, changes);
    QFETCH(QString, text);

    QLineEdit box(QStringLiteral("250 ms"));
    UpDown spinner;
    spinner.SetBuddy(&box);
    QSignalSpy spy(&spinner, &UpDown::Changed);
    int writes = 0;
    // Counting textChanged shows the box is written once per change and never on a refused step.
    connect(&box, &QLineEdit::textChanged, [&] { ++writes; });
    for (int i = 0; i < ups; ++i) spinner.StepUp();
    for (int i = 0; i < downs; ++i) spinner.StepDown();
    QCOMPARE(spinner.Value(), value);
    QCOMPARE(spy.count(), changes);
    QCOMPARE(writes, changes);
    QCOMPARE(box.text(), text);
    if (changes > 0) QCOMPARE(spy.last().at(0).toInt(), value);
}

void UpDownTest::arrowsAndKeys() {
    QLineEdit box;
    UpDown spinner;
    spinner.SetBuddy(&box);
    spinner.resize(17, 19);
    spinner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spinner));
    // Two up clicks and one down leave 110, then the keys, sent to the spinner itself, go 120,
    // 110, 100.
    QTest::mouseClick(spinner.UpButton(), Qt::LeftButton);
    QTest::mouseClick(spinner.UpButton(), Qt::LeftButton);
    QCOMPARE(box.text(), QStringLiteral("120"));
    QTest::mouseClick(spinner.DownButton(), Qt::LeftButton);
    QCOMPARE(box.text(), QStringLiteral("110"));
    QTest::keyClick(&spinner, Qt::Key_Up);
    QCOMPARE(box.text(), QStringLiteral("120"));
    QTest::keyClick(&spinner, Qt::Key_Down);
    QTest::keyClick(&spinner, Qt::Key_Down);
    QCOMPARE(box.text(), QStringLiteral("100"));
    QCOMPARE(spinner.Value(), 100);

    // The two arrows share the spinner's box, the up arrow on top.
    const QRect up = spinner.UpButton()->geometry();
    const QRect down = spinner.DownButton()->geometry();
    QVERIFY(up.bottom() < down.top());
    QVERIFY(spinner.rect().contains(up.united(down)));
}

void UpDownTest::accessibility() {
    UpDown spinner;
    QCOMPARE(spinner.UpButton()->accessibleName(), QStringLiteral("Up"));
    QCOMPARE(spinner.DownButton()->accessibleName(), QStringLiteral("Down"));
    QCOMPARE(spinner.accessibleDescription(), QStringLiteral("100"));
    spinner.StepUp();
    QCOMPARE(spinner.accessibleDescription(), QStringLiteral("110"));
    // Only the TabFocus bit is checked, so a policy that also takes click focus passes.
    QVERIFY(spinner.focusPolicy() & Qt::TabFocus);
}

int RunUpDownTests(int argc, char** argv) {
    UpDownTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_updown.moc"
