#include "data/RowStore.h"

#include <QDateTime>
#include <cstring>
#include <sqlite3.h>

#include "data/Values.h"

namespace varko {

namespace {

enum Tag : unsigned char {
    Null = 0,
    False,
    True,
    Int32,
    Int64,
    Real,
    Stamp,   // date and time: milliseconds since the epoch, wall clock as UTC
    Latin1,  // length, then one byte a character
    Utf16,   // length in code units, then two bytes each
};

constexpr size_t kBlock = 1 << 20;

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

template <typename T>
void putRaw(std::vector<char>& out, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

template <typename T>
T getRaw(const char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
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
    out.push_back(char(latin1 ? Latin1 : Utf16));
    putVarint(out, quint32(s.size()));
    if (latin1) {
        for (QChar c : s)
            out.push_back(char(c.unicode()));
    } else {
        const auto* b = reinterpret_cast<const char*>(s.utf16());
        out.insert(out.end(), b, b + s.size() * 2);
    }
}

void putValue(std::vector<char>& out, ColumnType type, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        out.push_back(char(Null));
        return;
    }
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        putText(out, v.toString());
        return;
    case ColumnType::Counter:
    case ColumnType::Integer:
        out.push_back(char(Int32));
        putRaw<qint32>(out, v.toInt());
        return;
    case ColumnType::Currency:
        out.push_back(char(Int64));
        putRaw<qint64>(out, v.toLongLong());
        return;
    case ColumnType::Double:
        out.push_back(char(Real));
        putRaw<double>(out, v.toDouble());
        return;
    case ColumnType::Boolean:
        out.push_back(char(v.toBool() ? True : False));
        return;
    case ColumnType::DateTime: {
        const QDateTime dt = v.toDateTime();
        out.push_back(char(Stamp));
        putRaw<qint64>(out, QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch());
        return;
    }
    }
    out.push_back(char(Null));
}

void skip(const char*& p)
{
    switch (static_cast<unsigned char>(*p++)) {
    case Int32:
        p += 4;
        break;
    case Int64:
    case Real:
    case Stamp:
        p += 8;
        break;
    case Latin1:
        p += getVarint(p);
        break;
    case Utf16:
        p += size_t(getVarint(p)) * 2;
        break;
    default:
        break;
    }
}

} // namespace

void RowStore::reset(std::vector<ColumnType> types)
{
    clear();
    m_types = std::move(types);
}

void RowStore::clear()
{
    m_rows.clear();
    m_blocks.clear();
    m_blockUsed = m_blockSize = 0;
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

int RowStore::add(const QVariant* values)
{
    m_scratch.clear();
    for (size_t c = 0; c < m_types.size(); ++c)
        putValue(m_scratch, m_types[c], values[c]);
    m_rows.push_back(commit(m_scratch));
    return int(m_rows.size()) - 1;
}

void RowStore::replace(int slot, const QVariant* values)
{
    m_scratch.clear();
    for (size_t c = 0; c < m_types.size(); ++c)
        putValue(m_scratch, m_types[c], values[c]);
    m_rows[size_t(slot)] = commit(m_scratch); // the old bytes stay until the table closes
}

int RowStore::addFromSqlite(sqlite3_stmt* st)
{
    m_scratch.clear();
    for (int c = 0; c < int(m_types.size()); ++c) {
        const int kind = sqlite3_column_type(st, c);
        if (kind == SQLITE_NULL) {
            m_scratch.push_back(char(Null));
            continue;
        }
        switch (m_types[size_t(c)]) {
        case ColumnType::Text:
        case ColumnType::Memo: {
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const int n = sqlite3_column_bytes(st, c);
            bool ascii = true;
            for (int i = 0; i < n && ascii; ++i)
                ascii = static_cast<unsigned char>(s[i]) < 0x80;
            if (ascii) {
                m_scratch.push_back(char(Latin1));
                putVarint(m_scratch, quint32(n));
                m_scratch.insert(m_scratch.end(), s, s + n);
            } else {
                putText(m_scratch, QString::fromUtf8(s, n));
            }
            break;
        }
        case ColumnType::Counter:
        case ColumnType::Integer:
            m_scratch.push_back(char(Int32));
            putRaw<qint32>(m_scratch, qint32(sqlite3_column_int64(st, c)));
            break;
        case ColumnType::Currency:
            m_scratch.push_back(char(Int64));
            putRaw<qint64>(m_scratch, sqlite3_column_int64(st, c));
            break;
        case ColumnType::Double:
            m_scratch.push_back(char(Real));
            putRaw<double>(m_scratch, sqlite3_column_double(st, c));
            break;
        case ColumnType::Boolean:
            m_scratch.push_back(char(sqlite3_column_int64(st, c) ? True : False));
            break;
        case ColumnType::DateTime: {
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const QDateTime dt =
                values::parseStoredDateTime(QString::fromLatin1(s, sqlite3_column_bytes(st, c)));
            if (!dt.isValid()) {
                m_scratch.push_back(char(Null));
            } else {
                m_scratch.push_back(char(Stamp));
                putRaw<qint64>(m_scratch, dt.toMSecsSinceEpoch());
            }
            break;
        }
        }
    }
    m_rows.push_back(commit(m_scratch));
    return int(m_rows.size()) - 1;
}

const char* RowStore::find(int slot, int column) const
{
    const char* p = m_rows[size_t(slot)];
    for (int c = 0; c < column; ++c)
        skip(p);
    return p;
}

QVariant RowStore::value(int slot, int column) const
{
    const char* p = find(slot, column);
    switch (static_cast<unsigned char>(*p++)) {
    case False:
        return false;
    case True:
        return true;
    case Int32:
        return getRaw<qint32>(p);
    case Int64:
        return getRaw<qint64>(p);
    case Real:
        return getRaw<double>(p);
    case Stamp:
        return QDateTime::fromMSecsSinceEpoch(getRaw<qint64>(p), Qt::UTC);
    case Latin1: {
        const quint32 n = getVarint(p);
        return QString::fromLatin1(p, qsizetype(n));
    }
    case Utf16: {
        const quint32 n = getVarint(p);
        QString s(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), p, size_t(n) * 2);
        return s;
    }
    default:
        return {};
    }
}

void SortTexts::clear()
{
    m_refs.clear();
    m_blocks.clear();
    m_used = m_size = 0;
}

void SortTexts::set(int slot, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        set(slot, QStringView(), true);
        return;
    }
    const QString s = value.toString();
    set(slot, s, false);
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
    const size_t n = size_t(text.size()) + 1; // never a null pointer, even for ""
    if (m_blocks.empty() || m_used + n > m_size) {
        m_size = std::max<size_t>(size_t(1) << 17, n);
        m_blocks.push_back(std::make_unique<char16_t[]>(m_size));
        m_used = 0;
    }
    char16_t* at = m_blocks.back().get() + m_used;
    std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    m_used += n;
    r.chars = at;
    r.length = text.size();
}

} // namespace varko
