#include "cli/manpage.h"

#include <QStringList>

#include "logformat/sensorcsv.h"

namespace {

constexpr char Date[] = "December 2026";

// Text made safe for roff: backslashes doubled, minus signs kept as such, and a line that would
// start with a control character (. or ') escaped.
QString Roff(QString text) {
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    if (text.startsWith(u'.') || text.startsWith(u'\'')) text.prepend(QStringLiteral("\\&"));
    return text;
}

QString Header(const char* name, const QString& version, const char* title) {
    return QStringLiteral(".TH %1 1 \"%2\" \"%3 %4\" \"%5\"\n")
        .arg(QString::fromLatin1(name), QString::fromLatin1(Date), QString::fromLatin1(name),
             version, QString::fromLatin1(title));
}

// The board library's variables, read by both programs.
QString Environment() {
    return QStringLiteral(
        ".SH ENVIRONMENT\n"
        ".TP\n"
        ".B RQ561_BOARD\n"
        "The board: unset, empty or \\fBsim\\fR the simulated board; \\fBi2c:\\fIPATH\\fR "
        "sensors on a Linux I2C adapter through i2c\\-dev (for example "
        "\\fBi2c:/dev/i2c\\-1\\fR); \\fBusb\\fR the USB evaluation board.\n"
        ".TP\n"
        ".B RQ561_SIM\n"
        "Settings of the simulated board, comma\\-separated \\fIkey\\fB=\\fIvalue\\fR: "
        "\\fBrq561\\fR, \\fBlm75\\fR (on or off), \\fBtemp\\fR, \\fBtemp_word\\fR, "
        "\\fBthyst\\fR, \\fBtos\\fR, \\fBconfig\\fR, \\fBenable_failures\\fR, "
        "\\fBfail_after\\fR, \\fBseed\\fR and \\fBextra\\fR (further sensors, for example "
        "\\fBextra=0x4c:lm75+0x4d:rq561\\fR).\n"
        ".TP\n"
        ".B RQ561_TRACE\n"
        "A file to which the board library appends one line per call, for example "
        "\\fBVendorIORequest 223 72 0 1 2 \\-> 0 19 10\\fR.\n");
}

QString Files(const char* program) {
    return QStringLiteral(
               ".SH FILES\n"
               ".TP\n"
               ".I RQ561FW.hex\n"
               "The evaluation board's firmware image, downloaded at every start: the one beside "
               "the %1 executable if there is one, else \\fI/usr/share/rq561/RQ561FW.hex\\fR.\n")
        .arg(QString::fromLatin1(program));
}

// A block of the help text as it is laid out, in a literal display.
QString Literal(const QStringList& lines) {
    QString out = QStringLiteral(".RS 2\n.nf\n");
    for (const QString& line : lines) out += Roff(line) + u'\n';
    return out + QStringLiteral(".fi\n.RE\n");
}

}  // namespace

QByteArray CliManPage(const QString& usage, const QString& version) {
    // The help text is paragraphs separated by empty lines: the usage line, the description,
    // then blocks headed "Name:" and plain notes.
    const QStringList blocks = usage.trimmed().split(QStringLiteral("\n\n"));
    QString synopsis, description, body, exitStatus;
    for (const QString& block : blocks) {
        QStringList lines = block.split(u'\n');
        const QString first = lines.first();
        if (first.startsWith(QStringLiteral("Usage: "))) {
            synopsis = first.mid(7);
        } else if (description.isEmpty()) {
            description = block.simplified();
        } else if (first.startsWith(QStringLiteral("Exit status:"))) {
            exitStatus = block.mid(12).simplified();
        } else if (first.endsWith(u':') && !first.contains(u' ')) {
            lines.removeFirst();
            body += QStringLiteral(".SH ") + first.chopped(1).toUpper() + u'\n' + Literal(lines);
        } else {
            body += QStringLiteral(".PP\n") + Roff(block.simplified()) + u'\n';
        }
    }

    QString page = Header("rq561-cli", version, "RQ561 Evaluation Software");
    page += QStringLiteral(".SH NAME\nrq561\\-cli \\- ") + Roff(description.section(u'.', 0, 0)) +
            u'\n';
    page +=
        QStringLiteral(".SH SYNOPSIS\n.B rq561\\-cli\n") + Roff(synopsis.section(u' ', 1)) + u'\n';
    page += QStringLiteral(".SH DESCRIPTION\n") + Roff(description) + u'\n';
    page += body;
    if (!exitStatus.isEmpty())
        page += QStringLiteral(".SH EXIT STATUS\n") + Roff(exitStatus) + u'\n';

    const QString header = QString::fromUtf8(SensorCsvHeader()).trimmed();
    page += QStringLiteral(
                ".SH CSV COLUMNS\n"
                "The csv log (UTF\\-8, LF line ends) starts with the header line\n"
                ".PP\n.RS 2\n.B ") +
            Roff(header) +
            QStringLiteral(
                "\n.RE\n.PP\n"
                "then one row per sensor and sample: the local time in ISO 8601 with milliseconds "
                "and its UTC offset, the seconds since the start on the monotonic clock, the bus "
                "address, the device type, the temperature and the two setpoints in degrees "
                "Celsius as the registers hold them, and the predicted OS output (1 active).\n");
    page += Environment();
    page += Files("rq561\\-cli");
    page += QStringLiteral(".SH SEE ALSO\n.BR RQ561 (1)\n");
    return page.toUtf8();
}

QByteArray WindowManPage(const QString& version) {
    QString page = Header("RQ561", version, "RQ561 Evaluation Software");
    page += QStringLiteral(
        ".SH NAME\n"
        "RQ561 \\- evaluation software for the RQ561 temperature sensor\n"
        ".SH SYNOPSIS\n"
        ".B RQ561\n"
        ".SH DESCRIPTION\n"
        "One window for the RQ561 digital temperature sensor (and the LM75) on its USB "
        "evaluation board, a Linux I2C adapter or the simulated board. "
        "\\fBGeneral\\fR names the program and its version. "
        "\\fBGraph\\fR shows a live strip chart of the temperature and the two setpoints, THYST "
        "and TOS, with the setpoint sliders and the one\\-shot button; its context menu fits, "
        "zooms, saves pictures and data and opens saved logs. "
        "\\fBSettings\\fR shows every field of the configuration register, the device and "
        "resolution choice, and logging to a file. "
        "\\fBRegisters\\fR shows the four registers raw and decoded, takes direct writes, scans "
        "the bus and lists the latest transfers to the board.\n"
        ".PP\n"
        "The program takes no options. When the board cannot be reached it shows one of three "
        "messages (\"Firmware failed to download\", \"Initial Connection Failed\", "
        "\"Communications Interrupted\") with the reason below it, and ends.\n");
    page += Environment();
    page += Files("RQ561");
    page += QStringLiteral(".SH SEE ALSO\n.BR rq561\\-cli (1)\n");
    return page.toUtf8();
}
