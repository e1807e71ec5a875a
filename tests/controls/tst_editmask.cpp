// The edit-mask engine and the masked edit box: what the user sees while typing the
// system's masks (the CNPJ's with letters in its first twelve places), what the column stores, and
// the Qt input mask that carries the typing.
#include "controls/MaskEdit.h"
#include "data/EditMask.h"
#include "data/Formats.h"

#include <QTest>

using namespace varko;

namespace {

// A mask is body;save;blank: 1 in the second part keeps the literals in the stored text, 0 leaves
// them out, and the third part is the character shown in an unfilled place. In the body 0 is a
// digit that must be filled, 9 a digit that may stay blank, and a backslash makes the next
// character a literal. The doubled backslash is C++ escaping, so the mask itself holds a single
// one.
const QString kCep = QStringLiteral("00000\\-9999;1;_");
// The leading "!" is a flag and takes no place. It puts the blanks of a short entry at the start
// instead of the end. "#" takes a digit or a sign and may stay blank.
const QString kBirth = QStringLiteral("!##\\/##\\/##;1;_");
// "a" takes a letter or a digit and may stay blank. Twelve of them, two digit places and four
// literals make the 18 characters that parse() expects.
const QString kCnpj = QStringLiteral("!aa\\.aaa\\.aaa\\/aaaa\\-99;1;_");
const QString kCpf = QStringLiteral("!###\\.###\\.###\\-##;1;_");

} // namespace

// Qt Test finds the tests by their private slots, and runs a slot once for each row that its _data
// partner adds; a function declared elsewhere would not run. The slots share no members: each one
// builds its own masks and boxes, so they do not depend on each other's order.
class TstEditMask : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void qtInputMask_data();
    void qtInputMask();
    void typing_data();
    void typing();
    void untouchedStoresEmpty_data();
    void untouchedStoresEmpty();
    void shownFromStored_data();
    void shownFromStored();
    void storedFromShown_data();
    void storedFromShown();
    void complete_data();
    void complete();
    void birthDateReadsDayMonthYear();
    void storedValueShownAgain();
    void maskSetAtRunTimeKeepsValue();
    void noMask();
};

// The length counts places and literals as they are shown, without the "!" and the escaping
// backslashes: the CEP has 5 places, a dash and 4 places, so 10.
void TstEditMask::parse_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("blank");
    QTest::addColumn<bool>("blanksFirst");
    QTest::addColumn<int>("length");

    QTest::newRow("cep") << kCep << true << "_" << false << 10;
    QTest::newRow("birth") << kBirth << true << "_" << true << 8;
    QTest::newRow("cnpj") << kCnpj << true << "_" << true << 18;
    QTest::newRow("cpf") << kCpf << true << "_" << true << 14;
    QTest::newRow("no literals saved") << "00000\\-9999;0;_" << false << "_" << false << 10;
    // The space after the last semicolon is the blank character itself, so trimming the mask would
    // lose it.
    QTest::newRow("other blank") << "000;1; " << true << " " << false << 3;
    // With the other two parts left out, literals are saved and the blank is "_".
    QTest::newRow("body only") << "000" << true << "_" << false << 3;
    // An escaped semicolon belongs to the body and does not end it. The body is 0\;0, which shows
    // as three characters; the next 0 is the save flag and "*" the blank.
    QTest::newRow("escaped semicolon") << "0\\;0;0;*" << false << "*" << false << 3;
}

void TstEditMask::parse()
{
    QFETCH(QString, mask);
    const EditMask m(mask);
    QFETCH(bool, save);
    QCOMPARE(m.saveLiterals(), save);
    QFETCH(QString, blank);
    // The column is a string and the engine answers with one character, so each row must give a
    // blank that is not empty.
    QCOMPARE(m.blank(), blank.at(0));
    QFETCH(bool, blanksFirst);
    QCOMPARE(m.blanksFirst(), blanksFirst);
    QFETCH(int, length);
    QCOMPARE(m.length(), length);
    QCOMPARE(m.mask(), mask);
}

// The expected masks have neither the "!" nor the save flag, only the body and the blank. Qt has a
// "!" of its own, which switches case conversion off, so ours cannot be passed through. The order
// of blanks and the saving of literals are left to the engine.
void TstEditMask::qtInputMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("qt");

    // Qt's 9 is our 0 and the other way round; "#" is the same.
    QTest::newRow("cep") << kCep << "99999-0000;_";
    QTest::newRow("birth") << kBirth << "##/##/##;_";
    QTest::newRow("cnpj") << kCnpj << "nn.nnn.nnn/nnnn-00;_";
    // Qt's N and n: an ASCII letter or digit, required or not.
    QTest::newRow("letter or digit") << "AAa-0;1;_"
                                     << "NNn-9;_";
    QTest::newRow("cpf") << kCpf << "###.###.###-##;_";
    // Letters and signs that are meta characters for Qt are escaped as literals.
    QTest::newRow("qt meta as literals") << "\\A\\aNnXxDdHhBb>< !;1;_"
                                         << "\\A\\a\\N\\n\\X\\x\\D\\d\\H\\h\\B\\b\\>\\< \\!;_";
    // Only the last 0 is a place and turns into Qt's 9. The three escaped characters stay literals
    // and must not be swapped with it.
    QTest::newRow("escaped digits") << "\\0\\9\\#0;1;_"
                                    << "\\0\\9\\#9;_";
    // In the mask itself this is 0\\0: a place, one literal backslash and a place. The pair has to
    // be read as one unit, or the second backslash would escape the 0 after it.
    QTest::newRow("escaped backslash") << "0\\\\0;1;_"
                                       << "9\\\\9;_";
    // No mask gives a wholly empty string, without even the blank part, because an empty input
    // mask is how a Qt line edit is told to have none.
    QTest::newRow("empty") << ""
                           << "";
}

void TstEditMask::qtInputMask()
{
    QFETCH(QString, mask);
    QFETCH(QString, qt);
    QCOMPARE(EditMask(mask).qtInputMask(), qt);
}

// In these rows shown and stored differ only in the unfilled places: the blank character on the
// screen, a space in the stored text. The literals are in both, since all these masks save them.
void TstEditMask::typing_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");

    QTest::newRow("cep full") << kCep << "12345678"
                              << "12345-678_"
                              << "12345-678 ";
    QTest::newRow("cep all") << kCep << "123456789"
                             << "12345-6789"
                             << "12345-6789";
    // A literal typed at its own position is taken as that literal, so the digits after it do not
    // shift.
    QTest::newRow("cep with dash") << kCep << "12345-6789"
                                   << "12345-6789"
                                   << "12345-6789";
    // A refused key uses up no place: a, b, c and x fall away and the nine digits fill the nine
    // places in order.
    QTest::newRow("cep letters refused") << kCep << "ab12c345678x9"
                                         << "12345-6789"
                                         << "12345-6789";
    // Once anything is typed, the stored text keeps the mask's full length: five digits, the dash
    // and four spaces.
    QTest::newRow("cep only required") << kCep << "12345"
                                       << "12345-____"
                                       << "12345-    ";
    QTest::newRow("birth") << kBirth << "221280"
                           << "22/12/80"
                           << "22/12/80";
    QTest::newRow("birth with slashes") << kBirth << "22/12/80"
                                        << "22/12/80"
                                        << "22/12/80";
    QTest::newRow("birth half") << kBirth << "22"
                                << "22/__/__"
                                << "22/  /  ";
    QTest::newRow("cnpj") << kCnpj << "12345678000195"
                          << "12.345.678/0001-95"
                          << "12.345.678/0001-95";
    QTest::newRow("cnpj with letters") << kCnpj << "12ABC34501DE35"
                                       << "12.ABC.345/01DE-35"
                                       << "12.ABC.345/01DE-35";
    QTest::newRow("cnpj punctuation typed") << kCnpj << "12.ABC.345/01DE-35"
                                            << "12.ABC.345/01DE-35"
                                            << "12.ABC.345/01DE-35";
    // The check digits take digits only, and no place a sign.
    QTest::newRow("cnpj letters refused in the check digits") << kCnpj << "12ABC34501DEXY35"
                                                              << "12.ABC.345/01DE-35"
                                                              << "12.ABC.345/01DE-35";
    QTest::newRow("cnpj no sign") << kCnpj << "+12+ABC"
                                  << "12.ABC.___/____-__"
                                  << "12.ABC.   /    -  ";
    QTest::newRow("cpf") << kCpf << "12345678901"
                         << "123.456.789-01"
                         << "123.456.789-01";
    QTest::newRow("cpf with dots") << kCpf << "123.456.78901"
                                   << "123.456.789-01"
                                   << "123.456.789-01";
    // The place after the dash takes a sign ("#"): a dash typed there is that sign, not the
    // literal, as in the platform's masked edit. The users type the digits alone.
    QTest::newRow("cpf dash typed is a sign") << kCpf << "123.456.789-01"
                                              << "123.456.789--0"
                                              << "123.456.789--0";
    QTest::newRow("cpf half") << kCpf << "1234"
                              << "123.4__.___-__"
                              << "123.4  .   -  ";
    // The first place is a "#", so the dash is kept there as a sign and 1 and 2 take the next two
    // places.
    QTest::newRow("cpf sign") << kCpf << "-12"
                              << "-12.___.___-__"
                              << "-12.   .   -  ";
    // Eleven places take the first eleven digits; the last four keys find no place and change
    // nothing.
    QTest::newRow("cpf too many") << kCpf << "123456789012345"
                                  << "123.456.789-01"
                                  << "123.456.789-01";
}

// Each row goes through real key events, then the stored text is put into a second box. Comparing
// that box with the same shown text proves that storing loses nothing the user saw.
void TstEditMask::typing()
{
    QFETCH(QString, mask);
    QFETCH(QString, keys);
    MaskEdit box;
    box.setEditMask(mask);
    QCOMPARE(box.editMask(), mask);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    QTest::keyClicks(&box, keys);
    QFETCH(QString, shown);
    QCOMPARE(box.displayText(), shown);
    QFETCH(QString, stored);
    QCOMPARE(box.storedText(), stored);
    // What the column stores is shown the same way again.
    MaskEdit again;
    // The mask is set before the value, so that the stored text is laid out over its places.
    again.setEditMask(mask);
    again.setStoredText(stored);
    QCOMPARE(again.displayText(), shown);
}

void TstEditMask::untouchedStoresEmpty_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("shown");

    QTest::newRow("cep") << kCep << "_____-____";
    QTest::newRow("birth") << kBirth << "__/__/__";
    QTest::newRow("cnpj") << kCnpj << "__.___.___/____-__";
    QTest::newRow("cpf") << kCpf << "___.___.___-__";
}

// The literals alone do not count as a value: an untouched box stores an empty string, not the
// punctuation with spaces between.
void TstEditMask::untouchedStoresEmpty()
{
    QFETCH(QString, mask);
    QFETCH(QString, shown);
    MaskEdit box;
    box.setEditMask(mask);
    QCOMPARE(box.displayText(), shown);
    QCOMPARE(box.storedText(), QString());
    QVERIFY(box.storedText().isEmpty());
    // Typed and rubbed out again: nothing typed is left, nothing is stored.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    // Two keys fit before the first literal in all four masks, so the two Backspaces below have no
    // literal to cross.
    QTest::keyClicks(&box, "12");
    // This shows that the keys arrived; without it the checks below would also pass if nothing had
    // been typed.
    QVERIFY(!box.storedText().isEmpty());
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.displayText(), shown);
    QCOMPARE(box.storedText(), QString());
    // The engine alone.
    const EditMask m(mask);
    QCOMPARE(m.storedText(shown), QString());
    QCOMPARE(m.shownText(QString()), shown);
}

// Stored text is accepted with its literals or without them, and characters that do not fit their
// place leave a blank.
void TstEditMask::shownFromStored_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("cep") << kCep << "12345-678 "
                         << "12345-678_";
    QTest::newRow("cep shorter") << kCep << "12345-678"
                                 << "12345-678_";
    // This mask saves literals, yet a value stored without the dash still falls into the right
    // places.
    QTest::newRow("cep without dash") << kCep << "123456789"
                                      << "12345-6789";
    QTest::newRow("birth") << kBirth << "22/12/80"
                           << "22/12/80";
    QTest::newRow("birth blanks") << kBirth << "  /12/80"
                                  << "__/12/80";
    // "!": a shorter entry keeps its blanks at the start.
    QTest::newRow("cpf digits only") << kCpf << "12345678901"
                                     << "123.456.789-01";
    // Nine digits for eleven places leave two blanks, and "!" puts them first: 3 lands in the
    // third place, followed by 456, 789 and 01.
    QTest::newRow("cpf shorter, blanks first") << kCpf << "345678901"
                                               << "__3.456.789-01";
    QTest::newRow("cep shorter, blanks last") << "00000\\-9999;0;_"
                                              << "123456"
                                              << "12345-6___";
    QTest::newRow("letters are not digits") << kCep << "ABCDE-FGHI"
                                            << "_____-____";
    QTest::newRow("cnpj with letters") << kCnpj << "12.ABC.345/01DE-35"
                                       << "12.ABC.345/01DE-35";
    QTest::newRow("cnpj with letters, without literals") << kCnpj << "12ABC34501DE35"
                                                         << "12.ABC.345/01DE-35";
    QTest::newRow("cnpj stored before the letters") << kCnpj << "12.345.678/0001-95"
                                                    << "12.345.678/0001-95";
    QTest::newRow("letters are not check digits") << kCnpj << "12.ABC.345/01DE-XY"
                                                  << "12.ABC.345/01DE-__";
    // Literals not saved: a stored blank or digit equal to a literal is a typed place's.
    QTest::newRow("not saved, a blank equal to a blank literal") << "00 00;0;_"
                                                                 << "12 4"
                                                                 << "12 _4";
    // The mask is two places, a literal 1 and two places. The stored 1214 holds typed digits only,
    // so its second 1 fills the third place and the literal is added before it: 12, 1, 14.
    QTest::newRow("not saved, a digit equal to a literal") << "00\\100;0;_"
                                                           << "1214"
                                                           << "12114";
    // Three digits for four places put one blank first, which gives _1, the literal 1, then 14.
    QTest::newRow("not saved, !, a digit equal to a literal") << "!99\\100;0;_"
                                                              << "114"
                                                              << "_1114";
}

void TstEditMask::shownFromStored()
{
    QFETCH(QString, mask);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(EditMask(mask).shownText(stored), shown);
}

void TstEditMask::storedFromShown_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");

    QTest::newRow("literals saved") << kCep << "12345-6789"
                                    << "12345-6789";
    QTest::newRow("literals not saved") << "00000\\-9999;0;_"
                                        << "12345-6789"
                                        << "123456789";
    QTest::newRow("not saved, blanks at the end dropped") << "00000\\-9999;0;_"
                                                          << "12345-6___"
                                                          << "123456";
    // Without the literals the text is two blanks and 345678901. With "!" the blanks at the start
    // go, and shownText() puts them back by counting from the end.
    QTest::newRow("not saved, ! drops the blanks at the start") << "!###\\.###\\.###\\-##;0;_"
                                                                << "__3.456.789-01"
                                                                << "345678901";
    // A blank between typed digits stays as a space; dropping it would move the 4, 5 and 6 one
    // place to the left when the value is shown again.
    QTest::newRow("not saved, inner blanks kept") << "00000\\-9999;0;_"
                                                  << "12_45-6___"
                                                  << "12 456";
    // The mask's own blank character never reaches the stored text: each unfilled place becomes a
    // space, also when the blank is "*".
    QTest::newRow("other blank character") << "00\\/00;1;*"
                                           << "1*/**"
                                           << "1 /  ";
    QTest::newRow("not saved, a blank equal to a blank literal") << "00 00;0;_"
                                                                 << "12 _4"
                                                                 << "12 4";
    QTest::newRow("nothing typed") << "00\\/00;0;_"
                                   << "__/__"
                                   << "";
}

void TstEditMask::storedFromShown()
{
    QFETCH(QString, mask);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QCOMPARE(EditMask(mask).storedText(shown), stored);
}

// Only the places marked 0 or A decide the answer; those marked 9 or # may stay blank.
void TstEditMask::complete_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("complete");

    QTest::newRow("cep required only") << kCep << "12345-____" << true;
    QTest::newRow("cep required missing") << kCep << "1234_-6789" << false;
    QTest::newRow("letter or digit required") << "AA-0;1;_"
                                              << "B7-1" << true;
    QTest::newRow("letter or digit missing") << "AA-0;1;_"
                                             << "B_-1" << false;
    QTest::newRow("a sign is no letter") << "AA-0;1;_"
                                         << "B+-1" << false;
    // With no required place even an untouched box is complete, so a caller cannot take this as a
    // sign that something was typed.
    QTest::newRow("cpf all optional") << kCpf << "___.___.___-__" << true;
}

void TstEditMask::complete()
{
    QFETCH(QString, mask);
    QFETCH(QString, shown);
    QFETCH(bool, complete);
    QCOMPARE(EditMask(mask).isComplete(shown), complete);
}

void TstEditMask::birthDateReadsDayMonthYear()
{
    MaskEdit box;
    box.setEditMask(kBirth);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    QTest::keyClicks(&box, "221280");
    QCOMPARE(box.displayText(), QStringLiteral("22/12/80"));
    QCOMPARE(box.storedText(), QStringLiteral("22/12/80"));

    // Read as the date column reads it: day, month, year; "80" falls in the last century.
    const ParsedDateTime p = parseDateTimeText(box.storedText(), QDate(2026, 12, 22));
    QCOMPARE(p.status, DateParse::Ok);
    QCOMPARE(p.value.date(), QDate(1980, 12, 22));

    // The untouched box holds no date: Empty, not Invalid.
    MaskEdit empty;
    empty.setEditMask(kBirth);
    QCOMPARE(parseDateTimeText(empty.storedText(), QDate(2026, 12, 22)).status, DateParse::Empty);
}

void TstEditMask::storedValueShownAgain()
{
    MaskEdit box;
    box.setEditMask(kCnpj);
    box.setStoredText(QStringLiteral("12.345.678/0001-95"));
    QCOMPARE(box.displayText(), QStringLiteral("12.345.678/0001-95"));
    QCOMPARE(box.storedText(), QStringLiteral("12.345.678/0001-95"));
    box.setStoredText(QString());
    QCOMPARE(box.displayText(), QStringLiteral("__.___.___/____-__"));
    QCOMPARE(box.storedText(), QString());
    // A value shown through the mask can be typed over from the start.
    box.setStoredText(QStringLiteral("12.345.678/0001-95"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The focus reason matters: on Tab focus a Qt line edit with an input mask puts the cursor on
    // the first open place. The fourteen keys then replace the old digits one by one.
    box.setFocus(Qt::TabFocusReason);
    QTest::keyClicks(&box, "98765432000110");
    QCOMPARE(box.storedText(), QStringLiteral("98.765.432/0001-10"));
}

// The same value must survive three changes: a mask put over plain text, the same mask set again,
// and the mask taken away.
void TstEditMask::maskSetAtRunTimeKeepsValue()
{
    // The register's handlers give the CPF box its mask at run time, over a stored value.
    MaskEdit box;
    box.setText(QStringLiteral("123.456.789-01"));
    QCOMPARE(box.storedText(), QStringLiteral("123.456.789-01"));
    box.setEditMask(kCpf);
    QCOMPARE(box.displayText(), QStringLiteral("123.456.789-01"));
    QCOMPARE(box.storedText(), QStringLiteral("123.456.789-01"));
    // A mask set again (the layout applied once more) changes nothing.
    box.setEditMask(kCpf);
    QCOMPARE(box.storedText(), QStringLiteral("123.456.789-01"));
    // Removing the mask leaves the stored text in the box.
    box.setEditMask(QString());
    QCOMPARE(box.text(), QStringLiteral("123.456.789-01"));
    QVERIFY(box.inputMask().isEmpty());
}

// A default EditMask passes text through unchanged both ways, so callers need no separate path for
// columns without a mask. With no required places, the box is complete.
void TstEditMask::noMask()
{
    const EditMask m;
    QVERIFY(m.isEmpty());
    QCOMPARE(m.qtInputMask(), QString());
    QCOMPARE(m.storedText("abc"), QStringLiteral("abc"));
    QCOMPARE(m.shownText("abc"), QStringLiteral("abc"));
    MaskEdit box;
    box.setStoredText(QStringLiteral("livre"));
    QCOMPARE(box.storedText(), QStringLiteral("livre"));
    QVERIFY(box.isComplete());
}

// QTEST_MAIN creates the application object that the boxes need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstEditMask)
#include "tst_editmask.moc"
