// The one database connection of a process (the splash form's `Conect`): opens a SQLite
// file or a PostgreSQL server from a connection string, runs statements with bound values
// only, and groups writes into transactions that other copies of the program never see
// half done.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>

#include "data/Schema.h"

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace varko {

class Connection
{
public:
    enum class OpenMode {
        Existing, // the database must exist; a missing file is an error, never created
        Create,   // a SQLite file may be created (init-db and first run)
        ReadOnly, // the database must exist and is never written (the source of a copy)
    };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "sqlite:PATH" or "postgresql://user@host:port/dbname". A PostgreSQL password comes
    // from PGPASSWORD or the user's pgpass file. Throws DatabaseError.
    //
    // A PostgreSQL connection that the server or the network dropped is opened again by the
    // next statement outside a transaction (a read is then run once more); when the server
    // cannot be reached, or the connection drops inside a transaction, the statement fails
    // with a message saying so, and the server undoes the transaction.
    void open(const QString& url, OpenMode mode = OpenMode::Existing);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    Engine engine() const { return m_engine; }
    QSqlDatabase& database() { return m_db; }
    // The connection string with any password masked, for messages.
    QString displayName() const { return m_display; }
    // Any address with the password of its user part replaced by "****", whether or not
    // it is a valid address.
    static QString maskedAddress(const QString& url);
    // Throws DatabaseError when the address carries a password: it would show in the list of
    // processes and in the settings file. The password comes from PGPASSWORD or pgpass.
    static void refusePassword(const QString& url);

    // Whether the five tables are there (all of them), or none of them.
    bool hasSchema();
    bool hasAnyVarkoTable();
    // Creates the five tables in one transaction; refuses when any of them exists.
    void createSchema();

    // Runs one statement with bound values; throws DatabaseError with a Portuguese message.
    // Statements with values are prepared once and kept: the query returned is good until
    // the same statement runs again (a statement without values: until the next one, or the
    // next transaction begins), so read what it answers (RETURNING, rows affected) at once.
    QSqlQuery& exec(const QString& sql, const QVariantList& values = {});
    // What a write statement answered.
    struct Written
    {
        int affected = 0;     // rows written
        QByteArray returned;  // the first value of its first row (RETURNING), as text
        bool hasReturned = false;
    };
    // PostgreSQL: runs one write statement with bound values on the connection's own libpq
    // handle, prepared once and kept for the connection; throws DatabaseError as exec() does.
    Written write(const QString& sql, const QVariantList& values);
    // SQLite only: runs a SELECT on the connection's own handle and calls `row` for each
    // row while the statement stands on it (the fastest way to read a snapshot).
    void readSqlite(const QString& sql, const QVariantList& values,
                    const std::function<void(sqlite3_stmt*)>& row);
    // PostgreSQL only: runs a SELECT on the connection's own handle, in its session and
    // transaction, its rows answered in PostgreSQL's binary form; calls `rows` with each
    // part of the answer (a part may hold no row) while it stands. `rows` answers false to
    // stop: nothing more is handed and readPostgres returns false, as it does, running
    // nothing, while another statement is still being read on the handle. Throws
    // DatabaseError as select() does (a read outside a transaction whose connection was lost
    // before any row came is run once more on a new connection).
    bool readPostgres(const QString& sql, const QVariantList& values,
                      const std::function<bool(const pg_result*)>& rows);
    // A forward-only query for reading, ready to be stepped with next().
    QSqlQuery select(const QString& sql, const QVariantList& values = {});

    // PostgreSQL only, inside a transaction: runs COPY ... FROM STDIN; `produce` hands the
    // rows, in COPY's text format, to the function it is given, a block at a time. An error
    // thrown by `produce` ends the COPY and is thrown on.
    using CopySink = std::function<void(const QByteArray&)>;
    void copyIn(const QString& sql, const std::function<void(const CopySink&)>& produce);

    // A read transaction: every statement sees the database as it was when it began, until
    // rollback(); nothing is written through it.
    void beginRead();

    // Write transactions. begin() takes the write lock at once on SQLite (BEGIN IMMEDIATE)
    // and waits while another process holds it. Nested calls join the outer transaction.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    static QString defaultConnectionString(const QString& sqlitePath);

private:
    void execControl(const QString& sql);
    // PostgreSQL: a command without values run on the handle itself; true when it ran, false
    // with `error` null when the handle is busy (Qt's driver must run it), false with the
    // error's text when it failed.
    bool pgCommand(const char* sql, QString* error);
    void reconnectIfLost();
    bool connectionLost();
    [[noreturn]] void failLost(bool writing);
    QSqlQuery& prepared(const QString& sql);
    [[noreturn]] void fail(const QString& what, const QSqlQuery& q) const;

    QSqlDatabase m_db;
    sqlite3* m_sqlite = nullptr; // the driver's handle, for reading snapshots
    pg_conn* m_pg = nullptr;     // the driver's handle, for bulk copies and a lost server
    QHash<QString, QSqlQuery> m_statements;
    QHash<QString, QByteArray> m_pgStatements; // statement -> its prepared name on the server
    QSqlQuery m_plain; // the last statement run without values
    QString m_baseName;
    QString m_name;
    int m_generation = 0;
    QString m_url;
    OpenMode m_mode = OpenMode::Existing;
    bool m_lost = false; // the server was unreachable: the next statement connects again
    QString m_display;
    Engine m_engine = Engine::SQLite;
    int m_depth = 0;
    bool m_rollbackOnly = false;
};

// RAII write transaction: commits on commit(), rolls back if left without it.
class Transaction
{
public:
    explicit Transaction(Connection& c) : m_conn(c) { m_conn.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_conn.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_done = true;
        m_conn.commit();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_conn;
    bool m_done = false;
};

} // namespace varko
