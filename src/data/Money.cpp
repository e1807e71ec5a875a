// Money arithmetic, rounding and its Brazilian texts.
#include "data/Money.h"

#include "data/DatabaseError.h"

#include <charconv>
#include <cmath>

namespace varko {

namespace {

using Int128 = __int128;

constexpr qint64 MaxUnits = std::numeric_limits<qint64>::max();
constexpr qint64 MinUnits = std::numeric_limits<qint64>::min();

[[noreturn]] void throwOutOfRange()
{
    throw ConversionError(QStringLiteral("Valor monetário fora do intervalo permitido"));
}

[[noreturn]] void throwInvalidText(const QString& text)
{
    throw ConversionError(QStringLiteral("'%1' não é um valor monetário válido").arg(text));
}

// Wide results come back to 64 bits here; the test must come before the cast, which would drop the
// upper bits.
qint64 checkedUnits(Int128 value)
{
    if (value > MaxUnits || value < MinUnits)
        throwOutOfRange();
    return static_cast<qint64>(value);
}

Int128 powerOfTen(int exponent)
{
    Int128 p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= 10;
    return p;
}

// numerator / denominator rounded to the nearest whole number, halves to the even one.
Int128 divideHalfEven(Int128 numerator, Int128 denominator)
{
    // C++ division cuts toward zero. For -15 / 10 it gives -1 and remainder -5, made -2 and 5
    // below; 5 is exactly half and -2 is even, so the result is -2.
    Int128 quotient = numerator / denominator;
    Int128 remainder = numerator % denominator;
    if (remainder < 0) { // make it a floor division
        quotient -= 1;
        remainder += denominator;
    }
    const Int128 twice = remainder * 2;
    if (twice > denominator || (twice == denominator && quotient % 2 != 0))
        quotient += 1;
    return quotient;
}

// A factor as the exact fraction numerator / 10^scale.
struct DecimalFactor
{
    Int128 numerator;
    int scale;
};

// Keeps units × numerator and 10^scale inside 128 bits.
constexpr Int128 MaxNumerator = Int128(10'000'000'000'000'000'000ULL); // 10^19
// 10^38 is the highest power of ten a signed 128-bit number holds.
constexpr int MaxScale = 38;

// The shortest decimal that reads back as the double `factor`, when the factor is a double
// and that decimal fits the exact path.
std::optional<DecimalFactor> decimalOf(long double factor)
{
    // A long double with more precision than a double is turned down here and goes to the long
    // double path in the callers.
    const double asDouble = static_cast<double>(factor);
    if (static_cast<long double>(asDouble) != factor)
        return std::nullopt;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, asDouble, std::chars_format::scientific);
    if (result.ec != std::errc())
        return std::nullopt;
    // "-d.ddde+XX"
    const char* p = buffer;
    const char* const end = result.ptr;
    bool negative = false;
    if (p != end && *p == '-') {
        negative = true;
        ++p;
    }
    Int128 mantissa = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        // Digits are gathered without the point: "1.5e-01" gives 15 with one fraction digit, the
        // exponent becomes -2 and the result is 15 / 10^2.
        mantissa = mantissa * 10 + (*p - '0');
        if (inFraction)
            ++fractionDigits;
    }
    int exponent = 0;
    if (p != end) {
        ++p; // 'e'
        // from_chars takes a minus but no plus, so the plus is stepped over.
        std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
    }
    exponent -= fractionDigits;
    if (negative)
        mantissa = -mantissa;
    if (exponent >= 0) {
        // The shortest decimal of a double has at most 17 digits, so with this limit the product
        // stays below 10^36 and cannot overflow before it is compared.
        if (exponent > 19)
            return std::nullopt;
        const Int128 n = mantissa * powerOfTen(exponent);
        if (n > MaxNumerator || n < -MaxNumerator)
            return std::nullopt;
        return DecimalFactor{n, 0};
    }
    if (-exponent > MaxScale)
        return std::nullopt;
    return DecimalFactor{mantissa, -exponent};
}

// The one rounding of the exact path: 12345 units by 0.5 is 61725 / 10, whose half goes to the
// even 6172.
qint64 roundExact(qint64 units, const DecimalFactor& f)
{
    return checkedUnits(divideHalfEven(Int128(units) * f.numerator, powerOfTen(f.scale)));
}

// The long double fallback. The product of a whole number and a factor that stands for a
// short decimal lands a few units in the last place away from the decimal result, so a
// result that close to a half is taken as the half it stands for.
qint64 roundLongDouble(long double value)
{
    if (!std::isfinite(value))
        throwOutOfRange();
    // floor keeps the fraction from 0 up to 1 for negatives too: -2.5 gives -3 and 0.5, and as -3
    // is odd the result is -2.
    const long double lower = std::floor(value);
    const long double fraction = value - lower;
    const long double tolerance = std::ldexp(std::fabs(value), -60);
    long double rounded = lower;
    if (std::fabs(fraction - 0.5L) <= tolerance) {
        if (std::fmod(lower, 2.0L) != 0)
            rounded = lower + 1;
    } else if (fraction > 0.5L) {
        rounded = lower + 1;
    }
    // 2^63 is exact in long double; the range is [-2^63, 2^63).
    constexpr long double Limit = 9223372036854775808.0L;
    // Tested before the cast, since converting a floating value outside the target's range is
    // undefined.
    if (rounded >= Limit || rounded < -Limit)
        throwOutOfRange();
    return static_cast<qint64>(rounded);
}

// Must run before decimalOf: to_chars writes infinity as letters, which the digit loop there would
// take for digits.
void checkFactor(long double factor)
{
    if (!std::isfinite(factor))
        throw ConversionError(QStringLiteral("Fator inválido para um valor monetário"));
}

// The first group takes what is left over from threes, or three digits when nothing is: "1234567"
// becomes "1.234.567" and "123" gets no point.
QString groupThousands(const QString& digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out += QStringView(digits).left(first);
    for (qsizetype i = first; i < digits.size(); i += 3) {
        out += QLatin1Char('.');
        out += QStringView(digits).mid(i, 3);
    }
    return out;
}

// Negated as unsigned, because the smallest qint64 has no positive counterpart in the signed type.
quint64 magnitude(qint64 units)
{
    return units < 0 ? 0 - static_cast<quint64>(units) : static_cast<quint64>(units);
}

// "-1234,5" or "-1234.5": every significant decimal, none when the value is whole.
QString plainText(qint64 units, QChar decimalSeparator)
{
    const quint64 mag = magnitude(units);
    QString out;
    if (units < 0)
        out += QLatin1Char('-');
    out += QString::number(mag / Money::UnitsPerReal);
    quint64 fraction = mag % Money::UnitsPerReal;
    if (fraction != 0) {
        int digits = 4;
        // Trailing zeros go, leading ones stay through the field width: 500 units become 5 with
        // two digits, "05". The loop ends because the fraction is not zero.
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        out += decimalSeparator;
        out += QStringLiteral("%1").arg(fraction, digits, 10, QLatin1Char('0'));
    }
    return out;
}

// QChar::isDigit() would also accept digits of other scripts, and the arithmetic in composeUnits
// holds only for '0' to '9'.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// The value of sign, whole digits and decimal digits (all ASCII digits already), decimals
// beyond the fourth rounded half to even; nullopt beyond the range.
std::optional<qint64> composeUnits(bool negative, QStringView whole, QStringView decimals)
{
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole = whole.mid(1);
    if (whole.size() > 15) // 922337203685477 is the largest whole part
        return std::nullopt;
    Int128 value = 0;
    for (QChar c : whole)
        value = value * 10 + (c.unicode() - '0');
    for (int i = 0; i < 4; ++i)
        value = value * 10 + (i < decimals.size() ? decimals[i].unicode() - '0' : 0);
    if (decimals.size() > 4) {
        // Half to even on the digits cut off: 12,34565 stays at 123456 units, 12,34575 goes from
        // 123457 to 123458, and 12,345651 goes up because of the digit after the 5.
        const int next = decimals[4].unicode() - '0';
        bool beyondHalf = false;
        for (QChar c : decimals.mid(5))
            if (c != QLatin1Char('0'))
                beyondHalf = true;
        if (next > 5 || (next == 5 && (beyondHalf || value % 2 != 0)))
            value += 1;
    }
    if (negative)
        value = -value;
    if (value > MaxUnits || value < MinUnits)
        return std::nullopt;
    return static_cast<qint64>(value);
}

enum class ParseOutcome
{
    Ok,
    Invalid,
    OutOfRange
};

struct Parsed
{
    ParseOutcome outcome = ParseOutcome::Invalid;
    qint64 units = 0;
};

bool isSign(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('+');
}

// The whole part "1234" or "1.234.567": groups of three after a first group of one to three.
bool validWholePart(QStringView whole)
{
    if (!whole.contains(QLatin1Char('.')))
        return allDigits(whole);
    qsizetype start = 0;
    bool first = true;
    while (true) {
        const qsizetype dot = whole.indexOf(QLatin1Char('.'), start);
        const QStringView group = whole.mid(start, dot < 0 ? -1 : dot - start);
        // "1.234" passes; "1234.567", "12.34" and "1..234" do not. A point is a thousands mark
        // here and not a decimal one.
        if (!allDigits(group) || group.isEmpty() || group.size() > 3 ||
            (!first && group.size() != 3))
            return false;
        if (dot < 0)
            return true;
        first = false;
        start = dot + 1;
    }
}

// Takes an amount as a person writes it: blanks, a sign before or after R$, points between
// thousands and a decimal comma. A failure in form returns the default Parsed, which is Invalid; a
// well-formed number too large is OutOfRange, so that parse() can tell the two apart in its
// message.
Parsed parseDisplayText(const QString& text)
{
    QStringView s = QStringView(text).trimmed();
    const auto skipBlanks = [&s] {
        while (!s.isEmpty() && s.front().isSpace())
            s = s.mid(1);
    };
    bool negative = false;
    bool signSeen = false;
    const auto takeSign = [&] {
        // signSeen lets one sign through: "-R$ 5" and "R$ -5" are both read, while in "-R$ -5" the
        // second sign stays and fails as a digit.
        if (!signSeen && !s.isEmpty() && isSign(s.front())) {
            negative = s.front() == QLatin1Char('-');
            signSeen = true;
            s = s.mid(1);
            skipBlanks();
        }
    };
    takeSign();
    if (s.startsWith(QLatin1String("R$"))) {
        s = s.mid(2);
        skipBlanks();
    }
    takeSign();

    QStringView whole = s;
    QStringView decimals;
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        whole = s.left(comma);
        decimals = s.mid(comma + 1);
        if (decimals.isEmpty() || !allDigits(decimals))
            return {};
    }
    // ",50" is accepted with no whole part; an empty text, or R$ alone, is not.
    if (whole.isEmpty() ? decimals.isEmpty() : !validWholePart(whole))
        return {};
    QString wholeDigits = whole.toString();
    wholeDigits.remove(QLatin1Char('.'));
    const auto units = composeUnits(negative, wholeDigits, decimals);
    if (!units)
        return {ParseOutcome::OutOfRange, 0};
    return {ParseOutcome::Ok, *units};
}

} // namespace

Money Money::fromDouble(double value)
{
    // One real multiplied by the value, so 0.1 goes through its shortest decimal and gives exactly
    // 1000 units.
    return fromUnits(UnitsPerReal).multiplied(value);
}

double Money::toDouble() const
{
    return static_cast<double>(static_cast<long double>(m_units) / UnitsPerReal);
}

Money Money::operator-() const
{
    if (m_units == MinUnits)
        throwOutOfRange();
    return Money(-m_units);
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &sum))
        throwOutOfRange();
    return Money(sum);
}

Money Money::operator-(Money other) const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(m_units, other.m_units, &difference))
        throwOutOfRange();
    return Money(difference);
}

// Goes through operator+, so a sum out of range throws and leaves this amount unchanged.
Money& Money::operator+=(Money other)
{
    *this = *this + other;
    return *this;
}

Money& Money::operator-=(Money other)
{
    *this = *this - other;
    return *this;
}

// Exact when decimalOf can write the factor as a decimal fraction; the other factors take the long
// double path.
Money Money::multiplied(long double factor) const
{
    checkFactor(factor);
    if (const auto f = decimalOf(factor))
        return Money(roundExact(m_units, *f));
    return Money(roundLongDouble(static_cast<long double>(m_units) * factor));
}

Money Money::percentOf(long double percent) const
{
    checkFactor(percent);
    if (auto f = decimalOf(percent); f && f->scale + 2 <= MaxScale) {
        // Two more places divide by 100 without a rounding of their own: 10 % becomes 10 / 10^2.
        f->scale += 2;
        return Money(roundExact(m_units, *f));
    }
    return Money(roundLongDouble(static_cast<long double>(m_units) * percent / 100));
}

Money Money::plusPercent(long double percent) const
{
    checkFactor(percent);
    // The limit holds the power of ten added below to 10^17, well under MaxNumerator. 2.5 % is 25
    // over 10^1, then 25 + 1000 over 10^3, that is 1.025; adding first means that only the total
    // is rounded.
    if (auto f = decimalOf(percent); f && f->scale + 2 <= 17) {
        // 1 + p / 100 as one fraction over 10^(scale + 2)
        f->scale += 2;
        f->numerator += powerOfTen(f->scale);
        if (f->numerator <= MaxNumerator && f->numerator >= -MaxNumerator)
            return Money(roundExact(m_units, *f));
    }
    const long double v = static_cast<long double>(m_units);
    return Money(roundLongDouble(percent * v / 100 + v));
}

QString Money::toString() const
{
    const quint64 cents = (magnitude(m_units) + 50) / 100; // half away from zero
    QString out;
    // An amount that rounds to zero cents loses its sign: -49 units show as R$0,00.
    if (m_units < 0 && cents != 0)
        out += QLatin1Char('-');
    out += QStringLiteral("R$");
    out += groupThousands(QString::number(cents / 100));
    out += QLatin1Char(',');
    out += QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    return out;
}

// The text keeps every decimal, and parse() reads it back to the same amount.
QString Money::toEditText() const
{
    return plainText(m_units, QLatin1Char(','));
}

QString Money::toDecimalString() const
{
    return plainText(m_units, QLatin1Char('.'));
}

Money Money::fromDecimalString(const QString& text)
{
    // Stricter than parse(): no R$, no thousands marks, no blank after the sign, and digits are
    // needed on both sides of a point, so ".5" and "5." are refused.
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && isSign(s.front())) {
        negative = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    QStringView whole = s;
    QStringView decimals;
    if (const qsizetype dot = s.indexOf(QLatin1Char('.')); dot >= 0) {
        whole = s.left(dot);
        decimals = s.mid(dot + 1);
        if (decimals.isEmpty())
            throwInvalidText(text);
    }
    if (whole.isEmpty() || !allDigits(whole) || !allDigits(decimals))
        throwInvalidText(text);
    const auto units = composeUnits(negative, whole, decimals);
    if (!units)
        throwOutOfRange();
    return Money(*units);
}

Money Money::parse(const QString& text)
{
    const Parsed p = parseDisplayText(text);
    switch (p.outcome) {
    case ParseOutcome::Ok:
        break;
    case ParseOutcome::Invalid:
        throwInvalidText(text);
    case ParseOutcome::OutOfRange:
        throw ConversionError(
            QStringLiteral("'%1' está fora do intervalo permitido para valores monetários")
                .arg(text));
    }
    return Money(p.units);
}

std::optional<Money> Money::tryParse(const QString& text)
{
    const Parsed p = parseDisplayText(text);
    if (p.outcome != ParseOutcome::Ok)
        return std::nullopt;
    return Money(p.units);
}

} // namespace varko
