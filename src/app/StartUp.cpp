#include "app/StartUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "app/DbCommands.h"
#include "app/FirstRun.h"
#include "app/SqliteFile.h"
#include "app/UntLogin.h"
#include "app/UntPrincipal.h"
#include "app/UntQuirn.h"
#include "app/UntSobre.h"
#include "controls/FormRef.h"
#include "controls/MessageBox.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/PrivateFiles.h"
#include "data/ProcessConnection.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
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
    std::fprintf(stderr, "%s\n", qPrintable(QString(text).replace('\r', '\n')));
    msg::error(text);
    return 1;
}

// The files SQLite may keep beside a database.
void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The embedded database of the first run, built whole under a temporary name in its folder
// and renamed only once its tables are committed: a full disk or a crash midway leaves no
// file at `path`, and the next start builds it again. Leftovers of creations that were cut
// short (their process is gone) are removed. Returns false when another copy starting at
// the same moment made the file first; throws DatabaseError when it cannot be made.
bool createEmbeddedDatabase(const QString& path)
{
    const QFileInfo target(path);
    if (!privatefiles::makeFolder(target.absolutePath()))
        throw DatabaseError(QString("Não foi possível criar a pasta \"%1\" do banco de dados.")
                                .arg(QDir::toNativeSeparators(target.absolutePath())));
    const QString prefix = target.fileName() + ".novo-";
    const QDir folder = target.absoluteDir();
    for (const QString& name : folder.entryList({prefix + "*"}, QDir::Files | QDir::Hidden)) {
        bool number = false;
        const qint64 pid = name.mid(prefix.size()).section('-', 0, 0).toLongLong(&number);
        if (number && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
    const QString building =
        folder.filePath(prefix + QString::number(QCoreApplication::applicationPid()));
    removeDatabaseFiles(building);
    try {
        Connection c;
        c.open(Connection::defaultConnectionString(building), Connection::OpenMode::Create);
        c.createSchema();
        c.close(); // the log is written into the file and removed
    } catch (const DatabaseError&) {
        removeDatabaseFiles(building);
        throw;
    }
    if (QFileInfo::exists(building + "-wal") || !QFile::rename(building, path)) {
        removeDatabaseFiles(building);
        if (QFileInfo::exists(path))
            return false;
        throw DatabaseError(QString("Não foi possível criar o banco de dados \"%1\".").arg(path));
    }
    return true;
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
    b.districtCityLine =
        district.isEmpty() || city.isEmpty() ? district + city : district + " - " + city;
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
    // A setting of the wrong kind would otherwise only change what the reports print.
    if (!settings.warnings().isEmpty())
        msg::warning(settings.warnings().join('\r'));
    if (!options.database.isEmpty())
        settings.setOverride(Settings::ConnectionString, options.database, "--database");

    const bool configured = settings.isSet(Settings::ConnectionString);
    bool firstRun = false;
    if (!configured) {
        // A shop's database where earlier versions kept it moves to its place (or, while
        // another copy works on it there, is used where it is).
        const QString path = sqlitefile::adoptMoved(Settings::earlierDefaultDatabasePath(),
                                                    Settings::defaultDatabasePath());
        if (path != Settings::defaultDatabasePath())
            settings.setOverride(Settings::ConnectionString,
                                 Connection::defaultConnectionString(path),
                                 "padrão (pasta de versões anteriores)");
        if (!QFileInfo::exists(path)) {
            try {
                firstRun = createEmbeddedDatabase(path);
            } catch (const DatabaseError& e) {
                return fail(e.message());
            }
        }
    }
    const QString url = settings.value(Settings::ConnectionString);

    try {
        // An embedded file that a newer program wrote is opened without a byte written, and
        // refused below.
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
        schema::refuseNewer(c); // before anything else is asked of a server's database
        if (!c.hasSchema()) {
            const bool empty = c.tableNames().isEmpty() && c.viewNames().isEmpty();
            if (empty && !configured && c.engine() == Engine::SQLite) {
                // The embedded database with nothing in it: a first run that earlier versions
                // cut short. Nothing can be lost; the tables are made now.
                try {
                    c.createSchema();
                } catch (const DatabaseError&) {
                    if (!c.hasSchema()) // another copy starting at once may have made them
                        throw;
                }
                firstRun = true;
            } else if (empty) {
                return failAfterOpen(
                    QString("O banco de dados %1 não é um banco de dados do VARKO: está vazio, "
                            "talvez porque a criação dele foi interrompida. Para criar nele as "
                            "tabelas do VARKO, execute: varko init-db --database %1")
                        .arg(c.displayName()));
            } else {
                return failAfterOpen(QString("O banco de dados %1 não é um banco de dados do "
                                             "VARKO. Verifique o banco de dados indicado na "
                                             "configuração.")
                                         .arg(c.displayName()));
            }
        }
        // An older database is brought up to date, an embedded file copied beside it first.
        upgradeDatabase(c);
        // The restricted area's password is the shop's, kept in the database; a PC whose
        // settings hold the hash of earlier versions hands it over while the database has
        // none.
        shopsettings::adoptLocalRestrictedPassword(
            c, settings.value(Settings::RestrictedPasswordHash));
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
