// Brazilian date, time and number texts by our own tables and rules.
#include "data/Formats.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace varko {

namespace {

// Monday comes first to match QDate::dayOfWeek(), which counts from 1 for Monday to 7 for Sunday;
// longDate subtracts 1 to index it.
const char16_t* const WeekdayNames[] = {u"segunda-feira", u"terça-feira", u"quarta-feira",
                                        u"quinta-feira",  u"sexta-feira", u"sábado",
                                        u"domingo"};

const char16_t* const MonthNames[] = {u"janeiro",  u"fevereiro", u"março",    u"abril",
                                      u"maio",     u"junho",     u"julho",    u"agosto",
                                      u"setembro", u"outubro",   u"novembro", u"dezembro"};

QString twoDigits(int n)
{
    // Pads to two places with zeros, so 5 gives "05"; the width is a minimum and cuts nothing.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The year of a two-digit year: the one of the 100 years ending 20 after today's year.
int windowedYear(int twoDigitYear, const QDate& today)
{
    // With today in 2026 the window ends in 2046. 46 gives 2000 + 46 = 2046 and stays; 47 gives
    // 2047, past the end, and drops to 1947.
    const int last = today.year() + 20;
    int year = last - last % 100 + twoDigitYear;
    if (year > last)
        year -= 100;
    return year;
}

bool isBlankOr(QChar c, QStringView others)
{
    return c.isSpace() || c == QLatin1Char('_') || others.contains(c);
}

bool onlyBlanksAnd(QStringView text, QStringView others)
{
    // An empty text passes, which lets parseDateTimeText treat a date with nothing after it as
    // having no time.
    for (QChar c : text)
        if (!isBlankOr(c, others))
            return false;
    return true;
}

} // namespace

QString shortDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1/%2/%3")
        .arg(twoDigits(date.day()), twoDigits(date.month()))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString longTime(const QTime& time)
{
    if (!time.isValid())
        return {};
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(time.hour()), twoDigits(time.minute()), twoDigits(time.second()));
}

QString longDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1, %2 de %3 de %4")
        .arg(QString::fromUtf16(WeekdayNames[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QString::fromUtf16(MonthNames[date.month() - 1]))
        .arg(date.year());
}

QString dateTimeDisplay(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const QTime time = value.time();
    // Milliseconds are not looked at, so half a second past midnight still shows as the date
    // alone.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return shortDate(value.date());
    return shortDate(value.date()) + QLatin1Char(' ') + longTime(time);
}

bool isBlankDateText(const QString& text)
{
    return onlyBlanksAnd(text, u"/:");
}

ParsedDateTime parseDateTimeText(const QString& text, const QDate& today, TwoDigitYears rule,
                                 const QDate& stored)
{
    // Must come before the pattern match, which would report a blank box as Invalid instead of
    // Empty.
    if (isBlankDateText(text))
        return {DateParse::Empty, {}};
    // Whatever follows the year lands in the fourth group. A three-digit year such as "202"
    // matches as "20" with "2" left over, and is refused below because a time must start with a
    // blank.
    static const QRegularExpression datePattern(
        QStringLiteral(R"(^\s*([0-9]{1,2})\s*/\s*([0-9]{1,2})\s*/\s*([0-9]{4}|[0-9]{2})(.*)$)"));
    static const QRegularExpression timePattern(
        QStringLiteral(R"(^\s+([0-9]{1,2})\s*:\s*([0-9]{2})(?:\s*:\s*([0-9]{2}))?\s*$)"));

    QString normalized = text;
    // Unfilled mask places become blanks, so "1_/12/2026" matches through the blanks allowed
    // beside the slashes.
    normalized.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QRegularExpressionMatch d = datePattern.match(normalized);
    if (!d.hasMatch())
        return {};
    const QString yearText = d.captured(3);
    const int day = d.captured(1).toInt();
    const int month = d.captured(2).toInt();
    int year = yearText.toInt();
    if (yearText.size() == 2) {
        const QDate now = today.isValid() ? today : QDate::currentDate();
        // Tried before either rule: a stored year of 1926 and a typed "26" keep 1926 even though
        // the window would give 2026.
        if (stored.isValid() && stored.year() % 100 == year)
            year = stored.year();
        else if (rule == TwoDigitYears::Window)
            year = windowedYear(year, now);
        else {
            // On 22/12/2026, "40" first gives 2040, past this year, and falls to 1940. "26" gives
            // 2026 and needs the day compared as well: 25/12 is still ahead, so it becomes 1926.
            year += now.year() - now.year() % 100;
            if (year > now.year())
                year -= 100;
            // Later this year than today: a hundred years back.
            const QDate candidate(year, month, day);
            if (candidate.isValid() && candidate > now)
                year -= 100;
        }
    }
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};

    QTime time(0, 0);
    const QString rest = d.captured(4);
    if (!onlyBlanksAnd(rest, u":")) { // "22/12/2026 __:__" is the date alone
        const QRegularExpressionMatch t = timePattern.match(rest);
        if (!t.hasMatch())
            return {};
        // Seconds are optional and count as 0. The pattern checks only digit counts, so "25:00"
        // gets this far and is refused by the validity test.
        time = QTime(t.captured(1).toInt(), t.captured(2).toInt(),
                     t.hasCaptured(3) ? t.captured(3).toInt() : 0);
        if (!time.isValid())
            return {};
    }
    return {DateParse::Ok, QDateTime(date, time, Qt::UTC)};
}

std::optional<QDateTime> parseDateTime(const QString& text, const QDate& today)
{
    // Uses the default window rule and no stored date; empty and invalid texts both end as
    // nullopt.
    ParsedDateTime parsed = parseDateTimeText(text, today);
    if (parsed.status != DateParse::Ok)
        return std::nullopt;
    return parsed.value;
}

std::optional<QDate> parseShortDate(const QString& text, const QDate& today)
{
    // A time part, even "00:00", is not a date alone.
    if (text.contains(QLatin1Char(':')) && !onlyBlanksAnd(text.mid(text.indexOf(':')), u":"))
        return std::nullopt;
    // An unfilled time such as "22/12/2026 __:__" gets past the colon test above and gives its
    // date.
    const ParsedDateTime parsed = parseDateTimeText(text, today);
    if (parsed.status != DateParse::Ok)
        return std::nullopt;
    return parsed.value.date();
}

QString formatInteger(qint64 value, const QString& displayFormat)
{
    int minimumDigits = 0;
    for (QChar c : displayFormat) {
        // Counts zeros for the minimum width. The first character other than "0" or "#" abandons
        // the format and returns the plain number.
        if (c == QLatin1Char('0'))
            ++minimumDigits;
        else if (c != QLatin1Char('#'))
            return QString::number(value);
    }
    // Negated as unsigned because the lowest qint64 has no positive counterpart and negating it as
    // signed would overflow.
    const quint64 magnitude =
        value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString digits = QString::number(magnitude);
    // Padding goes on before the sign, so -12 with "00000" becomes "00012" and then "-00012".
    if (digits.size() < minimumDigits)
        digits.prepend(QString(minimumDigits - digits.size(), QLatin1Char('0')));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString formatDouble(double value)
{
    if (!std::isfinite(value))
        return {};
    // Negative zero compares equal to 0, so it is caught here and shows no minus sign.
    if (value == 0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

std::optional<double> parseDouble(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[+-]?(?:(?:[0-9]{1,3}(?:\.[0-9]{3})+|[0-9]+)(?:,[0-9]*)?|,[0-9]+))"
                       R"((?:[eE][+-]?[0-9]+)?$)"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    // The pattern admits only ASCII, so nothing is lost here. Grouping dots must go before the
    // comma becomes a dot: "1.234,5" turns into "1234,5" and then "1234.5".
    QByteArray latin = trimmed.toLatin1();
    latin.replace('.', "");
    latin.replace(',', '.');
    const char* begin = latin.constData();
    const char* const end = begin + latin.size();
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over. The
    // pattern guarantees there is a first character to read.
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Requires the whole text to be consumed and the result to fit; "1e400" matches the pattern
    // but fails here as out of range.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace varko
