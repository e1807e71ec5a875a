/*
 * Runs selects on a connection and writes the rows they give into a row store, answering with slot
 * numbers, not values. Rows are matched to slots by the first column read, so a select used with a
 * key map must put the integer key there. One path adds or overwrites rows, another does both by
 * key, and the re-read builds on the overwriting one to find which held rows still exist.
 */
#include "data/TableReader.h"

#include <QLoggingCategory>

#include "data/Connection.h"
#include "data/RowStore.h"

Q_LOGGING_CATEGORY(lcTable, "varko.data.table")

namespace varko {

namespace {

// Puts the row the engine stands on into the store (a new slot, or over `replaceSlot`).
int storeRead(const TableSql& sql, RowStore& store, const EngineRow& row, int replaceSlot)
{
    int slot = replaceSlot;
    if (slot < 0)
        slot = store.add(row);
    else
        store.replace(slot, row);
    // A value that does not fit its column is shown as it was stored, and logged.
    const TableDef& def = sql.definition();
    // The index of a misfit counts the columns as read: the store takes it as it is, while
    // readColumns() turns it into a place in the table's definition.
    for (const auto& [index, reason] : store.lastMisfits())
        qCWarning(lcTable).noquote()
            << QString("a tabela %1, registro %2, coluna %3 guarda um valor que não serve para a "
                       "coluna (%4): \"%5\"")
                   .arg(def.name, store.value(slot, 0).toString(),
                        def.columns[size_t(sql.readColumns()[size_t(index)])].name,
                        QString::fromUtf8(reason), store.value(slot, index).toString());
    return slot;
}

} // namespace

std::vector<int> readRows(Connection& conn, const TableSql& sql, const Statement& select,
                          RowStore& store, const SlotsByKey* held)
{
    std::vector<int> read;
    // Each row goes from the engine's own row into the store: no value passes through a
    // QVariant on the way.
    conn.read(select.sql, select.params, [&](const EngineRow& r) {
        if (!held) {
            read.push_back(storeRead(sql, store, r, -1));
            return true;
        }
        const StoredCell key = r.cell(0, ColumnType::Counter);
        const auto it = held->find(int(key.integer));
        // With a key map nothing is added: a row whose key is not an integer or not held is passed
        // over.
        if (key.kind != StoredCell::Kind::Integer || it == held->end())
            return true;
        read.push_back(storeRead(sql, store, r, it->second));
        return true;
    });
    return read;
}

std::vector<int> readOrAddRows(Connection& conn, const TableSql& sql, const Statement& select,
                               RowStore& store, SlotsByKey& held)
{
    std::vector<int> read;
    conn.read(select.sql, select.params, [&](const EngineRow& r) {
        const StoredCell key = r.cell(0, ColumnType::Counter);
        if (key.kind != StoredCell::Kind::Integer)
            return true;
        const auto it = held.find(int(key.integer));
        const int slot = storeRead(sql, store, r, it == held.end() ? -1 : it->second);
        // A new key is recorded at once, so a second row with key 7 in the same select overwrites
        // the slot just added, and that slot is then answered twice.
        if (it == held.end())
            held.emplace(int(key.integer), slot);
        read.push_back(slot);
        return true;
    });
    return read;
}

std::vector<int> rereadRows(Connection& conn, const TableSql& sql, RowStore& store,
                            const std::vector<int>& held,
                            const std::vector<TableSql::ColumnValue>* where)
{
    // When two held slots share a key, emplace keeps the first; the second is never marked as seen
    // and drops out of the answer.
    SlotsByKey byKey;
    byKey.reserve(held.size());
    for (int s : held)
        byKey.emplace(store.value(s, 0).toInt(), s);
    // Indexed by slot. The size holds through the reads below, which go through the key map and so
    // overwrite slots without adding any.
    std::vector<char> seen(size_t(store.slotCount()), 0);
    const auto take = [&](const Statement& select) {
        for (int s : readRows(conn, sql, select, store, &byKey))
            seen[size_t(s)] = 1;
    };
    // A held row that this select does not return may only have stopped matching it, so absence
    // here does not yet count as deleted; such rows are asked for by key next.
    if (where)
        take(sql.select(*where));
    std::vector<QVariant> missing;
    for (int s : held)
        if (!seen[size_t(s)])
            missing.push_back(store.value(s, 0));
    // The keys go in groups of at most kKeysPerSelect: were that 100, 250 keys would take selects
    // of 100, 100 and 50. Comparing what remains first keeps the iterator from passing the end.
    for (auto from = missing.begin(); from != missing.end();) {
        const auto to = missing.end() - from > TableSql::kKeysPerSelect
                            ? from + TableSql::kKeysPerSelect
                            : missing.end();
        take(sql.selectKeys(std::vector<QVariant>(from, to)));
        from = to;
    }
    // Rows deleted elsewhere are gone.
    std::vector<int> kept;
    // The answer follows the order of the held slots, not that of the selects. Slots left out are
    // not released from the store here.
    kept.reserve(held.size());
    for (int s : held)
        if (seen[size_t(s)])
            kept.push_back(s);
    return kept;
}

} // namespace varko
