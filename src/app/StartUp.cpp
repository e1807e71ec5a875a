#include "app/StartUp.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/FirstRun.h"
#include "app/Settings.h"
#include "app/SqliteFile.h"
#include "app/UntLogin.h"
#include "app/UntPrincipal.h"
#include "app/UntQuirn.h"
#include "app/UntSobre.h"
#include "controls/FormRef.h"
#include "controls/MessageBox.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "orders/UntAbertOS.h"
#include "orders/UnIncItenCompra.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntFormaPgto.h"
#include "orders/UntListCliente.h"
#include "orders/UntOS.h"
#include "orders/UntQrepAbertOS.h"
#include "registers/UntCadCliente.h"
#include "registers/UntCadTS.h"
#include "registers/UntCadUsu.h"
#include "reports/UntQRepPrinCli.h"
#include "reports/UntQRepPrinTS.h"

namespace varko {

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    msg::error(text);
    return 1;
}

} // namespace

BusinessInfo businessInfoFromSettings()
{
    const Settings& s = Settings::instance();
    BusinessInfo b;
    b.name = s.value(Settings::BusinessName);
    b.addressLine = s.value(Settings::BusinessAddress);
    const QString district = s.value(Settings::BusinessDistrict);
    const QString city = s.value(Settings::BusinessCity);
    b.districtCityLine = district.isEmpty() || city.isEmpty() ? district + city
                                                              : district + " - " + city;
    b.phoneLine = s.value(Settings::BusinessPhone);
    b.emailLine = s.value(Settings::BusinessEmail);
    b.logoFile = s.value(Settings::BusinessLogo);
    return b;
}

void createStartupForms()
{
    const StartupInstances scope;
    // The start-up instances other than the splash are never shown: each window is opened
    // later as a fresh instance.
    FrmLogin = new TFrmLogin;
    FrmPrincipal = new TFrmPrincipal;
    FrmUsuario = new TFrmUsuario;
    FrmCadCliente = new TFrmCadCliente;
    FrmCadTS = new TFrmCadTS;
    FrmAbrtOS = new TFrmAbrtOS;
    FrmListCli = new TFrmListCli;
    QRAbertOS = new TQRAbertOS(Conect(), businessInfoFromSettings(), FrmInicial);
    FrmConclusaoOS = new TFrmConclusaoOS;
    FrmOS = new TFrmOS;
    FrmIncluirItenComp = new TFrmIncluirItenComp;
    FrmFormaPgto = new TFrmFormaPgto;
    // The reports' start-up instances are the ones used for the whole run.
    QRepPrinCli = new TQRepPrinCli(Conect(), businessInfoFromSettings(), FrmInicial);
    QRepPrinTS = new TQRepPrinTS(Conect(), businessInfoFromSettings(), FrmInicial);
    FrmAbout = new TFrmAbout;
}

int startUp(const StartOptions& options)
{
    Settings& settings = Settings::instance();
    if (!settings.load(options.configFile))
        return fail(settings.errorText());
    if (!options.database.isEmpty())
        settings.setOverride(Settings::ConnectionString, options.database);

    const bool configured = settings.isSet(Settings::ConnectionString);
    bool firstRun = false;
    if (!configured) {
        // A shop's database where earlier versions kept it moves to its place (or, while
        // another copy works on it there, is used where it is).
        const QString path = sqlitefile::adoptMoved(Settings::earlierDefaultDatabasePath(),
                                                    Settings::defaultDatabasePath());
        if (path != Settings::defaultDatabasePath())
            settings.setOverride(Settings::ConnectionString,
                                 Connection::defaultConnectionString(path));
        if (!QFileInfo::exists(path)) {
            try {
                QDir().mkpath(QFileInfo(path).absolutePath());
                Connection c;
                c.open(Connection::defaultConnectionString(path), Connection::OpenMode::Create);
                c.createSchema();
            } catch (const DatabaseError& e) {
                return fail(e.message());
            }
            firstRun = true;
        }
    }
    const QString url = settings.value(Settings::ConnectionString);

    try {
        FrmInicial = new TFrmInicial(url);
    } catch (const DatabaseError& e) {
        return fail(e.message());
    }
    // From here a failure closes the connection again before the program ends.
    const auto failAfterOpen = [](const QString& text) {
        delete FrmInicial;
        return fail(text);
    };
    Connection& c = FrmInicial->Conect;
    try {
        if (!c.hasSchema())
            return failAfterOpen(QString("O banco de dados %1 não é um banco de dados do VARKO.")
                                     .arg(c.displayName()));
        // Nobody could log in to a database without users, on this PC or on a server: the
        // first administrator is asked for instead of an empty login.
        if (firstRun || !hasAnyUser(c)) {
            FirstAdminDialog dlg(c);
            if (dlg.exec() != QDialog::Accepted) {
                delete FrmInicial;
                return 0;
            }
        }
        createStartupForms();
    } catch (const DatabaseError& e) {
        return failAfterOpen(e.message());
    }
    FrmInicial->show();
    return -1;
}

} // namespace varko
