// Money: a currency value held as a whole number of ten-thousandths (four decimals) in 64 bits.
// Sums are exact; products and percentages are rounded once, to the nearest ten-thousandth,
// halves to the even one. Its texts are the Brazilian ones, whatever the machine's locale.
#pragma once

#include <QString>
#include <QtGlobal>
#include <compare>
#include <limits>
#include <optional>

namespace varko {

class Money
{
public:
    static constexpr qint64 UnitsPerReal = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static constexpr Money max() { return Money(std::numeric_limits<qint64>::max()); }
    static constexpr Money min() { return Money(std::numeric_limits<qint64>::min()); }

    // The value as a double, rounded half to even to four decimals. The double is read as the
    // shortest decimal that gives it back, so 0.00015 becomes 0,0002 and 2.675 stays 2,675.
    // Throws ConversionError for NaN, infinities and values beyond the range.
    static Money fromDouble(double value);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const;
    constexpr bool isZero() const { return m_units == 0; }

    constexpr auto operator<=>(const Money&) const = default;

    // Exact; ConversionError when the result leaves the 64-bit range (also -min()).
    Money operator-() const;
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money& operator+=(Money other);
    Money& operator-=(Money other);

    // value × factor, rounded to the nearest ten-thousandth, halves to the even one.
    //
    // Rounding follows the decimal the caller meant, not the binary approximation of it: a
    // factor that is a double (every quantity and percent of the program is) is taken as the
    // shortest decimal that reads back as that double (0.3 is 3/10, not 0.29999…) and the
    // product is then computed exactly in integers, so 0,0005 × 0.3 = 0,00015 is a true half.
    // A factor with more digits than that exact path can hold (a long double that is not a
    // double, or a double with an extreme exponent) is multiplied in long double; a result
    // within a few units in the last place of a half (relative 2^-60) counts as the half.
    // ConversionError for a NaN or infinite factor or a result beyond the range.
    Money multiplied(long double factor) const;
    // value × percent / 100, rounded as multiplied(): 0,0003 at 150 % is 0,0004.
    Money percentOf(long double percent) const;
    // value + value × percent / 100 with a single rounding at the end: the price with a margin.
    // 0,0001 plus 50 % is 0,00015, so 0,0002. Not the same as *this + percentOf(percent),
    // which rounds the percentage first (0,0001 + 0,0000 = 0,0001).
    Money plusPercent(long double percent) const;

    // "R$1.234,56", "-R$1,00", "R$0,00": two decimals, rounded half away from zero
    // (11,4885 shows "R$11,49"). A value that rounds to zero shows "R$0,00", never "-R$0,00".
    QString toString() const;
    // The plain number with every significant decimal, for editing: "1234,5", "11,4885",
    // "0", "-1". parse() reads it back to the same value.
    QString toEditText() const;
    // "1234.5678", "-0.5", "12": dot, no grouping, exact; for SQL and storage.
    QString toDecimalString() const;
    // Reads what toDecimalString() and PostgreSQL's numeric(19,4) print: optional sign, digits,
    // optional dot and decimals ("12", "-0.5", "1234.5000"). Decimals beyond the fourth are
    // rounded half to even. ConversionError for anything else or a value beyond the range.
    static Money fromDecimalString(const QString& text);

    // Reads what a user types or a money display shows. Accepted, with blanks around:
    //   optional sign ("-" or "+"), before or after the optional symbol "R$" (blanks allowed
    //   after the symbol): "R$1.234,56", "-R$1,00", "R$ -1,00", "R$ 1.234,56";
    //   digits with "," as the decimal separator: "1234,5", "-0,5", ",5", "1234";
    //   "." only as a thousands separator between proper groups of three: "1.234.567,89".
    // More than four decimals are rounded half to even to four ("0,00005" is 0,0000).
    // Refused (ConversionError, with the text in the message): empty text, letters, a second
    // comma, a comma without decimals after it ("1,"), misplaced groups ("1.23,4", "1234.5"),
    // and values beyond ±922.337.203.685.477,5807.
    static Money parse(const QString& text);
    static std::optional<Money> tryParse(const QString& text);

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}

    qint64 m_units = 0;
};

} // namespace varko
