// VARKO's program entry: the command line, then the application.
#include "app/BackupAtExit.h"
#include "app/BackupCommands.h"
#include "app/ConfigCommands.h"
#include "app/DbCommands.h"
#include "app/Log.h"
#include "app/StartUp.h"
#include "app/UntQuirn.h"
#include "controls/Skin.h"
#include "controls/WindowHints.h"
#include "data/Connection.h"
#include "data/Settings.h"
#include "data/Waiting.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <memory>

using namespace varko;

namespace {

// How long a server may send nothing while a statement runs before the person is told.
constexpr int kServerAnswerMs = 5000;

// The program's own options; those with a value name take the next argument (or "=value").
QList<QCommandLineOption> programOptions()
{
    return {
        {"config", "Arquivo de configuração.", "file"},
        {"database", "Banco de dados: sqlite:ARQUIVO ou postgresql://usuario@servidor:porta/banco.",
         "url"},
        {"admin", "init-db: cria também o administrador (senha lida da entrada padrão).", "login"},
        {"from", "copy-db: banco de dados de origem (o destino em --to).", "url"},
        {"verbose", "Mostra no terminal também as linhas do registro do programa (que ficam em "
                    "~/.local/state/varko/varko.log)."},
        {"show-config", "Mostra cada configuração em vigor e de onde veio (senhas ocultas) e o "
                        "banco de dados em uso."},
        {"replace-invalid-text",
         "copy-db: copia os textos com bytes que não são UTF-8 válido trocando esses bytes por "
         "\"\uFFFD\" (sem esta opção a cópia para e diz onde estão)."},
    };
}

// The window system's own options (QGuiApplication, QApplication, X11) that take a value.
bool isQtOptionWithValue(const QString& name)
{
    static const QStringList names = {"platform",
                                      "platformpluginpath",
                                      "platformtheme",
                                      "plugin",
                                      "qwindowgeometry",
                                      "qwindowicon",
                                      "qwindowtitle",
                                      "display",
                                      "geometry",
                                      "title",
                                      "name",
                                      "session",
                                      "style",
                                      "stylesheet",
                                      "qmljsdebugger"};
    return names.contains(name);
}

// Whether the command line asks for a command (or help or the version) rather than the
// windows. The parser reads it first, before any application object; should it refuse the
// line (the window system's own options, which only a QApplication takes away), the
// arguments are read as the parser would: an option's value is never a command.
bool isCommandLineOnly(QCommandLineParser& parser, int argc, char** argv)
{
    QStringList line;
    for (int i = 0; i < argc; ++i)
        line << QString::fromLocal8Bit(argv[i]);
    if (parser.parse(line))
        return !parser.positionalArguments().isEmpty() || parser.isSet("help") ||
               parser.isSet("help-all") || parser.isSet("version") || parser.isSet("show-config");

    const QList<QCommandLineOption> options = programOptions();
    const auto takesValue = [&](const QString& name) {
        for (const QCommandLineOption& o : options)
            if (o.names().contains(name))
                return !o.valueName().isEmpty();
        return isQtOptionWithValue(name);
    };
    for (int i = 1; i < argc; ++i) {
        const QString& a = line.at(i);
        if (a == "--")
            return i + 1 < argc;
        if (a.size() < 2 || !a.startsWith('-'))
            return true; // the first positional argument: a command
        for (const char* info :
             {"-h", "--help", "-?", "--help-all", "-v", "--version", "--show-config"})
            if (a == QLatin1String(info))
                return true;
        const QString name = a.mid(a.startsWith("--") ? 2 : 1);
        if (!name.contains('=') && takesValue(name))
            ++i;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(kApplicationTitle.trimmed());
    parser.addHelpOption();
    parser.addVersionOption();
    const QList<QCommandLineOption> options = programOptions();
    parser.addOptions(options);
    const QCommandLineOption& config = options.at(0);
    const QCommandLineOption& database = options.at(1);
    const QCommandLineOption& admin = options.at(2);
    const QCommandLineOption& from = options.at(3);
    addBackupOptions(parser); // --to, also the target of copy-db
    parser.addPositionalArgument("command",
                                 "init-db: cria um banco de dados vazio.\n"
                                 "upgrade-db: atualiza a estrutura de um banco de dados de "
                                 "versão anterior (um banco embutido é copiado antes).\n"
                                 "copy-db: copia todos os dados de um banco de dados para "
                                 "outro, vazio.\n"
                                 "set-restricted-password: grava a senha da área restrita da "
                                 "loja no banco de dados (lida da entrada padrão), a mesma em "
                                 "todos os computadores.\n"
                                 "backup [--to ARQUIVO]: grava uma cópia de segurança do banco.\n"
                                 "restore ARQUIVO: restaura o banco a partir de uma cópia.");

    // The log goes to its file from the first line, also the window system's own; on the
    // terminal only when asked for.
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose =
            verbose || qstrcmp(argv[i], "--verbose") == 0 || qstrcmp(argv[i], "-verbose") == 0;
    log::install(verbose);

    // Commands of the command line need no window system.
    std::unique_ptr<QCoreApplication> app;
    if (isCommandLineOnly(parser, argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName("varko");
    QCoreApplication::setApplicationName("varko");
    QCoreApplication::setApplicationVersion(VARKO_VERSION);
    parser.process(*app);

    const QStringList args = parser.positionalArguments();
    if (parser.isSet("show-config")) {
        Settings& settings = Settings::instance();
        if (!settings.load(parser.value(config))) {
            std::fprintf(stderr, "%s\n", qPrintable(settings.errorText()));
            return 1;
        }
        if (parser.isSet(database))
            settings.setOverride(Settings::ConnectionString, parser.value(database), "--database");
        return showConfigCommand();
    }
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
        if (args.first() == "upgrade-db")
            return upgradeDbCommand(parser.isSet(database)
                                        ? parser.value(database)
                                        : settings.value(Settings::ConnectionString));
        if (args.first() == "copy-db")
            return copyDbCommand(parser.value(from), parser.value("to"),
                                 parser.isSet("replace-invalid-text"));
        if (args.first() == "set-restricted-password")
            return setRestrictedPasswordCommand(parser.isSet(database)
                                                    ? parser.value(database)
                                                    : settings.value(Settings::ConnectionString));
        if (isBackupCommand(args.first()))
            return runBackupCommand(args, parser,
                                    parser.isSet(database)
                                        ? parser.value(database)
                                        : settings.value(Settings::ConnectionString));
        std::fprintf(stderr, "Comando desconhecido: %s\n", qPrintable(args.first()));
        return 2;
    }

    // The windows need a QApplication; should the first reading have missed an option's
    // value, the application object is made again.
    if (!qobject_cast<QApplication*>(app.get())) {
        app.reset();
        app = std::make_unique<QApplication>(argc, argv);
    }
    auto* gui = qobject_cast<QApplication*>(app.get());
    // Title bars show each form's own caption: no display name is appended to them. The
    // program's name lives in the window class ("varko") and the desktop entry.
    QGuiApplication::setDesktopFileName("varko");
    // The program ends only when termination is requested, never because a window closed.
    gui->setQuitOnLastWindowClosed(false);
    applySkin(*gui);
    keepNewWindowsAboveStayOnTop(*gui);
    // Qt's own dialogs and buttons (files, printing, page setup) speak Brazilian Portuguese.
    auto* qtTexts = new QTranslator(gui);
    if (qtTexts->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);

    // While a database keeps the program waiting, the windows are painted and the clock
    // ticks; what the person types waits until the answer came.
    waiting::setHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    const int early = startUp({parser.value(config), parser.value(database)});
    if (early >= 0)
        return early;
    // A server that stops answering (a dropped network, a frozen server) is told within
    // seconds, not after the network's own timeout.
    if (FrmInicial)
        FrmInicial->Conect.setAnswerDeadline(kServerAnswerMs);
    const int rc = QApplication::exec();
    if (rc == 0 && FrmInicial)
        backupAtExit(FrmInicial->Conect);
    delete FrmInicial;
    return rc;
}
