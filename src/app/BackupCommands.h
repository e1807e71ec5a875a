// The backup commands of the command line: `varko backup [--to FILE]` and
// `varko restore FILE`, on the database of the settings or of --database.
#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace varko {

// The options the commands take (--to).
void addBackupOptions(QCommandLineParser& parser);
bool isBackupCommand(const QString& name);
// Runs the command named first in `args`; the exit code of the program.
int runBackupCommand(const QStringList& args, const QCommandLineParser& parser, const QString& url);

} // namespace varko
