// The boundary between the program and a database engine. One engine session per engine
// (SqliteSession: SQLite's C API; PgSession: libpq, on a connection the program opens and
// owns) holds its handle, its prepared statements, the binding and decoding of values, the
// translation of its errors into the user's Portuguese message and the log's line, and its
// rule for a lost connection. Nothing above Connection sees an engine's own types.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include "data/Schema.h"
#include "data/StoredCell.h"

namespace varko {

// The row an engine session stands on while a statement is being read.
class EngineRow
{
public:
    virtual ~EngineRow() = default;
    virtual int columnCount() const = 0;
    // The value decoded by the engine's codec for a column of type `type`.
    virtual StoredCell cell(int column, ColumnType type) const = 0;
    // The first `n` columns at once, column i decoded for types[i] (a table's rows).
    virtual void decode(const ColumnType* types, int n, StoredCell* out) const
    {
        for (int c = 0; c < n; ++c)
            out[c] = cell(c, types[c]);
    }
    // The value as the engine typed it, for statements that read no table's column
    // (counts, sums, catalogue queries): integers as qlonglong, reals as double, texts as
    // QString, booleans as bool, a null as an invalid QVariant.
    virtual QVariant value(int column) const = 0;
};

// Every row a statement answered, read at once (for small answers: counts, one row, a few
// rows of a catalogue). Tables read their rows through EngineSession::read instead.
class Rows
{
public:
    // Moves to the next row; false after the last.
    bool next()
    {
        if (m_width == 0 || m_at + 1 >= rowCount())
            return false;
        ++m_at;
        return true;
    }
    QVariant value(int column) const
    {
        if (m_at < 0 || column < 0 || column >= m_width)
            return {};
        return m_cells[size_t(m_at) * size_t(m_width) + size_t(column)];
    }
    // Rows that a write statement wrote.
    int numRowsAffected() const { return m_affected; }
    int rowCount() const { return m_width == 0 ? 0 : int(m_cells.size() / size_t(m_width)); }

    // Filled by the engine sessions.
    void setWidth(int width) { m_width = width; }
    void append(QVariant v) { m_cells.push_back(std::move(v)); }
    void setAffected(int n) { m_affected = n; }

private:
    int m_width = 0;
    std::vector<QVariant> m_cells;
    int m_at = -1;
    int m_affected = 0;
};

// What a write statement answered.
struct Written
{
    int affected = 0;    // rows written
    QByteArray returned; // the first value of its first row (RETURNING), as text
    bool hasReturned = false;
};

// Hands one row (the in-memory values of a table's columns, in order) to a bulk insert;
// a producer calls it for every row it has.
using RowSink = std::function<void(const std::vector<QVariant>&)>;
using RowProducer = std::function<void(const RowSink&)>;
// Called for each row read; answers false to stop reading.
using RowReader = std::function<bool(const EngineRow&)>;

// A row that a commit wrote (added, changed or deleted), by its table and key.
struct RowChange
{
    QString table;
    qint64 key = 0;
    QString user; // the login of the copy that wrote it; empty when unknown
};

class EngineSession
{
public:
    virtual ~EngineSession() = default;
    virtual Engine engine() const = 0;

    // How a value of a column goes into a statement: the mark that stands for it, and the
    // in-memory value (see Values.h) as the engine takes it.
    virtual QString placeholder(const ColumnDef& c) const = 0;
    virtual QVariant bindValue(const ColumnDef& c, const QVariant& v) const = 0;
    // A null-safe equality of the column with a bound value, for a WHERE clause.
    virtual QString nullSafeEquals(const ColumnDef& c) const = 0;

    // Runs one statement with bound values ("?" marks) and answers every row it gave.
    // Throws DatabaseError with the user's message.
    virtual Rows run(const QString& sql, const QVariantList& values) = 0;
    // Runs a SELECT and calls `row` for each row while it stands; a row is never held whole
    // in between. A read outside a transaction that met a lost connection before any row
    // was handed is run once more on a new connection.
    virtual void read(const QString& sql, const QVariantList& values, const RowReader& row) = 0;
    // Runs one write statement, prepared once and kept for the session.
    virtual Written write(const QString& sql, const QVariantList& values) = 0;

    // Transactions: begin() takes the write lock at once where the engine has one; a read
    // transaction sees the database as it was when it began and writes nothing.
    virtual void begin() = 0;
    virtual void beginRead() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // Inside a transaction: writes every row `rows` hands into the table, columns in order,
    // key included, the fastest way the engine has.
    virtual void insertAll(const TableDef& table, const RowProducer& rows) = 0;
    // Inside a transaction: nobody else writes into these tables until it ends.
    virtual void lockTables(const QStringList& names) = 0;
    // What a SELECT ends with to lock the rows it reads until the transaction ends.
    virtual QString rowLockClause() const = 0;
    // The last number the table's counter gave (0 when none yet).
    virtual qint64 counterValue(const TableDef& table) = 0;
    // Makes the table's counter give n + 1 next.
    virtual void setCounter(const TableDef& table, qint64 n) = 0;

    // How long a statement may go without any answer from a server before the connection is
    // taken as lost (0: as long as it takes). Only a server's session has one.
    virtual void setAnswerDeadline(int) {}

    // Other copies' commits. While listening, takeChanges() adds the rows that other
    // connections' commits wrote since the last call, cheaply when there are none (no
    // statement on a server, one pragma on a file); it answers false when it cannot tell
    // which rows changed (some were missed), and everything should be read again. It never
    // waits and reports nothing while a statement or a transaction is under way.
    virtual void listen(bool) {}
    virtual bool takeChanges(std::vector<RowChange>&) { return true; }
    // The login this connection's writes are told under to the other copies (empty: none).
    virtual void setUser(const QString&) {}

    // The names of the database's own tables and views (not the engine's catalogue).
    virtual QStringList tableNames() = 0;
    virtual QStringList viewNames() = 0;
};

} // namespace varko
