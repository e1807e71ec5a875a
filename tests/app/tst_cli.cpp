// The command line of the real binary: init-db makes the five tables once and refuses to
// touch a database that already holds them; with --admin it also makes the first
// administrator from a password read on standard input; upgrade-db brings an older database
// up to date and refuses a newer one; --help and --version answer without a window.
#include "PrivatePgServer.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "data/Connection.h"
#include "data/Password.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/ShopSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace varko;

namespace {
struct Run
{
    int code;
    QString out;
    QString err;
};

Run runVarko(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QString(VARKO_BINARY), args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void addEngines()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("sqlite") << Engine::SQLite;
    QTest::newRow("postgresql") << Engine::PostgreSQL;
}

// The copies that an upgrade leaves beside an embedded database.
QStringList upgradeCopies(const test::TestDatabase& db)
{
    const QFileInfo f(db.sqlitePath());
    return f.dir().entryList({f.completeBaseName() + "-versao-*.db"}, QDir::Files);
}

// Every file beside an embedded database with a digest of its bytes.
QStringList folderSnapshot(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(fi.filePath());
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        out << fi.fileName() + ":" +
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    }
    return out;
}

QStringList users(Connection& c)
{
    QStringList out;
    Rows q = c.select("SELECT \"Login\", \"Nome\", \"Acesso\", \"Senha\", \"ConfSenha\" "
                      "FROM \"TbCadUso\" ORDER BY \"Codigo\"");
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < 5; ++i)
            row << q.value(i).toString();
        out << row.join('|');
    }
    return out;
}
} // namespace

class TstCli : public QObject
{
    Q_OBJECT
private slots:
    void initDbCreatesOnceOnSqlite()
    {
        QTemporaryDir dir;
        const QString url = "sqlite:" + dir.filePath("sub/shop.db");
        const Run first = runVarko({"init-db", "--database", url});
        QCOMPARE(first.code, 0);
        Connection c;
        c.open(url);
        QVERIFY(c.hasSchema());
        c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES ('KEEP')");
        c.close();
        const Run second = runVarko({"init-db", "--database", url});
        QCOMPARE(second.code, 1);
        QVERIFY2(second.err.contains("já contém as tabelas"), qPrintable(second.err));
        c.open(url);
        Rows q = c.select("SELECT count(*) FROM \"TbCliente\"");
        q.next();
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void initDbOnPostgresql()
    {
        test::TestDatabase db(Engine::PostgreSQL, false);
        QCOMPARE(runVarko({"init-db", "--database", db.url()}).code, 0);
        QVERIFY(db.connection().hasSchema());
        const Run again = runVarko({"init-db", "--database", db.url()});
        QCOMPARE(again.code, 1);
        QVERIFY(!again.err.contains("password", Qt::CaseInsensitive));
    }

    // A new database, then the same command again on it.
    void initDbWithAdministrator_data() { addEngines(); }
    void initDbWithAdministrator()
    {
        QFETCH(Engine, engine);
        test::TestDatabase db(engine, false);
        const Run made =
            runVarko({"init-db", "--database", db.url(), "--admin", "maria"}, "segredo\n");
        QVERIFY2(made.code == 0, qPrintable(made.err));
        QVERIFY(made.out.contains("Administrador MARIA criado"));
        // The password is read, never repeated on the terminal or stored as typed.
        QVERIFY(!(made.out + made.err).contains("segredo", Qt::CaseInsensitive));
        QVERIFY(db.connection().hasSchema());
        QStringList rows = users(db.connection());
        QCOMPARE(rows.size(), 1);
        const QStringList row = rows.first().split('|');
        QCOMPARE(row.mid(0, 3), QStringList({"MARIA", "MARIA", "AVANÇADO"}));
        QVERIFY(password::isHash(row[3]));
        QCOMPARE(row[4], row[3]);
        // The login form types capitals.
        QVERIFY(password::verify("SEGREDO", row[3]));

        const Run again =
            runVarko({"init-db", "--database", db.url(), "--admin", "jose"}, "outra\n");
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains("já tem usuários"), qPrintable(again.err));
        QCOMPARE(users(db.connection()), rows);
    }

    void initDbAdministratorRefusals()
    {
        QTemporaryDir dir;
        const QString url = "sqlite:" + dir.filePath("shop.db");
        const Run empty = runVarko({"init-db", "--database", url, "--admin", "maria"});
        QCOMPARE(empty.code, 1);
        QVERIFY2(empty.err.contains("A senha não pode ser vazia."), qPrintable(empty.err));
        QVERIFY(!QFileInfo::exists(dir.filePath("shop.db"))); // nothing made before the password
        const Run blank = runVarko({"init-db", "--database", url, "--admin", " "}, "x\n");
        QCOMPARE(blank.code, 2);
        QVERIFY(!QFileInfo::exists(dir.filePath("shop.db")));
    }

    // Two technicians on a database that has the tables but no user: one administrator.
    void twoInitDbAdministratorsAtOnce_data() { addEngines(); }
    void twoInitDbAdministratorsAtOnce()
    {
        QFETCH(Engine, engine);
        test::TestDatabase db(engine);
        QProcess a, b;
        a.start(QString(VARKO_BINARY), {"init-db", "--database", db.url(), "--admin", "ana"});
        b.start(QString(VARKO_BINARY), {"init-db", "--database", db.url(), "--admin", "bia"});
        for (QProcess* p : {&a, &b}) {
            QVERIFY(p->waitForStarted());
            p->write("senha\n");
            p->closeWriteChannel();
        }
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        QCOMPARE(a.exitCode() + b.exitCode(), 1);
        const QStringList rows = users(db.connection());
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().startsWith(a.exitCode() == 0 ? "ANA|" : "BIA|"));
    }

    // Another program's database: init-db, with or without the administrator, adds nothing
    // to it, as copy-db does not.
    void initDbRefusesAnotherProgramsDatabase_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("withAdmin");
        QTest::newRow("sqlite") << Engine::SQLite << false;
        QTest::newRow("sqlite, with the administrator") << Engine::SQLite << true;
        QTest::newRow("postgresql") << Engine::PostgreSQL << false;
        QTest::newRow("postgresql, with the administrator") << Engine::PostgreSQL << true;
    }
    void initDbRefusesAnotherProgramsDatabase()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, withAdmin);
        test::TestDatabase db(engine, false);
        db.connection().exec("CREATE TABLE agenda (nome varchar(50))");
        db.connection().exec("INSERT INTO agenda (nome) VALUES ('ANA')");
        QByteArray before;
        if (engine == Engine::SQLite) {
            db.connection().close();
            before = contentsOf(db.sqlitePath());
        }
        QStringList args{"init-db", "--database", db.url()};
        if (withAdmin)
            args << "--admin"
                 << "maria";
        const Run r = runVarko(args, "segredo\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("não é um banco de dados do VARKO"), qPrintable(r.err));
        if (engine == Engine::SQLite) {
            QCOMPARE(contentsOf(db.sqlitePath()), before);
            QCOMPARE(QDir(QFileInfo(db.sqlitePath()).path()).entryList(QDir::Files),
                     QStringList{"varko.db"});
        }
        auto other = db.openAnother();
        QVERIFY(!other->hasAnyVarkoTable());
        auto q = other->select("SELECT nome FROM agenda");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("ANA"));
    }

    // Options and commands in any order; an option's value is never read as a command.
    void commandsWithOptionsInAnyOrder()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("varko.ini");
        const QList<QStringList> lines = {
            {"init-db", "--database", "sqlite:" + dir.filePath("a.db")},
            {"--database", "sqlite:" + dir.filePath("b.db"), "init-db"},
            {"--config", ini, "--database=sqlite:" + dir.filePath("c.db"), "init-db"},
            {"--config", ini, "init-db", "--database", "sqlite:" + dir.filePath("d.db")},
        };
        for (const QStringList& line : lines) {
            const Run r = runVarko(line);
            QVERIFY2(r.code == 0, qPrintable(line.join(' ') + ": " + r.err));
        }
        for (const char* name : {"a.db", "b.db", "c.db", "d.db"})
            QVERIFY(QFileInfo::exists(dir.filePath(name)));
    }

    // A value that looks like a command or an option (a settings file called "init-db", say)
    // is that option's value: the windows start, nothing crashes. Each run is ended once it is
    // seen working: the first-run database made, or the error about the address printed.
    void optionValuesAreNotCommands()
    {
        const QList<QStringList> lines = {
            {"--config", "init-db"},   {"--config", "-v"},
            {"--database", "init-db"}, {"--database", "set-restricted-password"},
            {"--to", "backup"},
        };
        for (const QStringList& line : lines) {
            QTemporaryDir dir;
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", dir.filePath("home"));
            env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
            env.insert("XDG_DATA_HOME", dir.filePath("data"));
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(dir.path());
            p.start(QString(VARKO_BINARY), line);
            QVERIFY(p.waitForStarted());
            QString err;
            bool working = false;
            for (int i = 0; i < 300 && !working && p.state() == QProcess::Running; ++i) {
                p.waitForReadyRead(100);
                err += QString::fromUtf8(p.readAllStandardError());
                working = !err.isEmpty() || QDirIterator(dir.filePath("data"), {"*.db"},
                                                         QDir::Files, QDirIterator::Subdirectories)
                                                .hasNext();
            }
            const bool crashed =
                p.state() != QProcess::Running && p.exitStatus() == QProcess::CrashExit;
            p.kill();
            p.waitForFinished();
            QVERIFY2(!crashed, qPrintable(line.join(' ')));
            QVERIFY2(working, qPrintable(line.join(' ') + ": " + err));
        }
    }

    // --show-config: every setting in force with the file it came from (the user's file over
    // the system-wide defaults), the hash and any password masked, and the database in use;
    // no window, nothing written.
    void showConfigTellsEverySettingAndItsOrigin()
    {
        QTemporaryDir dir;
        const QString system = dir.filePath("xdg/varko/varko.ini");
        const QString user = dir.filePath("config/varko/varko.ini");
        QVERIFY(QDir().mkpath(QFileInfo(system).path()) && QDir().mkpath(QFileInfo(user).path()));
        const QString hash = password::hash("cofre");
        {
            QFile f(system);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Database]\nConnectionString=postgresql://varko@servidor:5432/loja\n"
                    "[Business]\nName=Loja do Sistema\nCity=Recife\n");
            QFile u(user);
            QVERIFY(u.open(QIODevice::WriteOnly));
            u.write(
                ("[Business]\nName=Loja do Zé\n[Security]\nRestrictedPasswordHash=" + hash + "\n")
                    .toUtf8());
        }
        const auto run = [&](const QStringList& args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", dir.filePath("home"));
            env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
            env.insert("XDG_DATA_HOME", dir.filePath("data"));
            env.insert("XDG_CONFIG_DIRS", dir.filePath("xdg"));
            env.remove("DISPLAY");
            env.remove("QT_QPA_PLATFORM"); // no window system is needed
            p.setProcessEnvironment(env);
            p.start(QString(VARKO_BINARY), args);
            p.waitForFinished(30000);
            return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        };
        const Run r = run({"--show-config"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const auto line = [&](const QString& start) {
            for (const QString& l : r.out.split('\n'))
                if (l.trimmed().startsWith(start))
                    return l.trimmed();
            return QString("<no line %1>").arg(start);
        };
        QCOMPARE(line("Database/ConnectionString="),
                 "Database/ConnectionString=postgresql://varko@servidor:5432/loja    [" + system +
                     "]");
        QCOMPARE(line("Business/Name="), "Business/Name=Loja do Zé    [" + user + "]");
        QCOMPARE(line("Business/City="), "Business/City=Recife    [" + system + "]");
        QCOMPARE(line("About/Maker="),
                 QString("About/Maker=Talvex Software    [padrão do programa]"));
        // A hash of earlier versions is shown as what it is now: handed to the database.
        QCOMPARE(line("Security/RestrictedPasswordHash="),
                 "Security/RestrictedPasswordHash=****    [" + user +
                     "; de versões anteriores, não vale mais aqui: a senha da área restrita "
                     "fica no banco de dados, que recebe esta uma vez se não tiver nenhuma]");
        QVERIFY(!r.out.contains(hash.mid(10)));
        QCOMPARE(line("Banco de dados em uso:"),
                 QString("Banco de dados em uso: postgresql://varko@servidor:5432/loja"));
        QVERIFY(!QFileInfo::exists(dir.filePath("data")));

        const Run over = run({"--show-config", "--database", "postgresql://ana:s3gr3d0@h/loja"});
        QCOMPARE(over.code, 0);
        QVERIFY(!over.out.contains("s3gr3d0"));
        // Without such a hash, no line for it: the password is not a setting of the PC.
        QVERIFY(QFile::remove(user));
        const Run none = run({"--show-config"});
        QCOMPARE(none.code, 0);
        QVERIFY2(!none.out.contains("RestrictedPasswordHash"), qPrintable(none.out));
        QVERIFY2(over.out.contains("Database/ConnectionString=postgresql://ana:****@h/loja    "
                                   "[--database]"),
                 qPrintable(over.out));
    }

    // The log's lines (here libpq's English about a server that cannot be reached) go to
    // the user's log file, its own alone; on the terminal only with --verbose. What the
    // person reads is the Portuguese message, each of its lines on a line of its own.
    void logLinesStayOffTheTerminalUnlessAsked()
    {
        QTemporaryDir dir;
        const auto run = [&](const QStringList& extra) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", dir.filePath("home"));
            env.insert("XDG_STATE_HOME", dir.filePath("state"));
            env.remove("QT_FORCE_STDERR_LOGGING");
            p.setProcessEnvironment(env);
            p.start(QString(VARKO_BINARY),
                    QStringList{"init-db", "--database", "postgresql://varko@127.0.0.1:1/loja"} +
                        extra);
            p.waitForFinished(60000);
            return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        };
        const Run quiet = run({});
        QCOMPARE(quiet.code, 1);
        QVERIFY2(quiet.err.startsWith("Não foi possível conectar"), qPrintable(quiet.err));
        QVERIFY2(!quiet.err.contains("varko.data") && !quiet.err.contains("failed"),
                 qPrintable(quiet.err));
        QVERIFY2(!quiet.err.contains('\r') && quiet.err.count('\n') >= 2, qPrintable(quiet.err));
        const QString log = dir.filePath("state/varko/varko.log");
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("warning varko.data.postgresql: connect"));
        const QFile::Permissions others(0x0077);
        QCOMPARE(QFileInfo(log).permissions() & others, QFile::Permissions());
        QCOMPARE(QFileInfo(dir.filePath("state/varko")).permissions() & others,
                 QFile::Permissions());
        const Run verbose = run({"--verbose"});
        QCOMPARE(verbose.code, 1);
        QVERIFY2(verbose.err.contains("warning varko.data.postgresql: connect"),
                 qPrintable(verbose.err));
    }

    // A server that asks for a password (scram-sha-256 for one role): each way the login
    // fails is told in Portuguese with what to do, naming the pgpass line for this address,
    // its 0600 permission and PGPASSWORD; libpq's English reaches only the log, never the
    // terminal, also its warning about a password file that others may read.
    void serverLoginFailuresSayWhatToDo_data()
    {
        QTest::addColumn<QString>("pgpass");     // the file's line; empty: no file
        QTest::addColumn<int>("mode");           // its permissions
        QTest::addColumn<QString>("pgpassword"); // PGPASSWORD; empty: unset
        QTest::addColumn<QStringList>("told");   // empty: the login works
        const QStringList howTo = {"caixa:SENHA", "chmod 600", "PGPASSWORD"};
        QTest::newRow("no password at all")
            << "" << 0 << "" << (QStringList{"pediu a senha do usuário caixa"} + howTo);
        QTest::newRow("a password file others may read")
            << "caixa:Senha-9" << 0644 << ""
            << (QStringList{"foi ignorado porque outros usuários", "pediu a senha"} + howTo);
        QTest::newRow("a wrong password in the file")
            << "caixa:Errada" << 0600 << ""
            << QStringList{"recusou a senha do usuário caixa", "Confira a senha na linha",
                           "caixa:SENHA", "PGPASSWORD"};
        QTest::newRow("a wrong PGPASSWORD")
            << "" << 0 << "Errada"
            << QStringList{"recusou a senha do usuário caixa",
                           "A senha veio da variável de ambiente PGPASSWORD"};
        QTest::newRow("the right password in the file")
            << "caixa:Senha-9" << 0600 << "" << QStringList{};
        QTest::newRow("the right PGPASSWORD") << "" << 0 << "Senha-9" << QStringList{};
    }
    void serverLoginFailuresSayWhatToDo()
    {
        QFETCH(QString, pgpass);
        QFETCH(int, mode);
        QFETCH(QString, pgpassword);
        QFETCH(QStringList, told);
        if (!m_authServer) {
            m_authServer = std::make_unique<test::PrivatePgServer>("auth");
            QVERIFY(!m_authServer->url().isEmpty());
            Connection admin;
            admin.open(m_authServer->url());
            admin.exec("CREATE ROLE caixa LOGIN PASSWORD 'Senha-9'");
            admin.exec("CREATE DATABASE loja OWNER caixa");
            QVERIFY(test::requirePassword(admin, "caixa"));
        }
        const QUrl server(m_authServer->url());
        const QString address = QString("127.0.0.1:%1").arg(server.port());
        const QString url = QString("postgresql://caixa@%1/loja").arg(address);

        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        QVERIFY(QDir().mkpath(home));
        if (!pgpass.isEmpty()) {
            QFile f(home + "/.pgpass");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write((address + ":loja:" + pgpass + "\n").toUtf8());
            f.close();
            QVERIFY(QFile::setPermissions(
                f.fileName(), QFileDevice::Permissions(mode == 0644 ? 0x6644 : 0x6600)));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        env.remove("PGPASSFILE");
        env.remove("PGPASSWORD");
        if (!pgpassword.isEmpty())
            env.insert("PGPASSWORD", pgpassword);
        p.setProcessEnvironment(env);
        p.start(QString(VARKO_BINARY), {"init-db", "--database", url});
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (told.isEmpty()) {
            // Logged in: the tables made, or found made by the row before.
            QVERIFY2(p.exitCode() == 0 || err.contains("já contém as tabelas"), qPrintable(err));
            return;
        }
        QCOMPARE(p.exitCode(), 1);
        for (const QString& t : told)
            QVERIFY2(err.contains(t), qPrintable(t + " not in: " + err));
        QVERIFY2(err.contains(address + ":loja:caixa:SENHA") || !told.contains("caixa:SENHA"),
                 qPrintable(err));
        static const QRegularExpression english(
            R"(fe_sendauth|authentication failed|WARNING|permissions should|password file|FATAL)");
        QVERIFY2(!english.match(err + out).hasMatch(), qPrintable(err));
        QVERIFY(!(err + out).contains("Senha-9") && !(err + out).contains("Errada"));
        // The log keeps libpq's own words.
        QFile log(dir.filePath("state/varko/varko.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains("varko.data.postgresql") &&
                     (logged.contains("fe_sendauth") || logged.contains("authentication failed")),
                 qPrintable(logged));
    }

    // A PostgreSQL address carrying a password is refused, pointing to PGPASSWORD and the
    // pgpass file; no message repeats the password.
    void addressesWithAPasswordAreRefusedAndMasked()
    {
        const QString pg = "postgresql://varko:s3gr3d0@127.0.0.1:1/loja";
        const QList<QStringList> lines = {
            {"init-db", "--database", pg},
            {"backup", "--database", pg},
            {"init-db", "--database", "postgres://varko:s3gr3d0@127.0.0.1:99999/loja"},
            {"init-db", "--database", "postgresq://varko:s3gr3d0@127.0.0.1/loja"},
        };
        for (const QStringList& line : lines) {
            const Run r = runVarko(line);
            QVERIFY2(r.code != 0, qPrintable(line.join(' ')));
            QVERIFY2(!(r.out + r.err).contains("s3gr3d0"), qPrintable(r.err));
            QVERIFY2(r.err.contains("****"), qPrintable(r.err));
        }
        const Run r = runVarko(lines.first());
        QVERIFY2(r.err.contains("PGPASSWORD") && r.err.contains("pgpass"), qPrintable(r.err));
    }

    // A database that init-db makes, and the folders made for it, are their owner's alone.
    // set-restricted-password stores the shop's password in the database, as its hash only,
    // and writes no settings file.
    void databaseIsTheOwnersAloneAndHoldsTheRestrictedPassword()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("config/varko/varko.ini");
        const QString db = dir.filePath("dados/loja.db");
        QCOMPARE(runVarko({"init-db", "--database", "sqlite:" + db}).code, 0);
        const Run r =
            runVarko({"--config", ini, "--database", "sqlite:" + db, "set-restricted-password"},
                     "segredo\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!(r.out + r.err).contains("segredo"));
        QVERIFY(!QFileInfo::exists(ini));
        const QFile::Permissions others(0x0077);
        for (const QString& f : {db, dir.filePath("dados")})
            QVERIFY2((QFileInfo(f).permissions() & others) == QFile::Permissions(), qPrintable(f));
        Connection c;
        c.open("sqlite:" + db);
        QVERIFY(password::verify("segredo", shopsettings::restrictedPasswordHash(c)));
        QVERIFY(!contentsOf(db).contains("segredo"));
    }

    // Two PCs (two homes) set up from one system-wide settings file that names the shop's
    // database, on each engine: the restricted password set from one is the one both hold;
    // set again from the other, it replaces it for both. A database of an older version is
    // brought up to date first; a missing one or one without the tables is refused, naming
    // init-db, and nothing is made.
    void restrictedPasswordSetOnceHoldsOnEveryPc_data() { addEngines(); }
    void restrictedPasswordSetOnceHoldsOnEveryPc()
    {
        QFETCH(Engine, engine);
        QTemporaryDir dir;
        test::TestDatabase db(engine);
        const QString system = dir.filePath("xdg/varko/varko.ini");
        QVERIFY(QDir().mkpath(QFileInfo(system).path()));
        {
            QFile f(system);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(("[Database]\nConnectionString=" + db.url() + "\n").toUtf8());
        }
        const auto onPc = [&](const QString& pc, const QStringList& args, const QByteArray& in) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HOME", dir.filePath(pc));
            env.insert("XDG_CONFIG_HOME", dir.filePath(pc + "/.config"));
            env.insert("XDG_DATA_HOME", dir.filePath(pc + "/.local/share"));
            env.insert("XDG_CONFIG_DIRS", dir.filePath("xdg"));
            p.setProcessEnvironment(env);
            p.start(QString(VARKO_BINARY), args);
            p.waitForStarted();
            p.write(in);
            p.closeWriteChannel();
            p.waitForFinished(60000);
            return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        };
        Run r = onPc("pc1", {"set-restricted-password"}, "Cofre-51\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(Connection::maskedAddress(db.url())), qPrintable(r.out));
        QVERIFY(
            password::verify("Cofre-51", shopsettings::restrictedPasswordHash(db.connection())));
        r = onPc("pc2", {"set-restricted-password"}, "Nova-7\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString stored = shopsettings::restrictedPasswordHash(db.connection());
        QVERIFY(password::verify("Nova-7", stored) && !password::verify("Cofre-51", stored));
        for (const char* pc : {"pc1", "pc2"})
            QVERIFY(!QFileInfo::exists(dir.filePath(QString(pc) + "/.config/varko/varko.ini")));

        // An older database gets the table first.
        test::TestDatabase older(engine, false);
        test::makeFirstVersion(older.connection());
        r = onPc("pc1", {"--database", older.url(), "set-restricted-password"}, "Velha-2\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(
            password::verify("Velha-2", shopsettings::restrictedPasswordHash(older.connection())));

        const QString missing = "sqlite:" + dir.filePath("nada/loja.db");
        r = onPc("pc1", {"--database", missing, "set-restricted-password"}, "x\n");
        QCOMPARE(r.code, 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("nada/loja.db")));
        test::TestDatabase bare(engine, false);
        r = onPc("pc1", {"--database", bare.url(), "set-restricted-password"}, "x\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("init-db"), qPrintable(r.err));
    }

    // copy-db at a terminal: the tables' counts as it goes, the result checked; two copies
    // onto one empty server database at once make one copy.
    void copyDb()
    {
        QTemporaryDir dir;
        const QString from = "sqlite:" + dir.filePath("loja.db");
        {
            Connection c;
            c.open(from, Connection::OpenMode::Create);
            c.createSchema();
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES ('ANA'), ('BIA')");
            c.exec("INSERT INTO \"TBL_Ordem_Servico\" (\"Cod_Cliente\", \"Valor_Nota_1\") "
                   "VALUES ('ANA', 150000)");
        }
        QCOMPARE(runVarko({"copy-db", "--from", from}).code, 2);

        test::TestDatabase server(Engine::PostgreSQL, false);
        QProcess a, b;
        for (QProcess* p : {&a, &b})
            p->start(QString(VARKO_BINARY), {"copy-db", "--from", from, "--to", server.url()});
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        QCOMPARE(a.exitCode() + b.exitCode(), 1);
        QProcess& done = a.exitCode() == 0 ? a : b;
        QProcess& refused = a.exitCode() == 0 ? b : a;
        QVERIFY(QString::fromUtf8(done.readAllStandardOutput())
                    .contains("Cópia concluída e conferida: 3 registros"));
        const QString progress = QString::fromUtf8(done.readAllStandardError());
        QVERIFY2(progress.contains("TbCliente: 2 de 2 registros") &&
                     progress.contains("TBL_Ordem_Servico: 1 de 1 registros"),
                 qPrintable(progress));
        QVERIFY(!QString::fromUtf8(refused.readAllStandardError()).isEmpty());
        Rows q = server.connection().select("SELECT count(*) FROM \"TbCliente\"");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);

        const Run again = runVarko({"copy-db", "--from", from, "--to", server.url()});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains("já contém dados"), qPrintable(again.err));
    }

    // A database made before the structure had a version, with an old shop's rows: brought up
    // to date with every row equal, an embedded file copied beside itself first; a second run
    // finds nothing to do.
    void upgradeDbBringsAnOlderDatabaseUpToDate_data() { addEngines(); }
    void upgradeDbBringsAnOlderDatabaseUpToDate()
    {
        QFETCH(Engine, engine);
        test::TestDatabase db(engine, false);
        test::makeFirstVersion(db.connection());
        test::seedShop(db.connection());
        const QList<QStringList> rows = test::dumpAll(db.connection());
        const QString current = QString::number(schema::currentVersion());

        const Run r = runVarko({"upgrade-db", "--database", db.url()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString told = QString("Banco de dados %1 atualizado da versão 1 para a versão %2.")
                                 .arg(db.connection().displayName(), current);
        QVERIFY2(r.out.contains(told), qPrintable(r.out));
        QCOMPARE(test::dumpAll(db.connection()), rows);
        QCOMPARE(schema::storedVersion(db.connection()), schema::currentVersion());
        if (engine == Engine::SQLite) {
            const QStringList copies = upgradeCopies(db);
            QCOMPARE(copies.size(), 1);
            const QString copy = QFileInfo(db.sqlitePath()).dir().filePath(copies.first());
            QVERIFY2(r.out.contains("Cópia de segurança da versão 1 gravada em: " + copy),
                     qPrintable(r.out));
            // The copy is the old database as it was.
            Connection old;
            old.open("sqlite:" + copy, Connection::OpenMode::ReadOnly);
            QCOMPARE(schema::storedVersion(old), 1);
            QCOMPARE(test::dumpAll(old), rows);
        } else {
            QVERIFY2(!r.out.contains("Cópia"), qPrintable(r.out));
        }

        const Run again = runVarko({"upgrade-db", "--database", db.url()});
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.contains("já está na versão " + current + "; nada foi alterado"),
                 qPrintable(again.out));
        if (engine == Engine::SQLite)
            QCOMPARE(upgradeCopies(db).size(), 1);
    }

    // Two copies at once on an old database, both kept waiting for the write lock until it is
    // freed: one upgrades it (one copy beside it), the other finds it done.
    void twoUpgradesAtOnce_data() { addEngines(); }
    void twoUpgradesAtOnce()
    {
        QFETCH(Engine, engine);
        test::TestDatabase db(engine, false);
        test::makeFirstVersion(db.connection());
        test::seedShop(db.connection());
        const QList<QStringList> rows = test::dumpAll(db.connection());
        auto holder = db.openAnother();
        holder->begin();
        holder->exec("UPDATE \"TbCadUso\" SET \"Status\" = 'ONLINE'");
        QProcess a, b;
        for (QProcess* p : {&a, &b})
            p->start(QString(VARKO_BINARY), {"upgrade-db", "--database", db.url()});
        if (engine == Engine::PostgreSQL) {
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    auto q = db.connection().select(
                        "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                        "current_database() AND wait_event_type = 'Lock'");
                    return q.next() && q.value(0).toInt() == 2;
                }(),
                30000);
        } else {
            // SQLite tells nobody who waits: long enough for both to reach the lock.
            QTest::qWait(1500);
        }
        holder->rollback();
        QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        const QString outs = QString::fromUtf8(a.readAllStandardOutput()) + "\n" +
                             QString::fromUtf8(b.readAllStandardOutput());
        QCOMPARE(outs.count("atualizado da versão 1"), 1);
        QCOMPARE(outs.count("já está na versão"), 1);
        QCOMPARE(test::dumpAll(db.connection()), rows);
        QCOMPARE(schema::storedVersion(db.connection()), schema::currentVersion());
        if (engine == Engine::SQLite)
            QCOMPARE(upgradeCopies(db).size(), 1);
    }

    // A database that a newer program wrote: upgrade-db and init-db --admin refuse it, and not
    // a byte of the file (in either journal mode) nor a row on the server changes.
    void newerDatabaseIsRefusedWithNothingWritten_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("journal");
        QTest::newRow("sqlite, write-ahead log") << Engine::SQLite << "WAL";
        QTest::newRow("sqlite, rollback journal") << Engine::SQLite << "DELETE";
        QTest::newRow("postgresql") << Engine::PostgreSQL << QString();
    }
    void newerDatabaseIsRefusedWithNothingWritten()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, journal);
        test::TestDatabase db(engine, false);
        Connection& c = db.connection();
        test::makeFirstVersion(c);
        test::seedShop(c);
        c.exec("DELETE FROM \"TbCadUso\""); // init-db --admin would add the first one
        test::stampVersion(c, schema::currentVersion() + 1);
        QList<QStringList> rows;
        QStringList structure, files;
        if (engine == Engine::SQLite) {
            c.exec("PRAGMA journal_mode=" + journal);
            c.close();
            files = folderSnapshot(QFileInfo(db.sqlitePath()).path());
        } else {
            rows = test::dumpAll(c);
            structure = test::structure(c);
        }

        const Run up = runVarko({"upgrade-db", "--database", db.url()});
        const Run admin =
            runVarko({"init-db", "--database", db.url(), "--admin", "maria"}, "segredo\n");
        for (const Run& r : {up, admin}) {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QString("foi gravado por uma versão mais nova do VARKO "
                                            "(estrutura versão %1; este programa conhece até a "
                                            "versão %2)")
                                        .arg(schema::currentVersion() + 1)
                                        .arg(schema::currentVersion())),
                     qPrintable(r.err));
            QVERIFY2(r.err.contains("Nada foi alterado"), qPrintable(r.err));
        }
        if (engine == Engine::SQLite) {
            QCOMPARE(folderSnapshot(QFileInfo(db.sqlitePath()).path()), files);
        } else {
            QCOMPARE(test::dumpAll(c), rows);
            QCOMPARE(test::structure(c), structure);
            QCOMPARE(schema::storedVersion(c, {}), schema::currentVersion() + 1);
        }
    }

    void helpAndVersion()
    {
        QCOMPARE(runVarko({"--version"}).code, 0);
        const Run help = runVarko({"--help"});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains("init-db"));
        QVERIFY(help.out.contains("upgrade-db"));
    }

private:
    std::unique_ptr<test::PrivatePgServer> m_authServer;
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
