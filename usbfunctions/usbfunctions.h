#pragma once

// The evaluation board library: the two calls the program makes to reach the board.
// The transport behind them is chosen by the environment variable RQ561_BOARD, read by this
// library only: unset, empty or "sim" is the simulated board (settings in RQ561_SIM, see
// sim/simsettings.h); "i2c:/dev/i2c-N[,...]" a Linux I2C adapter; "usb[:VID:PID][,...]" the
// evaluation board on the USB (see usb/usbboard.h and usb/README.md); anything else makes
// LoadFirmWare fail with a one-line diagnostic. RQ561_BOARD and RQ561_SIM are read when
// LoadFirmWare first needs a transport (again after a refused value, and after
// usbfn::ResetLibraryForTest). Not thread-safe: the program calls from one thread.
//
// Transfer trace: when RQ561_TRACE (read at the first call of either function) names a file,
// every call appends one line and flushes it:
//   LoadFirmWare <path> -> <result>
//   VendorIORequest <request> <value> <index> <direction> <length> -> <result>[ xx ...]
// in decimal as passed; after a successful read each byte delivered follows as " xx" (lower-case
// hex). A path with no 0 within its 513-byte buffer is written as <unterminated>.

#include <cstdint>

// Loads the board's firmware from a NUL-terminated path of 8-bit characters; the 0 must lie
// within the first 513 bytes. Negative: the download failed (a one-line diagnostic goes to
// standard error); 0 or more: ok. Until a load succeeds every VendorIORequest fails.
int16_t LoadFirmWare(const char* path);

// One vendor request. direction 1: read `length` bytes into buffer; direction 0: the request,
// value and index carry the whole command. 0: success; anything else: failure.
int16_t VendorIORequest(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                        uint16_t length, uint8_t* buffer);

// Why `board`, a value for RQ561_BOARD, names no transport this library has, as one line
// without its line end; "" when it names one. Checks the text only: nothing is opened. The text
// stays valid until the next call.
const char* BoardNameProblem(const char* board);

// Why the last LoadFirmWare or VendorIORequest call failed, as the one line it wrote to
// standard error (without the line end); "" when that call wrote none. The text stays valid
// until the next call of either function.
const char* LastDiagnostic();

// In-process transfer subscription, beside the trace: one observer, called on the caller's
// thread after every call of either function has finished, with what was passed and returned.
// Without an observer a call costs one pointer test more. The record and its pointers are valid
// only during the callback; the observer must not call back into this library.
enum UsbCallKind { UsbCallLoadFirmWare = 0, UsbCallVendorIORequest = 1 };

struct UsbCallRecord {
    int kind;          // UsbCallKind
    const char* path;  // LoadFirmWare: the path as passed (may be NULL or unterminated)
    uint16_t request;  // VendorIORequest: the arguments as passed
    int32_t value;
    int32_t index;
    uint16_t direction;
    uint16_t length;
    const uint8_t* buffer;  // after a successful read: the bytes delivered
    int16_t result;
};

typedef void (*UsbCallObserver)(const UsbCallRecord* record, void* context);

// Installs the observer (NULL removes it); replaces any earlier one.
void SetUsbCallObserver(UsbCallObserver observer, void* context);
