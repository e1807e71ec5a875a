// Several copies of the program on one SQLite file: each appends its rows through the table
// layer while the others do the same; nothing is lost and no copy sees an error.
#include "OrderWriter.h"
#include "TestDatabase.h"

#include "data/DatabaseError.h"
#include "data/Money.h"
#include "data/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>

using namespace varko;

namespace {

// Child mode: tst_concurrency --append URL COUNT TAG
int appendRows(const QString& url, int count, const QString& tag)
{
    // A DatabaseError becomes exit code 1 with its message on stderr; the parent forwards that
    // stream and requires code 0.
    try {
        Connection c;
        c.open(url);
        Table t(c, "TbCliente");
        t.addField("Codigo_Cliente");
        t.addField("Nome");
        t.addField("Cidade");
        // The table is opened before the wait, so that the cost of opening it does not stagger the
        // two writers.
        t.open();
        // Start together: wait for the parent's go file.
        QElapsedTimer wait;
        wait.start();
        // mid(7) drops "sqlite:" and leaves the file path, to which the parent adds the same
        // ".go". After 30 seconds the child goes on regardless, so it cannot hang if the parent
        // never signals.
        while (!QFileInfo::exists(url.mid(7) + ".go") && wait.elapsed() < 30000)
            QThread::msleep(1);
        for (int i = 0; i < count; ++i) {
            t.append();
            // The number is padded to four digits: tag A with i = 7 gives "A 0007".
            t.fieldByName("Nome").setText(QString("%1 %2").arg(tag).arg(i, 4, 10, QChar('0')));
            t.fieldByName("Cidade").setText(tag);
            t.post();
        }
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

// Child mode: tst_concurrency --orders URL COUNT — opens COUNT orders with three items
// each; every item is written in one transaction with the total it raises.
int writeCount(const QString& url, int count)
{
    // The lambda is the stopping rule: with a count of 250 it answers true for 0 to 249 and false
    // from 250 on.
    return test::writeOrders(url, [count](int written) { return written < count; });
}

} // namespace

// The tests start this same executable again with --append or --orders, so the writers are real
// processes with their own connections. The parent then checks what they left in the database.
class TstConcurrency : public QObject
{
    Q_OBJECT
private slots:
    void twoProcessesAppendInterleaved()
    {
        test::TestDatabase db(Engine::SQLite);
        const QString url = db.url();
        QList<QProcess*> procs;
        for (const QString tag : {"A", "B"}) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), {"--append", url, "1000", tag});
            procs << p;
        }
        for (QProcess* p : procs)
            QVERIFY(p->waitForStarted());
        QThread::msleep(200); // both children are now waiting with their tables open
        // Only the existence of the file matters, not its content. A child that is late finds it
        // already there and starts at once.
        QFile go(db.sqlitePath() + ".go");
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        for (QProcess* p : procs) {
            QVERIFY(p->waitForFinished(120000));
            // The exit status is checked first because the exit code means something only after a
            // normal exit.
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        Connection& c = db.connection();
        // Reading by client number puts the rows in the order the numbers were given out, so a
        // change of tag marks a change of writer.
        Rows q = c.select("SELECT \"Cidade\" FROM \"TbCliente\" ORDER BY \"Codigo_Cliente\"");
        int a = 0, b = 0, switches = 0;
        QString last;
        while (q.next()) {
            const QString tag = q.value(0).toString();
            (tag == "A" ? a : b)++;
            // The first row has no predecessor and is not counted. A, A, B, A gives 2 switches,
            // while one writer wholly after the other gives 1, hence the demand for more than 1
            // below.
            if (!last.isEmpty() && tag != last)
                ++switches;
            last = tag;
        }
        QCOMPARE(a, 1000);
        QCOMPARE(b, 1000);
        // Both wrote at the same time, not one after the other.
        QVERIFY2(switches > 1, qPrintable(QString::number(switches)));
    }

    void eightCopiesOpenOrders_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("sqlite") << int(Engine::SQLite);
        QTest::newRow("postgresql") << int(Engine::PostgreSQL);
    }
    void eightCopiesOpenOrders()
    {
        QFETCH(int, engine);
        // Braces are needed: with parentheses this line would declare a function taking an Engine.
        test::TestDatabase db{Engine(engine)};
        const int copies = 8, perCopy = 250;
        QList<QProcess*> procs;
        for (int i = 0; i < copies; ++i) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--orders", db.url(), QString::number(perCopy)});
            procs << p;
        }
        // The children run side by side whichever one is waited for, and the counting starts only
        // once all have ended: 8 copies of 250 make 2000 orders and 6000 items.
        for (QProcess* p : procs) {
            QVERIFY(p->waitForFinished(600000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0); // no error reached a user
        }
        Connection& c = db.connection();
        Rows q = c.select("SELECT count(*) FROM \"TBL_Ordem_Servico\"");
        q.next();
        QCOMPARE(q.value(0).toInt(), copies * perCopy);
        q = c.select("SELECT count(*) FROM \"TBL_Itens_Ordem_Servico\"");
        q.next();
        QCOMPARE(q.value(0).toInt(), copies * perCopy * 3);
        // Every stored total equals its items.
        q = c.select("SELECT count(*) FROM \"TBL_Ordem_Servico\" o WHERE o.\"Valor_Nota_1\" <> "
                     "(SELECT sum(i.\"Sub_Total\") FROM \"TBL_Itens_Ordem_Servico\" i "
                     "WHERE i.\"Cod_Ordem\" = o.\"Cod_Ordem\")");
        q.next();
        QCOMPARE(q.value(0).toInt(), 0);
        // The totals are read once more through the table layer, against a fixed amount. This
        // catches an order whose total and items agree with each other but are both wrong.
        Table check(c, "TBL_Ordem_Servico");
        check.addField("Valor_Nota_1");
        check.open();
        for (check.first(); !check.eof(); check.next())
            QCOMPARE(check.fieldByName("Valor_Nota_1").asMoney().units(), Q_INT64_C(74070));
    }

    void killedWriterLeavesASoundFile()
    {
        test::TestDatabase db(Engine::SQLite);
        QRandomGenerator rng(20261222);
        // Each round goes on with the file the previous kill left, so damage from an early round
        // would still show in later ones.
        for (int round = 0; round < 20; ++round) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {"--orders", db.url(), "100000"});
            QVERIFY(p.waitForStarted());
            // The delay is 30 to 279 ms, so kills can land during start-up as well as in the
            // middle of a transaction.
            QThread::msleep(30 + rng.bounded(250));
            p.kill(); // SIGKILL: no chance to finish anything
            // The process must be gone, and its file locks with it, before the file is opened
            // here.
            QVERIFY(p.waitForFinished(10000));
            // A new connection each round makes SQLite recover from whatever journal the killed
            // writer left behind.
            Connection c;
            c.open(db.url());
            Rows q = c.select("PRAGMA integrity_check");
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString("ok"));
            // An order killed before its first item has no sum, and NULL would make the comparison
            // skip it. coalesce turns that into 0, so such an order must have a total of 0.
            q = c.select("SELECT count(*) FROM \"TBL_Ordem_Servico\" o WHERE o.\"Valor_Nota_1\" <> "
                         "coalesce((SELECT sum(i.\"Sub_Total\") FROM \"TBL_Itens_Ordem_Servico\" i "
                         "WHERE i.\"Cod_Ordem\" = o.\"Cod_Ordem\"), 0)");
            QVERIFY(q.next());
            QVERIFY2(q.value(0).toInt() == 0, qPrintable(QString("round %1").arg(round)));
        }
        Rows q = db.connection().select("SELECT count(*) FROM \"TBL_Itens_Ordem_Servico\"");
        QVERIFY(q.next());
        QVERIFY(q.value(0).toInt() > 20); // the writer was killed while writing, not before
    }
};

// The child modes are handled before Qt Test sees the arguments, which it would not know. argc
// includes the program name, so --orders URL COUNT makes 4 and --append URL COUNT TAG makes 5.
int main(int argc, char** argv)
{
    // The application object comes first because the tests ask it for the path of this executable.
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--orders")
        return writeCount(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc == 5 && QByteArray(argv[1]) == "--append")
        return appendRows(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                          QString::fromLocal8Bit(argv[4]));
    TstConcurrency tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_concurrency.moc"
