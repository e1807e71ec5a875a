// The business lines and logo printed in the reports' title bands; the installation's
// settings fill them in.
#pragma once

#include <QString>

namespace varko {

struct BusinessInfo
{
    QString name = QStringLiteral("Talvex Informática");
    QString addressLine;      // street and number
    QString districtCityLine; // district and city
    QString phoneLine;
    QString emailLine;
    QString logoFile; // a JPEG picture
};

} // namespace varko
