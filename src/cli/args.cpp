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

// Options each command accepts, besides the global --board and --quiet.
QStringList OptionsOf(CliCommand command) {
    switch (command) {
        case CliCommand::Read:
            return {"--address", "--device", "--json"};
        case CliCommand::Set:
            return {"--address", "--device"};
        case CliCommand::Log:
            return {"--address", "--device", "--interval",   "--duration", "--count", "--output",
                    "--format",  "--append", "--sync-every", "--metrics",  "--label"};
        default:
            return {};
    }
}

bool TakesValue(const QString& option) {
    return option != QLatin1String("--json") && option != QLatin1String("--append") &&
           option != QLatin1String("--quiet");
}

QString CommandName(CliCommand command) {
    switch (command) {
        case CliCommand::Scan:
            return QStringLiteral("scan");
        case CliCommand::Read:
            return QStringLiteral("read");
        case CliCommand::Set:
            return QStringLiteral("set");
        case CliCommand::Log:
            return QStringLiteral("log");
        default:
            return {};
    }
}

// Fills `out` from one "A[:device][,B[:device]...]" list.
bool ParseSensorList(const QString& text, std::vector<SensorRef>& out, QString& error) {
    out.clear();
    for (const QString& item : text.split(u',')) {
        const QStringList parts = item.split(u':');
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
            ref.kindNamed = true;
        }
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
    const qsizetype eq = text.indexOf(u'=');
    const QString name = eq < 0 ? text : text.left(eq);
    const std::vector<CliField>& fields = CliFields();
    int found = -1;
    QStringList names;
    for (int i = 0; i < int(fields.size()); ++i) {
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
    out.field = found;
    if (field.setpoint) {
        bool ok = false;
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
    out.value = int(index);
    return true;
}

bool ParseTime(const QString& option, const QString& value, int64_t& out, QString& error) {
    bool tooLong = false;
    const std::optional<int64_t> us = ParseDurationUs(value, &tooLong);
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

// Applies one option with its value to `o`.
bool ApplyOption(const QString& option, const QString& value, CliOptions& o, QString& error) {
    if (option == QLatin1String("--address")) {
        if (o.command == CliCommand::Log) return ParseSensorList(value, o.sensors, error);
        const std::optional<int32_t> address = ParseAddress(value);
        if (!address) {
            error = AddressError(value);
            return false;
        }
        o.sensor.address = *address;
        return true;
    }
    if (option == QLatin1String("--device")) {
        const std::optional<SensorKind> kind = SensorKindFromName(value);
        if (!kind) {
            error = QStringLiteral("unknown device %1: rq561 or lm75").arg(Quoted(value));
            return false;
        }
        o.device = *kind;
        return true;
    }
    if (option == QLatin1String("--label")) return ParseLabel(value, o.labels, error);
    if (option == QLatin1String("--interval")) {
        if (!ParseTime(option, value, o.intervalUs, error)) return false;
        if (o.intervalUs < kMinIntervalUs) {
            error = QStringLiteral("bad time %1 for --interval: at least 1 ms").arg(Quoted(value));
            return false;
        }
        return true;
    }
    if (option == QLatin1String("--duration")) {
        int64_t us = 0;
        if (!ParseTime(option, value, us, error)) return false;
        if (us <= 0) {
            error = QStringLiteral("bad time %1 for --duration: more than 0").arg(Quoted(value));
            return false;
        }
        o.durationUs = us;
        return true;
    }
    if (option == QLatin1String("--sync-every"))
        return ParseTime(option, value, o.syncEveryUs, error);
    if (option == QLatin1String("--count")) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok, 10);
        if (!ok || n < 1 || value.startsWith(u'+')) {
            error = QStringLiteral("bad count %1: a whole number of samples, 1 or more")
                        .arg(Quoted(value));
            return false;
        }
        o.count = n;
        return true;
    }
    if (option == QLatin1String("--output")) {
        if (value.isEmpty()) {
            error = QStringLiteral("--output needs a file name, or - for standard output");
            return false;
        }
        o.output = value;
        return true;
    }
    if (option == QLatin1String("--metrics")) {
        if (value.isEmpty()) {
            error = QStringLiteral("--metrics needs a file name");
            return false;
        }
        o.metrics = value;
        return true;
    }
    if (option == QLatin1String("--format")) {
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
    if (option == QLatin1String("--board")) {
        const QByteArray name = value.toLocal8Bit();
        const QString problem = QString::fromLocal8Bit(BoardNameProblem(name.constData()));
        if (!problem.isEmpty()) {
            error = QStringLiteral("bad board %1: %2").arg(Quoted(value), problem);
            return false;
        }
        o.board = value;
        return true;
    }
    if (option == QLatin1String("--json")) {
        o.json = true;
        return true;
    }
    if (option == QLatin1String("--append")) {
        o.append = true;
        return true;
    }
    if (option == QLatin1String("--quiet")) {
        o.quiet = true;
        return true;
    }
    error = QStringLiteral("unknown option %1").arg(Quoted(option));
    return false;
}

// Checks that need all options at once. `outputNamed`: --output was given.
bool CheckCombination(CliOptions& o, bool outputNamed, QString& error) {
    auto settleKind = [&o](SensorRef& ref) {
        if (!ref.kindNamed) ref.kind = o.device.value_or(DefaultKindAt(ref.address));
    };
    settleKind(o.sensor);
    for (SensorRef& ref : o.sensors) settleKind(ref);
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
    if (o.command != CliCommand::Log) return true;
    if (o.sensors.empty()) {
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
        if (o.intervalUs % 1000 != 0 || o.intervalUs / 1000 > kClassicMaxIntervalMs) {
            error = QStringLiteral(
                "--format classic needs a whole number of milliseconds from 1 to 32767 for "
                "--interval");
            return false;
        }
    }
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

ParseResult ParseCommandLine(const QStringList& arguments) {
    CliOptions o;
    bool haveCommand = false;
    bool outputNamed = false;
    QString error;
    auto fail = [&error](QString message) {
        error = std::move(message);
        return ParseResult{std::nullopt, error};
    };

    for (const QString& a : arguments) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.command = CliCommand::Help;
            return {o, {}};
        }
    }
    for (const QString& a : arguments) {
        if (a == QLatin1String("--version")) {
            o.command = CliCommand::Version;
            return {o, {}};
        }
    }

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith(QLatin1String("--"))) {
            const qsizetype eq = a.indexOf(u'=');
            const QString option = eq < 0 ? a : a.left(eq);
            const bool global =
                option == QLatin1String("--board") || option == QLatin1String("--quiet");
            if (!global && (!haveCommand || !OptionsOf(o.command).contains(option))) {
                if (!haveCommand)
                    return fail(
                        QStringLiteral("unknown option %1 before the command").arg(Quoted(option)));
                return fail(QStringLiteral("unknown option %1 for %2")
                                .arg(Quoted(option), CommandName(o.command)));
            }
            QString value;
            if (TakesValue(option)) {
                if (eq >= 0) {
                    value = a.mid(eq + 1);
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    return fail(QStringLiteral("option %1 needs a value").arg(Quoted(option)));
                }
            } else if (eq >= 0) {
                return fail(QStringLiteral("option %1 takes no value").arg(Quoted(option)));
            }
            if (option == QLatin1String("--output")) outputNamed = true;
            if (!ApplyOption(option, value, o, error)) return fail(error);
            continue;
        }
        if (!haveCommand) {
            if (a == QLatin1String("scan")) {
                o.command = CliCommand::Scan;
            } else if (a == QLatin1String("read")) {
                o.command = CliCommand::Read;
            } else if (a == QLatin1String("set")) {
                o.command = CliCommand::Set;
            } else if (a == QLatin1String("log")) {
                o.command = CliCommand::Log;
            } else {
                return fail(
                    QStringLiteral("unknown command %1: scan, read, set or log").arg(Quoted(a)));
            }
            haveCommand = true;
            continue;
        }
        if (o.command == CliCommand::Set) {
            FieldSetting setting;
            if (!ParseFieldSetting(a, setting, error)) return fail(error);
            o.settings.push_back(setting);
            continue;
        }
        return fail(
            QStringLiteral("unexpected argument %1 for %2").arg(Quoted(a), CommandName(o.command)));
    }
    if (!haveCommand)
        return fail(QStringLiteral("no command: scan, read, set or log (see --help)"));
    if (!CheckCombination(o, outputNamed, error)) return fail(error);
    return {o, {}};
}

QString UsageText() {
    return QStringLiteral(
        "Usage: rq561-cli [--board BOARD] [--quiet] COMMAND [OPTIONS]\n"
        "\n"
        "Reads, configures and logs RQ561 and LM75 temperature sensors without a display.\n"
        "\n"
        "Commands:\n"
        "  scan                      probe 0x48 to 0x4f; one line per address that answers:\n"
        "                            the address, the temperature read and the device type\n"
        "                            assumed there\n"
        "  read [--address A] [--device rq561|lm75] [--json]\n"
        "                            every register, raw hex and decoded\n"
        "  set [--address A] [--device rq561|lm75] FIELD=VALUE...\n"
        "                            write fields, read each back and print it:\n"
        "                              tos=DEG thyst=DEG (whole degrees, -128 to 127)\n"
        "                              shutdown=on|off mode=comparator|interrupt\n"
        "                              polarity=low|high faults=1|2|4|6\n"
        "                              one-shot=on|off smbus-alert=on|off (RQ561 only)\n"
        "  log [--address A[:DEVICE][,B[:DEVICE]...]] [--device rq561|lm75] [--interval T]\n"
        "      [--duration T | --count N] [--output FILE|-] [--format csv|classic]\n"
        "      [--append] [--sync-every T] [--metrics FILE [--label NAME=VALUE]...]\n"
        "                            sample every T (default 1s) until the duration or count\n"
        "                            is reached, or until SIGINT, SIGTERM or SIGHUP; csv by\n"
        "                            default\n"
        "\n"
        "Times are a number with ms, s, min or h; a bare number is milliseconds.\n"
        "Addresses are 0x03 to 0x77, hex with 0x or decimal; the default is 0x48. The device\n"
        "type is the window's: an RQ561 at 0x48, an LM75 at any other address, unless\n"
        "--device (or :DEVICE after an address of log) names it.\n"
        "\n"
        "Options:\n"
        "  --board BOARD      the board, as RQ561_BOARD (default: that variable, else the\n"
        "                     simulated board)\n"
        "  --quiet            no status line on a terminal\n"
        "  --output FILE|-    where the log goes (default: standard output; with --metrics and\n"
        "                     no --output, no log: only the metrics file)\n"
        "  --append           add to an existing log of the same format instead of refusing\n"
        "                     to replace it\n"
        "  --sync-every T     sync the log to the disk at most this often (default 10s; 0: every\n"
        "                     row)\n"
        "  --metrics FILE     also keep FILE in the Prometheus text format, replaced after\n"
        "                     every sample (for the node exporter's textfile collector);\n"
        "                     rq561_up is 0 there after the run ended with an error\n"
        "  --label NAME=VALUE add this label to every series of the metrics (repeatable)\n"
        "  -h, --help         this text\n"
        "  --version          the program's version\n"
        "\n"
        "Exit status: 0 done (also after SIGINT, SIGTERM, SIGHUP, or when the reader of\n"
        "standard output went away), 1 the board failed or no sensor answers at the address,\n"
        "2 bad arguments (nothing was done), 3 the log or metrics file could not be written.\n");
}
