// A PostgreSQL server that stops and starts again while the program runs: the next operation
// connects again once, or says in Portuguese that the server cannot be reached; a row being
// written is kept in the form, and a transaction cut off is undone as a whole.
#include "TestDatabase.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Table.h"
#include "data/Waiting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <thread>

using namespace varko;

namespace {

// A private server of this test, stopped and started at will.
class Server
{
public:
    Server()
        : m_dir(QDir::tempPath() + "/varko-reconnect-" +
                QString::number(QCoreApplication::applicationPid()))
    {
        run("start");
        QFile f(m_dir + "/url");
        if (f.open(QIODevice::ReadOnly))
            m_url = QString::fromUtf8(f.readAll()).trimmed();
    }
    ~Server() { run("stop"); }
    bool run(const char* verb)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(VARKO_SOURCE_DIR "/scripts/pg-test-server", {verb, m_dir});
        return p.waitForFinished(120000) && p.exitCode() == 0;
    }
    const QString& url() const { return m_url; }

private:
    QString m_dir;
    QString m_url;
};

int count(Connection& c)
{
    Rows q = c.select("SELECT count(*) FROM \"TbCliente\"");
    return q.next() ? q.value(0).toInt() : -1;
}

qint64 backendOf(Connection& c)
{
    Rows q = c.select("SELECT pg_backend_pid()");
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The server ends the session of that backend, as a crash of its process or an
// administrator would: the connection is cut in the middle of whatever it is doing.
void cutOff(const QString& url, qint64 backend)
{
    Connection admin;
    admin.open(url);
    admin.select("SELECT pg_terminate_backend(CAST(? AS integer))", {backend});
}

template <typename Fn> QString errorOf(Fn fn)
{
    try {
        fn();
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TstReconnect : public QObject
{
    Q_OBJECT
    std::unique_ptr<Server> m_server;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<Server>();
        QVERIFY(!m_server->url().isEmpty());
        Connection c;
        c.open(m_server->url());
        c.createSchema();
    }
    void cleanupTestCase() { m_server.reset(); }

    void restartBetweenTwoPosts()
    {
        Connection c;
        c.open(m_server->url());
        Table t(c, "TbCliente");
        t.addAllFields();
        t.open();
        const int before = t.rowCount();
        t.append();
        t.fieldByName("Nome").setText("ANTES");
        t.post();

        // The server restarts: the next post connects again and is written once.
        QVERIFY(m_server->run("halt") && m_server->run("resume"));
        t.append();
        t.fieldByName("Nome").setText("DEPOIS");
        t.post();
        QCOMPARE(t.state(), TableState::Browse);
        QCOMPARE(count(c), before + 2);

        // The server is down: the post is refused with the message, the row stays pending.
        QVERIFY(m_server->run("halt"));
        t.append();
        t.fieldByName("Nome").setText("PENDENTE");
        try {
            t.post();
            QFAIL("posted with the server down");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().startsWith("O servidor do banco de dados") &&
                         e.message().contains("não está acessível"),
                     qPrintable(e.message()));
        }
        QCOMPARE(t.state(), TableState::Insert);
        QCOMPARE(t.fieldByName("Nome").asString(), QString("PENDENTE"));
        // Reading fails the same way while it is down.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, count(c));

        // Back up: the same row is posted, once.
        QVERIFY(m_server->run("resume"));
        t.post();
        QCOMPARE(count(c), before + 3);
        Rows q = c.select("SELECT count(*) FROM \"TbCliente\" WHERE \"Nome\" = 'PENDENTE'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        t.close();
        t.open();
        QCOMPARE(t.rowCount(), before + 3);
    }

    // A transaction cut off by the restart is undone whole; nothing is sent twice.
    void restartInsideATransaction()
    {
        Connection c;
        c.open(m_server->url());
        const int before = count(c);
        c.begin();
        c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES ('METADE')");
        QVERIFY(m_server->run("halt") && m_server->run("resume"));
        try {
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES ('OUTRA METADE')");
            QFAIL("written on a lost connection");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains("nada foi gravado"), qPrintable(e.message()));
        }
        c.rollback();
        QCOMPARE(count(c), before);
        Transaction tx(c);
        c.exec("INSERT INTO \"TbCliente\" (\"Nome\") VALUES ('INTEIRA')");
        tx.commit();
        QCOMPARE(count(c), before + 1);
    }

    // The connection cut off at each point of its work, at the engine boundary: in the middle
    // of reading rows, in the middle of a statement that runs long, and between a write and
    // its commit. Each time the person reads that the connection was lost, nothing half done
    // is kept, and the next operation connects again.
    void cutOffMidRead()
    {
        Connection c;
        c.open(m_server->url());
        const qint64 backend = backendOf(c);
        int rows = 0;
        const QString e = errorOf([&] {
            c.read("SELECT repeat('x', 2000) FROM generate_series(1, 200000)", {},
                   [&](const EngineRow&) {
                       if (++rows == 10)
                           cutOff(m_server->url(), backend);
                       return true;
                   });
        });
        QCOMPARE(e, QString("A conexão com o servidor do banco de dados foi perdida.\rTente "
                            "novamente."));
        QVERIFY(rows < 200000);
        QVERIFY(count(c) >= 0);
        QVERIFY(backendOf(c) != backend);
    }
    // A statement cut off while it runs: a read is run once more on a new connection; a
    // write is not sent again (it may have been carried out) and says so.
    void cutOffMidStatement()
    {
        Connection c;
        c.open(m_server->url());
        const auto cutSoon = [&] {
            const qint64 backend = backendOf(c);
            return std::thread([this, backend] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                cutOff(m_server->url(), backend);
            });
        };
        std::thread killer = cutSoon();
        Rows q = c.select("SELECT 7 FROM pg_sleep(1)");
        killer.join();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 7);

        const int before = count(c);
        killer = cutSoon();
        const QString e = errorOf([&] {
            c.exec("INSERT INTO \"TbCliente\" (\"Nome\") SELECT 'LENTA' FROM pg_sleep(1)");
        });
        killer.join();
        QCOMPARE(e, QString("A conexão com o servidor do banco de dados foi perdida.\rTente "
                            "novamente."));
        QCOMPARE(count(c), before);
    }
    void cutOffBeforeCommit()
    {
        Connection c;
        c.open(m_server->url());
        const int before = count(c);
        const QString e = errorOf([&] {
            Transaction tx(c);
            c.write("INSERT INTO \"TbCliente\" (\"Nome\") VALUES (?)", {QString("CORTADA")});
            cutOff(m_server->url(), backendOf(c));
            tx.commit();
        });
        QCOMPARE(e, QString("A conexão com o servidor do banco de dados foi perdida ao gravar.\r"
                            "Confira se os dados foram gravados e tente novamente."));
        QCOMPARE(count(c), before);
        Table t(c, "TbCliente");
        t.addAllFields();
        t.open();
        t.append();
        t.fieldByName("Nome").setText("DEPOIS DO CORTE");
        t.post();
        QCOMPARE(count(c), before + 1);
    }

    // A server that stops answering with the connection alive (here: a lock it waits on
    // forever): with a deadline the statement is given up and the person told, the windows
    // kept alive meanwhile; the next statement connects again.
    void aServerThatStopsAnsweringIsToldAndLeft()
    {
        Connection c;
        c.setAnswerDeadline(1000);
        c.open(m_server->url());
        const int before = count(c);
        int ticks = 0;
        waiting::setHook([&] { ++ticks; });
        Connection locker;
        locker.open(m_server->url());
        locker.begin();
        locker.exec("LOCK TABLE \"TbCliente\" IN ACCESS EXCLUSIVE MODE");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer within 1000 ms"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("connection lost"));
        const QString e = errorOf([&] { count(c); });
        waiting::setHook({});
        QCOMPARE(e, QString("A conexão com o servidor do banco de dados foi perdida.\rTente "
                            "novamente."));
        QVERIFY(ticks > 0);
        locker.rollback();
        QCOMPARE(count(c), before);
    }

    // After a lost connection the server refuses the login (the password changed meanwhile):
    // that is told as the refusal it is, in Portuguese, as at the first connection, not as a
    // server out of reach; once the password is right again the next statement connects.
    void aLoginRefusedOnReconnectIsToldAsARefusal()
    {
        const QUrl server(m_server->url());
        {
            Connection admin;
            admin.open(m_server->url());
            admin.exec("CREATE ROLE caixa LOGIN PASSWORD 'Senha-9'");
            admin.exec("GRANT SELECT ON \"TbCliente\" TO caixa");
            QVERIFY(test::requirePassword(admin, "caixa"));
        }
        const QByteArray oldPassword = qgetenv("PGPASSWORD");
        qputenv("PGPASSWORD", "Senha-9");
        const QString url =
            QString("postgresql://caixa@127.0.0.1:%1%2").arg(server.port()).arg(server.path());
        Connection c;
        c.open(url);
        const int before = count(c);
        Connection admin;
        admin.open(m_server->url());
        admin.exec("ALTER ROLE caixa PASSWORD 'Outra-7'");
        cutOff(m_server->url(), backendOf(c));
        const QString e = errorOf([&] { count(c); });
        QVERIFY2(e.contains("recusou a senha do usuário caixa") &&
                     e.contains("A senha veio da variável de ambiente PGPASSWORD"),
                 qPrintable(e));
        QVERIFY2(!e.contains("não está acessível") && !e.contains("authentication failed"),
                 qPrintable(e));
        // The next try asks again and is refused the same way; with the password right again
        // it connects.
        QVERIFY(errorOf([&] { count(c); }).contains("recusou a senha"));
        admin.exec("ALTER ROLE caixa PASSWORD 'Senha-9'");
        QCOMPARE(count(c), before);
        if (oldPassword.isNull())
            qunsetenv("PGPASSWORD");
        else
            qputenv("PGPASSWORD", oldPassword);
    }
};

QTEST_GUILESS_MAIN(TstReconnect)
#include "tst_reconnect.moc"
