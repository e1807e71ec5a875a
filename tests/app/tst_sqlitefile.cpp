// The embedded database as a file, on real SQLite files: a database left in the folder of
// earlier versions moves to its place with every committed row, and never while another
// copy has it open or when the new place already holds one.
#include "app/SqliteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>

#include "data/Connection.h"

using namespace varko;

namespace {

void makeDatabase(const QString& path, const QString& client)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Connection c;
    c.open("sqlite:" + path, Connection::OpenMode::Create);
    c.createSchema();
    c.exec("INSERT INTO \"TbCliente\" (\"Razao_Social\") VALUES (?)", {client});
}

QString firstClient(const QString& path)
{
    Connection c;
    c.open("sqlite:" + path);
    Rows q = c.select("SELECT \"Razao_Social\" FROM \"TbCliente\"");
    return q.next() ? q.value(0).toString() : QString("<none>");
}

} // namespace

class TstSqliteFile : public QObject
{
    Q_OBJECT
private slots:
    void anEarlierDatabaseMovesToItsPlace()
    {
        QTemporaryDir dir;
        const QString oldPath = dir.filePath("varko/varko/varko.db");
        const QString newPath = dir.filePath("varko/varko.db");
        makeDatabase(oldPath, "ANA");
        {
            // While another copy has it open, it stays where it is.
            Connection other;
            other.open("sqlite:" + oldPath);
            QVERIFY(sqlitefile::inUse(oldPath));
            QCOMPARE(sqlitefile::adoptMoved(oldPath, newPath), oldPath);
            QVERIFY(QFileInfo::exists(oldPath));
            QVERIFY(!QFileInfo::exists(newPath));
        }
        QVERIFY(!sqlitefile::inUse(oldPath));
        // A row committed last by a copy that ended without folding its write-ahead log
        // into the file.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(oldPath).constData(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        QCOMPARE(sqlite3_exec(db, "INSERT INTO \"TbCliente\" (\"Razao_Social\") VALUES ('BETO')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        QVERIFY(QFileInfo(oldPath + "-wal").size() > 0);

        QCOMPARE(sqlitefile::adoptMoved(oldPath, newPath), newPath);
        QVERIFY(!QFileInfo::exists(oldPath));
        QVERIFY(!QFileInfo::exists(oldPath + "-wal"));
        QVERIFY(!QFileInfo::exists(dir.filePath("varko/varko"))); // the empty folder is gone
        Connection c;
        c.open("sqlite:" + newPath);
        Rows q = c.select("SELECT count(*) FROM \"TbCliente\"");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        Rows mode = c.select("PRAGMA journal_mode");
        QVERIFY(mode.next());
        QCOMPARE(mode.value(0).toString(), QString("wal")); // opening sets the log again
    }

    // Both places hold a database: the new one is used and the old one is left alone; with
    // none at the old place nothing happens.
    void theNewPlaceWins()
    {
        QTemporaryDir dir;
        const QString oldPath = dir.filePath("varko/varko/varko.db");
        const QString newPath = dir.filePath("varko/varko.db");
        QCOMPARE(sqlitefile::adoptMoved(oldPath, newPath), newPath);
        QVERIFY(!QFileInfo::exists(newPath));
        makeDatabase(oldPath, "ANTIGO");
        makeDatabase(newPath, "NOVO");
        QCOMPARE(sqlitefile::adoptMoved(oldPath, newPath), newPath);
        QCOMPARE(firstClient(newPath), QString("NOVO"));
        QCOMPARE(firstClient(oldPath), QString("ANTIGO"));
    }
};

QTEST_GUILESS_MAIN(TstSqliteFile)
#include "tst_sqlitefile.moc"
