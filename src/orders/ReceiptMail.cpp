// Sending a receipt by e-mail: settings, texts, the worker and its window, the record.
#include "orders/ReceiptMail.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Formats.h"
#include "data/SchemaVersions.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
#include "data/StoredCell.h"
#include "orders/MailPassword.h"
#include "print/PageDrawing.h"
#include "print/ReportPreview.h"

#include <thread>

namespace varko::receiptmail {

// The marks in braces stay in the text as settings keep it; sendReceipt has them replaced by
// filled for each message. load uses this subject, and the body below, when the shop has stored
// none.
const QString kDefaultSubject = QStringLiteral("Recibo da OS {os} - {empresa}");
const QString kDefaultBody =
    QStringLiteral("Olá, {cliente}.\n\nSegue em anexo o recibo da sua ordem de serviço nº {os}."
                   "\n\nAtenciosamente,\n{empresa}");

namespace {

// Holds the function that names the sender. As a static inside a function it is created at first
// use, so setAttendant may be called at any point of the start. Until then it is empty, and
// calling an empty std::function throws, so test it first.
std::function<QString()>& attendant()
{
    static std::function<QString()> who;
    return who;
}

// Pads to five digits with zeros: 123 gives "00123". Five is a minimum width, so 123456 is written
// whole.
QString numberText(int order)
{
    return QStringLiteral("%1").arg(order, 5, 10, QLatin1Char('0'));
}

// These words are stored in the column Tipo, and lastSent compares with "Pagamento" to read the
// kind back. Changing one here without the other would make payment receipts already recorded, or
// new ones, read as opening ones.
QString kindText(ReceiptKind kind)
{
    return kind == ReceiptKind::Opening ? QStringLiteral("Abertura") : QStringLiteral("Pagamento");
}

// The column's definition supplies the type for the placeholders, bound values and cells below.
// The pointer is dereferenced unchecked, so the name must be a column of the mail table.
const ColumnDef& col(const char* name)
{
    return *schema::addedTable(schema::kMailTable)->column(QLatin1String(name));
}

// The fallback applies only when the settings give no value at all. A value that is present but
// empty is returned as it is.
QString setting(Connection& c, const QString& key, const QString& fallback = QString())
{
    return shopsettings::value(c, key).value_or(fallback);
}

const QString kNotSent = QStringLiteral("O recibo não foi enviado.");

} // namespace

// Numbers are stored as text and may be absent or unreadable, so each is checked and replaced by a
// usable default. The result therefore has a port from 1 to 65535 or the default of its security,
// and a timeout above zero.
MailSettings load(Connection& c)
{
    MailSettings s;
    s.host = setting(c, shopsettings::kMailServer).trimmed();
    s.security = smtp::securityFromText(setting(c, shopsettings::kMailSecurity));
    bool ok = false;
    const int port = setting(c, shopsettings::kMailPort).toInt(&ok);
    // Needs s.security, which is why the security is read first. "0", "70000" and "abc" all fail
    // the test and give the default port for that security.
    s.port = ok && port > 0 && port < 65536 ? port : smtp::defaultPort(s.security);
    s.user = setting(c, shopsettings::kMailUser);
    s.sender = setting(c, shopsettings::kMailSender);
    const int seconds = setting(c, shopsettings::kMailTimeout).toInt(&ok);
    s.timeoutSeconds = ok && seconds > 0 ? seconds : 30;
    s.subject = setting(c, shopsettings::kMailSubject, kDefaultSubject);
    s.body = setting(c, shopsettings::kMailBody, kDefaultBody);
    return s;
}

// One transaction covers all the values, so that a new server is not kept with the port or user of
// the old one. They are written as given; the checks of the numbers are made by load.
void store(Connection& c, const MailSettings& s)
{
    Transaction tx(c);
    shopsettings::setValue(c, shopsettings::kMailServer, s.host);
    shopsettings::setValue(c, shopsettings::kMailPort, QString::number(s.port));
    shopsettings::setValue(c, shopsettings::kMailSecurity, smtp::securityText(s.security));
    shopsettings::setValue(c, shopsettings::kMailUser, s.user);
    shopsettings::setValue(c, shopsettings::kMailSender, s.sender);
    shopsettings::setValue(c, shopsettings::kMailTimeout, QString::number(s.timeoutSeconds));
    shopsettings::setValue(c, shopsettings::kMailSubject, s.subject);
    shopsettings::setValue(c, shopsettings::kMailBody, s.body);
    tx.commit();
}

QString filled(const QString& text, const QString& client, int order, const QString& business)
{
    // One pass, so that a client named "{os}" stays as written.
    QString out;
    // The loop has no step of its own: a replaced mark moves i past the whole mark, any other
    // character moves it by one. With order 7, "OS {os}" copies three characters, then adds
    // "00007" at i = 3 and ends at i = 7.
    for (int i = 0; i < text.size();) {
        const auto take = [&](const QString& mark, const QString& value) {
            // Only the template is searched, at the current position, and never what is already in
            // out. The match is exact, including case.
            if (QStringView(text).mid(i).startsWith(mark)) {
                out += value;
                i += int(mark.size());
                return true;
            }
            return false;
        };
        // The tests stop at the first mark that matches, so i moves only once per turn. A mark not
        // listed here, such as "{data}", falls through and is copied letter by letter.
        if (take(QStringLiteral("{cliente}"), client) ||
            take(QStringLiteral("{os}"), numberText(order)) ||
            take(QStringLiteral("{empresa}"), business))
            continue;
        out += text.at(i++);
    }
    return out;
}

QString attachmentName(int order)
{
    return QStringLiteral("Recibo da OS %1.pdf").arg(numberText(order));
}

// Rows are ordered by Cod_Envio, not by time, so a changed PC clock does not alter which sending
// counts as the last. Empty when the order has no row.
std::optional<Sent> lastSent(Connection& c, int order)
{
    std::optional<Sent> out;
    c.read(QStringLiteral("SELECT \"Tipo\", \"Endereco\", \"Data_Hora\", \"Usuario\" FROM \"%1\" "
                          "WHERE \"Cod_Ordem\" = %2 ORDER BY \"Cod_Envio\" DESC")
               .arg(schema::kMailTable, c.placeholder(col("Cod_Ordem"))),
           {c.bindValue(col("Cod_Ordem"), order)}, [&](const EngineRow& r) {
               const auto value = [&](int at, const char* name) {
                   return cells::toVariant(r.cell(at, col(name).type), col(name).type);
               };
               Sent s;
               s.order = order;
               // Any text other than "Pagamento" is read as an opening receipt.
               s.kind = value(0, "Tipo").toString() == QLatin1String("Pagamento")
                            ? ReceiptKind::Payment
                            : ReceiptKind::Opening;
               s.address = value(1, "Endereco").toString();
               s.when = value(2, "Data_Hora").toDateTime();
               s.user = value(3, "Usuario").toString();
               out = s;
               // The first row is the newest, and false asks for no more; a further row would
               // overwrite it with an older one.
               return false;
           });
    return out;
}

// Adds a row for each sending and replaces none, so an order sent twice has two rows. The address
// is cut to 255 characters and the user to 50 before they are bound. A database error passes to
// the caller, which decides whether it matters.
void recordSent(Connection& c, const Sent& s)
{
    c.exec(QStringLiteral("INSERT INTO \"%1\" (\"Cod_Ordem\", \"Tipo\", \"Endereco\", "
                          "\"Data_Hora\", \"Usuario\") VALUES (%2, %3, %4, %5, %6)")
               .arg(schema::kMailTable, c.placeholder(col("Cod_Ordem")), c.placeholder(col("Tipo")),
                    c.placeholder(col("Endereco")), c.placeholder(col("Data_Hora")),
                    c.placeholder(col("Usuario"))),
           {c.bindValue(col("Cod_Ordem"), s.order), c.bindValue(col("Tipo"), kindText(s.kind)),
            c.bindValue(col("Endereco"), s.address.left(255)),
            c.bindValue(col("Data_Hora"), s.when), c.bindValue(col("Usuario"), s.user.left(50))});
}

void setAttendant(std::function<QString()> who)
{
    attendant() = std::move(who);
}

// Each known failure names what the user can correct. A test of the settings sends no receipt, so
// it leaves out the closing sentence that says the receipt was not sent.
QString failureText(const smtp::Result& r, const QString& host, int port, const QString& address,
                    bool test)
{
    // Starts with its own line break, so it can be appended to any message, and adds nothing at
    // all for a test. It is joined after the arguments are filled in.
    const QString tail = test ? QString() : "\r" + kNotSent;
    switch (r.failure) {
    case smtp::Failure::None:
        break;
    case smtp::Failure::NoServer:
        return QStringLiteral("Não foi possível conectar ao servidor de e-mail %1, porta %2.\r"
                              "Confira o servidor e a porta nas configurações de e-mail.")
                   .arg(host)
                   .arg(port) +
               tail;
    case smtp::Failure::LoginRefused:
        return QStringLiteral("O servidor de e-mail recusou o usuário ou a senha.\r"
                              "Confira-os nas configurações de e-mail.") +
               tail;
    case smtp::Failure::SenderRefused:
        return QStringLiteral("O servidor de e-mail recusou o endereço do remetente.\r"
                              "Confira o remetente nas configurações de e-mail.") +
               tail;
    case smtp::Failure::RecipientRefused:
        return QStringLiteral("O servidor de e-mail recusou o endereço do cliente: %1.\r"
                              "Confira o e-mail no cadastro do cliente.")
                   .arg(address) +
               tail;
    case smtp::Failure::Timeout:
        return QStringLiteral("O servidor de e-mail %1 não respondeu a tempo.\r"
                              "Tente de novo em alguns minutos.")
                   .arg(host) +
               tail;
    case smtp::Failure::Tls:
        return QStringLiteral("Não foi possível fazer uma conexão segura com o servidor de "
                              "e-mail %1.\rConfira a segurança e a porta nas configurações de "
                              "e-mail.")
                   .arg(host) +
               tail;
    case smtp::Failure::Cancelled:
        return test ? QStringLiteral("O teste foi cancelado.")
                    : QStringLiteral("O envio foi cancelado.") + tail;
    // Leaves the switch, as None does, for the general message below, the only one that shows the
    // server's own detail.
    case smtp::Failure::Other:
        break;
    }
    return QStringLiteral("O servidor de e-mail %1 deu um erro: %2").arg(host, r.detail) + tail;
}

TFrmEnviando::TFrmEnviando(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName("FrmEnviando");
    setWindowTitle(QStringLiteral("E-mail"));
    setModal(true);
    LblTexto = new QLabel(text, this);
    LblTexto->setObjectName("LblTexto");
    auto* bar = new QProgressBar(this);
    // A range of 0 to 0 makes Qt show a moving bar without a percentage, since the progress of the
    // sending is not known.
    bar->setRange(0, 0);
    BdcCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BdcCancelar->setObjectName("BdcCancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BdcCancelar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(LblTexto);
    v->addWidget(bar);
    v->addLayout(buttons);
    setMinimumWidth(420);
    connect(BdcCancelar, &QPushButton::clicked, this, &TFrmEnviando::BdcCancelarClick);
}

void TFrmEnviando::BdcCancelarClick()
{
    // Cancelling can be asked for by the button, by Esc and by closing the window, and more than
    // once. exchange returns the previous value, so only the first request changes the window. The
    // worker reads the same flag from its own thread, hence the atomic.
    if (m_cancel.exchange(true))
        return;
    LblTexto->setText(QStringLiteral("Cancelando..."));
    BdcCancelar->setEnabled(false);
}

void TFrmEnviando::reject()
{
    // The window stays until the worker has stopped.
    if (m_finished)
        QDialog::reject();
    else
        BdcCancelarClick();
}

void TFrmEnviando::closeEvent(QCloseEvent* e)
{
    if (m_finished) {
        QDialog::closeEvent(e);
        return;
    }
    // The worker still uses m_cancel, a member of this window, so closing now only asks it to
    // stop. The window closes through accept once m_finished is set.
    e->ignore();
    BdcCancelarClick();
}

// The window runs its own event loop here while the work runs in the thread, so the caller is
// blocked but the screen still responds. The work must not touch widgets and must not let an
// exception out: one that leaves a std::thread ends the program.
smtp::Result runWithProgress(QWidget* parent, const QString& text,
                             std::function<smtp::Result(const std::atomic_bool&)> work)
{
    TFrmEnviando window(parent, text);
    smtp::Result result;
    std::thread worker([&] {
        result = work(window.m_cancel);
        // Widgets belong to the thread of the interface, so the worker only queues the closing
        // there. For the same reason m_finished can be a plain bool. If the work ends before exec
        // starts, the call waits in the queue and closes the window as soon as the loop runs.
        QMetaObject::invokeMethod(
            &window,
            [&window] {
                window.m_finished = true;
                window.accept();
            },
            Qt::QueuedConnection);
    });
    window.exec();
    // The join must come before the return: it makes the worker's write to result visible here and
    // ensures that window and result, which the thread uses by reference, outlive it.
    worker.join();
    return result;
}

smtp::Server serverOf(const MailSettings& s, const QString& password)
{
    smtp::Server server;
    server.host = s.host;
    server.port = s.port;
    server.security = s.security;
    server.user = s.user;
    server.password = password;
    server.timeoutSeconds = s.timeoutSeconds;
    return server;
}

namespace {

const QString kConfigure = QStringLiteral("Arquivo > Configurações, na página E-mail");

struct Client
{
    bool orderFound = false;
    QString name; // the order's Cod_Cliente
    QString address;
};

// Takes two steps, because the order keeps the client's name and not a code: first the name from
// the order, then the address of the client registered under it. A missing order returns at once
// with everything empty.
Client clientOf(Connection& c, int order)
{
    Client out;
    Rows r = c.select(QStringLiteral("SELECT \"Cod_Cliente\" FROM \"TBL_Ordem_Servico\" WHERE "
                                     "\"Cod_Ordem\" = ?"),
                      {order});
    if (!r.next())
        return out;
    out.orderFound = true;
    out.name = r.value(0).toString();
    // The receipt's own client: the one whose Razao_Social is the order's client.
    Rows m = c.select(QStringLiteral("SELECT \"E_Mail\" FROM \"TbCliente\" WHERE "
                                     "\"Razao_Social\" = ? ORDER BY \"Codigo_Cliente\""),
                      {out.name});
    // Several clients may share the name. The first address that is not blank wins, in the order
    // of Codigo_Cliente, so a first row holding only spaces is passed over for the second.
    while (m.next() && out.address.isEmpty())
        out.address = m.value(0).toString().trimmed();
    return out;
}

} // namespace

// All checks come before the connection to the server, and each one that fails shows its own
// message and returns false. Database errors of the reads before the sending are not caught here;
// they reach the caller.
bool sendReceipt(QWidget* parent, Connection& c, int order, ReceiptKind kind, const QByteArray& pdf)
{
    const MailSettings s = load(c);
    if (!s.configured() || s.sender.isEmpty()) {
        msg::warning(QStringLiteral("O servidor de e-mail não está configurado.\r"
                                    "Configure-o em %1.")
                         .arg(kConfigure));
        return false;
    }
    const Client client = clientOf(c, order);
    if (client.address.isEmpty()) {
        msg::warning(QStringLiteral("O cliente %1 não tem e-mail no cadastro.\r%2")
                         .arg(client.name, kNotSent));
        return false;
    }
    if (!smtp::isValidAddress(client.address)) {
        msg::warning(QStringLiteral("O e-mail do cliente %1 não é um endereço válido: %2.\r"
                                    "Corrija-o no cadastro do cliente.")
                         .arg(client.name, client.address));
        return false;
    }
    QString password;
    // An empty user skips the password altogether. Otherwise it is looked up for this server and
    // user, so changing either in the settings needs a password kept for the new pair.
    if (!s.user.isEmpty()) {
        const std::optional<QString> kept = mailpassword::read(s.host, s.user);
        if (!kept) {
            msg::warning(QStringLiteral("A senha do e-mail não está guardada neste computador.\r"
                                        "Digite-a em %1.")
                             .arg(kConfigure));
            return false;
        }
        password = *kept;
    }
    // Asks for any earlier sending, also of the other kind: a payment receipt asks again if the
    // opening one was sent. Declining ends without a message.
    if (const std::optional<Sent> before = lastSent(c, order)) {
        if (!msg::question(QStringLiteral("O recibo desta ordem já foi enviado em %1 para %2.\r"
                                          "Enviar de novo?")
                               .arg(before->when.toString(QStringLiteral("dd/MM/yyyy 'às' hh:mm")),
                                    before->address)))
            return false;
    }

    const QString business = Settings::instance().value(Settings::BusinessName);
    smtp::Message m;
    m.fromAddress = s.sender;
    m.fromName = business;
    m.toAddress = client.address;
    m.toName = client.name;
    m.subject = filled(s.subject, client.name, order, business);
    m.body = filled(s.body, client.name, order, business);
    m.attachment = pdf;
    m.attachmentName = attachmentName(order);
    const smtp::Server server = serverOf(s, password);
    // The server and the message are copied into the work, and the connection c is not given to
    // it, so the database is used only from this thread.
    const smtp::Result r = runWithProgress(
        parent,
        QStringLiteral("Enviando o recibo da OS %1 para %2...").arg(numberText(order), m.toAddress),
        [server, m](const std::atomic_bool& cancel) { return smtp::send(server, m, &cancel); });
    if (!r.ok()) {
        const QString text = failureText(r, s.host, s.port, m.toAddress, false);
        // Cancelling was the user's own choice, so it is reported as information and not as an
        // error.
        if (r.failure == smtp::Failure::Cancelled)
            msg::information(text);
        else
            msg::error(text);
        return false;
    }
    Sent sent;
    sent.order = order;
    sent.kind = kind;
    sent.address = m.toAddress;
    sent.when = Clock::now();
    // Without an attendant set, the sending is recorded with an empty user.
    sent.user = attendant() ? attendant()() : QString();
    // The message is gone: a record that cannot be written does not make it unsent.
    try {
        recordSent(c, sent);
    } catch (const DatabaseError&) {
    }
    msg::information(QStringLiteral("Recibo enviado para %1.").arg(m.toAddress));
    return true;
}

namespace {

// Writes the PDF to a temporary folder, reads it back whole and passes on the bytes. The folder is
// deleted on return, and f, declared after dir, is closed before that.
bool sendPdfOf(QWidget* parent, Connection& c, int order, ReceiptKind kind,
               const std::function<bool(const QString&, QString*)>& writePdf)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(attachmentName(order));
    QString error;
    QFile f(file);
    // The order of the tests matters: the file can be opened only after writePdf has made it, and
    // nothing is written when the folder could not be created.
    if (!dir.isValid() || !writePdf(file, &error) || !f.open(QIODevice::ReadOnly)) {
        msg::error(error.isEmpty() ? QStringLiteral("Não foi possível gerar o PDF do recibo.")
                                   : error);
        return false;
    }
    return sendReceipt(parent, c, order, kind, f.readAll());
}

} // namespace

// A kept receipt is sent as it was, without producing it again. Only when there is none is the
// report prepared for this order and kind, which must come before produce. No pages means no
// sending, and this returns false without a message of its own.
bool sendFromDesk(QWidget* parent, Connection& c, TQRAbertOS& receipt, int order, bool paid)
{
    const ReceiptKind kind = paid ? ReceiptKind::Payment : ReceiptKind::Opening;
    std::optional<ProducedReport> pages = keptReceipt(c, order, kind);
    if (!pages) {
        receipt.prepare(order, kind);
        pages = receipt.produce(parent);
    }
    if (!pages)
        return false;
    // The pages are captured by reference, which holds because sendPdfOf calls the function before
    // it returns.
    return sendPdfOf(parent, c, order, kind, [&pages](const QString& file, QString* error) {
        return exportPdf(*pages, file, error);
    });
}

bool sendFromPreview(ReportPreview& preview, Connection& c, int order, ReceiptKind kind)
{
    return sendPdfOf(&preview, c, order, kind, [&preview](const QString& file, QString* error) {
        return preview.writePdf(file, error);
    });
}

void addSendAction(ReportPreview& preview, Connection& c, int order, ReceiptKind kind)
{
    // The action runs long after this function has returned and holds preview and c by reference,
    // so both must live as long as the action can be used. Database errors are caught inside it
    // because an exception must not pass through Qt's event handling.
    QAction* a =
        preview.addOpenerAction(QStringLiteral("Enviar por e-mail"), QStringLiteral("mail-send"),
                                QStringLiteral("actEnviarEmail"), [&preview, &c, order, kind] {
                                    try {
                                        sendFromPreview(preview, c, order, kind);
                                    } catch (const DatabaseError& e) {
                                        msg::error(e.message());
                                    }
                                });
    QString tip = QStringLiteral("Envia este recibo em PDF ao e-mail do cliente");
    // When it went last, so that the attendant sees it before sending it again.
    try {
        // Read once, when the action is added. If the record cannot be read, the preview still
        // opens and the tip just lacks this line.
        if (const std::optional<Sent> before = lastSent(c, order))
            tip += QStringLiteral("\nÚltimo envio: %1 para %2")
                       .arg(before->when.toString(QStringLiteral("dd/MM/yyyy 'às' hh:mm")),
                            before->address);
    } catch (const DatabaseError&) {
    }
    a->setToolTip(tip);
}

} // namespace varko::receiptmail
