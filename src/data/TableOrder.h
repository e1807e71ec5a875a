// The order of a table object's shown rows and the searches over them: the slots of its row
// store in display order (as read, or sorted by one column with the pt-BR collator), the
// packed first weights of a text order column, and the search indexes of the other text
// columns, built when first needed.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "data/Schema.h"

namespace varko {

class RowStore;

// How Locate compares texts. Without options the whole text must be equal, character for
// character. caseInsensitive compares as the collator's first level does: capitals, small
// letters and accents alike ("jose" finds "José"), which is also what keeps a search on the
// ordered column a binary search. partialKey matches a prefix.
struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false;
};

class TableOrder
{
public:
    explicit TableOrder(RowStore& store) : m_store(store) {}

    // Rows are sorted by the stored rows' column `index`, of type `type`, or kept as they
    // come when it is -1; the store then holds a text order column apart, unpacked. Sorts
    // nothing: sort() does.
    void setColumn(int index, ColumnType type);
    int column() const { return m_index; }

    int size() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    int slot(int at) const { return m_rows[size_t(at)]; }
    const std::vector<int>& rows() const { return m_rows; }

    // Shows these slots, sorted.
    void assign(std::vector<int> rows);
    void clear();
    void sort();
    // Shows a slot at its sorted place (the end when unordered); answers the place.
    int insert(int slot);
    void erase(int at);
    // The same for many rows at once (a reload by key): the search indexes are put right in
    // one pass over the rows, not one pass per row. `rows`: places before the erase, each once.
    void eraseMany(std::vector<int> rows);
    void insertMany(const std::vector<int>& shown);
    // The row that shows a slot, or -1.
    int rowOf(int slot) const;
    // The stored values of shown rows changed in place: the search indexes are made again
    // when next needed. (insert() and erase() keep the indexes of Locate up to date.)
    void valuesChanged() { dropIndexes(); }

    // The first row whose text at `index` Locate takes for `wanted`, or -1.
    int findText(int index, const QString& wanted, LocateOptions options) const;
    // The first row whose value at `index` equals `wanted`, or -1.
    int findValue(int index, ColumnType type, const QVariant& wanted) const;
    // The first row whose text at `index` begins with `prefix` at the collator's first
    // level and that `accept` takes, or -1.
    int firstBeginning(int index, const QString& prefix,
                       const std::function<bool(int row)>& accept) const;
    // The first row whose text at the order column `index` begins with `prefix` as typed,
    // accents counting and letter case aside, or -1; -2 when the rows are not ordered by
    // that text. A look-up in an index made at the first call, not a reading of the rows.
    int firstBeginningAsTyped(int index, const QString& prefix) const;
    // Makes the search index of a text column ready (nothing for the order column).
    void prepare(int index) const;

private:
    bool sortsByText() const;
    void dropIndexes()
    {
        m_lookups.clear();
        m_typed.clear();
    }
    bool lessSlots(int a, int b) const;
    // The index of beginnings as typed takes in the row just shown at `at`, or lets go of
    // the row about to leave `at`: its leaves move, the minima above them are made again, no
    // text is sorted. Nothing while the index is not made.
    void typedInserted(int at);
    void typedErasing(int at);
    void typedMinima();
    int sortedPosition(int slot) const;
    QVariant cell(int slot, int index) const;
    // A text column other than the order one, searched by Locate: each row's packed first
    // weights, sorted, so a search reads only the rows that may match. Built when first
    // needed, dropped whenever rows change.
    struct Lookup
    {
        int index = -1;                             // in a stored row
        std::vector<std::pair<quint64, int>> keyed; // (primaryKey, slot), by key
        std::vector<int> rowOfSlot;                 // slot -> index in m_rows
    };
    const Lookup& lookup(int index) const;
    // The first index in m_rows whose slot `accept` takes, among the rows whose text at
    // `index` (not the order column) may equal `wanted` at the first level, or begin with it
    // when `partial`; -1 when none.
    int firstCandidate(int index, const QString& wanted, bool partial,
                       const std::function<bool(int slot)>& accept) const;

    RowStore& m_store;
    int m_index = -1; // the order column in a stored row
    ColumnType m_type = ColumnType::Counter;
    std::vector<int> m_rows;     // slots in display order
    std::vector<quint64> m_keys; // with a text order: each shown row's primaryKey, in order
    mutable std::vector<Lookup> m_lookups;
    // With a text order: a tree of minima over the shown rows' places sorted by their texts
    // as typed (leaves at [size, 2 size)), made by firstBeginningAsTyped.
    mutable std::vector<int> m_typed;
};

} // namespace varko
