/*
 * Gives each test a database of its own and removes it afterwards, with small helpers for rows,
 * counts and password rules. SQLite gets a file in a temporary folder; PostgreSQL gets a newly
 * named database, created and dropped through short-lived connections to the server's maintenance
 * database. The test's main connection is opened in the constructor, and further ones use the same
 * URL.
 */
#include "TestDatabase.h"

#include "data/DatabaseError.h"
#include "data/Table.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

namespace varko::test {

const char* engineName(Engine e)
{
    return e == Engine::SQLite ? "sqlite" : "postgresql";
}

// Rewrites the server's own rules file, so the server must run on this machine with its files open
// to the test. PostgreSQL applies the first rule that matches, hence the new line goes before the
// old content.
bool requirePassword(Connection& admin, const QString& role)
{
    Rows q = admin.select("SHOW hba_file");
    if (!q.next())
        return false;
    QFile hba(q.value(0).toString());
    if (!hba.open(QIODevice::ReadOnly))
        return false;
    const QByteArray rest = hba.readAll();
    hba.close();
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    hba.write("host all " + role.toUtf8() + " 127.0.0.1/32 scram-sha-256\n" + rest);
    hba.close();
    admin.exec("SELECT pg_reload_conf()");
    return true;
}

qint64 count(Connection& c, const QString& sql)
{
    Rows q = c.select(sql);
    return q.next() ? q.value(0).toLongLong() : -1;
}

int addRow(Connection& c, const QString& table, const QMap<QString, QString>& values)
{
    Table t(c, table);
    // Every column becomes a field, so any column may be named in `values` and the key can be read
    // back after the post.
    t.addAllFields();
    t.open();
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setText(it.value());
    t.post();
    return int(t.fieldByName(t.definition().key().name).asInteger());
}

QString TestDatabase::postgresServerUrl()
{
    const QString dir = qEnvironmentVariable("VARKO_PG_DIR");
    QFile f(dir + "/url");
    if (dir.isEmpty() || !f.open(QIODevice::ReadOnly))
        qFatal("The test PostgreSQL server is not running (VARKO_PG_DIR=%s); run the tests "
               "through ctest, which starts it.",
               qPrintable(dir));
    return QString::fromUtf8(f.readAll()).trimmed();
}

TestDatabase::TestDatabase(Engine engine, bool withSchema) : m_engine(engine)
{
    if (engine == Engine::SQLite) {
        m_path = m_dir.filePath("varko.db");
        m_url = "sqlite:" + m_path;
        m_conn = std::make_unique<Connection>();
        m_conn->open(m_url, Connection::OpenMode::Create);
    } else {
        // The process id separates test programs running at once, the counter separates databases
        // within one program, and the random number makes a clash with a leftover of a reused id
        // unlikely.
        static QAtomicInt counter;
        m_pgName = QString("t_%1_%2_%3")
                       .arg(QCoreApplication::applicationPid())
                       .arg(counter.fetchAndAddRelaxed(1))
                       .arg(QRandomGenerator::global()->bounded(1000000));
        const QString server = postgresServerUrl();
        {
            Connection admin;
            admin.open(server);
            // PostgreSQL refuses CREATE DATABASE inside a transaction block, so it is run without
            // a Transaction.
            admin.exec(QString("CREATE DATABASE \"%1\"").arg(m_pgName));
        }
        QUrl u(server);
        u.setPath("/" + m_pgName);
        m_url = u.toString();
        m_conn = std::make_unique<Connection>();
        m_conn->open(m_url);
    }
    if (withSchema)
        m_conn->createSchema();
}

TestDatabase::~TestDatabase()
{
    // Closed first: PostgreSQL will not drop a database in use, and the SQLite file should be
    // closed before m_dir removes its folder.
    m_conn.reset();
    if (!m_pgName.isEmpty()) {
        // An exception leaving a destructor would end the program, so a failed drop is ignored and
        // the database stays on the throwaway server.
        try {
            Connection admin;
            admin.open(postgresServerUrl());
            // FORCE ends sessions still open, such as those from openAnother(), which would
            // otherwise block the drop.
            admin.exec(QString("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_pgName));
        } catch (const DatabaseError&) {
        }
    }
}

std::unique_ptr<Connection> TestDatabase::openAnother() const
{
    auto c = std::make_unique<Connection>();
    c->open(m_url);
    return c;
}

} // namespace varko::test
