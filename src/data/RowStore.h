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

namespace varko {

class RowStore
{
public:
    // The types of the columns of every row, in order.
    void reset(std::vector<ColumnType> types);
    int width() const { return int(m_types.size()); }
    int slotCount() const { return int(m_rows.size()); }

    // Adds a row (one value per column, as the table holds them); returns its slot.
    int add(const QVariant* values);
    // Adds the current row of a SQLite statement whose columns are ours, in order.
    int addFromSqlite(sqlite3_stmt* st);
    // Replaces a row's values.
    void replace(int slot, const QVariant* values);

    QVariant value(int slot, int column) const;
    void clear();

private:
    struct Writer;
    const char* commit(const std::vector<char>& bytes);
    const char* find(int slot, int column) const;

    std::vector<ColumnType> m_types;
    std::vector<const char*> m_rows;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
    std::vector<char> m_scratch;
};

// The texts of a table's order column, by slot, kept unpacked (UTF-16) for sorting and
// binary searches, in large blocks rather than one allocation a text.
class SortTexts
{
public:
    void clear();
    int size() const { return int(m_refs.size()); }
    // Sets the text of a slot (a new slot may follow the last one); a null value is null.
    void set(int slot, const QVariant& value);
    void set(int slot, QStringView text, bool isNull);
    QStringView text(int slot) const
    {
        const Ref& r = m_refs[size_t(slot)];
        return QStringView(r.chars, r.length);
    }
    bool isNull(int slot) const { return m_refs[size_t(slot)].chars == nullptr; }

private:
    struct Ref
    {
        const char16_t* chars = nullptr;
        qsizetype length = 0;
    };
    std::vector<Ref> m_refs;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    size_t m_used = 0;
    size_t m_size = 0;
};

} // namespace varko
