// VARKO's program entry: the command line, then the application.
#include "app/BackupAtExit.h"
#include "app/BackupCommands.h"
#include "app/DbCommands.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/UntQuirn.h"
#include "controls/Skin.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Password.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace varko;

namespace {

// varko set-restricted-password: reads the new password from standard input and stores
// only its hash.
int setRestrictedPassword()
{
    QTextStream in(stdin);
    const QString pw = in.readLine();
    if (pw.isEmpty()) {
        std::fprintf(stderr, "A senha não pode ser vazia.\n");
        return 1;
    }
    try {
        if (!Settings::instance().setValue(Settings::RestrictedPasswordHash, password::hash(pw))) {
            std::fprintf(stderr, "%s\n", qPrintable(Settings::instance().errorText()));
            return 1;
        }
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("Senha da área restrita gravada.\n");
    return 0;
}

bool isCommandLineOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* a : {"init-db", "set-restricted-password", "backup", "restore", "--help",
                              "-h", "--version", "-v", "--help-all"})
            if (std::strcmp(argv[i], a) == 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Commands of the command line need no window system.
    std::unique_ptr<QCoreApplication> app;
    if (isCommandLineOnly(argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName("varko");
    QCoreApplication::setApplicationName("varko");
    QCoreApplication::setApplicationVersion(VARKO_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(kApplicationTitle.trimmed());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config("config", "Arquivo de configuração.", "file");
    const QCommandLineOption database(
        "database", "Banco de dados: sqlite:ARQUIVO ou postgresql://usuario@servidor:porta/banco.",
        "url");
    const QCommandLineOption admin("admin",
                                   "init-db: cria também o administrador (senha lida da "
                                   "entrada padrão).",
                                   "login");
    parser.addOption(config);
    parser.addOption(database);
    parser.addOption(admin);
    addBackupOptions(parser);
    parser.addPositionalArgument("command",
                                 "init-db: cria um banco de dados vazio.\n"
                                 "set-restricted-password: grava a senha da área restrita "
                                 "(lida da entrada padrão).\n"
                                 "backup [--to ARQUIVO]: grava uma cópia de segurança do banco.\n"
                                 "restore ARQUIVO: restaura o banco a partir de uma cópia.");
    parser.process(*app);

    const QStringList args = parser.positionalArguments();
    if (!args.isEmpty()) {
        Settings& settings = Settings::instance();
        if (!settings.load(parser.value(config))) {
            std::fprintf(stderr, "%s\n", qPrintable(settings.errorText()));
            return 1;
        }
        if (args.first() == "init-db")
            return initDbCommand(parser.isSet(database)
                                     ? parser.value(database)
                                     : settings.value(Settings::ConnectionString),
                                 parser.isSet(admin) ? parser.value(admin) : QString());
        if (args.first() == "set-restricted-password")
            return setRestrictedPassword();
        if (isBackupCommand(args.first()))
            return runBackupCommand(args, parser,
                                    parser.isSet(database) ? parser.value(database)
                                                           : settings.value(Settings::ConnectionString));
        std::fprintf(stderr, "Comando desconhecido: %s\n", qPrintable(args.first()));
        return 2;
    }

    auto* gui = static_cast<QApplication*>(app.get());
    // Title bars show each form's own caption: no display name is appended to them. The
    // program's name lives in the window class ("varko") and the desktop entry.
    QGuiApplication::setDesktopFileName("varko");
    // The program ends only when termination is requested, never because a window closed.
    gui->setQuitOnLastWindowClosed(false);
    applySkin(*gui);

    const int early = startUp({parser.value(config), parser.value(database)});
    if (early >= 0)
        return early;
    const int rc = QApplication::exec();
    if (rc == 0 && FrmInicial)
        backupAtExit(FrmInicial->Conect);
    delete FrmInicial;
    return rc;
}
