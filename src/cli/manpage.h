#pragma once

#include <QByteArray>
#include <QString>

// The manual pages of the two programs in roff. rq561-cli's is made from its --help text and the
// csv header the logger writes, so the page cannot say other than the program does.
QByteArray CliManPage(const QString& usage, const QString& version);
QByteArray WindowManPage(const QString& version);
