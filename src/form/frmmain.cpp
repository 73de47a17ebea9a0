/*
 * Builds the program's main window in code: four tabs, the configuration lists, the THYST and TOS
 * sliders, the strip chart with its extra-trace model, the logging options and the title page.
 * Each control is placed by twip coordinates converted to pixels, and small helpers give it its
 * object name, geometry and font. Labels are then tied to their controls for keyboard and
 * screen-reader use, and the tab order is chained from a fixed design list. Instance() returns the
 * window only from the end of the constructor until its destructor, so it is null while the
 * controls are built. resizeEvent grows the tab control and the chart by however much the window
 * exceeds its designed size.
 */
#include "form/frmmain.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVector>
#include <QtGlobal>

#include "chart/chartmenu.h"
#include "chart/sensorchart.h"
#include "chart/stripchart.h"
#include "form/extratraces.h"
#include "form/registerspage.h"
#include "sensor/sensor.h"
#include "widgets/combolist.h"
#include "widgets/commondialog.h"
#include "widgets/fonts.h"
#include "widgets/gslider.h"
#include "widgets/tabcontrol.h"
#include "widgets/updown.h"

namespace {

// Other files read this through Instance(), and several of them check it for null before use.
frmMain* g_instance = nullptr;

constexpr int kTwipsPerPixel = 15;
const QColor kTitleGreen(0, 64, 0);

// Layout lengths are kept in twips, as the window was designed; one pixel is 15 twips.
QRect Twips(int left, int top, int width, int height) {
    // Rounds to the nearest pixel: the designed 9375 x 6495 twips become 625 x 433 pixels, and 520
    // twips become 35 (34.67 rounded).
    auto px = [](int twips) { return qRound(double(twips) / kTwipsPerPixel); };
    return {px(left), px(top), px(width), px(height)};
}

QFont SansFont(double points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    // Set explicitly so a control inside a bold frame does not inherit the frame's weight.
    font.setBold(bold);
    font.setItalic(false);
    // The substitute face runs about 5 % wider than the one the layout was made for; without
    // this, "Temperature Resolution" and "Log Interval" do not fit their boxes.
    font.setStretch(95);
    return font;
}

// Colours only the enabled look; a disabled label keeps the greyed text of its style.
void SetTextColour(QWidget* widget, const QColor& colour) {
    // Only the Active and Inactive groups are set; the Disabled group keeps the style's colour.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    widget->setPalette(palette);
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& geometry) {
    // Returns the same pointer with its concrete type, so the callers can go on setting it up.
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = Place(new QLabel(text, parent), name, geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(SansFont(8.25, false));
    return label;
}

QLabel* MakeTitleLabel(QWidget* parent, const char* name, const QString& text,
                       const QRect& geometry, double points, bool bold) {
    // The title size and weight replace MakeLabel's font; the top-left alignment stays.
    QLabel* label = MakeLabel(parent, name, text, geometry);
    label->setFont(SansFont(points, bold));
    SetTextColour(label, kTitleGreen);
    return label;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption,
                     const QRect& geometry) {
    auto* frame = Place(new QGroupBox(caption, parent), name, geometry);
    // Frames are bold; SansFont sets the weight on every child explicitly, so controls inside do
    // not inherit the bold.
    frame->setFont(SansFont(8.25, true));
    return frame;
}

ComboList* MakeCombo(QWidget* parent, const char* name, const QStringList& items,
                     const QRect& geometry) {
    auto* combo = Place(new ComboList(parent), name, geometry);
    combo->setFont(SansFont(8.25, false));
    combo->SetItems(items);
    return combo;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry) {
    auto* button = Place(new QPushButton(caption, parent), name, geometry);
    button->setFont(SansFont(8.25, false));
    return button;
}

GSlider* MakeSlider(QWidget* parent, const char* name, const QRect& geometry) {
    auto* slider = Place(new GSlider(parent), name, geometry);
    slider->setFont(SansFont(8.25, false));
    return slider;
}

// The label names the control for keyboard and screen-reader users. A slider's value sits in
// its inner QSlider, which is what assistive tools read, so that one gets the label's text.
void Name(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    if (auto* slider = qobject_cast<GSlider*>(control)) {
        slider->slider()->setAccessibleName(label->text());
    }
}

// A plain QWidget reaches screen readers as a filler; the program's window is a window (a
// frame on Linux), so that it is announced and listed like any application window.
QAccessibleInterface* WindowRoleFactory(const QString&, QObject* object) {
    // Returning nullptr for any other object leaves it to the other accessibility factories.
    auto* form = qobject_cast<frmMain*>(object);
    if (form == nullptr) return nullptr;
    return new QAccessibleWidget(form, QAccessible::Window);
}

}  // namespace

frmMain* frmMain::Instance() { return g_instance; }

frmMain::frmMain(QWidget* parent) : QWidget(parent) {
    InstallFontSubstitutions();
    // The function-local static installs the factory once per process, however many windows are
    // constructed.
    static const bool accessibleFactoryInstalled = [] {
        QAccessible::installFactory(WindowRoleFactory);
        return true;
    }();
    Q_UNUSED(accessibleFactoryInstalled);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("RQ561 Evaluatiton Software"));
    setWindowIcon(QIcon(QStringLiteral(":/rq561/icon.png")));
    setFont(SansFont(8.25, false));

    auto* tabs = new TabControl(this);
    SSTab1 = Place(tabs, "SSTab1", Twips(0, 0, 9375, 6495));
    // Only the height of this rectangle is used: 520 twips give a 35-pixel tab strip.
    tabs->SetTabHeight(Twips(0, 0, 0, 520).height());
    QWidget* general = tabs->AddTab(QStringLiteral("General"));
    QWidget* graph = tabs->AddTab(QStringLiteral("Graph"));
    QWidget* settings = tabs->AddTab(QStringLiteral("Settings"));
    Registers = new RegistersPage(tabs->AddTab(QStringLiteral("Registers")));
    tabs->setCurrentIndex(0);

    cmdOneShot = MakeButton(graph, "cmdOneShot", QStringLiteral("One-Shot Reading"),
                            Twips(360, 5760, 1935, 375));

    Frame7 = MakeFrame(settings, "Frame7", QStringLiteral("Configuration"),
                       Twips(720, 1200, 4575, 3375));
    cmbFaultQueue = MakeCombo(Frame7, "cmbFaultQueue", FieldEntries(ConfigField::FaultQueue),
                              Twips(2520, 2640, 1695, 315));
    cmbSMBusAlert = MakeCombo(Frame7, "cmbSMBusAlert", FieldEntries(ConfigField::SMBusAlert),
                              Twips(2520, 720, 1695, 315));
    cmbOneShot = MakeCombo(Frame7, "cmbOneShot", FieldEntries(ConfigField::OneShot),
                           Twips(2520, 1680, 1695, 315));
    cmbAlertPolarity =
        MakeCombo(Frame7, "cmbAlertPolarity", FieldEntries(ConfigField::AlertPolarity),
                  Twips(360, 2640, 1695, 315));
    cmbIntMode = MakeCombo(Frame7, "cmbIntMode", FieldEntries(ConfigField::IntMode),
                           Twips(360, 720, 1695, 315));
    cmbShutDown = MakeCombo(Frame7, "cmbShutDown", FieldEntries(ConfigField::ShutDown),
                            Twips(360, 1680, 1695, 315));
    Label13 = MakeLabel(Frame7, "Label13", QStringLiteral("SMBus Alert Mode"),
                        Twips(2520, 480, 1575, 255));
    Label12 =
        MakeLabel(Frame7, "Label12", QStringLiteral("Fault Queue"), Twips(2520, 2400, 1455, 255));
    Label11 =
        MakeLabel(Frame7, "Label11", QStringLiteral("One Shot Mode"), Twips(2520, 1440, 1215, 255));
    Label10 =
        MakeLabel(Frame7, "Label10", QStringLiteral("Alert Polarity"), Twips(360, 2400, 1575, 255));
    Label9 =
        MakeLabel(Frame7, "Label9", QStringLiteral("Interrupt Mode"), Twips(360, 480, 1095, 255));
    Label8 = MakeLabel(Frame7, "Label8", QStringLiteral("Shut Down"), Twips(360, 1440, 1215, 255));

    Frame2 =
        MakeFrame(graph, "Frame2", QStringLiteral("Set THYST-TOS"), Twips(360, 480, 1935, 5055));
    sldTOS = MakeSlider(Frame2, "sldTOS", Twips(1080, 720, 615, 4095));
    sldTHYST = MakeSlider(Frame2, "sldTHYST", Twips(240, 720, 615, 4095));
    Label3 = MakeLabel(Frame2, "Label3", QStringLiteral("TOS"), Twips(1200, 480, 330, 195));
    Label7 = MakeLabel(Frame2, "Label7", QStringLiteral("THYST"), Twips(240, 480, 540, 195));
    SetTextColour(Label3, Qt::black);
    SetTextColour(Label7, Qt::black);

    CommonDialog1 = new CommonDialog(settings);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));

    // Parented to the graph page, so it is deleted with it; started here, it ticks every 10 ms for
    // as long as the window exists.
    tmrMain = new QTimer(graph);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));
    tmrMain->setInterval(10);
    tmrMain->start();

    Strip2 = Place(new StripChart(graph), "Strip2", Twips(2640, 600, 6615, 5775));
    // Titled for the RQ561 address to begin with; SelectDevice sets the caption again whenever a
    // device is chosen.
    SetUpSensorChart(*Strip2, ChartScaleBottom, ChartScaleTop, ChartTitle(RQ561Address));
    AddChartMenu(*Strip2);
    // A child of the chart, so it is destroyed with it; the chart is the context object of
    // ShowOnChart's connections, which therefore end when either object goes.
    Strip2Traces = new ExtraTraces(Strip2);
    Strip2Traces->setObjectName(QStringLiteral("Strip2Traces"));
    ShowOnChart(*Strip2Traces, *Strip2);

    Frame1 =
        MakeFrame(settings, "Frame1", QStringLiteral("Options"), Twips(5880, 1200, 2775, 3855));
    UpDown1 = Place(new UpDown(Frame1), "UpDown1", Twips(2040, 2880, 255, 285));
    txtLogInterval = Place(new QLineEdit(Frame1), "txtLogInterval", Twips(1440, 2880, 600, 285));
    txtLogInterval->setFont(SansFont(8.25, false));
    UpDown1->SetBuddy(txtLogInterval);
    cmdLogData =
        MakeButton(Frame1, "cmdLogData", QStringLiteral("Log Data"), Twips(480, 2400, 1815, 375));
    // Holds the default device entries only; SelectScannedDevice appends the scan's entry after
    // them.
    cmbDevice = MakeCombo(Frame1, "cmbDevice", DeviceEntries(), Twips(480, 720, 1815, 315));
    cmbTempRes = MakeCombo(Frame1, "cmbTempRes", ResolutionEntries(), Twips(480, 1680, 1815, 315));
    Label16 =
        MakeLabel(Frame1, "Label16", QStringLiteral("Log Interval"), Twips(480, 2880, 840, 195));
    Label15 =
        MakeLabel(Frame1, "Label15", QStringLiteral("Select Device"), Twips(480, 480, 1005, 195));
    Label14 = MakeLabel(Frame1, "Label14", QStringLiteral("Temperature Resolution"),
                        Twips(480, 1440, 1695, 195));
    // StartLogging treats item 1 as the CSV format, so the order of these two entries matters.
    cmbLogFormat =
        MakeCombo(Frame1, "cmbLogFormat", {QStringLiteral("Classic"), QStringLiteral("CSV")},
                  Twips(1440, 3300, 1095, 315));
    Label17 =
        MakeLabel(Frame1, "Label17", QStringLiteral("Log Format"), Twips(480, 3360, 840, 195));

    Label6 = MakeTitleLabel(general, "Label6", QStringLiteral("1.0.1"), Twips(7080, 3840, 615, 495),
                            13.5, false);
    Label5 = MakeTitleLabel(general, "Label5", QStringLiteral("Version:"),
                            Twips(5640, 3840, 1215, 495), 13.5, true);
    Label4 = MakeTitleLabel(general, "Label4", QStringLiteral("RQ561"),
                            Twips(5640, 1920, 1725, 555), 24, true);
    Image2 = Place(new QLabel(general), "Image2", Twips(840, 1320, 3855, 4035));
    Image2->setScaledContents(true);
    Image2->setPixmap(QPixmap(QStringLiteral(":/rq561/image2.jpg")));
    Label1 = MakeTitleLabel(general, "Label1", QStringLiteral("Evaluation"),
                            Twips(5640, 2400, 2445, 555), 24, true);
    Label2 = MakeTitleLabel(general, "Label2", QStringLiteral("Software"),
                            Twips(5640, 2880, 2010, 555), 24, true);

    Name(Label7, sldTHYST);
    Name(Label3, sldTOS);
    Name(Label9, cmbIntMode);
    Name(Label8, cmbShutDown);
    Name(Label10, cmbAlertPolarity);
    Name(Label13, cmbSMBusAlert);
    Name(Label11, cmbOneShot);
    Name(Label12, cmbFaultQueue);
    Name(Label15, cmbDevice);
    Name(Label14, cmbTempRes);
    Name(Label16, txtLogInterval);
    Name(Label17, cmbLogFormat);

    // Keyboard order of the design; labels and frames hold places but never take the focus.
    QVector<QWidget*> order{
        SSTab1,        Label2,      Label1,         Label4,           Label5,     Label6,
        Strip2,        Frame2,      sldTOS,         sldTHYST,         Label7,     Label3,
        Frame7,        cmbShutDown, cmbIntMode,     cmbAlertPolarity, cmbOneShot, cmbSMBusAlert,
        cmbFaultQueue, Label8,      Label9,         Label10,          Label11,    Label12,
        Label13,       cmdOneShot,  Frame1,         Label14,          cmbTempRes, Label15,
        cmbDevice,     cmdLogData,  txtLogInterval, Label16,          UpDown1,    Label17,
        cmbLogFormat};
    // The Registers page's controls follow the design list in the same chain.
    order += Registers->TabOrder();
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        // Focus goes to the innermost focus proxy. Widgets without Tab focus are skipped and
        // previous stays on the last focusable one, so a label or frame in the list never breaks
        // the chain.
        QWidget* target = widget;
        while (target->focusProxy()) target = target->focusProxy();
        if (!(target->focusPolicy() & Qt::TabFocus)) continue;
        if (previous) setTabOrder(previous, target);
        previous = target;
    }

    // The minimum equals the designed size, so the window can only grow; it is centred on the
    // available area of its screen.
    setMinimumSize(Twips(0, 0, 9375, 6495).size());
    resize(Twips(0, 0, 9375, 6495).size());
    if (QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    g_instance = this;
}

void frmMain::resizeEvent(QResizeEvent* event) {
    const QRect designed = Twips(0, 0, 9375, 6495);
    // Example: a window of 725 x 433 pixels grows the tab control to 725 x 433 and the chart from
    // 441 x 385 to 541 x 385; expandedTo keeps a negative difference from ever shrinking them.
    const QSize grown = (size() - designed.size()).expandedTo(QSize(0, 0));
    SSTab1->resize(designed.size() + grown);
    Strip2->resize(Twips(2640, 600, 6615, 5775).size() + grown);
    QWidget::resizeEvent(event);
}

frmMain::~frmMain() {
    // Compared first, so destroying a window other than the latest one leaves the published
    // pointer alone.
    if (g_instance == this) g_instance = nullptr;
}
