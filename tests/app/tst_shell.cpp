// The application shell as real widgets on a real database: start-up and the splash's
// hand-over, the login with its wrong-password limit, the main window's access rule, exit,
// logoff and clock, and the About box.
#include "FileSizeLimit.h"
#include "MessageTable.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "app/FirstRun.h"
#include "app/StartUp.h"
#include "app/Termination.h"
#include "app/UntLogin.h"
#include "app/UntPrincipal.h"
#include "reports/UntCaixaDia.h"
#include "reports/UntReceitas.h"
#include "app/UntQuirn.h"
#include "app/UntSobre.h"
#include "controls/DesktopServices.h"
#include "data/Settings.h"
#include "orders/UntConsultaOS.h"
#include "orders/UntListCliente.h"
#include "registers/UntCadCliente.h"
#include "reports/UntQRepPrinCli.h"
#include "controls/FormRef.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Password.h"
#include "data/ProcessConnection.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/ShopSettings.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <pwd.h>
#include <unistd.h>

using namespace varko;
using msg::Kind;

namespace {

QString column(Connection& c, const QString& login, const QString& col)
{
    Rows q =
        c.select(QString("SELECT \"%1\" FROM \"TbCadUso\" WHERE \"Login\" = ?").arg(col), {login});
    return q.next() ? q.value(0).toString() : QString("<no row>");
}

void addUser(Connection& c, const QString& login, const QString& senha, const QString& acesso)
{
    c.exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", \"ConfSenha\", \"Acesso\") "
           "VALUES (?, ?, ?, ?, ?)",
           {"NOME DE " + login, login, senha, senha, acesso});
}

// While alive, the process acts as the unprivileged account "nobody" when it runs as root,
// so that file permissions hold as they do for a shop's attendant (root reads and writes
// any file). The saved identity brings root back at the end.
class ActingAsNobody
{
public:
    ActingAsNobody()
    {
        if (geteuid() != 0)
            return;
        const passwd* pw = getpwnam("nobody");
        if (!pw)
            qFatal("no account \"nobody\" to drop root to");
        if (setresgid(pw->pw_gid, pw->pw_gid, 0) != 0 || setresuid(pw->pw_uid, pw->pw_uid, 0) != 0)
            qFatal("cannot act as \"nobody\"");
        m_dropped = true;
    }
    ~ActingAsNobody()
    {
        if (m_dropped && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0))
            qFatal("cannot come back to root");
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

private:
    bool m_dropped = false;
};

// Every file and folder in `folder` with a digest of its bytes.
QStringList folderSnapshot(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& fi :
         QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(fi.filePath());
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        out << fi.fileName() + ":" +
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    }
    return out;
}

} // namespace

class TstShell : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        resetTermination();
        WrongPasswordCount = 0;
        m_db = std::make_unique<test::TestDatabase>(Engine::SQLite);
        Connection& c = m_db->connection();
        addUser(c, "ANA", password::hash("SENHA"), "AVANÇADO");
        addUser(c, "BETO", password::hash("123"), "MÉDIO");
        addUser(c, "VELHO", "ABC", "BÁSICO"); // stored in the clear by an older copy
        FrmInicial = new TFrmInicial(m_db->url());
        m_seam = std::make_unique<msg::testing::Seam>();
    }
    void cleanup()
    {
        m_seam.reset();
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != FrmInicial && !w->parentWidget())
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        delete FrmInicial;
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    void splashHandsOverOnceToANewLogin()
    {
        TFrmLogin* startupLogin = FrmLogin = new TFrmLogin;
        FrmInicial->show();
        QVERIFY(FrmInicial->Tempo->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(FrmInicial->handedOver(), 10000);
        QVERIFY(FrmLogin && FrmLogin != startupLogin);
        QVERIFY(FrmLogin->isVisible());
        QVERIFY(!startupLogin->isVisible());
        QVERIFY(!FrmInicial->isVisible());
        QVERIFY(!FrmInicial->Tempo->isActive() && !FrmInicial->Timer1->isActive());
        QVERIFY(FrmInicial->ProgressBar1->value() <= 100);
        // However many ticks come, the bar stays at most full; the hand-over happens once.
        for (int i = 0; i < 300; ++i)
            FrmInicial->Timer1Timer();
        QCOMPARE(FrmInicial->ProgressBar1->value(), 100);
        TFrmLogin* shown = FrmLogin;
        FrmInicial->TempoTimer();
        QCOMPARE(FrmLogin.data(), shown);
        delete startupLogin;
    }

    // A configured database that cannot serve: one clear error, exit status 1, and neither
    // the file nor anything beside it changes.
    void startUpFaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "não foi encontrado";
        QTest::newRow("empty file") << "empty"
                                    << "não é um banco de dados do VARKO";
        QTest::newRow("not a database") << "garbage"
                                        << "não é um banco de dados válido";
        QTest::newRow("without our tables") << "other"
                                            << "não é um banco de dados do VARKO";
        QTest::newRow("a folder") << "folder"
                                  << "não pode ser lido";
        QTest::newRow("no permission to read") << "unreadable"
                                               << "não pode ser lido";
        QTest::newRow("read-only") << "readonly"
                                   << "está protegido contra gravação";
        QTest::newRow("in a read-only folder")
            << "readonly folder"
            << "do banco de dados está protegida contra gravação";
        QTest::newRow("written by a newer program")
            << "newer"
            << "foi gravado por uma versão mais nova do VARKO";
        QTest::newRow("written by a newer program, rollback journal")
            << "newer journal"
            << "foi gravado por uma versão mais nova do VARKO";
        QTest::newRow("settings are a folder") << "settings"
                                               << "arquivo de configuração";
        QTest::newRow("settings unreadable") << "settings unreadable"
                                             << "O arquivo de configuração";
    }
    void startUpFaults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Without root, a folder closed for writing could not be removed afterwards.
        const auto reopen =
            qScopeGuard([&] { QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)); });
        const QString path = dir.filePath("loja.db");
        QString config = dir.filePath("varko.ini");
        if (kind == "empty" || kind == "garbage") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "garbage")
                f.write(QByteArray(8192, '\x5a') + "not a database at all");
        } else if (kind == "other") {
            Connection c;
            c.open("sqlite:" + path, Connection::OpenMode::Create);
            c.exec("CREATE TABLE x (a)");
        } else if (kind.startsWith("newer")) {
            Connection c;
            c.open("sqlite:" + path, Connection::OpenMode::Create);
            c.createSchema();
            test::stampVersion(c, schema::currentVersion() + 1);
            if (kind == "newer journal")
                c.exec("PRAGMA journal_mode=DELETE");
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "unreadable" || kind.startsWith("readonly")) {
            Connection c;
            c.open("sqlite:" + path, Connection::OpenMode::Create);
            c.createSchema();
        } else if (kind == "settings") {
            config = dir.filePath("pasta.ini");
            QVERIFY(QDir().mkpath(config));
        } else if (kind == "settings unreadable") {
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nVersion=1\n");
        }
        // Everything may be read and written by anybody, as in a shop's shared folder, but
        // for the permission the row takes away.
        const QFile::Permissions all(0x7777), readOnly(0x4444);
        QVERIFY(QFile::setPermissions(dir.path(), all));
        for (const QFileInfo& fi :
             QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QVERIFY(QFile::setPermissions(fi.filePath(), all));
        if (kind == "readonly")
            QVERIFY(QFile::setPermissions(path, readOnly));
        else if (kind == "readonly folder")
            QVERIFY(QFile::setPermissions(dir.path(), readOnly | QFile::ExeOwner | QFile::ExeUser |
                                                          QFile::ExeGroup | QFile::ExeOther));
        else if (kind == "unreadable")
            QVERIFY(QFile::setPermissions(path, QFile::Permissions()));
        else if (kind == "settings unreadable")
            QVERIFY(QFile::setPermissions(config, QFile::Permissions()));
        const QStringList before = folderSnapshot(dir.path());
        delete FrmInicial;
        const bool settingsFault = kind.startsWith("settings");
        {
            ActingAsNobody nobody;
            QCOMPARE(startUp({config, settingsFault ? m_db->url() : "sqlite:" + path}), 1);
        }
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, Kind::Error);
        QVERIFY2(m_seam->last().text.contains(message), qPrintable(m_seam->last().text));
        QVERIFY(!FrmInicial);
        QCOMPARE(folderSnapshot(dir.path()), before);
        FrmInicial = new TFrmInicial(m_db->url());
    }

    // Faults the program starts through: without a settings file the defaults hold, and a
    // damaged logo only leaves the reports' logo box empty. Nothing is written beside.
    void startUpGoesOnThrough_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no settings file") << "no settings";
        QTest::newRow("a damaged logo") << "damaged logo";
    }
    void startUpGoesOnThrough()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString config = dir.filePath("varko.ini");
        if (kind == "damaged logo") {
            QFile logo(dir.filePath("logo.jpg"));
            QVERIFY(logo.open(QIODevice::WriteOnly));
            logo.write("\xff\xd8\xff\xe0 half a JPEG");
            QFile ini(config);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Business]\nLogo=" + logo.fileName().toUtf8() + "\n");
        }
        const QStringList before = folderSnapshot(dir.path());
        delete FrmInicial;
        if (kind == "damaged logo")
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Report logo .*logo.jpg left out"));
        QCOMPARE(startUp({config, m_db->url()}), -1);
        FrmInicial->Tempo->stop();
        FrmInicial->Timer1->stop();
        QVERIFY2(m_seam->count() == 0, qPrintable(m_seam->count() ? m_seam->last().text : ""));
        QVERIFY(QRepPrinCli);
        const std::optional<ProducedReport> listing = QRepPrinCli->produce();
        QVERIFY(listing && listing->pageCount() == 1);
        QVERIFY(listing->pages[0].images.empty());
        QCOMPARE(folderSnapshot(dir.path()), before);
    }

    // A shop's database made before the structure had a version: the start brings it up to
    // date, every row equal, after a copy of it beside it; nothing is asked.
    void startUpBringsAnOlderDatabaseUpToDate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("loja.db");
        QList<QStringList> rows;
        {
            Connection c;
            c.open("sqlite:" + path, Connection::OpenMode::Create);
            test::makeFirstVersion(c);
            test::seedShop(c);
            rows = test::dumpAll(c);
        }
        delete FrmInicial;
        QCOMPARE(startUp({dir.filePath("varko.ini"), "sqlite:" + path}), -1);
        FrmInicial->Tempo->stop();
        FrmInicial->Timer1->stop();
        QVERIFY2(m_seam->shown().isEmpty(), qPrintable(m_seam->last().text));
        QCOMPARE(schema::storedVersion(FrmInicial->Conect), schema::currentVersion());
        QCOMPARE(test::dumpAll(FrmInicial->Conect), rows);
        Connection copy;
        copy.open("sqlite:" + dir.filePath("loja-versao-1-2026-12-22-100000.db"),
                  Connection::OpenMode::ReadOnly);
        QCOMPARE(schema::storedVersion(copy), 1);
        QCOMPARE(test::dumpAll(copy), rows);
    }

    void startUpWhileAnotherCopyWrites()
    {
        QTemporaryDir dir;
        auto other = m_db->openAnother();
        other->begin(); // holds the write lock
        other->exec("UPDATE \"TbCadUso\" SET \"Status\" = 'ONLINE'");
        delete FrmInicial;
        QCOMPARE(startUp({dir.filePath("varko.ini"), m_db->url()}), -1);
        QVERIFY(m_seam->shown().isEmpty());
        FrmInicial->Tempo->stop();
        FrmInicial->Timer1->stop();
        other->rollback();
    }

    void firstRunMakesTheDatabaseAndTheAdministrator()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        const QString path = Settings::defaultDatabasePath();
        QCOMPARE(path, dir.filePath("data/varko/varko.db")); // one folder, not varko/varko
        delete FrmInicial;
        QTimer::singleShot(0, [this] {
            auto* d = qobject_cast<FirstAdminDialog*>(QApplication::activeModalWidget());
            if (!d)
                qFatal("no first-run dialog");
            QTest::keyClicks(d->EdNome, "maria da silva");
            QTest::keyClicks(d->EdLogin, "maria");
            QTest::keyClicks(d->EdSenha, "segredo");
            QTest::keyClicks(d->EdConfSenha, "segredo");
            QVERIFY(d->asksRestrictedPassword() && d->EdSenhaRestrita->isVisibleTo(d));
            QTest::keyClicks(d->EdSenhaRestrita, "Cofre-51");
            QTest::keyClicks(d->EdConfSenhaRestrita, "Cofre-51");
            d->BdcCriar->click();
            if (d->isVisible()) {
                qWarning("first-run dialog refused: %s", qPrintable(m_seam->last().text));
                d->reject();
            }
        });
        QCOMPARE(startUp({dir.filePath("config/varko.ini"), QString()}), -1);
        QVERIFY(QFileInfo::exists(path));
        Connection c;
        c.open("sqlite:" + path);
        QCOMPARE(column(c, "MARIA", "Nome"), QString("MARIA DA SILVA"));
        QCOMPARE(column(c, "MARIA", "Acesso"), QString("AVANÇADO"));
        const QString stored = column(c, "MARIA", "Senha");
        QVERIFY(password::isHash(stored));
        QVERIFY(password::verify("SEGREDO", stored));
        QVERIFY(FrmInicial && FrmInicial->isVisible());
        QVERIFY(FrmLogin && FrmPrincipal); // the hidden start-up instances
        // They read no rows: nobody sees them; a fresh picker reads its clients.
        QVERIFY(FrmListCli && !FrmListCli->TbListCliente->active());
        QVERIFY(QRepPrinCli && !QRepPrinCli->TbPrintForn->active());
        QVERIFY(createForm(FrmListCli)->TbListCliente->active());
        // The restricted area's password is stored in the database as its hash, as typed;
        // nothing is written in the settings (no database is configured).
        const QString restricted = shopsettings::restrictedPasswordHash(c);
        QVERIFY(password::isHash(restricted) && password::verify("Cofre-51", restricted));
        QVERIFY(!password::verify("COFRE-51", restricted));
        QVERIFY(!QFileInfo::exists(dir.filePath("config/varko.ini")));
        FrmInicial->Tempo->stop();
        FrmInicial->Timer1->stop();
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // What a first run cut short leaves where the embedded database belongs (by an earlier
    // version that built it in place, or a process killed while building it here) never
    // stops the program: an empty file or a database without tables is given its tables, a
    // half-built database under its temporary name is removed, and the first administrator
    // is asked for. The database and the folders made for it are their owner's alone.
    void firstRunRecoversFromACreationCutShort_data()
    {
        QTest::addColumn<QString>("leftover");
        QTest::newRow("an empty file") << "empty";
        QTest::newRow("a database without tables") << "no tables";
        QTest::newRow("a half-built database of a killed run") << "killed";
    }
    void firstRunRecoversFromACreationCutShort()
    {
        QFETCH(QString, leftover);
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
        const QString path = Settings::defaultDatabasePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // A process number that no process has.
        const QString killed = path + ".novo-999999999";
        const QString cutShort = leftover == "killed" ? killed : path;
        {
            QFile f(cutShort);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (leftover == "no tables" || leftover == "killed") {
            Connection c;
            c.open("sqlite:" + cutShort);
            c.exec("PRAGMA user_version = 1"); // a database, written, with no table
        }
        delete FrmInicial;
        answerFirstRunSoon("maria", "segredo");
        QCOMPARE(startUp({dir.filePath("config/varko.ini"), QString()}), -1);
        QVERIFY2(m_seam->shown().isEmpty(), qPrintable(m_seam->last().text));
        QVERIFY(!QFileInfo::exists(killed));
        Connection c;
        c.open("sqlite:" + path);
        QVERIFY(c.hasSchema());
        QCOMPARE(column(c, "MARIA", "Acesso"), QString("AVANÇADO"));
        FrmInicial->Tempo->stop();
        FrmInicial->Timer1->stop();
    }

    // The disk fills during the first run: a message, and no file where the database
    // belongs, half-built or otherwise. Once there is room, the next start makes it whole.
    void firstRunOnAFullDiskLeavesNoFile()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
        const QString path = Settings::defaultDatabasePath();
        delete FrmInicial;
        {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("database error"));
            const test::FileSizeLimit full(6000);
            QCOMPARE(startUp({dir.filePath("config/varko.ini"), QString()}), 1);
        }
        QCOMPARE(m_seam->count(), 1);
        QVERIFY2(m_seam->last().text.contains("disco"), qPrintable(m_seam->last().text));
        QVERIFY2(!m_seam->last().text.contains("disk", Qt::CaseInsensitive),
                 qPrintable(m_seam->last().text));
        QVERIFY(!FrmInicial);
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        m_seam->clear();
        answerFirstRunSoon("maria", "segredo");
        QCOMPARE(startUp({dir.filePath("config/varko.ini"), QString()}), -1);
        QVERIFY(QFileInfo::exists(path));
        // The database and every folder made for it: the owner's alone.
        const QFile::Permissions others(0x0077);
        QCOMPARE(QFileInfo(path).permissions() & others, QFile::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & others, QFile::Permissions());
        QCOMPARE(QFileInfo(dir.filePath("data")).permissions() & others, QFile::Permissions());
        FrmInicial->Tempo->stop();
        FrmInicial->Timer1->stop();
    }

    // The restricted area's password on the first run: required and typed twice while the
    // database holds none, and nothing is written until both passwords are right; once set
    // (another PC's first run, set-restricted-password, or a PC's hash of earlier versions
    // carried over at start-up) it is not asked again. Set by another PC while this dialog
    // is open, the other PC's stays and a box says so.
    void firstRunAsksTheRestrictedPassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("already"); // "database", "local", "meanwhile" or empty
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("holds");   // the password the database then holds
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "Informe a senha da área restrita."
                               << "";
        QTest::newRow("differs")
            << "cofre"
            << "cofra"
            << ""
            << "A senha da área restrita não confere\rVolte e redigite as senhas"
            << "";
        QTest::newRow("typed") << "Cofre-51"
                               << "Cofre-51"
                               << ""
                               << ""
                               << "Cofre-51";
        QTest::newRow("in the database") << ""
                                         << ""
                                         << "database"
                                         << ""
                                         << "antiga";
        QTest::newRow("in this PC's settings of earlier versions") << ""
                                                                   << ""
                                                                   << "local"
                                                                   << ""
                                                                   << "antiga";
        QTest::newRow("set by another PC meanwhile")
            << "Cofre-51"
            << "Cofre-51"
            << "meanwhile"
            << test::messageBox("FirstAdminDialog.BdcCriarClick: restricted password set elsewhere")
                   .text
            << "antiga";
    }
    void firstRunAsksTheRestrictedPassword()
    {
        QFETCH(QString, typed);
        QFETCH(QString, confirmed);
        QFETCH(QString, already);
        QFETCH(QString, message);
        QFETCH(QString, holds);
        QTemporaryDir dir;
        const QString config = dir.filePath("varko.ini");
        const QString before = password::hash("antiga");
        test::TestDatabase empty(Engine::SQLite);
        if (already == "local") {
            QSettings ini(config, QSettings::IniFormat);
            ini.setValue("Security/RestrictedPasswordHash", before);
        } else if (already == "database") {
            shopsettings::setValue(empty.connection(), shopsettings::kRestrictedPasswordHash,
                                   before);
        }
        delete FrmInicial;
        bool asked = false;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<FirstAdminDialog*>(QApplication::activeModalWidget());
            if (!d)
                qFatal("no first-run dialog");
            asked = d->asksRestrictedPassword() && d->EdSenhaRestrita->isVisibleTo(d);
            QTest::keyClicks(d->EdNome, "maria");
            QTest::keyClicks(d->EdLogin, "maria");
            QTest::keyClicks(d->EdSenha, "x");
            QTest::keyClicks(d->EdConfSenha, "x");
            QTest::keyClicks(d->EdSenhaRestrita, typed);
            QTest::keyClicks(d->EdConfSenhaRestrita, confirmed);
            if (already == "meanwhile")
                shopsettings::setValue(empty.connection(), shopsettings::kRestrictedPasswordHash,
                                       before);
            d->BdcCriar->click();
            if (m_seam->count())
                shown = m_seam->last().text;
            if (d->isVisible())
                d->reject();
        });
        const int rc = startUp({config, empty.url()});
        QCOMPARE(asked, already.isEmpty() || already == "meanwhile");
        QCOMPARE(shown, message);
        const QString stored = shopsettings::restrictedPasswordHash(empty.connection());
        if (holds.isEmpty())
            QCOMPARE(stored, QString());
        else
            QVERIFY(password::verify(holds, stored));
        Rows q = empty.connection().select("SELECT count(*) FROM \"TbCadUso\"");
        QVERIFY(q.next());
        if (message.isEmpty() || already == "meanwhile") {
            QCOMPARE(rc, -1);
            QCOMPARE(q.value(0).toInt(), 1);
            FrmInicial->Tempo->stop();
            FrmInicial->Timer1->stop();
        } else {
            QCOMPARE(rc, 0);
            QCOMPARE(q.value(0).toInt(), 0); // nothing written
        }
    }

    // Two PCs (two homes) on one shop's database, on each engine: the first to start hands
    // its hash of earlier versions over to the database; the second's own hash is left
    // aside, and the shop's password is the first's on both.
    void theRestrictedPasswordIsTheShopsOnEveryPc_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::newRow("sqlite") << Engine::SQLite;
        QTest::newRow("postgresql") << Engine::PostgreSQL;
    }
    void theRestrictedPasswordIsTheShopsOnEveryPc()
    {
        QFETCH(Engine, engine);
        QTemporaryDir dir;
        test::TestDatabase shop(engine);
        addUser(shop.connection(), "ANA", password::hash("SENHA"), "AVANÇADO");
        const QString first = dir.filePath("pc1/varko.ini");
        const QString second = dir.filePath("pc2/varko.ini");
        const QString none = dir.filePath("pc3/varko.ini");
        QSettings(first, QSettings::IniFormat)
            .setValue("Security/RestrictedPasswordHash", password::hash("Primeira-1"));
        QSettings(second, QSettings::IniFormat)
            .setValue("Security/RestrictedPasswordHash", password::hash("Segunda-2"));
        for (const QString& pc : {none, first, second, first}) {
            delete FrmInicial;
            QCOMPARE(startUp({pc, shop.url()}), -1);
            QVERIFY2(m_seam->shown().isEmpty(), qPrintable(m_seam->last().text));
            FrmInicial->Tempo->stop();
            FrmInicial->Timer1->stop();
            const QString stored = shopsettings::restrictedPasswordHash(FrmInicial->Conect);
            QCOMPARE(stored.isEmpty(), pc == none);
            if (pc != none) {
                QVERIFY(password::verify("Primeira-1", stored));
                QVERIFY(!password::verify("Segunda-2", stored));
            }
        }
    }

    // A shop's database in the folder of earlier versions (varko/varko/varko.db) is the one
    // the program starts on, moved to its place: no first run, its users are there.
    void startUpMovesTheDatabaseOfEarlierVersions()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
        const QString old = Settings::earlierDefaultDatabasePath();
        QCOMPARE(old, dir.filePath("data/varko/varko/varko.db"));
        QVERIFY(QDir().mkpath(QFileInfo(old).path()));
        {
            Connection c;
            c.open("sqlite:" + old, Connection::OpenMode::Create);
            c.createSchema();
            addUser(c, "BETO", password::hash("123"), "MÉDIO");
        }
        delete FrmInicial;
        QCOMPARE(startUp({dir.filePath("config/varko.ini"), QString()}), -1);
        QVERIFY(m_seam->shown().isEmpty());
        QCOMPARE(FrmInicial->Conect.displayName(), "sqlite:" + Settings::defaultDatabasePath());
        QVERIFY(!QFileInfo::exists(old));
        QCOMPARE(column(FrmInicial->Conect, "BETO", "Acesso"), QString("MÉDIO"));
        FrmInicial->Tempo->stop();
        FrmInicial->Timer1->stop();
    }

    void loginChecksInOrder()
    {
        TFrmLogin* f = openLogin();
        QVERIFY(f->TbUsu->active());
        QCOMPARE(f->TbUsu->state(), TableState::Insert); // the empty row, never posted
        QCOMPARE(f->TxtNome->text(), QString());
        f->BdcEntrar->click();
        QCOMPARE(m_seam->last(), test::messageBox("TFrmLogin.BdcEntrarClick: no login"));
        QVERIFY(f->TxtLocUsoLogin->isDroppedDown());
        f->TxtLocUsoLogin->closeUp();
        choose(f, "BETO");
        QCOMPARE(f->TxtNome->text(), QString("NOME DE BETO"));
        QCOMPARE(f->TxtAcesso->text(), QString("MÉDIO"));
        QCOMPARE(countUsers(), 3);
        f->BdcEntrar->click();
        QCOMPARE(m_seam->last(), test::messageBox("TFrmLogin.BdcEntrarClick: no password"));
        QCOMPARE(WrongPasswordCount, 0);
        // Case and trailing blanks count.
        QTest::keyClicks(f->EdSenha, "123 ");
        f->BdcEntrar->click();
        QCOMPARE(m_seam->last(), test::messageBox("TFrmLogin.BdcEntrarClick: wrong password"));
        QCOMPARE(WrongPasswordCount, 1);
        QCOMPARE(f->EdSenha->text(), QString());
        QCOMPARE(column(m_db->connection(), "BETO", "Status"), QString());
    }

    void typedPasswordIsUpperCased()
    {
        TFrmLogin* f = openLogin();
        choose(f, "ANA");
        QTest::keyClicks(f->EdSenha, "senha");
        QCOMPARE(f->EdSenha->text(), QString("SENHA"));
        QCOMPARE(f->EdSenha->echoMode(), QLineEdit::Password);
    }

    void successfulLoginOpensTheMainWindow()
    {
        TFrmLogin* f = openLogin();
        choose(f, "ANA");
        QTest::keyClicks(f->EdSenha, "SENHA");
        f->BdcEntrar->click();
        QCOMPARE(column(m_db->connection(), "ANA", "Status"), QString("ONLINE"));
        QVERIFY(FrmPrincipal);
        QTRY_VERIFY(FrmPrincipal->isVisible());
        QVERIFY(FrmPrincipal->windowState() & Qt::WindowMaximized);
        QCOMPARE(FrmPrincipal->StatusBar->panelText(1), QString("ANA"));
        QCOMPARE(FrmPrincipal->StatusBar->panelText(3), QString("AVANÇADO"));
        QTRY_VERIFY(!FrmLogin);
        QVERIFY(!terminationRequested());
    }

    void highlightLeftWithEscMovesNothing()
    {
        // ANA chosen, the list opened, BETO highlighted, the list left with Esc: the list
        // shows ANA, and name, access, the password compared and the row marked are ANA's.
        TFrmLogin* f = openLogin();
        choose(f, "ANA");
        f->TxtLocUsoLogin->dropDown();
        QVERIFY(f->TxtLocUsoLogin->isDroppedDown());
        QWidget* list = f->TxtLocUsoLogin->listView();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(f->TxtLocUsoLogin->listView()->currentIndex().row(), 1);
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!f->TxtLocUsoLogin->isDroppedDown());
        QCOMPARE(f->TxtLocUsoLogin->text(), QString("ANA"));
        QCOMPARE(f->TxtNome->text(), QString("NOME DE ANA"));
        QCOMPARE(f->TxtAcesso->text(), QString("AVANÇADO"));
        QTest::keyClicks(f->EdSenha, "123"); // BETO's password
        f->BdcEntrar->click();
        QCOMPARE(m_seam->last().kind, msg::Kind::Error);
        QVERIFY(!FrmPrincipal);
        QTest::keyClicks(f->EdSenha, "SENHA");
        f->BdcEntrar->click();
        QCOMPARE(column(m_db->connection(), "ANA", "Status"), QString("ONLINE"));
        QCOMPARE(column(m_db->connection(), "BETO", "Status"), QString());
        QVERIFY(FrmPrincipal);
        QCOMPARE(FrmPrincipal->StatusBar->panelText(1), QString("ANA"));
        QCOMPARE(FrmPrincipal->StatusBar->panelText(3), QString("AVANÇADO"));
    }

    void legacyPasswordIsHashedOnLogin()
    {
        TFrmLogin* f = openLogin();
        choose(f, "VELHO");
        QTest::keyClicks(f->EdSenha, "ABC");
        f->BdcEntrar->click();
        QVERIFY(FrmPrincipal);
        const QString stored = column(m_db->connection(), "VELHO", "Senha");
        QVERIFY(password::isHash(stored));
        QVERIFY(password::verify("ABC", stored));
        QCOMPARE(column(m_db->connection(), "VELHO", "ConfSenha"), stored);
    }

    // "Consultar Ordens" sits after the menu's own entries of "&Movimento", with F9, open to every
    // level; a second F9 brings the open desk to the front instead of a second one. The client
    // register's "Ordens do cliente" opens it on that client. (It comes before the tests that
    // end the program: a modal form opened after one of them would return at once.)
    void orderDeskEntry_data()
    {
        QTest::addColumn<QString>("level");
        QTest::newRow("avançado") << "AVANÇADO";
        QTest::newRow("básico") << "BÁSICO";
    }
    void orderDeskEntry()
    {
        QFETCH(QString, level);
        test::addRow(m_db->connection(), "TbCliente",
                     {{"Razao_Social", "MARIA"}, {"Nome", "MARIA"}});
        TFrmPrincipal* w = openMain("BETO", level);
        QMenu* movimento = nullptr;
        for (QAction* a : w->BarradeMenu->actions())
            if (a->text() == "&Movimento")
                movimento = a->menu();
        QVERIFY(movimento);
        QStringList entries;
        for (QAction* a : movimento->actions())
            entries << a->text();
        QCOMPARE(entries, QStringList({"&Abertura de OS", "&Conclusão de OS", "Consultar Ordens"}));
        QCOMPARE(w->ConsultaOS->shortcut(), QKeySequence(Qt::Key_F9));
        QTest::keyClick(w, Qt::Key_F9);
        QTRY_VERIFY(FrmConsultaOS && FrmConsultaOS->isVisible());
        QPointer<TFrmConsultaOS> desk = FrmConsultaOS.data();
        QVERIFY(m_seam->shown().isEmpty());
        w->ConsultaOS->trigger();
        QCOMPARE(FrmConsultaOS.data(), desk.data());
        QVERIFY(desk->client().isEmpty());
        // From the register: the register closes, the desk shows that client's orders.
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(FrmCadCliente && FrmCadCliente->isVisible());
            FrmCadCliente->TbCadCliente->open();
            FrmCadCliente->TbCadCliente->first();
            FrmCadCliente->BdcOrdensClienteClick();
        });
        w->CadCliente->trigger();
        QVERIFY(!FrmCadCliente);
        QCOMPARE(FrmConsultaOS.data(), desk.data());
        QCOMPARE(desk->client(), QString("MARIA"));
        QVERIFY(desk->LblCliente->text().endsWith(desk->client()));
        // The desk changes stages in its user's name: a logoff closes it.
        w->LogoffExecute();
        QTRY_VERIFY(!desk);
    }

    // "Financeiro": the entry of its own first, as it was, then the day's cash and the
    // period's revenue, each opening its form over the main window.
    void financeiroEntries()
    {
        TFrmPrincipal* w = openMain("ANA", "MÉDIO");
        QMenu* financeiro = nullptr;
        for (QAction* a : w->BarradeMenu->actions())
            if (a->text() == "&Financeiro")
                financeiro = a->menu();
        QVERIFY(financeiro);
        QStringList entries;
        for (QAction* a : financeiro->actions())
            entries << a->text();
        QCOMPARE(entries,
                 QStringList({"&Faturas a Receber", "Caixa do &dia", "&Receitas do período"}));
        bool reopenOffered = true;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(FrmCaixaDia && FrmCaixaDia->isVisible());
            reopenOffered = FrmCaixaDia->BdcReabrir->isEnabled();
            FrmCaixaDia->close();
        });
        w->CaixaDia->trigger();
        QVERIFY(!FrmCaixaDia);
        QVERIFY(!reopenOffered); // not for "MÉDIO"
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(FrmReceitas && FrmReceitas->isVisible());
            FrmReceitas->close();
        });
        w->Receitas->trigger();
        QVERIFY(!FrmReceitas);
        QVERIFY(m_seam->shown().isEmpty());
    }

    void thirdWrongPasswordOfTheRunEndsTheProgram()
    {
        // Two wrong, a login, a logoff, one more wrong: the limit is per run.
        TFrmLogin* f = openLogin();
        choose(f, "ANA");
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(f->EdSenha, "X");
            f->BdcEntrar->click();
        }
        QCOMPARE(WrongPasswordCount, 2);
        QTest::keyClicks(f->EdSenha, "SENHA");
        f->BdcEntrar->click();
        QTRY_VERIFY(FrmPrincipal && FrmPrincipal->isVisible());
        FrmPrincipal->LogoffExecute();
        QTRY_VERIFY(FrmLogin && FrmLogin->isVisible());
        f = FrmLogin;
        QTRY_VERIFY(f->TbUsu->active());
        choose(f, "BETO");
        m_seam->clear();
        QTest::keyClicks(f->EdSenha, "999");
        f->BdcEntrar->click();
        QTRY_VERIFY(terminationRequested());
        QCOMPARE(m_seam->shown(),
                 QList({test::messageBox("TFrmLogin.BdcEntrarClick: wrong password"),
                        test::messageBox("TFrmLogin.VerificaTimer: third wrong password")}));
        QVERIFY(!f->Verifica->isActive()); // the warning comes once
        QCOMPARE(column(m_db->connection(), "BETO", "Status"), QString());
    }

    void loginFormCancelAndCloseEndTheProgram()
    {
        TFrmLogin* f = openLogin();
        f->close(); // Alt+F4: as Cancelar
        QVERIFY(terminationRequested());
        QVERIFY(f->isVisible());
        resetTermination();
        QTest::keyClick(f, Qt::Key_Escape); // Esc neither closes nor ends
        QVERIFY(!terminationRequested());
        QVERIFY(f->isVisible());
        f->BdcCancelar->click();
        QVERIFY(terminationRequested());
    }

    void accessRuleForTheUserRegister_data()
    {
        QTest::addColumn<QString>("level");
        QTest::newRow("médio") << "MÉDIO";
        QTest::newRow("básico") << "BÁSICO";
        QTest::newRow("lower case") << "avançado";
        QTest::newRow("without accent") << "AVANCADO";
        QTest::newRow("trailing blank") << "AVANÇADO ";
    }
    void accessRuleForTheUserRegister()
    {
        QFETCH(QString, level);
        TFrmPrincipal* w = openMain("BETO", level);
        const auto refusal = test::messageBox("TFrmPrincipal.CadUsuExecute: not AVANÇADO");
        w->CadUsu->trigger();
        QCOMPARE(m_seam->last(), refusal);
        w->SBCadUsu->click();
        QCOMPARE(m_seam->count(), 2);
        QTest::keyClick(w, Qt::Key_F12);
        QCOMPARE(m_seam->count(), 3);
        QCOMPARE(m_seam->last(), refusal);
    }

    void exitAsksAndMarksOffline()
    {
        TFrmPrincipal* w = openMain("ANA", "AVANÇADO");
        m_db->connection().exec(
            "UPDATE \"TbCadUso\" SET \"Status\" = 'ONLINE' WHERE \"Login\" = 'ANA'");
        m_seam->queueAnswer(false);
        w->close(); // the title-bar button
        QCOMPARE(m_seam->last(), test::messageBox("TFrmPrincipal.EncerrarSistemaExecute"));
        QVERIFY(w->isVisible());
        QVERIFY(!terminationRequested());
        QCOMPARE(column(m_db->connection(), "ANA", "Status"), QString("ONLINE"));
        m_seam->queueAnswer(true);
        w->EncerrarSistema->trigger();
        QVERIFY(terminationRequested());
        QCOMPARE(column(m_db->connection(), "ANA", "Status"), QString("OFFLINE"));
        QVERIFY(w->isVisible()); // the window is not closed by this
    }

    void offlineWithoutTheLoginWritesNothing()
    {
        TFrmPrincipal* w = openMain("RENOMEADO", "AVANÇADO");
        m_db->connection().exec("UPDATE \"TbCadUso\" SET \"Status\" = 'ONLINE'");
        w->markOffline();
        Rows q = m_db->connection().select(
            "SELECT count(*) FROM \"TbCadUso\" WHERE \"Status\" = 'ONLINE'");
        q.next();
        QCOMPARE(q.value(0).toInt(), 3);
    }

    void logoffBringsTheLoginBackEvenAfterAnError()
    {
        TFrmPrincipal* w = openMain("ANA", "AVANÇADO");
        w->LogoffExecute();
        QVERIFY(m_seam->shown().isEmpty()); // no question
        QVERIFY(!w->isVisible());
        QCOMPARE(column(m_db->connection(), "ANA", "Status"), QString("OFFLINE"));
        QVERIFY(FrmLogin && FrmLogin->isVisible());
        delete FrmLogin;
        // The user table cannot be read: the error box, then the login form all the same.
        TFrmPrincipal* w2 = openMain("ANA", "AVANÇADO");
        m_db->connection().exec("ALTER TABLE \"TbCadUso\" RENAME TO \"Sumiu\"");
        w2->LogoffExecute();
        QCOMPARE(m_seam->last().kind, Kind::Error);
        QVERIFY(FrmLogin && FrmLogin->isVisible());
        m_db->connection().exec("ALTER TABLE \"Sumiu\" RENAME TO \"TbCadUso\"");
    }

    void clockPanelsAndFixedEntries()
    {
        TFrmPrincipal* w = openMain("ANA", "AVANÇADO");
        QCOMPARE(w->StatusBar->panelText(5), QString());
        QCOMPARE(w->StatusBar->panelText(7), QString());
        QTRY_VERIFY(w->Hora->isActive());
        w->HoraTimer();
        QCOMPARE(w->StatusBar->panelText(5), QString("10:00:00"));
        QCOMPARE(w->StatusBar->panelText(7), QString("terça-feira, 22 de dezembro de 2026"));
        QCOMPARE(w->StatusBar->panelText(0), QString("Usuário:"));
        // Every panel is wide enough for its text, and none is narrower than it was made.
        const QList<int> made = {60, 150, 55, 150, 110, 100, 110, 200};
        for (int i = 0; i < w->StatusBar->panelCount(); ++i) {
            QLabel* l = w->StatusBar->panel(i);
            QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->text()));
            QVERIFY(l->width() >= made[i]);
        }
        QVERIFY(!w->Ajuda->isEnabled());
        w->Enviar->trigger();
        QCOMPARE(m_seam->last(), test::messageBox("TFrmPrincipal.EnviarExecute"));
    }

    void systemProgramsStartWithoutAShell()
    {
        TFrmPrincipal* w = openMain("ANA", "AVANÇADO");
        Settings::instance().setOverride(Settings::CalculatorCommand, "galculator --x");
        desktop::testing::Recorder rec;
        desktop::testing::record(&rec);
        w->Calculadora->trigger();
        desktop::testing::record(nullptr);
        QCOMPARE(rec.programs.value(0), QStringList({"galculator", "--x"}));
        QVERIFY(m_seam->shown().isEmpty());
    }

    void aboutBoxHoverAndLinks()
    {
        auto* a = createForm(FrmAbout);
        a->show();
        QVERIFY(QTest::qWaitForWindowExposed(a));
        QCOMPARE(a->okTextColor(), QColor(Qt::black));
        // Beside Ok, the database this copy works on: the whole name in its tool tip, the
        // file's name in sight however long its folder.
        const QString db = Conect().displayName();
        QCOMPARE(a->LblBancoDados->toolTip(), "Banco de dados em uso: " + db);
        QVERIFY2(a->LblBancoDados->text().endsWith(QFileInfo(db).fileName()),
                 qPrintable(a->LblBancoDados->text()));
        QVERIFY(a->LblBancoDados->y() >= a->GroupBox3->geometry().bottom());
        // Every text fits the fixed box, none cut at the bottom or the right.
        QCOMPARE(a->size(), QSize(329, 333));
        for (QLabel* l : a->findChildren<QLabel*>()) {
            const int high = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
            QVERIFY2(high <= l->height(), qPrintable(l->objectName()));
            if (!l->wordWrap())
                QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->objectName()));
            QVERIFY2(a->rect().contains(QRect(l->mapTo(a, QPoint(0, 0)), l->size())),
                     qPrintable(l->objectName()));
        }
        const auto move = [](QWidget* w) {
            QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        move(a->BitBtn1);
        QCOMPARE(a->okTextColor(), QColor(Qt::red));
        move(a->Label8); // a value inside a box: no handler, nothing changes
        QCOMPARE(a->okTextColor(), QColor(Qt::red));
        move(a);
        QCOMPARE(a->okTextColor(), QColor(0, 0, 128));
        move(a->BitBtn1);
        move(a->GroupBox3);
        QCOMPARE(a->okTextColor(), QColor(0, 0, 128));

        desktop::testing::Recorder rec;
        desktop::testing::record(&rec);
        a->Label12->setText("ana@loja.com.br?bcc=x@y.z");
        QTest::mouseClick(a->Label12, Qt::LeftButton);
        QTest::mouseClick(a->Label14, Qt::LeftButton);
        desktop::testing::record(nullptr);
        QCOMPARE(rec.urls.size(), 2);
        QCOMPARE(rec.urls[0].toString(QUrl::FullyEncoded),
                 QString("mailto:ana@loja.com.br%3Fbcc%3Dx@y.z"));
        QCOMPARE(rec.urls[1].toString(), Settings::instance().value(Settings::AboutHomePage));
        // Enter at once closes the box.
        QPointer<TFrmAbout> guard = a;
        QTest::keyClick(a->BitBtn1, Qt::Key_Return);
        QTRY_VERIFY(!guard);
        QVERIFY(!FrmAbout);
    }

private:
    // Fills the first-run dialog once it is open, as a person would.
    void answerFirstRunSoon(const QString& login, const QString& password)
    {
        QTimer::singleShot(0, [this, login, password] {
            auto* d = qobject_cast<FirstAdminDialog*>(QApplication::activeModalWidget());
            if (!d)
                qFatal("no first-run dialog");
            QTest::keyClicks(d->EdNome, login + " da silva");
            QTest::keyClicks(d->EdLogin, login);
            QTest::keyClicks(d->EdSenha, password);
            QTest::keyClicks(d->EdConfSenha, password);
            QTest::keyClicks(d->EdSenhaRestrita, "restrita");
            QTest::keyClicks(d->EdConfSenhaRestrita, "restrita");
            d->BdcCriar->click();
            if (d->isVisible()) {
                qWarning("first-run dialog refused: %s", qPrintable(m_seam->last().text));
                d->reject();
            }
        });
    }

    TFrmLogin* openLogin()
    {
        TFrmLogin* f = createForm(FrmLogin);
        showModeless(f);
        [&] { QVERIFY(QTest::qWaitForWindowExposed(f)); }();
        return f;
    }
    void choose(TFrmLogin* f, const QString& login)
    {
        f->TxtLocUsoLogin->setFocus();
        QTest::keyClicks(f->TxtLocUsoLogin, login);
        QCOMPARE(f->TxtLocUsoLogin->text(), login);
    }
    TFrmPrincipal* openMain(const QString& login, const QString& level)
    {
        TFrmPrincipal* w = createForm(FrmPrincipal);
        w->show();
        w->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(w)); }();
        w->StatusBar->setPanelText(1, login);
        w->StatusBar->setPanelText(3, level);
        return w;
    }
    int countUsers()
    {
        Rows q = m_db->connection().select("SELECT count(*) FROM \"TbCadUso\"");
        q.next();
        return q.value(0).toInt();
    }

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
};

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
