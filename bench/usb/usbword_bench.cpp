// Wall time of one word read (request 223, the sensor's temperature) on several boards in
// alternating rounds, and each board's time as a ratio to the first board's with the spread
// over the rounds. Wall time, not CPU time: a read over USB is mostly waiting for the bus.
//
//   usbword_bench FIRMWARE_HEX READS ROUNDS BOARD...   (each BOARD an RQ561_BOARD text)
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"

namespace {

// Microseconds per read, or a negative number when the board failed; `last` gets the bytes of
// the last read, so that a run shows that every board read the same sensor.
double MicrosPerRead(const char* board, const char* firmware, int reads, uint8_t (&last)[2]) {
    setenv("RQ561_BOARD", board, 1);
    usbfn::ResetLibraryForTest();
    uint8_t scratch = 0;
    if (LoadFirmWare(firmware) < 0 || VendorIORequest(221, 48, 51, 0, 0, &scratch) != 0) return -1;
    uint8_t word[2];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reads; ++i) {
        if (VendorIORequest(223, 72, 0, 1, 2, word) != 0) return -1;
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    last[0] = word[0];
    last[1] = word[1];
    return took.count() / reads;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: usbword_bench FIRMWARE_HEX READS ROUNDS BOARD...\n");
        return 2;
    }
    const char* firmware = argv[1];
    const int reads = std::max(1, std::atoi(argv[2]));
    const int rounds = std::max(1, std::atoi(argv[3]));
    const std::vector<std::string> boards(argv + 4, argv + argc);

    std::vector<std::vector<double>> micros(boards.size());
    std::vector<std::array<uint8_t, 2>> words(boards.size());
    std::printf("round");
    for (const std::string& b : boards) std::printf("  %s_us", b.c_str());
    std::printf("\n");
    for (int round = 1; round <= rounds; ++round) {
        std::printf("%d", round);
        for (std::size_t b = 0; b < boards.size(); ++b) {
            uint8_t last[2] = {0, 0};
            const double us = MicrosPerRead(boards[b].c_str(), firmware, reads, last);
            words[b] = {last[0], last[1]};
            if (us < 0) {
                std::printf("\nboard %s failed: %s\n", boards[b].c_str(), LastDiagnostic());
                return 1;
            }
            micros[b].push_back(us);
            std::printf("  %.2f", us);
        }
        std::printf("\n");
    }
    std::printf("\nper word read, %d reads a round, %d rounds; ratio to %s per round\n", reads,
                rounds, boards[0].c_str());
    for (std::size_t b = 0; b < boards.size(); ++b) {
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r) ratios.push_back(micros[b][r] / micros[0][r]);
        std::printf(
            "%-22s read %02x %02x  median %9.2f us (min %.2f, max %.2f)   ratio median %8.1f "
            "(min %.1f, max %.1f)\n",
            boards[b].c_str(), words[b][0], words[b][1], Median(micros[b]),
            *std::min_element(micros[b].begin(), micros[b].end()),
            *std::max_element(micros[b].begin(), micros[b].end()), Median(ratios),
            *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()));
    }
    return 0;
}
