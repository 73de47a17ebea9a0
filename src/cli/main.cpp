/*
 * Runs one command of the command-line tool: parses the arguments, answers help and version
 * without touching the board, checks and claims the metrics file and opens the log before the
 * board comes up, then scans, reads, sets or logs. Two file-scope pointers let the fatal
 * presenter, a lambda that captures nothing, clear the status line and mark the metrics down when
 * a later board call fails. The log command goes through RunLogCommand, which builds the clock and
 * the optional status line around RunLog and prints the error and the summary on standard error.
 */
#include <unistd.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "board/usbstuff.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/logoutput.h"
#include "cli/logrun.h"
#include "cli/metrics.h"
#include "cli/runtime.h"

namespace {

// Set only while a status line may be on screen, so the fatal presenter can clear it and its
// message starts on a clean line.
StatusLine* activeStatus = nullptr;
// Set only for a log run with --metrics once its file is claimed; it is marked down on a fatal
// notice or a silent sensor.
MetricsFile* activeMetrics = nullptr;

// Flushed after every call, so the output reaches a pipe before any later message on standard
// error or the exit.
void Print(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void Complain(const QString& text) { std::fprintf(stderr, "rq561-cli: %s\n", qPrintable(text)); }

int RunLogCommand(const CliOptions& options, LogOutput& output, MetricsFile* metrics) {
    // A reader that went away is a write error like any other, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    SystemLogClock clock;
    StatusLine status(STDERR_FILENO);
    LogReporting reporting;
    // Rows going to the same terminal would run into the line; they show the progress there.
    const bool rowsOnTerminal = options.output == QLatin1String("-") && isatty(STDOUT_FILENO);
    // The status line needs standard error on a terminal. With --quiet, a redirected standard
    // error, or rows on the same terminal, reporting.status stays empty and RunLog reports
    // nothing.
    if (!options.quiet && isatty(STDERR_FILENO) && !rowsOnTerminal) {
        activeStatus = &status;
        reporting.status = [&status](int64_t elapsedUs, uint64_t rows,
                                     const std::vector<SensorSample>& samples) {
            status.Update(elapsedUs, rows, samples);
        };
    }
    const LogResult result = RunLog(options, output, clock, reporting, metrics);
    // Cleared before the error and the summary are printed, so they do not land on the status
    // line. activeStatus is dropped with it because status ends at return.
    status.Clear();
    activeStatus = nullptr;
    if (result.exitCode != ExitOk) Complain(result.error);
    // The summary is printed for every outcome, after the error if there is one.
    Complain(LogSummary(result));
    return result.exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rq561-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RQ561_VERSION));

    QStringList arguments = QCoreApplication::arguments();
    // Drops the program's own name.
    arguments.removeFirst();
    const ParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.options) {
        Complain(parsed.error);
        std::fprintf(stderr, "Try 'rq561-cli --help'.\n");
        return ExitUsage;
    }
    const CliOptions& options = *parsed.options;
    if (options.command == CliCommand::Help) {
        Print(UsageText().toUtf8());
        return ExitOk;
    }
    if (options.command == CliCommand::Version) {
        Print("rq561-cli " RQ561_VERSION "\n");
        return ExitOk;
    }
    MetricsFile metrics(options.labels);
    if (options.command == CliCommand::Log) {
        QString problem =
            OutputProblem(options.output, options.append, options.format == LogFormat::Csv);
        // The metrics path is checked and claimed only when the output is usable. Claim writes its
        // refusal into problem, so either check ends the run with ExitUsage before anything is
        // opened.
        if (problem.isEmpty() && options.metrics) {
            problem = MetricsPathProblem(options.output, *options.metrics);
            if (problem.isEmpty()) metrics.Claim(*options.metrics, problem);
        }
        if (!problem.isEmpty()) {
            Complain(problem);
            return ExitUsage;
        }
        // From here a board failure marks the metrics down.
        if (options.metrics) activeMetrics = &metrics;
    }
    // The log is opened, and locked, before the board is touched: a file another logger holds is
    // refused without bringing up the board that logger is reading.
    LogOutput output;
    if (options.command == CliCommand::Log) {
        QString reason;
        if (!output.Open(options.output, reason)) {
            Complain(WriteProblem(options.output, reason));
            return ExitWrite;
        }
    }

    // The board library reads the transport from the environment, as it does for the window.
    if (options.board) qputenv("RQ561_BOARD", options.board->toLocal8Bit());
    // Installed before the first board call, so a fatal notice from any later board call, during
    // bring-up or during the run, passes through it.
    SetFatalPresenter([](const FatalNotice& notice) {
        if (activeStatus != nullptr) activeStatus->Clear();
        Complain(notice.text);
        QString ignored;
        if (activeMetrics != nullptr) activeMetrics->PublishDown(ignored);
    });
    // A scan looks for whatever is there: it needs no RQ561 at 0x48.
    if (options.command == CliCommand::Scan) {
        // Only the link is brought up, not BoardBringUp, so a scan works with no device at the
        // usual address.
        BoardLinkUp();
        Print(RunScan());
        return ExitOk;
    }
    BoardBringUp();
    const std::vector<SensorRef> named =
        options.command == CliCommand::Log ? options.sensors : std::vector{options.sensor};
    // Every named sensor must answer before anything is read or logged. The first silent address
    // is reported, and the run exits with ExitBoard.
    if (const std::optional<int32_t> silent = FirstSilentAddress(named)) {
        Complain(QStringLiteral("no sensor answers at %1").arg(AddressText(*silent)));
        QString ignored;
        if (activeMetrics != nullptr) activeMetrics->PublishDown(ignored);
        return ExitBoard;
    }

    switch (options.command) {
        case CliCommand::Read: {
            const RegisterDump dump = ReadRegisters(options.sensor.address);
            Print(options.json ? RegisterDumpJson(options.sensor, dump)
                               : RegisterDumpText(options.sensor, dump));
            return ExitOk;
        }
        case CliCommand::Set:
            RunSet(options.sensor, options.settings, Print);
            return ExitOk;
        case CliCommand::Log:
            // The metrics file was claimed above, so RunLog does not claim it again.
            return RunLogCommand(options, output, options.metrics ? &metrics : nullptr);
        // Help, version and scan have already returned before the switch.
        default:
            return ExitUsage;
    }
}
