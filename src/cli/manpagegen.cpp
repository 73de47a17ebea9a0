// Build step: writes the two manual pages, rq561-cli's from the tables its parser and --help
// read. Usage: rq561-manpages CLI_PAGE WINDOW_PAGE
#include <QFile>
#include <cstdio>

#include "cli/args.h"
#include "cli/manpage.h"

namespace {

bool Write(const char* path, const QByteArray& bytes) {
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rq561-manpages CLI_PAGE WINDOW_PAGE\n");
        return 2;
    }
    const QString version = QStringLiteral(RQ561_VERSION);
    if (!Write(argv[1], CliManPage(CliHelpTable(), version)) ||
        !Write(argv[2], WindowManPage(version))) {
        std::fprintf(stderr, "rq561-manpages: cannot write the pages\n");
        return 1;
    }
    return 0;
}
