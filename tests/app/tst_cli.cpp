// The command line of the real binary: init-db makes the five tables once and refuses to
// touch a database that already holds them; --help and --version answer without a window.
#include "TestDatabase.h"

#include "data/Connection.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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
        QSqlQuery q = c.select("SELECT count(*) FROM \"TbCliente\"");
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

    void helpAndVersion()
    {
        QCOMPARE(runVarko({"--version"}).code, 0);
        const Run help = runVarko({"--help"});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains("init-db"));
    }
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
