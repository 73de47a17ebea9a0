/*
 * Tests the main window built in this process: its size and resizing, the tab control, where each
 * control sits and what kind it is, what it shows, its fonts, its labels' buddies, keyboard order,
 * what a screen reader finds, visible focus, the timer and file dialog, start values and the
 * embedded pictures. Before each test function, and before each row of a data-driven one, init
 * builds a fresh frmMain, and cleanup destroys it afterwards. Data rows are tagged with a
 * control's object name. Control looks that name up with findChild, and Members cross-checks the
 * result against the form's public pointers. main installs the font substitutions before any test
 * runs, which the fonts test relies on.
 */
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "chart/stripchart.h"
#include "form/frmmain.h"
#include "form/registerspage.h"
#include "widgets/combolist.h"
#include "widgets/commondialog.h"
#include "widgets/fonts.h"
#include "widgets/gslider.h"
#include "widgets/tabcontrol.h"
#include "widgets/updown.h"

namespace {

// Lengths of the layout are in twips, 15 to a pixel.
QRect Px(int left, int top, int width, int height) {
    // Integer division after adding 7 rounds to the nearest pixel for non-negative lengths: 520
    // twips gives 527/15 = 35, and 9375 gives 625.
    auto px = [](int twips) { return (twips + 7) / 15; };
    // Each length is converted on its own, so a right edge is round(left) + round(width). Worked:
    // Px(5640, 1920, 1725, 555) is (376, 128, 115, 37).
    return {px(left), px(top), px(width), px(height)};
}

// The text a control shows: a label's text, a button's caption, a frame's title, a box's text.
QString ShownText(QWidget* widget) {
    // The first cast that matches decides. Sliders, combo lists, the chart and the up-down give an
    // empty string, which the `none` rows of controls_data expect.
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
    if (auto* box = qobject_cast<QLineEdit*>(widget)) return box->text();
    return {};
}

// Only a ComboList yields items, read one by one through Item(i). Every other kind gives an empty
// list, matching rows that pass no items.
QStringList Items(QWidget* widget) {
    QStringList items;
    if (auto* combo = qobject_cast<ComboList*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) items << combo->Item(i);
    }
    return items;
}

}  // namespace

class FormTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and before each data row, so no test sees state another left
    // behind.
    void init();
    void cleanup();

    void window();
    void tabControl();
    void controls_data();
    void controls();
    void eachControlShowsOnlyOnItsTab();
    void tabStripTakesClicksOverTheTabAreas();
    void fonts_data();
    void fonts();
    void disabledLabelsAreGreyed();
    void buddies_data();
    void buddies();
    void tabOrder();
    void screenReaderSeesAFrameWithPages();
    void focusIsVisible_data();
    void focusIsVisible();
    void timerAndFileDialog();
    void startValues();
    void pictures();

private:
    // findChild searches the whole tree below the form and returns nullptr when no widget carries
    // that object name.
    QWidget* Control(const QString& name) const;
    // Maps each control's object name to the form's public member, so controls can check that the
    // widget found by name is the one the code uses.
    QHash<QString, QWidget*> Members() const;
    // Null if SSTab1 is not a TabControl, which tabControl checks before using it.
    TabControl* Tabs() const { return qobject_cast<TabControl*>(form_->SSTab1); }
    std::unique_ptr<frmMain> form_;
};

void FormTest::init() { form_ = std::make_unique<frmMain>(); }

// Destroying the window between tests also clears frmMain::Instance, as window checks at its end.
void FormTest::cleanup() { form_.reset(); }

QWidget* FormTest::Control(const QString& name) const { return form_->findChild<QWidget*>(name); }

QHash<QString, QWidget*> FormTest::Members() const {
    const frmMain& f = *form_;
    return {{"Image2", f.Image2},
            {"Label4", f.Label4},
            {"Label1", f.Label1},
            {"Label2", f.Label2},
            {"Label5", f.Label5},
            {"Label6", f.Label6},
            {"Frame2", f.Frame2},
            {"Label7", f.Label7},
            {"Label3", f.Label3},
            {"sldTHYST", f.sldTHYST},
            {"sldTOS", f.sldTOS},
            {"cmdOneShot", f.cmdOneShot},
            {"Strip2", f.Strip2},
            {"Frame7", f.Frame7},
            {"Label9", f.Label9},
            {"cmbIntMode", f.cmbIntMode},
            {"Label8", f.Label8},
            {"cmbShutDown", f.cmbShutDown},
            {"Label10", f.Label10},
            {"cmbAlertPolarity", f.cmbAlertPolarity},
            {"Label13", f.Label13},
            {"cmbSMBusAlert", f.cmbSMBusAlert},
            {"Label11", f.Label11},
            {"cmbOneShot", f.cmbOneShot},
            {"Label12", f.Label12},
            {"cmbFaultQueue", f.cmbFaultQueue},
            {"Frame1", f.Frame1},
            {"Label15", f.Label15},
            {"cmbDevice", f.cmbDevice},
            {"Label14", f.Label14},
            {"cmbTempRes", f.cmbTempRes},
            {"cmdLogData", f.cmdLogData},
            {"Label16", f.Label16},
            {"txtLogInterval", f.txtLogInterval},
            {"UpDown1", f.UpDown1},
            {"Label17", f.Label17},
            {"cmbLogFormat", f.cmbLogFormat}};
}

// The window's identity, its centring before the first show, its designed size, and how its
// children follow when it is resized, clamped and maximized.
void FormTest::window() {
    QCOMPARE(frmMain::Instance(), form_.get());
    QCOMPARE(form_->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("RQ561 Evaluatiton Software"));
    QVERIFY(!form_->windowIcon().isNull());
    QVERIFY(form_->layout() == nullptr);

    // Centred before it is first shown (the frame is not known yet).
    const QRect screen = form_->screen()->availableGeometry();
    // The frame geometry's centre must lie within 2 pixels (Manhattan distance) of the available
    // screen area's centre.
    QVERIFY((form_->frameGeometry().center() - screen.center()).manhattanLength() <= 2);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // 625x433 is Px(0, 0, 9375, 6495), the tab control's designed size.
    QCOMPARE(form_->size(), QSize(625, 433));

    // A bigger window: the tab control fills it, the chart takes what it grew by, the other
    // controls keep their places. It cannot be made smaller than designed.
    QCOMPARE(form_->minimumSize(), QSize(625, 433));
    // A minimum that differs from the maximum means the window can be resized.
    QVERIFY(form_->minimumSize() != form_->maximumSize());
    const QRect oneShot = form_->cmdOneShot->geometry();
    const QRect frame = form_->Frame7->geometry();
    const QRect chart = form_->Strip2->geometry();
    form_->resize(900, 700);
    QTRY_COMPARE(form_->size(), QSize(900, 700));
    QCOMPARE(form_->SSTab1->geometry(), QRect(0, 0, 900, 700));
    // Worked: 900 - 625 = 275 and 700 - 433 = 267, so the chart takes all the growth in both
    // directions.
    QCOMPARE(form_->Strip2->geometry(), chart.adjusted(0, 0, 275, 267));
    QCOMPARE(form_->cmdOneShot->geometry(), oneShot);
    QCOMPARE(form_->Frame7->geometry(), frame);
    // The Graph tab's area grows with the tab control: no grey margin.
    QCOMPARE(form_->Strip2->parentWidget()->size(), QSize(900, 700));
    // Grown while shown, the chart takes the mouse over all of it.
    form_->SSTab1->setCurrentIndex(1);
    // Resizing while the Graph page is shown checks the chart's mouse area too, not only its
    // geometry.
    form_->resize(1000, 760);
    QTRY_COMPARE(form_->size(), QSize(1000, 760));
    const QPoint nearCorner =
        form_->Strip2->mapTo(form_.get(), form_->Strip2->rect().bottomRight() - QPoint(5, 5));
    // A point 5 pixels inside the chart's bottom-right corner must hit the chart itself or one of
    // its children.
    QWidget* hit = form_->childAt(nearCorner);
    QVERIFY(hit && (hit == form_->Strip2 || form_->Strip2->isAncestorOf(hit)));
    form_->SSTab1->setCurrentIndex(0);
    // Asking for 400x300 is held at the 625x433 minimum, and the chart goes back to its designed
    // geometry.
    form_->resize(400, 300);
    QTRY_COMPARE(form_->size(), QSize(625, 433));
    QCOMPARE(form_->Strip2->geometry(), chart);
    // Maximized, the tab control grows past 625 and matches the window's size.
    form_->showMaximized();
    QTRY_VERIFY(form_->SSTab1->width() > 625);
    QCOMPARE(form_->SSTab1->size(), form_->size());

    // Destroying the form must reset the instance pointer to null.
    form_.reset();
    QCOMPARE(frmMain::Instance(), nullptr);
}

// The tab control's name, parent, geometry, captions, tab strip shape, and its pages covering the
// whole control.
void FormTest::tabControl() {
    TabControl* tabs = Tabs();
    QVERIFY(tabs);
    QCOMPARE(tabs->objectName(), QStringLiteral("SSTab1"));
    QCOMPARE(tabs->parentWidget(), form_.get());
    // This is (0, 0, 625, 433) in pixels.
    QCOMPARE(tabs->geometry(), Px(0, 0, 9375, 6495));
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Graph"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Settings"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("Registers"));
    QCOMPARE(tabs->currentIndex(), 0);

    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        // Each tab is Px of 520 twips = 35 pixels high, and all tabs share the first tab's top, so
        // they sit in a single row.
        QCOMPARE(bar->tabRect(i).height(), Px(0, 0, 0, 520).height());
        QCOMPARE(bar->tabRect(i).top(), bar->tabRect(0).top());  // one row
        QVERIFY(bar->tabIcon(i).isNull());
    }
    // The strip spans at least 620 of the 625 pixels, from the first tab's left edge to the last
    // tab's right edge.
    QVERIFY(bar->tabRect(3).right() - bar->tabRect(0).left() >= 620);  // across the width
    // Each page covers the whole control, tab strip included, while its tab is shown.
    for (int i = 0; i < tabs->count(); ++i) {
        // With a page current, Area(i) is that page, and mapped to the tab control's origin it
        // covers tabs->rect(), tab strip included.
        tabs->setCurrentIndex(i);
        QCOMPARE(tabs->Area(i), tabs->widget(i));
        QCOMPARE(QRect(tabs->Area(i)->mapTo(tabs, QPoint(0, 0)), tabs->Area(i)->size()),
                 tabs->rect());
    }
}

// One row per control, tagged with its object name. Rects are in twips converted by Px, relative
// to the tab control's corner or to the enclosing frame.
void FormTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("frame");  // empty: placed on the tab itself
    QTest::addColumn<QRect>("rect");     // from the tab control's corner, or the frame's
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("tooltip");

    const QString none;
    const QStringList noItems;
    const QStringList enabledDisabled{"Enabled", "Disabled"};
    // Items and tooltip default to empty, so most rows leave them out.
    auto row = [&](const char* name, const char* kind, int tab, const QString& frame, QRect rect,
                   const QString& text, const QStringList& items = {},
                   const QString& tooltip = {}) {
        QTest::newRow(name) << QString::fromLatin1(kind) << tab << frame << rect << text << items
                            << tooltip;
    };

    // Worked: Px(840, 1320, 3855, 4035) is (56, 88, 257, 269).
    row("Image2", "QLabel", 0, none, Px(840, 1320, 3855, 4035), none);
    row("Label4", "QLabel", 0, none, Px(5640, 1920, 1725, 555), "RQ561");
    row("Label1", "QLabel", 0, none, Px(5640, 2400, 2445, 555), "Evaluation");
    row("Label2", "QLabel", 0, none, Px(5640, 2880, 2010, 555), "Software");
    row("Label5", "QLabel", 0, none, Px(5640, 3840, 1215, 495), "Version:");
    row("Label6", "QLabel", 0, none, Px(7080, 3840, 615, 495), "1.0.1");

    // Controls inside Frame2 have rects relative to the frame, not to the tab control.
    row("Frame2", "QGroupBox", 1, none, Px(360, 480, 1935, 5055), "Set THYST-TOS");
    row("Label7", "QLabel", 1, "Frame2", Px(240, 480, 540, 195), "THYST");
    row("Label3", "QLabel", 1, "Frame2", Px(1200, 480, 330, 195), "TOS");
    row("sldTHYST", "GSlider", 1, "Frame2", Px(240, 720, 615, 4095), none);
    row("sldTOS", "GSlider", 1, "Frame2", Px(1080, 720, 615, 4095), none);
    row("cmdOneShot", "QPushButton", 1, none, Px(360, 5760, 1935, 375), "One-Shot Reading");
    // The only control with a tooltip, so every other row expects none.
    row("Strip2", "StripChart", 1, none, Px(2640, 600, 6615, 5775), none, noItems,
        "Drag the arrows at the edges of this graph to zoom in and out");

    row("Frame7", "QGroupBox", 2, none, Px(720, 1200, 4575, 3375), "Configuration");
    row("Label9", "QLabel", 2, "Frame7", Px(360, 480, 1095, 255), "Interrupt Mode");
    row("cmbIntMode", "ComboList", 2, "Frame7", Px(360, 720, 1695, 315), none,
        {"Comparator mode", "Interrupt Mode"});
    row("Label8", "QLabel", 2, "Frame7", Px(360, 1440, 1215, 255), "Shut Down");
    row("cmbShutDown", "ComboList", 2, "Frame7", Px(360, 1680, 1695, 315), none,
        {"Shut Down", "Powered Up"});
    row("Label10", "QLabel", 2, "Frame7", Px(360, 2400, 1575, 255), "Alert Polarity");
    row("cmbAlertPolarity", "ComboList", 2, "Frame7", Px(360, 2640, 1695, 315), none,
        {"Active High", "Active Low"});
    row("Label13", "QLabel", 2, "Frame7", Px(2520, 480, 1575, 255), "SMBus Alert Mode");
    row("cmbSMBusAlert", "ComboList", 2, "Frame7", Px(2520, 720, 1695, 315), none, enabledDisabled);
    row("Label11", "QLabel", 2, "Frame7", Px(2520, 1440, 1215, 255), "One Shot Mode");
    row("cmbOneShot", "ComboList", 2, "Frame7", Px(2520, 1680, 1695, 315), none, enabledDisabled);
    row("Label12", "QLabel", 2, "Frame7", Px(2520, 2400, 1455, 255), "Fault Queue");
    row("cmbFaultQueue", "ComboList", 2, "Frame7", Px(2520, 2640, 1695, 315), none,
        {"1 Fault", "2 Faults", "4 Faults", "6 Faults"});

    row("Frame1", "QGroupBox", 2, none, Px(5880, 1200, 2775, 3855), "Options");
    row("Label15", "QLabel", 2, "Frame1", Px(480, 480, 1005, 195), "Select Device");
    row("cmbDevice", "ComboList", 2, "Frame1", Px(480, 720, 1815, 315), none, {"RQ561", "LM75"});
    row("Label14", "QLabel", 2, "Frame1", Px(480, 1440, 1695, 195), "Temperature Resolution");
    row("cmbTempRes", "ComboList", 2, "Frame1", Px(480, 1680, 1815, 315), none,
        {"12-Bit", "11-Bit", "10-Bit", "9-Bit", "8-bit"});
    row("cmdLogData", "QPushButton", 2, "Frame1", Px(480, 2400, 1815, 375), "Log Data");
    row("Label16", "QLabel", 2, "Frame1", Px(480, 2880, 840, 195), "Log Interval");
    row("txtLogInterval", "QLineEdit", 2, "Frame1", Px(1440, 2880, 600, 285), none);
    row("UpDown1", "UpDown", 2, "Frame1", Px(2040, 2880, 255, 285), none);
    row("Label17", "QLabel", 2, "Frame1", Px(480, 3360, 840, 195), "Log Format");
    row("cmbLogFormat", "ComboList", 2, "Frame1", Px(1440, 3300, 1095, 315), none,
        {"Classic", "CSV"});
}

// Checks the named control's exact class, its parent chain, its geometry, and what it shows and
// lists.
void FormTest::controls() {
    QFETCH(QString, kind);
    QFETCH(int, tab);
    QFETCH(QString, frame);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(QString, tooltip);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QWidget* control = Control(name);
    QVERIFY2(control, "no control of that name");
    // className compares the exact class, so a subclass of the expected kind fails the test.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);

    QCOMPARE(Members().value(name), control);  // the public member of the same name

    // A control without a frame must sit directly on its tab's area; a framed one must sit in the
    // named frame, which sits on that area.
    QWidget* area = Tabs()->Area(tab);
    if (frame.isEmpty()) {
        QCOMPARE(control->parentWidget(), area);
    } else {
        QCOMPARE(control->parentWidget()->objectName(), frame);
        QCOMPARE(control->parentWidget()->parentWidget(), area);
    }
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Geometry is compared only once the window is exposed.
    QCOMPARE(control->geometry(), rect);
    if (frame.isEmpty()) {
        // The page starts at the tab control's corner, so a page-relative rect equals the position
        // within SSTab1.
        QCOMPARE(control->mapTo(form_->SSTab1, QPoint(0, 0)), rect.topLeft());
    }

    QCOMPARE(ShownText(control), text);
    QCOMPARE(Items(control), items);
    QCOMPARE(control->toolTip(), tooltip);
    // isHidden reflects only an explicit hide, so this passes for controls on pages that are not
    // current.
    QVERIFY(control->isEnabled());
    QVERIFY(!control->isHidden());
    // Combo lists start with nothing selected, no text and no editing. With no accessible name of
    // their own, the shown text is what a screen reader reads.
    if (auto* combo = qobject_cast<ComboList*>(control)) {
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->Text(), QString());
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->accessibleName(), QString());  // the screen reader reads its text
    }
}

// Only tabs 0 to 2 are listed. The sequence returns to tab 0 to check that leaving tab 2 hides its
// controls again.
void FormTest::eachControlShowsOnlyOnItsTab() {
    const QList<QStringList> onTab{
        {"Image2", "Label4", "Label1", "Label2", "Label5", "Label6"},
        {"Frame2", "Label7", "Label3", "sldTHYST", "sldTOS", "cmdOneShot", "Strip2"},
        {"Frame7", "cmbShutDown", "Label9", "cmbFaultQueue", "Frame1", "cmbDevice", "cmdLogData",
         "txtLogInterval", "UpDown1", "Label16", "cmbLogFormat", "Label17"}};
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    for (int current : {0, 1, 2, 0}) {
        form_->SSTab1->setCurrentIndex(current);
        for (int tab = 0; tab < 3; ++tab) {
            for (const QString& name : onTab[tab]) {
                QVERIFY2(Control(name)->isVisible() == (tab == current),
                         qPrintable(QStringLiteral("%1 on tab %2").arg(name).arg(current)));
            }
        }
    }

    // A control made visible by the program while its tab is hidden stays out of sight.
    form_->cmdOneShot->hide();
    form_->SSTab1->setCurrentIndex(2);
    form_->cmdOneShot->show();
    QVERIFY(!form_->cmdOneShot->isVisible());
    form_->SSTab1->setCurrentIndex(1);
    QVERIFY(form_->cmdOneShot->isVisible());
}

// Clicks go through the window handle so Qt routes them as real input. The strip must win where
// Frame2 overlaps it, and the order {1, 2, 0, 1} moves in both directions.
void FormTest::tabStripTakesClicksOverTheTabAreas() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QTabBar* bar = form_->SSTab1->tabBar();
    // Through the window, as a real click is routed; Frame2 reaches into the strip.
    for (int tab : {1, 2, 0, 1}) {
        const QPoint at = bar->mapTo(form_.get(), bar->tabRect(tab).center());
        QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(form_->SSTab1->currentIndex(), tab);
    }
    // Inside a control's own box the click still reaches the control.
    const QPoint onButton = form_->cmdOneShot->mapTo(form_.get(), QPoint(5, 5));
    // At (5, 5) inside the button, childAt must return the button itself, not the strip or the
    // page.
    QCOMPARE(form_->childAt(onButton), form_->cmdOneShot);
}

// The family is not a column: every row expects the same requested family and the same substituted
// one.
void FormTest::fonts_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");  // invalid: the style's own

    // Used for the four big captions and the version labels on the General tab.
    const QColor green(0, 64, 0);
    QTest::newRow("Label4") << 24.0 << true << green;
    QTest::newRow("Label1") << 24.0 << true << green;
    QTest::newRow("Label2") << 24.0 << true << green;
    QTest::newRow("Label5") << 13.5 << true << green;
    QTest::newRow("Label6") << 13.5 << false << green;
    QTest::newRow("Frame2") << 8.25 << true << QColor();
    QTest::newRow("Frame7") << 8.25 << true << QColor();
    QTest::newRow("Frame1") << 8.25 << true << QColor();
    QTest::newRow("Label7") << 8.25 << false << QColor(Qt::black);
    QTest::newRow("Label3") << 8.25 << false << QColor(Qt::black);
    // Inside the bold frames, controls keep the window's regular font.
    QTest::newRow("sldTOS") << 8.25 << false << QColor();
    QTest::newRow("cmbFaultQueue") << 8.25 << false << QColor();
    QTest::newRow("Label13") << 8.25 << false << QColor();
    QTest::newRow("cmbTempRes") << 8.25 << false << QColor();
    QTest::newRow("cmdLogData") << 8.25 << false << QColor();
    QTest::newRow("txtLogInterval") << 8.25 << false << QColor();
    QTest::newRow("Label16") << 8.25 << false << QColor();
    QTest::newRow("cmdOneShot") << 8.25 << false << QColor();
    QTest::newRow("SSTab1") << 8.25 << false << QColor();
}

// The requested family stays "MS Sans Serif", while QFontInfo reports what the substitutions
// installed in main resolve it to.
void FormTest::fonts() {
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);

    QWidget* control = Control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    const QFont font = control->font();
    QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.bold(), bold);
    QVERIFY(!font.italic());
    // The colour is checked only when a row gives a valid one, and then only the active WindowText
    // role.
    if (colour.isValid()) {
        QCOMPARE(control->palette().color(QPalette::Active, QPalette::WindowText), colour);
    }
}

// For every label except the picture, disabled text must be drawn in a different colour than
// active text.
void FormTest::disabledLabelsAreGreyed() {
    for (QLabel* label : form_->findChildren<QLabel*>()) {
        if (label == form_->Image2) continue;
        const QPalette& palette = label->palette();
        QVERIFY2(palette.color(QPalette::Disabled, QPalette::WindowText) !=
                     palette.color(QPalette::Active, QPalette::WindowText),
                 qPrintable(label->objectName()));
    }
}

// The tag is the label and the value is its buddy's object name; an empty string means the label
// has no buddy.
void FormTest::buddies_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Label7") << "sldTHYST";
    QTest::newRow("Label3") << "sldTOS";
    QTest::newRow("Label9") << "cmbIntMode";
    QTest::newRow("Label8") << "cmbShutDown";
    QTest::newRow("Label10") << "cmbAlertPolarity";
    QTest::newRow("Label13") << "cmbSMBusAlert";
    QTest::newRow("Label11") << "cmbOneShot";
    QTest::newRow("Label12") << "cmbFaultQueue";
    QTest::newRow("Label15") << "cmbDevice";
    QTest::newRow("Label14") << "cmbTempRes";
    QTest::newRow("Label16") << "txtLogInterval";
    QTest::newRow("Label17") << "cmbLogFormat";
    QTest::newRow("Label4") << "";
    QTest::newRow("Label1") << "";
    QTest::newRow("Label2") << "";
    QTest::newRow("Label5") << "";
    QTest::newRow("Label6") << "";
}

void FormTest::buddies() {
    QFETCH(QString, control);
    auto* label = qobject_cast<QLabel*>(Control(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(label);
    // A missing buddy becomes an empty string, so the five caption labels compare equal to "".
    QCOMPARE(label->buddy() ? label->buddy()->objectName() : QString(), control);
    // The slider's value lives in its inner QSlider, which carries the label's name.
    if (auto* slider = qobject_cast<GSlider*>(label->buddy())) {
        QCOMPARE(slider->slider()->accessibleName(), label->text());
    }
}

// Walks the real focus chain, keeps the widgets the Tab key would stop on, maps each to its
// control, and compares the resulting order with the list.
void FormTest::tabOrder() {
    // The focusable controls in keyboard order; labels and frames take no focus.
    QList<QWidget*> expected{form_->SSTab1,           form_->Strip2,      form_->sldTOS,
                             form_->sldTHYST,         form_->cmbShutDown, form_->cmbIntMode,
                             form_->cmbAlertPolarity, form_->cmbOneShot,  form_->cmbSMBusAlert,
                             form_->cmbFaultQueue,    form_->cmdOneShot,  form_->cmbTempRes,
                             form_->cmbDevice,        form_->cmdLogData,  form_->txtLogInterval,
                             form_->UpDown1,          form_->cmbLogFormat};
    // Then the Registers tab's own controls.
    expected += form_->Registers->TabOrder();

    // Each widget in the focus chain stands for the named control it belongs to.
    auto named = [&](QWidget* widget) -> QWidget* {
        // Walks up the parents until one is an expected control, so inner widgets of a composite
        // control count as that control.
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (expected.contains(w)) return w;
        }
        return nullptr;
    };
    QList<QWidget*> chain;
    // Starting at the proxy, if SSTab1 has one, means the walk starts on a widget that is itself
    // in the chain.
    QWidget* start = form_->SSTab1->focusProxy() ? form_->SSTab1->focusProxy() : form_->SSTab1;
    QWidget* w = start;
    // The focus chain is circular, so the walk ends when it comes back to where it started.
    do {
        // As the Tab key does: hidden widgets (the tab strip's unused scroll buttons) and
        // widgets that hand their focus on to a proxy are passed over.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !w->isHidden() &&
            w->window() == form_.get()) {
            // Every widget the Tab key would stop on must belong to an expected control; otherwise
            // the test fails, naming the widget and its class.
            QWidget* control = named(w);
            QVERIFY2(control, qPrintable(QStringLiteral("%1 (%2) takes the focus")
                                             .arg(w->objectName(), w->metaObject()->className())));
            // Consecutive widgets of the same control are counted once, so a control with several
            // focusable parts appears a single time.
            if (chain.isEmpty() || chain.last() != control) chain << control;
        }
        w = w->nextInFocusChain();
    } while (w != start);

    QList<QWidget*> want = expected;
    // The chart is expected in the order only if it accepts Tab focus.
    if (!(form_->Strip2->focusPolicy() & Qt::TabFocus)) want.removeOne(form_->Strip2);
    QStringList got, wanted;
    for (QWidget* c : chain) got << c->objectName();
    for (QWidget* c : want) wanted << c->objectName();
    // Comparing the joined names shows the whole order on failure rather than one element.
    QCOMPARE(got.join(' '), wanted.join(' '));

    // A sample of labels, frames and the picture must take no focus at all.
    for (QWidget* c :
         {static_cast<QWidget*>(form_->Label2), static_cast<QWidget*>(form_->Frame2),
          static_cast<QWidget*>(form_->Frame1), static_cast<QWidget*>(form_->Image2)}) {
        QCOMPARE(c->focusPolicy(), Qt::NoFocus);
    }
}

namespace {

// Every object a screen reader reaches below `iface`.
QList<QObject*> AccessibleDescendants(QAccessibleInterface* iface) {
    // Depth first: each child is added before its own descendants. Null children are skipped, and
    // a null interface gives an empty list.
    QList<QObject*> found;
    for (int i = 0; iface && i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child) continue;
        found << child->object();
        found << AccessibleDescendants(child);
    }
    return found;
}

}  // namespace

// The window must be a Window role with the title as its name. Each of the first three pages must
// hold exactly its own tab's controls in its accessible subtree.
void FormTest::screenReaderSeesAFrameWithPages() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);  // a frame on Linux, not a filler
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("RQ561 Evaluatiton Software"));

    // Entering a tab's page finds that tab's controls there, and only those.
    const QList<QList<QWidget*>> onTab{
        {form_->Image2, form_->Label4, form_->Label1, form_->Label2, form_->Label5, form_->Label6},
        {form_->Frame2, form_->sldTHYST, form_->sldTOS, form_->cmdOneShot, form_->Strip2},
        {form_->Frame7, form_->cmbShutDown, form_->cmbFaultQueue, form_->Frame1, form_->cmbDevice,
         form_->cmdLogData, form_->txtLogInterval}};
    // The page is queried after it becomes current, and controls of the other two tabs must be
    // absent from its subtree.
    for (int tab = 0; tab < 3; ++tab) {
        form_->SSTab1->setCurrentIndex(tab);
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(Tabs()->widget(tab));
        QVERIFY(page);
        const QList<QObject*> inside = AccessibleDescendants(page);
        for (int other = 0; other < 3; ++other) {
            for (QWidget* control : onTab[other]) {
                QVERIFY2(inside.contains(control) == (other == tab),
                         qPrintable(
                             QStringLiteral("%1 on page %2").arg(control->objectName()).arg(tab)));
            }
        }
    }
}

// The tab column names the page made current before the control is focused.
void FormTest::focusIsVisible_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tab");
    QTest::newRow("THYST slider") << "sldTHYST" << 1;
    QTest::newRow("TOS slider") << "sldTOS" << 1;
    QTest::newRow("tab strip") << "SSTab1" << 1;
}

// What the control shows with the keyboard focus differs from what it shows without.
void FormTest::focusIsVisible() {
    // Grabs the control first with the focus elsewhere, then with the focus on it, and requires
    // the two images to differ.
    QFETCH(QString, control);
    QFETCH(int, tab);
    form_->SSTab1->setCurrentIndex(tab);
    form_->show();
    // A widget only holds the keyboard focus in the active window, so the test waits for
    // activation, not just exposure.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QWidget* widget = Control(control);
    QVERIFY(widget);
    QWidget* target = widget;
    while (target->focusProxy()) target = target->focusProxy();
    // For the tab strip, the proxy itself is grabbed. For the sliders, the whole control is
    // grabbed, so the focus mark may be drawn anywhere within it.
    QWidget* shown = control == QLatin1String("SSTab1") ? target : widget;

    // Puts the focus on another control first, so the baseline image shows the target without it.
    form_->cmdOneShot->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form_->cmdOneShot->hasFocus());
    const QImage without = shown->grab().toImage();
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    // Gives the repaint after the focus change a moment to happen before grabbing.
    QTest::qWait(20);
    const QImage with = shown->grab().toImage();
    QVERIFY(!without.isNull());
    QVERIFY2(with != without, "focus leaves no mark");
}

// The timer must run every 10 ms right after construction. Timer and dialog hang under the Graph
// and Settings pages, are not widgets, and open no other visible window on any of the first three
// tabs.
void FormTest::timerAndFileDialog() {
    QTimer* timer = form_->findChild<QTimer*>(QStringLiteral("tmrMain"));
    QCOMPARE(timer, form_->tmrMain);
    QCOMPARE(timer->interval(), 10);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->parent(), Tabs()->Area(1));

    CommonDialog* dialog = form_->findChild<CommonDialog*>(QStringLiteral("CommonDialog1"));
    QCOMPARE(dialog, form_->CommonDialog1);
    QCOMPARE(dialog->parent(), Tabs()->Area(2));

    // Neither is a widget, so neither can ever be seen.
    QVERIFY(!qobject_cast<QWidget*>(static_cast<QObject*>(timer)));
    QVERIFY(!qobject_cast<QWidget*>(static_cast<QObject*>(dialog)));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    for (int tab = 0; tab < 3; ++tab) {
        form_->SSTab1->setCurrentIndex(tab);
        // Any other top-level widget may exist, but only the form may be visible.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QVERIFY(!top->isVisible() || top == form_.get());
        }
    }
}

// Start values of the interval box, up-down, sliders, refresh and log times, and the chart's
// captions and scale.
void FormTest::startValues() {
    QCOMPARE(form_->txtLogInterval->text(), QString());
    QCOMPARE(form_->UpDown1->Value(), 100);
    QCOMPARE(form_->UpDown1->Buddy(), form_->txtLogInterval);
    QCOMPARE(form_->sldTHYST->slider()->orientation(), Qt::Vertical);
    QCOMPARE(form_->sldTOS->slider()->minimum(), -128);
    QCOMPARE(form_->sldTOS->slider()->maximum(), 127);
    QCOMPARE(form_->LastRefreshTime, 0.0);
    QCOMPARE(form_->LastLogTime, 0.0);

    const QStringList captions{"RQ561 Temperature (°C)", "Temperature", "THYST Setpoint",
                               "TOS Setpoint"};
    // Caption 0 is the chart's accessible name. Captions 1 to 3, joined with newlines, form its
    // description.
    for (int i = 0; i < 4; ++i) QCOMPARE(form_->Strip2->Caption(i), captions[i]);
    QCOMPARE(form_->Strip2->CaptionIndex(), 0);
    QCOMPARE(form_->Strip2->accessibleName(), captions[0]);
    QCOMPARE(form_->Strip2->accessibleDescription(),
             QStringLiteral("Temperature\nTHYST Setpoint\nTOS Setpoint"));
    QCOMPARE(form_->Strip2->ScaleBottom(), -55.0);
    QCOMPARE(form_->Strip2->ScaleTop(), 127.0);

    // The spinner writes into its box.
    form_->UpDown1->StepUp();
    // Worked: the up-down starts at 100 while the box is still empty; one step up writes 110 into
    // its buddy box, a step of 10.
    QCOMPARE(form_->txtLogInterval->text(), QStringLiteral("110"));
}

// The photo is decoded from resources as JPEG at 612x875. Image2 keeps the full pixmap and scales
// it when drawing. The icon is checked at sample pixels.
void FormTest::pictures() {
    // Without the JPEG plugin the picture would silently stay empty.
    QVERIFY2(QImageReader::supportedImageFormats().contains("jpeg"),
             "Qt's JPEG image plugin is missing");
    QImageReader reader(QStringLiteral(":/rq561/image2.jpg"));
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage photo = reader.read();
    QVERIFY2(!photo.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(photo.size(), QSize(612, 875));
    // A pixel near the photo's corner must be pure white (lightness 255).
    QCOMPARE(QColor(photo.pixel(2, 2)).lightness(), 255);  // on white

    QVERIFY(form_->Image2->hasScaledContents());
    QCOMPARE(form_->Image2->pixmap().size(), QSize(612, 875));

    const QImage icon(QStringLiteral(":/rq561/icon.png"));
    QCOMPARE(icon.size(), QSize(32, 32));
    // Two opposite corners must be fully transparent.
    QCOMPARE(qAlpha(icon.pixel(31, 0)), 0);  // transparent around the triangle
    QCOMPARE(qAlpha(icon.pixel(0, 31)), 0);
    QCOMPARE(QColor(icon.pixel(6, 8)), QColor(0, 0, 255));  // inside the triangle
    int white = 0;
    // The block from x 4 to 22 and y 8 to 24 has 19 x 17 = 323 pixels; at least 19 of them must be
    // pure white.
    for (int x = 4; x <= 22; ++x) {
        for (int y = 8; y <= 24; ++y) white += icon.pixel(x, y) == qRgb(255, 255, 255);
    }
    QVERIFY(white >= 19);  // the wave crosses the triangle
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Installed before any window is built, so the fonts test sees the substitute family.
    InstallFontSubstitutions();
    FormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form.moc"
