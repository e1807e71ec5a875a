// Backups on real files and the real binary: `varko backup` while other copies write
// orders, and refusing the database itself however it is named; `varko restore` bringing
// the copy back and refusing damaged, foreign, newer or busy cases with nothing replaced,
// keeping every database it replaced; the automatic daily copy at the end of a run and its
// rotation under a wrong clock; copies private from their first byte, and what a killed
// backup left removed by the next; pg_dump on the test PostgreSQL server.
#include "FileSizeLimit.h"
#include "OrderWriter.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "app/Backup.h"
#include "app/BackupAtExit.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/SchemaVersions.h"
#include "data/Settings.h"
#include "data/Table.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace varko;

namespace {

// Child mode: tst_backup --orders URL STOPFILE — opens orders of three items each, every
// item written in one transaction with the total it raises, until STOPFILE appears.
int writeUntilStopFile(const QString& url, const QString& stop)
{
    return test::writeOrders(url, [&stop](int) { return !QFileInfo::exists(stop); });
}

struct Run
{
    int code;
    QString out;
    QString err;
};

Run runVarko(const QStringList& args,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString(VARKO_BINARY), args);
    p.waitForStarted();
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QSet<int> orderCodes(const QString& url)
{
    Connection c;
    c.open(url);
    QSet<int> codes;
    auto q = c.select("SELECT \"Cod_Ordem\" FROM \"TBL_Ordem_Servico\"");
    while (q.next())
        codes << q.value(0).toInt();
    return codes;
}

// Orders whose stored total is not the sum of their items.
int brokenTotals(const QString& url)
{
    Connection c;
    c.open(url);
    auto q = c.select("SELECT count(*) FROM \"TBL_Ordem_Servico\" o WHERE o.\"Valor_Nota_1\" <> "
                      "coalesce((SELECT sum(i.\"Sub_Total\") FROM \"TBL_Itens_Ordem_Servico\" i "
                      "WHERE i.\"Cod_Ordem\" = o.\"Cod_Ordem\"), 0)");
    q.next();
    return q.value(0).toInt();
}

QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void addClients(Connection& c, int count, int noteSize = 300)
{
    Transaction tx(c);
    for (int i = 0; i < count; ++i)
        c.exec("INSERT INTO \"TbCliente\" (\"Razao_Social\", \"Obs\") VALUES (?, ?)",
               {QString("CLIENTE %1").arg(i), QString(noteSize, QChar('x'))});
    tx.commit();
}

QStringList clientNames(const QString& url)
{
    Connection c;
    c.open(url);
    QStringList names;
    auto q = c.select("SELECT \"Razao_Social\" FROM \"TbCliente\" ORDER BY 1");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString integrity(const QString& path)
{
    Connection c;
    c.open("sqlite:" + path);
    auto q = c.select("PRAGMA integrity_check");
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows.join("; ");
}

int modeOf(const QString& path)
{
    struct stat s
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

// What a person reads of a command's errors: its lines without the log's, which begin with
// their category ("varko.app.backup: ...").
QString userText(const QString& err)
{
    QStringList lines = err.split('\n');
    lines.removeIf([](const QString& l) { return l.startsWith("varko."); });
    return lines.join('\n');
}

// The engine's English that must not reach a person.
bool hasEngineText(const QString& text)
{
    static const QRegularExpression english(
        R"(\b(database|disk|malformed|integrity|page|tree|full|error)\b)",
        QRegularExpression::CaseInsensitiveOption);
    return english.match(text).hasMatch();
}

QStringList partsIn(const QString& dir)
{
    return QDir(dir).entryList({"*.parcial*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// Copies of the program writing orders in child processes until stopped.
class Writers
{
public:
    Writers(const QString& url, int count) : m_stop(m_dir.filePath("stop"))
    {
        for (int i = 0; i < count; ++i) {
            auto* p = new QProcess;
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), {"--orders", url, m_stop});
            m_processes << p;
        }
    }
    ~Writers()
    {
        stop();
        qDeleteAll(m_processes);
    }
    Writers(const Writers&) = delete;
    Writers& operator=(const Writers&) = delete;

    // Stops them; true when every one ended without an error.
    bool stop()
    {
        QFile(m_stop).open(QIODevice::WriteOnly);
        bool ok = true;
        for (QProcess* p : m_processes) {
            if (p->state() != QProcess::NotRunning)
                p->waitForFinished(30000);
            ok = ok && p->state() == QProcess::NotRunning &&
                 p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        }
        return ok;
    }

private:
    QTemporaryDir m_dir;
    QString m_stop;
    QList<QProcess*> m_processes;
};

// Work on the database as the work form does it: orders with their items.
void work(const QString& url, int orders = 30)
{
    QCOMPARE(test::writeOrders(url, [orders](int i) { return i < orders; }), 0);
}

} // namespace

class TstBackup : public QObject
{
    Q_OBJECT
private slots:
    void backupWhileTwoCopiesWriteThenRestore()
    {
        test::TestDatabase db(Engine::SQLite);
        QTemporaryDir dir;
        Writers writers(db.url(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(orderCodes(db.url()).size() >= 40, 30000);

        const QSet<int> before = orderCodes(db.url());
        const QString copy = dir.filePath("copia.db");
        const Run backup = runVarko({"backup", "--database", db.url(), "--to", copy});
        const QSet<int> after = orderCodes(db.url());
        QCOMPARE(backup.code, 0);
        QVERIFY2(backup.out.contains(copy), qPrintable(backup.out));
        QVERIFY(after.size() > before.size()); // the writers went on while it ran

        QVERIFY(writers.stop()); // no writer saw an error
        const QSet<int> final = orderCodes(db.url());

        // Whole: it passes the checks, stands alone, and every order has all its items.
        QCOMPARE(backup::problemWith(copy), QString());
        QVERIFY(!QFileInfo::exists(copy + "-wal"));
        QCOMPARE(partsIn(dir.path()), QStringList());
        QCOMPARE(modeOf(copy), 0600);
        const QString copyUrl = "sqlite:" + copy;
        const QSet<int> copied = orderCodes(copyUrl);
        QVERIFY(copied.contains(before));
        QVERIFY(after.contains(copied));
        QCOMPARE(brokenTotals(copyUrl), 0);

        // Restore brings it back and keeps the database it replaced.
        db.connection().close(); // restore waits for every copy to end
        const Run restore = runVarko({"restore", copy, "--database", db.url()});
        QVERIFY2(restore.code == 0, qPrintable(restore.err));
        QVERIFY2(restore.out.contains("restaurado"), qPrintable(restore.out));
        const QStringList kept = QDir(QFileInfo(db.sqlitePath()).path())
                                     .entryList({"varko-substituido-*.db"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(restore.out.contains(kept.first()), qPrintable(restore.out));
        QCOMPARE(orderCodes(db.url()), copied);
        QCOMPARE(brokenTotals(db.url()), 0);
        const QString keptPath = QFileInfo(db.sqlitePath()).dir().filePath(kept.first());
        QCOMPARE(orderCodes("sqlite:" + keptPath), final);
        QCOMPARE(modeOf(keptPath), 0600);
        // The restored database works as before: the program writes to it again.
        work(db.url());
        QCOMPARE(brokenTotals(db.url()), 0);
        Connection c;
        c.open(db.url());
        auto mode = c.select("PRAGMA journal_mode");
        QVERIFY(mode.next());
        QCOMPARE(mode.value(0).toString(), QString("wal"));
    }

    // The database itself as the target of a backup, however it is named, while other
    // copies write: refused, and the database stays whole. A symbolic link is never
    // replaced by a file.
    void backupRefusesTheDatabaseItself_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("writers");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the database") << "database" << 2 << "é o próprio banco de dados";
        QTest::newRow("a symbolic link to it") << "symlink" << 3 << "é o próprio banco de dados";
        QTest::newRow("a hard link of it") << "hard link" << 4 << "é o próprio banco de dados";
        QTest::newRow("its write-ahead log") << "wal" << 2 << "é o próprio banco de dados";
        QTest::newRow("its rollback journal, not there yet")
            << "journal" << 2 << "é o próprio banco de dados";
        QTest::newRow("a symbolic link elsewhere") << "other link" << 2 << "link simbólico";
    }
    void backupRefusesTheDatabaseItself()
    {
        QFETCH(QString, kind);
        QFETCH(int, writers);
        QFETCH(QString, reason);
        test::TestDatabase db(Engine::SQLite);
        QTemporaryDir dir;
        const QString other = dir.filePath("outro.db");
        {
            QFile f(other);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("OUTRO");
        }
        QString target;
        if (kind == "database") {
            target = db.sqlitePath();
        } else if (kind == "symlink") {
            target = dir.filePath("link.db");
            QVERIFY(QFile::link(db.sqlitePath(), target));
        } else if (kind == "hard link") {
            target = dir.filePath("hard.db");
            QCOMPARE(::link(QFile::encodeName(db.sqlitePath()).constData(),
                            QFile::encodeName(target).constData()),
                     0);
        } else if (kind == "wal") {
            target = db.sqlitePath() + "-wal";
        } else if (kind == "journal") {
            target = db.sqlitePath() + "-journal";
        } else {
            target = dir.filePath("link.db");
            QVERIFY(QFile::link(other, target));
        }

        Writers running(db.url(), writers);
        QTRY_VERIFY_WITH_TIMEOUT(orderCodes(db.url()).size() >= 20, 30000);
        const Run r = runVarko({"backup", "--database", db.url(), "--to", target});
        QTRY_VERIFY_WITH_TIMEOUT(orderCodes(db.url()).size() >= 40, 30000);
        QVERIFY(running.stop()); // no writer saw an error

        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(reason) && r.err.contains("Nada foi gravado"), qPrintable(r.err));
        QVERIFY2(!r.out.contains("gravada"), qPrintable(r.out));
        QCOMPARE(integrity(db.sqlitePath()), QString("ok"));
        QCOMPARE(brokenTotals(db.url()), 0);
        QCOMPARE(backup::problemWith(db.sqlitePath()), QString());
        if (kind.contains("link") && kind != "hard link")
            QVERIFY(QFileInfo(target).isSymLink());
        if (kind == "journal")
            QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QFile::symLinkTarget(dir.filePath("link.db")).isEmpty(),
                 kind != "symlink" && kind != "other link");
        QFile f(other);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("OUTRO"));
        QCOMPARE(partsIn(dir.path()), QStringList());
        QCOMPARE(partsIn(QFileInfo(db.sqlitePath()).path()), QStringList());
    }

    // Restores in the same second: each database replaced is kept under a name of its own,
    // the original among them.
    void twoRestoresInTheSameSecondKeepBoth()
    {
        test::TestDatabase db(Engine::SQLite);
        test::addRow(db.connection(), "TbCliente", {{"Razao_Social", "ORIGINAL"}});
        QTemporaryDir dir;
        QStringList files;
        for (const char* name : {"PRIMEIRA", "SEGUNDA"}) {
            test::TestDatabase source(Engine::SQLite);
            test::addRow(source.connection(), "TbCliente", {{"Razao_Social", name}});
            files << dir.filePath(QString(name) + ".db");
            backup::copySqlite(source.sqlitePath(), files.last());
        }
        db.connection().close();
        const QDateTime at(QDate(2026, 12, 22), QTime(18, 5, 7), Qt::UTC);
        const QString first = backup::restore(files[0], db.sqlitePath(), at);
        const QString second = backup::restore(files[1], db.sqlitePath(), at);
        QVERIFY(first != second);
        QVERIFY2(first.endsWith("varko-substituido-2026-12-22-180507.db"), qPrintable(first));
        QCOMPARE(clientNames("sqlite:" + first), QStringList{"ORIGINAL"});
        QCOMPARE(clientNames("sqlite:" + second), QStringList{"PRIMEIRA"});
        QCOMPARE(clientNames(db.url()), QStringList{"SEGUNDA"});
        const QStringList kept =
            QDir(QFileInfo(db.sqlitePath()).path()).entryList({"varko-substituido-*"}, QDir::Files);
        QCOMPARE(kept.size(), 2);
        for (const QString& k : {first, second})
            QCOMPARE(modeOf(k), 0600);
    }

    // A copy that carries more than the program's own schema is refused whole: a trigger
    // that would rewrite totals behind the program's back, a view, a table or an index of
    // its own, a table defined otherwise. Nothing is replaced, and the work that follows
    // keeps every order's total equal to its items.
    void restoreRefusesAForeignSchema_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("reasons");
        const QString trigger =
            "CREATE TRIGGER zera_totais AFTER UPDATE ON \"TBL_Ordem_Servico\" BEGIN UPDATE "
            "\"TBL_Ordem_Servico\" SET \"Valor_Nota_1\" = 0 WHERE \"Cod_Ordem\" = "
            "NEW.\"Cod_Ordem\" AND NEW.\"Valor_Nota_1\" <> 0; END";
        const QString view = "CREATE VIEW abertas AS SELECT * FROM \"TBL_Ordem_Servico\"";
        const QString table = "CREATE TABLE notas (texto TEXT)";
        QTest::newRow("a trigger, a view and a table")
            << QStringList{trigger, view, table}
            << QStringList{"o gatilho \"zera_totais\"", "a visão \"abertas\"",
                           "a tabela \"notas\""};
        QTest::newRow("a trigger")
            << QStringList{trigger} << QStringList{"o gatilho \"zera_totais\""};
        QTest::newRow("an index of its own")
            << QStringList{"CREATE INDEX por_nome ON \"TbCliente\" (\"Nome\")"}
            << QStringList{"o índice \"por_nome\""};
        QTest::newRow("a table defined otherwise")
            << QStringList{"ALTER TABLE \"TbCliente\" ADD COLUMN extra TEXT"}
            << QStringList{"a tabela \"TbCliente\" definida de outro modo"};
    }
    void restoreRefusesAForeignSchema()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, reasons);
        test::TestDatabase db(Engine::SQLite);
        work(db.url(), 5);
        QTemporaryDir dir;
        const QString file = dir.filePath("copia.db");
        QCOMPARE(runVarko({"backup", "--database", db.url(), "--to", file}).code, 0);
        {
            Connection copy;
            copy.open("sqlite:" + file);
            for (const QString& sql : statements)
                copy.exec(sql);
        }
        QCOMPARE(backup::problemWith(file), QString()); // whole, only foreign
        db.connection().close();
        const QByteArray hash = digest(db.sqlitePath());

        const Run r = runVarko({"restore", file, "--database", db.url()});
        QCOMPARE(r.code, 1);
        for (const QString& reason : reasons)
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QVERIFY2(r.err.contains("Nada foi substituído"), qPrintable(r.err));
        QCOMPARE(digest(db.sqlitePath()), hash);
        QVERIFY(QDir(QFileInfo(db.sqlitePath()).path())
                    .entryList({"varko-substituido-*"}, QDir::Files)
                    .isEmpty());
        work(db.url());
        QCOMPARE(brokenTotals(db.url()), 0);
        QCOMPARE(integrity(db.sqlitePath()), QString("ok"));
    }

    // A damaged, foreign or missing file, or a database another copy has open: refused
    // with the reason, and nothing is replaced or left behind.
    void restoreRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged") << "damaged"
                                 << "danificado";
        QTest::newRow("truncated") << "truncated"
                                   << "danificado";
        QTest::newRow("text file") << "text"
                                   << "não é um banco de dados do VARKO";
        QTest::newRow("another program's database") << "foreign"
                                                    << "falta a tabela";
        QTest::newRow("a table without its columns") << "columns"
                                                     << "falta a coluna";
        QTest::newRow("missing") << "missing"
                                 << "não existe";
        QTest::newRow("written by a newer program") << "newer"
                                                    << "versão mais nova do VARKO";
        QTest::newRow("database in use") << "in use"
                                         << "aberto em outra cópia";
    }
    void restoreRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        test::TestDatabase db(Engine::SQLite);
        addClients(db.connection(), 200);
        QTemporaryDir dir;
        const QString file = dir.filePath("copia.db");
        QCOMPARE(runVarko({"backup", "--database", db.url(), "--to", file}).code, 0);
        addClients(db.connection(), 1); // the database now differs from the copy
        QFile f(file);
        if (kind == "damaged") {
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() / 2));
            f.write(QByteArray(8192, '\xA5'));
            f.close();
        } else if (kind == "truncated") {
            QVERIFY(f.resize(f.size() / 2));
        } else if (kind == "text") {
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Cliente;Fone\nANA;1234\n");
            f.close();
        } else if (kind == "foreign" || kind == "columns") {
            QFile::remove(file);
            Connection other;
            other.open("sqlite:" + file, Connection::OpenMode::Create);
            if (kind == "foreign")
                other.exec("CREATE TABLE agenda (nome TEXT)");
            else
                for (const TableDef& t : schema::tables())
                    other.exec(QString("CREATE TABLE \"%1\" (\"%2\" INTEGER)")
                                   .arg(t.name, t.columns.front().name));
        } else if (kind == "missing") {
            QFile::remove(file);
        } else if (kind == "newer") {
            Connection copy;
            copy.open("sqlite:" + file);
            test::stampVersion(copy, schema::currentVersion() + 1);
        }
        db.connection().close();
        const QString dbDir = QFileInfo(db.sqlitePath()).path();
        const QStringList filesBefore = QDir(dbDir).entryList(QDir::Files);
        // Read before any connection opens it: closing a file drops the process's locks.
        const QByteArray hash = digest(db.sqlitePath());
        std::unique_ptr<Connection> open;
        if (kind == "in use")
            open = db.openAnother();

        const Run r = runVarko({"restore", file, "--database", db.url()});
        QVERIFY2(r.code == 1, qPrintable(r.out));
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QVERIFY2(r.err.contains("Nada foi substituído"), qPrintable(r.err));
        QVERIFY2(!hasEngineText(userText(r.err)), qPrintable(r.err));
        open.reset();
        QCOMPARE(digest(db.sqlitePath()), hash);
        QCOMPARE(QDir(dbDir).entryList(QDir::Files), filesBefore);
    }

    // At the end of a run: one copy a day into the backups folder, the newest N kept,
    // other files left alone; a failure is a warning and the run still ends.
    void dailyBackupAtExitKeepsN()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        const auto restoreEnv = qScopeGuard([] {
            qunsetenv("XDG_DATA_HOME");
            Clock::fix(std::nullopt);
        });
        Settings::instance().setOverride(Settings::BackupsKept, "3");
        test::TestDatabase db(Engine::SQLite);
        addClients(db.connection(), 5);
        const QString folder = backup::folder();
        QCOMPARE(folder, home.filePath("data/varko/backups"));
        QVERIFY(QDir().mkpath(folder)); // open to others, as an earlier version made it
        QVERIFY(modeOf(folder) & 0055);
        for (const char* old :
             {"varko-2026-12-01-100000.db", "varko-2026-12-18-100000.db",
              "varko-2026-12-20-100000.db", "varko-2026-12-21-180000.db", "notas.txt"}) {
            QFile f(QDir(folder).filePath(old));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        msg::testing::Seam seam;
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(18, 5, 7), Qt::UTC));
        backupAtExit(db.connection());
        const QStringList expected{"notas.txt", "varko-2026-12-20-100000.db",
                                   "varko-2026-12-21-180000.db", "varko-2026-12-22-180507.db"};
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
        QCOMPARE(backup::problemWith(QDir(folder).filePath("varko-2026-12-22-180507.db")),
                 QString());
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(QDir(folder).filePath("varko-2026-12-22-180507.db")), 0600);

        // Once a day: a later end on the same day adds nothing.
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(21, 0), Qt::UTC));
        backupAtExit(db.connection());
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);

        Clock::fix(QDateTime(QDate(2026, 12, 23), QTime(9, 0), Qt::UTC));
        backupAtExit(db.connection());
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"notas.txt", "varko-2026-12-21-180000.db",
                              "varko-2026-12-22-180507.db", "varko-2026-12-23-090000.db"}));
        QCOMPARE(seam.count(), 0);

        // The folder cannot be made: a warning, and nothing else happens.
        Clock::fix(QDateTime(QDate(2026, 12, 24), QTime(9, 0), Qt::UTC));
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        backupAtExit(db.connection());
        QCOMPARE(seam.count(), 1);
        QCOMPARE(seam.last().kind, msg::Kind::Warning);
        QVERIFY2(seam.last().text.contains("cópia de segurança automática"),
                 qPrintable(seam.last().text));
        Settings::instance().setOverride(Settings::BackupsKept, "14");
    }

    // Several PCs (each its own data folder) ending a run on one database at the same moment,
    // on each engine: one of them makes the day's copy (a server's through pg_dump, into its
    // 0700 folder, the copy 0600), the others none; the next day one again. A second
    // database ended the same day on the same PC gets its own copy, named after it, rotated
    // apart from the first's.
    void oneAutomaticBackupPerDatabaseADay_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::newRow("sqlite") << Engine::SQLite;
        QTest::newRow("postgresql") << Engine::PostgreSQL;
    }
    void oneAutomaticBackupPerDatabaseADay()
    {
        QFETCH(Engine, engine);
        if (engine == Engine::PostgreSQL && backup::pgDumpProgram().isEmpty())
            QSKIP("pg_dump is not installed");
        test::TestDatabase db(engine);
        addClients(db.connection(), 20);
        QTemporaryDir dir;
        // The other database under a name of its own ("filial.db" beside "varko.db").
        std::unique_ptr<test::TestDatabase> otherOnServer;
        QString otherUrl;
        if (engine == Engine::SQLite) {
            otherUrl = "sqlite:" + dir.filePath("filial.db");
            Connection c;
            c.open(otherUrl, Connection::OpenMode::Create);
            c.createSchema();
        } else {
            otherOnServer = std::make_unique<test::TestDatabase>(engine);
            otherUrl = otherOnServer->url();
        }
        const QString suffix = engine == Engine::SQLite ? ".db" : ".dump";
        const QString stem = backup::stemOf(db.url());
        const QStringList pcs = {"pc1", "pc2", "pc3"};
        const auto folderOf = [&](const QString& pc) {
            return dir.filePath(pc + "/data/varko/backups");
        };
        const auto copiesOf = [&](const QString& pc, const QString& ofStem) {
            return QDir(folderOf(pc)).entryList({ofStem + "-*" + suffix}, QDir::Files, QDir::Name);
        };
        const auto endAtOnce = [&](const QString& url, const QStringList& who, const QString& at) {
            const QString start = dir.filePath("start-" + at.left(10) + url.right(8));
            QList<QProcess*> runs;
            for (const QString& pc : who) {
                auto* p = new QProcess;
                p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                p->start(QCoreApplication::applicationFilePath(),
                         {"--end-run", url, dir.filePath(pc + "/data"), at, start});
                runs << p;
            }
            for (QProcess* p : runs)
                p->waitForStarted();
            QFile(start).open(QIODevice::WriteOnly);
            bool ok = true;
            for (QProcess* p : runs) {
                ok = p->waitForFinished(60000) && p->exitStatus() == QProcess::NormalExit &&
                     p->exitCode() == 0 && ok;
                delete p;
            }
            return ok;
        };
        for (const char* day : {"2026-12-22", "2026-12-23", "2026-12-24"}) {
            QVERIFY(endAtOnce(db.url(), pcs, QString(day) + "T18:00:00"));
            const QString name = stem + "-" + day + "-180000" + suffix;
            int made = 0;
            for (const QString& pc : pcs)
                made += copiesOf(pc, stem).contains(name) ? 1 : 0;
            QVERIFY2(made == 1, qPrintable(QString("%1: %2 copies").arg(day).arg(made)));
        }
        QString made;
        for (const QString& pc : pcs)
            for (const QString& c : copiesOf(pc, stem)) {
                made = QDir(folderOf(pc)).filePath(c);
                QCOMPARE(modeOf(folderOf(pc)), 0700);
                QCOMPARE(modeOf(made), 0600);
            }
        QVERIFY(!made.isEmpty());
        if (engine == Engine::PostgreSQL) {
            QFile f(made);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.read(5), QByteArray("PGDMP"));
        } else {
            QCOMPARE(backup::problemWith(made), QString());
        }

        // The other database, ended on pc1 on a day the first one's copy was made there or
        // elsewhere: a copy of its own.
        const QString otherStem = backup::stemOf(otherUrl);
        QVERIFY(otherStem != stem);
        QVERIFY(endAtOnce(otherUrl, {"pc1"}, "2026-12-24T19:00:00"));
        QCOMPARE(copiesOf("pc1", otherStem),
                 QStringList(otherStem + "-2026-12-24-190000" + suffix));
        QVERIFY(endAtOnce(otherUrl, {"pc1"}, "2026-12-24T20:00:00"));
        QCOMPARE(copiesOf("pc1", otherStem).size(), qsizetype(1));
    }

    // One PC a day for a server's database, rotated like the embedded file's: the newest
    // `Backup/Keep` dumps stay, and under a clock set back the copy just made is never the
    // one removed.
    void serverDumpsRotateAndSurviveAClockSetBack()
    {
        if (backup::pgDumpProgram().isEmpty())
            QSKIP("pg_dump is not installed");
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        const auto restoreEnv = qScopeGuard([] {
            qunsetenv("XDG_DATA_HOME");
            Clock::fix(std::nullopt);
            Settings::instance().setOverride(Settings::BackupsKept, "14");
        });
        test::TestDatabase db(Engine::PostgreSQL);
        Settings::instance().setOverride(Settings::ConnectionString, db.url());
        Settings::instance().setOverride(Settings::BackupsKept, "2");
        const QString stem = backup::stemOf(db.url());
        const QString folder = backup::folder();
        const auto dumps = [&] {
            return QDir(folder).entryList({stem + "-*.dump"}, QDir::Files, QDir::Name);
        };
        msg::testing::Seam seam;
        const auto endAt = [&](QDate day) {
            Clock::fix(QDateTime(day, QTime(18, 0), Qt::UTC));
            backupAtExit(db.connection());
            return stem + "-" + day.toString("yyyy-MM-dd") + "-180000.dump";
        };
        endAt(QDate(2026, 12, 20));
        endAt(QDate(2026, 12, 21));
        const QString third = endAt(QDate(2026, 12, 22));
        endAt(QDate(2026, 12, 22)); // the same day again: nothing
        QCOMPARE(dumps(), (QStringList{stem + "-2026-12-21-180000.dump", third}));
        QCOMPARE(seam.count(), 0);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(QDir(folder).filePath(third)), 0600);
        // The clock set back two days: a copy is made, kept, and the box says why.
        const QString back = endAt(QDate(2026, 12, 20));
        QVERIFY2(dumps().contains(back), qPrintable(dumps().join(' ')));
        QCOMPARE(dumps().size(), 2);
        QCOMPARE(seam.count(), 1);
        QVERIFY(seam.last().text.contains("parecem erradas"));
        Settings::instance().setOverride(Settings::ConnectionString, QString());
    }

    // The clock set years ahead, then right again: every copy just made stays, the newest
    // copies by the time they were made are the ones kept, and the wrong clock is told.
    void rotationUnderAWrongClock()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        const auto restoreEnv = qScopeGuard([] {
            qunsetenv("XDG_DATA_HOME");
            Clock::fix(std::nullopt);
            Settings::instance().setOverride(Settings::BackupsKept, "14");
        });
        Settings::instance().setOverride(Settings::BackupsKept, "3");
        test::TestDatabase db(Engine::SQLite);
        addClients(db.connection(), 5);
        const QString folder = backup::folder();
        msg::testing::Seam seam;
        const auto copies = [&] {
            return QDir(folder).entryList({"varko-*"}, QDir::Files, QDir::Name);
        };
        const auto endOfDay = [&](QDate day) {
            Clock::fix(QDateTime(day, QTime(18, 0), Qt::UTC));
            backupAtExit(db.connection());
            return "varko-" + day.toString("yyyy-MM-dd") + "-180000.db";
        };

        // Right, then ahead by years: each new copy is the newest, no box.
        for (QDate day : {QDate(2026, 12, 20), QDate(2026, 12, 21)}) {
            const QString made = endOfDay(day);
            QVERIFY(copies().contains(made));
        }
        for (int d = 0; d < 4; ++d) {
            const QString made = endOfDay(QDate(2031, 5, 1).addDays(d));
            QVERIFY(copies().contains(made));
            QVERIFY(copies().size() <= 3);
        }
        QCOMPARE(copies(), (QStringList{"varko-2031-05-02-180000.db", "varko-2031-05-03-180000.db",
                                        "varko-2031-05-04-180000.db"}));
        QCOMPARE(seam.count(), 0);

        // Right again: the copies dated after now go first, one a day, and the box says why.
        QStringList made;
        for (int d = 0; d < 4; ++d) {
            seam.clear();
            made << endOfDay(QDate(2026, 12, 22).addDays(d));
            const QStringList now = copies();
            QCOMPARE(now.size(), 3);
            for (const QString& m : made.mid(qMax(0, made.size() - 3)))
                QVERIFY2(now.contains(m), qPrintable(now.join(' ')));
            if (d < 3) {
                QCOMPARE(seam.count(), 1);
                QCOMPARE(seam.last().kind, msg::Kind::Warning);
                QVERIFY2(seam.last().text.contains("parecem erradas") &&
                             seam.last().text.contains("04/05/2031"),
                         qPrintable(seam.last().text));
            } else {
                QCOMPARE(seam.count(), 0); // no copy is dated after now any more
            }
        }
        QCOMPARE(copies(), made.mid(1));
    }

    // The automatic copy on a disk with no room left: a warning in Portuguese, the engine's
    // English in the log only, nothing left of the copy and the earlier copies as they were.
    void automaticBackupOnAFullDisk()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        const auto restoreEnv = qScopeGuard([] {
            qunsetenv("XDG_DATA_HOME");
            Clock::fix(std::nullopt);
        });
        test::TestDatabase db(Engine::SQLite);
        addClients(db.connection(), 400);
        const QString folder = backup::folder();
        Clock::fix(QDateTime(QDate(2026, 12, 21), QTime(18, 0), Qt::UTC));
        msg::testing::Seam seam;
        backupAtExit(db.connection());
        QCOMPARE(seam.count(), 0);
        const QStringList before = QDir(folder).entryList(QDir::Files);
        const QByteArray earlier = digest(QDir(folder).filePath(before.value(0)));

        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(18, 0), Qt::UTC));
        {
            const test::FileSizeLimit full(16 * 1024);
            backupAtExit(db.connection());
        }
        QCOMPARE(seam.count(), 1);
        QCOMPARE(seam.last().kind, msg::Kind::Warning);
        QVERIFY2(seam.last().text.contains("cópia de segurança automática") &&
                     seam.last().text.contains("o disco está cheio"),
                 qPrintable(seam.last().text));
        QVERIFY2(!hasEngineText(seam.last().text), qPrintable(seam.last().text));
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
        QCOMPARE(digest(QDir(folder).filePath(before.value(0))), earlier);
    }

    // The backup command on a file that is not a whole database: refused in Portuguese.
    void backupOfABrokenDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a text file") << "text"
                                     << "não é um banco de dados";
        QTest::newRow("a damaged database") << "damaged"
                                            << "danificado";
    }
    void backupOfABrokenDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("loja.db");
        if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("Cliente;Fone\nANA;1234\n").repeated(500));
        } else {
            {
                Connection c;
                c.open("sqlite:" + path, Connection::OpenMode::Create);
                c.createSchema();
                addClients(c, 300);
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() / 2));
            f.write(QByteArray(8192, '\xA5'));
        }
        const QString copy = dir.filePath("copia.db");
        const Run r = runVarko({"backup", "--database", "sqlite:" + path, "--to", copy});
        QCOMPARE(r.code, 1);
        QVERIFY2(userText(r.err).contains(reason), qPrintable(r.err));
        QVERIFY2(!hasEngineText(userText(r.err)), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(copy));
        QCOMPARE(partsIn(dir.path()), QStringList());
    }

    // The copy being written and the folder made for it are their owner's alone from the
    // start, also when the backup is killed; the next backup into the folder removes what
    // the killed one left.
    void copiesArePrivateAndKilledOnesCleanedUp_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("into the backups folder") << false;
        QTest::newRow("to a file given") << true;
    }
    void copiesArePrivateAndKilledOnesCleanedUp()
    {
        QFETCH(bool, toFile);
        test::TestDatabase db(Engine::SQLite);
        addClients(db.connection(), 20000, 4000); // some 80 MB: long enough to be watched
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        const QString folder =
            toFile ? home.filePath("copias") : home.filePath("data/varko/backups");
        if (toFile)
            QVERIFY(QDir().mkpath(folder));
        QStringList args{"backup", "--database", db.url()};
        if (toFile)
            args << "--to" << QDir(folder).filePath("loja.db");

        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString(VARKO_BINARY), args);
        QVERIFY(p.waitForStarted());
        QStringList parts;
        QElapsedTimer waited;
        waited.start();
        while (parts.isEmpty() && waited.elapsed() < 60000 && p.state() == QProcess::Running)
            parts = partsIn(folder);
        QVERIFY2(!parts.isEmpty(), "the copy being written was not seen");
        QVERIFY(p.processId() > 0);
        // Held still while it is looked at: the copy is seen as soon as it is made.
        ::kill(pid_t(p.processId()), SIGSTOP);
        const QString part = QDir(folder).filePath(parts.first());
        QCOMPARE(modeOf(part), 0600);
        if (!toFile) {
            QCOMPARE(modeOf(folder), 0700);
            QCOMPARE(modeOf(home.filePath("data/varko")), 0700);
        }
        p.kill();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo::exists(part));
        QCOMPARE(modeOf(part), 0600);
        for (const QString& left : partsIn(folder))
            QCOMPARE(modeOf(QDir(folder).filePath(left)), 0600);

        const Run again = runVarko(args, env);
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QCOMPARE(partsIn(folder), QStringList());
        const QStringList copies = QDir(folder).entryList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(modeOf(QDir(folder).filePath(copies.first())), 0600);
        QCOMPARE(backup::problemWith(QDir(folder).filePath(copies.first())), QString());
    }

    void postgresqlBackupRunsPgDump()
    {
        test::TestDatabase db(Engine::PostgreSQL);
        db.connection().exec("INSERT INTO \"TbCliente\" (\"Razao_Social\") VALUES ('ANA')");
        QTemporaryDir dir;
        const QString file = dir.filePath("loja.dump");
        const Run r = runVarko({"backup", "--database", db.url(), "--to", file});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("pg_dump") && r.out.contains(file), qPrintable(r.out));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(5), QByteArray("PGDMP")); // pg_dump's custom format
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(partsIn(dir.path()), QStringList());
        QProcess list;
        list.start(QFileInfo(backup::pgDumpProgram()).dir().filePath("pg_restore"), {"-l", file});
        QVERIFY(list.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains("TbCliente"));

        const Run restore = runVarko({"restore", file, "--database", db.url()});
        QCOMPARE(restore.code, 1);
        QVERIFY2(restore.err.contains("pg_restore"), qPrintable(restore.err));
    }
};

// A PC ending a run: its own data folder, this run's database, the clock at `at`. Starts the
// backup once `start` exists, so that several PCs end at the same moment; any box shown is
// printed and makes the status 1.
int endRunAt(const QString& url, const QString& dataHome, const QString& at, const QString& start)
{
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    Clock::fix(QDateTime::fromString(at, Qt::ISODate));
    Settings::instance().setOverride(Settings::ConnectionString, url);
    Settings::instance().setOverride(Settings::BackupsKept, "2");
    msg::testing::Seam seam;
    Connection c;
    c.open(url);
    while (!QFileInfo::exists(start))
        QThread::msleep(5);
    backupAtExit(c);
    for (const msg::testing::Shown& b : seam.shown())
        std::fprintf(stderr, "%s\n", qPrintable(b.text));
    return seam.count() == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 6 && QByteArray(argv[1]) == "--end-run") {
        QCoreApplication app(argc, argv);
        return endRunAt(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    }
    if (argc == 4 && QByteArray(argv[1]) == "--orders") {
        QCoreApplication app(argc, argv);
        return writeUntilStopFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TstBackup t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_backup.moc"
