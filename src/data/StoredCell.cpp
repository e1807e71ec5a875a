/*
 * Turns the bytes and numbers read from a database into StoredCell values and those cells into
 * QVariants. The cell makers share one pattern: a cheap exact test takes the common case, a slower
 * check the rest, and what passes neither becomes a misfit holding its text and a reason. A cell
 * made by utf8Text points into the caller's buffer, so toVariant, which copies those bytes into a
 * QString, has to run while that buffer still stands.
 */
#include "data/StoredCell.h"

#include <QDateTime>
#include <cstring>
#include <limits>

#include "data/Values.h"

namespace varko::cells {

const char* const kInvalidUtf8 = "texto que não é UTF-8 válido";
const char* const kBinaryInText = "dados binários numa coluna de texto";

QVariant toVariant(const StoredCell& c, ColumnType type)
{
    switch (c.kind) {
    case StoredCell::Kind::Null:
        return {};
    case StoredCell::Kind::Integer:
        // Currency keeps its 64 bits; Counter and Integer cells come down to int, which loses
        // nothing for a cell made by int32Cell.
        if (type == ColumnType::Currency)
            return qlonglong(c.integer);
        return int(c.integer);
    case StoredCell::Kind::Real:
        return c.real;
    case StoredCell::Kind::Boolean:
        return c.integer != 0;
    case StoredCell::Kind::Text:
        return QString::fromUtf8(c.text, c.size);
    case StoredCell::Kind::DateTime:
        return QDateTime::fromMSecsSinceEpoch(c.integer, Qt::UTC);
    case StoredCell::Kind::Misfit:
        return c.stored;
    }
    return {};
}

namespace {

// How many bytes from the start are plain ASCII, eight at a time.
qsizetype asciiPrefix(const unsigned char* p, qsizetype n)
{
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        // memcpy reads the word from an unaligned address without breaking alignment or aliasing
        // rules. A set top bit in one of the eight bytes ends the fast loop, and the byte loop
        // below finds exactly which one.
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

bool validUtf8From(const unsigned char* p, qsizetype i, qsizetype n)
{
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int follow = 0;
        quint32 cp = 0, min = 0;
        // The lead byte gives the count of following bytes and `min`, the smallest code point that
        // needs that length. C0 80 decodes to 0, below 0x80, so it fails later as an overlong
        // form.
        if ((b & 0xE0) == 0xC0) {
            follow = 1;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            follow = 2;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            follow = 3;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The last following byte must lie inside the buffer: E2 82 with n = 2 gives 0 + 2 >= 2
        // and is refused before p[2] is read.
        if (i + follow >= n)
            return false;
        for (int k = 1; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

} // namespace

bool validUtf8(const char* s, qsizetype n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    return validUtf8From(p, asciiPrefix(p, n), n);
}

void utf8Text(StoredCell& out, const char* s, int n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const qsizetype ascii = asciiPrefix(p, n);
    if (ascii == n)
        out.setText(s, n, true);
    else if (validUtf8From(p, ascii, n))
        out.setText(s, n);
    else
        out.setMisfit(QString::fromUtf8(s, n), kInvalidUtf8);
}

bool fullStoredDate(const char* s, int n, qint64& ms)
{
    // The length is tested first, so the fixed positions read after it exist.
    if (n != 23 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != '.')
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
    if (y == 0 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0) ||
        h > 23 || mi > 59 || sec > 59)
        return false;
    // Days from the civil date (proleptic Gregorian, as QDate counts them).
    y -= m <= 2;
    // The year is counted from March, which puts the leap day last. For 1970-01-01, y becomes
    // 1969, era 4, yoe 369, doy 306 and doe 135080, so days = 584388 + 135080 - 719468 = 0, the
    // epoch.
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    ms = ((days * 86400 + h * 3600 + mi * 60 + sec) * 1000) + num(20, 3);
    return true;
}

void storedDateText(StoredCell& out, const char* s, int n)
{
    qint64 ms = 0;
    if (fullStoredDate(s, n, ms)) {
        out.setDateTime(ms);
        return;
    }
    const QString text = QString::fromUtf8(s, n);
    const QDateTime dt = values::parseStoredDateTime(text);
    if (dt.isValid())
        out.setDateTime(dt.toMSecsSinceEpoch());
    else
        out.setMisfit(text, "texto que não é uma data");
}

void int32Cell(StoredCell& out, qint64 v)
{
    // 2147483647 is kept as an integer; 2147483648 becomes a misfit with the text "2147483648".
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
        out.setInteger(v);
    else
        out.setMisfit(QString::number(v), "número fora do intervalo da coluna");
}

} // namespace varko::cells
