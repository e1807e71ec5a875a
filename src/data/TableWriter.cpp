/*
 * Runs the statement for one row and then the search-word step for the same key inside one
 * Transaction, committing last. An exception from either leaves the method before the commit.
 */
#include "data/TableWriter.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/SearchWords.h"

namespace varko {

int TableWriter::insert(const Statement& st)
{
    Transaction tx(m_conn);
    const Written w = m_conn.write(st.sql, st.params);
    // Without the returned key the search-word step has no row to work on.
    if (!w.hasReturned)
        throw DatabaseError("O banco de dados não devolveu o número do novo registro.");
    const int key = w.returned.toInt();
    searchwords::rowWritten(m_conn, m_def, key);
    tx.commit();
    return key;
}

void TableWriter::update(const Statement& st, const QVariant& key, const std::vector<int>& written)
{
    Transaction tx(m_conn);
    // The statement's WHERE holds the key and the expected values, so a count of zero means one of
    // them no longer matches.
    if (m_conn.write(st.sql, st.params).affected != 1)
        throw RowChangedError("Este registro foi alterado ou excluído por outro usuário depois "
                              "de ser lido. As alterações não foram gravadas; feche e abra "
                              "novamente para ver os dados atuais.");
    searchwords::rowWritten(m_conn, m_def, key, written);
    tx.commit();
}

void TableWriter::remove(const Statement& st, const QVariant& key)
{
    Transaction tx(m_conn);
    // The count is not looked at: deleting a row that is already gone is no error here.
    m_conn.write(st.sql, st.params);
    searchwords::rowWritten(m_conn, m_def, key);
    tx.commit();
}

} // namespace varko
