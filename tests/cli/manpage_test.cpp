// The manual pages: made from the help text, so every command and option the program prints is
// on the page, in roff that a line of the help text cannot break.
#include "cli/manpage.h"

#include <QRegularExpression>
#include <QtTest>

#include "cli/args.h"
#include "logformat/sensorcsv.h"

class ManPageTests : public QObject {
    Q_OBJECT

private slots:
    void everyCommandOptionAndColumnOfTheHelpIsOnThePage() {
        const QString usage = UsageText();
        // roff's minus sign, read back as the reader sees it
        const QString page = QString::fromUtf8(CliManPage(usage, QStringLiteral("9.9")))
                                 .replace(QStringLiteral("\\-"), QStringLiteral("-"));
        QStringList wanted{QStringLiteral("scan"), QStringLiteral("read"), QStringLiteral("set"),
                           QStringLiteral("log")};
        static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
        for (auto it = option.globalMatch(usage); it.hasNext();) wanted << it.next().captured();
        wanted += QString::fromUtf8(SensorCsvHeader()).trimmed().split(u',');
        QVERIFY(wanted.size() > 10);
        for (const QString& word : wanted) QVERIFY2(page.contains(word), qPrintable(word));
        for (const char* section :
             {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH COMMANDS", ".SH OPTIONS",
              ".SH EXIT STATUS", ".SH CSV COLUMNS", ".SH ENVIRONMENT", ".SH FILES"}) {
            QVERIFY2(page.contains(QLatin1String(section)), section);
        }
        QVERIFY(page.startsWith(QStringLiteral(".TH rq561-cli 1 ")));
    }

    // A help line starting with a dot or holding a backslash would otherwise be a roff request
    // or an escape.
    void helpTextIsEscaped() {
        const QString page = QString::fromUtf8(CliManPage(
            QStringLiteral("Usage: tool [x]\n\nDoes it.\n\nCommands:\n.quit now\n  a\\b\n"),
            QStringLiteral("1")));
        QVERIFY2(page.contains(QStringLiteral("\n\\&.quit now\n")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("\n  a\\eb\n")), qPrintable(page));
        QVERIFY(!page.contains(QStringLiteral("\n.quit")));
    }
};

QTEST_GUILESS_MAIN(ManPageTests)
#include "manpage_test.moc"
