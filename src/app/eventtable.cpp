/*
 * Wires the main window's controls to their handlers and runs its load step. ConnectEventTable
 * installs the fatal box as the board link's presenter, attaches a tick waker to the window's
 * timer and hands it to the application, then connects each control's signal to a free handler
 * with the waker as context object, so every connection is dropped when the waker is destroyed.
 * Form_Load brings the board up with ticks held back, sets the first values, the device and the
 * panels, and lets ticks run again. ConnectEventTable must run first, since the device selection
 * in Form_Load relies on the Click connection it makes.
 */
#include "app/eventtable.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "app/application.h"
#include "app/fatalbox.h"
#include "board/usbstuff.h"
#include "common/appstate.h"
#include "config/config.h"
#include "datalog/datalog.h"
#include "form/frmmain.h"
#include "form/registerspage.h"
#include "measure/measure.h"
#include "measure/tickwaker.h"
#include "registers/chartsensors.h"
#include "registers/registers.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

void ConnectEventTable(frmMain& f) {
    // Installed before anything talks to the board, so a failure during Form_Load's bring-up
    // already reaches the message box rather than standard error.
    SetFatalPresenter(&ShowFatalBox);
    // Every event the application delivers is bracketed for the waker; the handlers below run
    // inside the control's event, so they need nothing of their own.
    TickWaker* w = TickWaker::Attach(f.tmrMain);
    Application::SetTickWaker(w);
    // With the waker as context, each handler runs in the waker's thread, and its connection ends
    // with the waker.
    QObject::connect(f.cmdOneShot, &QPushButton::clicked, w, &cmdOneShot_Click);
    QObject::connect(f.cmdLogData, &QPushButton::clicked, w, &cmdLogData_Click);
    QObject::connect(f.cmbDevice, &ComboList::Click, w, &cmbDevice_Click);
    QObject::connect(f.cmbTempRes, &ComboList::Click, w, &cmbTempRes_Click);
    QObject::connect(f.cmbShutDown, &ComboList::Click, w, &cmbShutDown_Click);
    QObject::connect(f.cmbIntMode, &ComboList::Click, w, &cmbIntMode_Click);
    QObject::connect(f.cmbAlertPolarity, &ComboList::Click, w, &cmbAlertPolarity_Click);
    QObject::connect(f.cmbFaultQueue, &ComboList::Click, w, &cmbFaultQueue_Click);
    QObject::connect(f.cmbOneShot, &ComboList::Click, w, &cmbOneShot_Click);
    QObject::connect(f.cmbSMBusAlert, &ComboList::Click, w, &cmbSMBusAlert_Click);
    QObject::connect(f.sldTHYST, &GSlider::Changed, w, &sldTHYST_Changed);
    QObject::connect(f.sldTHYST, &GSlider::Finished, w, &sldTHYST_Finished);
    QObject::connect(f.sldTOS, &GSlider::Changed, w, &sldTOS_Changed);
    QObject::connect(f.sldTOS, &GSlider::Finished, w, &sldTOS_Finished);

    // The Registers tab. Its watch follows the board library's calls and makes no transfer.
    InstallRegisterWatch(f);
    SetAfterRefresh(&Registers_AfterRefresh);
    const RegistersPage& r = *f.Registers;
    QObject::connect(f.SSTab1, &QTabWidget::currentChanged, w, &SSTab1_Click);
    // The handler takes the edited cell's row and column, not the item, so the lambda unpacks
    // them.
    QObject::connect(r.tblRegisters, &QTableWidget::itemChanged, w, [](QTableWidgetItem* item) {
        tblRegisters_Edited(item->row(), item->column());
    });
    QObject::connect(r.cmdScan, &QPushButton::clicked, w, &cmdScan_Click);
    QObject::connect(r.lstScan, &QListWidget::currentRowChanged, w, &lstScan_Click);
    QObject::connect(r.lstScan, &QListWidget::itemChanged, w, &lstScan_ItemChanged);
    InstallChartSensorsMenu(f);
    QObject::connect(r.cmdUseDevice, &QPushButton::clicked, w, &cmdUseDevice_Click);
    QObject::connect(r.cmdMonitorPause, &QPushButton::clicked, w, &cmdMonitorPause_Click);
    QObject::connect(r.cmdMonitorClear, &QPushButton::clicked, w, &cmdMonitorClear_Click);
    QObject::connect(r.cmdMonitorCopy, &QPushButton::clicked, w, &cmdMonitorCopy_Click);
}

void Form_Load() {
    frmMain& f = *frmMain::Instance();
    // BoardLinkUp processes events while it waits for the bus, so the timer could fire during
    // bring-up; with ticks held back it cannot act on a half-set window.
    SetTicksEnabled(false);

    // On any board failure this ends the program and does not come back here.
    BoardBringUp();

    // The interval of 250 ms is set in the state and shown in its text box, so the two agree from
    // the start.
    App().ResolutionIndex = 0;
    App().LogIntervalMs = 250;
    f.txtLogInterval->setText(QStringLiteral("250"));
    f.cmbLogFormat->SetText(f.cmbLogFormat->Item(0));  // Classic: the log as it always was

    // Raises cmbDevice_Click at once: title, sliders and panel of the RQ561.
    f.cmbDevice->SetText(f.cmbDevice->Item(0));

    // The device list is only usable when the LM75 answered at bring-up; with the RQ561 alone
    // there is nothing to choose, and its label follows.
    f.cmbDevice->setEnabled(App().LM75Present);
    f.Label15->setEnabled(f.cmbDevice->isEnabled());

    RefreshSetpointSliders();
    RefreshConfigPanel();
    ChartSensorsChanged();  // the sensors the start-up found

    // Ticks resume only once the sliders, panel and chart sensors are all in step with the board.
    SetTicksEnabled(true);
}
