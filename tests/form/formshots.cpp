// Pictures of the real window for the README: the program on the simulated board after two
// simulated minutes, one PNG per tab (tab-general.png, tab-graph.png, tab-settings.png,
// tab-registers.png), and the Graph tab with two sensors beside the RQ561 compared with it
// (graph-sensors.png).
// Usage: form_screenshots OUTPUT_FOLDER. Fails when the window did not run as it should.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "chart/stripchart.h"
#include "common/appstate.h"
#include "form/frmmain.h"
#include "form/registerspage.h"
#include "simsession.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: form_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;

    // 10:15 in the morning, a fixed seed: the same pictures on every run. Two further sensors
    // give the bus scan something to find beside the two the program starts with.
    SimSession::Options options;
    options.sim = "seed=561,extra=0x4c:lm75+0x4d:rq561";
    options.startOfDay = 10 * 3600 + 15 * 60;
    options.trace = false;
    options.fatalThrows = false;  // a fatal error ends this program as it ends the real one
    SimSession run(options);
    run.ShowWindow();
    run.Load();
    frmMain& form = run.Form();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    for (int tick = 0; tick < 12000; ++tick) run.Tick();
    const qsizetype points = form.Strip2->PointCount(0);
    if (!run.FatalMessages().isEmpty() || points < 1000) {
        std::fprintf(stderr, "form_screenshots: the program did not run (%lld points)\n",
                     static_cast<long long>(points));
        return 1;
    }

    const char* const names[] = {"general", "graph", "settings", "registers"};
    for (int tab = 0; tab < 4; ++tab) {
        form.SSTab1->setCurrentIndex(tab);
        if (tab == frmMain::RegistersTab) {
            // The Registers tab fills its table and monitor only while it is shown.
            form.Registers->cmdScan->click();
            for (int tick = 0; tick < 5; ++tick) run.Tick();
        }
        QTest::qWait(50);
        const QString path = out.filePath(QStringLiteral("tab-%1.png").arg(names[tab]));
        if (!form.grab().save(path)) {
            std::fprintf(stderr, "form_screenshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    // The LM75 on the board and the RQ561 found by the scan beside the selected one, compared
    // with it, on a scale fitted to them: the LM75's half-degree steps show against the others.
    for (ChartSensor& sensor : App().ChartSensors)
        sensor.shown = sensor.address == 0x49 || sensor.address == 0x4d;
    App().ReferenceAddress = 0x48;
    form.SSTab1->setCurrentIndex(1);  // Graph
    for (int tick = 0; tick < 12000; ++tick) run.Tick();
    form.Strip2->FitToData();
    QTest::qWait(50);
    const QString path = out.filePath(QStringLiteral("graph-sensors.png"));
    if (form.Strip2->ExtraSensorCount() != 2 || !form.grab().save(path)) {
        std::fprintf(stderr, "form_screenshots: no sensors beside, or cannot write %s\n",
                     qPrintable(path));
        return 1;
    }
    return 0;
}
