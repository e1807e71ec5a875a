// The PIX key's kinds and the static BR Code's fields.
#include "data/Pix.h"

#include <QRegularExpression>

#include "data/BrazilPhone.h"
#include "data/TaxpayerNumbers.h"

namespace varko::pix {

namespace {

// One field: identifier, length in two digits, value (ASCII, at most 99 characters).
QString field(const char* id, const QString& value)
{
    // The length is padded to two digits, so "br.gov.bcb.pix" under "00" gives
    // "0014br.gov.bcb.pix". It counts characters, which equal bytes only while the value is ASCII.
    return QLatin1String(id) + QStringLiteral("%1").arg(value.size(), 2, 10, QChar('0')) + value;
}

// Compares with '0' to '9' because QChar::isDigit() also accepts the digits of other scripts. An
// empty text is not a number.
bool allDigits(const QString& s)
{
    for (const QChar c : s)
        if (c < QChar('0') || c > QChar('9'))
            return false;
    return !s.isEmpty();
}

// The key stays empty, while the kind is still told, so the caller knows what the text was taken
// for.
KeyCheck problem(KeyKind kind, const QString& text)
{
    KeyCheck k;
    k.kind = kind;
    k.problem = text;
    return k;
}

KeyCheck good(KeyKind kind, const QString& key)
{
    KeyCheck k;
    k.kind = kind;
    k.key = key;
    return k;
}

KeyCheck phoneKey(const QString& t)
{
    const phone::Mobile m = phone::mobileOf(t);
    if (m.ok())
        return good(KeyKind::Phone, QLatin1Char('+') + m.digits);
    if (m.problem == phone::Problem::Foreign)
        return problem(KeyKind::Phone, QStringLiteral("A chave PIX de celular \"%1\" não é um "
                                                      "número do Brasil (+55).")
                                           .arg(t));
    return problem(KeyKind::Phone,
                   QStringLiteral("A chave PIX de celular \"%1\" não é um celular válido.\rDigite "
                                  "o celular com +55 e o DDD, por exemplo +55 11 98765-4321.")
                       .arg(t));
}

} // namespace

QString kindText(KeyKind kind)
{
    switch (kind) {
    case KeyKind::Cpf:
        return QStringLiteral("CPF");
    case KeyKind::Cnpj:
        return QStringLiteral("CNPJ");
    case KeyKind::Email:
        return QStringLiteral("e-mail");
    case KeyKind::Phone:
        return QStringLiteral("celular");
    case KeyKind::Random:
        return QStringLiteral("chave aleatória");
    }
    return {};
}

// The order of the tests decides the kind: "@", then a leading "+" or "(", then dashed hexadecimal
// groups, then the count of places. Once a kind is chosen, a failed check returns that kind's
// message and no later kind is tried.
KeyCheck checkKey(const QString& typed)
{
    const QString t = typed.trimmed();
    // Neither kind nor problem is set, so ok() is false here too, though there is no message to
    // show.
    if (t.isEmpty())
        return {};

    if (t.contains(QChar('@'))) {
        static const QRegularExpression email(QStringLiteral(
            R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$)"));
        if (!email.match(t).hasMatch())
            return problem(KeyKind::Email,
                           QStringLiteral("A chave PIX de e-mail \"%1\" não é um endereço de "
                                          "e-mail válido.")
                               .arg(t));
        if (t.size() > 77)
            return problem(KeyKind::Email, QStringLiteral("A chave PIX de e-mail pode ter no "
                                                          "máximo 77 caracteres."));
        return good(KeyKind::Email, t.toLower());
    }

    // Eleven bare digits do not come this way: a mobile typed without "+" or "(" is read as a CPF
    // below.
    if (t.startsWith(QChar('+')) || t.startsWith(QChar('(')))
        return phoneKey(t);

    // Looser than the UUID pattern on purpose: a random key with a character missing still lands
    // here and is told as incomplete. "123456789-09" matches too, but with one dash and no letter
    // it goes on to the CPF.
    static const QRegularExpression hexGroups(QStringLiteral("^[0-9A-Fa-f]+(-[0-9A-Fa-f]+)+$"));
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // Groups with a letter, or more than the CPF's two dashes at most: a random key.
    if (hexGroups.match(t).hasMatch() &&
        (t.count(QChar('-')) > 1 || t.contains(QRegularExpression(QStringLiteral("[A-Fa-f]"))))) {
        if (!uuid.match(t).hasMatch())
            return problem(KeyKind::Random,
                           QStringLiteral("A chave aleatória \"%1\" não está completa.\rEla tem 32 "
                                          "letras e números em cinco grupos, como "
                                          "123e4567-e89b-12d3-a456-426614174000.")
                               .arg(t));
        return good(KeyKind::Random, t.toLower());
    }

    QString places = taxpayer::placesOf(t);
    places.remove(QChar(' '));
    if (places.size() == 11 && allDigits(places)) {
        if (taxpayer::isValidCpf(places))
            return good(KeyKind::Cpf, places);
        QString text =
            QStringLiteral("O CPF \"%1\" não é válido: os dígitos verificadores não conferem.")
                .arg(t);
        // A mobile with its DDD also has eleven digits, so the hint is added when the failed CPF
        // reads as one.
        if (phone::mobileOf(places).ok())
            text += QStringLiteral("\rSe a chave for um celular, digite-o com +55.");
        return problem(KeyKind::Cpf, text);
    }
    // There is no allDigits() test here, as a CNPJ may hold letters; they are made capitals before
    // the check and in the key returned.
    if (places.size() == 14) {
        const QString upper = places.toUpper();
        if (taxpayer::isValidCnpj(upper))
            return good(KeyKind::Cnpj, upper);
        return problem(KeyKind::Cnpj, QStringLiteral("O CNPJ \"%1\" não é válido: os dígitos "
                                                     "verificadores não conferem.")
                                          .arg(t));
    }
    // No kind is set, as the text fitted none of them.
    KeyCheck k;
    k.problem = QStringLiteral("A chave PIX \"%1\" não é de nenhum tipo conhecido.\rDigite um CPF, "
                               "um CNPJ, um e-mail, um celular com +55 ou uma chave aleatória.")
                    .arg(t);
    return k;
}

quint16 crc16(const QByteArray& bytes)
{
    quint16 crc = 0xFFFF;
    for (const char ch : bytes) {
        // Each byte enters at the top of the register and leaves bit by bit, highest first; a 1
        // shifted out brings in the polynomial.
        crc ^= quint16(quint8(ch)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QString plainText(const QString& text, int max)
{
    // Form D splits "ã" into "a" and a combining tilde, and the loop drops the mark: "São João"
    // becomes "Sao Joao". A character with no ASCII base is dropped whole.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
        else if (c.isSpace())
            out += QChar(' ');
    }
    // The cut may fall just after a word, hence the last trim: "Sao Joao" cut at 4 is "Sao " and
    // ends as "Sao".
    return out.simplified().left(max).trimmed();
}

QString transactionId(const QString& text)
{
    QString out;
    // ASCII ranges only, so accented letters go as well: "Pedido nº 12/34" gives "Pedidon1234".
    for (const QChar c : text)
        if ((c >= QChar('0') && c <= QChar('9')) || (c >= QChar('A') && c <= QChar('Z')) ||
            (c >= QChar('a') && c <= QChar('z')))
            out += c;
    out = out.left(25);
    return out.isEmpty() ? QStringLiteral("***") : out;
}

QString amountText(Money amount)
{
    // Whole cents, halves away from zero, as the money display rounds.
    const qint64 units = amount.units();
    // A cent is 100 units. Integer division cuts toward zero, so the half is added to the size
    // without its sign: 1234550 units give 12346 cents, and -1234550 give -12346.
    const qint64 cents = units >= 0 ? (units + 50) / 100 : -((-units + 50) / 100);
    const qint64 whole = cents / 100;
    const qint64 part = std::abs(cents % 100);
    // The sign is written apart because -50 cents have a whole part of 0, which would lose it:
    // "-0.50".
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(std::abs(whole))
        .arg(part, 2, 10, QChar('0'));
}

// The key and the transaction id go in as given, so they must already come from checkKey() and
// transactionId(); name and city are cleaned here.
QString staticPayload(const Receiver& receiver, std::optional<Money> amount,
                      const QString& transactionId)
{
    QString p = field("00", QStringLiteral("01"));
    // Field 26 holds fields of its own, and its length counts them whole: with a CPF key, 18 + 15
    // = 33 characters, so it starts "2633".
    p += field("26", field("00", QStringLiteral("br.gov.bcb.pix")) + field("01", receiver.key));
    p += field("52", QStringLiteral("0000"));
    p += field("53", QStringLiteral("986"));
    if (amount)
        p += field("54", amountText(*amount));
    p += field("58", QStringLiteral("BR"));
    p += field("59", plainText(receiver.name, 25));
    p += field("60", plainText(receiver.city, 15));
    p += field("62", field("05", transactionId));
    // The CRC's identifier and length go in first, since the sum covers them.
    p += QStringLiteral("6304");
    // Padded with zeros to four digits, as the "04" promises: 0xA3 is written "00A3". Only these
    // digits are made capitals; the key keeps its small letters.
    return p + QStringLiteral("%1").arg(crc16(p.toLatin1()), 4, 16, QChar('0')).toUpper();
}

} // namespace varko::pix
