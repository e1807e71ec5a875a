// The program's start: settings, the database, the first run, and the forms created once,
// hidden, in their fixed order, the splash form first.
#pragma once

#include <QString>

#include "print/BusinessInfo.h"

namespace varko {

inline const QString kApplicationTitle = QStringLiteral("VARKO - Sistema de Ordem de Serviço ");

struct StartOptions
{
    QString configFile; // --config
    QString database;   // --database
};

// Everything up to the message loop. Returns the exit status to end with when the program
// cannot start (after one clear error box), or -1 when the message loop may run.
int startUp(const StartOptions& options);

// The business lines and logo of the reports, from the settings.
BusinessInfo businessInfoFromSettings();

// Creates the start-up instances of the forms, in their order, after the splash form.
void createStartupForms();

} // namespace varko
