// PIX: the static BR Code byte for byte (the Banco Central manual's published example, and
// examples with an amount and a transaction id whose CRC was worked out apart from this
// code), the CRC16 against its standard check value, and the shop's key read and checked by
// its kind.
#include "data/Pix.h"

#include <QTest>

using namespace varko;

// Checks the PIX payment text from three sides: the finished payload, the rules that shape its
// parts, and the reading of the key it carries. The payload rows run typed amounts through Money
// and compare the whole text, then recompute its closing checksum. The key rows follow one typed
// text to its kind, its stored form and its message, where an empty form means refusal. The
// optional kind is declared to Qt's type system because it serves as a column of a test table.
Q_DECLARE_METATYPE(std::optional<varko::pix::KeyKind>)

class TstPix : public QObject
{
    Q_OBJECT

private slots:
    void crcCheckValue()
    {
        // CRC-16/CCITT-FALSE's check value, and the empty text (the initial value).
        QCOMPARE(pix::crc16("123456789"), quint16(0x29B1));
        QCOMPARE(pix::crc16(QByteArray()), quint16(0xFFFF));
    }

    void payloads_data()
    {
        // Payload fields are written as a two-digit id, a two-digit length and the value, and they
        // nest. In the first row 2658 opens a field of 58 characters: 0014 with the 14 of
        // br.gov.bcb.pix, then 0136 with the 36 of the key, so 18 + 40. A wrong length shifts
        // every field after it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("amount"); // empty: none
        QTest::addColumn<QString>("txid");
        QTest::addColumn<QString>("payload");
        // The manual's example: a random key, no amount, no transaction id ("***").
        QTest::newRow("manual's example")
            << "123e4567-e12b-12d1-a456-426655440000"
            << "Fulano de Tal"
            << "BRASILIA"
            << ""
            << "***"
            << "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053"
               "039865802BR5913Fulano de Tal6008BRASILIA62070503***63041D3D";
        // Worked out by hand from the manual's fields, the CRC by Python's binascii.crc_hqx
        // with 0xFFFF: an e-mail key, an amount, accents and a name cut to 25 characters.
        QTest::newRow("amount, accents, long name")
            << "fulano@example.com"
            << "José Conceição Assistência Técnica"
            << "São Paulo"
            << "1234,5"
            << "00012"
            << "00020126400014br.gov.bcb.pix0118fulano@example.com52040000530398654071234.505802"
               "BR5925Jose Conceicao Assistenci6009Sao Paulo6209050500012630411B1";
        // The account field is 36 long here: 18 for the identifier and 4 + 14 for the key with its
        // plus sign. The amount 0,01 becomes 5404 followed by 0.01, with a dot and two decimals.
        QTest::newRow("mobile key, one cent")
            << "+5511987654321"
            << "Talvex Informática"
            << "Recife"
            << "0,01"
            << "00001"
            << "00020126360014br.gov.bcb.pix0114+551198765432152040000530398654040.015802BR5918"
               "Talvex Informatica6006Recife620905050000163047E31";
    }
    void payloads()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, city);
        QFETCH(QString, amount);
        QFETCH(QString, txid);
        QFETCH(QString, payload);
        // No amount is passed as an empty optional, not as zero; the payload then has no 54 field
        // at all, as in the first row.
        const std::optional<Money> value =
            amount.isEmpty() ? std::nullopt : std::optional<Money>(Money::parse(amount));
        const QString made = pix::staticPayload({key, name, city}, value, txid);
        QCOMPARE(made, payload);
        // The CRC closes the text: the CRC of everything, its own four digits included, is 0.
        const QByteArray bytes = made.toLatin1();
        // The checksum covers everything before its own four hexadecimal digits, including the
        // 6304 that announces them. Those digits are read in base 16 and compared with the
        // recomputed value.
        QCOMPARE(pix::crc16(bytes.left(bytes.size() - 4)),
                 quint16(bytes.right(4).toUShort(nullptr, 16)));
    }

    void fieldsOfTheReceipt()
    {
        // Amounts to the cent as the money display rounds them; the transaction id keeps
        // letters and digits only, at most 25; names and cities lose accents, cut at their
        // limits.
        QCOMPARE(pix::amountText(Money::parse("150")), QString("150.00"));
        QCOMPARE(pix::amountText(Money::parse("11,4885")), QString("11.49"));
        // 0,005 is exactly half a cent and goes away from zero to 0.01, as on the display; half to
        // even would ask for 0.00.
        QCOMPARE(pix::amountText(Money::parse("0,005")), QString("0.01"));
        QCOMPARE(pix::amountText(Money::parse("1.234.567,8")), QString("1234567.80"));
        QCOMPARE(pix::transactionId("00012"), QString("00012"));
        // An accented letter is dropped from a transaction id and not replaced by its plain form,
        // unlike in names, where é becomes e.
        QCOMPARE(pix::transactionId("OS 12/2026-é"), QString("OS122026"));
        // When no letter or digit is left, the id falls back to the "***" that stands for no
        // transaction id.
        QCOMPARE(pix::transactionId("-- --"), QString("***"));
        QCOMPARE(pix::transactionId(QString(30, 'A')), QString(25, 'A'));
        // Runs of blanks shrink to one and the ends are trimmed before the cut. The result is
        // exactly 25 characters, so cutting the longer typed text first would lose its last
        // letters.
        QCOMPARE(pix::plainText("  Assistência   Técnica Ñandu  ", 25),
                 QString("Assistencia Tecnica Nandu"));
        QCOMPARE(pix::plainText("Jaboatão dos Guararapes", 15), QString("Jaboatao dos Gu"));
        // A character without a plain equivalent disappears, and so does the blank it leaves at
        // the end.
        QCOMPARE(pix::plainText("Café €", 15), QString("Cafe"));
    }

    void keys_data()
    {
        using K = pix::KeyKind;
        using O = std::optional<K>;
        // The kind column is filled for many refused keys too: the kind is recognised from the
        // shape of the text first, and its own rules are applied afterwards, so the message can
        // name what was wrong.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<O>("kind");
        QTest::addColumn<QString>("key"); // empty: refused
        QTest::addColumn<QString>("problem");
        const QString noKind = "não é de nenhum tipo conhecido";
        QTest::newRow("CPF with punctuation") << "529.982.247-25" << O(K::Cpf) << "52998224725"
                                              << "";
        QTest::newRow("CPF digits") << "52998224725" << O(K::Cpf) << "52998224725"
                                    << "";
        QTest::newRow("CPF wrong digit") << "529.982.247-26" << O(K::Cpf) << ""
                                         << "os dígitos verificadores não conferem";
        // Eleven equal digits do satisfy the check digit arithmetic (both come out as 1 here), so
        // this case needs a rule of its own.
        QTest::newRow("CPF all the same") << "111.111.111-11" << O(K::Cpf) << ""
                                          << "os dígitos verificadores não conferem";
        // Eleven bare digits are taken as a CPF even when they could be a mobile number. The
        // failed check digits then bring the advice to type +55.
        QTest::newRow("mobile typed as CPF") << "11987654321" << O(K::Cpf) << ""
                                             << "Se a chave for um celular, digite-o com +55.";
        QTest::newRow("CNPJ with punctuation")
            << "11.222.333/0001-81" << O(K::Cnpj) << "11222333000181"
            << "";
        // Punctuation goes and letters become capitals, while e-mail addresses and random keys are
        // stored in lower case.
        QTest::newRow("CNPJ with letters") << "12.abc.345/01de-35" << O(K::Cnpj) << "12ABC34501DE35"
                                           << "";
        QTest::newRow("CNPJ wrong digit") << "11.222.333/0001-82" << O(K::Cnpj) << ""
                                          << "O CNPJ \"11.222.333/0001-82\" não é válido";
        QTest::newRow("e-mail") << " Loja.Talvex@Example.COM.br " << O(K::Email)
                                << "loja.talvex@example.com.br"
                                << "";
        QTest::newRow("e-mail without domain") << "loja@" << O(K::Email) << ""
                                               << "não é um endereço de e-mail válido";
        QTest::newRow("e-mail without dot") << "loja@talvex" << O(K::Email) << ""
                                            << "não é um endereço de e-mail válido";
        QTest::newRow("e-mail with blank") << "lo ja@talvex.com" << O(K::Email) << ""
                                           << "não é um endereço de e-mail válido";
        // 70 letters plus the 12 characters of "@exemplo.com" make 82, above the limit of 77.
        QTest::newRow("e-mail too long") << QString(70, 'a') + "@exemplo.com" << O(K::Email) << ""
                                         << "no máximo 77 caracteres";
        QTest::newRow("mobile +55") << "+55 (11) 98765-4321" << O(K::Phone) << "+5511987654321"
                                    << "";
        // The parentheses mark these eleven digits as a phone, where bare ones would be read as a
        // CPF; the missing +55 is added to the stored key.
        QTest::newRow("mobile in parentheses")
            << "(81) 99999-0000" << O(K::Phone) << "+5581999990000"
            << "";
        QTest::newRow("landline") << "+55 11 3333-4444" << O(K::Phone) << ""
                                  << "não é um celular válido";
        QTest::newRow("another country") << "+1 212 555 0100" << O(K::Phone) << ""
                                         << "não é um número do Brasil";
        QTest::newRow("random key") << "123E4567-E89B-12D3-A456-426614174000" << O(K::Random)
                                    << "123e4567-e89b-12d3-a456-426614174000"
                                    << "";
        // The last group has 11 characters instead of 12. The text is still recognised as a random
        // key, so the message says it is incomplete and not that its kind is unknown.
        QTest::newRow("random key short")
            << "123e4567-e89b-12d3-a456-42661417400" << O(K::Random) << ""
            << "não está completa";
        QTest::newRow("anything else") << "minha chave" << O() << "" << noKind;
        QTest::newRow("ten digits") << "1234567890" << O() << "" << noKind;
        // Blank input is a case of its own: no key and no kind, but no message either.
        QTest::newRow("empty") << "  " << O() << ""
                               << "";
    }
    void keys()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<pix::KeyKind>, kind);
        QFETCH(QString, key);
        QFETCH(QString, problem);
        const pix::KeyCheck k = pix::checkKey(typed);
        QCOMPARE(k.kind, kind);
        QCOMPARE(k.key, key);
        // ok() must agree with the key: a refused text leaves no key behind that could be used by
        // mistake.
        QCOMPARE(k.ok(), !key.isEmpty());
        // An empty problem column demands an empty message; otherwise the column holds only a
        // fragment that the message must contain. The full wording is compared in keyMessages().
        if (problem.isEmpty())
            QVERIFY2(k.problem.isEmpty(), qPrintable(k.problem));
        else
            QVERIFY2(k.problem.contains(problem), qPrintable(k.problem));
    }

    // Compares whole messages, so a change in wording must be made here too. Where advice follows
    // the refusal, a carriage return separates the two.
    void keyMessages()
    {
        // One whole text per kind, as the settings page shows it.
        QCOMPARE(pix::checkKey("529.982.247-26").problem,
                 QString("O CPF \"529.982.247-26\" não é válido: os dígitos verificadores não "
                         "conferem."));
        QCOMPARE(pix::checkKey("loja@").problem,
                 QString("A chave PIX de e-mail \"loja@\" não é um endereço de e-mail válido."));
        QCOMPARE(pix::checkKey("+55 11 3333-4444").problem,
                 QString("A chave PIX de celular \"+55 11 3333-4444\" não é um celular válido.\r"
                         "Digite o celular com +55 e o DDD, por exemplo +55 11 98765-4321."));
        // Two groups are enough for the text to be taken as a random key, which earns the
        // explanation of its format.
        QCOMPARE(pix::checkKey("123e4567-e89b").problem,
                 QString("A chave aleatória \"123e4567-e89b\" não está completa.\rEla tem 32 "
                         "letras e números em cinco grupos, como "
                         "123e4567-e89b-12d3-a456-426614174000."));
        QCOMPARE(pix::checkKey("minha chave").problem,
                 QString("A chave PIX \"minha chave\" não é de nenhum tipo conhecido.\rDigite um "
                         "CPF, um CNPJ, um e-mail, um celular com +55 ou uma chave aleatória."));
    }
};

QTEST_GUILESS_MAIN(TstPix)
#include "tst_pix.moc"
