/*
 * Builds roff manual pages. The command-line page is put together from a help table: global
 * options become a bracketed prefix of every command's synopsis, and each command and option gets
 * a tagged paragraph whose help text goes through Body. The exit statuses and the csv header the
 * logger writes are listed after them. The window's page is fixed prose. Both pages share the
 * title line, the environment section and the files section. Table text always passes through
 * Roff, while fixed roff markup is written as it stands.
 */
#include "cli/manpage.h"

#include <QStringList>

#include "logformat/sensorcsv.h"

namespace {

constexpr char Date[] = "December 2026";

// Text made safe for roff: backslashes doubled, minus signs kept as such, and a line that would
// start with a control character (. or ') escaped.
QString Roff(QString text) {
    // Backslashes go first: each becomes \e, roff's printable backslash. Doing them after the
    // minus signs would also turn the backslash of each inserted \- into \e.
    text.replace(u'\\', QStringLiteral("\\e"));
    // A plain - may be set as a hyphen; \- keeps it a minus sign, as option names need.
    text.replace(u'-', QStringLiteral("\\-"));
    // \& is a zero-width escape, so the line no longer begins with a control character. Only the
    // text's first character is checked.
    if (text.startsWith(u'.') || text.startsWith(u'\'')) text.prepend(QStringLiteral("\\&"));
    return text;
}

QString Header(const char* name, const QString& version, const char* title) {
    // The .TH fields are the name, section 1, the date, the name with the version as the source,
    // and the title as the manual.
    return QStringLiteral(".TH %1 1 \"%2\" \"%3 %4\" \"%5\"\n")
        .arg(QString::fromLatin1(name), QString::fromLatin1(Date), QString::fromLatin1(name),
             version, QString::fromLatin1(title));
}

// The board library's variables, read by both programs.
QString Environment() {
    // This text is already written in roff escapes, so it does not go through Roff.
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
    // program is inserted unchanged, so callers pass it with its minus signs already escaped, as
    // CliManPage does.
    return QStringLiteral(
               ".SH FILES\n"
               ".TP\n"
               ".I RQ561FW.hex\n"
               "The evaluation board's firmware image, downloaded at every start: the one beside "
               "the %1 executable if there is one, else \\fI/usr/share/rq561/RQ561FW.hex\\fR.\n")
        .arg(QString::fromLatin1(program));
}

// A help text of the tables: prose as a filled paragraph, lines starting with two spaces as
// they are laid out.
QString Body(const char* text) {
    QString out;
    QStringList prose;
    QStringList literal;
    // Writes the gathered prose as one filled line, then the literal lines between .nf and .fi so
    // roff keeps their layout, and empties both lists.
    auto flush = [&] {
        // simplified folds the joined lines' runs of spaces into one, so line breaks in the source
        // do not reach the page. Roff then guards a leading . or '.
        if (!prose.isEmpty()) out += Roff(prose.join(u' ').simplified()) + u'\n';
        if (!literal.isEmpty()) {
            out += QStringLiteral(".nf\n");
            for (const QString& line : literal) out += Roff(line) + u'\n';
            out += QStringLiteral(".fi\n");
        }
        prose.clear();
        literal.clear();
    };
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
        // Two leading spaces mark a laid-out line. Its spaces are kept, so it can never begin with
        // a control character.
        if (line.startsWith(QLatin1String("  "))) {
            literal << line;
        } else {
            // A prose line after literal ones flushes, so a paragraph, its laid-out lines and the
            // next paragraph keep their order. Prose before literal lines stays gathered until
            // then. An empty source line counts as prose and disappears in simplified when it is
            // joined to others.
            if (!literal.isEmpty()) flush();
            prose << line;
        }
    }
    // The final flush writes whatever is still gathered. An empty text still yields one empty
    // line.
    flush();
    return out;
}

QString Bold(const QString& text) {
    return QStringLiteral("\\fB") + Roff(text) + QStringLiteral("\\fR");
}

QString OptionTag(const CliOption& option) {
    // A short name, a name and a value give the bold short name, a comma, the bold long name, then
    // the value in italics.
    QString tag = Bold(QString::fromLatin1(option.name));
    if (option.shortName)
        tag = Bold(QString::fromLatin1(option.shortName)) + QStringLiteral(", ") + tag;
    if (option.value)
        tag += QStringLiteral(" \\fI") + Roff(QString::fromLatin1(option.value)) +
               QStringLiteral("\\fR");
    return tag;
}

}  // namespace

QByteArray CliManPage(const CliHelp& help, const QString& version) {
    const QString program = QString::fromLatin1(help.program);
    const QString description = QString::fromUtf8(help.description);
    QStringList globals;
    for (const CliOption& option : help.options) {
        // Options whose commands is zero and whose wins is unset appear in every synopsis, each as
        // [name value].
        if (option.commands != 0 || option.wins) continue;
        QString text = QString::fromLatin1(option.name);
        if (option.value) text += u' ' + QString::fromLatin1(option.value);
        globals << u'[' + text + u']';
    }

    QString page = Header(help.program, version, "RQ561 Evaluation Software");
    // The NAME line takes the description up to its first period; "Logs sensors. More text." gives
    // "Logs sensors".
    page += QStringLiteral(".SH NAME\n") + Roff(program) + QStringLiteral(" \\- ") +
            Roff(description.section(u'.', 0, 0)) + u'\n';
    page += QStringLiteral(".SH SYNOPSIS\n");
    for (const CliCommandInfo& command : help.commands) {
        // Each command is its own synopsis line: the program in bold on a line of its own, then
        // the global options and the command's synopsis, ended by a line break.
        page += QStringLiteral(".B ") + Roff(program) + u'\n' +
                Roff((globals + CommandSynopsis(help, command)).join(u' ')) +
                QStringLiteral("\n.br\n");
    }
    page += QStringLiteral(".SH DESCRIPTION\n") + Roff(description) + u'\n';
    // Each note is a separate paragraph, laid out by Body.
    for (const char* note : help.notes) page += QStringLiteral(".PP\n") + Body(note);
    page += QStringLiteral(".SH COMMANDS\n");
    for (const CliCommandInfo& command : help.commands) {
        QStringList synopsis = CommandSynopsis(help, command);
        // The synopsis's first word is the command's name, shown in bold; the rest stays plain.
        const QString name = synopsis.takeFirst();
        page += QStringLiteral(".TP\n") + Bold(name);
        if (!synopsis.isEmpty()) page += u' ' + Roff(synopsis.join(u' '));
        page += u'\n' + Body(command.help);
    }
    page += QStringLiteral(".SH OPTIONS\n");
    for (const CliOption& option : help.options)
        page += QStringLiteral(".TP\n") + OptionTag(option) + u'\n' + Body(option.help);
    page += QStringLiteral(".SH EXIT STATUS\n");
    for (const CliExitStatus& exit : help.exits) {
        page += QStringLiteral(".TP\n.B %1\n").arg(exit.status) +
                Roff(QString::fromUtf8(exit.meaning)) + u'\n';
    }
    // trimmed drops the header's line end so it fits on the .B line.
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
    // Passed already escaped, because Files inserts it unchanged.
    page += Files("rq561\\-cli");
    page += QStringLiteral(".SH SEE ALSO\n.BR RQ561 (1)\n");
    return page.toUtf8();
}

QByteArray WindowManPage(const QString& version) {
    // Fixed text: the window's page has no tables to draw from.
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
