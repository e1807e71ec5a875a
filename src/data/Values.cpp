/*
 * Turns filter literals and stored date texts into the in-memory values of a column, and compares
 * such values. Both comparisons settle nulls first, taking an invalid QVariant and a null one
 * alike, so the conversions below them see real values. A literal that does not fit its column
 * ends in a DatabaseError whose message is the literal itself.
 */
#include "data/Values.h"

#include "data/Collation.h"
#include "data/DatabaseError.h"
#include "data/Money.h"

namespace varko::values {

using T = ColumnType;

QVariant fromFilterLiteral(const ColumnDef& c, const QString& literal)
{
    // Declared to return a QVariant, though it always throws, so that it can stand in the
    // conditional expressions below.
    const auto bad = [&]() -> QVariant { throw DatabaseError(literal); };
    switch (c.type) {
    case T::Counter:
    case T::Integer: {
        bool ok = false;
        const int v = literal.toInt(&ok);
        // toInt also fails on an empty literal and on a number outside the range of int.
        return ok ? QVariant(v) : bad();
    }
    case T::Double: {
        bool ok = false;
        const double v = literal.toDouble(&ok);
        return ok ? QVariant(v) : bad();
    }
    case T::Currency:
        try {
            return Money::fromDecimalString(literal).units();
        } catch (const DatabaseError&) {
            // Replaces the Money error with one that carries the literal, like the other types.
            return bad();
        }
    case T::Boolean:
        if (literal.compare("True", Qt::CaseInsensitive) == 0 || literal == "1")
            return true;
        if (literal.compare("False", Qt::CaseInsensitive) == 0 || literal == "0")
            return false;
        return bad();
    case T::DateTime: {
        const QDateTime dt = parseStoredDateTime(literal);
        return dt.isValid() ? QVariant(dt) : bad();
    }
    case T::Text:
        // The size is counted in UTF-16 units, as QString counts.
        if (literal.size() > c.size)
            return bad();
        return literal;
    case T::Memo:
        return literal;
    }
    return bad();
}

bool equal(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    // When either side is text both are compared as text, so the number 5 equals "5". The match is
    // exact, letter case included, with no collator.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

int compare(ColumnType t, const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (t) {
    case T::Text:
    case T::Memo:
        return ptBrCompare(a.toString(), b.toString());
    case T::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case T::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case T::Boolean:
        return int(a.toBool()) - int(b.toBool());
    default: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        // Compared rather than subtracted, since the difference of two large Currency values could
        // overflow.
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    }
}

namespace {
// Only ever sets `ok` to false, so one flag can gather the result of several calls. It checks the
// end of the text itself.
int digits(QStringView s, qsizetype pos, int n, bool& ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (pos + i >= s.size() || !s[pos + i].isDigit()) {
            ok = false;
            return 0;
        }
        v = v * 10 + s[pos + i].digitValue();
    }
    return v;
}
} // namespace

QDateTime parseStoredDateTime(QStringView s)
{
    // yyyy-MM-dd, optionally followed by 'T' or ' ' and hh:mm[:ss[.zzz]]
    bool ok = true;
    // The length is tested first, so the fixed positions below exist.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-')
        return {};
    const int y = digits(s, 0, 4, ok), mo = digits(s, 5, 2, ok), d = digits(s, 8, 2, ok);
    int h = 0, mi = 0, sec = 0, ms = 0;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || s.size() < 16 || s[13] != ':')
            return {};
        h = digits(s, 11, 2, ok);
        mi = digits(s, 14, 2, ok);
        // Seconds and milliseconds stay 0 when absent: "2024-03-05 14:30" is read as 14:30:00.000.
        if (s.size() >= 19 && s[16] == ':')
            sec = digits(s, 17, 2, ok);
        if (s.size() >= 23 && s[19] == '.')
            ms = digits(s, 20, 3, ok);
    }
    if (!ok)
        return {};
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    // Digits alone are not enough: 2024-02-30 passes the reading above and is refused here.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// Writes the date and time as they stand, without any zone conversion, in a form
// parseStoredDateTime reads back to the millisecond: 9:07 on 5 March 2024 gives
// "2024-03-05T09:07:00.000". With the fixed widths, four-digit years sort as text in date order.
QString storedDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second(), t.msec());
}

} // namespace varko::values
