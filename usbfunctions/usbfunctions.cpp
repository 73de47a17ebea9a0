#include "usbfunctions/usbfunctions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>

#include "usbfunctions/diagnostic.h"
#include "usbfunctions/i2cdev/i2cdev.h"
#include "usbfunctions/sim/simboard.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usb/usbboard.h"

namespace usbfn {

namespace {

// The library's whole state. Plain pointers and flags, so nothing runs at program exit: the
// trace is flushed line by line and the transport holds nothing that needs closing.
Transport* g_transport = nullptr;
std::FILE* g_trace = nullptr;
bool g_traceChecked = false;
UsbCallObserver g_observer = nullptr;
void* g_observerContext = nullptr;

// The callers' path buffer holds 513 bytes.
constexpr std::size_t PathBufferSize = 513;

// The last diagnostic line, cut at the buffer's length.
char g_lastDiagnostic[1024] = "";

// Collects characters up to each line end and hands the line to Report.
class ReportBuffer final : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (traits_type::to_char_type(c) == '\n') {
            Report(line_);
            line_.clear();
        } else {
            line_ += traits_type::to_char_type(c);
        }
        return c;
    }

private:
    std::string line_;
};

void OpenTraceOnce() {
    if (g_traceChecked) return;
    g_traceChecked = true;
    const char* path = std::getenv("RQ561_TRACE");
    if (path == nullptr || *path == '\0') return;
    // Without blocking: a FIFO nobody reads would hold the program before its window appears.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    const int openError = errno;
    struct stat st {};
    // A FIFO without a reader refuses the open (ENXIO); a device opens. Neither is a trace file.
    if (fd >= 0 ? fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
                : openError == ENXIO && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        Report("RQ561_TRACE: '" + OneLine(path) + "' is not a regular file; no trace is written");
        if (fd >= 0) close(fd);
        return;
    }
    if (fd < 0) {
        Report("RQ561_TRACE: cannot open '" + OneLine(path) +
               "' for appending: " + std::strerror(openError));
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    g_trace = fdopen(fd, "a");
    if (g_trace == nullptr) close(fd);
}

// A board text read: which transport it names and that transport's settings, or the one-line
// reason it names none. The cli checks its --board with the same reading the library builds from.
struct BoardText {
    enum Kind { Sim, I2cDev, Usb } kind = Sim;
    I2cDevSettings i2c;
    UsbBoardSettings usb;
    std::string error;  // empty when the text is good
};

BoardText ReadBoardText(const std::string& name) {
    BoardText t;
    if (name.empty() || name == "sim") {
        t.kind = BoardText::Sim;
    } else if (name.rfind("i2c:", 0) == 0) {
        t.kind = BoardText::I2cDev;
        if (!ParseI2cDevBoardText(name.substr(4), t.i2c, t.error)) t.error = OneLine(t.error);
    } else if (name == "usb" || name.rfind("usb:", 0) == 0 || name.rfind("usb,", 0) == 0) {
        t.kind = BoardText::Usb;
        if (!ParseUsbBoardText(name.substr(3), t.usb, t.error)) t.error = OneLine(t.error);
    } else {
        t.error = "unknown transport '" + OneLine(name) + "' (use sim, usb or i2c:/dev/i2c-N)";
    }
    return t;
}

// The transport RQ561_BOARD names, or nullptr after a one-line diagnostic.
Transport* MakeTransport() {
    const char* board = std::getenv("RQ561_BOARD");
    const BoardText text = ReadBoardText(board != nullptr ? board : "");
    if (!text.error.empty()) {
        Report("RQ561_BOARD: " + text.error);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<Transport> made;
    switch (text.kind) {
        case BoardText::Sim: {
            const char* sim = std::getenv("RQ561_SIM");
            made = MakeSimBoard(sim != nullptr ? sim : "", error);
            if (!made) Report(OneLine(error));
            break;
        }
        case BoardText::I2cDev:
            made = MakeI2cDevTransport(text.i2c, MakeLinuxSmbusAdapter(), ReportStream());
            break;
        case BoardText::Usb:
            if (auto link = MakeLibusbLink(error)) {
                made = MakeUsbTransport(text.usb, std::move(link), ReportStream());
            } else {
                Report("RQ561 board: " + OneLine(error));
            }
            break;
    }
    return made.release();
}

}  // namespace

void Report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::snprintf(g_lastDiagnostic, sizeof g_lastDiagnostic, "%s", line.c_str());
}

std::ostream& ReportStream() {
    // Never destroyed, like the rest of the library's state.
    static std::ostream* const stream = new std::ostream(new ReportBuffer);
    return *stream;
}

void ResetLibraryForTest() {
    delete g_transport;
    g_transport = nullptr;
    if (g_trace != nullptr) std::fclose(g_trace);
    g_trace = nullptr;
    g_traceChecked = false;
    g_lastDiagnostic[0] = '\0';
}

Transport* ActiveTransportForTest() { return g_transport; }

SimBoard* ActiveSimBoardForTest() { return dynamic_cast<SimBoard*>(g_transport); }

}  // namespace usbfn

void SetUsbCallObserver(UsbCallObserver observer, void* context) {
    usbfn::g_observer = observer;
    usbfn::g_observerContext = context;
}

int16_t LoadFirmWare(const char* path) {
    using namespace usbfn;
    g_lastDiagnostic[0] = '\0';
    OpenTraceOnce();
    const std::size_t pathLength = path != nullptr ? strnlen(path, PathBufferSize) : 0;
    const bool terminated = path != nullptr && pathLength < PathBufferSize;

    int16_t result = -1;
    if (!terminated) {
        Report(std::string("LoadFirmWare: ") +
               (path == nullptr ? "no path" : "path not terminated within 513 bytes"));
    } else {
        if (g_transport == nullptr) g_transport = MakeTransport();
        if (g_transport != nullptr) result = g_transport->LoadFirmware(path);
    }

    if (g_trace != nullptr) {
        std::fputs("LoadFirmWare ", g_trace);
        if (path == nullptr) {
            std::fputs("<null>", g_trace);
        } else if (!terminated) {
            std::fputs("<unterminated>", g_trace);
        } else {
            // A line break in the install path must not split the line.
            std::fputs(OneLine(std::string_view(path, pathLength)).c_str(), g_trace);
        }
        std::fprintf(g_trace, " -> %d\n", result);
        std::fflush(g_trace);
    }
    if (g_observer != nullptr) {
        const UsbCallRecord record{UsbCallLoadFirmWare, path, 0, 0, 0, 0, 0, nullptr, result};
        g_observer(&record, g_observerContext);
    }
    return result;
}

int16_t VendorIORequest(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                        uint16_t length, uint8_t* buffer) {
    using namespace usbfn;
    g_lastDiagnostic[0] = '\0';
    OpenTraceOnce();
    const int16_t result = g_transport != nullptr ? g_transport->VendorIO(request, value, index,
                                                                          direction, length, buffer)
                                                  : int16_t{-1};

    if (g_trace != nullptr) {
        std::fprintf(g_trace, "VendorIORequest %u %d %d %u %u -> %d", request, value, index,
                     direction, length, result);
        if (result == 0 && direction == 1 && buffer != nullptr) {
            for (uint16_t i = 0; i < length; ++i) std::fprintf(g_trace, " %02x", buffer[i]);
        }
        std::fputc('\n', g_trace);
        std::fflush(g_trace);
    }
    if (g_observer != nullptr) {
        const UsbCallRecord record{UsbCallVendorIORequest,
                                   nullptr,
                                   request,
                                   value,
                                   index,
                                   direction,
                                   length,
                                   buffer,
                                   result};
        g_observer(&record, g_observerContext);
    }
    return result;
}

const char* LastDiagnostic() { return usbfn::g_lastDiagnostic; }

const char* BoardNameProblem(const char* board) {
    static std::string problem;
    problem = usbfn::ReadBoardText(board != nullptr ? board : "").error;
    return problem.c_str();
}
