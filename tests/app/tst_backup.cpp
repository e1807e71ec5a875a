// Backups on real files and the real binary: `varko backup` while two other copies write
// orders, `varko restore` bringing the copy back and refusing damaged, foreign or busy
// cases with nothing replaced, the automatic daily copy at the end of a run and its
// rotation, and pg_dump on the test PostgreSQL server.
#include "OrderWriter.h"
#include "TestDatabase.h"

#include "app/Backup.h"
#include "app/BackupAtExit.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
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
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

Run runVarko(const QStringList& args)
{
    QProcess p;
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
    Rows q = c.select("SELECT \"Cod_Ordem\" FROM \"TBL_Ordem_Servico\"");
    while (q.next())
        codes << q.value(0).toInt();
    return codes;
}

// Orders whose stored total is not the sum of their items.
int brokenTotals(const QString& url)
{
    Connection c;
    c.open(url);
    Rows q =
        c.select("SELECT count(*) FROM \"TBL_Ordem_Servico\" o WHERE o.\"Valor_Nota_1\" <> "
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

void addClients(Connection& c, int count)
{
    Transaction tx(c);
    for (int i = 0; i < count; ++i)
        c.exec("INSERT INTO \"TbCliente\" (\"Razao_Social\", \"Obs\") VALUES (?, ?)",
               {QString("CLIENTE %1").arg(i), QString(300, QChar('x'))});
    tx.commit();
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
        const QString stop = dir.filePath("stop");
        QList<QProcess*> writers;
        const auto cleanup = qScopeGuard([&] {
            QFile(stop).open(QIODevice::WriteOnly);
            for (QProcess* p : writers)
                p->waitForFinished(30000);
            qDeleteAll(writers);
        });
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess;
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), {"--orders", db.url(), stop});
            writers << p;
        }
        QTRY_VERIFY_WITH_TIMEOUT(orderCodes(db.url()).size() >= 40, 30000);

        const QSet<int> before = orderCodes(db.url());
        const QString copy = dir.filePath("copia.db");
        const Run backup = runVarko({"backup", "--database", db.url(), "--to", copy});
        const QSet<int> after = orderCodes(db.url());
        QCOMPARE(backup.code, 0);
        QVERIFY2(backup.out.contains(copy), qPrintable(backup.out));
        QVERIFY(after.size() > before.size()); // the writers went on while it ran

        QFile(stop).open(QIODevice::WriteOnly);
        for (QProcess* p : writers) {
            QVERIFY(p->waitForFinished(30000));
            QCOMPARE(p->exitCode(), 0); // no writer saw an error
        }
        const QSet<int> final = orderCodes(db.url());

        // Whole: it passes the checks, stands alone, and every order has all its items.
        QCOMPARE(backup::problemWith(copy), QString());
        QVERIFY(!QFileInfo::exists(copy + "-wal"));
        QVERIFY(!QFileInfo::exists(copy + ".parcial"));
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
        QCOMPARE(orderCodes("sqlite:" + QFileInfo(db.sqlitePath()).dir().filePath(kept.first())),
                 final);
        // The restored database works as before: the program writes to it again.
        Connection c;
        c.open(db.url());
        c.exec("INSERT INTO \"TbCliente\" (\"Razao_Social\") VALUES ('DEPOIS')");
        Rows mode = c.select("PRAGMA journal_mode");
        QVERIFY(mode.next());
        QCOMPARE(mode.value(0).toString(), QString("wal"));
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
        QVERIFY(QDir().mkpath(folder));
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
        QProcess list;
        list.start(QFileInfo(backup::pgDumpProgram()).dir().filePath("pg_restore"), {"-l", file});
        QVERIFY(list.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains("TbCliente"));

        const Run restore = runVarko({"restore", file, "--database", db.url()});
        QCOMPARE(restore.code, 1);
        QVERIFY2(restore.err.contains("pg_restore"), qPrintable(restore.err));
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--orders") {
        QCoreApplication app(argc, argv);
        return writeUntilStopFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TstBackup t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_backup.moc"
