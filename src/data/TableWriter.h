// The writes of one row of a table object: each statement TableSql wrote runs in a
// transaction of its own (or joins the one already open), together with the search words
// that come from the row (SearchWords.h).
#pragma once

#include "data/TableSql.h"

namespace varko {

class Connection;

class TableWriter
{
public:
    TableWriter(Connection& connection, const TableDef& table) : m_conn(connection), m_def(table) {}

    // Runs an INSERT ... RETURNING the key; answers the new row's key.
    int insert(const Statement& st);
    // Runs the UPDATE of the row of `key`, which writes the `written` schema columns; writes
    // nothing and throws DatabaseError when it reached none (the row was changed or deleted
    // elsewhere since it was read).
    void update(const Statement& st, const QVariant& key, const std::vector<int>& written);
    // Runs the DELETE of the row of `key`.
    void remove(const Statement& st, const QVariant& key);

private:
    Connection& m_conn;
    const TableDef& m_def;
};

} // namespace varko
