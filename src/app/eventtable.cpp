#include "app/eventtable.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "app/fatalbox.h"
#include "board/usbstuff.h"
#include "common/appstate.h"
#include "config/config.h"
#include "datalog/datalog.h"
#include "form/frmmain.h"
#include "form/registerspage.h"
#include "measure/measure.h"
#include "registers/registers.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

void ConnectEventTable(frmMain& f) {
    SetFatalPresenter(&ShowFatalBox);
    QObject::connect(f.tmrMain, &QTimer::timeout, &tmrMain_Timer);
    QObject::connect(f.cmdOneShot, &QPushButton::clicked, [] { cmdOneShot_Click(); });
    QObject::connect(f.cmdLogData, &QPushButton::clicked, [] { cmdLogData_Click(); });
    QObject::connect(f.cmbDevice, &ComboList::Click, &cmbDevice_Click);
    QObject::connect(f.cmbTempRes, &ComboList::Click, &cmbTempRes_Click);
    QObject::connect(f.cmbShutDown, &ComboList::Click, &cmbShutDown_Click);
    QObject::connect(f.cmbIntMode, &ComboList::Click, &cmbIntMode_Click);
    QObject::connect(f.cmbAlertPolarity, &ComboList::Click, &cmbAlertPolarity_Click);
    QObject::connect(f.cmbFaultQueue, &ComboList::Click, &cmbFaultQueue_Click);
    QObject::connect(f.cmbOneShot, &ComboList::Click, &cmbOneShot_Click);
    QObject::connect(f.cmbSMBusAlert, &ComboList::Click, &cmbSMBusAlert_Click);
    QObject::connect(f.sldTHYST, &GSlider::Changed, &sldTHYST_Changed);
    QObject::connect(f.sldTHYST, &GSlider::Finished, &sldTHYST_Finished);
    QObject::connect(f.sldTOS, &GSlider::Changed, &sldTOS_Changed);
    QObject::connect(f.sldTOS, &GSlider::Finished, &sldTOS_Finished);

    // The Registers tab. Its watch follows the board library's calls and makes no transfer.
    InstallRegisterWatch(f);
    SetAfterRefresh(&Registers_AfterRefresh);
    const RegistersPage& r = *f.Registers;
    QObject::connect(f.SSTab1, &QTabWidget::currentChanged, [] { SSTab1_Click(); });
    QObject::connect(r.tblRegisters, &QTableWidget::itemChanged, [](QTableWidgetItem* item) {
        tblRegisters_Edited(item->row(), item->column());
    });
    QObject::connect(r.cmdScan, &QPushButton::clicked, [] { cmdScan_Click(); });
    QObject::connect(r.lstScan, &QListWidget::currentRowChanged, [] { lstScan_Click(); });
    QObject::connect(r.cmdUseDevice, &QPushButton::clicked, [] { cmdUseDevice_Click(); });
    QObject::connect(r.cmdMonitorPause, &QPushButton::clicked, [] { cmdMonitorPause_Click(); });
    QObject::connect(r.cmdMonitorClear, &QPushButton::clicked, [] { cmdMonitorClear_Click(); });
    QObject::connect(r.cmdMonitorCopy, &QPushButton::clicked, [] { cmdMonitorCopy_Click(); });
}

void Form_Load() {
    frmMain& f = *frmMain::Instance();
    SetTicksEnabled(false);

    BoardBringUp();

    App().ResolutionIndex = 0;
    App().LogIntervalMs = 250;
    f.txtLogInterval->setText(QStringLiteral("250"));

    // Raises cmbDevice_Click at once: title, sliders and panel of the RQ561.
    f.cmbDevice->SetText(f.cmbDevice->Item(0));

    f.cmbDevice->setEnabled(App().LM75Present);
    f.Label15->setEnabled(f.cmbDevice->isEnabled());

    RefreshSetpointSliders();
    RefreshConfigPanel();

    SetTicksEnabled(true);
}
