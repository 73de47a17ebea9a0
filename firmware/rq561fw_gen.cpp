// Writes the board's firmware image as Intel HEX: to the file named by the only argument, or
// to standard output. Regenerate the committed image with
//   build/firmware/rq561fw_gen firmware/RQ561FW.hex

#include <cstdio>

#include "firmware/rq561fw.h"
#include "usbfunctions/intelhex.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: rq561fw_gen [output.hex]\n");
        return 2;
    }
    const std::string text = usbfn::EncodeIntelHex(BuildRq561Firmware());
    std::FILE* out = argc == 2 ? std::fopen(argv[1], "wb") : stdout;
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if ((argc == 2 ? std::fclose(out) : std::fflush(out)) != 0 || !ok) {
        std::perror(argc == 2 ? argv[1] : "stdout");
        return 1;
    }
    return 0;
}
