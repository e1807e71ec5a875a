// Modulo 11 over the places of a CPF or a CNPJ.
#include "data/TaxpayerNumbers.h"

#include <QList>
#include <QVariant>
#include <algorithm>

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/SchemaVersions.h"

namespace varko::taxpayer {

namespace {

// Takes ASCII digits alone; QChar::isDigit also accepts those of other scripts, which would spoil
// the subtraction of '0' in checkDigit.
bool isDigit(QChar c)
{
    return c >= QChar('0') && c <= QChar('9');
}

bool isCapital(QChar c)
{
    return c >= QChar('A') && c <= QChar('Z');
}

// 11 less the remainder of the weighted sum, 0 when the remainder is 0 or 1.
int checkDigit(const QString& places, const QList<int>& weights)
{
    int sum = 0;
    // Weights pair with places by position, so there must be at least as many of them.
    for (qsizetype i = 0; i < places.size(); ++i)
        sum += (places.at(i).unicode() - '0') * weights.at(i);
    const int rest = sum % 11;
    // A remainder of 0 or 1 would give 11 or 10, which do not fit one digit.
    return rest < 2 ? 0 : 11 - rest;
}

// The second digit also covers the first, so `second` has one weight more than `first`. For the
// CPF body 111444777 the first sum is 162, remainder 8, digit 3; with that 3 added the sum is 204,
// remainder 6, digit 5: "35".
QString twoDigits(const QString& body, const QList<int>& first, const QList<int>& second)
{
    const QString d1 = QString::number(checkDigit(body, first));
    return d1 + QString::number(checkDigit(body + d1, second));
}

bool allTheSame(const QString& places)
{
    for (const QChar c : places)
        if (c != places.front())
            return false;
    return true;
}

} // namespace

QString placesOf(const QString& typed)
{
    QString out;
    const QString t = typed.trimmed();
    out.reserve(t.size());
    // A blank inside the number is kept, and then fails the length or digit test of the
    // validators.
    for (const QChar c : t)
        if (c != QChar('.') && c != QChar('-') && c != QChar('/'))
            out += c;
    return out;
}

QString cpfCheckDigits(const QString& nine)
{
    if (nine.size() != 9 || !std::all_of(nine.begin(), nine.end(), isDigit))
        return {};
    return twoDigits(nine, {10, 9, 8, 7, 6, 5, 4, 3, 2}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
}

QString cnpjCheckDigits(const QString& twelve)
{
    if (twelve.size() != 12 || !std::all_of(twelve.begin(), twelve.end(),
                                            [](QChar c) { return isDigit(c) || isCapital(c); }))
        return {};
    // From the right the weights run from 2 to 9 and then start at 2 again.
    return twoDigits(twelve, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2},
                     {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
}

bool isValidCpf(const QString& typed)
{
    const QString p = placesOf(typed);
    if (p.size() != 11 || allTheSame(p))
        return false;
    const QString digits = cpfCheckDigits(p.left(9));
    // Comparing with computed digits also refuses a letter in the last two places.
    return !digits.isEmpty() && p.right(2) == digits;
}

bool isValidCnpj(const QString& typed)
{
    const QString p = placesOf(typed);
    if (p.size() != 14 || allTheSame(p))
        return false;
    // Small letters give no check digits and so are refused here, while otherHolder raises them to
    // capitals before it searches.
    const QString digits = cnpjCheckDigits(p.left(12));
    return !digits.isEmpty() && p.right(2) == digits;
}

std::optional<Holder> otherHolder(Connection& c, const QString& column, const QString& typed,
                                  std::optional<qint64> except)
{
    // The column's name becomes part of the SQL text, where it cannot be a bound value, so just
    // these two are accepted.
    if (column != QLatin1String("CPF") && column != QLatin1String("CGC"))
        throw DatabaseError(QString("%1 não é uma coluna de número de contribuinte.").arg(column));
    const QString places = placesOf(typed).toUpper();
    if (places.isEmpty())
        return std::nullopt;
    // The stored text is compared without its punctuation, as it may have been typed
    // without a mask, through the expression its index holds.
    const QString stored = schema::taxpayerPlaces(column);
    // For a new client -1 is bound as the code to leave out, which counts on no client having that
    // code.
    Rows q = c.select(QString("SELECT \"Codigo_Cliente\", \"Razao_Social\" FROM \"TbCliente\" "
                              "WHERE %1 = ? AND \"Codigo_Cliente\" <> ? "
                              "ORDER BY \"Codigo_Cliente\" LIMIT 1")
                          .arg(stored),
                      {places, except.value_or(-1)});
    if (!q.next())
        return std::nullopt;
    return Holder{q.value(0).toLongLong(), q.value(1).toString()};
}

} // namespace varko::taxpayer
