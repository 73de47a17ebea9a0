#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cli/args.h"

// The one-shot commands. Each assumes the board is up and reaches it only through the board
// link's register operations; a failed transfer ends the program there (status 1).

// scan: "0x48 25.0625 rq561\n" for each address from 0x48 to 0x4f that answers the start-up's
// probe, with the device type assumed at that address. Needs only the board's link, no sensor.
QByteArray RunScan();

// The first of `sensors` at whose address nothing answers the start-up's probe, if any.
std::optional<int32_t> FirstSilentAddress(const std::vector<SensorRef>& sensors);

// read: the four registers in pointer order, as text or as one JSON object.
struct RegisterDump {
    uint16_t temperature = 0;  // words as they crossed the bus
    uint8_t config = 0;
    uint16_t thyst = 0;
    uint16_t tos = 0;
};
RegisterDump ReadRegisters(int32_t address);
QByteArray RegisterDumpText(const SensorRef& sensor, const RegisterDump& dump);
QByteArray RegisterDumpJson(const SensorRef& sensor, const RegisterDump& dump);

// set: each field written with the window's transfers for it, read back; `print` gets one
// "field=value\n" line per field as soon as it is read back.
void RunSet(const SensorRef& sensor, const std::vector<FieldSetting>& settings,
            const std::function<void(const QByteArray&)>& print);
