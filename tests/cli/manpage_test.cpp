// The manual page and --help: both made from the option tables, so every command and option the
// parser takes is on both, in roff that a line of help cannot break.
#include "cli/manpage.h"

#include <QRegularExpression>
#include <QtTest>

#include "cli/args.h"
#include "logformat/sensorcsv.h"

namespace {

bool NoOption(const QString&, CliOptions&, QString&) { return true; }

}  // namespace

class ManPageTests : public QObject {
    Q_OBJECT

private slots:
    void everyCommandOptionAndColumnIsOnThePageAndInTheHelp() {
        const CliHelp& help = CliHelpTable();
        const QString usage = UsageText();
        // roff's minus sign, read back as the reader sees it
        const QString page = QString::fromUtf8(CliManPage(help, QStringLiteral("9.9")))
                                 .replace(QStringLiteral("\\-"), QStringLiteral("-"));
        // Every command and option of the table is in both; every option the help names is on
        // the page.
        QStringList fromTable;
        for (const CliCommandInfo& command : help.commands) fromTable << command.name;
        for (const CliOption& option : help.options) fromTable << option.name;
        for (const QString& word : fromTable) {
            QVERIFY2(page.contains(word), qPrintable(word));
            QVERIFY2(usage.contains(word), qPrintable(word));
        }
        static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
        for (auto it = option.globalMatch(usage); it.hasNext();) {
            const QString word = it.next().captured();
            QVERIFY2(page.contains(word), qPrintable(word));
        }
        for (const QString& column : QString::fromUtf8(SensorCsvHeader()).trimmed().split(u','))
            QVERIFY2(page.contains(column), qPrintable(column));
        for (const char* section :
             {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH COMMANDS", ".SH OPTIONS",
              ".SH EXIT STATUS", ".SH CSV COLUMNS", ".SH ENVIRONMENT", ".SH FILES"}) {
            QVERIFY2(page.contains(QLatin1String(section)), section);
        }
        QVERIFY(page.startsWith(QStringLiteral(".TH rq561-cli 1 ")));
    }

    // Options laid out together are shown as the parser takes them: one of two, or one inside
    // another and repeatable.
    void logSynopsisGroupsItsOptions() {
        const CliHelp& help = CliHelpTable();
        const auto log =
            std::find_if(help.commands.begin(), help.commands.end(),
                         [](const CliCommandInfo& c) { return c.command == CliCommand::Log; });
        QVERIFY(log != help.commands.end());
        const QString synopsis = CommandSynopsis(help, *log).join(u' ');
        QVERIFY2(synopsis.contains(QStringLiteral("[--duration T | --count N]")),
                 qPrintable(synopsis));
        QVERIFY2(synopsis.contains(QStringLiteral("[--metrics FILE [--label NAME=VALUE]...]")),
                 qPrintable(synopsis));
        QVERIFY2(synopsis.startsWith(QStringLiteral("log [--address A[:DEVICE][,B[:DEVICE]...]]")),
                 qPrintable(synopsis));
        // the global options stand before the command, not in its synopsis
        QVERIFY2(!synopsis.contains(QStringLiteral("--board")), qPrintable(synopsis));
    }

    // No line of --help passes 80 columns, and every help sentence of the tables is in it whole,
    // whatever the line breaks.
    void helpFitsATerminalAndKeepsEveryText() {
        const CliHelp& help = CliHelpTable();
        const QString usage = UsageText();
        for (const QString& line : usage.split(u'\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
        const QString flowing = usage.simplified();
        QStringList texts{QString::fromUtf8(help.description)};
        for (const CliOption& option : help.options) texts << QString::fromUtf8(option.help);
        for (const char* note : help.notes) texts << QString::fromUtf8(note);
        for (const CliExitStatus& exit : help.exits) texts << QString::fromUtf8(exit.meaning);
        for (const CliCommandInfo& command : help.commands)
            texts << QString::fromUtf8(command.help).split(u'\n');
        for (const QString& text : texts)
            QVERIFY2(flowing.contains(text.simplified()), qPrintable(text));
    }

    // A help line starting with a dot or holding a backslash would otherwise be a roff request
    // or an escape.
    void helpTextIsEscaped() {
        const CliHelp help{"tool",
                           "Does it.",
                           {{CliCommand::Scan, "scan", nullptr, ".quit now\n  a\\b"}},
                           {{"--x", "'V", 0, ".so /etc/passwd", NoOption}},
                           {},
                           {{0, "done"}}};
        const QString page = QString::fromUtf8(CliManPage(help, QStringLiteral("1")));
        QVERIFY2(page.contains(QStringLiteral("\n\\&.quit now\n")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("\n  a\\eb\n")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("\n\\&.so /etc/passwd\n")), qPrintable(page));
        QVERIFY(!page.contains(QStringLiteral("\n.quit")));
        QVERIFY(!page.contains(QStringLiteral("\n.so")));
    }
};

QTEST_GUILESS_MAIN(ManPageTests)
#include "manpage_test.moc"
