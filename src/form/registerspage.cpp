/*
 * Builds the Registers tab's controls on the given area at fixed pixel positions, giving each its
 * objectName. Name() ties each label to its control as a buddy, so the label's mnemonic moves
 * focus there. The transfer monitor gets SteadyScrollBar bars. Each bar collects its slider
 * changes until the event loop runs them as one queued check, and lets the base class react only
 * if the values it shows differ from those it last painted. TabOrder lists the focusable controls
 * in keyboard order.
 */
#include "form/registerspage.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <array>

#include "sensor/sensor.h"
#include "widgets/combolist.h"

namespace {

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                  int h) {
    auto* label = Place(new QLabel(text, parent), name, x, y, w, h);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The label names the control for keyboard (its mnemonic) and screen-reader users.
void Name(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    QString text = label->text();
    // The mnemonic marker is removed for the spoken name, so "&Live registers (edit Raw or
    // Decoded)" becomes "Live registers (edit Raw or Decoded)".
    text.remove(QLatin1Char('&'));
    // A drop-down list takes its name from the buddy label only.
    if (!qobject_cast<ComboList*>(control)) control->setAccessibleName(text);
}

// A scroll bar that repaints only when what it shows changed. Each line the monitor takes at
// its end drops its first line and scrolls back to the end, which moves range and value away
// and back (and the widest line may go and come): a plain bar would repaint for that at every
// refresh although it looks the same.
class SteadyScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    // Only the latest change kind is kept. Any further changes before the queued call runs add no
    // second call, so a burst of range and value changes in one pass gives one check.
    void sliderChange(SliderChange change) override {
        change_ = change;
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                // If minimum, maximum, value, page step and pressed state match the last paint,
                // the base handler, and with it the repaint, is skipped.
                if (Shown() != painted_) QScrollBar::sliderChange(change_);
            },
            Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent* event) override {
        // The state is recorded at every paint, so the next comparison is against what is on
        // screen now.
        painted_ = Shown();
        QScrollBar::paintEvent(event);
    }

private:
    std::array<int, 5> Shown() const {
        // The pressed state counts as 0 or 1, so pressing or releasing the slider counts as a
        // visible change.
        return {minimum(), maximum(), value(), pageStep(), isSliderDown() ? 1 : 0};
    }

    std::array<int, 5> painted_{};
    SliderChange change_ = SliderValueChange;
    bool pending_ = false;
};

}  // namespace

// The page is parented to the area, so it is destroyed with the area. Its widgets are children of
// the area or of fraScan.
RegistersPage::RegistersPage(QWidget* area) : QObject(area) {
    setObjectName(QStringLiteral("Registers"));

    lblRegisters = MakeLabel(area, "lblRegisters", tr("&Live registers (edit Raw or Decoded)"), 16,
                             40, 404, 16);
    tblRegisters = Place(new QTableWidget(4, ColumnCount, area), "tblRegisters", 16, 58, 404, 150);
    tblRegisters->setHorizontalHeaderLabels(
        {tr("Pointer"), tr("Register"), tr("Raw (hex)"), tr("Decoded")});
    tblRegisters->verticalHeader()->hide();
    tblRegisters->setColumnWidth(ColPointer, 46);
    tblRegisters->setColumnWidth(ColName, 84);
    tblRegisters->setColumnWidth(ColRaw, 62);
    tblRegisters->horizontalHeader()->setStretchLastSection(true);
    tblRegisters->setWordWrap(true);
    tblRegisters->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a cell start editing it straight away.
    tblRegisters->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    tblRegisters->setTabKeyNavigation(false);  // Tab leaves the table, arrows move inside
    Name(lblRegisters, tblRegisters);

    // The error label starts empty and wraps onto its two lines of height.
    lblRegisterError = MakeLabel(area, "lblRegisterError", {}, 16, 210, 404, 30);
    lblRegisterError->setWordWrap(true);
    lblRegisterError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only the enabled look: a disabled label keeps its greyed text.
    QPalette red = lblRegisterError->palette();
    red.setColor(QPalette::Active, QPalette::WindowText, QColor(170, 0, 0));
    red.setColor(QPalette::Inactive, QPalette::WindowText, QColor(170, 0, 0));
    lblRegisterError->setPalette(red);

    lblOSOutput = MakeLabel(area, "lblOSOutput", tr("OS output: unknown until the first reading"),
                            16, 240, 593, 18);
    QFont bold = lblOSOutput->font();
    bold.setBold(true);
    lblOSOutput->setFont(bold);

    fraScan = Place(new QGroupBox(tr("Bus Scan"), area), "fraScan", 430, 36, 179, 200);
    // The controls inside the group box are placed relative to fraScan, not to the area.
    cmdScan = Place(new QPushButton(tr("&Scan"), fraScan), "cmdScan", 8, 18, 163, 24);
    lblScanResults =
        MakeLabel(fraScan, "lblScanResults", tr("Addresses 0x48 to 0x4F"), 8, 44, 163, 16);
    lstScan = Place(new QListWidget(fraScan), "lstScan", 8, 60, 163, 80);
    Name(lblScanResults, lstScan);
    lblScanType = MakeLabel(fraScan, "lblScanType", tr("Device &type"), 8, 144, 70, 22);
    cmbScanType = Place(new ComboList(fraScan), "cmbScanType", 80, 144, 91, 22);
    cmbScanType->SetItems(DeviceEntries());
    Name(lblScanType, cmbScanType);
    cmdUseDevice =
        Place(new QPushButton(tr("&Use Device"), fraScan), "cmdUseDevice", 8, 170, 163, 24);
    // The button stays disabled until the handlers enable it.
    cmdUseDevice->setEnabled(false);

    lblMonitor =
        MakeLabel(area, "lblMonitor", tr("Transfer &monitor (last 500 calls)"), 16, 262, 300, 16);
    txtMonitor = Place(new QPlainTextEdit(area), "txtMonitor", 16, 280, 593, 118);
    txtMonitor->setReadOnly(true);
    txtMonitor->setTabChangesFocus(true);
    txtMonitor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Beyond 500 lines, the oldest lines are dropped, which keeps the monitor to what its label
    // promises.
    txtMonitor->setMaximumBlockCount(500);
    // The editor takes ownership of the bars it is given.
    txtMonitor->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    txtMonitor->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal));
    txtMonitor->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Name(lblMonitor, txtMonitor);
    cmdMonitorPause =
        Place(new QPushButton(tr("&Pause"), area), "cmdMonitorPause", 16, 402, 80, 24);
    // Being checkable makes the button stay down while paused.
    cmdMonitorPause->setCheckable(true);
    cmdMonitorClear =
        Place(new QPushButton(tr("Cl&ear"), area), "cmdMonitorClear", 102, 402, 80, 24);
    cmdMonitorCopy = Place(new QPushButton(tr("&Copy"), area), "cmdMonitorCopy", 188, 402, 80, 24);
}

// Labels are left out because they take no focus; their buddies receive it.
QVector<QWidget*> RegistersPage::TabOrder() const {
    return {tblRegisters, cmdScan,         lstScan,         cmbScanType,   cmdUseDevice,
            txtMonitor,   cmdMonitorPause, cmdMonitorClear, cmdMonitorCopy};
}
