// The SQL of a table object: the SELECT of the columns it reads, and the INSERT, UPDATE and
// DELETE of one row, each with its bound values, written for the connection's engine.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "data/Schema.h"

namespace varko {

class Connection;

// A statement and the values bound to its placeholders, in order.
struct Statement
{
    QString sql;
    QVariantList params;
};

class TableSql
{
public:
    // A schema column and a value of it, as held in memory.
    struct ColumnValue
    {
        int column;
        QVariant value;
    };
    // Rows are read in lots of at most this many keys.
    static constexpr int kKeysPerSelect = 200;

    // `readColumns` are schema columns, the key first; the table and the list outlive this.
    TableSql(const TableDef& def, const std::vector<int>& readColumns, Connection& connection)
        : m_def(def), m_readColumns(readColumns), m_conn(connection)
    {}

    const TableDef& definition() const { return m_def; }
    const std::vector<int>& readColumns() const { return m_readColumns; }

    // Each SELECT reads the read columns in order, the key first.
    // The rows whose columns equal the values of `where`, in no given order.
    Statement select(const std::vector<ColumnValue>& where) const;
    // The same in key order; with a `limit` above zero at most that many, those whose key is
    // above `after` (from the first row when nullopt).
    Statement selectInKeyOrder(const std::vector<ColumnValue>& where, std::optional<qint64> after,
                               int limit) const;
    // The rows with these keys (at most kKeysPerSelect).
    Statement selectKeys(const std::vector<QVariant>& keys) const;
    // Those of them whose columns also equal the values of `where`.
    Statement selectKeys(const std::vector<QVariant>& keys,
                         const std::vector<ColumnValue>& where) const;

    // A new row with the values of `columns` (`row` holds a value per schema column),
    // answering its key (RETURNING).
    Statement insert(const std::vector<int>& columns, const std::vector<QVariant>& row) const;
    // The row of that key with the values of the `written` columns of `row`, written only when
    // each `expected` column still holds its value in `original` (nobody changed it since it
    // was read). Both rows hold a value per schema column.
    Statement update(const QVariant& key, const std::vector<int>& written,
                     const std::vector<QVariant>& row, const std::vector<int>& expected,
                     const std::vector<QVariant>& original) const;
    // The row of that key.
    Statement remove(const QVariant& key) const;

private:
    QString selectList() const;
    // " WHERE a = ? AND b = ?" over `where`, its values added to `params`; empty without any.
    QString whereClause(const std::vector<ColumnValue>& where, QVariantList& params) const;
    Statement selectFrom(const QString& tail, QVariantList params) const;

    const TableDef& m_def;
    const std::vector<int>& m_readColumns;
    Connection& m_conn; // how values are bound on its engine
};

} // namespace varko
