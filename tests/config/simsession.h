#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

#include "fatalexit.h"

class frmMain;

// One in-process run on the simulated board: the board library, the board link and AppState
// start afresh, the firmware is loaded, the bus enabled, the RQ561 selected, and a window
// created. Transfers are recorded in a trace file that Transfers() reads back.
class SimSession {
public:
    explicit SimSession(const QByteArray& simSettings);
    ~SimSession();
    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;

    bool Ready() const { return ready_; }
    frmMain& Form() { return *form_; }

    // Connects the lists and sliders to their handlers, as the window's event table does.
    void ConnectConfigHandlers();

    // The vendor requests made since the previous call (or since the bring-up), one trace line
    // each: "VendorIORequest <request> <value> <index> <direction> <length> -> <result>[ xx..]".
    QStringList Transfers();

    // Messages shown by FatalError, in order.
    const QStringList& FatalMessages() const { return fatalMessages_; }

private:
    QTemporaryDir dir_;
    QString tracePath_;
    qsizetype traceRead_ = 0;
    std::unique_ptr<frmMain> form_;
    QStringList fatalMessages_;
    bool ready_ = false;
};

// Trace lines of the register operations, for comparing with Transfers().
QString ByteReadLine(int address, int reg, int byte);
QString WordReadLine(int address, int reg, int msb, int lsb);
QString ByteWriteLine(int address, int reg, int data);
QString WordWriteLine(int address, int reg, int word);
