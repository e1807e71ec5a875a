// The rows of a table's snapshot, packed: each row is one run of bytes in a few large
// blocks, texts in Latin-1 where they fit (every Portuguese text does), so 100 000 clients
// cost little more than their data.
#pragma once

#include "data/Schema.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3_stmt;
struct pg_result;

namespace varko {

// Texts by slot, kept unpacked (UTF-16) for sorting and binary searches, in large blocks
// rather than one allocation a text; a slot costs eight bytes besides its characters.
class SortTexts
{
public:
    void clear();
    int size() const { return int(m_refs.size()); }
    // Sets the text of a slot (a new slot may follow the last one).
    void set(int slot, QStringView text, bool isNull);
    QStringView text(int slot) const
    {
        const Ref& r = m_refs[size_t(slot)];
        if (r.length == kNull)
            return {};
        return QStringView(m_blocks[r.where >> kBlockBits].get() + (r.where & kOffsetMask),
                           qsizetype(r.length));
    }
    bool isNull(int slot) const { return m_refs[size_t(slot)].length == kNull; }

private:
    static constexpr int kBlockBits = 17; // characters a block: 128 Ki
    static constexpr quint32 kOffsetMask = (quint32(1) << kBlockBits) - 1;
    static constexpr quint32 kNull = 0xffffffffu;
    struct Ref
    {
        quint32 where = 0; // block number, then the offset inside the block
        quint32 length = kNull;
    };
    std::vector<Ref> m_refs;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    size_t m_used = 0; // characters used in the last block, which holds kOffsetMask + 1
};

class RowStore
{
public:
    // The types of the columns of every row, in order.
    void reset(std::vector<ColumnType> types);
    int width() const { return int(m_types.size()); }
    int slotCount() const { return int(m_rows.size()); }

    // One text column may be held apart, unpacked, for sorting and searching: its texts are
    // then kept only there. Setting it on a store with rows repacks them.
    void setApartColumn(int column);
    int apartColumn() const { return m_apartColumn; }
    QStringView apartText(int slot) const { return m_apart.text(slot); }
    bool apartIsNull(int slot) const { return m_apart.isNull(slot); }

    // Adds a row (one value per column, as the table holds them); returns its slot.
    int add(const QVariant* values);
    // Adds the current row of a SQLite statement whose columns are ours, in order.
    int addFromSqlite(sqlite3_stmt* st);
    // Replaces a row's values with the current row of such a statement.
    void replaceFromSqlite(int slot, sqlite3_stmt* st);
    // Whether a PostgreSQL answer in binary form has our columns, in order, with types the
    // store reads straight (the five tables as created here all do).
    bool readsPostgres(const pg_result* r) const;
    // Adds row `row` of such an answer; returns its slot. Throws DatabaseError for a money
    // value out of range, as reading it as text would.
    int addFromPostgres(const pg_result* r, int row);
    // Replaces a row's values with row `row` of such an answer.
    void replaceFromPostgres(int slot, const pg_result* r, int row);
    // Replaces a row's values.
    void replace(int slot, const QVariant* values);

    QVariant value(int slot, int column) const;
    void clear();

private:
    void pack(const QVariant* values);
    const char* commit(const std::vector<char>& bytes);
    void packSqlite(sqlite3_stmt* st, int slot);
    void packPostgres(const pg_result* r, int row, int slot);
    // Puts the packed values over a slot's row.
    void store(int slot);
    size_t rowBytes(int slot) const;
    void setApart(int slot, const QVariant& value);
    // The bytes of a value, or null when the value is null.
    const char* find(int slot, int column) const;

    std::vector<ColumnType> m_types;
    int m_apartColumn = -1;
    SortTexts m_apart;
    std::vector<const char*> m_rows;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
    std::vector<char> m_scratch;
};

} // namespace varko
