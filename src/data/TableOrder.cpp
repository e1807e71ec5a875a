#include "data/TableOrder.h"

#include <algorithm>
#include <climits>

#include "data/Collation.h"
#include "data/RowStore.h"
#include "data/Values.h"

namespace varko {

namespace {

char16_t folded(QChar c)
{
    return c.toCaseFolded().unicode();
}

// Texts compared unit by unit with letter case aside (accents counting): the order of the
// index of beginnings as typed.
int compareFolded(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = folded(a[i]), y = folded(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// 0 when `text` begins with `prefix` (case aside), else as compareFolded.
int compareFoldedPrefix(QStringView text, QStringView prefix)
{
    return compareFolded(text.left(prefix.size()), prefix);
}

// The first eight folded units, packed so that integers order as compareFolded does.
std::pair<quint64, quint64> foldedKey(QStringView t)
{
    quint64 k[2] = {0, 0};
    for (int i = 0; i < 8; ++i)
        k[i / 4] = (k[i / 4] << 16) | (i < t.size() ? folded(t[i]) : 0);
    return {k[0], k[1]};
}

} // namespace

void TableOrder::setColumn(int index, ColumnType type)
{
    m_index = index;
    m_type = type;
    m_store.setApartColumn(sortsByText() ? m_index : -1);
}

bool TableOrder::sortsByText() const
{
    return m_index >= 0 && (m_type == ColumnType::Text || m_type == ColumnType::Memo);
}

QVariant TableOrder::cell(int slot, int index) const
{
    return m_store.value(slot, index);
}

void TableOrder::assign(std::vector<int> rows)
{
    m_rows = std::move(rows);
    sort();
}

void TableOrder::clear()
{
    dropIndexes();
    m_rows.clear();
    m_keys.clear();
}

bool TableOrder::lessSlots(int a, int b) const
{
    if (sortsByText()) {
        const bool xn = m_store.apartIsNull(a), yn = m_store.apartIsNull(b);
        if (xn || yn)
            return xn && !yn;
        return ptBrCompare(m_store.apartText(a), m_store.apartText(b)) < 0;
    }
    return values::compare(m_type, cell(a, m_index), cell(b, m_index)) < 0;
}

void TableOrder::sort()
{
    dropIndexes();
    if (m_index < 0) {
        m_keys.clear();
        return;
    }
    if (sortsByText()) {
        // The packed first sixteen weights order nearly every pair of rows, on integers
        // alone; then each run of rows with equal keys is sorted by its texts, read into a
        // small local list so that they are fetched once. Identical texts (or two nulls)
        // keep the order they had. A text before another never gets bigger keys (a null
        // row gets the smallest), so the order is the collator's, as a stable sort by it
        // would give.
        struct Keyed
        {
            PrimaryKeys key;
            int slot;
            int place;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int s = m_rows[i];
            keyed.push_back(
                {m_store.apartIsNull(s) ? PrimaryKeys{0, 0} : primaryKeys(m_store.apartText(s)), s,
                 int(i)});
        }
        const auto sameKey = [](const Keyed& x, const Keyed& y) {
            return x.key.first == y.key.first && x.key.second == y.key.second;
        };
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
            if (x.key.first != y.key.first)
                return x.key.first < y.key.first;
            if (x.key.second != y.key.second)
                return x.key.second < y.key.second;
            return x.place < y.place;
        });
        struct Tied
        {
            QStringView text;
            bool null;
            int slot;
        };
        std::vector<Tied> tied;
        for (size_t from = 0; from < keyed.size();) {
            size_t to = from + 1;
            while (to < keyed.size() && sameKey(keyed[from], keyed[to]))
                ++to;
            if (to - from > 1) {
                tied.clear();
                for (size_t i = from; i < to; ++i) {
                    const int s = keyed[i].slot;
                    tied.push_back({m_store.apartText(s), m_store.apartIsNull(s), s});
                }
                std::stable_sort(tied.begin(), tied.end(), [](const Tied& x, const Tied& y) {
                    if (x.null || y.null)
                        return x.null && !y.null;
                    return x.text != y.text && ptBrCompare(x.text, y.text) < 0;
                });
                for (size_t i = from; i < to; ++i)
                    keyed[i].slot = tied[i - from].slot;
            }
            from = to;
        }
        m_keys.clear();
        m_keys.reserve(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i) {
            m_rows[i] = keyed[i].slot;
            m_keys.push_back(keyed[i].key.first);
        }
        return;
    }
    // Each row's value is read from the store once, not at every comparison.
    const ColumnType type = m_type;
    std::vector<std::pair<QVariant, int>> valued;
    valued.reserve(m_rows.size());
    for (int s : m_rows)
        valued.emplace_back(cell(s, m_index), s);
    std::stable_sort(valued.begin(), valued.end(), [type](const auto& x, const auto& y) {
        return values::compare(type, x.first, y.first) < 0;
    });
    for (size_t i = 0; i < valued.size(); ++i)
        m_rows[i] = valued[i].second;
    m_keys.clear();
}

int TableOrder::sortedPosition(int slot) const
{
    if (m_index < 0)
        return int(m_rows.size());
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), slot,
                                     [this](int a, int b) { return lessSlots(a, b); });
    return int(it - m_rows.begin());
}

int TableOrder::insert(int slot)
{
    const int at = sortedPosition(slot);
    m_rows.insert(m_rows.begin() + at, slot);
    typedInserted(at);
    if (sortsByText())
        m_keys.insert(m_keys.begin() + at, primaryKey(m_store.apartText(slot)));
    // The search indexes take the row in: made again, they would cost a sort of every row.
    for (Lookup& l : m_lookups) {
        for (int& row : l.rowOfSlot)
            if (row >= at)
                ++row;
        if (size_t(slot) >= l.rowOfSlot.size())
            l.rowOfSlot.resize(size_t(slot) + 1, -1);
        l.rowOfSlot[size_t(slot)] = at;
        const std::pair<quint64, int> entry(primaryKey(cell(slot, l.index).toString()), slot);
        l.keyed.insert(std::lower_bound(l.keyed.begin(), l.keyed.end(), entry), entry);
    }
    return at;
}

int TableOrder::rowOf(int slot) const
{
    if (m_index >= 0) {
        // Among the rows that sort as it does.
        auto it = std::lower_bound(m_rows.begin(), m_rows.end(), slot,
                                   [this](int a, int b) { return lessSlots(a, b); });
        for (; it != m_rows.end() && !lessSlots(slot, *it); ++it)
            if (*it == slot)
                return int(it - m_rows.begin());
    }
    const auto it = std::find(m_rows.begin(), m_rows.end(), slot);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

void TableOrder::erase(int at)
{
    typedErasing(at);
    const int slot = m_rows[size_t(at)];
    for (auto l = m_lookups.begin(); l != m_lookups.end();) {
        // The row's values are still those the index holds.
        const std::pair<quint64, int> entry(primaryKey(cell(slot, l->index).toString()), slot);
        const auto it = std::lower_bound(l->keyed.begin(), l->keyed.end(), entry);
        if (it == l->keyed.end() || *it != entry || size_t(slot) >= l->rowOfSlot.size()) {
            l = m_lookups.erase(l); // made again when next needed
            continue;
        }
        l->keyed.erase(it);
        l->rowOfSlot[size_t(slot)] = -1;
        for (int& row : l->rowOfSlot)
            if (row > at)
                --row;
        ++l;
    }
    m_rows.erase(m_rows.begin() + at);
    if (!m_keys.empty())
        m_keys.erase(m_keys.begin() + at);
}

void TableOrder::eraseMany(std::vector<int> rows)
{
    if (rows.size() <= 1) {
        for (int at : rows)
            erase(at);
        return;
    }
    std::sort(rows.begin(), rows.end());
    std::vector<char> gone(size_t(m_store.slotCount()), 0);
    for (int at : rows)
        gone[size_t(m_rows[size_t(at)])] = 1;
    // The index of beginnings as typed keeps its leaves' order; their places close up.
    if (!m_typed.empty() && sortsByText()) {
        const size_t n = m_typed.size() / 2;
        std::vector<int> leaves;
        leaves.reserve(n);
        for (size_t i = n; i < 2 * n; ++i) {
            const int place = m_typed[i];
            if (gone[size_t(m_rows[size_t(place)])])
                continue;
            const int below = int(std::lower_bound(rows.begin(), rows.end(), place) - rows.begin());
            leaves.push_back(place - below);
        }
        m_typed.assign(2 * leaves.size(), 0);
        std::copy(leaves.begin(), leaves.end(), m_typed.begin() + qsizetype(leaves.size()));
        if (!leaves.empty())
            typedMinima();
    }
    for (Lookup& l : m_lookups)
        l.keyed.erase(std::remove_if(l.keyed.begin(), l.keyed.end(),
                                     [&](const std::pair<quint64, int>& e) {
                                         return size_t(e.second) < gone.size() &&
                                                gone[size_t(e.second)];
                                     }),
                      l.keyed.end());
    size_t to = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (gone[size_t(m_rows[i])])
            continue;
        m_rows[to] = m_rows[i];
        if (!m_keys.empty())
            m_keys[to] = m_keys[i];
        ++to;
    }
    m_rows.resize(to);
    if (!m_keys.empty())
        m_keys.resize(to);
    for (Lookup& l : m_lookups) {
        std::fill(l.rowOfSlot.begin(), l.rowOfSlot.end(), -1);
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (size_t(m_rows[i]) < l.rowOfSlot.size())
                l.rowOfSlot[size_t(m_rows[i])] = int(i);
    }
}

void TableOrder::insertMany(const std::vector<int>& shown)
{
    if (shown.size() <= 1) {
        for (int s : shown)
            insert(s);
        return;
    }
    // The index of beginnings as typed: its leaves as slots while the places move.
    std::vector<int> leafSlots;
    const bool typed = !m_typed.empty() && sortsByText();
    if (typed) {
        const size_t n = m_typed.size() / 2;
        leafSlots.reserve(n + shown.size());
        for (size_t i = n; i < 2 * n; ++i)
            leafSlots.push_back(m_rows[size_t(m_typed[i])]);
    }
    for (int slot : shown) {
        const int at = sortedPosition(slot);
        m_rows.insert(m_rows.begin() + at, slot);
        if (sortsByText())
            m_keys.insert(m_keys.begin() + at, primaryKey(m_store.apartText(slot)));
        if (typed) {
            const QStringView text = m_store.apartText(slot);
            leafSlots.insert(std::upper_bound(leafSlots.begin(), leafSlots.end(), text,
                                              [this](QStringView t, int s) {
                                                  return compareFolded(t, m_store.apartText(s)) < 0;
                                              }),
                             slot);
        }
    }
    std::vector<int> rowOf(size_t(m_store.slotCount()), -1);
    for (size_t i = 0; i < m_rows.size(); ++i)
        rowOf[size_t(m_rows[i])] = int(i);
    if (typed) {
        m_typed.assign(2 * leafSlots.size(), 0);
        for (size_t i = 0; i < leafSlots.size(); ++i)
            m_typed[leafSlots.size() + i] = rowOf[size_t(leafSlots[i])];
        typedMinima();
    }
    for (Lookup& l : m_lookups) {
        std::vector<std::pair<quint64, int>> added;
        for (int slot : shown)
            added.emplace_back(primaryKey(cell(slot, l.index).toString()), slot);
        std::sort(added.begin(), added.end());
        const size_t mid = l.keyed.size();
        l.keyed.insert(l.keyed.end(), added.begin(), added.end());
        std::inplace_merge(l.keyed.begin(), l.keyed.begin() + qsizetype(mid), l.keyed.end());
        l.rowOfSlot.assign(rowOf.begin(), rowOf.end());
    }
}

// ---------------------------------------------------------------------------------------
// Searches

int TableOrder::firstBeginning(int index, const QString& prefix,
                               const std::function<bool(int row)>& accept) const
{
    if (index != m_index || !sortsByText() || m_keys.size() != m_rows.size()) {
        const std::vector<int>& rowOf = lookup(index).rowOfSlot;
        return firstCandidate(index, prefix, true,
                              [&](int slot) { return accept(rowOf[size_t(slot)]); });
    }
    // On the order column the rows that so begin follow one another.
    const auto from =
        m_rows.begin() +
        (std::lower_bound(m_keys.begin(), m_keys.end(), primaryKey(prefix)) - m_keys.begin());
    const auto to =
        m_rows.begin() +
        (std::upper_bound(m_keys.begin(), m_keys.end(), primaryKey(prefix, true)) - m_keys.begin());
    auto it = std::partition_point(
        from, to, [&](int s) { return primaryComparePrefix(m_store.apartText(s), prefix) < 0; });
    for (; it != to && primaryComparePrefix(m_store.apartText(*it), prefix) == 0; ++it)
        if (accept(int(it - m_rows.begin())))
            return int(it - m_rows.begin());
    return -1;
}

void TableOrder::typedMinima()
{
    const size_t n = m_typed.size() / 2;
    for (size_t i = n - 1; i > 0; --i)
        m_typed[i] = std::min(m_typed[2 * i], m_typed[2 * i + 1]);
}

void TableOrder::typedInserted(int at)
{
    if (m_typed.empty() || !sortsByText())
        return;
    const size_t n = m_typed.size() / 2;
    for (size_t i = n; i < 2 * n; ++i)
        if (m_typed[i] >= at)
            ++m_typed[i];
    const QStringView text = m_store.apartText(m_rows[size_t(at)]);
    // After the leaves whose texts do not sort after it: the order of equal texts does not
    // matter, the smallest place among them is what a search takes.
    const auto leaf = std::upper_bound(
        m_typed.begin() + qsizetype(n), m_typed.end(), text, [this](QStringView t, int place) {
            return compareFolded(t, m_store.apartText(m_rows[size_t(place)])) < 0;
        });
    m_typed.insert(leaf, at);
    m_typed.insert(m_typed.begin(), 0); // one node more above: leaves at [n + 1, 2n + 2)
    typedMinima();
}

void TableOrder::typedErasing(int at)
{
    if (m_typed.empty() || !sortsByText())
        return;
    const size_t n = m_typed.size() / 2;
    if (n <= 1) {
        m_typed.clear();
        return;
    }
    const auto leaf = std::find(m_typed.begin() + qsizetype(n), m_typed.end(), at);
    if (leaf == m_typed.end()) {
        m_typed.clear(); // made again at the next search as typed
        return;
    }
    m_typed.erase(leaf);
    for (size_t i = n; i < m_typed.size(); ++i)
        if (m_typed[i] > at)
            --m_typed[i];
    m_typed.erase(m_typed.begin()); // one node fewer above: leaves at [n - 1, 2n - 2)
    typedMinima();
}

int TableOrder::firstBeginningAsTyped(int index, const QString& prefix) const
{
    if (index != m_index || !sortsByText())
        return -2;
    const int n = int(m_rows.size());
    if (n == 0)
        return -1;
    if (m_typed.empty()) {
        // Leaves: the shown rows' places, by their texts as typed; above them each node holds
        // the smallest place below it, so the first shown of a run of leaves is a few steps.
        struct Keyed
        {
            std::pair<quint64, quint64> key;
            int place;
        };
        std::vector<Keyed> keyed(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            keyed[size_t(i)] = {foldedKey(m_store.apartText(m_rows[size_t(i)])), i};
        std::sort(keyed.begin(), keyed.end(), [this](const Keyed& x, const Keyed& y) {
            if (x.key != y.key)
                return x.key < y.key;
            const int c = compareFolded(m_store.apartText(m_rows[size_t(x.place)]),
                                        m_store.apartText(m_rows[size_t(y.place)]));
            return c != 0 ? c < 0 : x.place < y.place;
        });
        m_typed.resize(size_t(2 * n));
        for (int i = 0; i < n; ++i)
            m_typed[size_t(n + i)] = keyed[size_t(i)].place;
        for (int i = n - 1; i > 0; --i)
            m_typed[size_t(i)] = std::min(m_typed[size_t(2 * i)], m_typed[size_t(2 * i + 1)]);
    }
    const auto textAt = [&](int leaf) {
        return m_store.apartText(m_rows[size_t(m_typed[size_t(n + leaf)])]);
    };
    int lo = 0, hi = n;
    while (lo < hi) { // the first leaf that does not sort before the prefix
        const int mid = lo + (hi - lo) / 2;
        if (compareFoldedPrefix(textAt(mid), prefix) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    int end = lo;
    for (int top = n; end < top;) { // past the leaves that begin with it
        const int mid = end + (top - end) / 2;
        if (compareFoldedPrefix(textAt(mid), prefix) <= 0)
            end = mid + 1;
        else
            top = mid;
    }
    int best = INT_MAX;
    for (int l = lo + n, r = end + n; l < r; l /= 2, r /= 2) {
        if (l & 1)
            best = std::min(best, m_typed[size_t(l++)]);
        if (r & 1)
            best = std::min(best, m_typed[size_t(--r)]);
    }
    return best == INT_MAX ? -1 : best;
}

void TableOrder::prepare(int index) const
{
    if (index == m_index && sortsByText())
        return;
    lookup(index);
}

const TableOrder::Lookup& TableOrder::lookup(int index) const
{
    for (const Lookup& l : m_lookups)
        if (l.index == index)
            return l;
    if (m_lookups.size() >= 3)
        m_lookups.erase(m_lookups.begin());
    Lookup& l = m_lookups.emplace_back();
    l.index = index;
    l.keyed.reserve(m_rows.size());
    l.rowOfSlot.assign(size_t(m_store.slotCount()), -1);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const int s = m_rows[i];
        l.keyed.emplace_back(primaryKey(cell(s, index).toString()), s);
        l.rowOfSlot[size_t(s)] = int(i);
    }
    std::sort(l.keyed.begin(), l.keyed.end());
    return l;
}

int TableOrder::firstCandidate(int index, const QString& wanted, bool partial,
                               const std::function<bool(int slot)>& accept) const
{
    const Lookup& l = lookup(index);
    const quint64 low = primaryKey(wanted);
    const quint64 high = partial ? primaryKey(wanted, true) : low;
    const auto from = std::lower_bound(l.keyed.begin(), l.keyed.end(), std::pair(low, INT_MIN));
    const auto to = std::upper_bound(from, l.keyed.end(), std::pair(high, INT_MAX));
    // The candidates come in key order; the first shown is kept. Only a candidate before the
    // best so far is looked at.
    int best = INT_MAX;
    for (auto it = from; it != to; ++it) {
        const int row = l.rowOfSlot[size_t(it->second)];
        if (row < best && accept(it->second))
            best = row;
    }
    return best == INT_MAX ? -1 : best;
}

int TableOrder::findText(int index, const QString& wanted, LocateOptions options) const
{
    const bool unpacked = index == m_index && sortsByText();
    // Calls `fn` with the slot's text: the unpacked one of the order column, else read.
    const auto withText = [&](int slot, auto fn) {
        if (unpacked)
            return fn(m_store.apartText(slot));
        const QString t = cell(slot, index).toString();
        return fn(QStringView(t));
    };
    const auto primary = [&](int slot) {
        return withText(slot, [&](QStringView t) {
            return options.partialKey ? primaryComparePrefix(t, wanted)
                                      : ptBrComparePrimary(t, wanted);
        });
    };
    const auto matches = [&](int slot) {
        if (options.caseInsensitive)
            return primary(slot) == 0;
        return withText(slot, [&](QStringView t) {
            return options.partialKey ? t.startsWith(wanted) : t == QStringView(wanted);
        });
    };
    if (index != m_index)
        return firstCandidate(index, wanted, options.partialKey, matches);
    // Rows are sorted by the collator, whose first level ignores case and accents: every
    // candidate lies in the one run that a binary search finds, and without options the
    // exact text is looked for inside it. The packed first weights narrow the run before any
    // text is read.
    auto from = m_rows.begin();
    auto to = m_rows.end();
    if (unpacked && m_keys.size() == m_rows.size()) {
        const quint64 low = primaryKey(wanted);
        const quint64 high = options.partialKey ? primaryKey(wanted, true) : low;
        from += std::lower_bound(m_keys.begin(), m_keys.end(), low) - m_keys.begin();
        to = m_rows.begin() +
             (std::upper_bound(m_keys.begin(), m_keys.end(), high) - m_keys.begin());
    }
    // Rows before `from` have smaller keys, so they sort before the wanted text: when the row
    // at `from` does not, it is the first candidate.
    auto it = from != to && primary(*from) >= 0
                  ? from
                  : std::partition_point(from, to, [&](int s) { return primary(s) < 0; });
    for (; it != to && primary(*it) == 0; ++it)
        if (matches(*it))
            return int(it - m_rows.begin());
    return -1;
}

int TableOrder::findValue(int index, ColumnType type, const QVariant& wanted) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (values::compare(type, cell(m_rows[i], index), wanted) == 0)
            return int(i);
    return -1;
}

} // namespace varko
