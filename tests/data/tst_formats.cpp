// pt-BR date, time and number texts, independent of the machine's locale.
#include "data/Formats.h"

#include <QLocale>
#include <QTest>

using namespace varko;

// Qt Test calls the private slots in their declared order. A slot named x_data() fills a table
// first, then x() runs once for each row and takes the row's values with QFETCH. initTestCase() is
// called once before the first test.
class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dates_data();
    void dates();
    void longDateNamesEveryMonthAndWeekday();
    void dateTimeDisplay_data();
    void dateTimeDisplay();
    void parseDate_data();
    void parseDate();
    void parseDateKeepsMidnightOfDaylightSavingDays();
    void twoDigitYearWindow_data();
    void twoDigitYearWindow();
    void twoDigitYearNotAfterToday_data();
    void twoDigitYearNotAfterToday();
    void formatInteger_data();
    void formatInteger();
    void formatDouble_data();
    void formatDouble();
    void parseDouble_data();
    void parseDouble();
};

// The default locale is set to one that writes 2.5 and month/day/year. A function that silently
// used QLocale() instead of its own Brazilian rules would then fail here, even on a machine set to
// pt-BR.
void TestFormats::initTestCase()
{
    // Whatever the machine says, the texts stay Brazilian.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// clang-format off
void TestFormats::dates_data()
{
    // Columns must exist before the first row. Each row streams its values in column order, and
    // the names and types here must match the QFETCH calls in dates().
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("longText");

    QTest::newRow("tuesday") << QDate(2026, 12, 22) << "22/12/2026"
                             << "terça-feira, 22 de dezembro de 2026";
    // The short text pads day and month to two digits, the long one does not: 01/03/2025 against
    // "1 de março".
    QTest::newRow("first of march, saturday") << QDate(2025, 3, 1) << "01/03/2025"
                                              << "sábado, 1 de março de 2025";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "29/02/2024"
                              << "quinta-feira, 29 de fevereiro de 2024";
    QTest::newRow("sunday") << QDate(2000, 1, 2) << "02/01/2000" << "domingo, 2 de janeiro de 2000";
    // An invalid date gives empty text in both forms, with no stray separators.
    QTest::newRow("invalid") << QDate() << "" << "";
}
// clang-format on

void TestFormats::dates()
{
    QFETCH(QDate, date);
    QFETCH(QString, shortText);
    QFETCH(QString, longText);
    QCOMPARE(shortDate(date), shortText);
    QCOMPARE(longDate(date), longText);
}

void TestFormats::longDateNamesEveryMonthAndWeekday()
{
    const QStringList months = {"janeiro",  "fevereiro", "março",    "abril",
                                "maio",     "junho",     "julho",    "agosto",
                                "setembro", "outubro",   "novembro", "dezembro"};
    // 05/01/2026 is a Monday
    const QStringList weekdays = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                                  "sexta-feira",   "sábado",      "domingo"};
    // "segunda-feira, 5 de janeiro de 2026" split at " de " gives "segunda-feira, 5", "janeiro"
    // and "2026", so piece 1 is the month. QDate counts months from 1 and the list from 0, hence m
    // - 1.
    for (int m = 1; m <= 12; ++m)
        QCOMPARE(longDate(QDate(2026, m, 5)).section(" de ", 1, 1), months[m - 1]);
    // The days run from 5 to 11 January, one whole week starting on Monday, in the order of the
    // list. The weekday is what stands before the comma.
    for (int d = 0; d < 7; ++d)
        QCOMPARE(longDate(QDate(2026, 1, 5 + d)).section(',', 0, 0), weekdays[d]);
}

// clang-format off
void TestFormats::dateTimeDisplay_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");

    // Exactly 00:00:00 stands for "no time", so the time is left out. A value really meant as
    // midnight therefore looks the same as a plain date.
    QTest::newRow("midnight: date alone")
        << QDateTime(QDate(2026, 12, 22), QTime(0, 0), Qt::UTC) << "22/12/2026";
    QTest::newRow("time of day") << QDateTime(QDate(2026, 12, 22), QTime(14, 3, 9), Qt::UTC)
                                 << "22/12/2026 14:03:09";
    // One second is enough to bring the whole time back, with hours and minutes shown as zeros.
    QTest::newRow("one second past midnight")
        << QDateTime(QDate(2026, 12, 22), QTime(0, 0, 1), Qt::UTC) << "22/12/2026 00:00:01";
    // Hours are shown as the value holds them, without conversion to UTC. Seconds appear even when
    // they are zero.
    QTest::newRow("local time") << QDateTime(QDate(2026, 1, 2), QTime(9, 5)) << "02/01/2026 09:05:00";
    QTest::newRow("invalid") << QDateTime() << "";
}
// clang-format on

void TestFormats::dateTimeDisplay()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, text);
    // The namespace is needed: inside the class the plain name finds the test slot, which takes no
    // argument.
    QCOMPARE(varko::dateTimeDisplay(value), text);
    // The date fills 10 characters and a blank follows, so the time starts at index 11:
    // "22/12/2026 14:03:09" gives "14:03:09". Text of 10 characters means midnight, which
    // longTime() still writes in full.
    if (value.isValid())
        QCOMPARE(longTime(value.time()), text.size() > 10 ? text.mid(11) : "00:00:00");
}

// clang-format off
void TestFormats::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<bool>("dateAlone"); // also read by parseShortDate

    // The status travels through the table as int, so parseDate() casts the parsed status the same
    // way before comparing.
    const auto ok = static_cast<int>(DateParse::Ok);
    const auto invalid = static_cast<int>(DateParse::Invalid);
    const auto empty = static_cast<int>(DateParse::Empty);
    // Expected values are in UTC. QDateTime compares instants, so a parser that returned local
    // time would fail on a machine whose zone differs from UTC.
    const auto at = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
    };

    QTest::newRow("dd/mm/yyyy") << "22/12/2026" << ok << at(2026, 12, 22) << true;
    QTest::newRow("d/m/yyyy") << "1/3/2026" << ok << at(2026, 3, 1) << true;
    // With today in 2026 the two-digit window ends in 2046. 2052 lies beyond it, so 52 becomes
    // 1952.
    QTest::newRow("dd/mm/yy") << "15/03/52" << ok << at(1952, 3, 15) << true;
    QTest::newRow("blanks around") << "  22/12/2026 " << ok << at(2026, 12, 22) << true;
    // An input mask leaves its filler beside a single digit, before or after it. Both a blank and
    // an underscore are skipped within a field.
    QTest::newRow("mask blanks in a field") << " 1/ 3/26" << ok << at(2026, 3, 1) << true;
    QTest::newRow("mask underscores in a field") << "1_/3_/2026" << ok << at(2026, 3, 1) << true;
    QTest::newRow("leap day") << "29/02/2024" << ok << at(2024, 2, 29) << true;
    QTest::newRow("hh:mm") << "22/12/2026 14:03" << ok << at(2026, 12, 22, 14, 3) << false;
    QTest::newRow("hh:mm:ss") << "22/12/2026 14:03:09" << ok << at(2026, 12, 22, 14, 3, 9)
                              << false;
    // A time mask nobody filled in counts as no time: the result is midnight, and parseShortDate()
    // takes the text too.
    QTest::newRow("blank time mask") << "22/12/2026 __:__" << ok << at(2026, 12, 22) << true;

    // A day the calendar lacks is refused, not rolled over to 3 March.
    QTest::newRow("no 31 February") << "31/02/2026" << invalid << QDateTime() << false;
    QTest::newRow("not a leap year") << "29/02/2025" << invalid << QDateTime() << false;
    QTest::newRow("zeros") << "00/00/0000" << invalid << QDateTime() << false;
    QTest::newRow("month 13") << "01/13/2026" << invalid << QDateTime() << false;
    QTest::newRow("three-digit year") << "01/01/202" << invalid << QDateTime() << false;
    // One typed digit is enough to make the text Invalid instead of Empty, so an unfinished date
    // is not mistaken for a field left blank.
    QTest::newRow("half typed") << "12/  /  " << invalid << QDateTime() << false;
    QTest::newRow("letters") << "ab/cd/efgh" << invalid << QDateTime() << false;
    QTest::newRow("dashes") << "22-12-2026" << invalid << QDateTime() << false;
    QTest::newRow("time without blank") << "22/12/202614:03" << invalid << QDateTime() << false;
    QTest::newRow("hour 24") << "22/12/2026 24:00" << invalid << QDateTime() << false;
    QTest::newRow("minute 60") << "22/12/2026 10:60" << invalid << QDateTime() << false;
    QTest::newRow("trailing text") << "22/12/2026 x" << invalid << QDateTime() << false;

    // Empty covers text made of nothing but blanks, underscores and the mask's separators,
    // whatever the length of the mask.
    QTest::newRow("empty") << "" << empty << QDateTime() << false;
    QTest::newRow("blank mask, 4-digit year") << "  /  /    " << empty << QDateTime() << false;
    QTest::newRow("underscore mask") << "__/__/__" << empty << QDateTime() << false;
    QTest::newRow("blank mask with time") << "  /  /     :  " << empty << QDateTime() << false;
}
// clang-format on

void TestFormats::parseDate()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QDateTime, value);
    QFETCH(bool, dateAlone);
    // A fixed today keeps the rows with two-digit years independent of the clock.
    const QDate today(2026, 6, 15);

    const ParsedDateTime parsed = parseDateTimeText(text, today);
    QCOMPARE(static_cast<int>(parsed.status), status);
    // For Invalid and Empty the value must equal a default QDateTime, so no half-read date leaks
    // out.
    QCOMPARE(parsed.value, value);
    // isBlankDateText() has to agree with the parser on every row: true for Empty, false for both
    // Ok and Invalid.
    QCOMPARE(isBlankDateText(text), status == static_cast<int>(DateParse::Empty));

    // parseDateTime() folds Invalid and Empty into one missing value. A caller that must tell them
    // apart needs parseDateTimeText().
    const std::optional<QDateTime> dt = parseDateTime(text, today);
    QCOMPARE(dt.has_value(), status == static_cast<int>(DateParse::Ok));
    if (dt)
        QCOMPARE(*dt, value);

    // parseShortDate() refuses text with a real time instead of dropping it: "22/12/2026 14:03"
    // gives no date.
    const std::optional<QDate> d = parseShortDate(text, today);
    QCOMPARE(d.has_value(), dateAlone);
    if (d)
        QCOMPARE(*d, value.date());
}

// Local midnight does not exist on such a day. A parser building a local QDateTime there would get
// an invalid or shifted value, and dateTimeDisplay() would then no longer show the date alone. UTC
// has no such gap.
void TestFormats::parseDateKeepsMidnightOfDaylightSavingDays()
{
    // In São Paulo the clocks jumped from 00:00 to 01:00 on 04/11/2018.
    const auto parsed = parseDateTime("04/11/2018", QDate(2026, 1, 1));
    QVERIFY(parsed);
    QVERIFY(parsed->isValid());
    QCOMPARE(varko::dateTimeDisplay(*parsed), "04/11/2018");
}

// clang-format off
void TestFormats::twoDigitYearWindow_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");

    // The window is the 100 years that end 20 years after today's year.
    QTest::newRow("this year") << QDate(2026, 6, 15) << "01/01/26" << 2026;
    // 2026 + 20 = 2046 is still inside. The next row's 47 would be 2047, one year too far, so it
    // falls back to 1947.
    QTest::newRow("last of the window") << QDate(2026, 6, 15) << "01/01/46" << 2046;
    QTest::newRow("first of the window") << QDate(2026, 6, 15) << "01/01/47" << 1947;
    QTest::newRow("00") << QDate(2026, 6, 15) << "01/01/00" << 2000;
    QTest::newRow("99") << QDate(2026, 6, 15) << "01/01/99" << 1999;
    // With today in 2090 the window runs from 2011 to 2110, so 10 and 11 land a century apart.
    QTest::newRow("window moves with today") << QDate(2090, 1, 1) << "01/01/10" << 2110;
    QTest::newRow("window moves with today, old") << QDate(2090, 1, 1) << "01/01/11" << 2011;
    // The window is 2001 to 2100 here, so 00 is its last year and not 2000.
    QTest::newRow("window across a century end") << QDate(2080, 1, 1) << "01/01/00" << 2100;
}
// clang-format on

void TestFormats::twoDigitYearWindow()
{
    QFETCH(QDate, today);
    QFETCH(QString, text);
    QFETCH(int, year);
    const auto d = parseShortDate(text, today);
    // QVERIFY leaves the function on failure, so the optional is not read when empty.
    QVERIFY(d);
    QCOMPARE(d->year(), year);
}

// clang-format off
void TestFormats::twoDigitYearNotAfterToday_data()
{
    QTest::addColumn<QString>("text");
    // An invalid stored date means there is no earlier value whose century could be kept.
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<QDate>("date");

    // Today is 22/12/2026. A date that cannot lie ahead: the latest such date not after today.
    QTest::newRow("born 1940") << "15/05/40" << QDate() << QDate(1940, 5, 15);
    // The forward window would read 46 as 2046; here that lies ahead, so it becomes 1946.
    QTest::newRow("born before 1947") << "01/01/46" << QDate() << QDate(1946, 1, 1);
    QTest::newRow("earlier this year") << "01/01/26" << QDate() << QDate(2026, 1, 1);
    QTest::newRow("today") << "22/12/26" << QDate() << QDate(2026, 12, 22);
    // The whole date is compared, not just the year: 25/12/2026 is three days ahead and drops to
    // 1926, while 01/01/26 stays in 2026.
    QTest::newRow("later this year: a hundred years back") << "25/12/26" << QDate()
                                                          << QDate(1926, 12, 25);
    QTest::newRow("00") << "01/01/00" << QDate() << QDate(2000, 1, 1);
    QTest::newRow("99") << "01/01/99" << QDate() << QDate(1999, 1, 1);
    QTest::newRow("four digits as typed") << "01/01/1920" << QDate() << QDate(1920, 1, 1);
    // The year left as shown keeps the stored century; another year does not.
    QTest::newRow("stored 1925 kept") << "02/03/25" << QDate(1925, 3, 1) << QDate(1925, 3, 2);
    // Without a stored date, 25 would give 2025 as well, so the 1925 row above is the one that
    // proves the century is kept. Both rows end in the stored year's two digits and are therefore
    // also run with TwoDigitYears::Window.
    QTest::newRow("stored 2025 kept") << "02/03/25" << QDate(2025, 3, 1) << QDate(2025, 3, 2);
    QTest::newRow("another year than stored") << "02/03/24" << QDate(1925, 3, 1)
                                              << QDate(2024, 3, 2);
}
// clang-format on

void TestFormats::twoDigitYearNotAfterToday()
{
    QFETCH(QString, text);
    QFETCH(QDate, stored);
    QFETCH(QDate, date);
    const QDate today(2026, 12, 22);
    const ParsedDateTime p = parseDateTimeText(text, today, TwoDigitYears::NotAfterToday, stored);
    QCOMPARE(static_cast<int>(p.status), static_cast<int>(DateParse::Ok));
    QCOMPARE(p.value.date(), date);
    // The stored century holds in the forward window too: "15/05/40" shown for 1940.
    if (stored.isValid() && text.endsWith(QString::number(stored.year() % 100)))
        QCOMPARE(parseDateTimeText(text, today, TwoDigitYears::Window, stored).value.date(), date);
}

// clang-format off
void TestFormats::formatInteger_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    QTest::newRow("padded") << qint64(12) << "00000" << "00012";
    QTest::newRow("exact width") << qint64(12345) << "00000" << "12345";
    // The pattern sets a least width; longer numbers are not cut.
    QTest::newRow("longer than the pattern") << qint64(123456) << "00000" << "123456";
    QTest::newRow("zero") << qint64(0) << "00000" << "00000";
    // The sign does not count towards the width: five digits follow the minus.
    QTest::newRow("negative") << qint64(-12) << "00000" << "-00012";
    // This value has no positive counterpart in qint64, so negating it to get its digits would
    // overflow.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "00000"
                            << "-9223372036854775808";
    QTest::newRow("plain") << qint64(12) << "" << "12";
    QTest::newRow("plain negative") << qint64(-7) << "" << "-7";
    // A # adds no padding; only the zeros do.
    QTest::newRow("optional digits") << qint64(5) << "#0" << "5";
    QTest::newRow("three") << qint64(5) << "000" << "005";
}
// clang-format on

void TestFormats::formatInteger()
{
    QFETCH(qint64, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(varko::formatInteger(value, format), text);
}

// clang-format off
void TestFormats::formatDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("half") << 2.5 << "2,5";
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("tenth") << 0.1 << "0,1";
    // The text carries as many digits as are needed to read back the same double: 0.1 needs one,
    // this sum needs seventeen.
    QTest::newRow("sum with binary error") << 0.1 + 0.2 << "0,30000000000000004";
    QTest::newRow("negative") << -0.25 << "-0,25";
    // The sign of negative zero is dropped.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("large, no exponent") << 1e20 << "100000000000000000000";
    QTest::newRow("small, no exponent") << 1e-7 << "0,0000001";
    // NaN and infinity have no text, and parseDouble() refuses their names in turn.
    QTest::newRow("nan") << qQNaN() << "";
    QTest::newRow("infinity") << qInf() << "";
}
// clang-format on

void TestFormats::formatDouble()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(varko::formatDouble(value), text);
    // Text written must read back as the same number. Comparing optionals uses plain equality,
    // without the tolerance QCOMPARE gives two doubles, so a lost last digit fails. Negative zero
    // is expected back as 0.0.
    if (!text.isEmpty())
        QCOMPARE(varko::parseDouble(text), std::optional(value == 0 ? 0.0 : value));
}

// clang-format off
void TestFormats::parseDouble_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::newRow("comma") << "2,5" << true << 2.5;
    // The dot only groups thousands, so this is one thousand and not one.
    QTest::newRow("thousands") << "1.000" << true << 1000.0;
    QTest::newRow("thousands twice") << "1.234.567" << true << 1234567.0;
    QTest::newRow("thousands and comma") << "1.234,5" << true << 1234.5;
    QTest::newRow("negative thousands") << "-12.000,25" << true << -12000.25;
    QTest::newRow("whole") << "3" << true << 3.0;
    QTest::newRow("double zero") << "00" << true << 0.0;
    // Digits may be missing on one side of the comma, but not on both: "," alone is refused below.
    QTest::newRow("leading comma") << ",5" << true << 0.5;
    QTest::newRow("trailing comma") << "5," << true << 5.0;
    QTest::newRow("negative") << "-0,5" << true << -0.5;
    QTest::newRow("plus") << "+1" << true << 1.0;
    QTest::newRow("exponent") << "1,5e3" << true << 1500.0;
    QTest::newRow("blanks around") << " 7 " << true << 7.0;

    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "  " << false << 0.0;
    // A number too large for a double is refused instead of becoming infinity.
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    // Refusing this avoids a silent misreading as 25 when someone types a decimal point.
    QTest::newRow("dot as decimal") << "2.5" << false << 0.0;
    // A group after a dot has exactly three digits, so two or four are refused. The first group
    // has one to three, which rules out "1000.000" below.
    QTest::newRow("short group") << "1.00" << false << 0.0;
    QTest::newRow("long group") << "1.0000" << false << 0.0;
    QTest::newRow("group after comma") << "1,000.5" << false << 0.0;
    QTest::newRow("leading dot") << ".5" << false << 0.0;
    QTest::newRow("group of four first") << "1000.000" << false << 0.0;
    QTest::newRow("two commas") << "1,2,3" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    // Blanks are dropped around the number but not within it.
    QTest::newRow("blank inside") << "1 5" << false << 0.0;
    QTest::newRow("separator alone") << "," << false << 0.0;
    QTest::newRow("trailing letter") << "2,5a" << false << 0.0;
}
// clang-format on

void TestFormats::parseDouble()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> parsed = varko::parseDouble(text);
    QCOMPARE(parsed.has_value(), valid);
    // Rows marked invalid carry 0.0 only to fill the column; it is not compared.
    if (parsed)
        QCOMPARE(*parsed, value);
}

// This main() creates a QCoreApplication, so the test needs no display. The moc output is included
// after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
