/*
 * Reads samples, chart temperatures and bus scans through the board link's byte and word reads; a
 * failed transfer, and an unanswered 0xFFFF in a sample's words, end the program inside those
 * reads.
 */
#include "board/sample.h"

#include "board/usbstuff.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"

Reading ReadSample(int32_t address, int64_t timeUs, const SampleWordFn& onWord) {
    Reading r;
    r.timeUs = timeUs;
    // The list fixes the order temperature, THYST, TOS; each pointer is the field of r that its
    // word fills.
    for (const auto& [reg, word] : {std::pair{RegTemperature, &r.temperature},
                                    std::pair{RegTHYST, &r.thyst}, std::pair{RegTOS, &r.tos}}) {
        *word = ReadRegisterRawWord(address, reg);
        if (onWord) onWord(reg, *word);
    }
    return r;
}

std::optional<uint16_t> ReadChartSensorTemperature(int32_t address) {
    return ReadRegisterWordIfAnswered(address, RegTemperature);
}

std::vector<ScanAnswer> ScanBus() {
    std::vector<ScanAnswer> answers;
    for (int32_t address = ScanFirstAddress; address <= ScanLastAddress; ++address) {
        ScanAnswer a;
        a.address = address;
        a.answered = DeviceAnswers(address);
        // Only an address that answered the probe gets a temperature read; the others keep 0.
        if (a.answered) a.temperature = ReadRegisterRawWord(address, RegTemperature);
        answers.push_back(a);
    }
    return answers;
}
