#include "registers/registers.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "board/osfollow.h"
#include "board/sample.h"
#include "board/usbstuff.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "config/config.h"
#include "form/frmmain.h"
#include "form/registerspage.h"
#include "registers/chartsensors.h"
#include "registers/registervalues.h"
#include "registers/transferlog.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"
#include "usbfunctions/usbfunctions.h"
#include "widgets/combolist.h"

namespace {

// What the program last saw of each address's registers, from its own transfers.
struct RegisterImage {
    std::array<std::optional<uint16_t>, 4> value;  // by pointer: words, and the config byte
};

struct ScanRow {
    int32_t address = 0;
    bool answered = false;
    QString text;  // as listed, without the mark of the sensor in use
};

// What a table row shows, so a refresh that brings nothing new leaves the row alone.
struct ShownRow {
    bool filled = false;
    int32_t address = 0;
    SensorKind kind = SensorKind::RQ561;
    std::optional<uint16_t> value;
    bool operator==(const ShownRow&) const = default;
};

struct Watch {
    frmMain* form = nullptr;
    TransferLog log;
    std::array<ShownRow, 4> shown;
    uint64_t monitorShown = 0;  // log.Total() when the monitor last took its lines
    std::array<RegisterImage, 128> image;
    std::vector<ScanRow> scan;
};

Watch watch;

void Forget(RegisterImage& image, int32_t pointer) {
    if (pointer >= 0 && pointer < 4) image.value[static_cast<std::size_t>(pointer)].reset();
}

void Store(RegisterImage& image, int32_t pointer, uint16_t value) {
    if (pointer >= 0 && pointer < 4) image.value[static_cast<std::size_t>(pointer)] = value;
}

// The register image follows each successful transfer.
void Follow(const TransferEntry& e) {
    if (e.result != 0) return;
    const std::optional<RegisterAccess> a = AccessOf(e);
    if (!a || a->address < 0 || a->address > 127) return;
    const int32_t address = a->address;
    const int32_t pointer = a->pointer;
    RegisterImage& image = watch.image[static_cast<std::size_t>(address)];

    if (a->read) {
        if (pointer == RegConfig) {
            Store(image, pointer, e.bytes[0]);
        } else if (a->word) {
            Store(image, pointer, a->value);
        } else if (const auto& known = image.value[static_cast<std::size_t>(pointer & 3)];
                   pointer < 4 && known && (*known >> 8) != a->value) {
            Forget(image, pointer);  // a high byte alone no longer matches the word
        }
        return;
    }
    if (!a->word) {
        if (pointer == RegConfig) {
            Store(image, pointer, a->value);
        } else {
            Forget(image, pointer);
        }
        return;
    }
    if (pointer == RegConfig) {
        Forget(image, pointer);
    } else {
        // The LM75 keeps fewer bits than written; the next read corrects the image.
        Store(image, pointer, a->value);
    }
}

void Observe(const UsbCallRecord* r, void*) {
    TransferEntry e;
    e.timeOfDay = TimeOfDay();
    e.firmwareLoad = r->kind == UsbCallLoadFirmWare;
    if (e.firmwareLoad && r->path != nullptr) {
        e.path.assign(r->path, strnlen(r->path, 513));
    }
    e.request = r->request;
    e.value = r->value;
    e.index = r->index;
    e.direction = r->direction;
    e.length = r->length;
    e.result = r->result;
    if (r->result == 0 && r->direction == 1 && r->buffer != nullptr) {
        for (uint16_t i = 0; i < r->length && i < 2; ++i) e.bytes[i] = r->buffer[i];
    }
    watch.log.Add(e);
    Follow(e);
}

RegistersPage* Page() {
    frmMain* f = frmMain::Instance();
    return f != nullptr ? f->Registers : nullptr;
}

bool Shown() {
    frmMain* f = frmMain::Instance();
    return f != nullptr && f->SSTab1->currentIndex() == frmMain::RegistersTab;
}

SensorKind SelectedKind() { return KindOf(App().DeviceAddress, App().DeviceKind); }

const RegisterImage& SelectedImage() {
    return watch.image[static_cast<std::size_t>(App().DeviceAddress & 0x7F)];
}

// Runs on every refresh of the sampling timer: each change of an item has the view repaint it,
// so the flags are set only when they differ (the text is compared by the item itself).
void SetCell(QTableWidget* table, int row, int column, const QString& text, bool editable) {
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    item->setText(text);
    const Qt::ItemFlags common = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Qt::ItemFlags flags = editable ? common | Qt::ItemIsEditable : common;
    if (item->flags() != flags) item->setFlags(flags);
}

void UpdateTable() {
    RegistersPage* page = Page();
    QTableWidget* table = page->tblRegisters;
    // An open editor would be overwritten by the next refresh.
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && table->viewport()->isAncestorOf(focus)) return;
    const RegisterImage& image = SelectedImage();
    const SensorKind kind = SelectedKind();
    // The program's own updates are no user edits: without the blocker each changed cell would
    // reach the edit handler, as a user event, from inside the sampling timer's refresh.
    const QSignalBlocker quiet(table);
    for (int pointer = 0; pointer < 4; ++pointer) {
        const auto& value = image.value[static_cast<std::size_t>(pointer)];
        const ShownRow now{true, App().DeviceAddress, kind, value};
        ShownRow& shown = watch.shown[static_cast<std::size_t>(pointer)];
        if (shown == now) continue;
        const bool word = IsWordRegister(pointer);
        const bool editable = pointer != RegTemperature;
        QString raw = QStringLiteral("?");
        QString decoded = QStringLiteral("not read yet");
        if (value) {
            raw = RawText(*value, word);
            decoded = word ? DegreesText(*value) : ConfigText(static_cast<uint8_t>(*value), kind);
        }
        SetCell(table, pointer, RegistersPage::ColPointer, QString::number(pointer), false);
        SetCell(table, pointer, RegistersPage::ColName, RegisterName(pointer), false);
        SetCell(table, pointer, RegistersPage::ColRaw, raw, editable);
        SetCell(table, pointer, RegistersPage::ColDecoded, decoded, editable);
        // Only the configuration's text wraps: a word's text is one short line whatever its
        // value, so those rows are sized when first filled, not at every new reading.
        if (!shown.filled || !word) table->resizeRowToContents(pointer);
        shown = now;
    }
}

// The cells show the image again at the next update, whatever an edit left in them.
void ForgetShownTable() { watch.shown = {}; }

// The table would take a key typed on a cell that takes no entry as a search: the selection
// moves to the next row whose text starts alike, and the next key starts editing that row's
// register. Such keys stop here, and the user learns why nothing happens.
class ReadOnlyKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* table = qobject_cast<QTableWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (table == nullptr || !Typed(*key)) return false;
        const QModelIndex current = table->currentIndex();
        if (current.isValid() && (current.flags() & Qt::ItemIsEditable)) return false;
        if (RegistersPage* page = Page()) {
            const bool value = current.column() == RegistersPage::ColRaw ||
                               current.column() == RegistersPage::ColDecoded;
            page->lblRegisterError->setText(
                current.isValid() && value
                    ? RegisterName(current.row()) +
                          QStringLiteral(": read-only, the sensor measures it")
                    : QStringLiteral("Type in a Raw or Decoded cell to write a register"));
        }
        return true;
    }

private:
    // Text a search or an editor would take; shortcuts and navigation keys pass.
    static bool Typed(const QKeyEvent& key) {
        if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            return false;
        }
        const QString text = key.text();
        return !text.isEmpty() && text.at(0).isPrint();
    }
};

// The scan list marks the sensor in use, whichever tab chose it.
void UpdateScanMarks() {
    RegistersPage* page = Page();
    for (std::size_t i = 0; i < watch.scan.size(); ++i) {
        QListWidgetItem* item = page->lstScan->item(static_cast<int>(i));
        if (item == nullptr) continue;
        const ScanRow& row = watch.scan[i];
        QString text = row.text;
        if (row.address == App().DeviceAddress) text += QStringLiteral("  (in use)");
        if (item->text() != text) item->setText(text);
    }
}

void UpdateIndicator() {
    RegistersPage* page = Page();
    const std::optional<bool> predicted = PredictedOsAtReading(App().DeviceAddress);
    if (!predicted) {
        page->lblOSOutput->setText(QStringLiteral("OS output: unknown until the next reading"));
        return;
    }
    const bool active = *predicted;
    const bool polarityHigh =
        (PredictedOsConfig(App().DeviceAddress) & FieldInfo(ConfigField::AlertPolarity).mask);
    const bool pinHigh = polarityHigh ? active : !active;
    page->lblOSOutput->setText(
        QStringLiteral("OS output: %1 (predicted), pin %2, %3")
            .arg(active ? QStringLiteral("active") : QStringLiteral("inactive"),
                 pinHigh ? QStringLiteral("high") : QStringLiteral("low"),
                 polarityHigh ? QStringLiteral("Active High") : QStringLiteral("Active Low")));
}

void UpdateMonitor() {
    RegistersPage* page = Page();
    if (page->cmdMonitorPause->isChecked()) return;
    const uint64_t fresh = watch.log.Total() - watch.monitorShown;
    watch.monitorShown = watch.log.Total();
    if (fresh == 0) return;
    const std::size_t size = watch.log.Size();
    QPlainTextEdit* monitor = page->txtMonitor;
    if (fresh >= size) {
        // Everything shown is new: one text in place of the old one.
        QStringList lines;
        for (std::size_t i = 0; i < size; ++i) lines << MonitorLine(watch.log.At(i));
        monitor->clear();
        monitor->appendPlainText(lines.join(QLatin1Char('\n')));
        return;
    }
    // One line per append: the edit then lays out and repaints that one line, drops one line
    // at the top and scrolls the rest as it stands; several lines at once would have the whole
    // list laid out and repainted.
    for (std::size_t i = size - static_cast<std::size_t>(fresh); i < size; ++i) {
        monitor->appendPlainText(MonitorLine(watch.log.At(i)));
    }
}

void UpdateView() {
    if (!Shown()) return;
    UpdateTable();
    UpdateIndicator();
    UpdateMonitor();
    UpdateScanMarks();
    UpdateChartSensorTicks();
}

void SwitchDevice(int32_t address, SensorKind kind) {
    frmMain& f = *frmMain::Instance();
    // The two defaults go through "Select Device", so that list shows what is in use.
    if (address == RQ561Address && kind == SensorKind::RQ561) {
        f.cmbDevice->SetText(f.cmbDevice->Item(0));
        return;
    }
    if (address == LM75Address && kind == SensorKind::LM75) {
        f.cmbDevice->SetText(f.cmbDevice->Item(1));
        return;
    }
    SelectScannedDevice(address, kind);
}

}  // namespace

void InstallRegisterWatch(frmMain& form) {
    watch = Watch{};
    watch.form = &form;
    SetUsbCallObserver(&Observe, nullptr);
    form.Registers->tblRegisters->installEventFilter(
        new ReadOnlyKeys(form.Registers->tblRegisters));
    QObject::connect(&form, &QObject::destroyed, [window = &form] {
        if (watch.form != window) return;  // a later window has its own watch
        SetUsbCallObserver(nullptr, nullptr);
        watch.form = nullptr;
    });
}

void Registers_AfterRefresh() {
    if (FatalErrorStarted() || frmMain::Instance() == nullptr) return;
    const bool shown = Shown();
    // The one extra transfer of the tab: the configuration, which the refresh does not read.
    if (shown) ReadRegisterByte(App().DeviceAddress, RegConfig);

    // The band shows the refresh's reading as the indicator and the csv log do.
    if (const std::optional<bool> active = PredictedOsAtReading(App().DeviceAddress)) {
        frmMain::Instance()->Strip2->MarkAlert(*active);
    }
    if (shown) UpdateView();
}

void SSTab1_Click() {
    if (FatalErrorStarted()) return;
    UpdateView();
}

void tblRegisters_Edited(int row, int column) {
    if (FatalErrorStarted()) return;
    ForgetShownTable();
    RegistersPage* page = Page();
    if (column != RegistersPage::ColRaw && column != RegistersPage::ColDecoded) return;
    const int32_t pointer = row;
    if (pointer != RegConfig && pointer != RegTHYST && pointer != RegTOS) return;
    QTableWidgetItem* item = page->tblRegisters->item(row, column);
    if (item == nullptr) return;
    // An emptied cell is an entry given up: nothing to write, nothing wrong.
    if (item->text().trimmed().isEmpty()) {
        page->lblRegisterError->clear();
        UpdateTable();
        return;
    }

    const int32_t address = App().DeviceAddress;
    const SensorKind kind = SelectedKind();
    const auto current = static_cast<uint8_t>(SelectedImage().value[RegConfig].value_or(0));
    const RegisterInput input = column == RegistersPage::ColRaw
                                    ? ParseRawInput(item->text(), pointer, kind)
                                    : ParseDecodedInput(item->text(), pointer, kind, current);
    if (!input.ok) {
        page->lblRegisterError->setText(RegisterName(pointer) + QStringLiteral(": ") + input.error);
        UpdateTable();  // the cell shows the register again
        return;
    }
    page->lblRegisterError->clear();
    if (pointer == RegConfig) {
        WriteRegisterByte(address, RegConfig, input.value);
        ReadRegisterByte(address, RegConfig);
        RefreshConfigPanel();
    } else {
        // Signed, as the sliders write it.
        WriteRegisterWord(address, pointer, static_cast<int16_t>(input.value));
        ReadRegisterWord(address, pointer);
        RefreshSetpointSliders();
    }
    UpdateView();
}

void cmdScan_Click() {
    if (FatalErrorStarted()) return;
    RegistersPage* page = Page();
    watch.scan.clear();
    page->lstScan->clear();
    for (const ScanAnswer& a : ScanBus()) {
        ScanRow row;
        row.address = a.address;
        row.answered = a.answered;
        row.text = AddressText(a.address) + QStringLiteral("  ");
        if (row.answered) {
            row.text += DegreesText(a.temperature);
            const SensorKind kind = a.address == App().DeviceAddress
                                        ? KindOf(a.address, App().DeviceKind)
                                        : DefaultKindAt(a.address);
            AddChartSensor(a.address, kind);
        } else {
            row.text += QStringLiteral("no answer");
        }
        watch.scan.push_back(row);
        page->lstScan->addItem(row.text);
    }
    UpdateScanMarks();
    ChartSensorsChanged();
    page->lstScan->setCurrentRow(App().DeviceAddress - ScanFirstAddress);
    lstScan_Click();
    UpdateView();
}

void lstScan_Click() {
    RegistersPage* page = Page();
    const int row = page->lstScan->currentRow();
    const bool valid = row >= 0 && row < static_cast<int>(watch.scan.size());
    page->cmdUseDevice->setEnabled(valid && watch.scan[static_cast<std::size_t>(row)].answered);
    if (!valid) return;
    // A guess the user can change: the kind in use, else the defaults of the two addresses.
    const int32_t address = watch.scan[static_cast<std::size_t>(row)].address;
    std::optional<SensorKind> kind;
    if (address == App().DeviceAddress)
        kind = SelectedKind();
    else if (address == RQ561Address)
        kind = SensorKind::RQ561;
    else if (address == LM75Address)
        kind = SensorKind::LM75;
    if (kind)
        page->cmbScanType->SetText(page->cmbScanType->Item(*kind == SensorKind::RQ561 ? 0 : 1));
    else if (page->cmbScanType->Text().isEmpty())
        page->cmbScanType->SetText(page->cmbScanType->Item(1));
}

void cmdUseDevice_Click() {
    if (FatalErrorStarted()) return;
    RegistersPage* page = Page();
    const int row = page->lstScan->currentRow();
    if (row < 0 || row >= static_cast<int>(watch.scan.size())) return;
    const ScanRow& chosen = watch.scan[static_cast<std::size_t>(row)];
    if (!chosen.answered) return;
    const bool rq561 = page->cmbScanType->Text() == page->cmbScanType->Item(0);
    SwitchDevice(chosen.address, rq561 ? SensorKind::RQ561 : SensorKind::LM75);
    UpdateView();
}

void cmdMonitorPause_Click() {
    QPushButton* pause = Page()->cmdMonitorPause;
    pause->setText(pause->isChecked() ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    if (Shown()) UpdateMonitor();  // resuming catches up at once
}

void cmdMonitorClear_Click() {
    watch.log.Clear();
    watch.monitorShown = watch.log.Total();
    Page()->txtMonitor->clear();
}

void cmdMonitorCopy_Click() {
    if (QClipboard* clipboard = QApplication::clipboard()) {
        clipboard->setText(Page()->txtMonitor->toPlainText());
    }
}
