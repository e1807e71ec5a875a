// The rows of a table's snapshot, packed: each row is one run of bytes in a few large
// blocks, texts in Latin-1 where they fit (every Portuguese text does), so 100 000 clients
// cost little more than their data.
#pragma once

#include "data/Schema.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/EngineSession.h"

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
    // Adds the row an engine stands on, its columns ours, in order, each decoded by the
    // engine's codec; returns its slot. A value that does not fit its column is kept as the
    // text it was stored as, and its column is listed in lastMisfits().
    int add(const EngineRow& row);
    // Replaces a row's values with the row an engine stands on.
    void replace(int slot, const EngineRow& row);
    // Replaces a row's values.
    void replace(int slot, const QVariant* values);
    // The columns of the row last added or replaced from an engine whose values did not fit,
    // with the reason of each.
    const std::vector<std::pair<int, const char*>>& lastMisfits() const { return m_lastMisfits; }

    QVariant value(int slot, int column) const;
    void clear();

private:
    void pack(const QVariant* values, int slot);
    const char* commit(const std::vector<char>& bytes);
    void packEngineRow(const EngineRow& row, int slot);
    void forgetMisfits(int slot);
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
    // Values that did not fit their column, as they were stored, by slot and column (a
    // misfit is null in the packed row).
    std::unordered_map<quint64, QString> m_misfits;
    std::vector<std::pair<int, const char*>> m_lastMisfits;
    std::vector<StoredCell> m_cells; // the row being packed, as the engine decoded it
};

} // namespace varko
