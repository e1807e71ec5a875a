// A fresh database for one test: a SQLite file in a temporary folder, or a new database on
// the throwaway PostgreSQL server that the test run starts (scripts/pg-test-server).
#pragma once

#include "data/Connection.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace varko::test {

class TestDatabase
{
public:
    // Creates an empty database with the five tables (unless `withSchema` is false).
    explicit TestDatabase(Engine engine, bool withSchema = true);
    ~TestDatabase();

    Engine engine() const { return m_engine; }
    const QString& url() const { return m_url; }
    // The connection of this test (opened on construction).
    Connection& connection() { return *m_conn; }
    // Another connection to the same database, as another copy of the program has.
    std::unique_ptr<Connection> openAnother() const;
    // The SQLite file, for SQLite databases.
    QString sqlitePath() const { return m_path; }

    // The URL of the test run's PostgreSQL server (its maintenance database).
    static QString postgresServerUrl();

private:
    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_url;
    QString m_path;
    QString m_pgName;
    std::unique_ptr<Connection> m_conn;
};

const char* engineName(Engine e);

// Appends and posts one row through a table object of its own, each value typed as text
// into its column; returns its key.
int addRow(Connection& c, const QString& table, const QMap<QString, QString>& values);

// Makes the server of `admin` ask `role` for its password (scram-sha-256) on the local TCP
// address, ahead of the test server's own rules; false when the rules could not be changed.
bool requirePassword(Connection& admin, const QString& role);

// The one number a query such as "SELECT count(*) …" answers; -1 when it answers no row.
qint64 count(Connection& c, const QString& sql);

} // namespace varko::test
