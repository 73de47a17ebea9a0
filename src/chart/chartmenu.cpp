/*
 * Builds the chart's right-click menu from actions added to the chart itself, shown in the order
 * they are added, plus the "Sensors on chart" and saved-log "Reference" submenus. The entries
 * follow the chart through its signals: ViewChanged updates fit, follow live and the difference
 * view, CursorsChanged enables saving between cursors, and AlertBandShownChanged mirrors the
 * band's check mark. The submenus are emptied and refilled on each aboutToShow, and DropEntries
 * frees the old entries only after the triggering signal returns. Saves ask for a path with
 * AskForFile, call chartexport's functions, and pass any failure to Report.
 */
#include "chart/chartmenu.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include "chart/chartcursors.h"
#include "chart/chartexport.h"
#include "chart/extrasensors.h"
#include "chart/logviewer.h"
#include "chart/stripchart.h"
#include "widgets/commondialog.h"

namespace {

// Returns an empty path when ShowSave returns false; every caller takes an empty path as nothing
// to do.
QString AskForFile(StripChart& chart, const QString& filter) {
    CommonDialog dialog(&chart);
    dialog.SetInitDir(QDir::homePath());
    dialog.SetFilter(filter);
    dialog.SetCancelError(true);
    dialog.SetOverwritePrompt(true);
    if (!dialog.ShowSave()) return {};
    return dialog.FileName();
}

// Shows the path with the platform's separators, and the error after the colon.
void Report(StripChart& chart, const QString& what, const QString& path, const QString& error) {
    QMessageBox::warning(&chart, QStringLiteral("RQ561"),
                         QStringLiteral("The %1 \"%2\" could not be written: %3.")
                             .arg(what, QDir::toNativeSeparators(path), error));
}

// The chart owns the action and shows it in its context menu after those added before. The object
// name lets the entry be found by name.
QAction* AddAction(StripChart& chart, const char* name, const QString& text) {
    auto* action = new QAction(text, &chart);
    action->setObjectName(QString::fromLatin1(name));
    chart.addAction(action);
    return action;
}

// Asks where to save the picture, at the size on screen or the one given, and says why when it
// could not be written.
void AskAndSavePicture(StripChart& chart, QSize size = {}) {
    const QString path =
        AskForFile(chart, QStringLiteral("PNG picture (*.png)|*.png|SVG picture (*.svg)|*.svg"));
    if (path.isEmpty()) return;
    QString error;
    if (!SaveChartPicture(chart, path, error, size))
        Report(chart, QStringLiteral("picture"), path, error);
}

// Lowercase hex with at least two digits, zero-padded: 0x49 gives "49" and 5 gives "05". This is
// used in object names such as "actSensor49".
QString HexOf(int32_t address) {
    return QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0'));
}

// The "Reference" choice: "None" first, then one entry per sensor that can be the reference;
// `choose` gets the picked entry's place among them, -1 for none.
void FillReferenceMenu(QMenu& menu, const std::vector<SensorsMenuEntry>& candidates,
                       const std::function<void(int)>& choose) {
    // The action group makes the entries exclusive. Each candidate's lambda captures its own place
    // by value, so triggering it reports that place.
    auto* choice = new QActionGroup(&menu);
    QAction* none = menu.addAction(QObject::tr("None"));
    none->setObjectName(QStringLiteral("actReferenceNone"));
    none->setCheckable(true);
    none->setActionGroup(choice);
    bool anyReference = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const SensorsMenuEntry& e = candidates[i];
        QAction* mark = menu.addAction(e.name);
        mark->setObjectName(QStringLiteral("actReference") + HexOf(e.address));
        mark->setCheckable(true);
        mark->setActionGroup(choice);
        mark->setChecked(e.reference);
        anyReference = anyReference || e.reference;
        QObject::connect(mark, &QAction::triggered, &menu,
                         [choose, place = static_cast<int>(i)] { choose(place); });
    }
    // Set after the loop, because only then is it known whether any candidate is marked as the
    // reference.
    none->setChecked(!anyReference);
    QObject::connect(none, &QAction::triggered, &menu, [choose] { choose(-1); });
}

// Takes the menu's entries away; the entry being triggered may be among them: they go once its
// signal returned.
void DropEntries(QMenu& menu) {
    // Only actions the menu owns are deleted. A submenu's menuAction belongs to that submenu and
    // is only detached, so reference_ outlives every rebuild.
    for (QAction* action : menu.actions()) {
        menu.removeAction(action);
        if (action->parent() == &menu) action->deleteLater();
    }
    // Unparented first, so a second rebuild before the deferred delete runs no longer finds these
    // groups among the menu's children.
    for (QActionGroup* group : menu.findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) {
        group->setParent(nullptr);
        group->deleteLater();
    }
}

// The "Sensors on chart" menu, rebuilt from its hooks.
class SensorsMenu : public QMenu {
public:
    // The object name is what RefreshSensorsMenu and LogReferenceMenu::Wanted look for. Rebuild
    // runs now and on every aboutToShow, so the entries exist before the menu first opens.
    SensorsMenu(StripChart& chart, SensorsMenuHooks hooks)
        : QMenu(QObject::tr("Sensors on chart"), &chart), hooks_(std::move(hooks)) {
        setObjectName(QStringLiteral("mnuSensorsOnChart"));
        reference_ = new QMenu(QObject::tr("Reference"), this);
        reference_->setObjectName(QStringLiteral("mnuReference"));
        connect(this, &QMenu::aboutToShow, this, &SensorsMenu::Rebuild);
        Rebuild();
    }

    // Without an entries hook the list is empty: only the disabled "No other sensor found" line
    // and the reference submenu, which offers "None" alone.
    void Rebuild() {
        DropEntries(*this);
        DropEntries(*reference_);
        const std::vector<SensorsMenuEntry> entries =
            hooks_.entries ? hooks_.entries() : std::vector<SensorsMenuEntry>{};
        std::vector<SensorsMenuEntry> candidates;
        bool anyOther = false;
        for (const SensorsMenuEntry& e : entries) {
            if (e.selectable) {
                anyOther = true;
                QAction* show = addAction(e.name);
                show->setObjectName(QStringLiteral("actSensor") + HexOf(e.address));
                show->setCheckable(true);
                show->setChecked(e.shown);
                // The address is captured by value, so the lambda does not depend on the entries
                // vector, which is gone once Rebuild returns.
                connect(show, &QAction::triggered, this, [this, address = e.address](bool on) {
                    if (hooks_.setShown) hooks_.setShown(address, on);
                });
            }
            // The selected sensor and the shown ones can be the reference.
            if (!e.selectable || e.shown) candidates.push_back(e);
        }
        // The candidates are copied into the lambda because the local vector dies with Rebuild.
        // Place -1 ("None") becomes address 0, the hook's value for no reference.
        FillReferenceMenu(*reference_, candidates, [this, candidates](int place) {
            if (!hooks_.setReference) return;
            hooks_.setReference(place < 0 ? 0
                                          : candidates[static_cast<std::size_t>(place)].address);
        });
        if (!anyOther) {
            QAction* empty = addAction(QObject::tr("No other sensor found (scan on Registers)"));
            empty->setObjectName(QStringLiteral("actSensorNone"));
            empty->setEnabled(false);
        }
        addSeparator();
        QAction* sub = addMenu(reference_);
        sub->setObjectName(QStringLiteral("actReference"));
    }

private:
    SensorsMenuHooks hooks_;
    QMenu* reference_ = nullptr;
};

// "0x49" of a sensor named "0x49 LM75"; 0 when the name starts with no bus address.
int32_t AddressInName(const QString& name) {
    // The first space-separated word is parsed with base 0, so "0x49" gives 73, and a name
    // starting with a word that is not a number gives 0.
    bool ok = false;
    const int32_t address = name.section(QLatin1Char(' '), 0, 0).toInt(&ok, 0);
    return ok ? address : 0;
}

// A chart that names the sensor of its own temperature and shows others beside it, but has no
// "Sensors on chart" menu (a saved log's), chooses its reference among them.
class LogReferenceMenu : public QMenu {
public:
    explicit LogReferenceMenu(StripChart& chart)
        : QMenu(QObject::tr("Reference"), &chart), chart_(chart) {
        setObjectName(QStringLiteral("mnuLogReference"));
        menuAction()->setObjectName(QStringLiteral("actLogReference"));
        connect(this, &QMenu::aboutToShow, this, &LogReferenceMenu::Rebuild);
    }

    // Offered while the chart names its own sensor and shows others beside it, and has no
    // sensors menu.
    bool Wanted() const {
        // It checks for the sensors menu by object name, so a chart given AddSensorsMenu never
        // shows this menu.
        return chart_.ExtraSensorCount() > 0 && !chart_.OwnSensorName().isEmpty() &&
               chart_.findChild<QMenu*>(QStringLiteral("mnuSensorsOnChart"),
                                        Qt::FindDirectChildrenOnly) == nullptr;
    }

    // The candidates and references are filled in step, so a place in the menu indexes both: place
    // 0 is the chart's own sensor (OwnTemperature), and place i + 1 is extra sensor i.
    void Rebuild() {
        DropEntries(*this);
        if (!Wanted()) return;
        std::vector<SensorsMenuEntry> candidates;
        std::vector<int> references;
        SensorsMenuEntry own;
        own.name = chart_.OwnSensorName();
        own.address = AddressInName(own.name);
        own.reference = chart_.Reference() == chart::ExtraSensors::OwnTemperature;
        candidates.push_back(own);
        references.push_back(chart::ExtraSensors::OwnTemperature);
        for (int index = 0; index < chart_.ExtraSensorCount(); ++index) {
            SensorsMenuEntry e;
            e.name = chart_.ExtraSensorName(index);
            e.address = AddressInName(e.name);
            e.reference = chart_.Reference() == index;
            candidates.push_back(e);
            references.push_back(index);
        }
        FillReferenceMenu(*this, candidates, [this, references](int place) {
            chart_.SetReference(place < 0 ? chart::ExtraSensors::NoReference
                                          : references[static_cast<std::size_t>(place)]);
        });
    }

private:
    StripChart& chart_;
};

// Each temperature minus the reference's: in the menu only while the chart shows sensors beside
// its own, so that a chart without them has the menu it always had. A saved log's chart gets its
// "Reference" choice before it.
void AddDifferenceViewAction(StripChart& chart) {
    // Made for every chart but put into the menu only while Wanted holds. Its entries are filled
    // on insertion and on each aboutToShow.
    auto* reference = new LogReferenceMenu(chart);
    auto* difference = new QAction(QObject::tr("Difference view"), &chart);
    difference->setObjectName(QStringLiteral("actDifferenceView"));
    difference->setCheckable(true);
    // Keeps the check mark and both entries in step with the chart. The difference entry is
    // present exactly while extra sensors are shown. The reference choice goes just before it:
    // Wanted needs an extra sensor, so the difference entry is already there.
    auto follow = [&chart, difference, reference] {
        difference->setChecked(chart.DifferenceView());
        const bool offered = chart.actions().contains(difference);
        if (chart.ExtraSensorCount() > 0 && !offered) {
            chart.addAction(difference);
        } else if (chart.ExtraSensorCount() == 0 && offered) {
            chart.removeAction(difference);
        }
        QAction* choice = reference->menuAction();
        const bool chosen = chart.actions().contains(choice);
        if (reference->Wanted() && !chosen) {
            chart.insertAction(difference, choice);
            reference->Rebuild();
        } else if (!reference->Wanted() && chosen) {
            chart.removeAction(choice);
        }
    };
    follow();
    QObject::connect(difference, &QAction::triggered, &chart, &StripChart::SetDifferenceView);
    // With difference as the context object, the connection lasts as long as that action does.
    QObject::connect(&chart, &StripChart::ViewChanged, difference, follow);
}

}  // namespace

void AddSensorsMenu(StripChart& chart, SensorsMenuHooks hooks) {
    // Appended after the actions the chart already has, behind a separator of its own.
    auto* separator = new QAction(&chart);
    separator->setSeparator(true);
    chart.addAction(separator);
    auto* menu = new SensorsMenu(chart, std::move(hooks));
    QAction* entry = menu->menuAction();
    entry->setObjectName(QStringLiteral("actSensorsOnChart"));
    chart.addAction(entry);
}

void RefreshSensorsMenu(StripChart& chart) {
    for (QMenu* menu : chart.findChildren<QMenu*>(QStringLiteral("mnuSensorsOnChart"),
                                                  Qt::FindDirectChildrenOnly)) {
        // The cast holds as long as SensorsMenu is the only direct child menu with this object
        // name.
        static_cast<SensorsMenu*>(menu)->Rebuild();
    }
}

void AddChartMenu(StripChart& chart) {
    // The chart's action list is its context menu, so the order of the addAction calls below is
    // the order on screen.
    chart.setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction* fit = AddAction(chart, "actFitToData", QObject::tr("Fit to data"));
    fit->setCheckable(true);
    QObject::connect(fit, &QAction::triggered, &chart, [&chart](bool on) {
        if (on) {
            chart.FitToData();
        } else {
            // Unchecking hands the range now shown to SetValueRange.
            chart.SetValueRange(chart.ValueRange());
        }
    });
    QObject::connect(AddAction(chart, "actFullScale", QObject::tr("Full scale")),
                     &QAction::triggered, &chart, [&chart] { chart.ShowFullScale(); });
    QAction* live = AddAction(chart, "actFollowLive", QObject::tr("Follow live\tEnd"));
    QObject::connect(live, &QAction::triggered, &chart, [&chart] { chart.FollowLive(); });
    // The check mark and enabled state are updated on every ViewChanged, so changes made outside
    // the menu show in it too.
    QObject::connect(&chart, &StripChart::ViewChanged, &chart, [&chart, fit, live] {
        fit->setChecked(chart.FitsToData());
        live->setEnabled(!chart.FollowsLive());
    });
    // Disabled until a ViewChanged reports that the chart no longer follows live.
    live->setEnabled(false);

    auto* separator = new QAction(&chart);
    separator->setSeparator(true);
    chart.addAction(separator);

    QObject::connect(AddAction(chart, "actSavePicture", QObject::tr("Save picture...")),
                     &QAction::triggered, &chart, [&chart] { AskAndSavePicture(chart); });
    QObject::connect(
        AddAction(chart, "actSavePictureAtSize", QObject::tr("Save picture at size...")),
        &QAction::triggered, &chart, [&chart] {
            bool ok = false;
            // The default text is the widget's present size, in the "width x height" form that
            // PictureSizeFromText reads.
            const QString text = QInputDialog::getText(
                &chart, QStringLiteral("RQ561"),
                QObject::tr("Picture size in pixels (width x height, from 200 x 150 to 8000 a "
                            "side and 16 million pixels):"),
                QLineEdit::Normal, QStringLiteral("%1 x %2").arg(chart.width()).arg(chart.height()),
                &ok);
            if (!ok) return;
            const QSize size = PictureSizeFromText(text);
            // An invalid size means either text that could not be read or a size outside the
            // limits PictureSizeAllowed enforces.
            if (!size.isValid()) {
                QMessageBox::warning(&chart, QStringLiteral("RQ561"),
                                     QObject::tr("\"%1\" is no picture size: give the width and "
                                                 "height in pixels, such as 1920 x 1080, from "
                                                 "200 x 150 to 8000 a side and at most 16 "
                                                 "million pixels in all (such as 4000 x 4000), "
                                                 "so that it is made in about a second.")
                                         .arg(text));
                return;
            }
            AskAndSavePicture(chart, size);
        });
    QObject::connect(AddAction(chart, "actCopyPicture", QObject::tr("Copy picture")),
                     &QAction::triggered, &chart,
                     [&chart] { QGuiApplication::clipboard()->setImage(ChartPicture(chart)); });
    QObject::connect(AddAction(chart, "actSaveVisibleData", QObject::tr("Save visible data...")),
                     &QAction::triggered, &chart, [&chart] {
                         const QString path =
                             AskForFile(chart, QStringLiteral("CSV files (*.csv)|*.csv"));
                         if (path.isEmpty()) return;
                         QString error;
                         if (!SaveVisibleData(chart, path, error))
                             Report(chart, QStringLiteral("file"), path, error);
                     });
    QAction* between =
        AddAction(chart, "actSaveDataBetweenCursors", QObject::tr("Save data between cursors..."));
    QObject::connect(between, &QAction::triggered, &chart, [&chart] {
        const QString path = AskForFile(chart, QStringLiteral("CSV files (*.csv)|*.csv"));
        if (path.isEmpty()) return;
        QString error;
        if (!SaveDataBetweenCursors(chart, path, error))
            Report(chart, QStringLiteral("file"), path, error);
    });
    // Enabled only while both cursors are set; checked once now and on each CursorsChanged.
    auto bothSet = [&chart, between] {
        between->setEnabled(chart.CursorA().has_value() && chart.CursorB().has_value());
    };
    QObject::connect(&chart, &StripChart::CursorsChanged, between, bothSet);
    bothSet();

    auto* second = new QAction(&chart);
    second->setSeparator(true);
    chart.addAction(second);
    QObject::connect(AddAction(chart, "actOpenLog", QObject::tr("Open log...")),
                     &QAction::triggered, &chart, [&chart] { AskAndOpenLog(chart, AddChartMenu); });

    // Beside the view actions; the chart tells when the band is switched some other way.
    auto* band =
        AddAction(chart, "actAlertBand", QObject::tr("Shade where the OS output was active"));
    band->setCheckable(true);
    band->setChecked(chart.AlertBandShown());
    // The binding runs both ways without looping: setChecked with an unchanged state emits no
    // toggled signal.
    QObject::connect(band, &QAction::toggled, &chart, &StripChart::SetAlertBandShown);
    QObject::connect(&chart, &StripChart::AlertBandShownChanged, band, &QAction::setChecked);
    // Last, so that the entries above keep their places for the keyboard.
    AddCursorActions(chart);
    // Added last; its entries are then inserted or removed by follow as the chart's sensors
    // change.
    AddDifferenceViewAction(chart);
}
