// The shell's services: settings with their defaults and overrides, password hashes, and
// the mail and browser addresses that typed texts can never bend.
#include "MessageTable.h"
#include "controls/DesktopServices.h"
#include "data/Password.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace varko;

namespace {

void write(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).path());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(fileName));
}

// A file that cannot be opened reads as empty bytes, so compare the result only with content known
// not to be empty.
QByteArray contentsOf(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets an environment variable for the life of the guard.
auto settingEnv(const char* name, const QString& value)
{
    const QByteArray before = qgetenv(name);
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so this
    // flag is what tells the guard whether to restore the value or remove the variable.
    const bool had = qEnvironmentVariableIsSet(name);
    qputenv(name, value.toUtf8());
    // Keep the result in a named variable: a discarded guard would restore the old value at once.
    // The guard stores the name as a bare pointer, so the name must outlive it, as a string
    // literal does.
    return qScopeGuard([name, before, had] {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
    });
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data, running it once per row. A failed QVERIFY or QCOMPARE returns from the slot at once,
// so any clean-up after it needs a guard or has to come before the check.
class TstServices : public QObject
{
    Q_OBJECT
private slots:
    void mailtoKeepsTheWholeTextAsAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "ana@loja.com.br"
                               << "mailto:ana@loja.com.br";
        // A raw question mark would begin the query of the mailto address, and bcc would become a
        // real header. Encoded as %3F and %3D, the text stays part of the address.
        QTest::newRow("header") << "a@b.com?bcc=x@y.com"
                                << "mailto:a@b.com%3Fbcc%3Dx@y.com";
        QTest::newRow("attachment") << "a@b.com&attach=/etc/passwd"
                                    << "mailto:a@b.com%26attach%3D%2Fetc%2Fpasswd";
        // CR and LF become %0D%0A, and the colon and the blank are encoded too, so the second line
        // cannot turn into a header of its own.
        QTest::newRow("line break") << "a@b.com\r\nBcc: c@d.com"
                                    << "mailto:a@b.com%0D%0ABcc%3A%20c@d.com";
        QTest::newRow("second address") << "a@b.com,c@d.com"
                                        << "mailto:a@b.com%2Cc@d.com";
    }
    void mailtoKeepsTheWholeTextAsAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        const QUrl u = desktop::mailtoUrl(typed);
        QCOMPARE(u.toString(QUrl::FullyEncoded), url);
        // The text comparison covers the encoding; this one confirms that QUrl itself sees no
        // query, whatever was typed.
        QVERIFY(!u.hasQuery());
    }

    void browserOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("no scheme") << "www.loja.com.br"
                                   << "http://www.loja.com.br";
        QTest::newRow("http") << "http://loja.com.br/a?b=1"
                              << "http://loja.com.br/a?b=1";
        QTest::newRow("https") << " https://loja.com.br "
                               << "https://loja.com.br";
        QTest::newRow("host and port") << "loja.com.br:8080/x"
                                       << "http://loja.com.br:8080/x";
        // Empty input is not a refusal: it gives about:blank, so openBrowser must return true and
        // one address is recorded.
        QTest::newRow("empty") << ""
                               << "about:blank";
        // In this row and the next two, an empty expected address means refused: browserUrl gives
        // an empty QUrl, openBrowser returns false and nothing is recorded.
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("other program") << "ssh://host"
                                       << "";
    }
    void browserOpensOnlyWebAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QCOMPARE(desktop::browserUrl(typed).toString(), url);
        desktop::testing::Recorder rec;
        desktop::testing::record(&rec);
        QCOMPARE(desktop::openBrowser(typed), !url.isEmpty());
        // The recorder is a local variable, so recording is switched off before it goes out of
        // scope.
        desktop::testing::record(nullptr);
        QCOMPARE(rec.urls.size(), url.isEmpty() ? 0 : 1);
    }

    void programsStartAsArgumentLists()
    {
        desktop::testing::Recorder rec;
        desktop::testing::record(&rec);
        // No shell reads this line. The quotes join basic and mode into one argument, the
        // semicolon directly after them sticks to it as an ordinary character, and rm, -rf and x
        // are just three more arguments of galculator.
        QVERIFY(desktop::startProgram("galculator --mode \"basic mode\"; rm -rf x"));
        desktop::testing::record(nullptr);
        QCOMPARE(rec.programs.size(), 1);
        QCOMPARE(rec.programs[0],
                 QStringList({"galculator", "--mode", "basic mode;", "rm", "-rf", "x"}));
        // Recording is off by now, so these two calls go through the real start: an empty command
        // names no program, and the absolute path does not exist. Both must return false.
        QVERIFY(!desktop::startProgram(""));
        QVERIFY(!desktop::startProgram("/nonexistent/program-of-nobody"));
    }

    // Where nothing can open an address or start the program (no browser, no xdg-open, no
    // calculator on PATH), the user is told in Portuguese; an address that is no web
    // address opens nothing and says nothing.
    void nothingToOpenWithIsTold()
    {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        // PATH points to an empty folder, so no program can be found by its bare name, whatever is
        // installed on the machine running the test.
        qputenv("PATH", empty.path().toLocal8Bit());
        // These two variables can name a browser by themselves, so an emptied PATH alone would not
        // be enough.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        msg::testing::Seam seam;
        desktop::startProgramOrTell(desktop::defaultCalculatorCommand(), desktop::kNoCalculator);
        desktop::startProgramOrTell(desktop::defaultKeyboardCommand(), desktop::kNoKeyboard);
        desktop::openBrowserOrTell("www.talvex.com.br");
        desktop::openBrowserOrTell("file:///etc/passwd");
        // Restored before the first check, because a failed QCOMPARE leaves the function and later
        // tests would run with the empty PATH.
        qputenv("PATH", path);
        // Four calls but three boxes: the file address is refused silently, while the web address
        // that finds no browser is reported.
        QCOMPARE(seam.count(), 3);
        QCOMPARE(seam.shown()[0],
                 test::messageBox("TFrmPrincipal.CalculadoraExecute: no calculator"));
        QCOMPARE(seam.shown()[1],
                 test::messageBox("TFrmPrincipal.TecladoExecute: no on-screen keyboard"));
        QCOMPARE(seam.shown()[2], test::messageBox("TFrmAbout.Label14Click: no browser"));
    }

    void passwordsAreHashed()
    {
        const QString h = password::hash("SENHA 1");
        QVERIFY(password::isHash(h));
        QVERIFY(h.size() < 128);
        QVERIFY(!h.contains("SENHA"));
        QVERIFY(password::verify("SENHA 1", h));
        QVERIFY(!password::verify("SENHA 1 ", h));
        QVERIFY(!password::verify("senha 1", h));
        QVERIFY(password::hash("SENHA 1") != h); // salted
        // A password stored in the clear by an older copy: compared as text.
        QVERIFY(password::verify("ABC", "ABC"));
        QVERIFY(!password::verify("abc", "ABC"));
        // An empty password matches nothing, not even an empty stored text, although stored plain
        // text is otherwise compared as it stands.
        QVERIFY(!password::verify("", ""));
    }

    void settingsDefaultsFileAndOverride()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("varko.ini");
        Settings s;
        // A missing file is no error: load succeeds and every value comes from the defaults. That
        // is why value gives a connection string below while isSet says false.
        QVERIFY(s.load(file));
        QVERIFY(!QFile::exists(file)); // reading writes nothing
        QVERIFY(!s.isSet(Settings::ConnectionString));
        QVERIFY(s.value(Settings::ConnectionString).startsWith("sqlite:"));
        QCOMPARE(s.value(Settings::AboutMaker), QString("Talvex Software"));
        QVERIFY(s.setValue(Settings::BusinessName, "Loja do Zé"));
        // The override comes after setValue has written the file, so the second Settings object
        // shows what reached the disk: the business name but not the override.
        s.setOverride(Settings::ConnectionString, "sqlite:/tmp/x.db");
        Settings again;
        QVERIFY(again.load(file));
        QCOMPARE(again.value(Settings::BusinessName), QString("Loja do Zé"));
        QVERIFY(!again.isSet(Settings::ConnectionString)); // an override is for one run
        QCOMPARE(s.value(Settings::ConnectionString), QString("sqlite:/tmp/x.db"));
        // A folder where the file should be: a clear error.
        Settings bad;
        // The path exists but is a folder, so unlike a missing file it makes load fail, and the
        // error text has to name the path.
        QVERIFY(!bad.load(dir.path()));
        QVERIFY(bad.errorText().contains(dir.path()));
    }

    // A text setting is read whole, as a person writes it in the file or as the program
    // wrote it; a value of another kind keeps the default and is reported once.
    void settingsAreReadWhole_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("a comma") << QByteArray("Address=Rua das Acácias, 1234 - Sala 5")
                                 << "Rua das Acácias, 1234 - Sala 5";
        QTest::newRow("a semicolon")
            << QByteArray("Address=Rua A, 1; fundos") << "Rua A, 1; fundos";
        // The file holds single backslashes here. A backslash before an ordinary letter is kept,
        // so the \n in \novo.jpg does not become a line break; the later row with a doubled
        // backslash reads as one.
        QTest::newRow("a Windows path")
            << QByteArray("Address=C:\\Logos\\novo.jpg") << "C:\\Logos\\novo.jpg";
        QTest::newRow("an equals sign") << QByteArray("Address=a=b") << "a=b";
        QTest::newRow("blanks around") << QByteArray("Address =   Rua B  ") << "Rua B";
        // Quotes keep the blanks at both ends, which the unquoted row before loses, and each \"
        // inside them reads as a plain quote.
        QTest::newRow("quoted, as written")
            << QByteArray("Address=\" Rua \\\"C\\\", 3 \"") << " Rua \"C\", 3 ";
        QTest::newRow("an escaped backslash") << QByteArray("Address=C:\\\\Logos") << "C:\\Logos";
        // The literal is split after \xe7 because the next letter, a, is a hexadecimal digit and
        // would be taken into the escape. These bytes are not valid UTF-8, so the reader has to
        // fall back to Latin-1.
        QTest::newRow("Latin-1") << QByteArray("Address=Pra\xe7"
                                               "a da Concei\xe7\xe3o")
                                 << "Praça da Conceição";
        QTest::newRow("empty") << QByteArray("Address=") << "";
    }
    void settingsAreReadWhole()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString file = dir.filePath("varko.ini");
        // Both line endings must give the same value; with CR LF, no carriage return may be left
        // at its end. Opening with WriteOnly empties the file, so the second pass starts afresh.
        for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The tested line stands between Name and City, so a value that ran on into its
            // neighbour, or swallowed it, would show in the checks of those two. An empty value
            // still counts as set.
            f.write("; settings written by hand" + eol + "[Business]" + eol + "Name=Loja" + eol +
                    line + eol + "City=Recife" + eol);
            f.close();
            Settings s;
            QVERIFY(s.load(file));
            QCOMPARE(s.value(Settings::BusinessAddress), value);
            QVERIFY(s.isSet(Settings::BusinessAddress));
            QCOMPARE(s.value(Settings::BusinessName), QString("Loja"));
            QCOMPARE(s.value(Settings::BusinessCity), QString("Recife"));
            QVERIFY(s.warnings().isEmpty());
        }
    }

    void settingOfAnotherKindIsReportedOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("varko.ini");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // @Rect(...) is how QSettings writes a rectangle, so Name holds a value that is not text.
        // Phone comes after it to show that one bad value does not stop the reading of the rest.
        f.write("[Business]\nName=@Rect(0 0 10 10)\nPhone=(81) 3333-4444\n");
        f.close();
        Settings s;
        // Must be announced before load, which emits the warning. Qt Test also fails the test if
        // an announced message never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("\"Business/Name\" .* não é um texto"));
        QVERIFY(s.load(file));
        QCOMPARE(s.value(Settings::BusinessName), QString("Talvex Informática")); // the default
        QVERIFY(!s.isSet(Settings::BusinessName));
        QCOMPARE(s.value(Settings::BusinessPhone), QString("(81) 3333-4444"));
        QCOMPARE(s.warnings().size(), 1);
        QVERIFY(s.warnings()[0].contains("Business/Name") && s.warnings()[0].contains(file));
    }

    // The system-wide files of XDG_CONFIG_DIRS lie under the user's file, the first folder
    // the most important; the user's file wins key by key, and each value says where it came
    // from. Storing a setting writes the user's file alone. A damaged system file is named.
    void systemDefaultsLieUnderTheUsersFile()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("etc/xdg/varko/varko.ini");
        const QString second = dir.filePath("usr/share/varko/varko.ini");
        // The list has four entries: a folder, an empty one, a relative one and another folder.
        // Only the two absolute folders may give a file name, in that order.
        const auto env = settingEnv(
            "XDG_CONFIG_DIRS", dir.filePath("etc/xdg") + "::relative:" + dir.filePath("usr/share"));
        QCOMPARE(Settings::systemFileNames(), QStringList({first, second}));
        write(first, "[Database]\nConnectionString=postgresql://varko@servidor/loja\n"
                     "[Business]\nName=Loja do Sistema\n");
        const QByteArray secondBytes = "[Business]\nName=Loja de Baixo\nCity=Recife\nPhone=3333\n";
        write(second, secondBytes);
        const QString user = dir.filePath("home/varko.ini");
        write(user, "[Business]\nName=Loja do Zé\n");

        Settings s;
        QVERIFY2(s.load(user), qPrintable(s.errorText()));
        QCOMPARE(s.value(Settings::ConnectionString), QString("postgresql://varko@servidor/loja"));
        QCOMPARE(s.origin(Settings::ConnectionString), first);
        QVERIFY(s.isSet(Settings::ConnectionString));
        QCOMPARE(s.value(Settings::BusinessName), QString("Loja do Zé"));
        QCOMPARE(s.origin(Settings::BusinessName), user);
        QCOMPARE(s.value(Settings::BusinessCity), QString("Recife"));
        QCOMPARE(s.origin(Settings::BusinessCity), second);
        QCOMPARE(s.origin(Settings::BusinessEmail), QString()); // the program's default
        QVERIFY(!s.isSet(Settings::BusinessEmail));

        // City came from the second system file until now. Storing it moves its origin to the
        // user's file and leaves the system file's bytes alone, while Phone, which was not stored,
        // still comes from below.
        QVERIFY(s.setValue(Settings::BusinessCity, "Olinda"));
        QCOMPARE(s.origin(Settings::BusinessCity), user);
        QCOMPARE(contentsOf(second), secondBytes);
        Settings again;
        QVERIFY(again.load(user));
        QCOMPARE(again.value(Settings::BusinessCity), QString("Olinda"));
        QCOMPARE(again.value(Settings::BusinessPhone), QString("3333"));

        // The explicit length is needed because the text holds a NUL byte: 11 bytes for the first
        // line, 5 for Name=, then NUL, x and the line break make 19. Without it the array would
        // end after 16 bytes, and the file would not be damaged in this way.
        write(second, QByteArray("[Business]\nName=\0x\n", 19));
        Settings damaged;
        QVERIFY(!damaged.load(user));
        QVERIFY2(damaged.errorText().contains(second), qPrintable(damaged.errorText()));

        // Without XDG_CONFIG_DIRS, the standard folder.
        qunsetenv("XDG_CONFIG_DIRS");
        QCOMPARE(Settings::systemFileNames(), QStringList("/etc/xdg/varko/varko.ini"));
    }

    // The user's file where earlier versions kept it (varko/varko/varko.ini) moves once to
    // ~/.config/varko/varko.ini, its folder removed when nothing else is left in it; once a
    // file is in the new place, one in the old place is left alone.
    void settingsOfEarlierVersionsMoveOnce()
    {
        QTemporaryDir dir;
        // Points the default paths into the temporary folder, so that load() without an argument
        // does not touch the settings of whoever runs the test.
        const auto env = settingEnv("XDG_CONFIG_HOME", dir.filePath("config"));
        const QString now = Settings::defaultFileName();
        const QString old = Settings::earlierDefaultFileName();
        QCOMPARE(now, dir.filePath("config/varko/varko.ini"));
        QCOMPARE(old, dir.filePath("config/varko/varko/varko.ini"));
        write(old, "[Database]\nConnectionString=sqlite:/srv/loja.db\n");
        Settings s;
        QVERIFY(s.load());
        QCOMPARE(s.fileName(), now);
        QCOMPARE(s.value(Settings::ConnectionString), QString("sqlite:/srv/loja.db"));
        QVERIFY(QFileInfo::exists(now) && !QFileInfo::exists(old));
        QVERIFY(!QFileInfo::exists(QFileInfo(old).path()));

        // The second round puts a file back in the old place while the new one exists. It must be
        // neither read nor moved, so the value stays that of loja.db and the old file is still
        // there.
        write(old, "[Database]\nConnectionString=sqlite:/srv/outra.db\n");
        write(QFileInfo(old).path() + "/outro.conf", "x");
        Settings again;
        QVERIFY(again.load());
        QCOMPARE(again.value(Settings::ConnectionString), QString("sqlite:/srv/loja.db"));
        QVERIFY(QFileInfo::exists(old));
    }

    // Storing one setting changes only its line: comments and hand-written values stay.
    void storingASettingKeepsTheRestOfTheFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("varko.ini");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray handWritten = "; endereço da loja\n[Business]\nAddress=Rua das Acácias, "
                                       "1234 - Sala 5\nCity=Recife; PE\nLogo=C:\\Logos\\novo.jpg\n";
        f.write(handWritten);
        f.close();
        Settings s;
        QVERIFY(s.load(file));
        // Name is stored twice, first with quotes and a comma in it, and the second call must
        // replace the line of the first: the count of Name= below has to be 1.
        QVERIFY(s.setValue(Settings::BusinessName, "Loja \"Zé\", Informática"));
        QVERIFY(s.setValue(Settings::RestrictedPasswordHash, "$argon2id$v=19$m=65536,t=2,p=1$x"));
        QVERIFY(s.setValue(Settings::BusinessName, "Loja do Zé, Informática"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(f.readAll());
        f.close();
        // The comparison byte by byte stops just before the Logo line; that value is checked by
        // reading it back further down.
        QVERIFY(
            written.startsWith(QString::fromUtf8(handWritten.left(handWritten.indexOf("Logo")))));
        QCOMPARE(written.count("Name="), 1);
        // The file may hold a PC's password hash of earlier versions: its owner's alone.
        QCOMPARE(QFileInfo(file).permissions() & QFile::Permissions(0x0077), QFile::Permissions());
        Settings again;
        QVERIFY(again.load(file));
        QCOMPARE(again.value(Settings::BusinessAddress), QString("Rua das Acácias, 1234 - Sala 5"));
        QCOMPARE(again.value(Settings::BusinessCity), QString("Recife; PE"));
        QCOMPARE(again.value(Settings::BusinessLogo), QString("C:\\Logos\\novo.jpg"));
        QCOMPARE(again.value(Settings::BusinessName), QString("Loja do Zé, Informática"));
        QCOMPARE(again.value(Settings::RestrictedPasswordHash),
                 QString("$argon2id$v=19$m=65536,t=2,p=1$x"));
        // What the program writes reads the same with Qt's own reader.
        QSettings qt(file, QSettings::IniFormat);
        QCOMPARE(qt.value("Business/Name").toString(), QString("Loja do Zé, Informática"));
        QCOMPARE(qt.value("General/Version").toInt(), Settings::kVersion);
    }
};

// Runs with a QCoreApplication and no display, so whatever these tests call must work without
// widgets.
QTEST_GUILESS_MAIN(TstServices)
#include "tst_services.moc"
