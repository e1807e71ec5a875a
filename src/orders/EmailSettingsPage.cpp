// The "E-mail" settings page.
#include "orders/EmailSettingsPage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "orders/MailPassword.h"
#include "orders/ReceiptMail.h"

namespace varko {

namespace {

// The rows stand in the order of the texts added to CbSeguranca, so the combo's index is also the
// index here. An entry added or moved in one must be in the other too, and the constructor's loop
// counts three.
const smtp::Security kSecurities[] = {smtp::Security::StartTls, smtp::Security::Tls,
                                      smtp::Security::None};

} // namespace

// The boxes are filled from the stored settings first and the handlers connected last, so
// selecting the stored security does not run CbSegurancaChange and the stored port is shown as it
// was loaded.
EmailSettingsPage::EmailSettingsPage(Connection& connection, QWidget* parent)
    : SettingsPage(parent), m_connection(connection)
{
    setObjectName("PaginaEmail");
    const receiptmail::MailSettings s = receiptmail::load(connection);

    TxtServidor = new QLineEdit(s.host, this);
    TxtServidor->setObjectName("TxtServidor");
    TxtServidor->setPlaceholderText(QStringLiteral("smtp.exemplo.com.br"));
    TxtPorta = new QSpinBox(this);
    TxtPorta->setObjectName("TxtPorta");
    TxtPorta->setRange(1, 65535);
    TxtPorta->setValue(s.port);
    CbSeguranca = new QComboBox(this);
    CbSeguranca->setObjectName("CbSeguranca");
    CbSeguranca->addItems({QStringLiteral("STARTTLS"), QStringLiteral("TLS"),
                           QStringLiteral("Nenhuma (só neste computador)")});
    for (int i = 0; i < 3; ++i)
        if (kSecurities[i] == s.security)
            CbSeguranca->setCurrentIndex(i);
    // Comes from the security, not from the stored port: a shop that stored a port of its own, say
    // 2525, has a value that differs from this one, and a change of security leaves it alone.
    m_lastDefaultPort = smtp::defaultPort(s.security);
    TxtUsuario = new QLineEdit(s.user, this);
    TxtUsuario->setObjectName("TxtUsuario");
    TxtSenha = new QLineEdit(this);
    TxtSenha->setObjectName("TxtSenha");
    TxtSenha->setEchoMode(QLineEdit::Password);
    // Only tells that a password is kept; the box itself stays empty, which save and
    // BdcTestarClick read as "use the one kept". A keyring that waits to be unlocked can hold the
    // page here, up to the limit set in MailPassword.cpp.
    if (!s.user.isEmpty() && mailpassword::read(s.host, s.user))
        TxtSenha->setPlaceholderText(QStringLiteral("(guardada; digite para trocar)"));
    TxtRemetente = new QLineEdit(s.sender, this);
    TxtRemetente->setObjectName("TxtRemetente");
    TxtRemetente->setPlaceholderText(QStringLiteral("loja@exemplo.com.br"));
    TxtTempoLimite = new QSpinBox(this);
    TxtTempoLimite->setObjectName("TxtTempoLimite");
    TxtTempoLimite->setRange(1, 600);
    TxtTempoLimite->setSuffix(QStringLiteral(" s"));
    TxtTempoLimite->setValue(s.timeoutSeconds);
    TxtAssunto = new QLineEdit(s.subject, this);
    TxtAssunto->setObjectName("TxtAssunto");
    TxtMensagem = new QPlainTextEdit(s.body, this);
    TxtMensagem->setObjectName("TxtMensagem");
    TxtMensagem->setTabChangesFocus(true);
    BdcTestar = new QPushButton(QStringLiteral("&Testar"), this);
    BdcTestar->setObjectName("BdcTestar");
    // In a dialog a push button is an auto-default one unless told otherwise, and Enter in a box
    // could then start the test.
    BdcTestar->setAutoDefault(false);
    BdcTestar->setToolTip(
        QStringLiteral("Conecta ao servidor e faz o login com o que está digitado"));

    auto* server = new QHBoxLayout;
    server->addWidget(TxtServidor, 1);
    auto* port = new QLabel(QStringLiteral("&Porta:"), this);
    port->setBuddy(TxtPorta);
    server->addWidget(port);
    server->addWidget(TxtPorta);
    auto* form = new QFormLayout;
    // This row's field is a layout, for which QFormLayout sets no buddy, so the label is made by
    // hand for Alt+S to reach the box. The rows below pass a widget and get their buddy from
    // addRow.
    auto* serverLabel = new QLabel(QStringLiteral("&Servidor SMTP:"), this);
    serverLabel->setBuddy(TxtServidor);
    form->addRow(serverLabel, server);
    form->addRow(QStringLiteral("Seg&urança:"), CbSeguranca);
    form->addRow(QStringLiteral("Usuá&rio:"), TxtUsuario);
    form->addRow(QStringLiteral("Se&nha:"), TxtSenha);
    form->addRow(QStringLiteral("R&emetente:"), TxtRemetente);
    form->addRow(QStringLiteral("Tempo &limite:"), TxtTempoLimite);
    form->addRow(QStringLiteral("&Assunto:"), TxtAssunto);
    form->addRow(QStringLiteral("Mensa&gem:"), TxtMensagem);
    auto* hint =
        new QLabel(QStringLiteral("No assunto e na mensagem: {cliente}, {os} e {empresa}."), this);
    hint->setObjectName("LblCampos");
    form->addRow(QString(), hint);
    auto* test = new QHBoxLayout;
    test->addStretch();
    test->addWidget(BdcTestar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(test);

    connectHandler(BdcTestar, &QPushButton::clicked, this, &EmailSettingsPage::BdcTestarClick);
    connectHandler(CbSeguranca, &QComboBox::currentIndexChanged, this,
                   &EmailSettingsPage::CbSegurancaChange);
}

void EmailSettingsPage::CbSegurancaChange()
{
    // The port follows the security while it is the usual one of the security before.
    const smtp::Security s = kSecurities[std::max(0, CbSeguranca->currentIndex())];
    if (TxtPorta->value() == m_lastDefaultPort)
        TxtPorta->setValue(smtp::defaultPort(s));
    // Kept up to date even when the port was left alone, so the next change compares with the
    // usual port of the security now shown.
    m_lastDefaultPort = smtp::defaultPort(s);
}

// The checks run in order and the first that fails gives the message. `error` is written only on
// failure, which BdcTestarClick relies on. Port and time limit need no check, as the ranges of
// their spin boxes bound them.
bool EmailSettingsPage::typed(QString* error) const
{
    const QString host = TxtServidor->text().trimmed();
    const smtp::Security security = kSecurities[std::max(0, CbSeguranca->currentIndex())];
    // Accepted before the sender is looked at, so a shop that sends no e-mail can save the page
    // with that box empty.
    if (host.isEmpty())
        return true; // no server: nothing is sent by e-mail
    // The colon lets an IPv6 address such as ::1 through; spaces, slashes, brackets and an "@" are
    // refused.
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    if (!hostChars.match(host).hasMatch()) {
        *error = QStringLiteral("O servidor de e-mail \"%1\" não é um nome válido.").arg(host);
        return false;
    }
    if (security == smtp::Security::None && !smtp::isLoopback(host)) {
        *error = QStringLiteral("Sem segurança a senha passaria pela rede sem proteção: só é "
                                "aceito para um servidor neste computador.\rEscolha STARTTLS "
                                "ou TLS.");
        return false;
    }
    if (!smtp::isValidAddress(TxtRemetente->text().trimmed())) {
        *error = QStringLiteral("O remetente deve ser um endereço de e-mail, como "
                                "loja@exemplo.com.br.");
        return false;
    }
    return true;
}

// The password goes first and the settings after it: when the password cannot be kept, the method
// returns before the database is touched and the stored settings stay as they were.
bool EmailSettingsPage::save(QString* error)
{
    if (!typed(error))
        return false;
    receiptmail::MailSettings s;
    s.host = TxtServidor->text().trimmed();
    s.port = TxtPorta->value();
    s.security = kSecurities[std::max(0, CbSeguranca->currentIndex())];
    s.user = TxtUsuario->text().trimmed();
    s.sender = TxtRemetente->text().trimmed();
    s.timeoutSeconds = TxtTempoLimite->value();
    s.subject = TxtAssunto->text();
    s.body = TxtMensagem->toPlainText();
    // The password is kept under host and user together, as "smtp/user@host", so the trimmed
    // values of `s` are used, the same that a later read will ask for. An empty box writes nothing
    // and leaves the entry as it is.
    if (!s.host.isEmpty() && !TxtSenha->text().isEmpty() &&
        !mailpassword::write(s.host, s.user, TxtSenha->text())) {
        *error = QStringLiteral("Não foi possível guardar a senha do e-mail neste computador.");
        return false;
    }
    // A database error becomes the message handed back to the caller; any other exception passes
    // on.
    try {
        receiptmail::store(m_connection, s);
    } catch (const DatabaseError& e) {
        *error = e.message();
        return false;
    }
    // Reached only when everything was stored: after a failure the typed password is still there
    // for another try, and after a success a second save does not write it again.
    TxtSenha->clear();
    return true;
}

// Works on what the boxes hold and stores nothing, so settings can be tried before they are saved.
// Sender, subject and text are not copied to `s`, since the test only connects and logs in.
void EmailSettingsPage::BdcTestarClick()
{
    QString error;
    // typed() accepts an empty server, as save needs, so that case has to be caught here.
    if (TxtServidor->text().trimmed().isEmpty())
        error = QStringLiteral("Digite o servidor de e-mail.");
    else
        typed(&error);
    if (!error.isEmpty()) {
        msg::warning(error);
        return;
    }
    receiptmail::MailSettings s;
    s.host = TxtServidor->text().trimmed();
    s.port = TxtPorta->value();
    s.security = kSecurities[std::max(0, CbSeguranca->currentIndex())];
    s.user = TxtUsuario->text().trimmed();
    s.timeoutSeconds = TxtTempoLimite->value();
    // A typed password wins; with the box empty, the one kept for this host and user is used. When
    // none is kept, or there is no user, it stays empty.
    QString password = TxtSenha->text();
    if (password.isEmpty() && !s.user.isEmpty())
        password = mailpassword::read(s.host, s.user).value_or(QString());
    const smtp::Server server = receiptmail::serverOf(s, password);
    // The lambda holds its own copy of `server` and hands the cancel flag on to testLogin; a test
    // given up that way comes back as Failure::Cancelled, which is told below as information and
    // not as an error.
    const smtp::Result r = receiptmail::runWithProgress(
        this, QStringLiteral("Conectando ao servidor de e-mail %1...").arg(s.host),
        [server](const std::atomic_bool& cancel) { return smtp::testLogin(server, &cancel); });
    if (r.ok())
        msg::information(
            QStringLiteral("O servidor de e-mail %1 aceitou a conexão e o login.").arg(s.host));
    else if (r.failure == smtp::Failure::Cancelled)
        msg::information(receiptmail::failureText(r, s.host, s.port, QString(), true));
    else
        msg::error(receiptmail::failureText(r, s.host, s.port, QString(), true));
}

} // namespace varko
