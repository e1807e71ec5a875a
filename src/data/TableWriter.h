// The writes of one row of a table object: each statement TableSql wrote runs in a
// transaction of its own (or joins the one already open).
#pragma once

#include "data/TableSql.h"

namespace varko {

class Connection;

class TableWriter
{
public:
    explicit TableWriter(Connection& connection) : m_conn(connection) {}

    // Runs an INSERT ... RETURNING the key; answers the new row's key.
    int insert(const Statement& st);
    // Runs the UPDATE of one row; writes nothing and throws DatabaseError when it reached
    // none (the row was changed or deleted elsewhere since it was read).
    void update(const Statement& st);
    // Runs the DELETE of one row.
    void remove(const Statement& st);

private:
    Connection& m_conn;
};

} // namespace varko
