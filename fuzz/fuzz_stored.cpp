// One stored value through every way the program decodes it: SQLite's codec on a real
// statement, PostgreSQL's binary codec on the same value's binary form, the typed value of
// the generic path, the row store's packing, and the fast readers of dates and numerics
// against the slow ones. Each path must read the same value, or the same misfit.
#include "FuzzInput.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>

#include "data/Money.h"
#include "data/PgCodec.h"
#include "data/RowStore.h"
#include "data/SqliteSession.h"
#include "data/StoredCell.h"
#include "data/Values.h"

using namespace varko;

namespace {

// The first input byte modulo 8 indexes this table, so its length and that divisor must agree.
// Reordering it changes what a saved input tests.
constexpr ColumnType kTypes[] = {ColumnType::Counter,  ColumnType::Text,     ColumnType::Memo,
                                 ColumnType::DateTime, ColumnType::Currency, ColumnType::Integer,
                                 ColumnType::Double,   ColumnType::Boolean};

// One database serves every input. The folder is constructed before the session and so destroyed
// after it, which keeps the file's folder in place while the session is open.
SqliteSession& session()
{
    static QTemporaryDir dir;
    static SqliteSession s(dir.filePath("fuzz.db"), SqliteSession::Mode::Create);
    return s;
}

// The low bytes of v, most significant first; higher bits are dropped, so a negative number cast
// to quint64 comes out in two's complement.
QByteArray bigEndian(quint64 v, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xff);
    return out;
}

// Ten-thousandths as a binary numeric of scale 4, as the server sends money.
QByteArray numericOf(qint64 units)
{
    const bool negative = units < 0;
    // Negating in unsigned arithmetic gives the magnitude of even the smallest qint64, whose
    // signed negation would overflow.
    quint64 u = negative ? 0 - quint64(units) : quint64(units);
    std::vector<quint16> groups; // base 10000, least significant first; the first is the fraction
    while (u > 0) {
        groups.push_back(quint16(u % 10000));
        u /= 10000;
    }
    if (groups.empty())
        groups.push_back(0);
    // The weight is the power of 10000 of the first group sent, and the last group is the
    // fraction. 123456 units (12.3456) give the groups 12 and 3456 with weight 0; 5 units give one
    // group with weight -1.
    const int weight = int(groups.size()) - 2;
    QByteArray out = bigEndian(quint64(groups.size()), 2) + bigEndian(quint16(weight), 2) +
                     bigEndian(negative ? 0x4000 : 0, 2) + bigEndian(4, 2);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        out += bigEndian(*it, 2);
    return out;
}

// Compares only the member that the kind puts in use. Two misfits match by their stored value;
// their reasons are not compared.
bool sameCell(const StoredCell& a, const StoredCell& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case StoredCell::Kind::Null:
        return true;
    case StoredCell::Kind::Real:
        // Bits, not values: 0.0 and -0.0 count as different, and a NaN would equal itself.
        return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    case StoredCell::Kind::Text:
        return a.size == b.size && std::memcmp(a.text, b.text, size_t(a.size)) == 0;
    case StoredCell::Kind::Misfit:
        return a.stored == b.stored;
    default:
        return a.integer == b.integer;
    }
}

// The same value in PostgreSQL's binary form, decoded by its codec.
void throughPostgres(const StoredCell& lite, ColumnType type, const QString& input)
{
    StoredCell pg;
    QByteArray bin;
    unsigned oid = 0;
    switch (lite.kind) {
    case StoredCell::Kind::Integer:
        if (type == ColumnType::Currency) {
            // Units beyond Money's range are skipped, so only amounts that Money can hold are
            // compared.
            if (lite.integer > Money::max().units() || lite.integer < Money::min().units())
                return;
            bin = numericOf(lite.integer);
            oid = pgcodec::kNumeric;
        } else {
            bin = bigEndian(quint64(quint32(qint32(lite.integer))), 4);
            oid = pgcodec::kInt4;
        }
        break;
    case StoredCell::Kind::Real: {
        quint64 bits;
        std::memcpy(&bits, &lite.real, 8);
        bin = bigEndian(bits, 8);
        oid = pgcodec::kFloat8;
        break;
    }
    case StoredCell::Kind::Boolean:
        bin = QByteArray(1, char(lite.integer));
        oid = pgcodec::kBool;
        break;
    case StoredCell::Kind::Text:
        bin = QByteArray(lite.text, lite.size);
        oid = pgcodec::kText;
        break;
    case StoredCell::Kind::DateTime:
        // Milliseconds since 1970 become microseconds since 2000-01-01, the zero of PostgreSQL's
        // timestamps: 946684801000 gives 1000000. Earlier dates come out negative.
        bin = bigEndian(quint64((lite.integer - 946684800000LL) * 1000), 8);
        oid = pgcodec::kTimestamp;
        break;
    default:
        return;
    }
    pgcodec::decode(oid, bin.constData(), int(bin.size()), type, pg);
    if (!sameCell(lite, pg))
        fuzz::broken("PostgreSQL's codec reads the value SQLite's read", input);
}

// Any bytes as a binary numeric and a binary timestamp: the fast readers agree with the
// slow ones wherever the value is well formed.
void fastAgainstSlow(const QByteArray& b, const QString& input)
{
    // The header is four 16-bit fields: group count, weight, sign and scale. The groups follow
    // from byte 8.
    if (b.size() >= 8) {
        const auto group = [&](int at) {
            return qint16(quint16(quint8(b[at]) << 8 | quint8(b[at + 1])));
        };
        const int digits = group(0);
        bool wellFormed = digits >= 0 && b.size() >= 8 + 2 * digits &&
                          (quint16(group(4)) == 0 || quint16(group(4)) == 0x4000) &&
                          (group(6) & 0x3fff) <= 16;
        // wellFormed already includes the size check, so testing it first keeps group() from
        // reading past the end.
        for (int i = 0; wellFormed && i < digits; ++i)
            wellFormed = group(8 + 2 * i) >= 0 && group(8 + 2 * i) <= 9999;
        // As the server writes them: the digits after the point no more than the scale says.
        const int scale = group(6) & 0x3fff, weight = group(2);
        // Three groups with weight 0 leave two after the point. A negative weight also counts the
        // zero groups that are not sent: one group with weight -2 gives 2.
        const int fraction = std::max(0, digits - weight - 1); // groups after the point
        if (wellFormed && digits > 0 && fraction > 0) {
            wellFormed = fraction <= (scale + 3) / 4;
            // The last group may hold more decimals than the scale allows. With scale 2 one group
            // fits and must be a multiple of 100: 1200 passes, 1234 does not.
            static constexpr int kUnit[] = {1, 1000, 100, 10};
            if (wellFormed && fraction == (scale + 3) / 4)
                wellFormed = group(8 + 2 * (digits - 1)) % kUnit[scale % 4] == 0;
        }
        if (wellFormed) {
            StoredCell fast;
            pgcodec::numericUnits(fast, b.constData(), int(b.size()));
            std::optional<qint64> slow;
            // Any exception counts as a refusal and leaves slow empty, to be matched below against
            // a fast result that is not an Integer.
            try {
                slow = Money::fromDecimalString(pgcodec::numericText(b.constData(), int(b.size())))
                           .units();
            } catch (...) {
            }
            if (fast.kind == StoredCell::Kind::Integer && slow && fast.integer != *slow)
                fuzz::broken("a numeric reads the same from its digits and from its text", input);
            if ((fast.kind == StoredCell::Kind::Integer) != slow.has_value())
                fuzz::broken("a numeric fits money by both readers or by neither", input);
        }
    }
    qint64 ms = 0;
    // Only bytes the fast reader accepts are compared; a date that it alone refuses is no failure
    // here.
    if (cells::fullStoredDate(b.constData(), int(b.size()), ms)) {
        const QDateTime slow = values::parseStoredDateTime(QString::fromLatin1(b));
        if (!slow.isValid() || slow.toMSecsSinceEpoch() != ms)
            fuzz::broken("a stored date reads the same by the fast and the slow reader", input);
        if (values::storedDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)).toLatin1() != b)
            fuzz::broken("a stored date is written back as it was read", input);
    }
}

} // namespace

// Byte 0 picks the column type, byte 1 how the value is bound, and the rest is the payload. The
// payload goes to the fast readers directly, then through SQLite as one row whose cell is checked
// against the other paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const ColumnType type = kTypes[data[0] % 8];
    const int storage = data[1] % 5;
    const QByteArray payload = fuzz::bytes(data + 2, size - 2);
    // Hex keeps arbitrary payload bytes readable in a failure message.
    const QString input = QString::fromLatin1(payload.toHex());
    fastAgainstSlow(payload, input);

    QVariant bound;
    QString sql = "SELECT ?";
    qint64 integer = 0;
    double real = 0;
    // Padding with zeros lets a payload shorter than 8 bytes fill the number without reading past
    // its end; a longer one gives its first 8 bytes.
    std::memcpy(&integer, payload.leftJustified(8, '\0').constData(), 8);
    std::memcpy(&real, payload.leftJustified(8, '\0').constData(), 8);
    switch (storage) {
    case 0:
        break;
    case 1:
        bound = qlonglong(integer);
        break;
    case 2:
        if (real != real)
            return 0; // SQLite stores NaN as null
        bound = real;
        break;
    case 3:
        bound = payload;
        // The cast turns the bytes into text without checking them, so malformed UTF-8 reaches the
        // codec as text.
        sql = "SELECT CAST(? AS TEXT)";
        break;
    case 4:
        bound = payload;
        break;
    }
    RowStore store;
    store.reset({type});
    session().read(sql, {bound}, [&](const EngineRow& row) {
        const StoredCell cell = row.cell(0, type);
        const QVariant typed = row.value(0);
        switch (cell.kind) {
        case StoredCell::Kind::Text:
            if (!cells::validUtf8(cell.text, cell.size))
                fuzz::broken("a text read is valid UTF-8", input);
            break;
        case StoredCell::Kind::Integer:
            if (typed.toLongLong() != cell.integer)
                fuzz::broken("an integer reads the same typed and by its column", input);
            // Currency is exempt because its integer counts ten-thousandths and may need more than
            // 32 bits. This must run before throughPostgres, which narrows the others to 32.
            if (type != ColumnType::Currency && cell.integer != qint32(cell.integer))
                fuzz::broken("an integer column holds 32 bits", input);
            break;
        case StoredCell::Kind::Null:
            if (typed.isValid())
                fuzz::broken("a null reads null by both paths", input);
            break;
        case StoredCell::Kind::Misfit:
            if (!cell.reason)
                fuzz::broken("a misfit says why", input);
            break;
        default:
            break;
        }
        throughPostgres(cell, type, input);
        const int slot = store.add(row);
        const QVariant held = store.value(slot, 0);
        const QVariant want = cells::toVariant(cell, type);
        // Validity is compared as well because a null and an empty text both turn into an empty
        // string.
        if (held.isValid() != want.isValid() || held.toString() != want.toString())
            fuzz::broken("the row store gives back what the codec read", input);
        return true;
    });
    return 0;
}
