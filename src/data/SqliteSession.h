// The engine session of an embedded database: one SQLite file, opened through SQLite's own C
// API in write-ahead-log mode, several copies of the program on it at once.
#pragma once

#include <QHash>
#include <QString>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/EngineSession.h"

struct sqlite3;
struct sqlite3_stmt;

namespace varko {

class SqliteSession final : public EngineSession
{
public:
    enum class Mode
    {
        Existing,
        Create,
        ReadOnly
    };
    // Opens the file (Create may make it); throws DatabaseError with the user's message.
    SqliteSession(const QString& path, Mode mode);
    ~SqliteSession() override;
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    Engine engine() const override { return Engine::SQLite; }
    const QString& path() const { return m_path; }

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
    // Rows go in without the table's triggers.
    void insertAll(const TableDef& table, const RowProducer& rows) override;
    void lockTables(const QStringList&) override {} // BEGIN IMMEDIATE holds the write lock
    // The write transaction holds the whole database.
    QString rowLockClause() const override { return {}; }
    qint64 counterValue(const TableDef& table) override;
    void setCounter(const TableDef& table, qint64 n) override;
    QStringList tableNames() override;
    QStringList viewNames() override;

    // Other copies' commits: the database's change counter (PRAGMA data_version) says
    // whether any came; the change log (see SchemaVersions.h) says which rows they wrote.
    void listen(bool on) override;
    bool takeChanges(std::vector<RowChange>& out) override;
    void setUser(const QString& login) override;
    bool hasUserColumn();

private:
    class Statement;
    // Runs `sql` and calls `row` for each row; outside a transaction a file that another
    // copy holds locked is waited for once more. `what` names the work for messages.
    void step(const QString& sql, const QVariantList& values, const char* what,
              const std::function<bool(sqlite3_stmt*)>& row, int* changes = nullptr);
    void control(const char* sql, const char* what);
    QStringList names(const char* type);
    void insertRows(const TableDef& table, const RowProducer& rows);
    // The change log's last row, 0 when empty, -1 when the database has no change log.
    qint64 lastChange();
    void closeHandle();
    [[noreturn]] void fail(int rc, const char* what) const;

    sqlite3* m_db = nullptr;
    QString m_path;
    struct Cached
    {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };
    struct Hash
    {
        size_t operator()(const QString& s) const { return qHash(s); }
    };
    // Node-based: a statement in use keeps its place while others are prepared.
    std::unordered_map<QString, Cached, Hash> m_statements;
    bool m_inTransaction = false;
    bool m_waiting = false; // waiting for another copy's lock, the windows kept alive
    bool m_listening = false;
    qint64 m_dataVersion = -1;
    qint64 m_lastChange = -1; // the change log's last row read
    bool m_hasLog = false;
    int m_hasUserColumn = -1; // whether the change log names who wrote (-1: not looked yet)
    QString m_user;
    qint64 m_ownFrom = -1; // the change log's last row when this copy's write began
    std::vector<std::pair<qint64, qint64>> m_own; // change-log rows this copy wrote, unread
};

} // namespace varko
