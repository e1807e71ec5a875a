// The Brazilian date, time and number texts of the program, written by our own rules so that
// they never depend on the machine's locale or on the locale data installed with Qt.
//
// Date-and-time values are wall-clock values without a time zone: the parsers below give them
// Qt::UTC (as the table layer stores them), so that every calendar day has its
// midnight, also the days on which daylight saving time once began at 00:00 in Brazil.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace varko {

// "22/12/2026"; an invalid date gives the empty text.
QString shortDate(const QDate& date);
// "14:03:09"; an invalid time gives the empty text.
QString longTime(const QTime& time);
// "terça-feira, 22 de dezembro de 2026" (day without a leading zero: "1 de março de 2026").
QString longDate(const QDate& date);
// "22/12/2026" when the time of day is 00:00:00, else "22/12/2026 14:03:09"; the date and
// time are shown as the value holds them, in whatever zone it is kept. Invalid: the empty text.
QString dateTimeDisplay(const QDateTime& value);

// Reading a typed date.
//
// Accepted: "dd/mm/yyyy", "d/m/yyyy" and two-digit years "dd/mm/yy", blanks around the text
// and beside the slashes; the date-and-time parser also takes a time part " hh:mm" or
// " hh:mm:ss" after the date. The edit mask's blank character "_" counts as a blank.
// The calendar is checked: "31/02/2026", "29/02/2025" and "00/00/0000" are invalid.
//
// Two-digit years fall into the 100 years that end 20 years after today's year: with today in
// 2026, "46" is 2046 and "47" is 1947, so a due date a few years ahead is still in this
// century. Dates that cannot lie ahead (a birth date) read a two-digit year as the latest
// such date not after today instead: "15/05/40" is 1940 and, on 22/12/2026, "25/12/26" is
// 1926. Either way a two-digit year equal to the last two digits of `stored` (the value the
// box showed) keeps its century, so a date whose year was left as shown keeps it.
//
// A text of nothing but blanks, "_" and the mask's separators ("  /  /    ", "__/__/__")
// holds no date: Empty, which is not the same as Invalid (a half-typed "12/  /  ").
enum class DateParse
{
    Empty,
    Ok,
    Invalid
};

struct ParsedDateTime
{
    DateParse status = DateParse::Invalid;
    QDateTime value; // valid only when status is Ok; in Qt::UTC, 00:00:00 without a time part
};

enum class TwoDigitYears
{
    Window,       // the 100 years ending 20 after today's year
    NotAfterToday // the latest such date not after today
};

// The full answer, Empty and Invalid told apart. `today` sets the two-digit-year window;
// an invalid `today` means the system's current date.
ParsedDateTime parseDateTimeText(const QString& text, const QDate& today,
                                 TwoDigitYears rule = TwoDigitYears::Window,
                                 const QDate& stored = QDate());
// A date with an optional time part; nullopt when the text is empty or invalid.
std::optional<QDateTime> parseDateTime(const QString& text, const QDate& today);
// A date alone (a time part is refused); nullopt when the text is empty or invalid.
std::optional<QDate> parseShortDate(const QString& text, const QDate& today);
// True when the text holds no date at all (only blanks, "_", "/" and ":").
bool isBlankDateText(const QString& text);

// An integer by a field's display format. "00000": at least five digits, zero-padded
// ("00012", "-00012"; a longer number is shown whole, "123456"). The format's "0"s set the
// minimum digit count and "#"s add none, so "#0" shows 5 as "5" and "000" as "005". The empty
// format, or any other, shows the plain number.
QString formatInteger(qint64 value, const QString& displayFormat);

// A quantity: the shortest text that reads back as the same double, with a decimal comma and
// no grouping and no exponent: "2,5", "3", "0,1", "-0,25". NaN and infinities: empty text;
// -0 shows "0".
QString formatDouble(double value);
// Reads a quantity by the Brazilian rules: a comma is the decimal separator and a dot groups
// thousands, in groups of three ("1.000" is 1000, "1.234,5" is 1234,5); a dot anywhere else
// ("2.5", "1.00") is refused rather than guessed at. An optional sign, digits with at most
// one comma (",5" and "5," are read), an optional exponent ("1,5e3"), blanks around the text.
// nullopt for the empty text, letters, NaN and results that do not fit a double ("1e400").
std::optional<double> parseDouble(const QString& text);

} // namespace varko
