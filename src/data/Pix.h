// PIX, the Banco Central's instant payment: the shop's key checked by its kind (CPF, CNPJ,
// e-mail, mobile, random key) and the "copia e cola" text of a static BR Code, in the EMV
// format of the Banco Central's manual: each field an identifier of two digits, its length
// in two digits and its value, closed by a CRC16 of the whole text.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "data/Money.h"

namespace varko::pix {

enum class KeyKind
{
    Cpf,
    Cnpj,
    Email,
    Phone,
    Random, // the random key (EVP): a UUID
};

// "CPF", "CNPJ", "e-mail", "celular", "chave aleatória".
QString kindText(KeyKind kind);

struct KeyCheck
{
    std::optional<KeyKind> kind; // the kind the text was read as
    // The key as the PIX directory holds it: the CPF's eleven digits, the CNPJ's fourteen
    // places, the e-mail in small letters, "+5511987654321", the UUID in small letters.
    QString key;
    QString problem; // empty when the key is good
    bool ok() const { return kind && problem.isEmpty(); }
};

// Reads a typed key: an "@" makes it an e-mail, a leading "+" or a DDD in parentheses a
// mobile, hexadecimal groups joined by "-" a random key, eleven digits (punctuation aside)
// a CPF and fourteen places a CNPJ, each checked as that kind; the empty text has no kind
// and no problem.
KeyCheck checkKey(const QString& typed);

// CRC16-CCITT (polynomial 0x1021, initial value 0xFFFF, no reflection, no final xor) of the
// bytes.
quint16 crc16(const QByteArray& bytes);

// The text without accents, only the printable ASCII letters and signs, at most `max`
// characters: the manual's advice for the receiver's name and city.
QString plainText(const QString& text, int max);

// The transaction id of the order: its letters and digits only, at most 25; "***" (none)
// when nothing is left.
QString transactionId(const QString& text);

// The amount as the BR Code writes it: "123.45", rounded to the cent.
QString amountText(Money amount);

struct Receiver
{
    QString key;  // as checkKey() gives it
    QString name; // at most 25 characters are used, without accents
    QString city; // at most 15
};

// The static BR Code: 00 payload format "01"; 26 merchant account (00 "br.gov.bcb.pix", 01
// the key); 52 "0000"; 53 "986" (real); 54 the amount when there is one; 58 "BR"; 59 the
// name; 60 the city; 62 additional data (05 the transaction id, "***" for none); 63 the
// CRC16 of everything before it and of "6304" itself, in four capital hexadecimal digits.
QString staticPayload(const Receiver& receiver, std::optional<Money> amount,
                      const QString& transactionId);

} // namespace varko::pix
