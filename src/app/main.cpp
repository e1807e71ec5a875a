// VARKO's program entry: the command line, then the application.
#include "data/Connection.h"
#include "data/DatabaseError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

using namespace varko;

namespace {

QString defaultDatabaseUrl()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return Connection::defaultConnectionString(dir + "/varko.db");
}

// varko init-db [--database URL]: an empty database with the five tables.
int initDb(const QString& url)
{
    try {
        Connection c;
        if (url.startsWith("sqlite:", Qt::CaseInsensitive)) {
            const QFileInfo fi(url.mid(7));
            QDir().mkpath(fi.absolutePath());
        }
        c.open(url, Connection::OpenMode::Create);
        c.createSchema();
        std::printf("%s\n", qPrintable(QString("Banco de dados criado: %1").arg(c.displayName())));
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("varko");
    QApplication::setApplicationVersion(VARKO_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription("VARKO - Sistema de Ordem de Serviço");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption database("database", "Banco de dados (sqlite:ARQUIVO ou postgresql://...).", "url");
    parser.addOption(database);
    parser.addPositionalArgument("command", "init-db: cria um banco de dados vazio.");
    parser.process(app);

    const QString url = parser.isSet(database) ? parser.value(database) : defaultDatabaseUrl();
    const QStringList args = parser.positionalArguments();
    if (!args.isEmpty()) {
        if (args.first() == "init-db")
            return initDb(url);
        std::fprintf(stderr, "Comando desconhecido: %s\n", qPrintable(args.first()));
        return 2;
    }
    std::fprintf(stderr, "VARKO: a interface ainda não está disponível nesta versão.\n");
    return 0;
}
