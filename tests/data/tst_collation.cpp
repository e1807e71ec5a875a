// The pt-BR collator: the order of real names, its three strengths and prefix search.
#include "data/Collation.h"

#include <QTest>

#include <algorithm>
#include <random>

using namespace varko;

namespace {

// Reduces an int to -1, 0 or 1, so that a comparison can be checked by direction whatever its
// magnitude: 7 gives 1 - 0 = 1 and -3 gives 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Client names in the order a Brazilian reader expects them.
const QStringList SortedNames = {
    "123 Computadores",
    "2M Informática",
    "Ana Julia",
    "Ana Júlia",
    "ana maria",
    "Ana Maria",
    "Ana Maria Braga",
    "Ana Paula",
    "Ana-Maria Lopes",
    "Anabela Ramos",
    "Andre Luiz",
    "André Luiz",
    "Andréa Costa",
    "angela moura",
    "Angela Moura",
    "Ângela Moura",
    "Ângelo Dias",
    "Antônia Reis",
    "Antonio Carlos",
    "Antônio Carlos",
    "Cecília Meireles",
    "Celia Alves",
    "Célia Alves",
    "Claudio Goncalves",
    "Cláudio Gonçalves",
    "Conceicao Silva",
    "Conceição Silva",
    "Gonçalo Dias",
    "Goncalves Filho",
    "Joana D'Arc",
    "Joana Darc",
    "Joao Paulo",
    "João Paulo",
    "JOÃO PAULO",
    "João Pedro",
    "Jose",
    "José",
    "JOSÉ",
    "José da Silva",
    "Josué Batista",
    "Lúcia Helena",
    "Luciana Gimenes",
    "Luís Otávio",
    "Luiz Otávio",
    "Mario Sergio",
    "Mário Sérgio",
    "Otávio Mesquita",
    "Ótica São Jorge",
    "Sebastião Rocha",
    "Simões & Filhos Ltda",
    "Simões Informática",
    "Zé Carlos",
    "Zeca Pagodinho",
};

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row.
// SortedNames is both the expected sort result and the table searched by prefix, so a name added
// there must stand in its exact place and may change the counts of the prefix rows.
class TestCollation : public QObject
{
    Q_OBJECT

private slots:
    void sortsNamesAsExpected();
    void strengths_data();
    void strengths();
    void prefix_data();
    void prefix();
    void binarySearchFindsTheRowsStartingWithAPrefix_data();
    void binarySearchFindsTheRowsStartingWithAPrefix();
    void packedKeysKeepTheOrder();
};

void TestCollation::sortsNamesAsExpected()
{
    QStringList names = SortedNames;
    // The fixed seed makes a failing shuffle come back on the next run with the same standard
    // library.
    std::mt19937 random(20261222);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(names.begin(), names.end(), random);
        // std::sort is not stable, so the equality below also needs PtBrLess to separate names
        // that differ only in case or accent; a tie could come out either way round.
        std::sort(names.begin(), names.end(), PtBrLess());
        QCOMPARE(names, SortedNames);
    }
    // every pair, both ways: a total, antisymmetric order
    for (qsizetype i = 0; i < SortedNames.size(); ++i) {
        for (qsizetype j = 0; j < SortedNames.size(); ++j) {
            // The result is compared without sign(), so ptBrCompare must return exactly -1, 0 or
            // 1. For i = 2 ("Ana Julia") and j = 5 ("Ana Maria") the expected value is sign(-3) =
            // -1; 0 is accepted only where i equals j.
            const int c = ptBrCompare(SortedNames[i], SortedNames[j]);
            QCOMPARE(c, sign(int(i) - int(j)));
        }
    }
}

// a, b, the sign of the primary comparison and of the full one.
// clang-format off
void TestCollation::strengths_data()
{
    // strengths() fetches these columns by name and type, and the values of each row follow the
    // order declared here. A primary of 0 beside a nonzero full means that only accents, case or
    // character codes separate the two texts.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("primary");
    QTest::addColumn<int>("full");

    QTest::newRow("case only") << "ana" << "Ana" << 0 << -1;
    QTest::newRow("accent and case") << "jose" << "JOSÉ" << 0 << -1;
    // Case alone would put "josé" first, as lower case precedes upper. The -1 shows that the
    // accent is weighed over the whole text before case is looked at.
    QTest::newRow("accent before case") << "JOSE" << "josé" << 0 << -1;
    QTest::newRow("e before é") << "e" << "é" << 0 << -1;
    QTest::newRow("é before ê") << "é" << "ê" << 0 << -1;
    QTest::newRow("ê before f") << "ê" << "f" << -1 << -1;
    QTest::newRow("a á â ã") << "á" << "ã" << 0 << -1;
    QTest::newRow("â before ã") << "â" << "ã" << 0 << -1;
    QTest::newRow("ã before b") << "ã" << "b" << -1 << -1;
    QTest::newRow("ç is c") << "caça" << "caca" << 0 << 1;
    QTest::newRow("Ç is c") << "Ç" << "c" << 0 << 1;
    // The letters decide first: c comes before d, so the accent on the first letter is never
    // consulted.
    QTest::newRow("accent does not outweigh letters") << "ábc" << "abd" << -1 << -1;
    QTest::newRow("blank before letter") << "a b" << "ab" << -1 << -1;
    // This is why "Ana Paula" precedes "Ana-Maria Lopes" in SortedNames: the blank against the
    // hyphen settles it before P meets M.
    QTest::newRow("blank before punctuation") << "a b" << "a-b" << -1 << -1;
    QTest::newRow("punctuation before digit") << "a-" << "a1" << -1 << -1;
    QTest::newRow("digit before letter") << "a9" << "aa" << -1 << -1;
    // Digits are compared one by one and not as numbers: 1 comes before 9, so "10" comes before
    // "9".
    QTest::newRow("digits in order") << "10" << "9" << -1 << -1;
    QTest::newRow("shorter first") << "Ana" << "Ana Maria" << -1 << -1;
    QTest::newRow("empty first") << "" << "a" << -1 << -1;
    QTest::newRow("both empty") << "" << "" << 0 << 0;
    QTest::newRow("identical") << "Conceição" << "Conceição" << 0 << 0;
    // Both count as a blank at primary strength. The full order falls back on the character codes,
    // where the space (0x20) follows the tab (0x09).
    QTest::newRow("blank and tab tie on code") << "a b" << "a\tb" << 0 << 1;
    QTest::newRow("ß is ss") << "ß" << "ss" << 0 << 1;
    QTest::newRow("æ is ae") << "Æsir" << "aesir" << 0 << 1;
    QTest::newRow("œ is oe") << "œuvre" << "oeuvre" << 0 << 1;
    QTest::newRow("ø is o") << "ø" << "o" << 0 << 1;
    QTest::newRow("ł is l") << "Łódź" << "lodz" << 0 << 1;
    QTest::newRow("ª is a") << "ª" << "a" << 0 << 1;
    QTest::newRow("² is 2") << "²" << "2" << 0 << 1;
    // The soft hyphen has no weight at primary strength, yet the full order still tells the two
    // texts apart.
    QTest::newRow("soft hyphen ignored") << "co\u00ADop" << "coop" << 0 << 1;
    QTest::newRow("combining accent") << "e\u0301" << "e" << 0 << 1;
    QTest::newRow("beyond Latin-1: ő") << "ő" << "o" << 0 << 1;
    QTest::newRow("Greek after Latin") << "α" << "z" << 1 << 1;
    QTest::newRow("Greek case") << "α" << "Α" << 0 << -1;
    // This letter takes two UTF-16 units in a QString, so the row covers a surrogate pair read as
    // one letter.
    QTest::newRow("outside the BMP: script A") << "\U0001D49C" << "a" << 0 << 1;
}
// clang-format on

void TestCollation::strengths()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, primary);
    QFETCH(int, full);

    // Only the sign of ptBrComparePrimary is checked, while ptBrCompare below must return the
    // exact value. Each is also called with its arguments swapped and must give the negated
    // result.
    QCOMPARE(sign(ptBrComparePrimary(a, b)), primary);
    QCOMPARE(sign(ptBrComparePrimary(b, a)), -primary);
    QCOMPARE(ptBrCompare(a, b), full);
    QCOMPARE(ptBrCompare(b, a), -full);
    // the full order refines the primary one
    if (primary != 0)
        QCOMPARE(full, primary);
    // primary equality is a prefix both ways
    QCOMPARE(ptBrStartsWithPrimary(a, b) && ptBrStartsWithPrimary(b, a), primary == 0);
}

// text, prefix, the expected result of primaryComparePrefix.
// clang-format off
void TestCollation::prefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("expected");

    QTest::newRow("case and accents") << "Conceição Silva" << "CONCEICAO" << 0;
    QTest::newRow("accented prefix") << "conceicao silva" << "Conceiç" << 0;
    QTest::newRow("whole text") << "José" << "jose" << 0;
    QTest::newRow("empty prefix") << "Joana" << "" << 0;
    // A text that ends before the prefix does gives -1, which keeps it ahead of the matches in a
    // sorted list.
    QTest::newRow("text shorter than prefix") << "Conceição" << "conceicao silva" << -1;
    QTest::newRow("text before") << "Cecília" << "conc" << -1;
    QTest::newRow("text after") << "Dario" << "conc" << 1;
    QTest::newRow("blank in prefix") << "Ana Maria" << "ana m" << 0;
    QTest::newRow("blank against hyphen") << "Ana-Maria" << "ana m" << 1;
    // ß counts as two letters s, and the prefix needs just the first, so a match may end in the
    // middle of a character.
    QTest::newRow("ligature covers the prefix") << "ßa" << "s" << 0;
    QTest::newRow("empty text") << "" << "a" << -1;
    QTest::newRow("both empty") << "" << "" << 0;
}
// clang-format on

void TestCollation::prefix()
{
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(int, expected);

    QCOMPARE(sign(primaryComparePrefix(text, prefix)), expected);
    QCOMPARE(ptBrStartsWithPrimary(text, prefix), expected == 0);
    // Outside the matches both comparisons must agree in direction. Inside them they may differ:
    // "Ana Maria" against "ana m" gives 0 as a prefix but is greater as a whole text.
    if (expected != 0)
        QCOMPARE(sign(ptBrComparePrimary(text, prefix)), expected);
    else
        QVERIFY(ptBrComparePrimary(text, prefix) >= 0); // a text sorts at or after its prefix
}

// clang-format off
void TestCollation::binarySearchFindsTheRowsStartingWithAPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("count");

    QTest::newRow("jo") << "jo" << "Joana D'Arc" << 11;
    QTest::newRow("JOAO") << "JOAO" << "Joao Paulo" << 4;
    // "Ana-Maria Lopes" is not counted, because its hyphen does not match the blank in the prefix.
    QTest::newRow("ana m") << "ana m" << "ana maria" << 3;
    QTest::newRow("ângel") << "ângel" << "angela moura" << 4;
    QTest::newRow("simoes ") << "simoes " << "Simões & Filhos Ltda" << 2;
    QTest::newRow("digit") << "1" << "123 Computadores" << 1;
    // With no match, first is the name standing where the matches would have been: "Cecília
    // Meireles" is the first one after "Bento".
    QTest::newRow("none") << "Bento" << "Cecília Meireles" << 0;
}
// clang-format on

void TestCollation::binarySearchFindsTheRowsStartingWithAPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(QString, first);
    QFETCH(int, count);

    // Over the sorted names the prefix comparison gives negatives, then zeros, then positives.
    // partition_point relies on that grouping, so the list must be sorted by the same collator.
    const auto begin =
        std::partition_point(SortedNames.begin(), SortedNames.end(), [&](const QString& name) {
            return primaryComparePrefix(name, prefix) < 0;
        });
    // The search starts at begin because the test for 0 is true-then-false only from there on. For
    // "jo" it runs from "Joana D'Arc" to just before "Lúcia Helena", 11 names.
    const auto end = std::partition_point(begin, SortedNames.end(), [&](const QString& name) {
        return primaryComparePrefix(name, prefix) == 0;
    });
    // begin is dereferenced next, so even a row with count 0 needs a prefix that sorts before the
    // last name.
    QVERIFY(begin != SortedNames.end());
    QCOMPARE(*begin, first);
    QCOMPARE(int(end - begin), count);
    // A linear pass confirms the range from both sides: names inside it must match the prefix and
    // names outside it must not.
    for (const QString& name : SortedNames)
        QCOMPARE(ptBrStartsWithPrimary(name, prefix), std::find(begin, end, name) != end);
}

// Random texts over letters, accents, blanks, digits and symbols inside and outside ASCII
// ("–", "€" and "“" share one packed code, Greek and CJK letters another): over the sorted
// texts the packed keys never go down, and every text that begins with a prefix has its key
// between the prefix's low and high keys.
void TestCollation::packedKeysKeepTheOrder()
{
    // Each of these characters is a single UTF-16 unit, so picking by index cannot split a
    // surrogate pair.
    const QString alphabet = QString::fromUtf8("aAbBzZéÉçÇãõ 0 9-.'&–€“ΩλßæøǄ中");
    std::mt19937 g(11);
    QStringList texts;
    for (int i = 0; i < 4000; ++i) {
        QString t;
        const int n = int(g() % 12);
        for (int k = 0; k < n; ++k)
            t += alphabet[qsizetype(g() % uint32_t(alphabet.size()))];
        texts << t;
    }
    // The shared-code symbols are followed here by letters in differing order. A key that gave the
    // symbols one code and then went on to those letters could go down where the sorted texts go
    // up.
    texts << "–b"
          << "€a"
          << "“z"
          << "–"
          << "";
    std::sort(texts.begin(), texts.end(), PtBrLess());
    // Equal keys are allowed, since texts differing only in case or accent can share one. A key
    // comparison can therefore leave a tie that needs the full comparison.
    for (qsizetype i = 1; i < texts.size(); ++i)
        QVERIFY2(primaryKey(texts[i - 1]) <= primaryKey(texts[i]),
                 qPrintable(texts[i - 1] + " | " + texts[i]));
    // The sixteen weights' keys the same, on texts long enough to need the second number.
    QStringList longTexts = texts;
    // Up to 9 characters of an earlier text plus up to 15 new ones give lengths of 0 to 24, on
    // both sides of the sixteen weights.
    for (int i = 0; i < 3000; ++i) {
        QString t = texts[qsizetype(g() % uint32_t(texts.size()))].left(9);
        const int n = int(g() % 16);
        for (int k = 0; k < n; ++k)
            t += alphabet[qsizetype(g() % uint32_t(alphabet.size()))];
        longTexts << t;
    }
    std::sort(longTexts.begin(), longTexts.end(), PtBrLess());
    // std::pair compares second only when first ties, so the two numbers act as one longer key.
    const auto pair = [](const QString& t) {
        const PrimaryKeys k = primaryKeys(t);
        return std::make_pair(k.first, k.second);
    };
    for (qsizetype i = 0; i < longTexts.size(); ++i) {
        // The first number must equal the single key, so the two forms can be compared with each
        // other.
        QVERIFY2(primaryKeys(longTexts[i]).first == primaryKey(longTexts[i]),
                 qPrintable(longTexts[i]));
        if (i > 0)
            QVERIFY2(pair(longTexts[i - 1]) <= pair(longTexts[i]),
                     qPrintable(longTexts[i - 1] + " | " + longTexts[i]));
    }
    for (int i = 0; i < 300; ++i) {
        const QString& source = texts[qsizetype(g() % uint32_t(texts.size()))];
        // Cutting the prefix from an existing text gives it something to match. A cut of 0
        // characters tests the empty prefix, whose range must hold the key of every text.
        const QString prefix = source.left(qsizetype(g() % 10));
        // The range is checked in one direction only: a match must lie within it, both ends
        // included, but a key within it does not prove a match.
        const quint64 low = primaryKey(prefix), high = primaryKey(prefix, true);
        for (const QString& t : texts)
            if (ptBrStartsWithPrimary(t, prefix)) {
                QVERIFY2(primaryKey(t) >= low && primaryKey(t) <= high,
                         qPrintable(prefix + " | " + t));
            }
    }
}

QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
