#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The board link: one vendor request per register operation. A failed transfer never returns
// to the caller: it goes to FatalError, which reports it and ends the program.

int16_t ReadRegisterByte(int32_t address, int32_t reg);  // 0..255
// word / 16, rounded, 0..4096; a temperature or setpoint word of 0xFFFF (nobody answered) is a
// failed transfer.
int32_t ReadRegisterWord(int32_t address, int32_t reg);
// The same single transfer and check as ReadRegisterWord, returning the word as it crossed
// the bus.
uint16_t ReadRegisterRawWord(int32_t address, int32_t reg);
// The same single transfer, for a sensor the program can do without: a word of 0xFFFF (nobody
// answered) is empty instead of fatal. A failed transfer is still fatal.
std::optional<uint16_t> ReadRegisterWordIfAnswered(int32_t address, int32_t reg);
void WriteRegisterByte(int32_t address, int32_t reg, int32_t data);  // data above 255 sent as 255
void WriteRegisterWord(int32_t address, int32_t reg, int32_t word);

// Waits at least `milliseconds`, measured on the monotonic clock; handles no window events.
void Delay(float milliseconds);

// Codes of FatalError and their messages.
constexpr int16_t ErrFirmware = 0;
constexpr int16_t ErrInitialConnection = 2;
constexpr int16_t ErrCommunications = 3;
QString FatalErrorMessage(int16_t code);

// What a fatal error tells the user. The front end decides how: a window shows a message box,
// a command line prints it.
struct FatalNotice {
    QString title;
    QString text;
    // Why, when known: the board library's diagnostic, or the address that did not answer.
    // Empty otherwise. A window shows it below the text.
    QString detail;
};
using FatalPresenter = std::function<void(const FatalNotice& notice)>;

// Installed once by the front end before the bring-up. Without one, the notice goes to standard
// error as "title: text". An empty function uninstalls it.
void SetFatalPresenter(FatalPresenter presenter);

// Hands the code's message to the presenter, with the board library's last diagnostic as the
// detail, then ends the program with status 1.
[[noreturn]] void FatalError(int16_t code);
// The same with a detail of the caller's own (used when the library has nothing to say).
[[noreturn]] void FatalError(int16_t code, const QString& detail);

// True from the moment FatalError starts: nothing may talk to the board any more.
bool FatalErrorStarted();

// Start-up: firmware download, bus enable with retries, the two probes. Sets DeviceAddress
// and LM75Present; on any failure it does not return.
void BoardBringUp();
// The start-up without its probes, for a caller that needs no RQ561 at 0x48 (a bus scan).
void BoardLinkUp();
// The start-up's probe of one address: the temperature register's high byte, and when that
// reads 255, the configuration register too. False only when both read 255.
bool DeviceAnswers(int32_t address);
// Loads RQ561FW.hex from the executable's folder, or, when it is not there, from the installed
// data folder (../share/rq561 from there: /usr/share/rq561 in the package); why a path cannot be
// used goes to standard error as one line.
int16_t DownloadFirmware();
// Fills PathBuffer with the path's bytes, as the file system spells them, and a closing 0.
// Returns false, leaving the buffer untouched, when the path holds a 0 byte or does not fit.
bool StringToBytes(const QByteArray& path);

constexpr int PathBufferSize = 513;
const std::array<uint8_t, PathBufferSize>& PathBufferForTest();

// Test seams.
// The end of the program, instead of the default _Exit(1) after the box. A test may throw from
// it; if it returns, FatalError still ends the process with status 1.
void SetFatalExitForTest(std::function<void(int16_t code)> fn);
// The folder the firmware file is looked for in (default: the executable's folder).
void SetProgramFolderForTest(const QString& folder);
// Forget a started fatal error and clear the buffers (between in-process tests).
void ResetBoardLinkForTest();
