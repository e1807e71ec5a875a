// Brazilian telephone numbers as shops type them into the client register, read as a mobile
// number in international form for WhatsApp and for a PIX key: "(11) 98765-4321",
// "11987654321", "+55 11 9 8765-4321", "011 98765-4321" and "0 21 11 98765-4321" (a long
// distance carrier's code) all give 5511987654321. A landline, a number without its area
// code (DDD) or with one that does not exist, and anything that cannot be a mobile are
// refused, each with its own reason.
#pragma once

#include <QString>

namespace varko::phone {

enum class Problem
{
    None,
    Empty,
    NotANumber,      // letters or signs a telephone does not have
    Foreign,         // another country's code
    NoAreaCode,      // eight or nine digits only
    UnknownAreaCode, // two digits that are no Brazilian DDD
    Landline,        // eight digits beginning with 2 to 5
    NotMobile,       // any other length or beginning
};

struct Mobile
{
    Problem problem = Problem::Empty; // none read yet
    // Country code, DDD and the nine digits of the mobile: "5511987654321".
    QString digits;
    // The area code read, for the message of an unknown one.
    QString areaCode;
    bool ok() const { return problem == Problem::None; }
};

// One telephone as typed. An eight-digit mobile of the years before the ninth digit
// ("(11) 8765-4321") is given its 9, as the numbering plan gave it to every mobile.
Mobile mobileOf(const QString& typed);

// A register's telephone box, which may hold several numbers separated by "/", ";" or ","
// ("(11) 3333-4444 / (11) 98765-4321"): the first that is a mobile; when none is, the first
// number's reason.
Mobile firstMobileOf(const QString& box);

// Whether the two digits are a Brazilian area code (DDD).
bool isAreaCode(const QString& twoDigits);

// The reason for the user, about the telephone `typed` as the register holds it; empty for
// Problem::None and Problem::Empty (whose message names the client instead).
QString problemText(const Mobile& mobile, const QString& typed);

} // namespace varko::phone
