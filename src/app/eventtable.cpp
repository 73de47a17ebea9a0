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
#include "measure/tickwaker.h"
#include "registers/registers.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

namespace {

// Every user event goes through the tick waker: it can start logging, change the interval or
// hold the thread, each of which moves the next tick that has work to do.
template <typename Handler>
auto AsEvent(TickWaker* waker, Handler handler) {
    return [waker, handler](auto&&...) {
        TickWaker::Event event(*waker);
        handler();
    };
}

}  // namespace

void ConnectEventTable(frmMain& f) {
    SetFatalPresenter(&ShowFatalBox);
    TickWaker* w = TickWaker::Attach(f.tmrMain);
    QObject::connect(f.cmdOneShot, &QPushButton::clicked, w, AsEvent(w, &cmdOneShot_Click));
    QObject::connect(f.cmdLogData, &QPushButton::clicked, w, AsEvent(w, &cmdLogData_Click));
    QObject::connect(f.cmbDevice, &ComboList::Click, w, AsEvent(w, &cmbDevice_Click));
    QObject::connect(f.cmbTempRes, &ComboList::Click, w, AsEvent(w, &cmbTempRes_Click));
    QObject::connect(f.cmbShutDown, &ComboList::Click, w, AsEvent(w, &cmbShutDown_Click));
    QObject::connect(f.cmbIntMode, &ComboList::Click, w, AsEvent(w, &cmbIntMode_Click));
    QObject::connect(f.cmbAlertPolarity, &ComboList::Click, w, AsEvent(w, &cmbAlertPolarity_Click));
    QObject::connect(f.cmbFaultQueue, &ComboList::Click, w, AsEvent(w, &cmbFaultQueue_Click));
    QObject::connect(f.cmbOneShot, &ComboList::Click, w, AsEvent(w, &cmbOneShot_Click));
    QObject::connect(f.cmbSMBusAlert, &ComboList::Click, w, AsEvent(w, &cmbSMBusAlert_Click));
    QObject::connect(f.sldTHYST, &GSlider::Changed, w, AsEvent(w, &sldTHYST_Changed));
    QObject::connect(f.sldTHYST, &GSlider::Finished, w, AsEvent(w, &sldTHYST_Finished));
    QObject::connect(f.sldTOS, &GSlider::Changed, w, AsEvent(w, &sldTOS_Changed));
    QObject::connect(f.sldTOS, &GSlider::Finished, w, AsEvent(w, &sldTOS_Finished));

    // The Registers tab. Its watch follows the board library's calls and makes no transfer.
    InstallRegisterWatch(f);
    SetAfterRefresh(&Registers_AfterRefresh);
    const RegistersPage& r = *f.Registers;
    QObject::connect(f.SSTab1, &QTabWidget::currentChanged, w, AsEvent(w, &SSTab1_Click));
    QObject::connect(r.tblRegisters, &QTableWidget::itemChanged, w, [w](QTableWidgetItem* item) {
        TickWaker::Event event(*w);
        tblRegisters_Edited(item->row(), item->column());
    });
    QObject::connect(r.cmdScan, &QPushButton::clicked, w, AsEvent(w, &cmdScan_Click));
    QObject::connect(r.lstScan, &QListWidget::currentRowChanged, w, AsEvent(w, &lstScan_Click));
    QObject::connect(r.cmdUseDevice, &QPushButton::clicked, w, AsEvent(w, &cmdUseDevice_Click));
    QObject::connect(r.cmdMonitorPause, &QPushButton::clicked, w,
                     AsEvent(w, &cmdMonitorPause_Click));
    QObject::connect(r.cmdMonitorClear, &QPushButton::clicked, w,
                     AsEvent(w, &cmdMonitorClear_Click));
    QObject::connect(r.cmdMonitorCopy, &QPushButton::clicked, w, AsEvent(w, &cmdMonitorCopy_Click));
}

void Form_Load() {
    frmMain& f = *frmMain::Instance();
    SetTicksEnabled(false);

    BoardBringUp();

    App().ResolutionIndex = 0;
    App().LogIntervalMs = 250;
    f.txtLogInterval->setText(QStringLiteral("250"));
    f.cmbLogFormat->SetText(f.cmbLogFormat->Item(0));  // Classic: the log as it always was

    // Raises cmbDevice_Click at once: title, sliders and panel of the RQ561.
    f.cmbDevice->SetText(f.cmbDevice->Item(0));

    f.cmbDevice->setEnabled(App().LM75Present);
    f.Label15->setEnabled(f.cmbDevice->isEnabled());

    RefreshSetpointSliders();
    RefreshConfigPanel();

    SetTicksEnabled(true);
}
