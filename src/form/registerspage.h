#pragma once

#include <QVector>
#include <QWidget>

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class ComboList;

// The controls of the "Registers" tab, each under its own name (also its objectName), laid
// out on the tab's area. No behaviour: the handlers in src/registers drive them.
class RegistersPage : public QObject {
    Q_OBJECT
public:
    explicit RegistersPage(QWidget* area);

    // Rows of tblRegisters, in pointer order, and its columns.
    enum Column { ColPointer, ColName, ColRaw, ColDecoded, ColumnCount };

    QLabel* lblRegisters = nullptr;
    QTableWidget* tblRegisters = nullptr;
    QLabel* lblRegisterError = nullptr;
    QLabel* lblOSOutput = nullptr;

    QGroupBox* fraScan = nullptr;
    QPushButton* cmdScan = nullptr;
    QLabel* lblScanResults = nullptr;
    QListWidget* lstScan = nullptr;
    QLabel* lblScanType = nullptr;
    ComboList* cmbScanType = nullptr;
    QPushButton* cmdUseDevice = nullptr;

    QLabel* lblMonitor = nullptr;
    QPlainTextEdit* txtMonitor = nullptr;
    QPushButton* cmdMonitorPause = nullptr;
    QPushButton* cmdMonitorClear = nullptr;
    QPushButton* cmdMonitorCopy = nullptr;

    // Keyboard order of the tab's controls.
    QVector<QWidget*> TabOrder() const;
};
