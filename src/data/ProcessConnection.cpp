/*
 * Keeps a plain pointer to the connection last handed over, without owning it; after its owner
 * takes it back, Conect() throws again.
 */
#include "data/ProcessConnection.h"

#include "data/DatabaseError.h"

namespace varko {

namespace {
Connection* g_conect = nullptr;
}

Connection& Conect()
{
    if (!g_conect)
        throw DatabaseError("Não há conexão com o banco de dados.");
    return *g_conect;
}

void handOverConect(Connection& connection)
{
    g_conect = &connection;
}

void takeBackConect(Connection& connection)
{
    if (g_conect == &connection)
        g_conect = nullptr;
}

} // namespace varko
