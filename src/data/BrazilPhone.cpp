// Reading a Brazilian telephone as a mobile number: signs, country code, trunk and carrier
// prefixes, area code and the ninth digit.
#include "data/BrazilPhone.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace varko::phone {

namespace {

// ASCII digits only: QChar::isDigit would also accept the digits of other scripts and let them
// into the number.
bool isDigit(QChar c)
{
    return c >= QChar('0') && c <= QChar('9');
}

// The signs a written telephone has besides its digits.
bool isTelephoneSign(QChar c)
{
    // 0x00A0 is the no-break space. "+" is left out because mobileOf takes it only as the first
    // character.
    return c == QChar(' ') || c == QChar('(') || c == QChar(')') || c == QChar('-') ||
           c == QChar('.') || c == QChar(0x00A0);
}

// The digits stay empty in a refusal, so no half-read number leaves with it.
Mobile refused(Problem p, const QString& areaCode = {})
{
    Mobile m;
    m.problem = p;
    m.areaCode = areaCode;
    return m;
}

// The national number: DDD and subscriber, without the trunk prefix 0 and a carrier's code.
QString nationalOf(const QString& digits)
{
    if (!digits.startsWith(QChar('0')))
        return digits;
    // "0 21 11 98765-4321" leaves 13 digits here, 2111987654321, and dropping the carrier's 21
    // gives 11987654321. The carrier code itself is not checked.
    const QString rest = digits.mid(1);
    // 0 + DDD + number, or 0 + carrier (two digits) + DDD + number.
    if (rest.size() == 12 || rest.size() == 13)
        return rest.mid(2);
    // Any other length goes back as it is, for mobileOf to judge: 033334444 leaves eight digits,
    // refused there for the missing area code.
    return rest;
}

} // namespace

bool isAreaCode(const QString& twoDigits)
{
    // Built once, on the first call. The codes are compared as text, so "011" is not found.
    static const QSet<QString> codes = [] {
        QSet<QString> s;
        for (const int c : {11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24, 27, 28, 31, 32, 33,
                            34, 35, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48, 49, 51, 53, 54, 55,
                            61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 73, 74, 75, 77, 79, 81, 82,
                            83, 84, 85, 86, 87, 88, 89, 91, 92, 93, 94, 95, 96, 97, 98, 99})
            s.insert(QString::number(c));
        return s;
    }();
    return codes.contains(twoDigits);
}

Mobile mobileOf(const QString& typed)
{
    // Trimmed before the loop, so that a "+" after leading blanks still stands at index 0.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return refused(Problem::Empty);
    QString digits;
    bool plus = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (isDigit(c))
            digits += c;
        else if (c == QChar('+') && i == 0)
            plus = true;
        else if (!isTelephoneSign(c))
            return refused(Problem::NotANumber);
    }
    // Signs alone, such as "+" or "()", end here.
    if (digits.isEmpty())
        return refused(Problem::NotANumber);

    // At most one branch runs, so the country code is removed only once. Without "+" or "00" a
    // leading 55 counts as the country code only at 12 or 13 digits, because 55 is also an area
    // code: 55987654321 has 11 digits and stays whole.
    if (plus) {
        if (!digits.startsWith(QLatin1String("55")))
            return refused(Problem::Foreign);
        digits = digits.mid(2);
    } else if (digits.startsWith(QLatin1String("00"))) {
        // The international prefix: only Brazil's own code is a Brazilian number.
        if (!digits.startsWith(QLatin1String("0055")))
            return refused(Problem::Foreign);
        digits = digits.mid(4);
    } else if (digits.startsWith(QLatin1String("55")) &&
               (digits.size() == 12 || digits.size() == 13)) {
        // Written with the country code and without "+" (no national number is that long).
        digits = digits.mid(2);
    }
    // 0800, 0300, 0500 and 0900: numbers of companies, never a mobile.
    static const QRegularExpression service(QStringLiteral("^0[3589]00"));
    // Tested while the leading zero is still there: 0800 123 4567 would lose it in nationalOf and
    // be refused for an unknown area code 80 instead.
    if (service.match(digits).hasMatch())
        return refused(Problem::NotMobile);

    const QString national = nationalOf(digits);
    if (national.size() == 8 || national.size() == 9)
        return refused(Problem::NoAreaCode);
    // From here on there are two digits of area code and eight or nine of subscriber, so left(2)
    // and at(0) below always find their characters.
    if (national.size() != 10 && national.size() != 11)
        return refused(Problem::NotMobile);
    const QString ddd = national.left(2);
    if (!isAreaCode(ddd))
        return refused(Problem::UnknownAreaCode, ddd);
    QString subscriber = national.mid(2);
    const QChar first = subscriber.at(0);
    if (subscriber.size() == 9) {
        if (first != QChar('9'))
            return refused(Problem::NotMobile, ddd);
    } else if (first >= QChar('2') && first <= QChar('5')) {
        // The first digit separates the eight-digit numbers: 2 to 5 is a landline, 6 to 9 a mobile
        // lacking its ninth digit, 0 or 1 neither.
        return refused(Problem::Landline, ddd);
    } else if (first >= QChar('6')) {
        subscriber.prepend(QChar('9'));
    } else {
        return refused(Problem::NotMobile, ddd);
    }
    Mobile m;
    m.problem = Problem::None;
    m.areaCode = ddd;
    // The result has 13 digits: 2 + 2 + 9. "(11) 8765-4321" arrives as area code 11 and 87654321,
    // which became 987654321 above, and gives 5511987654321.
    m.digits = QStringLiteral("55") + ddd + subscriber;
    return m;
}

Mobile firstMobileOf(const QString& box)
{
    static const QRegularExpression separators(QStringLiteral("[/;,]"));
    // This drops only parts without any character. A part of blanks, as between the signs in "1 /
    // / 2", is skipped in the loop, or its Empty could be kept as the first reason.
    const QStringList numbers = box.split(separators, Qt::SkipEmptyParts);
    Mobile first;
    bool any = false;
    for (const QString& n : numbers) {
        if (n.trimmed().isEmpty())
            continue;
        const Mobile m = mobileOf(n);
        if (m.ok())
            return m;
        // Later refusals do not replace the first: "(11) 3333-4444 / 98765-4321" reports the
        // landline, not the missing area code.
        if (!any)
            first = m;
        any = true;
    }
    return any ? first : refused(Problem::Empty);
}

QString problemText(const Mobile& mobile, const QString& typed)
{
    const QString t = typed.trimmed();
    const QString example =
        QStringLiteral("Cadastre o celular com o DDD, por exemplo (11) 98765-4321.");
    switch (mobile.problem) {
    case Problem::None:
    case Problem::Empty:
        return {};
    case Problem::NotANumber:
        return QStringLiteral("O telefone \"%1\" não é um número de telefone.\r").arg(t) + example;
    case Problem::Foreign:
        return QStringLiteral("O telefone \"%1\" não é um número do Brasil.\rSó celulares do "
                              "Brasil (+55) podem ser avisados.")
            .arg(t);
    case Problem::NoAreaCode:
        return QStringLiteral("O telefone \"%1\" está sem o DDD.\r").arg(t) + example;
    case Problem::UnknownAreaCode:
        return QStringLiteral("O telefone \"%1\" tem o DDD %2, que não existe.\r")
                   .arg(t, mobile.areaCode) +
               example;
    case Problem::Landline:
        return QStringLiteral("O telefone \"%1\" é um telefone fixo, que não recebe WhatsApp.\r"
                              "Cadastre o celular do cliente.")
            .arg(t);
    case Problem::NotMobile:
        return QStringLiteral("O telefone \"%1\" não é um número de celular.\r").arg(t) + example;
    }
    // Reached only with a value outside the enumeration, as each enumerator returns above.
    return {};
}

} // namespace varko::phone
