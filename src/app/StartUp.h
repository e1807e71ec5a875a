// The program's start: settings, the database, the first run, and the forms created once,
// hidden, in their fixed order, the splash form first (those the login does not need after it
// is painted).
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

// Creates, after the splash form, the start-up instances the hand-over and the whole run
// use: the login form's and the three reports'.
void createStartupForms();
// The other start-up instances, in their order, hidden and never shown: made once the login
// form has been painted, so that the person does not wait for them. A reference that already
// holds a form keeps it.
void createHiddenStartupForms();

} // namespace varko
