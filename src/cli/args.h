#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "sensor/sensorkind.h"

// The command line of rq561-cli, parsed completely before anything touches the board or a file.

enum class CliCommand { Help, Version, Scan, Read, Set, Log };
enum class LogFormat { Csv, Classic };

// Exit statuses.
constexpr int ExitOk = 0;
constexpr int ExitBoard = 1;  // bring-up or a transfer failed
constexpr int ExitUsage = 2;  // bad arguments: nothing was done
constexpr int ExitWrite = 3;  // the log output or the metrics file could not be written

struct SensorRef {
    int32_t address = 0x48;
    SensorKind kind = SensorKind::RQ561;
    bool kindNamed = false;  // given by the user, not assumed from the address
};

// One --label NAME=VALUE of the metrics.
struct MetricsLabel {
    QString name;
    QString value;
};

// One FIELD=VALUE of `set`: the field and the index of its value in that field's value table.
struct FieldSetting {
    int field = 0;  // index into CliFields()
    int value = 0;  // index into CliFields()[field].values
};

struct CliOptions {
    CliCommand command = CliCommand::Help;
    std::optional<QString> board;  // --board BOARD
    bool quiet = false;
    std::optional<SensorKind> device;  // --device: the type of every sensor not named otherwise
    // read, set
    SensorRef sensor;
    bool json = false;
    std::vector<FieldSetting> settings;
    // log
    std::vector<SensorRef> sensors;
    int64_t intervalUs = 1'000'000;
    std::optional<int64_t> durationUs;
    std::optional<int64_t> count;
    QString output = QStringLiteral("-");  // empty: no log, only the metrics file
    LogFormat format = LogFormat::Csv;
    bool append = false;
    int64_t syncEveryUs = 10'000'000;
    std::optional<QString> metrics;
    std::vector<MetricsLabel> labels;
};

struct ParseResult {
    std::optional<CliOptions> options;  // set when the arguments are good
    QString error;                      // one line naming the bad argument otherwise
};

// `arguments` without the program name.
ParseResult ParseCommandLine(const QStringList& arguments);

// The command line as data: parsing, validation, --help and the manual page all read these
// tables, so an option cannot be parsed without being documented, or the other way round.

// Bit of one command in CliOption::commands.
constexpr unsigned CommandBit(CliCommand command) { return 1u << unsigned(command); }

struct CliOption {
    const char* name;   // "--interval"
    const char* value;  // the value as the help shows it ("T"); nullptr: a switch
    unsigned
        commands;  // CommandBit of each command taking it; 0: global, before or after the command
    const char* help;  // what it does; lines starting with two spaces are shown as laid out
    bool (*apply)(const QString& value, CliOptions& o, QString& error);
    // Laid out with its neighbour in a command's synopsis: "[--a X | --b Y]" when only one of
    // the two may be given, "[--a X [--b Y]...]" when the next one needs this one and repeats.
    enum class Next { Separate, OneOf, Within } next = Next::Separate;
    const char* shortName = nullptr;  // "-h"
    bool wins = false;                // ends parsing wherever it stands (--help, --version)
};

struct CliCommandInfo {
    CliCommand command;
    const char* name;
    const char* operands;  // after the options in the synopsis ("FIELD=VALUE..."), or nullptr
    const char* help;      // as CliOption::help
};

struct CliExitStatus {
    int status;
    const char* meaning;
};

struct CliHelp {
    const char* program;
    const char* description;  // its first sentence names the program on the manual page
    std::vector<CliCommandInfo> commands;
    std::vector<CliOption> options;
    std::vector<const char*> notes;  // paragraphs after the commands
    std::vector<CliExitStatus> exits;
};

// rq561-cli's own tables.
const CliHelp& CliHelpTable();

// What --help prints, laid out from `help`.
QString UsageText(const CliHelp& help = CliHelpTable());

// A command's synopsis: its name, the options it takes as laid out by CliOption::next, and its
// operands; one string per group, for the caller to wrap.
QStringList CommandSynopsis(const CliHelp& help, const CliCommandInfo& command);

// The values each `set` field takes, in the order the field's list entries are shown by the
// window, so that entry index and value index are the same.
struct CliField {
    const char* name;
    bool setpoint;       // tos/thyst: whole degrees, SetpointLowest..SetpointHighest
    int configField;     // ConfigField as int, for configuration fields
    QStringList values;  // accepted values, by list entry index
    bool rq561Only;      // one-shot mode and SMBus alert mode
};
const std::vector<CliField>& CliFields();

// The setpoints `set` takes, in whole degrees: the window's sliders' range.
constexpr int SetpointLowest = -128;
constexpr int SetpointHighest = 127;
