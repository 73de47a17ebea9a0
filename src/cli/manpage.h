#pragma once

#include <QByteArray>
#include <QString>

#include "cli/args.h"

// The manual pages of the two programs in roff. rq561-cli's is made from the tables its parser
// and --help read, and from the csv header the logger writes, so the page cannot say other than
// the program does.
QByteArray CliManPage(const CliHelp& help, const QString& version);
QByteArray WindowManPage(const QString& version);
