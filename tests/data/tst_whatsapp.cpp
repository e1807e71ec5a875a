// The client's notice on WhatsApp: telephones as shops type them read as the click-to-chat
// address of the mobile (or refused with their reason), the template filled in, and the text
// percent-encoded so that it reaches WhatsApp as written and can never change the address.
#include "data/BrazilPhone.h"
#include "data/WhatsApp.h"

#include <QTest>
#include <QUrlQuery>

using namespace varko;

// The problem column of the telephones table and the matching QFETCH store this enum in a
// QVariant, which needs the type known to Qt's metatype system; the declaration must come before
// the first addColumn<P>.
Q_DECLARE_METATYPE(varko::phone::Problem)

class TstWhatsApp : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before telephones(), pairing the two by the _data suffix, and then runs the
    // test once per row. A row must stream its values in the order and with the types of the
    // columns declared here.
    void telephones_data()
    {
        using P = phone::Problem;
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address"); // empty when refused
        QTest::addColumn<P>("problem");
        // Many spellings below share this one expected address: 55 for the country, 11 for the
        // area, then nine digits, with no sign or blank left in.
        const QString sp = "https://wa.me/5511987654321";
        QTest::newRow("parentheses and dash") << "(11) 98765-4321" << sp << P::None;
        QTest::newRow("digits only") << "11987654321" << sp << P::None;
        QTest::newRow("+55, 9th digit apart") << "+55 11 9 8765-4321" << sp << P::None;
        QTest::newRow("+55 joined") << "+5511987654321" << sp << P::None;
        QTest::newRow("9th digit apart") << "11 9 8765-4321" << sp << P::None;
        QTest::newRow("blanks around") << "  (11)98765-4321 " << sp << P::None;
        QTest::newRow("dots") << "11.98765.4321" << sp << P::None;
        // 13 digits beginning 55 are read as country code, DDD and mobile, even without the +.
        QTest::newRow("country code without +") << "5511987654321" << sp << P::None;
        QTest::newRow("0055") << "0055 11 98765-4321" << sp << P::None;
        QTest::newRow("trunk 0") << "011 98765-4321" << sp << P::None;
        QTest::newRow("trunk 0 in parentheses") << "(011) 98765-4321" << sp << P::None;
        // The 0 is followed by a two-digit carrier code, so 0 21 11 98765-4321 loses its first
        // three digits and keeps DDD 11. The next row does the same with 15 and no blanks to show
        // where the parts end.
        QTest::newRow("carrier code") << "0 21 11 98765-4321" << sp << P::None;
        QTest::newRow("carrier code joined") << "0151198765-4321" << sp << P::None;
        // Eight digits beginning 8 are an old mobile number: a 9 is put in after the DDD, so 11
        // 8765-4321 becomes 11 98765-4321.
        QTest::newRow("before the 9th digit") << "(11) 8765-4321" << sp << P::None;
        // 55 is also a DDD, so the length has to decide. These 11 digits keep their 55 as the area
        // and gain another in front; the 13 of the next row already hold both.
        QTest::newRow("DDD 55 itself") << "(55) 99123-4567"
                                       << "https://wa.me/5555991234567" << P::None;
        QTest::newRow("+55 and DDD 55") << "+55 55 99123-4567"
                                        << "https://wa.me/5555991234567" << P::None;
        QTest::newRow("Manaus") << "(92) 99999-0000"
                                << "https://wa.me/5592999990000" << P::None;
        QTest::newRow("non-breaking blank") << QString("11\u00a098765-4321") << sp << P::None;

        // From here on the rows are refused. Eight digits after the DDD beginning 2, 3 or 5 are
        // landlines in these three rows, with or without +55.
        QTest::newRow("landline") << "(11) 3333-4444" << QString() << P::Landline;
        QTest::newRow("landline +55") << "+55 81 2126-0000" << QString() << P::Landline;
        QTest::newRow("landline 5") << "(21) 5555-0000" << QString() << P::Landline;
        // Nine or eight digits alone are a number without its area, which is reported as such and
        // not as a wrong length; the eight of the next row could only be a landline, yet the
        // missing DDD is the reason given.
        QTest::newRow("no DDD, 9 digits") << "98765-4321" << QString() << P::NoAreaCode;
        QTest::newRow("no DDD, 8 digits") << "3333-4444" << QString() << P::NoAreaCode;
        QTest::newRow("DDD that does not exist")
            << "(20) 98765-4321" << QString() << P::UnknownAreaCode;
        QTest::newRow("DDD 10") << "10 98765-4321" << QString() << P::UnknownAreaCode;
        // Nine digits must begin with 9; these begin with 8, and the 9 added to short numbers does
        // not apply.
        QTest::newRow("9 digits not 9") << "(11) 88765-4321" << QString() << P::NotMobile;
        QTest::newRow("8 digits beginning 1") << "(11) 1234-5678" << QString() << P::NotMobile;
        // Read as a trunk 0, this would leave DDD 80 and give UnknownAreaCode; the expected reason
        // shows that 0800 is told apart first.
        QTest::newRow("0800") << "0800 123 4567" << QString() << P::NotMobile;
        QTest::newRow("too long") << "(11) 98765-43210" << QString() << P::NotMobile;
        QTest::newRow("too short") << "8765-432" << QString() << P::NotMobile;
        // The + has to be looked at before the digits are counted: 12125550100 has 11 digits, as
        // many as a DDD and a mobile. In the next row 00 marks another country in the same way.
        QTest::newRow("another country") << "+1 212 555 0100" << QString() << P::Foreign;
        QTest::newRow("another country 00") << "00 351 912 345 678" << QString() << P::Foreign;
        // A letter refuses the whole text; the digits around it are not picked out, or the
        // extension's 2 would join the number.
        QTest::newRow("letters") << "(11) 98765-4321 ramal 2" << QString() << P::NotANumber;
        QTest::newRow("+ in the middle") << "11+987654321" << QString() << P::NotANumber;
        // Signs without a digit are something typed, so the reason is NotANumber; the blanks of
        // the next row count as nothing typed.
        QTest::newRow("signs only") << "( ) -" << QString() << P::NotANumber;
        QTest::newRow("empty") << "   " << QString() << P::Empty;
    }
    void telephones()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        QFETCH(phone::Problem, problem);
        const phone::Mobile m = phone::firstMobileOf(typed);
        // The reason is compared first because a failed QCOMPARE leaves the function, so the
        // digits are looked at only once the outcome is the expected one. A null text must give
        // the bare address, with no "?text=" after it.
        QCOMPARE(m.problem, problem);
        if (problem == phone::Problem::None)
            QCOMPARE(whatsapp::chatUrl(m.digits, QString()).toString(QUrl::FullyEncoded), address);
        else
            QVERIFY(m.digits.isEmpty());
    }

    void severalNumbersInOneBox()
    {
        // The first mobile, wherever it stands; with none, the first number's reason.
        QCOMPARE(phone::firstMobileOf("(11) 3333-4444 / (11) 98765-4321").digits,
                 QString("5511987654321"));
        // With two mobiles the first wins; here the separator is a semicolon, above a slash and
        // below a comma.
        QCOMPARE(phone::firstMobileOf("81 98888-7777; 81 97777-6666").digits,
                 QString("5581988887777"));
        // The second number has no DDD and does not borrow the 11 of the first, so no mobile is
        // found and the landline's reason stands.
        QCOMPARE(phone::firstMobileOf("(11) 3333-4444, 98765-4321").problem,
                 phone::Problem::Landline);
        // The separator leaves only blank pieces, so this is Empty, unlike "( ) -", which is
        // NotANumber.
        QCOMPARE(phone::firstMobileOf(" / ").problem, phone::Problem::Empty);
    }

    void reasonsForTheUser()
    {
        // The typed text goes in twice: once to find the problem, once because the message quotes
        // it as the user wrote it. In each expected message a \r parts the reason from the advice.
        const auto text = [](const QString& typed) {
            return phone::problemText(phone::firstMobileOf(typed), typed);
        };
        QCOMPARE(text("(11) 3333-4444"),
                 QString("O telefone \"(11) 3333-4444\" é um telefone fixo, que não recebe "
                         "WhatsApp.\rCadastre o celular do cliente."));
        QCOMPARE(text("98765-4321"),
                 QString("O telefone \"98765-4321\" está sem o DDD.\rCadastre o celular com o DDD, "
                         "por exemplo (11) 98765-4321."));
        // This message also names the area code, 20, taken from the number itself.
        QCOMPARE(text("(20) 98765-4321"),
                 QString("O telefone \"(20) 98765-4321\" tem o DDD 20, que não existe.\rCadastre o "
                         "celular com o DDD, por exemplo (11) 98765-4321."));
        QCOMPARE(text("(11) 88765-4321"),
                 QString("O telefone \"(11) 88765-4321\" não é um número de celular.\rCadastre o "
                         "celular com o DDD, por exemplo (11) 98765-4321."));
        // The advice differs here: adding a DDD would not help a foreign number, so no example is
        // given.
        QCOMPARE(text("+1 212 555 0100"),
                 QString("O telefone \"+1 212 555 0100\" não é um número do Brasil.\rSó celulares "
                         "do Brasil (+55) podem ser avisados."));
        QCOMPARE(text("ramal 22"),
                 QString("O telefone \"ramal 22\" não é um número de telefone.\rCadastre o celular "
                         "com o DDD, por exemplo (11) 98765-4321."));
    }

    void everyAreaCode()
    {
        // The 67 DDDs of the numbering plan; no code with a 0 and no other pair is one.
        int n = 0;
        // isAreaCode returns a bool, which adds 1 for each code accepted. Of the 90 pairs from 10
        // to 99, 23 must be refused: the 22 listed below and 10, which the telephones table
        // covers. Together they fix the whole set, where the count alone would let one wrong code
        // stand in for a right one.
        for (int c = 10; c <= 99; ++c)
            n += phone::isAreaCode(QString::number(c));
        QCOMPARE(n, 67);
        for (const char* none : {"20", "23", "25", "26", "29", "30", "36", "39", "40", "50", "52",
                                 "56", "57", "58", "59", "60", "70", "72", "76", "78", "80", "90"})
            QVERIFY2(!phone::isAreaCode(none), none);
    }

    void textPercentEncoded()
    {
        // UTF-8, every sign encoded: "&", "#", "?", "+" and "=" cannot start another
        // parameter, a fragment or a blank; line breaks and accents arrive as written.
        const QString text = QString::fromUtf8("Olá, JOSÉ & FILHOS! OS nº 00012 #1?\n"
                                               "Total: R$150,00 = 50% + 1/2 \xf0\x9f\x98\x80");
        const QUrl url = whatsapp::chatUrl("5511987654321", text);
        // The encoded bytes are compared, since QUrl's readable forms may show some signs decoded.
        // For example, á becomes %C3%A1, the line break %0A, the percent sign %25 and the emoji
        // its four bytes %F0%9F%98%80.
        QCOMPARE(url.toEncoded(),
                 QByteArray("https://wa.me/5511987654321?text=Ol%C3%A1%2C%20JOS%C3%89%20%26%20"
                            "FILHOS%21%20OS%20n%C2%BA%2000012%20%231%3F%0ATotal%3A%20R%24150%2C00"
                            "%20%3D%2050%25%20%2B%201%2F2%20%F0%9F%98%80"));
        QCOMPARE(url.host(), QString("wa.me"));
        QCOMPARE(url.path(), QString("/5511987654321"));
        // A bare # before the 1 would have begun a fragment and cut the message there.
        QVERIFY(url.fragment().isNull());
        const QUrlQuery q(url);
        // A single item proves that the & in the client's name did not split the query.
        QCOMPARE(q.queryItems().size(), 1);
        // FullyDecoded is needed for the round trip: the default decoding leaves %25 as it is.
        QCOMPARE(q.queryItemValue("text", QUrl::FullyDecoded), text);
    }

    void templateFilledIn()
    {
        whatsapp::MessageFields f;
        // Each field has its own value, so two placeholders swapped by mistake would show in the
        // result.
        f.client = "MARIA CONCEIÇÃO";
        f.order = "00012";
        f.stage = "Pronto para retirada";
        f.total = "R$150,00";
        f.business = "Talvex Informática";
        // An empty template gives the built-in message.
        QCOMPARE(whatsapp::fillTemplate(QString(), f),
                 QString("Olá, MARIA CONCEIÇÃO! Aqui é da Talvex Informática.\nSua ordem de "
                         "serviço nº 00012 está na etapa: Pronto para retirada.\nValor total: "
                         "R$150,00.\nQualquer dúvida, estamos à disposição."));
        // A template of blanks and line breaks alone counts as empty too.
        QCOMPARE(whatsapp::fillTemplate("  \n", f), whatsapp::fillTemplate(QString(), f));
        // Each placeholder every time it appears, in any letter case; other braces as written;
        // a value holding a placeholder's name is not replaced again.
        f.client = "{os}";
        // The client's value is now "{os}" and must come out as such; replacing one name after
        // another over the whole text would turn it into 00012. The unknown {outro} and the lone
        // brace at the end stay.
        QCOMPARE(whatsapp::fillTemplate("{CLIENTE}/{os}/{os}/{etapa}/{total}/{loja}/{outro}/{", f),
                 QString("{os}/00012/00012/Pronto para retirada/R$150,00/Talvex Informática/"
                         "{outro}/{"));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The .moc comes
// after the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TstWhatsApp)
#include "tst_whatsapp.moc"
