// The receipt sent by e-mail to a real SMTP server that the test starts on the loopback
// (aiosmtpd, smtp_server.py): over STARTTLS with a certificate the test makes, a login it
// checks; the message as the server decoded it (subject, names and text with their accents,
// the attachment's bytes against the preview's own PDF export), the record of the sending;
// each failure with its message and nothing recorded; the "Testar" button; cancelling; and
// the password in no file but its own.
#include "MessageTable.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/CopyDb.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
#include "orders/EmailSettingsPage.h"
#include "orders/MailPassword.h"
#include "orders/ReceiptMail.h"
#include "orders/UntQrepAbertOS.h"
#include "print/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace varko;
using namespace varko::test;

namespace {

const QString kHost = QStringLiteral("127.0.0.1");
const QString kUser = QStringLiteral("loja@exemplo.com.br");
const QString kPassword = QStringLiteral("Senh@-do-SMTP-7391");
const QString kClient = QStringLiteral("João da Conceição");
const QString kAddress = QStringLiteral("joao.conceicao@exemplo.com.br");
const QString kBusiness = QStringLiteral("Informática Ação & Cia");

// One run of smtp_server.py; stopped when destroyed.
class SmtpServer
{
public:
    explicit SmtpServer(const QStringList& args)
    {
        m_out = m_dir.filePath("recebidos");
        QDir().mkpath(m_out);
        const QString portFile = m_dir.filePath("porta");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SMTP_TEST_PASSWORD", kPassword);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(VARKO_PYTHON3,
                        QStringList{VARKO_SMTP_SERVER, "--port-file", portFile, "--out", m_out} +
                            args);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000 && m_process.state() != QProcess::NotRunning) {
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly)) {
                m_port = f.readAll().trimmed().toInt();
                break;
            }
            QTest::qWait(20);
        }
    }
    ~SmtpServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    // The messages taken, oldest first.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        QDir dir(m_out);
        for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_out;
    QProcess m_process;
    int m_port = 0;
};

// A port of the loopback on which nothing listens.
int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

QString numbered(const QString& where, const QString& a, const QString& b = QString())
{
    QString t = messageBox(where).text;
    return b.isNull() ? t.arg(a) : t.arg(a, b);
}

// Runs `step` once the modal window of that class is in front.
template <typename W> void whenShown(std::function<void(W*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            step(w);
        }
    });
    timer->start();
}

// The PDF with its creation date blanked out.
QByteArray withoutCreationDate(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    const QRegularExpressionMatch m = date.match(QString::fromLatin1(pdf));
    if (m.hasMatch())
        pdf.replace(m.capturedStart(), m.capturedLength(), QByteArray(m.capturedLength(), '*'));
    return pdf;
}

// Every file under `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        QFile f(name);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            out << name;
    }
    return out;
}

// The client with its address and one order of theirs; the order's number.
int addClientAndOrder(Connection& c)
{
    addRow(c, "TbCliente", {{"Razao_Social", kClient}, {"Nome", kClient}, {"E_Mail", kAddress}});
    return addRow(c, "TBL_Ordem_Servico",
                  {{"Cod_Cliente", kClient},
                   {"TOS", "ORDEM DE SERVIÇO"},
                   {"Desc_Equip", "Notebook"},
                   {"Desc_Prob", "Não liga"},
                   {"Data_Entrada", "22/12/2026"},
                   {"Valor_Nota_1", "R$150,00"}});
}

void configureShop(Connection& c, int port, smtp::Security security, const QString& host = kHost)
{
    receiptmail::MailSettings s = receiptmail::load(c);
    s.host = host;
    s.port = port;
    s.security = security;
    s.user = kUser;
    s.sender = kUser;
    s.timeoutSeconds = 2;
    receiptmail::store(c, s);
}

// A copy of the program that sends the receipt of `order` once the file `go` exists,
// answering Yes should it hear the receipt went already: 0 when it was sent.
int sendAsACopy(const QString& url, const QString& go, int order)
{
    Connection c;
    c.open(url);
    msg::testing::Seam seam;
    seam.queueAnswer(true);
    while (!QFile::exists(go))
        QThread::msleep(5);
    const bool sent =
        receiptmail::sendReceipt(nullptr, c, order, ReceiptKind::Opening, "%PDF-1.4 copia");
    for (const msg::testing::Shown& shown : seam.shown())
        std::fprintf(stderr, "%s\n", qUtf8Printable(shown.text));
    return sent ? 0 : 1;
}

} // namespace

class TstReceiptMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test's own home: the password file, the settings and any log go there; no
        // keyring answers (there is no session bus), so the file is the password's place.
        QVERIFY(m_home.isValid());
        for (const auto& [var, sub] : {std::pair{"HOME", ""},
                                       {"XDG_CONFIG_HOME", "/.config"},
                                       {"XDG_DATA_HOME", "/.local/share"},
                                       {"XDG_STATE_HOME", "/.local/state"},
                                       {"XDG_CACHE_HOME", "/.cache"}})
            qputenv(var, (m_home.path() + sub).toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!mailpassword::keyringAvailable());

        // A certificate of its own for 127.0.0.1, trusted through the test-only variable.
        m_cert = m_certDir.filePath("cert.pem");
        m_key = m_certDir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", m_key, "-out", m_cert, "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        qputenv(smtp::kTestCaEnv, m_cert.toUtf8());
        Settings::instance().setOverride(Settings::BusinessName, kBusiness);
    }

    void init()
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(15, 30), Qt::LocalTime));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        m_receipt = std::make_unique<TQRAbertOS>(m_db->connection(), BusinessInfo());
        m_order = addClientAndOrder(conn());
        receiptmail::setAttendant([] { return QStringLiteral("MARIA"); });
        qputenv(smtp::kTestCaEnv, m_cert.toUtf8());
    }

    void cleanup()
    {
        receiptmail::setAttendant({});
        mailpassword::forget(kHost, kUser);
        m_receipt.reset();
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    // The receipt's preview sends what it shows: the server takes it over STARTTLS after the
    // login; the subject, the names and the text arrive with their accents; the attachment
    // is the preview's own PDF export, byte for byte; the sending is recorded.
    void thePreviewSendsItsReceipt()
    {
        SmtpServer server({"--tls", "starttls", "--cert", m_cert, "--key", m_key, "--user", kUser});
        QVERIFY(server.port() > 0);
        configure(server.port(), smtp::Security::StartTls);
        receiptmail::MailSettings s = receiptmail::load(conn());
        s.subject = "Recibo da OS {os} — {empresa} — {cliente}, acentuação: çãõéíúâêô ÇÃÕÉÍÚ ß €";
        receiptmail::store(conn(), s);
        QVERIFY(mailpassword::write(kHost, kUser, kPassword));

        msg::testing::Seam seam;
        QTemporaryDir out;
        const QString exported = out.filePath("exportado.pdf");
        bool listingHasNoSend = false;
        bool receiptHasSend = false;
        whenShown<ReportPreview>([&](ReportPreview* preview) {
            receiptHasSend = preview->findChild<QAction*>("actEnviarEmail") != nullptr;
            ReportPreview::setNextFileName(exported);
            preview->actExportPdf->trigger();
            preview->findChild<QAction*>("actEnviarEmail")->trigger(); // returns when sent
            preview->reject();
        });
        m_receipt->printReceipt(m_order, nullptr, ReceiptKind::Payment);
        {
            // A listing's preview (a report of its own) has no such button.
            ReportPreview listing(ProducedReport{});
            listingHasNoSend = listing.findChild<QAction*>("actEnviarEmail") == nullptr;
        }
        QVERIFY(receiptHasSend);
        QVERIFY(listingHasNoSend);
        QCOMPARE(seam.shown().size(), 1);
        QCOMPARE(seam.last(),
                 withText("ReceiptMail: sent", numbered("ReceiptMail: sent", kAddress)));

        const QList<QJsonObject> got = server.messages();
        QCOMPARE(got.size(), 1);
        const QJsonObject m = got.first();
        QVERIFY(m["tls"].toBool());
        QVERIFY(m["authenticated"].toBool());
        QCOMPARE(m["mail_from"].toString(), kUser);
        QCOMPARE(m["rcpt_tos"].toArray(), QJsonArray{kAddress});
        QCOMPARE(m["subject"].toString(),
                 QString("Recibo da OS 00001 — %1 — %2, acentuação: çãõéíúâêô ÇÃÕÉÍÚ ß €")
                     .arg(kBusiness, kClient));
        QCOMPARE(m["from_name"].toString(), kBusiness);
        QCOMPARE(m["from_address"].toString(), kUser);
        QCOMPARE(m["to_name"].toString(), kClient);
        QCOMPARE(m["to_address"].toString(), kAddress);
        // The headers themselves are plain ASCII, the accents in encoded words.
        const QString raw = m["raw_headers"].toString();
        QVERIFY2(!raw.contains(QChar(0xfffd)), qPrintable(raw));
        QVERIFY(raw.contains("=?UTF-8?B?"));
        QCOMPARE(m["mime_version"].toString(), QString("1.0"));
        QCOMPARE(m["content_type"].toString(), QString("multipart/mixed"));
        QCOMPARE(m["text"].toString().replace("\r\n", "\n"),
                 QString("Olá, %1.\n\nSegue em anexo o recibo da sua ordem de serviço nº 00001."
                         "\n\nAtenciosamente,\n%2")
                     .arg(kClient, kBusiness));
        const QJsonArray files = m["attachments"].toArray();
        QCOMPARE(files.size(), 1);
        const QJsonObject pdf = files.first().toObject();
        QCOMPARE(pdf["filename"].toString(), QString("Recibo da OS 00001.pdf"));
        QCOMPARE(pdf["content_type"].toString(), QString("application/pdf"));
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte, but for the moment each file was written (the PDF's creation date).
        const QByteArray attached = QByteArray::fromBase64(pdf["data"].toString().toLatin1());
        QVERIFY(attached.startsWith("%PDF-"));
        QVERIFY(attached.contains("/CreationDate"));
        QCOMPARE(withoutCreationDate(attached), withoutCreationDate(file.readAll()));

        const std::optional<receiptmail::Sent> sent = receiptmail::lastSent(conn(), m_order);
        QVERIFY(sent);
        QCOMPARE(sent->address, kAddress);
        QCOMPARE(sent->user, QString("MARIA"));
        QCOMPARE(sent->kind, ReceiptKind::Payment);
        QCOMPARE(sent->when.toString("dd/MM/yyyy hh:mm"), QString("22/12/2026 15:30"));

        // Once sent, sending again asks first, saying when and where it went; No sends
        // nothing.
        seam.clear();
        QVERIFY(!receiptmail::sendReceipt(nullptr, conn(), m_order, ReceiptKind::Payment, "%PDF"));
        QCOMPARE(seam.last(),
                 withText("ReceiptMail: sent before",
                          numbered("ReceiptMail: sent before", "22/12/2026 às 15:30", kAddress)));
        QCOMPARE(server.messages().size(), 1);

        // The receipt's preview says when it went last.
        QString tip;
        whenShown<ReportPreview>([&](ReportPreview* preview) {
            tip = preview->findChild<QAction*>("actEnviarEmail")->toolTip();
            preview->reject();
        });
        m_receipt->printAgain(m_order, ReceiptKind::Payment);
        QCOMPARE(tip, QString("Envia este recibo em PDF ao e-mail do cliente\n"
                              "Último envio: 22/12/2026 às 15:30 para %1")
                          .arg(kAddress));
    }

    // Each failure tells what went wrong in Portuguese, and nothing is marked as sent.
    void failuresGiveTheirMessageAndRecordNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("where");
        QTest::newRow("login refused") << "wrong password"
                                       << "ReceiptMail: login refused";
        QTest::newRow("server down") << "down"
                                     << "ReceiptMail: no server";
        QTest::newRow("server silent") << "silent"
                                       << "ReceiptMail: timeout";
        QTest::newRow("address refused") << "refuse client"
                                         << "ReceiptMail: recipient refused";
        QTest::newRow("certificate not trusted") << "untrusted"
                                                 << "ReceiptMail: tls";
        QTest::newRow("no STARTTLS offered") << "plain server"
                                             << "ReceiptMail: tls";
        QTest::newRow("no TLS to another machine") << "plain far"
                                                   << "ReceiptMail: tls";
    }
    void failuresGiveTheirMessageAndRecordNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, where);
        QStringList args{"--tls", "starttls", "--cert", m_cert, "--key", m_key, "--user", kUser};
        if (what == "silent")
            args = {"--mode", "silent"};
        else if (what == "refuse client")
            args << "--refuse" << kAddress;
        else if (what == "plain server")
            args = {};
        std::unique_ptr<SmtpServer> server;
        int port = closedPort();
        if (what != "down" && what != "plain far") {
            server = std::make_unique<SmtpServer>(args);
            QVERIFY(server->port() > 0);
            port = server->port();
        }
        QString host = kHost;
        smtp::Security security = smtp::Security::StartTls;
        if (what == "plain far") {
            host = "192.0.2.1"; // never tried: no connection is made
            security = smtp::Security::None;
        }
        configure(port, security, host);
        QVERIFY(mailpassword::write(host, kUser, what == "wrong password" ? "errada" : kPassword));
        if (what == "untrusted")
            qunsetenv(smtp::kTestCaEnv);

        msg::testing::Seam seam;
        QVERIFY(!receiptmail::sendReceipt(nullptr, conn(), m_order, ReceiptKind::Opening,
                                          "%PDF-1.4 recibo"));
        QString text = messageBox(where).text;
        if (where == "ReceiptMail: no server")
            text = text.arg(host).arg(port);
        else if (where == "ReceiptMail: recipient refused")
            text = text.arg(kAddress);
        else if (where != "ReceiptMail: login refused")
            text = text.arg(host);
        QCOMPARE(seam.shown().size(), 1);
        QCOMPARE(seam.last(), withText(where, text));
        QVERIFY(!receiptmail::lastSent(conn(), m_order));
        QCOMPARE(count(conn(), QString("SELECT count(*) FROM \"%1\"").arg(schema::kMailTable)), 0);
        if (server)
            QCOMPARE(server->messages().size(), 0);
        mailpassword::forget(host, kUser);
    }

    // Nothing is tried without a server, a client's address or a kept password.
    void missingSettingsAreSaidFirst()
    {
        msg::testing::Seam seam;
        QVERIFY(!receiptmail::sendReceipt(nullptr, conn(), m_order, ReceiptKind::Opening, "%PDF"));
        QCOMPARE(seam.last(), messageBox("ReceiptMail: not configured"));
        configure(closedPort(), smtp::Security::StartTls);
        QVERIFY(!receiptmail::sendReceipt(nullptr, conn(), m_order, ReceiptKind::Opening, "%PDF"));
        QCOMPARE(seam.last(), messageBox("ReceiptMail: no password"));
        QVERIFY(mailpassword::write(kHost, kUser, kPassword));
        conn().exec("UPDATE \"TbCliente\" SET \"E_Mail\" = NULL");
        QVERIFY(!receiptmail::sendReceipt(nullptr, conn(), m_order, ReceiptKind::Opening, "%PDF"));
        QCOMPARE(seam.last(), withText("ReceiptMail: client without e-mail",
                                       numbered("ReceiptMail: client without e-mail", kClient)));
        // An address that is not one plain mailbox never reaches the server: with accents
        // (which would need SMTPUTF8), without a domain, with a line break that would add a
        // header of its own, in brackets.
        for (const QString& bad : {QString("joão@exemplo.com.br"), QString("maria@exemplo"),
                                   QString("maria@exemplo.com.br\r\nBcc: outro@exemplo.com"),
                                   QString("<maria@exemplo.com.br>")}) {
            conn().exec("UPDATE \"TbCliente\" SET \"E_Mail\" = ?", {bad});
            QVERIFY(
                !receiptmail::sendReceipt(nullptr, conn(), m_order, ReceiptKind::Opening, "%PDF"));
            QCOMPARE(seam.last(),
                     withText("ReceiptMail: client address not valid",
                              numbered("ReceiptMail: client address not valid", kClient, bad)));
        }
        QVERIFY(!receiptmail::lastSent(conn(), m_order));
    }

    // "Cancelar" while a server keeps silent stops the sending at once; the window was never
    // frozen, since the click got through.
    void cancelStopsTheSending()
    {
        SmtpServer server({"--mode", "silent"});
        QVERIFY(server.port() > 0);
        configure(server.port(), smtp::Security::StartTls);
        receiptmail::MailSettings s = receiptmail::load(conn());
        s.timeoutSeconds = 120;
        receiptmail::store(conn(), s);
        QVERIFY(mailpassword::write(kHost, kUser, kPassword));
        msg::testing::Seam seam;
        QString shownText;
        whenShown<receiptmail::TFrmEnviando>([&](receiptmail::TFrmEnviando* w) {
            shownText = w->LblTexto->text();
            QTimer::singleShot(300, w->BdcCancelar, &QPushButton::click);
        });
        QVERIFY(!receiptmail::sendReceipt(nullptr, conn(), m_order, ReceiptKind::Opening, "%PDF"));
        QCOMPARE(shownText, QString("Enviando o recibo da OS 00001 para %1...").arg(kAddress));
        QCOMPARE(seam.last(), messageBox("ReceiptMail: cancelled"));
        QVERIFY(!receiptmail::lastSent(conn(), m_order));
    }

    // "Testar" connects and logs in with what is typed; the page keeps the password in its
    // own file only (never the database, the settings, a log), for the user alone.
    void theSettingsPageTestsAndKeepsThePasswordApart()
    {
        SmtpServer server({"--tls", "starttls", "--cert", m_cert, "--key", m_key, "--user", kUser});
        QVERIFY(server.port() > 0);
        msg::testing::Seam seam;
        EmailSettingsPage page(conn());
        QCOMPARE(page.title(), QString("E-&mail"));
        page.TxtServidor->setText(kHost);
        page.CbSeguranca->setCurrentIndex(0);
        page.TxtPorta->setValue(server.port());
        page.TxtUsuario->setText(kUser);
        page.TxtRemetente->setText(kUser);
        page.TxtSenha->setText("errada");
        page.BdcTestar->click();
        QCOMPARE(seam.last(), messageBox("EmailSettingsPage.BdcTestarClick: login refused"));
        page.TxtSenha->setText(kPassword);
        page.BdcTestar->click();
        QCOMPARE(seam.last(),
                 withText("EmailSettingsPage.BdcTestarClick: logged in",
                          numbered("EmailSettingsPage.BdcTestarClick: logged in", kHost)));
        {
            // TLS from the first byte, on a server that speaks nothing else.
            SmtpServer implicit(
                {"--tls", "implicit", "--cert", m_cert, "--key", m_key, "--user", kUser});
            QVERIFY(implicit.port() > 0);
            page.CbSeguranca->setCurrentIndex(1);
            page.TxtPorta->setValue(implicit.port());
            seam.clear();
            page.BdcTestar->click();
            QCOMPARE(seam.last(),
                     withText("EmailSettingsPage.BdcTestarClick: logged in",
                              numbered("EmailSettingsPage.BdcTestarClick: logged in", kHost)));
            page.CbSeguranca->setCurrentIndex(0);
        }
        const int down = closedPort();
        page.TxtPorta->setValue(down);
        page.BdcTestar->click();
        QCOMPARE(seam.last(), withText("EmailSettingsPage.BdcTestarClick: no server",
                                       messageBox("EmailSettingsPage.BdcTestarClick: no server")
                                           .text.arg(kHost)
                                           .arg(down)));
        page.TxtPorta->setValue(server.port());

        // No security is for this PC's own server only.
        page.TxtServidor->setText("smtp.exemplo.com.br");
        page.CbSeguranca->setCurrentIndex(2);
        QString error;
        QVERIFY(!page.save(&error));
        QCOMPARE(error, messageBox("TFrmConfiguracoes.BdcOkClick: e-mail without security").text);
        page.TxtServidor->setText(kHost);
        page.CbSeguranca->setCurrentIndex(0);
        QVERIFY2(page.save(&error), qPrintable(error));

        const receiptmail::MailSettings s = receiptmail::load(conn());
        QCOMPARE(s.host, kHost);
        QCOMPARE(s.port, server.port());
        QCOMPARE(s.user, kUser);
        QCOMPARE(s.security, smtp::Security::StartTls);
        QCOMPARE(mailpassword::read(kHost, kUser), std::optional<QString>(kPassword));

        // The password in its own file and nowhere else: not in the test's home's other
        // files (settings, state, cache, logs), nor in the database.
        QCOMPARE(filesHolding(m_home.path(), kPassword.toUtf8()),
                 QStringList{mailpassword::fileName()});
        QCOMPARE(QFile::permissions(mailpassword::fileName()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QVERIFY(filesHolding(QFileInfo(m_db->sqlitePath()).path(), kPassword.toUtf8()).isEmpty());
        // and it was never shown
        for (const msg::testing::Shown& shown : seam.shown())
            QVERIFY(!shown.text.contains(kPassword));

        // The page's Ok sends it through the settings dialog's next opening: a new page
        // shows the stored settings, and the password only as kept.
        EmailSettingsPage again(conn());
        QCOMPARE(again.TxtServidor->text(), kHost);
        QVERIFY(again.TxtSenha->text().isEmpty());
        QVERIFY(!again.TxtSenha->placeholderText().isEmpty());
    }

    // A database of the version before the record's table gets it, empty, when brought up
    // to date; a copy onto a server carries the records, which read back the same there.
    void upgradesAndCopiesCarryTheRecords()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath("anterior.db");
        {
            Connection c;
            c.open("sqlite:" + old, Connection::OpenMode::Create);
            makeVersion(c, schema::kMailVersion - 1);
            QVERIFY(!c.tableNames().contains(schema::kMailTable, Qt::CaseInsensitive));
            QCOMPARE(schema::upgrade(c).to, schema::currentVersion());
            QVERIFY(!receiptmail::lastSent(c, 1));
            receiptmail::Sent s;
            s.order = 1;
            s.kind = ReceiptKind::Payment;
            s.address = kAddress;
            s.when = QDateTime(QDate(2026, 12, 23), QTime(9, 15));
            s.user = "JOSÉ";
            receiptmail::recordSent(c, s);
            s.kind = ReceiptKind::Opening;
            s.when = QDateTime(QDate(2026, 12, 24), QTime(8, 5));
            receiptmail::recordSent(c, s);
        }
        TestDatabase server(Engine::PostgreSQL, false);
        copyDatabase("sqlite:" + old, server.url());
        const std::optional<receiptmail::Sent> last = receiptmail::lastSent(server.connection(), 1);
        QVERIFY(last);
        QCOMPARE(last->kind, ReceiptKind::Opening);
        QCOMPARE(last->address, kAddress);
        QCOMPARE(last->user, QString("JOSÉ"));
        QCOMPARE(last->when.toString("dd/MM/yyyy hh:mm"), QString("24/12/2026 08:05"));
        QCOMPARE(count(server.connection(),
                       QString("SELECT count(*) FROM \"%1\"").arg(schema::kMailTable)),
                 2);
    }

    // Two copies of the program send the same order's receipt at once, on each engine: the
    // server takes both messages and both sendings are recorded.
    void twoCopiesSendAtOnce_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("sqlite") << int(Engine::SQLite);
        QTest::newRow("postgresql") << int(Engine::PostgreSQL);
    }
    void twoCopiesSendAtOnce()
    {
        QFETCH(int, engine);
        SmtpServer server({"--tls", "starttls", "--cert", m_cert, "--key", m_key, "--user", kUser});
        QVERIFY(server.port() > 0);
        TestDatabase db{Engine(engine)};
        const int order = addClientAndOrder(db.connection());
        configureShop(db.connection(), server.port(), smtp::Security::StartTls);
        QVERIFY(mailpassword::write(kHost, kUser, kPassword));
        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        QList<QProcess*> copies;
        for (int k = 0; k < 2; ++k) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--send", db.url(), go, QString::number(order)});
            QVERIFY(p->waitForStarted());
            copies << p;
        }
        QThread::msleep(300);
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        for (QProcess* p : copies) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            delete p;
        }
        QCOMPARE(server.messages().size(), 2);
        QCOMPARE(count(db.connection(), QString("SELECT count(*) FROM \"%1\" WHERE "
                                                "\"Cod_Ordem\" = %2")
                                            .arg(schema::kMailTable)
                                            .arg(order)),
                 2);
        QCOMPARE(receiptmail::lastSent(db.connection(), order)->address, kAddress);
    }

    // A session bus without a keyring service (a bare desktop, a CI runner) is found out at
    // once, and the password goes to its file.
    void aBusWithoutKeyringFallsBackToTheFile()
    {
        QProcess bus;
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(10000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QElapsedTimer t;
        t.start();
        const bool available = mailpassword::keyringAvailable();
        mailpassword::Store where = mailpassword::Store::Keyring;
        const bool written = mailpassword::write(kHost, kUser, kPassword, &where);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        bus.kill();
        bus.waitForFinished();
        QVERIFY(!available);
        QVERIFY(written);
        QCOMPARE(where, mailpassword::Store::File);
        QCOMPARE(mailpassword::read(kHost, kUser), std::optional<QString>(kPassword));
        qInfo("keyring looked for and given up in %lld ms", qint64(t.elapsed()));
    }

private:
    Connection& conn() { return m_db->connection(); }

    static msg::testing::Shown withText(const QString& where, const QString& text)
    {
        msg::testing::Shown s = messageBox(where);
        s.text = text;
        return s;
    }

    void configure(int port, smtp::Security security, const QString& host = kHost)
    {
        configureShop(conn(), port, security, host);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_certDir;
    QString m_cert;
    QString m_key;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TQRAbertOS> m_receipt;
    int m_order = 0;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--send") == 0)
        return sendAsACopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QByteArray(argv[4]).toInt());
    TstReceiptMail tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_receipt_mail.moc"
