#include "data/RowStore.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "data/Money.h"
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
        if ((b != 0xC2 && b != 0xC3) || i + 1 >= n
            || (static_cast<unsigned char>(s[i + 1]) & 0xC0) != 0x80)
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

// A stored date in its full form "yyyy-MM-ddThh:mm:ss.zzz" as milliseconds since the epoch,
// as parseStoredDateTime and QDateTime give it; false for any other form or a date that does
// not exist, which then goes through them.
bool fullStoredDate(const char* s, int n, qint64& ms)
{
    if (n != 23 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':'
        || s[19] != '.')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22})
        if (s[i] < '0' || s[i] > '9')
            return false;
    const auto num = [&](int at, int len) {
        int v = 0;
        for (int i = 0; i < len; ++i)
            v = v * 10 + (s[at + i] - '0');
        return v;
    };
    int y = num(0, 4);
    const int m = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), sec = num(17, 2);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y == 0 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)
        || h > 23 || mi > 59 || sec > 59)
        return false;
    // Days from the civil date (proleptic Gregorian, as QDate counts them).
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    ms = ((days * 86400 + h * 3600 + mi * 60 + sec) * 1000) + num(20, 3);
    return true;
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

void RowStore::pack(const QVariant* values)
{
    m_scratch.assign(bitmapBytes(m_types.size()), 0);
    for (size_t c = 0; c < m_types.size(); ++c) {
        if (int(c) == m_apartColumn)
            continue;
        const QVariant& v = values[c];
        if (!v.isValid() || v.isNull() || !putValue(m_scratch, m_types[c], v))
            m_scratch[c / 8] = char(m_scratch[c / 8] | (1 << (c % 8)));
    }
}

int RowStore::add(const QVariant* values)
{
    pack(values);
    const int slot = int(m_rows.size());
    m_rows.push_back(commit(m_scratch));
    if (m_apartColumn >= 0)
        setApart(slot, values[m_apartColumn]);
    return slot;
}

void RowStore::replace(int slot, const QVariant* values)
{
    pack(values);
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

int RowStore::addFromSqlite(sqlite3_stmt* st)
{
    const int slot = int(m_rows.size());
    packSqlite(st, slot);
    m_rows.push_back(commit(m_scratch));
    return slot;
}

void RowStore::replaceFromSqlite(int slot, sqlite3_stmt* st)
{
    packSqlite(st, slot);
    store(slot);
}

void RowStore::packSqlite(sqlite3_stmt* st, int slot)
{
    m_scratch.assign(bitmapBytes(m_types.size()), 0);
    const auto setNull = [&](int c) { m_scratch[size_t(c / 8)] |= char(1 << (c % 8)); };
    for (int c = 0; c < int(m_types.size()); ++c) {
        const bool null = sqlite3_column_type(st, c) == SQLITE_NULL;
        if (c == m_apartColumn) {
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const QString text =
                null ? QString() : QString::fromUtf8(s, sqlite3_column_bytes(st, c));
            m_apart.set(slot, text, null);
            continue;
        }
        if (null) {
            setNull(c);
            continue;
        }
        switch (m_types[size_t(c)]) {
        case ColumnType::Text:
        case ColumnType::Memo: {
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            putUtf8(m_scratch, s, sqlite3_column_bytes(st, c));
            break;
        }
        case ColumnType::Counter:
        case ColumnType::Integer:
            putRaw<qint32>(m_scratch, qint32(sqlite3_column_int64(st, c)));
            break;
        case ColumnType::Currency:
            putRaw<qint64>(m_scratch, sqlite3_column_int64(st, c));
            break;
        case ColumnType::Double:
            putRaw<double>(m_scratch, sqlite3_column_double(st, c));
            break;
        case ColumnType::Boolean:
            m_scratch.push_back(char(sqlite3_column_int64(st, c) ? 1 : 0));
            break;
        case ColumnType::DateTime: {
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const int n = sqlite3_column_bytes(st, c);
            qint64 ms = 0;
            if (fullStoredDate(s, n, ms)) {
                putRaw<qint64>(m_scratch, ms);
                break;
            }
            const QDateTime dt = values::parseStoredDateTime(QString::fromLatin1(s, n));
            if (dt.isValid())
                putRaw<qint64>(m_scratch, dt.toMSecsSinceEpoch());
            else
                setNull(c);
            break;
        }
        }
    }
}

namespace {

// PostgreSQL's type numbers (pg_type.oid) of what the tables hold.
constexpr Oid kBool = 16, kInt4 = 23, kText = 25, kFloat8 = 701, kBpchar = 1042,
              kVarchar = 1043, kTimestamp = 1114, kNumeric = 1700;

bool pgTypeFits(ColumnType t, Oid oid)
{
    switch (t) {
    case ColumnType::Counter:
    case ColumnType::Integer: return oid == kInt4;
    case ColumnType::Text:
    case ColumnType::Memo: return oid == kText || oid == kVarchar || oid == kBpchar;
    case ColumnType::DateTime: return oid == kTimestamp;
    case ColumnType::Currency: return oid == kNumeric;
    case ColumnType::Double: return oid == kFloat8;
    case ColumnType::Boolean: return oid == kBool;
    }
    return false;
}

// Binary values are big-endian.
template <typename T> T bigEndian(const char* p)
{
    using U = std::conditional_t<sizeof(T) == 2, quint16,
                                 std::conditional_t<sizeof(T) == 4, quint32, quint64>>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u = U(u << 8) | static_cast<unsigned char>(p[i]);
    T v;
    std::memcpy(&v, &u, sizeof(T));
    return v;
}

// A binary numeric as its decimal text, as PostgreSQL prints it ("NaN", "Infinity" too).
QString numericText(const char* p, int n)
{
    if (n < 8)
        return QStringLiteral("NaN");
    const int digits = bigEndian<qint16>(p), weight = bigEndian<qint16>(p + 2);
    const quint16 sign = bigEndian<quint16>(p + 4);
    const int scale = bigEndian<qint16>(p + 6) & 0x3fff;
    if (sign == 0xC000 || n < 8 + 2 * digits)
        return QStringLiteral("NaN");
    if (sign == 0xD000)
        return QStringLiteral("Infinity");
    if (sign == 0xF000)
        return QStringLiteral("-Infinity");
    const auto group = [&](int i) { return i >= 0 && i < digits ? bigEndian<qint16>(p + 8 + 2 * i) : 0; };
    QString out = sign == 0x4000 ? QStringLiteral("-") : QString();
    if (weight < 0)
        out += '0';
    for (int k = weight, i = 0; k >= 0; --k, ++i)
        out += i == 0 ? QString::number(group(i)) : QString::number(group(i)).rightJustified(4, '0');
    if (scale > 0) {
        QString fraction;
        for (int k = -1; int(fraction.size()) < scale; --k)
            fraction += QString::number(group(weight - k)).rightJustified(4, '0');
        out += '.' + fraction.left(scale);
    }
    return out;
}

// A binary numeric as ten-thousandths: exact, straight from its base-10000 digits when they
// fit (below a million million); anything else is read from its text, which also refuses what does not fit.
qint64 numericUnits(const char* p, int n)
{
    if (n >= 8) {
        const int digits = bigEndian<qint16>(p), weight = bigEndian<qint16>(p + 2);
        const quint16 sign = bigEndian<quint16>(p + 4);
        if ((sign == 0 || sign == 0x4000) && n >= 8 + 2 * digits && weight - digits + 2 >= 0
            && weight < 3) {
            qint64 units = 0;
            int i = 0;
            for (int e = weight + 1; e >= 0; --e, ++i)
                units = units * 10000 + (i < digits ? bigEndian<qint16>(p + 8 + 2 * i) : 0);
            return sign == 0x4000 ? -units : units;
        }
    }
    return Money::fromDecimalString(numericText(p, n)).units();
}

// Microseconds since 2000-01-01 as milliseconds since 1970-01-01; false outside the years
// 1 to 9999 (and for infinity), which a stored date never holds.
bool timestampMillis(const char* p, qint64* ms)
{
    const qint64 us = bigEndian<qint64>(p);
    constexpr qint64 kFirst = -63082281600000000LL; // 0001-01-01 from 2000-01-01
    constexpr qint64 kEnd = 252455616000000000LL;   // 10000-01-01 from 2000-01-01
    if (us < kFirst || us >= kEnd)
        return false;
    *ms = (us >= 0 ? us / 1000 : -((-us + 999) / 1000)) + 946684800000LL;
    return true;
}

} // namespace

bool RowStore::readsPostgres(const pg_result* r) const
{
    if (PQnfields(r) != width())
        return false;
    for (int c = 0; c < width(); ++c)
        if (PQfformat(r, c) != 1 || !pgTypeFits(m_types[size_t(c)], PQftype(r, c)))
            return false;
    return true;
}

int RowStore::addFromPostgres(const pg_result* r, int row)
{
    const int slot = int(m_rows.size());
    packPostgres(r, row, slot);
    m_rows.push_back(commit(m_scratch));
    return slot;
}

void RowStore::replaceFromPostgres(int slot, const pg_result* r, int row)
{
    packPostgres(r, row, slot);
    store(slot);
}

void RowStore::packPostgres(const pg_result* r, int row, int slot)
{
    m_scratch.assign(bitmapBytes(m_types.size()), 0);
    const auto setNull = [&](int c) { m_scratch[size_t(c / 8)] |= char(1 << (c % 8)); };
    for (int c = 0; c < int(m_types.size()); ++c) {
        const bool null = PQgetisnull(r, row, c);
        const char* v = null ? nullptr : PQgetvalue(r, row, c);
        const int n = null ? 0 : PQgetlength(r, row, c);
        if (c == m_apartColumn) {
            m_apart.set(slot, null ? QString() : QString::fromUtf8(v, n), null);
            continue;
        }
        if (null) {
            setNull(c);
            continue;
        }
        switch (m_types[size_t(c)]) {
        case ColumnType::Text:
        case ColumnType::Memo:
            putUtf8(m_scratch, v, n);
            break;
        case ColumnType::Counter:
        case ColumnType::Integer:
            putRaw<qint32>(m_scratch, bigEndian<qint32>(v));
            break;
        case ColumnType::Currency:
            putRaw<qint64>(m_scratch, numericUnits(v, n));
            break;
        case ColumnType::Double:
            putRaw<double>(m_scratch, bigEndian<double>(v));
            break;
        case ColumnType::Boolean:
            m_scratch.push_back(char(*v ? 1 : 0));
            break;
        case ColumnType::DateTime: {
            qint64 ms = 0;
            if (timestampMillis(v, &ms))
                putRaw<qint64>(m_scratch, ms);
            else
                setNull(c);
            break;
        }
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
    if (!p)
        return {};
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
        std::memcpy(m_blocks[r.where >> kBlockBits].get() + (r.where & kOffsetMask),
                    text.utf16(), n * sizeof(char16_t));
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
