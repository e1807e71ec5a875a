// The one database connection of a process (the splash form's `Conect`): opens a SQLite
// file or a PostgreSQL server from a connection string, runs statements with bound values
// only, and groups writes into transactions that other copies of the program never see
// half done. What differs between the engines lives in their engine sessions
// (SqliteSession, PgSession); the connection holds one of them and the nesting of
// transactions.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "data/EngineSession.h"
#include "data/Schema.h"

namespace varko {

class ChangeWatcher;

class Connection
{
public:
    enum class OpenMode
    {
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
    bool isOpen() const { return bool(m_session); }
    Engine engine() const { return m_engine; }
    // The connection string with any password masked, for messages.
    QString displayName() const { return m_display; }
    // The database file of an embedded database; empty for a server.
    QString filePath() const { return m_file; }
    // Any address with the password of its user part replaced by "****", whether or not
    // it is a valid address.
    static QString maskedAddress(const QString& url);
    // Throws DatabaseError when the address carries a password: it would show in the list of
    // processes and in the settings file. The password comes from PGPASSWORD or pgpass.
    static void refusePassword(const QString& url);

    // The database's own tables and views, by name.
    QStringList tableNames();
    QStringList viewNames();
    // Whether the five tables are there (all of them), or none of them.
    bool hasSchema();
    bool hasAnyVarkoTable();
    // Creates the five tables in one transaction; refuses when any of them exists.
    void createSchema();

    // How a value of a column goes into a statement on this engine: the mark that stands for
    // it, and the in-memory value (see Values.h) as the engine takes it; a null-safe
    // equality of the column with a bound value, for WHERE clauses.
    QString placeholder(const ColumnDef& c) { return session().placeholder(c); }
    QVariant bindValue(const ColumnDef& c, const QVariant& v) { return session().bindValue(c, v); }
    QString nullSafeEquals(const ColumnDef& c) { return session().nullSafeEquals(c); }

    // Runs one statement with bound values ("?" marks) and answers every row it gave (read
    // them with next() and value()) and the rows it wrote; throws DatabaseError with a
    // Portuguese message. For counts, single rows and small answers: tables read through
    // read().
    Rows exec(const QString& sql, const QVariantList& values = {});
    Rows select(const QString& sql, const QVariantList& values = {}) { return exec(sql, values); }
    // Runs one write statement, prepared once and kept for the connection.
    Written write(const QString& sql, const QVariantList& values);
    // Runs a SELECT and calls `row` for each row while it stands, each value decoded by the
    // engine's codec for its column type; `row` answers false to stop.
    void read(const QString& sql, const QVariantList& values, const RowReader& row);

    // Inside a transaction: every row that `rows` hands goes into the table (key included),
    // the fastest way the engine has (COPY on PostgreSQL).
    void insertAll(const TableDef& table, const RowProducer& rows);
    // Inside a transaction: nobody else writes into these tables until it ends.
    void lockTables(const QStringList& names);
    // What a SELECT ends with to lock the rows it reads against other writers until the
    // transaction ends: empty where the write transaction already holds the whole database.
    QString rowLockClause() const { return m_session ? m_session->rowLockClause() : QString(); }
    // The last number the table's counter gave, never less than its highest key.
    qint64 counterValue(const TableDef& table);
    // Makes the table's counter give n + 1 next.
    void setCounter(const TableDef& table, qint64 n);

    // A read transaction: every statement sees the database as it was when it began, until
    // rollback(); nothing is written through it.
    void beginRead();

    // Write transactions. begin() takes the write lock at once on SQLite (BEGIN IMMEDIATE)
    // and waits while another process holds it. Nested calls join the outer transaction.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // A server that sends nothing for `ms` while a statement runs counts as lost: the person
    // is told within that time instead of waiting for the network's own timeout. Kept across
    // openings; 0 (the default, for the terminal's long commands) waits as long as it takes.
    void setAnswerDeadline(int ms);

    static QString defaultConnectionString(const QString& sqlitePath);

    // Other copies' commits. While listening (kept across openings), takeChanges() adds the
    // rows that other copies wrote since the last call and answers false when it cannot tell
    // which (read everything again). The screens hear of them through changes().
    void listen(bool on);
    bool takeChanges(std::vector<RowChange>& out);
    ChangeWatcher& changes();
    // The login of the person working (empty after a logoff): the other copies are told that
    // the rows this connection writes were written by that login. Kept across openings.
    void setUser(const QString& login);
    const QString& user() const { return m_user; }

private:
    EngineSession& session();

    std::unique_ptr<EngineSession> m_session;
    QString m_display;
    QString m_file;
    Engine m_engine = Engine::SQLite;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    int m_deadlineMs = 0;
    bool m_listening = false;
    QString m_user;
    std::unique_ptr<ChangeWatcher> m_watcher;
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
