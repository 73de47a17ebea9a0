// The transfer trace: one line per call, appended and flushed at once.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "fifounblock.h"
#include "testsupport.h"

namespace {

using namespace testsupport;

// Each test gets a fresh library on the simulated board, tracing into trace.txt in its own
// temporary folder.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        trace_ = dir_.Path("trace.txt");
        SetEnv("RQ561_BOARD", "sim");
        SetEnv("RQ561_SIM", "temp_word=0x1910,lm75=off");
        SetEnv("RQ561_TRACE", trace_);
        // Reset after setting the variables: the trace file is picked at the first call after a
        // reset, not when RQ561_TRACE changes.
        usbfn::ResetLibraryForTest();
    }
    void TearDown() override {
        usbfn::ResetLibraryForTest();
        UnsetEnv("RQ561_TRACE");
    }

    // The trace's last line, read while the library still holds the file open.
    std::string LastLine() const {
        std::string text = ReadText(trace_);
        // No trailing newline means the last line is not yet complete on disk, so an unflushed
        // write fails the comparison.
        if (text.empty() || text.back() != '\n') return "<no complete line>";
        text.pop_back();
        // With one line rfind gives npos, which plus one wraps to 0 and yields the whole text.
        return text.substr(text.rfind('\n') + 1);
    }

    TempDir dir_;
    std::string trace_;
};

TEST_F(TraceTest, OneLinePerCallFlushedAtOnce) {
    const std::string missing = dir_.Path("missing.hex");
    const std::string firmware = FirmwarePath();
    uint8_t scratch = 0;
    uint8_t buf[2] = {0, 0};
    struct Step {
        std::function<void()> call;
        std::string line;
    };
    // Expected lines give the arguments as passed, with value and index in signed decimal (0x2001
    // shows as 8193), then the result, and for a successful read the bytes in hex. Calls before
    // LoadFirmWare fail with -1, and a read before the 221 request fails with -14. The lowest
    // int32 is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    const Step steps[] = {
        {[&] { VendorIORequest(221, 48, 51, 0, 0, &scratch); },
         "VendorIORequest 221 48 51 0 0 -> -1"},
        {[&] { LoadFirmWare(missing.c_str()); }, "LoadFirmWare " + missing + " -> -1"},
        {[&] { LoadFirmWare(firmware.c_str()); }, "LoadFirmWare " + firmware + " -> 0"},
        {[&] { VendorIORequest(223, 72, 0, 1, 2, buf); }, "VendorIORequest 223 72 0 1 2 -> -14"},
        {[&] { VendorIORequest(221, 48, 51, 0, 0, &scratch); },
         "VendorIORequest 221 48 51 0 0 -> 0"},
        {[&] { VendorIORequest(223, 72, 0, 1, 2, buf); },
         "VendorIORequest 223 72 0 1 2 -> 0 19 10"},
        {[&] { VendorIORequest(222, 72, 0, 1, 1, buf); }, "VendorIORequest 222 72 0 1 1 -> 0 19"},
        {[&] { VendorIORequest(222, 73, 0, 1, 1, buf); }, "VendorIORequest 222 73 0 1 1 -> 0 ff"},
        {[&] { VendorIORequest(223, 79, 2, 1, 2, buf); },
         "VendorIORequest 223 79 2 1 2 -> 0 ff ff"},
        {[&] { VendorIORequest(222, 72, 0x2001, 0, 0, &scratch); },
         "VendorIORequest 222 72 8193 0 0 -> 0"},
        {[&] { VendorIORequest(223, 841, -2560, 0, 0, &scratch); },
         "VendorIORequest 223 841 -2560 0 0 -> 0"},
        {[&] { VendorIORequest(222, 72, 0, 1, 2, buf); }, "VendorIORequest 222 72 0 1 2 -> -12"},
        {[&] { VendorIORequest(65535, -1, -2147483647 - 1, 65535, 65535, buf); },
         "VendorIORequest 65535 -1 -2147483648 65535 65535 -> -12"},
    };
    std::string all;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        s.call();
        // Checked before the next call, so each line must be on disk when its call returns.
        EXPECT_EQ(LastLine(), s.line);
        all += s.line + "\n";
    }
    EXPECT_EQ(ReadText(trace_), all);
}

TEST_F(TraceTest, AppendsToAnExistingFile) {
    // A line already in trace.txt must survive; the trace adds after it.
    dir_.File("trace.txt", "earlier run\n");
    uint8_t scratch = 0;
    VendorIORequest(221, 48, 51, 0, 0, &scratch);
    EXPECT_EQ(ReadText(trace_), "earlier run\nVendorIORequest 221 48 51 0 0 -> -1\n");
}

TEST_F(TraceTest, UnterminatedPathIsMarked) {
    // The buffer has no zero byte anywhere, so the path has no end; the trace shows a marker in
    // its place.
    char buffer[513];
    std::memset(buffer, 'p', sizeof buffer);
    EXPECT_LT(LoadFirmWare(buffer), 0);
    EXPECT_EQ(LastLine(), "LoadFirmWare <unterminated> -> -1");
}

// A line break or other control character in the path is escaped, so each call stays one line.
TEST_F(TraceTest, ControlCharactersInThePathAreEscaped) {
    // The control characters sit in a folder that was never created, so the load fails; the line
    // shows them as \n, \t and \x01.
    const std::string path = dir_.Path("a\nb\tc\x01/RQ561FW.hex");
    ::testing::internal::CaptureStderr();
    EXPECT_LT(LoadFirmWare(path.c_str()), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(trace_),
              "LoadFirmWare " + dir_.Path("a\\nb\\tc\\x01/RQ561FW.hex") + " -> -1\n");
}

TEST_F(TraceTest, UnknownBoardIsTracedToo) {
    // The unknown board is still traced, to the file SetUp named.
    SetEnv("RQ561_BOARD", "xyz");
    usbfn::ResetLibraryForTest();
    ::testing::internal::CaptureStderr();
    LoadFirmWare("RQ561FW.hex");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastLine(), "LoadFirmWare RQ561FW.hex -> -1");
}

TEST_F(TraceTest, TraceFileIsChosenAtTheFirstCallUntilReset) {
    uint8_t scratch = 0;
    VendorIORequest(221, 48, 51, 0, 0, &scratch);
    const std::string second = dir_.Path("second.txt");
    SetEnv("RQ561_TRACE", second);
    // Still traced to trace.txt: the file was picked at the first call and stays until a reset.
    VendorIORequest(221, 48, 51, 0, 0, &scratch);
    EXPECT_EQ(ReadText(trace_),
              "VendorIORequest 221 48 51 0 0 -> -1\n"
              "VendorIORequest 221 48 51 0 0 -> -1\n");
    usbfn::ResetLibraryForTest();
    // The reset makes this call read RQ561_TRACE again, so it starts second.txt.
    VendorIORequest(221, 48, 51, 0, 0, &scratch);
    EXPECT_EQ(ReadText(second), "VendorIORequest 221 48 51 0 0 -> -1\n");
}

TEST_F(TraceTest, NoTraceWithoutTheVariableAndAnUnwritableOneIsReported) {
    UnsetEnv("RQ561_TRACE");
    usbfn::ResetLibraryForTest();
    ASSERT_EQ(LoadFirmWare(FirmwarePath()), 0);
    // No file was created; ReadText of a missing file is empty.
    EXPECT_TRUE(ReadText(trace_).empty());

    SetEnv("RQ561_TRACE", dir_.Path("no/such/dir/trace.txt"));
    usbfn::ResetLibraryForTest();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadFirmWare(FirmwarePath()), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind from position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(err.rfind("RQ561_TRACE: cannot open", 0), 0u) << err;
    uint8_t scratch = 0;
    // An unopenable trace is reported, but the calls still succeed.
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
}

// A FIFO or a device is no trace file: refused at once with one line, never waited on.
TEST_F(TraceTest, FifoOrDeviceIsRefusedWithoutBlocking) {
    const std::string fifo = dir_.Path("trace.fifo");
    // Opening a FIFO for writing can block until a reader appears; /dev/null covers the device
    // case.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        SetEnv("RQ561_TRACE", path);
        usbfn::ResetLibraryForTest();
        FifoUnblocker guard(path);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadFirmWare(FirmwarePath()), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(guard.Finish()) << "the trace's open waited for a reader";
        EXPECT_EQ(err, "RQ561_TRACE: '" + path + "' is not a regular file; no trace is written\n");
        uint8_t scratch = 0;
        EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
        // Reset so the next path is read at its first call.
        usbfn::ResetLibraryForTest();
    }
}

}  // namespace

// The in-process subscription sees every call as the trace does, and changes neither the
// trace nor what the calls return.
namespace observed {

std::string lines;

// Rebuilds trace text from each record, counting calls in the int that context points to. Read
// results get their bytes in two-digit hex only on success with direction 1.
void Record(const UsbCallRecord* r, void* context) {
    *static_cast<int*>(context) += 1;
    char text[128];
    if (r->kind == UsbCallLoadFirmWare) {
        std::snprintf(text, sizeof text, "LoadFirmWare %s -> %d\n", r->path, r->result);
    } else {
        std::snprintf(text, sizeof text, "VendorIORequest %u %d %d %u %u -> %d", r->request,
                      r->value, r->index, r->direction, r->length, r->result);
    }
    lines += text;
    if (r->kind == UsbCallVendorIORequest) {
        if (r->result == 0 && r->direction == 1) {
            for (int i = 0; i < r->length; ++i) {
                std::snprintf(text, sizeof text, " %02x", r->buffer[i]);
                lines += text;
            }
        }
        lines += "\n";
    }
}

}  // namespace observed

TEST_F(TraceTest, ObserverSeesWhatTheTraceSeesAndChangesNothing) {
    const std::string firmware = FirmwarePath();
    auto run = [&](std::vector<int16_t>& results) {
        // The run resets first, so the observer set before it must survive ResetLibraryForTest to
        // count six calls.
        usbfn::ResetLibraryForTest();
        uint8_t scratch = 0;
        uint8_t buf[2] = {0, 0};
        results.push_back(LoadFirmWare(firmware.c_str()));
        results.push_back(VendorIORequest(221, 48, 51, 0, 0, &scratch));
        results.push_back(VendorIORequest(223, 72, 0, 1, 2, buf));
        results.push_back(VendorIORequest(222, 73, 0, 1, 1, buf));
        results.push_back(VendorIORequest(222, 72, 0x0201, 0, 0, &scratch));
        results.push_back(VendorIORequest(222, 72, 0, 1, 2, buf));
    };
    std::vector<int16_t> plain;
    run(plain);
    const std::string plainTrace = ReadText(trace_);

    // Removed so the watched run writes a fresh file, which can be compared whole with the text of
    // the plain run.
    std::filesystem::remove(trace_);
    int calls = 0;
    observed::lines.clear();
    SetUsbCallObserver(&observed::Record, &calls);
    std::vector<int16_t> watched;
    run(watched);
    SetUsbCallObserver(nullptr, nullptr);

    EXPECT_EQ(calls, 6);
    EXPECT_EQ(watched, plain);
    EXPECT_EQ(ReadText(trace_), plainTrace);
    EXPECT_EQ(observed::lines, plainTrace);

    // Removed: no further calls reach it.
    uint8_t buf[2] = {0, 0};
    // Once the observer is cleared, this call must not reach Record.
    VendorIORequest(223, 72, 0, 1, 2, buf);
    EXPECT_EQ(calls, 6);
}
