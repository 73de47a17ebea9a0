/*
 * Tests ComboList, a non-editable combo box that starts with nothing selected and emits Click when
 * an item is picked. SetText selects only an exact, case-sensitive match and still emits Click
 * when that item is already selected. The signal fires inside SetText, so handlers already see the
 * new text. Keyboard and popup picks emit Click too, and RunComboListTests runs the slots under
 * QTest for the shared main.
 */
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include "widgets/combolist.h"

namespace {

// The last item is lowercase 8-bit, which the wrong-case row of setText relies on.
const QStringList kItems{QStringLiteral("12-Bit"), QStringLiteral("11-Bit"),
                         QStringLiteral("10-Bit"), QStringLiteral("9-Bit"),
                         QStringLiteral("8-bit")};

}  // namespace

class ComboListTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithNothingSelected();
    void setText_data();
    void setText();
    void clickSeesTheNewSelection();
    void userPickWithKeys();
    void userPickFromPopup();
};

void ComboListTest::startsWithNothingSelected() {
    ComboList combo;
    QSignalSpy clicks(&combo, &ComboList::Click);
    combo.SetItems(kItems);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.Text(), QString());
    QCOMPARE(combo.isEditable(), false);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(combo.Item(4), QStringLiteral("8-bit"));
    // An index past the end gives an empty string rather than failing.
    QCOMPARE(combo.Item(5), QString());
}

// Rows cover a match from no selection, a change, and a repeat of the current item, which still
// gives one Click. They also cover texts matching no item, which leave the selection as it was and
// emit nothing.
void ComboListTest::setText_data() {
    QTest::addColumn<int>("start");  // index selected before, -1 for none
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("after");

    QTest::newRow("item, nothing selected") << -1 << "10-Bit" << 1 << "10-Bit";
    QTest::newRow("another item") << 0 << "8-bit" << 1 << "8-bit";
    QTest::newRow("item already selected") << 2 << "10-Bit" << 1 << "10-Bit";
    QTest::newRow("wrong case") << 1 << "8-Bit" << 0 << "11-Bit";
    QTest::newRow("part of an item") << 1 << "12" << 0 << "11-Bit";
    QTest::newRow("empty text") << 3 << "" << 0 << "9-Bit";
    QTest::newRow("no item, nothing selected") << -1 << "13-Bit" << 0 << "";
}

void ComboListTest::setText() {
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(int, clicks);
    QFETCH(QString, after);

    ComboList combo;
    combo.SetItems(kItems);
    combo.setCurrentIndex(start);
    // Connected after setCurrentIndex, so only clicks from SetText are counted.
    QSignalSpy spy(&combo, &ComboList::Click);
    combo.SetText(text);
    QCOMPARE(spy.count(), clicks);
    QCOMPARE(combo.Text(), after);
}

void ComboListTest::clickSeesTheNewSelection() {
    // Handlers read the list's text inside the click, nested in the code that set it.
    ComboList combo;
    combo.SetItems(kItems);
    QStringList seen;
    connect(&combo, &ComboList::Click, [&] { seen << combo.Text(); });
    combo.SetText(QStringLiteral("9-Bit"));
    seen << QStringLiteral("after");
    combo.SetText(QStringLiteral("9-Bit"));
    // The after entry between the two picks shows each click is handled before its SetText
    // returns.
    QCOMPARE(seen, QStringList({"9-Bit", "after", "9-Bit"}));
}

void ComboListTest::userPickWithKeys() {
    ComboList combo;
    combo.SetItems(kItems);
    QStringList seen;
    connect(&combo, &ComboList::Click, [&] { seen << combo.Text(); });
    // From no selection the first Down picks item 0, so the picks run 12-Bit, 11-Bit, 12-Bit.
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Up);
    QTest::keyClick(&combo, Qt::Key_Up);  // already on the first item: no pick
    QCOMPARE(seen, QStringList({"12-Bit", "11-Bit", "12-Bit"}));
}

void ComboListTest::userPickFromPopup() {
    ComboList combo;
    combo.SetItems(kItems);
    combo.SetText(QStringLiteral("11-Bit"));
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    QSignalSpy spy(&combo, &ComboList::Click);

    // Picking the item that is already selected still counts as a pick.
    for (const int row : {1, 4}) {
        combo.showPopup();
        QAbstractItemView* view = combo.view();
        // The popup opens and closes asynchronously, so QTRY_VERIFY waits for each change.
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(row, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
    }
    QCOMPARE(spy.count(), 2);
    QCOMPARE(combo.Text(), QStringLiteral("8-bit"));
}

int RunComboListTests(int argc, char** argv) {
    ComboListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_combolist.moc"
