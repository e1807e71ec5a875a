#include "data/RowStore.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "data/Money.h"
#include "data/StoredCell.h"
#include "data/Values.h"

namespace varko {

namespace {

// A row is a bitmap of its null values (one bit a column, set when null), then the values
// that are not null, each as its column's type says: Integer and Counter in four bytes,
// Currency, Double and DateTime (milliseconds since the epoch, wall clock as UTC) in eight,
// Boolean in one, a text as a varint of its length times two (plus one for UTF-16), then one
// byte a character in Latin-1 or two in UTF-16.

constexpr size_t kBlock = 1 << 20;

size_t bitmapBytes(size_t width)
{
    return (width + 7) / 8;
}

bool isNullAt(const char* row, int column)
{
    return (static_cast<unsigned char>(row[column / 8]) >> (column % 8)) & 1;
}

void putVarint(std::vector<char>& out, quint32 v)
{
    while (v >= 0x80) {
        out.push_back(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

quint32 getVarint(const char*& p)
{
    quint32 v = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= quint32(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

template <typename T> void putRaw(std::vector<char>& out, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

template <typename T> T getRaw(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

void putText(std::vector<char>& out, QStringView s)
{
    bool latin1 = true;
    for (QChar c : s)
        if (c.unicode() > 0xff) {
            latin1 = false;
            break;
        }
    putVarint(out, quint32(s.size()) << 1 | (latin1 ? 0u : 1u));
    if (latin1) {
        for (QChar c : s)
            out.push_back(char(c.unicode()));
    } else {
        const auto* b = reinterpret_cast<const char*>(s.utf16());
        out.insert(out.end(), b, b + s.size() * 2);
    }
}

// Appends a value that is not null; false when it turns out to be null after all.
bool putValue(std::vector<char>& out, ColumnType type, const QVariant& v)
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        putText(out, v.toString());
        return true;
    case ColumnType::Counter:
    case ColumnType::Integer:
        putRaw<qint32>(out, v.toInt());
        return true;
    case ColumnType::Currency:
        putRaw<qint64>(out, v.toLongLong());
        return true;
    case ColumnType::Double:
        putRaw<double>(out, v.toDouble());
        return true;
    case ColumnType::Boolean:
        out.push_back(char(v.toBool() ? 1 : 0));
        return true;
    case ColumnType::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return false;
        putRaw<qint64>(out, QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch());
        return true;
    }
    }
    return false;
}

void skip(const char*& p, ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo: {
        const quint32 n = getVarint(p);
        p += size_t(n >> 1) << (n & 1);
        break;
    }
    case ColumnType::Counter:
    case ColumnType::Integer:
        p += 4;
        break;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime:
        p += 8;
        break;
    case ColumnType::Boolean:
        p += 1;
        break;
    }
}

QString textValue(const char* p)
{
    const quint32 n = getVarint(p);
    if (!(n & 1))
        return QString::fromLatin1(p, qsizetype(n >> 1));
    QString s(qsizetype(n >> 1), Qt::Uninitialized);
    std::memcpy(s.data(), p, size_t(n >> 1) * 2);
    return s;
}

// A SQLite text in UTF-8 packed as putText packs it, straight from its bytes when every
// character is in Latin-1 (plain ASCII or a two-byte sequence up to U+00FF); false for any
// other text, which then goes through QString.
bool putLatin1Utf8(std::vector<char>& out, const char* s, int n)
{
    int chars = 0;
    for (int i = 0; i < n; ++i, ++chars) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80)
            continue;
        if ((b != 0xC2 && b != 0xC3) || i + 1 >= n ||
            (static_cast<unsigned char>(s[i + 1]) & 0xC0) != 0x80)
            return false;
        ++i;
    }
    putVarint(out, quint32(chars) << 1);
    const size_t at = out.size();
    out.resize(at + size_t(chars));
    char* p = out.data() + at;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            *p++ = char(b);
        } else {
            *p++ = char(((b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
            ++i;
        }
    }
    return true;
}

// A text given in UTF-8 (SQLite's and PostgreSQL's): ASCII as it is, Latin-1 packed from its
// bytes, any other through QString.
void putUtf8(std::vector<char>& out, const char* s, int n)
{
    bool ascii = true;
    for (int i = 0; i < n && ascii; ++i)
        ascii = static_cast<unsigned char>(s[i]) < 0x80;
    if (ascii) {
        putVarint(out, quint32(n) << 1);
        out.insert(out.end(), s, s + n);
    } else if (!putLatin1Utf8(out, s, n)) {
        putText(out, QString::fromUtf8(s, n));
    }
}

} // namespace

void RowStore::reset(std::vector<ColumnType> types)
{
    clear();
    m_types = std::move(types);
    m_apartColumn = -1;
}

void RowStore::clear()
{
    m_rows.clear();
    m_blocks.clear();
    m_blockUsed = m_blockSize = 0;
    m_apart.clear();
    m_misfits.clear();
    m_lastMisfits.clear();
}

void RowStore::setApartColumn(int column)
{
    if (column >= 0 && (column >= width() || (m_types[size_t(column)] != ColumnType::Text &&
                                              m_types[size_t(column)] != ColumnType::Memo)))
        column = -1;
    if (column == m_apartColumn)
        return;
    if (m_rows.empty()) {
        m_apart.clear();
        m_apartColumn = column;
        return;
    }
    // Repacked into a fresh store, slot by slot, so every slot keeps its number.
    RowStore fresh;
    fresh.reset(m_types);
    fresh.m_apartColumn = column;
    std::vector<QVariant> row(m_types.size());
    for (int slot = 0; slot < slotCount(); ++slot) {
        for (int c = 0; c < width(); ++c)
            row[size_t(c)] = value(slot, c);
        fresh.add(row.data());
    }
    *this = std::move(fresh);
}

const char* RowStore::commit(const std::vector<char>& bytes)
{
    if (m_blocks.empty() || m_blockUsed + bytes.size() > m_blockSize) {
        m_blockSize = std::max(kBlock, bytes.size());
        m_blocks.push_back(std::make_unique<char[]>(m_blockSize));
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, bytes.data(), bytes.size());
    m_blockUsed += bytes.size();
    return at;
}

void RowStore::setApart(int slot, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        m_apart.set(slot, {}, true);
    else
        m_apart.set(slot, value.toString(), false);
}

void RowStore::pack(const QVariant* values, int slot)
{
    forgetMisfits(slot);
    m_scratch.assign(bitmapBytes(m_types.size()), 0);
    for (size_t c = 0; c < m_types.size(); ++c) {
        if (int(c) == m_apartColumn)
            continue;
        const QVariant& v = values[c];
        const ColumnType type = m_types[c];
        // A value that did not fit its column comes back as the text it was stored as.
        const bool misfit = v.typeId() == QMetaType::QString && type != ColumnType::Text &&
                            type != ColumnType::Memo;
        if (misfit)
            m_misfits[quint64(slot) << 16 | quint64(c)] = v.toString();
        if (misfit || !v.isValid() || v.isNull() || !putValue(m_scratch, type, v))
            m_scratch[c / 8] = char(m_scratch[c / 8] | (1 << (c % 8)));
    }
}

int RowStore::add(const QVariant* values)
{
    const int slot = int(m_rows.size());
    pack(values, slot);
    m_rows.push_back(commit(m_scratch));
    if (m_apartColumn >= 0)
        setApart(slot, values[m_apartColumn]);
    return slot;
}

void RowStore::replace(int slot, const QVariant* values)
{
    pack(values, slot);
    store(slot);
    if (m_apartColumn >= 0)
        setApart(slot, values[m_apartColumn]);
}

size_t RowStore::rowBytes(int slot) const
{
    const char* row = m_rows[size_t(slot)];
    const char* p = row + bitmapBytes(m_types.size());
    for (int c = 0; c < width(); ++c)
        if (c != m_apartColumn && !isNullAt(row, c))
            skip(p, m_types[size_t(c)]);
    return size_t(p - row);
}

void RowStore::store(int slot)
{
    // New values that fit take the old bytes' place; others go to the end of the last block
    // and the old bytes stay unused until the store is cleared.
    if (m_scratch.size() <= rowBytes(slot))
        std::memcpy(const_cast<char*>(m_rows[size_t(slot)]), m_scratch.data(), m_scratch.size());
    else
        m_rows[size_t(slot)] = commit(m_scratch);
}

int RowStore::add(const EngineRow& row)
{
    const int slot = int(m_rows.size());
    packEngineRow(row, slot);
    m_rows.push_back(commit(m_scratch));
    return slot;
}

void RowStore::replace(int slot, const EngineRow& row)
{
    packEngineRow(row, slot);
    store(slot);
}

void RowStore::forgetMisfits(int slot)
{
    if (m_misfits.empty())
        return;
    for (int c = 0; c < width(); ++c)
        m_misfits.erase(quint64(slot) << 16 | quint64(c));
}

void RowStore::packEngineRow(const EngineRow& row, int slot)
{
    m_lastMisfits.clear();
    forgetMisfits(slot);
    m_scratch.assign(bitmapBytes(m_types.size()), 0);
    const auto setNull = [&](int c) { m_scratch[size_t(c / 8)] |= char(1 << (c % 8)); };
    m_cells.resize(m_types.size());
    row.decode(m_types.data(), width(), m_cells.data());
    for (int c = 0; c < int(m_types.size()); ++c) {
        const ColumnType type = m_types[size_t(c)];
        StoredCell& v = m_cells[size_t(c)];
        if (v.kind == StoredCell::Kind::Misfit)
            m_lastMisfits.emplace_back(c, v.reason);
        if (c == m_apartColumn) {
            switch (v.kind) {
            case StoredCell::Kind::Null:
                m_apart.set(slot, {}, true);
                break;
            case StoredCell::Kind::Text:
                m_apart.set(slot, QString::fromUtf8(v.text, v.size), false);
                break;
            default:
                m_apart.set(slot, cells::toVariant(v, type).toString(), false);
                break;
            }
            continue;
        }
        switch (v.kind) {
        case StoredCell::Kind::Null:
            setNull(c);
            break;
        case StoredCell::Kind::Text:
            if (v.ascii) {
                putVarint(m_scratch, quint32(v.size) << 1);
                m_scratch.insert(m_scratch.end(), v.text, v.text + v.size);
            } else {
                putUtf8(m_scratch, v.text, v.size);
            }
            break;
        case StoredCell::Kind::Integer:
            if (type == ColumnType::Currency)
                putRaw<qint64>(m_scratch, v.integer);
            else
                putRaw<qint32>(m_scratch, qint32(v.integer));
            break;
        case StoredCell::Kind::Real:
            putRaw<double>(m_scratch, v.real);
            break;
        case StoredCell::Kind::Boolean:
            m_scratch.push_back(char(v.integer ? 1 : 0));
            break;
        case StoredCell::Kind::DateTime:
            putRaw<qint64>(m_scratch, v.integer);
            break;
        case StoredCell::Kind::Misfit:
            // Held apart, as stored; the packed row has it null.
            setNull(c);
            m_misfits[quint64(slot) << 16 | quint64(c)] = std::move(v.stored);
            break;
        }
    }
}

const char* RowStore::find(int slot, int column) const
{
    const char* row = m_rows[size_t(slot)];
    if (isNullAt(row, column))
        return nullptr;
    const char* p = row + bitmapBytes(m_types.size());
    for (int c = 0; c < column; ++c)
        if (c != m_apartColumn && !isNullAt(row, c))
            skip(p, m_types[size_t(c)]);
    return p;
}

QVariant RowStore::value(int slot, int column) const
{
    if (column == m_apartColumn) {
        if (m_apart.isNull(slot))
            return {};
        return m_apart.text(slot).toString();
    }
    const char* p = find(slot, column);
    if (!p) {
        if (!m_misfits.empty())
            if (const auto it = m_misfits.find(quint64(slot) << 16 | quint64(column));
                it != m_misfits.end())
                return it->second;
        return {};
    }
    switch (m_types[size_t(column)]) {
    case ColumnType::Text:
    case ColumnType::Memo:
        return textValue(p);
    case ColumnType::Counter:
    case ColumnType::Integer:
        return getRaw<qint32>(p);
    case ColumnType::Currency:
        return getRaw<qint64>(p);
    case ColumnType::Double:
        return getRaw<double>(p);
    case ColumnType::Boolean:
        return *p != 0;
    case ColumnType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(getRaw<qint64>(p), Qt::UTC);
    }
    return {};
}

void SortTexts::clear()
{
    m_refs.clear();
    m_blocks.clear();
    m_used = 0;
}

void SortTexts::set(int slot, QStringView text, bool isNull)
{
    if (size_t(slot) >= m_refs.size())
        m_refs.resize(size_t(slot) + 1);
    Ref& r = m_refs[size_t(slot)];
    if (isNull) {
        r = Ref();
        return;
    }
    constexpr size_t block = size_t(kOffsetMask) + 1;
    const size_t n = size_t(text.size());
    if (r.length != kNull && n <= r.length) {
        // A text no longer than the one it replaces takes its place.
        std::memcpy(m_blocks[r.where >> kBlockBits].get() + (r.where & kOffsetMask), text.utf16(),
                    n * sizeof(char16_t));
        r.length = quint32(n);
        return;
    }
    if (n >= kNull)
        throw std::length_error("text too long to be sorted");
    if (m_blocks.size() >= (size_t(1) << (32 - kBlockBits)))
        throw std::length_error("too many texts to be sorted");
    if (n > block) {
        // A text longer than a block gets a block of its own; the next text starts another.
        m_blocks.push_back(std::make_unique<char16_t[]>(n));
        std::memcpy(m_blocks.back().get(), text.utf16(), n * sizeof(char16_t));
        m_used = block;
        r.where = quint32(m_blocks.size() - 1) << kBlockBits;
        r.length = quint32(n);
        return;
    }
    // Every text starts inside its block, also an empty one at a block's end.
    if (m_blocks.empty() || m_used + std::max<size_t>(n, 1) > block) {
        m_blocks.push_back(std::make_unique<char16_t[]>(block));
        m_used = 0;
    }
    const size_t at = m_used;
    std::memcpy(m_blocks.back().get() + at, text.utf16(), n * sizeof(char16_t));
    m_used += n;
    r.where = quint32(m_blocks.size() - 1) << kBlockBits | quint32(at);
    r.length = quint32(n);
}

} // namespace varko
