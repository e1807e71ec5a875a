// The engine session of a PostgreSQL server: one libpq connection that the program opens and
// owns. Rows of tables come in PostgreSQL's binary form, one at a time; writes are prepared
// once per connection. A connection the server or the network dropped is opened again by
// the next statement outside a transaction; inside one, the statement fails with a message
// saying so and the server undoes the transaction.
#pragma once

#include <QHash>
#include <QString>

#include "data/EngineSession.h"

struct pg_conn;
struct pg_result;
typedef struct pg_result PGresult;

namespace varko {

class PgSession final : public EngineSession
{
public:
    // "postgresql://user@host:port/dbname" (`display`: the same for messages, any password
    // masked); the password comes from PGPASSWORD or the user's pgpass file. Throws
    // DatabaseError with the user's message.
    PgSession(const QString& url, const QString& display, bool readOnly, int answerDeadlineMs = 0);
    ~PgSession() override;
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    Engine engine() const override { return Engine::PostgreSQL; }

    QString placeholder(const ColumnDef& c) const override;
    QVariant bindValue(const ColumnDef& c, const QVariant& v) const override;
    QString nullSafeEquals(const ColumnDef& c) const override;
    Rows run(const QString& sql, const QVariantList& values) override;
    void read(const QString& sql, const QVariantList& values, const RowReader& row) override;
    Written write(const QString& sql, const QVariantList& values) override;
    void begin() override;
    void beginRead() override;
    void commit() override;
    void rollback() override;
    void insertAll(const TableDef& table, const RowProducer& rows) override;
    void lockTables(const QStringList& names) override;
    QString rowLockClause() const override { return QStringLiteral(" FOR UPDATE"); }
    qint64 counterValue(const TableDef& table) override;
    void setCounter(const TableDef& table, qint64 n) override;
    QStringList tableNames() override;
    QStringList viewNames() override;

    void setAnswerDeadline(int ms) override { m_deadlineMs = ms; }

    // Other copies' commits come as notifications of the change channel (see
    // SchemaVersions.h), read without a statement; this connection's own are left out.
    void listen(bool on) override;
    bool takeChanges(std::vector<RowChange>& out) override;
    void setUser(const QString& login) override;

    // The server's address with any password masked, for messages.
    const QString& displayName() const { return m_display; }

private:
    void connect();
    void disconnect();
    // Before a statement outside a transaction: a lost connection is opened again.
    void reconnectIfLost();
    bool connectionLost();
    // A statement that met a dropped connection: the user is told, and the next statement
    // outside a transaction connects again.
    [[noreturn]] void failLost(bool writing);
    // A failed result: lost connection or the server's error, told in Portuguese.
    [[noreturn]] void fail(pg_result* r, const char* what);
    pg_result* execute(const QString& sql, const QVariantList& values, const char* what);
    QByteArray prepared(const QString& sql, const char* what);
    void command(const char* sql, const char* what);
    // The current schema's tables of that type ("BASE TABLE", "VIEW").
    QStringList names(const char* type);
    // Refuses a statement while another one is being read or waited for.
    void enter();
    // Waits, the windows kept alive, until a result can be taken; false when the server
    // sent nothing for the deadline (the connection is then given up).
    bool awaitResult();
    PGresult* nextResult();
    // Every result of the command sent, as PQexec answers them.
    PGresult* collect();
    PGresult* exec(const char* sql);
    static QByteArray listenCommand(bool on);

    QString m_url;
    QString m_display;
    bool m_readOnly = false;
    pg_conn* m_pg = nullptr;
    QHash<QString, QByteArray> m_prepared; // statement -> its prepared name on the server
    bool m_lost = false;
    bool m_inTransaction = false;
    bool m_reading = false;  // a read is standing on the connection
    bool m_waiting = false;  // waiting for the server, the windows kept alive meanwhile
    bool m_timedOut = false; // the last statement got no answer within the deadline
    int m_deadlineMs = 0;    // 0: wait as long as the server takes
    bool m_listening = false;
    bool m_missedChanges = false; // notifications may have been lost (a new connection)
    QString m_user;
    void tellUser();
};

} // namespace varko
