#include "data/TableWriter.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"

namespace varko {

int TableWriter::insert(const Statement& st)
{
    Transaction tx(m_conn);
    const Written w = m_conn.write(st.sql, st.params);
    if (!w.hasReturned)
        throw DatabaseError("O banco de dados não devolveu o número do novo registro.");
    tx.commit();
    return w.returned.toInt();
}

void TableWriter::update(const Statement& st)
{
    Transaction tx(m_conn);
    if (m_conn.write(st.sql, st.params).affected != 1)
        throw RowChangedError("Este registro foi alterado ou excluído por outro usuário depois "
                              "de ser lido. As alterações não foram gravadas; feche e abra "
                              "novamente para ver os dados atuais.");
    tx.commit();
}

void TableWriter::remove(const Statement& st)
{
    Transaction tx(m_conn);
    m_conn.write(st.sql, st.params);
    tx.commit();
}

} // namespace varko
