/*
 * Runs the database work a technician asks for at a terminal: making the tables, upgrading them,
 * storing the restricted area's password and copying one database into another. Passwords are read
 * before a database is opened, so a mistyped one changes nothing. Results go to standard output;
 * prompts, progress and errors go to standard error, which keeps redirected output free of them. A
 * DatabaseError ends a command with 1, and wrong usage gives 2. The upgrade itself is one shared
 * function, which copies an embedded file before changing it.
 */
#include "app/DbCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "app/Backup.h"
#include "app/FirstRun.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/CopyDb.h"
#include "data/DatabaseError.h"
#include "data/OtherTables.h"
#include "data/Password.h"
#include "data/PrivateFiles.h"
#include "data/ShopSettings.h"

namespace varko {

namespace {

// Flushed line by line, so that lines sent to standard output and standard error keep their order
// when both reach the same place.
void printLine(std::FILE* to, const QString& text)
{
    // A message's "\r" breaks its line, as it does in a message box.
    std::fprintf(to, "%s\n", qPrintable(QString(text).replace('\r', '\n')));
    std::fflush(to);
}

// Reads up to the line break. The terminal's settings are touched only when input really is a
// terminal whose settings could be saved; piped input is read as it comes. End of input gives an
// empty string, which readSecret() treats as no password.
QString readLineFromInput(bool echo)
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal && !echo) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops what was typed but not yet read, so keys pressed before the echo
        // went off do not become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal && !echo) {
        // The saved settings must go back whatever was read, or the shell would be left without
        // echo. The line break replaces the one from Enter, which was not shown.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    // A line piped from a text file with CRLF endings keeps its "\r" after getline(), and it would
    // otherwise become part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

// `error` must point to a string; it is written only when the result is empty. Callers therefore
// test the result, not the message. Spaces count as typed: nothing is trimmed.
QString readSecret(const QString& prompt, QString* error)
{
    const bool terminal = isatty(STDIN_FILENO);
    if (terminal) {
        std::fprintf(stderr, "%s: ", qPrintable(prompt));
        std::fflush(stderr);
    }
    const QString first = readLineFromInput(false);
    if (first.isEmpty()) {
        *error = "A senha não pode ser vazia.";
        return {};
    }
    // Piped input is taken from a single line; the second typing is asked for only where a person
    // may have mistyped unseen.
    if (terminal) {
        std::fprintf(stderr, "Confirme a senha: ");
        std::fflush(stderr);
        if (readLineFromInput(false) != first) {
            *error = "As senhas digitadas não conferem.";
            return {};
        }
    }
    return first;
}

// A null `adminLogin` means no administrator was asked for, while an empty or blank one is a usage
// error. The login is measured after trimming: 50 characters pass, 51 return 2.
int initDbCommand(const QString& url, const QString& adminLogin)
{
    const QString login = adminLogin.trimmed();
    if (!adminLogin.isNull() && (login.isEmpty() || login.size() > 50)) {
        printLine(stderr, "Informe o login do administrador (até 50 caracteres).");
        return 2;
    }
    // The password is asked for before the database is touched: a typing that went wrong
    // leaves no empty file behind.
    QString password;
    if (!adminLogin.isNull()) {
        QString error;
        password = readSecret("Senha do administrador", &error);
        if (password.isEmpty()) {
            printLine(stderr, error);
            return 1;
        }
    }
    try {
        Connection c;
        const bool file = url.startsWith("sqlite:", Qt::CaseInsensitive);
        // Seven is the length of "sqlite:". The folder has to be there before open() can create a
        // file in it; a server address skips this step.
        if (file)
            privatefiles::makeFolder(QFileInfo(url.mid(7)).absolutePath());
        // A file that is there already is opened as it is: one that is not ours stays untouched.
        c.open(url, file && QFileInfo::exists(url.mid(7)) ? Connection::OpenMode::Existing
                                                          : Connection::OpenMode::Create);
        // Asked before the first table is made, so that another program's database is refused with
        // nothing written to it.
        if (isOtherProgramsDatabase(c))
            throw DatabaseError(QString("O banco de dados %1 não é um banco de dados do VARKO: ele "
                                        "tem tabelas de outro programa. Nada foi alterado.")
                                    .arg(c.displayName()));
        if (adminLogin.isNull()) {
            c.createSchema();
            printLine(stdout, QString("Banco de dados criado: %1").arg(c.displayName()));
            return 0;
        }
        // Tables and administrator share one transaction with a single commit at the end, so a
        // database that already has users, or a failure halfway, never gets that far.
        // addFirstAdministrator() opens a Transaction of its own inside this one, so Transaction
        // has to allow nesting.
        Transaction tx(c);
        // Has to be read before createSchema(), after which the answer would be different; it also
        // decides which messages are printed after the commit.
        const bool created = !c.hasAnyVarkoTable();
        if (created) {
            c.createSchema();
        } else {
            schema::refuseNewer(c);
            if (!c.hasSchema())
                throw DatabaseError(QString("O banco de dados %1 não é um banco de dados do VARKO.")
                                        .arg(c.displayName()));
        }
        // The login serves as the administrator's name too, since the command line gives no other.
        if (!addFirstAdministrator(c, login, login, password))
            throw DatabaseError(QString("O banco de dados %1 já tem usuários; o administrador não "
                                        "foi criado.")
                                    .arg(c.displayName()));
        tx.commit();
        if (created)
            printLine(stdout, QString("Banco de dados criado: %1").arg(c.displayName()));
        // Shown in capitals because addAdministrator() stores the login that way.
        printLine(stdout,
                  QString("Administrador %1 criado (acesso AVANÇADO).").arg(login.toUpper()));
        return 0;
    } catch (const DatabaseError& e) {
        printLine(stderr, e.message());
        return 1;
    }
}

// Without a file path there is nothing to copy, so the upgrade runs without a copy step. Otherwise
// schema::upgrade() is given a function that receives the version being left and returns the path
// of the copy. An exception from copySqlite() leaves that function before any path is returned.
schema::Upgrade upgradeDatabase(Connection& c)
{
    const QString path = c.filePath();
    if (path.isEmpty())
        return schema::upgrade(c);
    // `path` is captured by reference, which holds because the function is used during this call;
    // it must not be kept for later.
    return schema::upgrade(c, [&path](int from) {
        const QFileInfo db(path);
        // completeBaseName() drops only the last extension: "loja.centro.db" at version 2 gives a
        // name starting with "loja.centro-versao-2-". The time to the second tells apart copies
        // from separate upgrades.
        const QString copy =
            db.absoluteDir().filePath(QString("%1-versao-%2-%3.db")
                                          .arg(db.completeBaseName(), QString::number(from),
                                               Clock::now().toString("yyyy-MM-dd-HHmmss")));
        backup::copySqlite(path, copy);
        return copy;
    });
}

// A database already at the current version counts as success and returns 0, so the command can be
// repeated. The line about the copy is left out when none was made, as on a server.
int upgradeDbCommand(const QString& url)
{
    try {
        Connection c;
        c.open(url);
        const schema::Upgrade up = upgradeDatabase(c);
        if (!up.upgraded()) {
            printLine(stdout,
                      QString("O banco de dados %1 já está na versão %2; nada foi alterado.")
                          .arg(c.displayName(), QString::number(up.to)));
            return 0;
        }
        if (!up.backup.isEmpty())
            printLine(stdout,
                      QString("Cópia de segurança da versão %1 gravada em: %2")
                          .arg(QString::number(up.from), QDir::toNativeSeparators(up.backup)));
        printLine(stdout,
                  QString("Banco de dados %1 atualizado da versão %2 para a versão %3.")
                      .arg(c.displayName(), QString::number(up.from), QString::number(up.to)));
        return 0;
    } catch (const DatabaseError& e) {
        printLine(stderr, e.message());
        return 1;
    }
}

int setRestrictedPasswordCommand(const QString& url)
{
    QString error;
    const QString pw = readSecret("Nova senha da área restrita", &error);
    if (pw.isEmpty()) {
        printLine(stderr, error);
        return 1;
    }
    try {
        Connection c;
        c.open(url);
        // The checks come before the upgrade, so a database of a newer program or one without the
        // tables is refused before upgradeDatabase() is reached.
        schema::refuseNewer(c);
        if (!c.hasSchema())
            throw DatabaseError(QString("O banco de dados %1 não é um banco de dados do VARKO. "
                                        "Crie as tabelas com: varko init-db --database %1")
                                    .arg(c.displayName()));
        upgradeDatabase(c); // the shop's settings table came with a later version
        // Only its hash is stored; every PC on this database asks for it from now on.
        shopsettings::setValue(c, shopsettings::kRestrictedPasswordHash, password::hash(pw));
        printLine(
            stdout,
            QString("Senha da área restrita gravada no banco de dados %1.").arg(c.displayName()));
        return 0;
    } catch (const DatabaseError& e) {
        printLine(stderr, e.message());
        return 1;
    }
}

int copyDbCommand(const QString& fromUrl, const QString& toUrl, bool replaceInvalidText)
{
    if (fromUrl.isEmpty() || toUrl.isEmpty()) {
        printLine(stderr, "Informe a origem e o destino: copy-db --from URL --to URL.");
        return 2;
    }
    // At a terminal the count of a table is rewritten in place; in a log, one line a table.
    const bool terminal = isatty(STDERR_FILENO);
    // With 250 of 1000 rows done, a terminal shows "TABLE: 250 de 1000 registros", and "\r" lets
    // the next call write over it. The line is ended only when done equals total; elsewhere, that
    // is the only call that prints.
    const auto progress = [terminal](const QString& table, qint64 done, qint64 total) {
        const QString line = QString("%1: %2 de %3 registros").arg(table).arg(done).arg(total);
        if (terminal) {
            std::fprintf(stderr, "\r%s", qPrintable(line));
            if (done == total)
                std::fprintf(stderr, "\n");
            std::fflush(stderr);
        } else if (done == total) {
            printLine(stderr, line);
        }
    };
    try {
        CopyOptions options;
        options.replaceInvalidText = replaceInvalidText;
        const CopyReport r = copyDatabase(fromUrl, toUrl, progress, options);
        qint64 rows = 0;
        for (const CopiedTable& t : r.tables)
            rows += t.rows;
        printLine(stdout, QString("Cópia concluída e conferida: %1 registros; os totais e os itens "
                                  "de %2 ordens conferem.")
                              .arg(rows)
                              .arg(r.ordersChecked));
        if (!r.replacedTexts.isEmpty())
            printLine(stdout, QString("%1 textos com bytes inválidos foram copiados com \"\uFFFD\" "
                                      "no lugar desses bytes: %2.")
                                  .arg(r.replacedTexts.size())
                                  .arg(r.replacedTexts.join("; ")));
        return 0;
    } catch (const DatabaseError& e) {
        // The failure may have come in the middle of a count that has no line break yet; this puts
        // the message on a line of its own.
        if (terminal)
            std::fprintf(stderr, "\n");
        printLine(stderr, e.message());
        return 1;
    }
}

} // namespace varko
