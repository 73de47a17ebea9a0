#pragma once

#include <QWidget>

class QTabWidget;
class QLabel;
class QGroupBox;
class QPushButton;
class QLineEdit;
class QTimer;
class StripChart;
class ComboList;
class GSlider;
class UpDown;
class CommonDialog;
class RegistersPage;
class ExtraTraces;

// The program's only window, with every control of the layout under its own name (also its
// objectName). It creates and lays out the controls only; the event table that connects
// them to the handlers lives in src/app.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The window the handlers work on; nullptr when none exists.
    static frmMain* Instance();

    QTabWidget* SSTab1 = nullptr;

    // Tab 0, "General"
    QLabel* Image2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

    // Tab 1, "Graph"
    QGroupBox* Frame2 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label3 = nullptr;
    GSlider* sldTHYST = nullptr;
    GSlider* sldTOS = nullptr;
    QPushButton* cmdOneShot = nullptr;
    StripChart* Strip2 = nullptr;
    ExtraTraces* Strip2Traces = nullptr;  // the sensors Strip2 shows beside the selected one
    QTimer* tmrMain = nullptr;

    // Tab 2, "Settings"
    QGroupBox* Frame7 = nullptr;
    QLabel* Label9 = nullptr;
    ComboList* cmbIntMode = nullptr;
    QLabel* Label8 = nullptr;
    ComboList* cmbShutDown = nullptr;
    QLabel* Label10 = nullptr;
    ComboList* cmbAlertPolarity = nullptr;
    QLabel* Label13 = nullptr;
    ComboList* cmbSMBusAlert = nullptr;
    QLabel* Label11 = nullptr;
    ComboList* cmbOneShot = nullptr;
    QLabel* Label12 = nullptr;
    ComboList* cmbFaultQueue = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label15 = nullptr;
    ComboList* cmbDevice = nullptr;
    QLabel* Label14 = nullptr;
    ComboList* cmbTempRes = nullptr;
    QPushButton* cmdLogData = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* txtLogInterval = nullptr;
    UpDown* UpDown1 = nullptr;
    QLabel* Label17 = nullptr;
    ComboList* cmbLogFormat = nullptr;
    CommonDialog* CommonDialog1 = nullptr;

    // Tab 3, "Registers": its controls live on the page.
    RegistersPage* Registers = nullptr;
    static constexpr int RegistersTab = 3;

    // The two time stamps of the sampling timer, seconds since midnight.
    double LastRefreshTime = 0.0;
    double LastLogTime = 0.0;

protected:
    // The tab control fills the window and the chart takes up what the window grows by; the
    // other controls keep their places. The designed size is the smallest.
    void resizeEvent(QResizeEvent* event) override;
};
