// The check digits of the taxpayer numbers the client register takes: the CPF of a person
// (eleven digits) and the CNPJ of a company (twelve places of digits or capital letters, as
// the Receita Federal issues them from July 2026, then two check digits). Both are modulo 11
// as the Receita Federal publishes it; for the CNPJ each place is worth its character's code
// minus 48, so digits keep their values and "A" is worth 17.
#pragma once

#include <QString>
#include <optional>

namespace varko {
class Connection;
}

namespace varko::taxpayer {

// The places of a typed number: the punctuation (".", "-", "/") and the blanks at either end
// left out, letters as they are.
QString placesOf(const QString& typed);

// Whether a typed number, with or without its punctuation, is a whole number whose check
// digits agree. The same character in every place ("000.000.000-00", "111.111.111-11") is
// never a number the Receita Federal issues, and is refused though its digits agree.
bool isValidCpf(const QString& typed);
bool isValidCnpj(const QString& typed);

// The two check digits of the first nine places of a CPF or the first twelve of a CNPJ;
// empty when those places are not digits (CPF) or digits and capital letters (CNPJ).
QString cpfCheckDigits(const QString& nine);
QString cnpjCheckDigits(const QString& twelve);

// A client that already holds a number: the first, in number order, whose column ("CPF" or
// "CGC") holds the same places, punctuation and letter case aside, leaving out the client
// `except` (the one being changed; none for a new one).
struct Holder
{
    qint64 code;
    QString name; // Razao_Social
};
std::optional<Holder> otherHolder(Connection& c, const QString& column, const QString& typed,
                                  std::optional<qint64> except);

} // namespace varko::taxpayer
