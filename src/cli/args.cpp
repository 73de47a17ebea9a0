/*
 * Parses the command line into CliOptions and writes the help text, both from one table,
 * CliHelpTable, whose entries carry the function that applies each option. ParseCommandLine first
 * looks for --help and --version anywhere, then walks the arguments. Options are looked up for the
 * command seen so far, the first bare word is the command, and later bare words are set's
 * FIELD=VALUE settings. CheckCombination then settles each sensor's device type and checks the
 * rules that span options. UsageText lays the same table out at 80 columns with Fill and Column.
 */
#include "cli/args.h"

#include <QRegularExpression>

#include "cli/units.h"
#include "sensor/sensor.h"
#include "usbfunctions/usbfunctions.h"

namespace {

constexpr int32_t kLowestAddress = 0x03;
constexpr int32_t kHighestAddress = 0x77;
constexpr int64_t kMinIntervalUs = 1000;
constexpr int64_t kClassicMaxIntervalMs = 32767;  // the window's interval is a 16-bit number

QString Quoted(const QString& text) { return u'\'' + text + u'\''; }

// Hex takes 0x or 0X and one or two digits; decimal takes one to three digits checked one by one,
// so a sign is refused. Both must then fall in 0x03 to 0x77: '0x4f' gives 79 and '72' gives 0x48,
// while '0x7f' and '3a' fail.
std::optional<int32_t> ParseAddress(const QString& text) {
    bool ok = false;
    int32_t value = 0;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        const QString digits = text.mid(2);
        if (digits.isEmpty() || digits.size() > 2) return std::nullopt;
        value = digits.toInt(&ok, 16);
    } else {
        if (text.isEmpty() || text.size() > 3) return std::nullopt;
        for (const QChar c : text) {
            if (c < u'0' || c > u'9') return std::nullopt;
        }
        value = text.toInt(&ok, 10);
    }
    if (!ok || value < kLowestAddress || value > kHighestAddress) return std::nullopt;
    return value;
}

QString AddressError(const QString& text) {
    return QStringLiteral("bad address %1: give 0x03 to 0x77 (hex with 0x, or decimal)")
        .arg(Quoted(text));
}

// Fills `out` from one "A[:device][,B[:device]...]" list.
bool ParseSensorList(const QString& text, std::vector<SensorRef>& out, QString& error) {
    // Cleared first, so a second --address for log replaces the list rather than adding to it.
    out.clear();
    for (const QString& item : text.split(u',')) {
        const QStringList parts = item.split(u':');
        // More than one colon is an error quoting the whole item; an empty item such as the tail
        // of '0x48,' fails as a bad address.
        if (parts.size() > 2) {
            error = AddressError(item);
            return false;
        }
        const std::optional<int32_t> address = ParseAddress(parts[0]);
        if (!address) {
            error = AddressError(parts[0]);
            return false;
        }
        // The type of an address not named here is settled once --device is known.
        SensorRef ref{*address, DefaultKindAt(*address)};
        if (parts.size() == 2) {
            const std::optional<SensorKind> kind = SensorKindFromName(parts[1]);
            if (!kind) {
                error = QStringLiteral("unknown device %1: rq561 or lm75").arg(Quoted(parts[1]));
                return false;
            }
            ref.kind = *kind;
            // kindNamed keeps CheckCombination from replacing this type with --device or the
            // default.
            ref.kindNamed = true;
        }
        // The parsed values are compared, so '0x48' and '72' are refused as the same address.
        for (const SensorRef& seen : out) {
            if (seen.address == ref.address) {
                error = QStringLiteral("address %1 is named twice").arg(AddressText(ref.address));
                return false;
            }
        }
        out.push_back(ref);
    }
    return true;
}

// The metrics' own label names and the ones Prometheus keeps for itself are refused.
bool ParseLabel(const QString& text, std::vector<MetricsLabel>& labels, QString& error) {
    // Only the first = splits, so 'site=a=b' gives the value 'a=b'.
    const qsizetype eq = text.indexOf(u'=');
    const QString name = eq < 0 ? text : text.left(eq);
    const QString value = eq < 0 ? QString() : text.mid(eq + 1);
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (eq < 0 || !kName.match(name).hasMatch()) {
        error = QStringLiteral(
                    "bad label %1: NAME=VALUE, the name a letter or _ followed by letters, "
                    "digits or _")
                    .arg(Quoted(text));
        return false;
    }
    if (name.startsWith(QLatin1String("__"))) {
        error =
            QStringLiteral("bad label %1: names starting with __ are reserved").arg(Quoted(name));
        return false;
    }
    if (name == QLatin1String("address") || name == QLatin1String("device")) {
        error = QStringLiteral("bad label %1: the metrics have it already").arg(Quoted(name));
        return false;
    }
    if (value.isEmpty()) {
        error = QStringLiteral("bad label %1: an empty value is the same as no label")
                    .arg(Quoted(text));
        return false;
    }
    // Labels are never cleared, so repeated --label options add up; a name given twice is refused.
    for (const MetricsLabel& seen : labels) {
        if (seen.name == name) {
            error = QStringLiteral("label %1 is given twice").arg(Quoted(name));
            return false;
        }
    }
    labels.push_back({name, value});
    return true;
}

bool ParseFieldSetting(const QString& text, FieldSetting& out, QString& error) {
    // The name runs to the first =; with no = the value is empty, which no field accepts.
    const qsizetype eq = text.indexOf(u'=');
    const QString name = eq < 0 ? text : text.left(eq);
    const std::vector<CliField>& fields = CliFields();
    int found = -1;
    QStringList names;
    for (int i = 0; i < int(fields.size()); ++i) {
        // names collects every field name for the error message.
        names << QString::fromLatin1(fields[i].name);
        if (name == QLatin1String(fields[i].name)) found = i;
    }
    if (found < 0) {
        error = QStringLiteral("unknown field %1: one of %2")
                    .arg(Quoted(name), names.join(QLatin1String(", ")));
        return false;
    }
    const CliField& field = fields[found];
    const QString value = eq < 0 ? QString() : text.mid(eq + 1);
    // The index into CliFields, so that table's order is what a setting refers to.
    out.field = found;
    if (field.setpoint) {
        bool ok = false;
        // Whole degrees only: '25.5' fails toInt.
        const int degrees = value.toInt(&ok, 10);
        if (!ok || degrees < SetpointLowest || degrees > SetpointHighest) {
            error = QStringLiteral("bad value %1 for %2: whole degrees from %3 to %4")
                        .arg(Quoted(value), Quoted(name))
                        .arg(SetpointLowest)
                        .arg(SetpointHighest);
            return false;
        }
        // Checked here, before anything is written: such a word would end the program when it
        // is read back, as if the sensor had gone.
        int32_t word = 0;
        if (!SetpointWord(degrees, &word) || SetpointReadsAsLost(static_cast<uint16_t>(word))) {
            error = QStringLiteral(
                        "bad value %1 for %2: its register word reads back as 0xffff, which "
                        "stands for a sensor that no longer answers")
                        .arg(Quoted(value), Quoted(name));
            return false;
        }
        out.value = degrees;
        return true;
    }
    const qsizetype index = field.values.indexOf(value);
    if (index < 0) {
        error = QStringLiteral("bad value %1 for %2: %3")
                    .arg(Quoted(value), Quoted(name), field.values.join(QLatin1String(" or ")));
        return false;
    }
    // The stored value is the position in field.values, not the text: 'faults=4' stores 2, so each
    // value list's order is part of the meaning.
    out.value = int(index);
    return true;
}

bool ParseTime(const QString& option, const QString& value, int64_t& out, QString& error) {
    bool tooLong = false;
    const std::optional<int64_t> us = ParseDurationUs(value, &tooLong);
    // An over-long time is told apart from an unreadable one so each gets its own message; the
    // limit is shown in whole hours of MaxDurationUs.
    if (tooLong) {
        error = QStringLiteral("bad time %1 for %2: at most %3h (366 days)")
                    .arg(Quoted(value), option)
                    .arg(MaxDurationUs / 3'600'000'000LL);
        return false;
    }
    if (!us) {
        error = QStringLiteral(
                    "bad time %1 for %2: a number with ms, s, min or h (a bare number "
                    "is milliseconds)")
                    .arg(Quoted(value), option);
        return false;
    }
    out = *us;
    return true;
}

// Each option's effect on `o`, named by the table below.

bool ApplyAddress(const QString& value, CliOptions& o, QString& error) {
    // For read and set: one address, and a later --address overrides an earlier one.
    const std::optional<int32_t> address = ParseAddress(value);
    if (!address) {
        error = AddressError(value);
        return false;
    }
    o.sensor.address = *address;
    return true;
}

bool ApplyAddressList(const QString& value, CliOptions& o, QString& error) {
    return ParseSensorList(value, o.sensors, error);
}

bool ApplyDevice(const QString& value, CliOptions& o, QString& error) {
    const std::optional<SensorKind> kind = SensorKindFromName(value);
    if (!kind) {
        error = QStringLiteral("unknown device %1: rq561 or lm75").arg(Quoted(value));
        return false;
    }
    // Only stored here; the types are settled in CheckCombination once every option is read.
    o.device = *kind;
    return true;
}

bool ApplyLabel(const QString& value, CliOptions& o, QString& error) {
    return ParseLabel(value, o.labels, error);
}

bool ApplyInterval(const QString& value, CliOptions& o, QString& error) {
    if (!ParseTime(QStringLiteral("--interval"), value, o.intervalUs, error)) return false;
    // The value is written before this check, but a failure ends the parse without returning
    // options.
    if (o.intervalUs < kMinIntervalUs) {
        error = QStringLiteral("bad time %1 for --interval: at least 1 ms").arg(Quoted(value));
        return false;
    }
    return true;
}

bool ApplyDuration(const QString& value, CliOptions& o, QString& error) {
    int64_t us = 0;
    if (!ParseTime(QStringLiteral("--duration"), value, us, error)) return false;
    // Zero is refused here, while --sync-every takes 0 for a sync after every row.
    if (us <= 0) {
        error = QStringLiteral("bad time %1 for --duration: more than 0").arg(Quoted(value));
        return false;
    }
    o.durationUs = us;
    return true;
}

bool ApplySyncEvery(const QString& value, CliOptions& o, QString& error) {
    return ParseTime(QStringLiteral("--sync-every"), value, o.syncEveryUs, error);
}

bool ApplyCount(const QString& value, CliOptions& o, QString& error) {
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok, 10);
    // A leading + is refused, as are 0 and negatives.
    if (!ok || n < 1 || value.startsWith(u'+')) {
        error =
            QStringLiteral("bad count %1: a whole number of samples, 1 or more").arg(Quoted(value));
        return false;
    }
    o.count = n;
    return true;
}

bool ApplyOutput(const QString& value, CliOptions& o, QString& error) {
    if (value.isEmpty()) {
        error = QStringLiteral("--output needs a file name, or - for standard output");
        return false;
    }
    // '-' is stored as given and told apart from a file name later.
    o.output = value;
    return true;
}

bool ApplyMetrics(const QString& value, CliOptions& o, QString& error) {
    if (value.isEmpty()) {
        error = QStringLiteral("--metrics needs a file name");
        return false;
    }
    o.metrics = value;
    return true;
}

bool ApplyFormat(const QString& value, CliOptions& o, QString& error) {
    if (value == QLatin1String("csv")) {
        o.format = LogFormat::Csv;
    } else if (value == QLatin1String("classic")) {
        o.format = LogFormat::Classic;
    } else {
        error = QStringLiteral("unknown format %1: csv or classic").arg(Quoted(value));
        return false;
    }
    return true;
}

bool ApplyBoard(const QString& value, CliOptions& o, QString& error) {
    const QByteArray name = value.toLocal8Bit();
    // A non-empty text from BoardNameProblem is the reason the name is refused.
    const QString problem = QString::fromLocal8Bit(BoardNameProblem(name.constData()));
    if (!problem.isEmpty()) {
        error = QStringLiteral("bad board %1: %2").arg(Quoted(value), problem);
        return false;
    }
    o.board = value;
    return true;
}

bool ApplyJson(const QString&, CliOptions& o, QString&) {
    // These flags ignore the value: their table entries take none, so ParseCommandLine passes an
    // empty text.
    o.json = true;
    return true;
}

bool ApplyAppend(const QString&, CliOptions& o, QString&) {
    o.append = true;
    return true;
}

bool ApplyQuiet(const QString&, CliOptions& o, QString&) {
    o.quiet = true;
    return true;
}

bool ApplyHelp(const QString&, CliOptions& o, QString&) {
    o.command = CliCommand::Help;
    return true;
}

bool ApplyVersion(const QString&, CliOptions& o, QString&) {
    o.command = CliCommand::Version;
    return true;
}

// The option `name` as `command` takes it; global options whatever the command.
const CliOption* FindOption(const QString& name, std::optional<CliCommand> command) {
    for (const CliOption& option : CliHelpTable().options) {
        if (option.wins || name != QLatin1String(option.name)) continue;
        if (option.commands == 0 || (command && (option.commands & CommandBit(*command))))
            return &option;
    }
    return nullptr;
}

const CliCommandInfo* FindCommand(CliCommand command) {
    for (const CliCommandInfo& info : CliHelpTable().commands) {
        // Null only for a command not in the table; callers pass a command that came from it.
        if (info.command == command) return &info;
    }
    return nullptr;
}

// "scan, read, set or log"
QString CommandNames() {
    QStringList names;
    for (const CliCommandInfo& info : CliHelpTable().commands)
        names << QString::fromLatin1(info.name);
    // The last name is taken off and joined with ' or '.
    const QString last = names.takeLast();
    return names.join(QLatin1String(", ")) + QLatin1String(" or ") + last;
}

// Checks that need all options at once. `outputNamed`: --output was given.
bool CheckCombination(CliOptions& o, bool outputNamed, QString& error) {
    // Runs after all options because --device may come after --address: an unnamed type takes
    // --device, else the default for its address.
    auto settleKind = [&o](SensorRef& ref) {
        if (!ref.kindNamed) ref.kind = o.device.value_or(DefaultKindAt(ref.address));
    };
    settleKind(o.sensor);
    for (SensorRef& ref : o.sensors) settleKind(ref);
    // The LM75 test uses the settled type of o.sensor, the sensor that --address sets for set.
    if (o.command == CliCommand::Set) {
        if (o.settings.empty()) {
            error = QStringLiteral("set needs at least one FIELD=VALUE");
            return false;
        }
        for (const FieldSetting& s : o.settings) {
            const CliField& field = CliFields()[s.field];
            if (field.rq561Only && o.sensor.kind == SensorKind::LM75) {
                error = QStringLiteral("field '%1' is not available on the LM75")
                            .arg(QLatin1String(field.name));
                return false;
            }
        }
    }
    // Log-only options cannot reach other commands, since FindOption refuses them there, so the
    // checks below concern log alone.
    if (o.command != CliCommand::Log) return true;
    if (o.sensors.empty()) {
        // With no --address, log samples one default SensorRef, whose type is settled like the
        // others.
        o.sensors.push_back(SensorRef{});
        settleKind(o.sensors.back());
    }
    if (o.durationUs && o.count) {
        error = QStringLiteral("give --duration or --count, not both");
        return false;
    }
    if (o.format == LogFormat::Classic) {
        if (o.sensors.size() > 1) {
            error = QStringLiteral("--format classic logs one sensor; use csv for several");
            return false;
        }
        // The interval must be whole milliseconds within the 16-bit limit: 1500 us is refused,
        // while 2 s (2000000 us) gives 2000 ms.
        if (o.intervalUs % 1000 != 0 || o.intervalUs / 1000 > kClassicMaxIntervalMs) {
            error = QStringLiteral(
                "--format classic needs a whole number of milliseconds from 1 to 32767 for "
                "--interval");
            return false;
        }
    }
    // outputNamed tells '--output -' and no --output apart from a file name; appending needs a
    // real file.
    if (o.append && (o.output == QLatin1String("-") || !outputNamed)) {
        error = QStringLiteral("--append needs --output FILE");
        return false;
    }
    if (!o.labels.empty() && !o.metrics) {
        error = QStringLiteral("--label labels the metrics: give --metrics FILE too");
        return false;
    }
    // A metrics-only logger: without --output the rows go nowhere (--output - still shows them).
    if (o.metrics && !outputNamed) o.output.clear();
    return true;
}

}  // namespace

const std::vector<CliField>& CliFields() {
    // The positions in this list are the field indices stored in FieldSetting, and the order of
    // each value list gives the stored value.
    static const std::vector<CliField> fields = {
        {"tos", true, 0, {}, false},
        {"thyst", true, 0, {}, false},
        {"shutdown", false, int(ConfigField::ShutDown), {"on", "off"}, false},
        {"mode", false, int(ConfigField::IntMode), {"comparator", "interrupt"}, false},
        {"polarity", false, int(ConfigField::AlertPolarity), {"high", "low"}, false},
        {"faults", false, int(ConfigField::FaultQueue), {"1", "2", "4", "6"}, false},
        {"one-shot", false, int(ConfigField::OneShot), {"on", "off"}, true},
        {"smbus-alert", false, int(ConfigField::SMBusAlert), {"on", "off"}, true},
    };
    return fields;
}

const CliHelp& CliHelpTable() {
    using Next = CliOption::Next;
    constexpr unsigned kRead = CommandBit(CliCommand::Read);
    constexpr unsigned kSet = CommandBit(CliCommand::Set);
    constexpr unsigned kLog = CommandBit(CliCommand::Log);
    // Entry order matters. --help comes before --version so it wins when both are given, and the
    // two --address entries are told apart by command bit. Each option marked OneOf or Within is
    // paired in the synopsis with the option after it.
    static const CliHelp help{
        "rq561-cli",
        "Reads, configures and logs RQ561 and LM75 temperature sensors without a display.",
        {
            {CliCommand::Scan, "scan", nullptr,
             "probe 0x48 to 0x4f; one line per address that answers: the address, the "
             "temperature read and the device type assumed there"},
            {CliCommand::Read, "read", nullptr, "every register, raw hex and decoded"},
            {CliCommand::Set, "set", "FIELD=VALUE...",
             "write fields, read each back and print it:\n"
             "  tos=DEG thyst=DEG (whole degrees, -128 to 127)\n"
             "  shutdown=on|off mode=comparator|interrupt\n"
             "  polarity=low|high faults=1|2|4|6\n"
             "  one-shot=on|off smbus-alert=on|off (RQ561 only)"},
            {CliCommand::Log, "log", nullptr,
             "sample every T (default 1s) until the duration or count is reached, or until "
             "SIGINT, SIGTERM or SIGHUP; csv by default"},
        },
        {
            {"--board", "BOARD", 0,
             "the board, as RQ561_BOARD (default: that variable, else the simulated board)",
             ApplyBoard},
            {"--quiet", nullptr, 0, "no status line on a terminal", ApplyQuiet},
            {"--address", "A", kRead | kSet, "read, set: the sensor's address (default 0x48)",
             ApplyAddress},
            {"--address", "A[:DEVICE][,B[:DEVICE]...]", kLog,
             "log: the sensors to sample, each followed by its device type where named "
             "(default 0x48)",
             ApplyAddressList},
            {"--device", "rq561|lm75", kRead | kSet | kLog,
             "the device type of every sensor whose type is not named after its address",
             ApplyDevice},
            {"--json", nullptr, kRead, "print the registers as JSON", ApplyJson},
            {"--interval", "T", kLog, "sample every T (default 1s)", ApplyInterval},
            {"--duration", "T", kLog, "stop after T", ApplyDuration, Next::OneOf},
            {"--count", "N", kLog, "stop after N samples", ApplyCount},
            {"--output", "FILE|-", kLog,
             "where the log goes (default: standard output; with --metrics and no --output, no "
             "log: only the metrics file)",
             ApplyOutput},
            {"--format", "csv|classic", kLog, "the log's format (default csv)", ApplyFormat},
            {"--append", nullptr, kLog,
             "add to an existing log of the same format instead of refusing to replace it",
             ApplyAppend},
            {"--sync-every", "T", kLog,
             "sync the log to the disk at most this often (default 10s; 0: every row)",
             ApplySyncEvery},
            {"--metrics", "FILE", kLog,
             "also keep FILE in the Prometheus text format, replaced after every sample (for "
             "the node exporter's textfile collector); rq561_up is 0 there after the run "
             "ended with an error",
             ApplyMetrics, Next::Within},
            {"--label", "NAME=VALUE", kLog,
             "add this label to every series of the metrics (repeatable)", ApplyLabel},
            {"--help", nullptr, 0, "this text", ApplyHelp, Next::Separate, "-h", true},
            {"--version", nullptr, 0, "the program's version", ApplyVersion, Next::Separate,
             nullptr, true},
        },
        {
            "Times are a number with ms, s, min or h; a bare number is milliseconds.",
            "Addresses are 0x03 to 0x77, hex with 0x or decimal; the default is 0x48. The "
            "device type is the window's: an RQ561 at 0x48, an LM75 at any other address, "
            "unless --device (or :DEVICE after an address of log) names it.",
        },
        {
            {ExitOk,
             "done (also after SIGINT, SIGTERM, SIGHUP, or when the reader of standard output "
             "went away)"},
            {ExitBoard, "the board failed or no sensor answers at the address"},
            {ExitUsage, "bad arguments (nothing was done)"},
            {ExitWrite, "the log or metrics file could not be written"},
        },
    };
    return help;
}

ParseResult ParseCommandLine(const QStringList& arguments) {
    // o collects the options' effects in argument order; command stays empty until the first bare
    // word.
    CliOptions o;
    std::optional<CliCommand> command;
    bool outputNamed = false;
    QString error;
    // Keeps the message and returns it with no options, so a caller never sees options half
    // applied.
    auto fail = [&error](QString message) {
        error = std::move(message);
        return ParseResult{std::nullopt, error};
    };

    // --help, then --version, wins wherever it stands, even after a bad argument.
    for (const CliOption& option : CliHelpTable().options) {
        if (!option.wins) continue;
        // Only exact words match, so '--help=x' is not taken here and fails later as an unknown
        // option.
        for (const QString& a : arguments) {
            if (a == QLatin1String(option.name) ||
                (option.shortName && a == QLatin1String(option.shortName))) {
                option.apply(a, o, error);
                // The winning option's apply only sets the command; every other argument is
                // ignored.
                return {o, {}};
            }
        }
    }

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith(QLatin1String("--"))) {
            const qsizetype eq = a.indexOf(u'=');
            // Both '--name=value' and '--name value' are taken, and the name is looked up for the
            // command seen so far.
            const QString name = eq < 0 ? a : a.left(eq);
            const CliOption* option = FindOption(name, command);
            if (!option) {
                if (!command)
                    return fail(
                        QStringLiteral("unknown option %1 before the command").arg(Quoted(name)));
                return fail(QStringLiteral("unknown option %1 for %2")
                                .arg(Quoted(name), QLatin1String(FindCommand(*command)->name)));
            }
            QString value;
            if (option->value) {
                if (eq >= 0) {
                    value = a.mid(eq + 1);
                } else if (i + 1 < arguments.size()) {
                    // The next argument is taken whatever it looks like: for log, '--output
                    // --quiet' writes to a file named --quiet.
                    value = arguments[++i];
                } else {
                    return fail(QStringLiteral("option %1 needs a value").arg(Quoted(name)));
                }
            } else if (eq >= 0) {
                return fail(QStringLiteral("option %1 takes no value").arg(Quoted(name)));
            }
            // Recorded apart from o.output, since CheckCombination must know whether --output was
            // given at all.
            if (name == QLatin1String("--output")) outputNamed = true;
            // Any failure in an apply function ends the parse with its message.
            if (!option->apply(value, o, error)) return fail(error);
            continue;
        }
        // The first bare word must name a command; later ones are settings for set and errors for
        // any other command.
        if (!command) {
            for (const CliCommandInfo& info : CliHelpTable().commands) {
                if (a == QLatin1String(info.name)) command = info.command;
            }
            if (!command)
                return fail(
                    QStringLiteral("unknown command %1: %2").arg(Quoted(a), CommandNames()));
            o.command = *command;
            continue;
        }
        if (o.command == CliCommand::Set) {
            FieldSetting setting;
            // Each FIELD=VALUE is checked as it comes and kept in order.
            if (!ParseFieldSetting(a, setting, error)) return fail(error);
            o.settings.push_back(setting);
            continue;
        }
        return fail(QStringLiteral("unexpected argument %1 for %2")
                        .arg(Quoted(a), QLatin1String(FindCommand(o.command)->name)));
    }
    // Reached only when no help or version option was found above, so those need no command.
    if (!command) return fail(QStringLiteral("no command: %1 (see --help)").arg(CommandNames()));
    // Runs only when the walk succeeded, so it sees every option applied.
    if (!CheckCombination(o, outputNamed, error)) return fail(error);
    return {o, {}};
}

namespace {

constexpr int kWidth = 80;
// Where command help starts; a synopsis reaching it pushes the help to the next line.
constexpr int kCommandHelpColumn = 28;
constexpr int kOptionHelpColumn = 21;
constexpr int kSynopsisIndent = 6;

// `words` joined by spaces after `first`, a new line indented by `indent` when a word would pass
// the width. A `first` ending in a blank (a padded column) takes the first word without one.
QString Fill(QString first, const QStringList& words, int indent) {
    QString out;
    QString line = std::move(first);
    for (const QString& word : words) {
        // blank means a space is needed before the next word; it is false on an empty line or one
        // ending in a pad, as after a break with indent > 0.
        const bool blank = !line.isEmpty() && !line.endsWith(u' ');
        // A line holding only blanks takes the word whatever its length, so a word longer than the
        // width still gets printed.
        if (!line.trimmed().isEmpty() && line.size() + int(blank) + word.size() > kWidth) {
            out += line + u'\n';
            line = QString(indent, u' ');
        } else if (blank) {
            line += u' ';
        }
        line += word;
    }
    // The last line is always emitted, so the result always ends in a newline.
    return out + line + u'\n';
}

// A help text in its column: prose filled, lines starting with two spaces as they are. `first`
// is what stands left of the column on the first line, as long as the column or shorter.
QString Column(const QString& first, const char* text, int column) {
    QString out;
    // leftJustified pads but does not cut, so callers keep `first` shorter than the column.
    QString lead = first.leftJustified(column, u' ');
    QStringList prose;
    auto flushProse = [&] {
        if (prose.isEmpty()) return;
        // Prose lines are joined and split again into words, so line breaks in the table's prose
        // do not matter; only verbatim lines keep theirs.
        out += Fill(lead, prose.join(u' ').split(u' ', Qt::SkipEmptyParts), column);
        lead = QString(column, u' ');
        prose.clear();
    };
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
        if (line.startsWith(QLatin1String("  "))) {
            flushProse();
            // Verbatim lines follow the lead too, so the set command's list of fields sits two
            // blanks into the column.
            out += lead + line + u'\n';
            // After the first line the lead is blanks, which keeps later lines in the column.
            lead = QString(column, u' ');
        } else {
            prose << line;
        }
    }
    flushProse();
    return out;
}

QString OptionTag(const CliOption& option) {
    QString tag = QString::fromLatin1(option.name);
    // '-h, --help' for an option with a short name.
    if (option.shortName) tag = QLatin1String(option.shortName) + QLatin1String(", ") + tag;
    if (option.value) tag += u' ' + QString::fromLatin1(option.value);
    return tag;
}

QString OptionWithValue(const CliOption& option) {
    QString text = QString::fromLatin1(option.name);
    if (option.value) text += u' ' + QString::fromLatin1(option.value);
    return text;
}

}  // namespace

QStringList CommandSynopsis(const CliHelp& help, const CliCommandInfo& command) {
    // Collects the options carrying the command's bit, in table order; global options stay out, as
    // UsageText shows them on its first line.
    QStringList groups{QString::fromLatin1(command.name)};
    std::vector<const CliOption*> taken;
    for (const CliOption& option : help.options) {
        if (option.commands & CommandBit(command.command)) taken.push_back(&option);
    }
    for (size_t i = 0; i < taken.size(); ++i) {
        const CliOption& option = *taken[i];
        // An option marked OneOf or Within is bracketed with the next one taken: for log,
        // '[--duration T | --count N]' and '[--metrics FILE [--label NAME=VALUE]...]'.
        if (option.next != CliOption::Next::Separate && i + 1 < taken.size()) {
            const QString a = OptionWithValue(option);
            // ++i consumes the partner, so it is not listed again on its own.
            const QString b = OptionWithValue(*taken[++i]);
            groups << (option.next == CliOption::Next::OneOf
                           ? QStringLiteral("[%1 | %2]").arg(a, b)
                           : QStringLiteral("[%1 [%2]...]").arg(a, b));
            continue;
        }
        groups << u'[' + OptionWithValue(option) + u']';
    }
    // Operands come last, as 'FIELD=VALUE...' for set.
    if (command.operands) groups << QString::fromLatin1(command.operands);
    return groups;
}

QString UsageText(const CliHelp& help) {
    QStringList usage;
    for (const CliOption& option : help.options) {
        // Global options that do not win: with the table above, '[--board BOARD] [--quiet]'.
        if (option.commands == 0 && !option.wins) usage << u'[' + OptionWithValue(option) + u']';
    }
    usage << QStringLiteral("COMMAND") << QStringLiteral("[OPTIONS]");
    // Indent 7 aligns wrapped lines after 'Usage: '.
    QString out = Fill(QStringLiteral("Usage: ") + QLatin1String(help.program), usage, 7);
    out += u'\n' + Fill({}, QString::fromUtf8(help.description).split(u' '), 0);

    out += QStringLiteral("\nCommands:\n");
    for (const CliCommandInfo& command : help.commands) {
        QStringList groups = CommandSynopsis(help, command);
        const QString name = groups.takeFirst();
        QString synopsis = Fill(QStringLiteral("  ") + name, groups, kSynopsisIndent);
        // The trailing newline is chopped so the help can start on the synopsis's last line when
        // that line ends before column 28; otherwise the help starts on its own line.
        synopsis.chop(1);
        const qsizetype lastLine = synopsis.lastIndexOf(u'\n') + 1;
        if (synopsis.size() - lastLine < kCommandHelpColumn) {
            out += synopsis.left(lastLine) +
                   Column(synopsis.mid(lastLine), command.help, kCommandHelpColumn);
        } else {
            out += synopsis + u'\n' + Column({}, command.help, kCommandHelpColumn);
        }
    }
    // Each note is its own paragraph after a blank line.
    for (const char* note : help.notes)
        out += u'\n' + Fill({}, QString::fromUtf8(note).split(u' '), 0);

    out += QStringLiteral("\nOptions:\n");
    for (const CliOption& option : help.options) {
        const QString tag = QStringLiteral("  ") + OptionTag(option);
        // A tag shorter than the column shares its first line with the help; a longer one, such as
        // the log form of --address, stands alone above it.
        if (tag.size() < kOptionHelpColumn)
            out += Column(tag, option.help, kOptionHelpColumn);
        else
            out += tag + u'\n' + Column({}, option.help, kOptionHelpColumn);
    }

    QStringList exits;
    for (const CliExitStatus& exit : help.exits)
        exits << QStringLiteral("%1 %2").arg(exit.status).arg(QString::fromUtf8(exit.meaning));
    // The exit statuses become one sentence, filled like prose.
    out +=
        u'\n' +
        Fill({},
             (QStringLiteral("Exit status: ") + exits.join(QLatin1String(", ")) + u'.').split(u' '),
             0);
    return out;
}
