// A userspace USB gadget that stands in for the evaluation board on the kernel's USB stack
// (dummy_hcd, libcomposite, FunctionFS), for the tests in qemu/. It enumerates without
// firmware (04b4:8613), takes the RAM loader's requests into a RAM image, and at the CPU's
// release compares that image with the firmware file's; when they agree it re-enumerates with
// the firmware's ids and answers the bus requests as firmware/rq561fw.cpp lists them, carrying
// every transfer to the sensors on an I2C adapter (the kernel's i2c-stub) through i2c-dev.
//
//   usbboard_emulator --name NAME --udc UDC --hex FILE --i2c /dev/i2c-N --control FIFO
//                     [--serial TEXT] [--firmware] [--rq561-at ADDR] [--lm75-at ADDR]
//                     [--ram-out FILE] [--hold-return FILE]
//
// --firmware starts with the firmware's ids, as a board that already runs it. --ram-out writes
// the 16 KiB RAM (never-written bytes as 0xff) to FILE.N at the Nth release. --hold-return
// waits for FILE to exist before coming back after a release. Commands on the control FIFO,
// one a line, each for the next register transfer (222 or 223): "stall", "short" (one byte
// less), "late MS" (answer after MS milliseconds); and "vanish" (leave the bus now), "quit".
// Every event is one line on standard output.

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "usbfunctions/i2cdev/smbusadapter.h"
#include "usbfunctions/intelhex.h"

namespace {

// The ids the gadget shows: the chip's own loader before any firmware runs, and the firmware's
// after a release whose RAM matched the image.
constexpr uint16_t LoaderVid = 0x04b4, LoaderPid = 0x8613;
constexpr uint16_t FirmwareVid = 0x1209, FirmwarePid = 0x0001;
// RAM covers addresses 0 up to 0x3fff; loader bytes at or above it are dropped, and Cpucs lies
// above it, so a write there is never stored as RAM.
constexpr std::size_t RamSize = 0x4000;
constexpr uint16_t Cpucs = 0xE600;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed at once, so a test reading standard output through a pipe sees each event as it
    // happens.
    std::fflush(stdout);
}

[[noreturn]] void Die(const std::string& what) {
    // Adds errno's text, so it belongs after a failing system call; exits with status 1.
    std::fprintf(stderr, "usbboard_emulator: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

bool WriteFile(const std::string& path, const std::string& text) {
    // No O_CREAT: the configfs attributes it writes already exist. A short write counts as
    // failure.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

std::string Hex4(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04x", v);
    return t;
}

struct Options {
    // rq561At and lm75At are the I2C addresses that program numbers 72 and 73 are sent to; see
    // Address.
    std::string name, udc, hex, i2c, control, serial = "RQ561-0001", ramOut, holdReturn;
    bool firmware = false;
    int rq561At = 0x48, lm75At = 0x49;
};

class Emulator {
public:
    explicit Emulator(Options o)
        : o_(std::move(o)), gadget_("/sys/kernel/config/usb_gadget/" + o_.name) {}

    void Run() {
        // The image and the I2C adapter come first, so a bad file or adapter ends the program
        // before anything is made in configfs; the gadget must exist before Attach binds it.
        ReadImage();
        bus_ = usbfn::MakeLinuxSmbusAdapter();
        if (bus_->Open(o_.i2c) < 0) Die("open " + o_.i2c);
        MakeGadget();
        // O_RDWR on the FIFO does not wait for a writer and keeps a writer end open, so poll does
        // not report end of file each time a test's writer closes.
        control_ = open(o_.control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (control_ < 0) Die("open " + o_.control);
        // With --firmware, register requests are answered from the first attach on.
        running_ = o_.firmware;
        Attach(running_);
        Loop();
    }

private:
    void ReadImage() {
        std::ifstream in(o_.hex);
        std::stringstream text;
        text << in.rdbuf();
        const usbfn::HexParseResult parsed = usbfn::ParseIntelHex(text.str());
        if (!parsed.ok) {
            std::fprintf(stderr, "usbboard_emulator: %s: %s\n", o_.hex.c_str(),
                         parsed.error.c_str());
            std::exit(1);
        }
        // Each byte of each chunk is stored under its absolute address; a later chunk for the same
        // address replaces an earlier one.
        for (const auto& chunk : parsed.image.chunks)
            for (std::size_t i = 0; i < chunk.bytes.size(); ++i)
                image_[chunk.address + i] = chunk.bytes[i];
    }

    void MakeGadget() {
        const std::string fn = gadget_ + "/functions/ffs." + o_.name;
        // mkdir tolerates EEXIST, so a gadget of the same name that already exists is reused.
        for (const std::string& dir :
             {gadget_, gadget_ + "/strings/0x409", gadget_ + "/configs/c.1", fn})
            if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Die("mkdir " + dir);
        WriteFile(gadget_ + "/bcdUSB", "0x0200");
        WriteFile(gadget_ + "/strings/0x409/manufacturer", "RQ561 test bench");
        WriteFile(gadget_ + "/strings/0x409/product", "RQ561 evaluation board (emulated)");
        WriteFile(gadget_ + "/strings/0x409/serialnumber", o_.serial);
        // Linking the function into configuration c.1 puts it in that configuration when the
        // gadget is bound.
        if (symlink(fn.c_str(), (gadget_ + "/configs/c.1/ffs." + o_.name).c_str()) != 0 &&
            errno != EEXIST)
            Die("link the function");
        mount_ = "/tmp/ffs." + o_.name;
        mkdir(mount_.c_str(), 0755);
        // The FunctionFS instance is mounted under the function's name; its ep0 is where
        // descriptors are given and control requests arrive.
        if (mount(o_.name.c_str(), mount_.c_str(), "functionfs", 0, nullptr) != 0)
            Die("mount functionfs");
        ep0_ = open((mount_ + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
        if (ep0_ < 0) Die("open ep0");

        // One vendor interface without endpoints: everything goes over the control pipe, and
        // requests to the device reach this program (FUNCTIONFS_ALL_CTRL_RECIP).
        struct __attribute__((packed)) {
            usb_functionfs_descs_head_v2 head;
            __le32 fsCount, hsCount;
            usb_interface_descriptor fs, hs;
        } descriptors{};
        // Descriptors first, then strings: FunctionFS needs both written to ep0 before the
        // function can be bound.
        descriptors.head.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
        descriptors.head.length = htole32(sizeof descriptors);
        // ALL_CTRL_RECIP hands this program requests addressed to the device, not only to the
        // interface; CONFIG0_SETUP hands them over even before the host sets a configuration.
        descriptors.head.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC |
                                         FUNCTIONFS_ALL_CTRL_RECIP | FUNCTIONFS_CONFIG0_SETUP);
        descriptors.fsCount = descriptors.hsCount = htole32(1);
        // Full and high speed each get the same single vendor-class interface with no endpoints.
        for (usb_interface_descriptor* d : {&descriptors.fs, &descriptors.hs}) {
            d->bLength = USB_DT_INTERFACE_SIZE;
            d->bDescriptorType = USB_DT_INTERFACE;
            d->bInterfaceClass = USB_CLASS_VENDOR_SPEC;
        }
        if (write(ep0_, &descriptors, sizeof descriptors) < 0) Die("write descriptors");
        usb_functionfs_strings_head strings{};
        strings.magic = htole32(FUNCTIONFS_STRINGS_MAGIC);
        strings.length = htole32(sizeof strings);
        if (write(ep0_, &strings, sizeof strings) < 0) Die("write strings");
    }

    // On the bus with the ids of the state the chip is in.
    void Attach(bool firmware) {
        // The ids are written before the UDC is bound, so the host enumerates with them; e.g.
        // firmware true writes "0x1209" and "0x0001".
        WriteFile(gadget_ + "/idVendor", "0x" + Hex4(firmware ? FirmwareVid : LoaderVid));
        WriteFile(gadget_ + "/idProduct", "0x" + Hex4(firmware ? FirmwarePid : LoaderPid));
        if (!WriteFile(gadget_ + "/UDC", o_.udc)) Die("bind to " + o_.udc);
        Say(std::string("attached ") + (firmware ? "firmware " : "loader ") +
            Hex4(firmware ? FirmwareVid : LoaderVid) + ":" +
            Hex4(firmware ? FirmwarePid : LoaderPid));
    }

    // Writing a newline to UDC unbinds the gadget, so the host sees the device leave.
    void Detach() { WriteFile(gadget_ + "/UDC", "\n"); }

    void Loop() {
        for (;;) {
            pollfd fds[2] = {{ep0_, POLLIN, 0}, {control_, POLLIN, 0}};
            // Blocks with no timeout; a signal that interrupts poll just restarts it.
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                Die("poll");
            }
            // Commands are read before ep0 events, so a fault armed in the same wakeup as a
            // request already applies to that request.
            if (fds[1].revents & POLLIN) Commands();
            if (fds[0].revents & POLLIN) Events();
        }
    }

    void Commands() {
        char text[256];
        // One read of at most 255 bytes; a line cut across reads waits in pending_ until its
        // newline arrives.
        const ssize_t n = read(control_, text, sizeof text - 1);
        if (n <= 0) return;
        pending_.append(text, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            std::istringstream line(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            std::string word;
            line >> word;
            if (word == "vanish") {
                Detach();
                Say("vanished");
            } else if (word == "quit") {
                Detach();
                Say("quit");
                std::exit(0);
            } else if (word == "stall" || word == "short" || word == "late") {
                fault_ = word;
                lateMs_ = 0;
                line >> lateMs_;
                Say("armed " + word);
            }
        }
    }

    void Events() {
        usb_functionfs_event events[4];
        // Up to four events per read; only SETUP events are acted on, the rest are just consumed.
        const ssize_t n = read(ep0_, events, sizeof events);
        if (n < 0) return;
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof events[0]); ++i)
            if (events[i].type == FUNCTIONFS_SETUP) Setup(events[i].u.setup);
    }

    void Stall(const usb_ctrlrequest& r) {
        // A zero-length transfer against the request's direction (a read for an IN request, a
        // write for an OUT one) is how FunctionFS is told to stall ep0.
        if (r.bRequestType & USB_DIR_IN)
            (void)!read(ep0_, nullptr, 0);
        else
            (void)!write(ep0_, nullptr, 0);
    }

    void Setup(const usb_ctrlrequest& r) {
        const uint16_t value = le16toh(r.wValue), index = le16toh(r.wIndex),
                       length = le16toh(r.wLength);
        const bool in = r.bRequestType & USB_DIR_IN;
        // Sized from wLength up front: OUT data is read into it and the IN answer written from it.
        std::vector<uint8_t> data(length);
        // Only vendor requests are answered; standard ones that reach here are stalled.
        if ((r.bRequestType & USB_TYPE_MASK) != USB_TYPE_VENDOR) return Stall(r);
        // 0xA0 OUT is the RAM loader's write, taken in both states; a short read of its data drops
        // it without a stall.
        if (r.bRequest == 0xA0 && !in) {
            if (read(ep0_, data.data(), length) != length) return;
            return Poke(value, data);
        }
        // Until a matching release every other vendor request stalls.
        if (!running_) return Stall(r);
        std::string fault;
        // Only register transfers take the armed fault; swap empties fault_, so it applies to
        // exactly one transfer. A bus enable (221) neither takes nor clears it.
        if (r.bRequest == 222 || r.bRequest == 223) fault.swap(fault_);
        if (fault == "stall") {
            Say("stalled " + std::to_string(r.bRequest));
            return Stall(r);
        }
        // "late" delays the answer; the transfer then completes as usual.
        if (fault == "late") std::this_thread::sleep_for(std::chrono::milliseconds(lateMs_));
        if (!Request(r.bRequest, value, index, in, length, data)) return Stall(r);
        if (in) {
            // "short" answers one byte less than asked, e.g. 1 of 2 for a word read; a zero-length
            // IN is answered in full.
            const std::size_t give = fault == "short" && length > 0 ? length - 1u : length;
            const ssize_t w = write(ep0_, data.data(), give);
            if (!fault.empty())
                Say("answered " + fault + " " + std::to_string(r.bRequest) + " (" +
                    (w < 0 ? std::string(std::strerror(errno)) : std::to_string(w) + " bytes") +
                    ")");
        } else {
            (void)!read(ep0_, data.data(), length);
            if (!fault.empty()) Say("answered " + fault + " " + std::to_string(r.bRequest));
        }
    }

    // The RAM loader, in both states as on the chip.
    void Poke(uint16_t address, const std::vector<uint8_t>& data) {
        // Only a one-byte write to Cpucs holds or releases: bit 0 set holds the CPU, clear
        // releases it, and a clear while not held does nothing.
        if (address == Cpucs && data.size() == 1) {
            if (data[0] & 1) {
                // Each image stands alone: what an earlier load left is forgotten.
                ram_.assign(RamSize, -1);
                held_ = true;
                ascending_ = true;
                blocks_ = largest_ = next_ = 0;
                running_ = false;
                Say("cpu held");
            } else if (held_) {
                held_ = false;
                Release();
            }
            return;
        }
        if (!held_) {
            Say("write at " + Hex4(address) + " while the cpu runs");
            return;
        }
        // ascending_ turns false once a block starts below where the previous one ended: blocks of
        // 16 bytes at 0x0000 then one at 0x0008 make it false.
        if (address < next_) ascending_ = false;
        next_ = address + data.size();
        ++blocks_;
        largest_ = std::max(largest_, data.size());
        for (std::size_t i = 0; i < data.size(); ++i)
            if (address + i < RamSize) ram_[address + i] = data[i];
    }

    void Release() {
        ++releases_;
        if (!o_.ramOut.empty()) {
            std::ofstream out(o_.ramOut + "." + std::to_string(releases_), std::ios::binary);
            for (int b : ram_) out.put(static_cast<char>(b < 0 ? 0xff : b));
        }
        std::string difference;
        // Finds the first address where RAM and image disagree, a missing byte on either side
        // included; only that address is reported.
        for (std::size_t a = 0; a < RamSize && difference.empty(); ++a) {
            const auto it = image_.find(a);
            const int want = it == image_.end() ? -1 : it->second;
            if (ram_[a] != want) difference = Hex4(static_cast<unsigned>(a));
        }
        Say("released: " + std::to_string(blocks_) + " blocks, largest " +
            std::to_string(largest_) + ", " + (ascending_ ? "ascending" : "not ascending"));
        // The gadget leaves the bus at every release, whether or not the RAM matched; a mismatch
        // keeps it off.
        Detach();
        if (!difference.empty()) {
            // Foreign code would not run our firmware: the board stays off the bus.
            Say("ram differs from the image at " + difference);
            return;
        }
        Say("ram equals the image");
        if (!o_.holdReturn.empty()) {
            struct stat st;
            // Waits up to 500 times 20 ms, about 10 s, for the file; after that it comes back
            // anyway.
            for (int i = 0; i < 500 && stat(o_.holdReturn.c_str(), &st) != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        running_ = true;
        // Each release requires request 221 again before register transfers are answered.
        busEnabled_ = false;
        Attach(true);
    }

    int Address(int program) const {
        // Program numbers 72 and 73 map to the configured RQ561 and LM75 addresses; any other
        // number is the address itself, e.g. 80 selects 0x50.
        return program == 72 ? o_.rq561At : program == 73 ? o_.lm75At : program;
    }

    bool Select(int program) { return bus_->SetSlave(Address(program)) == 0; }

    // The firmware's request table: true with `data` filled, false for a stall.
    bool Request(uint8_t request, uint16_t value, uint16_t index, bool in, uint16_t length,
                 std::vector<uint8_t>& data) {
        if (request == 221) {
            // Accepted only as an OUT request with no data, value 48 and index 51; anything else
            // stalls and leaves the bus state as it was.
            if (in || length != 0 || value != 48 || index != 51) return false;
            busEnabled_ = true;
            return true;
        }
        if ((request != 222 && request != 223) || !busEnabled_) return false;
        const bool word = request == 223;
        if (in) {
            // Reads: value is the 7-bit device address and index the register; length must be 1
            // for a byte, 2 for a word.
            if (length != (word ? 2 : 1) || value > 127 || index > 255) return false;
            int r = Select(value) ? (word ? bus_->ReadWordData(static_cast<uint8_t>(index))
                                          : bus_->ReadByteData(static_cast<uint8_t>(index)))
                                  : -ENXIO;
            // Nobody acknowledged: the bus's idle level.
            if (r < 0) r = 0xffff;
            // A device that does not answer, or one that cannot be selected, reads as 0xffff: 0xff
            // for a byte, ff ff for a word. The word's low byte goes out first.
            data[0] = static_cast<uint8_t>(r & 0xff);
            if (word) data[1] = static_cast<uint8_t>(r >> 8);
            return true;
        }
        // Writes have no data stage; the data travels in value and index.
        if (length != 0) return false;
        if (!word) {
            if (value > 127) return false;
            // Byte write: the index's low byte is the register and its high byte the data; a
            // failed select is still answered as success.
            if (Select(value))
                bus_->WriteByteData(static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8));
            return true;
        }
        // Word write: the value's low byte is the address and its high byte the register.
        if ((value & 0xff) > 127) return false;
        // The index's two bytes are swapped before the write: index 0x1234 is written as 0x3412.
        if (Select(value & 0xff))
            bus_->WriteWordData(static_cast<uint8_t>(value >> 8),
                                static_cast<uint16_t>((index >> 8) | (index << 8)));
        return true;
    }

    const Options o_;
    const std::string gadget_;
    std::string mount_;
    std::unique_ptr<usbfn::SmbusAdapter> bus_;
    // Firmware image, address to byte; addresses absent from it are expected to stay unwritten
    // (-1) in RAM.
    std::map<std::size_t, int> image_;
    int ep0_ = -1, control_ = -1;
    // pending_ holds an unfinished control line; fault_ is the armed fault, empty when none.
    std::string pending_, fault_;
    int lateMs_ = 0;
    std::vector<int> ram_ = std::vector<int>(RamSize, -1);
    bool held_ = false, running_ = false, busEnabled_ = false, ascending_ = true;
    std::size_t blocks_ = 0, largest_ = 0, next_ = 0;
    int releases_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the option's value, exiting with status 2 when the option is the last argument.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "usbboard_emulator: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // The address options go through strtol with base 0, so 0x48, 0110 and 72 are all read as
        // 72.
        if (a == "--name")
            o.name = next();
        else if (a == "--udc")
            o.udc = next();
        else if (a == "--hex")
            o.hex = next();
        else if (a == "--i2c")
            o.i2c = next();
        else if (a == "--control")
            o.control = next();
        else if (a == "--serial")
            o.serial = next();
        else if (a == "--ram-out")
            o.ramOut = next();
        else if (a == "--hold-return")
            o.holdReturn = next();
        else if (a == "--firmware")
            o.firmware = true;
        else if (a == "--rq561-at")
            o.rq561At = static_cast<int>(std::strtol(next().c_str(), nullptr, 0));
        else if (a == "--lm75-at")
            o.lm75At = static_cast<int>(std::strtol(next().c_str(), nullptr, 0));
        else {
            std::fprintf(stderr, "usbboard_emulator: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // The five name and path options are required; the rest have defaults.
    if (o.name.empty() || o.udc.empty() || o.hex.empty() || o.i2c.empty() || o.control.empty()) {
        std::fprintf(stderr,
                     "usage: usbboard_emulator --name NAME --udc UDC --hex FILE --i2c "
                     "/dev/i2c-N --control FIFO [options]\n");
        return 2;
    }
    // Run does not return: the process ends only through exit, on "quit" or an error.
    Emulator(o).Run();
}
