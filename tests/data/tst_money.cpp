// Money: exact sums, rounding of products and percentages, texts and parsing.
#include "data/DatabaseError.h"
#include "data/Money.h"

#include <QTest>

using varko::ConversionError;
using varko::Money;

namespace {

// Checks money held as a whole count of ten-thousandths in a qint64, so 10,0000 is 100000 units.
// The test tables give amounts as raw units, and units() turns them into Money, which lets a row
// state its expected result without going through the parsing or formatting under test. Two
// rounding rules meet here: sums brought to four decimals send a half to the even unit, while the
// display with two decimals sends it away from zero. Results that do not fit the qint64 must raise
// ConversionError, and for that reason the largest and smallest values return in most of the
// tables.
Money units(qint64 u)
{
    return Money::fromUnits(u);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named like another plus _data fills
// the table for it, and the test then runs once per row. QFETCH finds a column by its name and
// type, so a column and its fetch must change together.
class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void rounding_data();
    void rounding();
    void plusPercent_data();
    void plusPercent();
    void fromDouble_data();
    void fromDouble();
    void arithmeticIsExactAndChecked();
    void display_data();
    void display();
    void parse_data();
    void parse();
    void parseRefuses_data();
    void parseRefuses();
    void decimalString_data();
    void decimalString();
    void decimalStringRefuses_data();
    void decimalStringRefuses();
    void editTextReadsBack_data();
    void editTextReadsBack();
};

// One table for multiplied() and percentOf(): value, how, factor, expected.
// clang-format off
void TestMoney::rounding_data()
{
    // Values are in ten-thousandths. The type of each item in a row must match its column, which
    // is why whole numbers are wrapped in qint64(): a bare literal would be an int and fail the
    // type check.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("factor");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("10,0000 at 115 %") << qint64(100000) << true << 115.0 << qint64(115000);
    // 3 units × 1.5 is 4.5, and the even neighbour is 4. Rounding halves up would give 5, so this
    // row tells the two rules apart, whereas 1.5 in the next row gives 2 under both.
    QTest::newRow("0,0003 at 150 %: half to the even 4") << qint64(3) << true << 150.0 << qint64(4);
    QTest::newRow("0,0001 at 150 %: half to the even 2") << qint64(1) << true << 150.0 << qint64(2);
    QTest::newRow("0,0005 at 50 %: half to 2") << qint64(5) << true << 50.0 << qint64(2);
    QTest::newRow("0,0007 at 50 %: half to 4") << qint64(7) << true << 50.0 << qint64(4);
    // The sign does not change the rule: -4.5 goes to -4 and, in the next row, -2.5 goes to -2.
    // Rounding away from zero would give -5 and -3.
    QTest::newRow("negative half to even") << qint64(-3) << true << 150.0 << qint64(-4);
    QTest::newRow("negative half to even, up") << qint64(-5) << true << 50.0 << qint64(-2);
    QTest::newRow("0,0003 × 1.5") << qint64(3) << false << 1.5 << qint64(4);
    // The factor counts as the decimal it was written as. The double nearest to 0.3 lies just
    // below it, so the raw product falls short of 1.5 and would round to 1; as a decimal half it
    // goes to the even 2.
    QTest::newRow("0,0005 × 0.3: decimal half, binary 1.4999…") << qint64(5) << false << 0.3
                                                                 << qint64(2);
    QTest::newRow("0,0015 × 0.1: decimal half, binary 0.15000…1") << qint64(15) << false << 0.1
                                                                   << qint64(2);
    // The opposite trap: the double nearest to 0.1 lies just above it, so the raw product is
    // slightly more than 2.5 and would round to 3. Taken as an exact half it goes to 2.
    QTest::newRow("0,0025 × 0.1: 0,00025 half to 2") << qint64(25) << false << 0.1 << qint64(2);
    QTest::newRow("0,0035 × 0.1: 0,00035 half to 4") << qint64(35) << false << 0.1 << qint64(4);
    QTest::newRow("just above a half") << qint64(5) << false << 0.30000000000000004 << qint64(2);
    // Treating near halves as halves must not reach this far: 0.4999 of a unit is plainly below
    // the half and gives 0.
    QTest::newRow("just below a half rounds down") << qint64(1) << false << 0.4999 << qint64(0);
    QTest::newRow("10,00 × 2,5 quantity") << qint64(100000) << false << 2.5 << qint64(250000);
    QTest::newRow("11,49 × 0,1") << qint64(114900) << false << 0.1 << qint64(11490);
    QTest::newRow("margin 12,5 %") << qint64(1000000) << true << 12.5 << qint64(125000);
    QTest::newRow("negative margin") << qint64(100000) << true << -15.0 << qint64(-15000);
    QTest::newRow("zero factor") << qint64(123456) << false << 0.0 << qint64(0);
    // The largest qint64, 2^63 - 1, has no exact double; the nearest one is 2^63, which no longer
    // fits. A product taken in double would therefore fail even for a factor of one.
    QTest::newRow("factor one keeps max") << std::numeric_limits<qint64>::max() << false << 1.0
                                           << std::numeric_limits<qint64>::max();
    QTest::newRow("1/3") << qint64(100000) << false << 1.0 / 3.0 << qint64(33333);
}
// clang-format on

void TestMoney::rounding()
{
    QFETCH(qint64, value);
    QFETCH(bool, percent);
    QFETCH(double, factor);
    QFETCH(qint64, expected);
    const Money m = units(value);
    // Both operations share the expected column, because a percentage is the same product divided
    // by 100: 3 units at 150 % and 3 units × 1.5 both give 4.
    QCOMPARE((percent ? m.percentOf(factor) : m.multiplied(factor)).units(), expected);
}

// The price with margin: V + V × P / 100 rounded once.
// clang-format off
void TestMoney::plusPercent_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("10,0000 + 15 %") << qint64(100000) << 15.0 << qint64(115000);
    // Shows the single rounding: 1 + 0.5 is 1.5, which goes to 2. Rounding the margin first would
    // turn 0.5 into 0 and leave 1.
    QTest::newRow("0,0001 + 50 %: 1,5 to 2") << qint64(1) << 50.0 << qint64(2);
    // Here rounding twice would err upwards: the margin 1.5 would become 2 and the total 5, while
    // 4.5 rounded once gives 4.
    QTest::newRow("0,0003 + 50 %: 4,5 to 4") << qint64(3) << 50.0 << qint64(4);
    QTest::newRow("100 + 0 %") << qint64(1000000) << 0.0 << qint64(1000000);
    QTest::newRow("100 - 10 %") << qint64(1000000) << -10.0 << qint64(900000);
    // A discount follows the same path: 1 - 0.5 is 0.5, rounded to the even 0. Rounding the
    // discount by itself would leave the price at 1.
    QTest::newRow("0,0001 - 50 %: 0,5 to 0") << qint64(1) << -50.0 << qint64(0);
    QTest::newRow("19,99 + 7 %") << qint64(199900) << 7.0 << qint64(213893);
}
// clang-format on

void TestMoney::plusPercent()
{
    QFETCH(qint64, value);
    QFETCH(double, percent);
    QFETCH(qint64, expected);
    QCOMPARE(units(value).plusPercent(percent).units(), expected);
}

// clang-format off
void TestMoney::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("whole") << 12.0 << qint64(120000);
    QTest::newRow("four decimals") << 11.4885 << qint64(114885);
    // 0.00015 is 1.5 units and goes to 2; 0.00025 in the next row is 2.5 units and also goes to 2.
    // Together they pin half to even on the written decimal.
    QTest::newRow("0.00015 half to even 2") << 0.00015 << qint64(2);
    QTest::newRow("0.00025 half to even 2") << 0.00025 << qint64(2);
    QTest::newRow("2.675 stays") << 2.675 << qint64(26750);
    QTest::newRow("negative") << -0.5 << qint64(-5000);
    // A value far below one unit becomes zero and is not refused; only values too large or not
    // finite raise the error, as the arithmetic test checks.
    QTest::newRow("tiny") << 1e-300 << qint64(0);
}
// clang-format on

void TestMoney::fromDouble()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    const Money m = Money::fromDouble(value);
    QCOMPARE(m.units(), expected);
    // Going out to double and back must give the same amount for these rows. Near the ends of the
    // range a double has too few digits to promise that.
    QCOMPARE(Money::fromDouble(m.toDouble()), m);
}

// Has no table, so it runs once and works through its cases in order.
void TestMoney::arithmeticIsExactAndChecked()
{
    const Money max = Money::max();
    const Money min = Money::min();
    QCOMPARE(max.units(), std::numeric_limits<qint64>::max());
    QCOMPARE(min.units(), std::numeric_limits<qint64>::min());

    Money total = units(1);
    total += units(2);
    total -= units(10);
    QCOMPARE(total, units(-7));
    QCOMPARE(-total, units(7));
    // The negative side reaches one unit further than the positive one, so the two limits add up
    // to -1 and not to zero.
    QCOMPARE(max + min, units(-1));
    QCOMPARE(max - max, Money());
    QVERIFY(Money().isZero());
    QVERIFY(units(-1) < Money());
    QVERIFY(units(3) > units(2));

    // 0.1 + 0.2 is exactly 0.3 in ten-thousandths
    QCOMPARE(Money::parse("0,1") + Money::parse("0,2"), Money::parse("0,3"));

    // a long double factor that is no double is multiplied in long double; 0,0010 × 1.15 is
    // the half 11,5 ten-thousandths there too, whichever side of it the binary product falls
    QCOMPARE(units(10).multiplied(1.15L).units(), 12);
    QCOMPARE(units(30).multiplied(1.15L).units(), 34); // 34,5 to the even 34
    QCOMPARE(units(100000).multiplied(1.15L).units(), 115000);
    // 10 units at just under 115 % is a hair below 11.5. A strict comparison would give 11; the
    // tolerance treats it as the half, which goes to the even 12.
    QCOMPARE(units(10).percentOf(115.0L - 1e-17L).units(), 12); // within the tolerance of the half

    QVERIFY_THROWS_EXCEPTION(ConversionError, max + units(1));
    QVERIFY_THROWS_EXCEPTION(ConversionError, min - units(1));
    // The negative of the smallest value would be 2^63, one more than the largest qint64, so even
    // a change of sign needs the range check.
    QVERIFY_THROWS_EXCEPTION(ConversionError, -min);
    Money m = max;
    QVERIFY_THROWS_EXCEPTION(ConversionError, m += units(1));
    QCOMPARE(m, max); // a refused sum leaves the value alone
    QVERIFY_THROWS_EXCEPTION(ConversionError, max.multiplied(2.0));
    QVERIFY_THROWS_EXCEPTION(ConversionError, max.plusPercent(1.0));
    QVERIFY_THROWS_EXCEPTION(ConversionError, units(1).multiplied(1e300));
    QVERIFY_THROWS_EXCEPTION(ConversionError, units(1).multiplied(qQNaN()));
    QVERIFY_THROWS_EXCEPTION(ConversionError, units(1).percentOf(qInf()));
    // 1e15 looks modest, but in ten-thousandths it is 1e19, above the limit of about 9.22e18.
    QVERIFY_THROWS_EXCEPTION(ConversionError, Money::fromDouble(1e15));
    QVERIFY_THROWS_EXCEPTION(ConversionError, Money::fromDouble(qQNaN()));
    // The macro above proves that this sum throws but gives no access to the exception, so it is
    // caught again here to read its message.
    try {
        (void)(max + units(1));
    } catch (const ConversionError& e) {
        QVERIFY(e.message().contains("fora do intervalo"));
    }
}

// clang-format off
void TestMoney::display_data()
{
    // One value, two texts: the display has the symbol, dots between thousands and always two
    // decimals; the edit text has neither symbol nor dots, keeps up to four decimals and drops
    // trailing zeros.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("editText");

    QTest::newRow("zero") << qint64(0) << "R$0,00" << "0";
    QTest::newRow("thousands") << qint64(12345600) << "R$1.234,56" << "1234,56";
    QTest::newRow("one decimal") << qint64(12345000) << "R$1.234,50" << "1234,5";
    QTest::newRow("four decimals round half away") << qint64(114885) << "R$11,49" << "11,4885";
    QTest::newRow("below half") << qint64(114849) << "R$11,48" << "11,4849";
    QTest::newRow("negative") << qint64(-10000) << "-R$1,00" << "-1";
    // -114850 units is exactly -1148.5 cents. Away from zero gives -11,49; half to even, as used
    // for products, would give -11,48.
    QTest::newRow("negative half away") << qint64(-114850) << "-R$11,49" << "-11,485";
    // The minus sign is decided after rounding: -0.49 of a cent shows as zero without a sign,
    // while the edit text still carries the exact negative value.
    QTest::newRow("negative rounds to zero") << qint64(-49) << "R$0,00" << "-0,0049";
    QTest::newRow("hundreds") << qint64(9999900) << "R$999,99" << "999,99";
    QTest::newRow("million") << qint64(10000000000) << "R$1.000.000,00" << "1000000";
    QTest::newRow("max") << std::numeric_limits<qint64>::max() << "R$922.337.203.685.477,58"
                         << "922337203685477,5807";
    // The magnitude of the smallest value does not fit a qint64, so formatting cannot simply
    // negate the number and print its digits.
    QTest::newRow("min") << std::numeric_limits<qint64>::min() << "-R$922.337.203.685.477,58"
                         << "-922337203685477,5808";
}
// clang-format on

void TestMoney::display()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QFETCH(QString, editText);
    QCOMPARE(units(value).toString(), text);
    QCOMPARE(units(value).toEditText(), editText);
}

// clang-format off
void TestMoney::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("display") << "R$1.000,00" << qint64(10000000);
    QTest::newRow("display with cents") << "R$1.234,56" << qint64(12345600);
    QTest::newRow("blank after symbol") << "R$ 1.234,56" << qint64(12345600);
    QTest::newRow("negative display") << "-R$1,00" << qint64(-10000);
    QTest::newRow("sign after symbol") << "R$ -1,00" << qint64(-10000);
    QTest::newRow("zero display") << "R$0,00" << qint64(0);
    QTest::newRow("plain") << "1234,5" << qint64(12345000);
    QTest::newRow("grouped") << "1.234,56" << qint64(12345600);
    QTest::newRow("grouped whole") << "1.234.567" << qint64(12345670000);
    QTest::newRow("whole") << "1234" << qint64(12340000);
    QTest::newRow("negative half") << "-0,5" << qint64(-5000);
    QTest::newRow("plus sign") << "+2" << qint64(20000);
    // The whole part may be left out before a comma, but a comma must have decimals after it: "1,"
    // is among the refused texts.
    QTest::newRow("no whole digits") << ",5" << qint64(5000);
    QTest::newRow("surrounding blanks") << "  12,34 \t" << qint64(123400);
    QTest::newRow("four decimals") << "11,4885" << qint64(114885);
    QTest::newRow("fifth decimal half to even, down") << "0,00005" << qint64(0);
    // Digits past the fourth are rounded, not refused. This is 1.5 units, going to the even 2;
    // 0,00005 is 0.5 and goes to 0, while 0,000051 is past the half and gives 1.
    QTest::newRow("fifth decimal half to even, up") << "0,00015" << qint64(2);
    QTest::newRow("beyond half") << "0,000051" << qint64(1);
    QTest::newRow("negative fifth decimal") << "-0,00015" << qint64(-2);
    QTest::newRow("leading zeros") << "0001,5" << qint64(15000);
    QTest::newRow("max") << "922.337.203.685.477,5807" << std::numeric_limits<qint64>::max();
    // Without its sign this number is one unit above the largest value, so the sign has to be
    // taken into account before the range is judged.
    QTest::newRow("min") << "-922337203685477,5808" << std::numeric_limits<qint64>::min();
}
// clang-format on

void TestMoney::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(Money::parse(text).units(), expected);
    QCOMPARE(Money::tryParse(text), std::optional(units(expected)));
}

// clang-format off
void TestMoney::parseRefuses_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("letters") << "abc";
    QTest::newRow("two commas") << "1,2,3";
    QTest::newRow("trailing letter") << "12a";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("misplaced group") << "1.23,4";
    // A dot only ever separates groups of three digits. Reading it as a decimal point would make
    // "1.234" ambiguous between a thousand and a little over one.
    QTest::newRow("dot as decimal") << "1234.5";
    QTest::newRow("group too long") << "1.2345";
    QTest::newRow("empty group") << "1..234";
    QTest::newRow("leading dot") << ".234";
    QTest::newRow("comma without decimals") << "1,";
    QTest::newRow("symbol alone") << "R$";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("two signs") << "-R$-1";
    QTest::newRow("blank inside number") << "1 234";
    QTest::newRow("20 digits") << "12345678901234567890";
    QTest::newRow("just beyond max") << "922337203685477,5808";
    QTest::newRow("just beyond min") << "-922337203685477,5809";
    // The amount is half a unit above the maximum. The last unit digit 7 is odd, so half to even
    // moves up to 5808, which is out of range; the check must come after rounding.
    QTest::newRow("fifth decimal pushes beyond max") << "922337203685477,58075";
}
// clang-format on

void TestMoney::parseRefuses()
{
    QFETCH(QString, text);
    QVERIFY(!Money::tryParse(text));
    try {
        Money::parse(text);
        // Reached only when parse() returned normally; QFAIL records the failure and leaves the
        // test function.
        QFAIL("parse accepted the text");
    } catch (const ConversionError& e) {
        // The message must quote what was typed, compared here without its outer blanks.
        QVERIFY2(e.message().contains(text.trimmed()), qPrintable(e.message()));
    }
}

// clang-format off
void TestMoney::decimalString_data()
{
    // This form uses a dot for the decimals and no grouping. The text read and the text written
    // are separate columns because writing drops trailing zeros: "1234.5000" comes back as
    // "1234.5".
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("written");

    QTest::newRow("four decimals") << "1234.5678" << qint64(12345678) << "1234.5678";
    QTest::newRow("numeric(19,4) trailing zeros") << "1234.5000" << qint64(12345000) << "1234.5";
    QTest::newRow("negative") << "-0.5" << qint64(-5000) << "-0.5";
    QTest::newRow("whole") << "12" << qint64(120000) << "12";
    QTest::newRow("zero") << "0.0000" << qint64(0) << "0";
    QTest::newRow("small") << "0.0001" << qint64(1) << "0.0001";
    QTest::newRow("max") << "922337203685477.5807" << std::numeric_limits<qint64>::max()
                         << "922337203685477.5807";
    QTest::newRow("min") << "-922337203685477.5808" << std::numeric_limits<qint64>::min()
                         << "-922337203685477.5808";
}
// clang-format on

void TestMoney::decimalString()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(QString, written);
    QCOMPARE(Money::fromDecimalString(text).units(), value);
    QCOMPARE(units(value).toDecimalString(), written);
    QCOMPARE(Money::fromDecimalString(written).units(), value);
}

// clang-format off
void TestMoney::decimalStringRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("comma") << "1,5";
    QTest::newRow("grouped") << "1.234.5";
    QTest::newRow("letters") << "1e5";
    QTest::newRow("dot without decimals") << "1.";
    // Stricter than parse(), which accepts ",5": here digits are needed on both sides of the dot.
    QTest::newRow("no whole part") << ".5";
    QTest::newRow("beyond the range") << "922337203685477.5808";
}
// clang-format on

void TestMoney::decimalStringRefuses()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(ConversionError, Money::fromDecimalString(text));
}

// clang-format off
void TestMoney::editTextReadsBack_data()
{
    QTest::addColumn<qint64>("value");
    for (const qint64 v : {qint64(0), qint64(1), qint64(-1), qint64(114885), qint64(-12345000),
                           std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
        QTest::addRow("%lld", static_cast<long long>(v)) << v;
}
// clang-format on

void TestMoney::editTextReadsBack()
{
    QFETCH(qint64, value);
    // The edit text carries all four decimals, so showing a value in a field and reading it again
    // loses nothing, even at both limits.
    QCOMPARE(Money::parse(units(value).toEditText()).units(), value);
    // the display keeps two decimals, rounded half away from zero, and reads back as money
    qint64 cents = value / 100;
    // C++ division truncates towards zero and the remainder keeps the sign, so each direction
    // needs its own test. For 114885, 1148 cents remain with 85 left over, which makes 1149, or
    // 114900 units.
    if (value % 100 >= 50)
        ++cents;
    else if (value % 100 <= -50)
        --cents;
    QCOMPARE(Money::parse(units(value).toString()).units(), cents * 100);
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
