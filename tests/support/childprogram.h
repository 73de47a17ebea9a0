#pragma once

#include <QString>
#include <QVariantMap>
#include <cstdint>

#include "childrun.h"

class SimSession;

// A session in a child process of RunInChild, built with fatalThrows off, reporting to the
// parent through ChildData():
//   messages, titles     the fatal-error boxes shown (text, title), in order
//   atFailure            ProgramSnapshot() when the first box opened
//   exitCode, atExit     the code FatalError ends with and ProgramSnapshot() at that moment
//   visibleAtExit        whether the window was still visible then
//   logMessages          the logger's boxes
// The box is modal and runs its own event loop, so while it is open the window's timer keeps
// ticking for BoxOpenSeconds of the test clock. FatalError then ends the child as it ends the
// program.
void ReportToParent(SimSession& session);
constexpr double BoxOpenSeconds = 1.0;

// Everything a statement of the program may leave behind that the user or the board can see:
// shared state, controls, chart, log file (the one the dialog answers), sensor registers and
// the clock.
QVariantMap ProgramSnapshot(SimSession& session);

// Register transfers the simulated board has carried out (fail_after counts these); -1 when
// no simulated board is active.
qint64 SimTransfers();

// The parent's side: the child ended as the program does after a fatal error: exit status 1
// after exactly one box, titled "RQ561", with `message`, FatalError's code `code`, and the
// window closed by then.
void ExpectFatalEnd(const ChildOutcome& outcome, int16_t code, const QString& message);
