/*
 * Turns a backup or restore typed at a terminal into one call on the backup functions and reports
 * the outcome as text and an exit status. The options are registered before parsing, the command's
 * name is then recognised, and the command runs. The address's scheme decides between a PostgreSQL
 * dump and a copy of the SQLite file. Wrong usage gives 2; a refusal or a DatabaseError gives 1,
 * with its message on standard error.
 */
#include "app/BackupCommands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/Backup.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"

namespace varko {

namespace {

// One function-local static, built on the first call, serves both the parser that registers the
// option and backupCommand(), which reads its value.
const QCommandLineOption& toOption()
{
    static const QCommandLineOption o(
        "to", "backup: arquivo da cópia de segurança (padrão: a pasta de cópias do usuário).",
        "file");
    return o;
}

bool isPostgres(const QString& url)
{
    return url.startsWith("postgresql://", Qt::CaseInsensitive) ||
           url.startsWith("postgres://", Qt::CaseInsensitive);
}

// Cuts off the seven characters of "sqlite:", so "sqlite:/dados/loja.db" gives "/dados/loja.db".
// Empty means another scheme or no path at all; both callers refuse it.
QString sqlitePath(const QString& url)
{
    return url.startsWith("sqlite:", Qt::CaseInsensitive) ? url.mid(7) : QString();
}

int backupCommand(const QCommandLineParser& parser, const QString& url)
{
    const bool pg = isPostgres(url);
    QString target = parser.value(toOption());
    if (target.isEmpty()) {
        // Made only for the default name; nothing here makes a folder for a path given with --to.
        backup::makeFolder(backup::folder());
        target = QDir(backup::folder())
                     .filePath(backup::datedName(Clock::now(), pg ? ".dump" : ".db",
                                                 backup::stemOf(url)));
    }
    target = QFileInfo(target).absoluteFilePath();
    if (pg) {
        Connection::refusePassword(url);
        backup::pgDump(url, target);
        std::printf("%s\n", qPrintable(QString("Cópia de segurança do PostgreSQL gravada com o "
                                               "pg_dump em: %1")
                                           .arg(target)));
        std::printf("A restauração é feita com o pg_restore do servidor.\n");
        return 0;
    }
    const QString path = sqlitePath(url);
    if (path.isEmpty())
        throw DatabaseError(QString("Endereço de banco de dados não reconhecido: %1")
                                .arg(Connection::maskedAddress(url)));
    backup::copySqlite(path, target);
    std::printf("%s\n", qPrintable(QString("Cópia de segurança gravada em: %1").arg(target)));
    return 0;
}

// `args` starts with the command's own name, so a right call has exactly two entries. The
// PostgreSQL refusal comes before that count and gives 1 even when the file is left out.
int restoreCommand(const QStringList& args, const QString& url)
{
    if (isPostgres(url)) {
        std::fprintf(stderr, "A restauração de um banco PostgreSQL é feita com as ferramentas do "
                             "servidor (pg_restore); o VARKO não a faz.\n");
        return 1;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "Uso: varko restore ARQUIVO\n");
        return 2;
    }
    const QString path = sqlitePath(url);
    if (path.isEmpty())
        throw DatabaseError(QString("Endereço de banco de dados não reconhecido: %1")
                                .arg(Connection::maskedAddress(url)));
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    const QString kept = backup::restore(file, path, Clock::now());
    std::printf(
        "%s\n",
        qPrintable(
            QString("Banco de dados \"%1\" restaurado a partir de \"%2\".").arg(path, file)));
    if (!kept.isEmpty())
        std::printf(
            "%s\n",
            qPrintable(QString("O banco de dados substituído foi guardado em \"%1\".").arg(kept)));
    return 0;
}

} // namespace

void addBackupOptions(QCommandLineParser& parser)
{
    parser.addOption(toOption());
}

bool isBackupCommand(const QString& name)
{
    return name == "backup" || name == "restore";
}

// `args` must not be empty, and whatever is not "backup" runs as a restore, so isBackupCommand()
// has to be asked first.
int runBackupCommand(const QStringList& args, const QCommandLineParser& parser, const QString& url)
{
    try {
        if (args.first() == "backup") {
            if (args.size() != 1) {
                std::fprintf(stderr, "Uso: varko backup [--to ARQUIVO]\n");
                return 2;
            }
            return backupCommand(parser, url);
        }
        return restoreCommand(args, url);
    } catch (const DatabaseError& e) {
        // Left as it is, a "\r" would send the terminal's cursor back and print over the line.
        std::fprintf(stderr, "%s\n", qPrintable(QString(e.message()).replace('\r', '\n')));
        return 1;
    }
}

} // namespace varko
