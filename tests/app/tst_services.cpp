// The shell's services: settings with their defaults and overrides, password hashes, and
// the mail and browser addresses that typed texts can never bend.
#include "app/DesktopServices.h"
#include "app/Settings.h"
#include "data/Password.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varko;

class TstServices : public QObject
{
    Q_OBJECT
private slots:
    void mailtoKeepsTheWholeTextAsAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "ana@loja.com.br" << "mailto:ana@loja.com.br";
        QTest::newRow("header") << "a@b.com?bcc=x@y.com" << "mailto:a@b.com%3Fbcc%3Dx@y.com";
        QTest::newRow("attachment") << "a@b.com&attach=/etc/passwd"
                                    << "mailto:a@b.com%26attach%3D%2Fetc%2Fpasswd";
        QTest::newRow("line break") << "a@b.com\r\nBcc: c@d.com" << "mailto:a@b.com%0D%0ABcc%3A%20c@d.com";
        QTest::newRow("second address") << "a@b.com,c@d.com" << "mailto:a@b.com%2Cc@d.com";
    }
    void mailtoKeepsTheWholeTextAsAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        const QUrl u = desktop::mailtoUrl(typed);
        QCOMPARE(u.toString(QUrl::FullyEncoded), url);
        QVERIFY(!u.hasQuery());
    }

    void browserOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("no scheme") << "www.loja.com.br" << "http://www.loja.com.br";
        QTest::newRow("http") << "http://loja.com.br/a?b=1" << "http://loja.com.br/a?b=1";
        QTest::newRow("https") << " https://loja.com.br " << "https://loja.com.br";
        QTest::newRow("host and port") << "loja.com.br:8080/x" << "http://loja.com.br:8080/x";
        QTest::newRow("empty") << "" << "about:blank";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("other program") << "ssh://host" << "";
    }
    void browserOpensOnlyWebAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QCOMPARE(desktop::browserUrl(typed).toString(), url);
        desktop::testing::Recorder rec;
        desktop::testing::record(&rec);
        QCOMPARE(desktop::openBrowser(typed), !url.isEmpty());
        desktop::testing::record(nullptr);
        QCOMPARE(rec.urls.size(), url.isEmpty() ? 0 : 1);
    }

    void programsStartAsArgumentLists()
    {
        desktop::testing::Recorder rec;
        desktop::testing::record(&rec);
        QVERIFY(desktop::startProgram("galculator --mode \"basic mode\"; rm -rf x"));
        desktop::testing::record(nullptr);
        QCOMPARE(rec.programs.size(), 1);
        QCOMPARE(rec.programs[0], QStringList({"galculator", "--mode", "basic mode;", "rm", "-rf", "x"}));
        QVERIFY(!desktop::startProgram(""));
        QVERIFY(!desktop::startProgram("/nonexistent/program-of-nobody"));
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
        QVERIFY(!password::verify("", ""));
    }

    void settingsDefaultsFileAndOverride()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("varko.ini");
        Settings s;
        QVERIFY(s.load(file));
        QVERIFY(!QFile::exists(file)); // reading writes nothing
        QVERIFY(!s.isSet(Settings::ConnectionString));
        QVERIFY(s.value(Settings::ConnectionString).startsWith("sqlite:"));
        QCOMPARE(s.value(Settings::AboutMaker), QString("Talvex Software"));
        QVERIFY(s.setValue(Settings::BusinessName, "Loja do Zé"));
        s.setOverride(Settings::ConnectionString, "sqlite:/tmp/x.db");
        Settings again;
        QVERIFY(again.load(file));
        QCOMPARE(again.value(Settings::BusinessName), QString("Loja do Zé"));
        QVERIFY(!again.isSet(Settings::ConnectionString)); // an override is for one run
        QCOMPARE(s.value(Settings::ConnectionString), QString("sqlite:/tmp/x.db"));
        // A folder where the file should be: a clear error.
        Settings bad;
        QVERIFY(!bad.load(dir.path()));
        QVERIFY(bad.errorText().contains(dir.path()));
    }
};

QTEST_GUILESS_MAIN(TstServices)
#include "tst_services.moc"
