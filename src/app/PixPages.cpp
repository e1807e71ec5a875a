// The PIX and WhatsApp settings pages: what they show, check and store.
#include "app/PixPages.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "controls/HandlerGuard.h"
#include "data/Connection.h"
#include "data/Pix.h"
#include "data/ShopSettings.h"
#include "data/WhatsApp.h"

namespace varko {

const QString PixSettingsPage::kNoName =
    QStringLiteral("Digite o nome de quem recebe o PIX, como o banco o mostra ao cliente.");
const QString PixSettingsPage::kNoCity = QStringLiteral("Digite a cidade de quem recebe o PIX.");
// The text spells out the limit, so it must change together with kMaxLength.
const QString WhatsAppSettingsPage::kTooLong =
    QStringLiteral("O texto do aviso pode ter no máximo 1000 caracteres.");

namespace {

// Line breaks of a message ("\r") as a label shows them.
QString shown(QString text)
{
    // Works on its own copy: save() hands the same problem text to its caller with the "\r" kept.
    return text.replace(QChar('\r'), QChar('\n'));
}

} // namespace

// Fills the fields from the shop's settings, a missing one as empty text. The change handler is
// connected last, so filling the key does not run it.
PixSettingsPage::PixSettingsPage(Connection& connection, QWidget* parent)
    : SettingsPage(parent), m_connection(&connection)
{
    setObjectName("PaginaPix");
    TxtChavePix = new QLineEdit(this);
    TxtChavePix->setObjectName("TxtChavePix");
    TxtChavePix->setMaxLength(77);
    TxtChavePix->setPlaceholderText(QStringLiteral("CPF, CNPJ, e-mail, celular (+55) ou chave "
                                                   "aleatória"));
    LblTipoChave = new QLabel(this);
    LblTipoChave->setObjectName("LblTipoChave");
    LblTipoChave->setWordWrap(true);
    // The limits of the BR Code's fields.
    TxtRecebedor = new QLineEdit(this);
    TxtRecebedor->setObjectName("TxtRecebedor");
    // The same 25 that save() gives to pix::plainText(), as the 15 of the city below; each pair
    // must change together.
    TxtRecebedor->setMaxLength(25);
    TxtCidadePix = new QLineEdit(this);
    TxtCidadePix->setObjectName("TxtCidadePix");
    TxtCidadePix->setMaxLength(15);

    auto* about = new QLabel(
        QStringLiteral("Com uma chave, o recibo de pagamento traz o QR Code do PIX com o total "
                       "da OS e o texto \"copia e cola\". Sem chave, o recibo sai como antes."),
        this);
    about->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Chave &PIX"), TxtChavePix);
    form->addRow(QString(), LblTipoChave);
    form->addRow(QStringLiteral("&Nome do recebedor"), TxtRecebedor);
    form->addRow(QStringLiteral("C&idade do recebedor"), TxtCidadePix);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(about);
    v->addStretch();

    TxtChavePix->setText(
        shopsettings::value(connection, shopsettings::kPixKey).value_or(QString()));
    TxtRecebedor->setText(
        shopsettings::value(connection, shopsettings::kPixReceiverName).value_or(QString()));
    TxtCidadePix->setText(
        shopsettings::value(connection, shopsettings::kPixReceiverCity).value_or(QString()));
    // Run once by hand, since the signal is not connected yet; otherwise the label would stay
    // empty until the first edit.
    TxtChavePixChange();
    connectHandler(TxtChavePix, &QLineEdit::textChanged, this, &PixSettingsPage::TxtChavePixChange);
}

QString PixSettingsPage::title() const
{
    return QStringLiteral("PIX");
}

// Reads the key again at each change of the text and only explains it in the label; nothing is
// stored or refused before save().
void PixSettingsPage::TxtChavePixChange()
{
    const pix::KeyCheck k = pix::checkKey(TxtChavePix->text());
    // Neither a kind nor a problem means that no key was given, which is allowed. The kind may be
    // read only once the check has passed.
    if (!k.kind && k.problem.isEmpty())
        LblTipoChave->setText(QStringLiteral("Sem chave: o recibo de pagamento sai sem PIX."));
    else if (k.ok())
        LblTipoChave->setText(
            *k.kind == pix::KeyKind::Random
                ? QStringLiteral("Chave aleatória: %1").arg(k.key)
                : QStringLiteral("Chave de %1: %2").arg(pix::kindText(*k.kind), k.key));
    else
        LblTipoChave->setText(shown(k.problem));
}

// Tests the key, then the name, then the city, and stops at the first that fails: nothing is
// written, that field gets the focus and the result is false. Name and city are required only with
// a key; without one, empty fields are accepted and stored.
bool PixSettingsPage::save(QString* error)
{
    const pix::KeyCheck k = pix::checkKey(TxtChavePix->text());
    const QString name = TxtRecebedor->text().trimmed();
    const QString city = TxtCidadePix->text().trimmed();
    QString refusal;
    QWidget* wrong = nullptr;
    // Name and city are judged by what pix::plainText() leaves of them, not by what was typed: a
    // field whose text comes out empty there counts as missing.
    if (!k.problem.isEmpty()) {
        refusal = k.problem;
        wrong = TxtChavePix;
    } else if (k.kind && pix::plainText(name, 25).isEmpty()) {
        refusal = kNoName;
        wrong = TxtRecebedor;
    } else if (k.kind && pix::plainText(city, 15).isEmpty()) {
        refusal = kNoCity;
        wrong = TxtCidadePix;
    }
    // A field in `wrong` is the sign of a refusal. The caller may pass no `error`; the focus and
    // the false result stay the same.
    if (wrong) {
        if (error)
            *error = refusal;
        wrong->setFocus();
        return false;
    }
    // The three values belong together: one transaction keeps a failure midway from leaving a new
    // key beside the former receiver.
    Transaction tx(*m_connection);
    shopsettings::setValue(*m_connection, shopsettings::kPixKey, k.key);
    shopsettings::setValue(*m_connection, shopsettings::kPixReceiverName, name);
    shopsettings::setValue(*m_connection, shopsettings::kPixReceiverCity, city);
    tx.commit();
    // Shows the key in the form that was stored. If that differs from the typed text, the change
    // signal also renews the label. It comes after the commit, so a failed write leaves the typing
    // as it was.
    TxtChavePix->setText(k.key);
    return true;
}

WhatsAppSettingsPage::WhatsAppSettingsPage(Connection& connection, QWidget* parent)
    : SettingsPage(parent), m_connection(&connection)
{
    setObjectName("PaginaWhatsApp");
    auto* label =
        new QLabel(QStringLiteral("&Texto do aviso ao cliente (botão \"Avisar cliente\")"), this);
    TxtModelo = new QPlainTextEdit(this);
    TxtModelo->setObjectName("TxtModelo");
    // Tab moves on to the next control instead of putting a tab character into the message.
    TxtModelo->setTabChangesFocus(true);
    // The label's Alt shortcut needs a buddy to give the focus to; it is set by hand because this
    // label is not in a form layout, which would do it.
    label->setBuddy(TxtModelo);
    LblCampos = new QLabel(QStringLiteral("Campos do texto: ") +
                               whatsapp::placeholders().join(QStringLiteral("; ")),
                           this);
    LblCampos->setObjectName("LblCampos");
    LblCampos->setWordWrap(true);
    BdcPadrao = new QPushButton(QStringLiteral("&Restaurar o texto padrão"), this);
    BdcPadrao->setObjectName("BdcPadrao");
    // In a dialog, Enter could otherwise press this button and replace the shop's own text.
    BdcPadrao->setAutoDefault(false);

    auto* v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addWidget(TxtModelo, 1);
    v->addWidget(LblCampos);
    v->addWidget(BdcPadrao, 0, Qt::AlignLeft);

    const QString stored =
        shopsettings::value(connection, shopsettings::kWhatsAppTemplate).value_or(QString());
    // A blank stored template stands for the default text, which is what save() writes for it.
    TxtModelo->setPlainText(stored.trimmed().isEmpty() ? whatsapp::kDefaultTemplate : stored);
    connectHandler(BdcPadrao, &QPushButton::clicked, this, &WhatsAppSettingsPage::BdcPadraoClick);
}

QString WhatsAppSettingsPage::title() const
{
    return QStringLiteral("WhatsApp");
}

// Changes only the editor; the stored template stays until save(). Setting the whole text also
// clears the editor's undo history, so the replaced text cannot be brought back with undo.
void WhatsAppSettingsPage::BdcPadraoClick()
{
    TxtModelo->setPlainText(whatsapp::kDefaultTemplate);
}

bool WhatsAppSettingsPage::save(QString* error)
{
    const QString text = TxtModelo->toPlainText();
    // Counts UTF-16 units, spaces and line breaks included: 1000 pass, 1001 are refused, and an
    // emoji outside the basic plane takes two.
    if (text.size() > kMaxLength) {
        if (error)
            *error = kTooLong;
        TxtModelo->setFocus();
        return false;
    }
    // The default text is not stored: a later version's default then reaches the shop.
    const bool isDefault = text.trimmed().isEmpty() || text == whatsapp::kDefaultTemplate;
    // Blank text is stored as empty too, so the page shows the default when it is next built. Only
    // the blank test trims: the default with one space added is kept as the shop's own text.
    shopsettings::setValue(*m_connection, shopsettings::kWhatsAppTemplate,
                           isDefault ? QString() : text);
    return true;
}

// Hands the page out as its base type; `parent` owns it, or the caller when that is null.
SettingsPage* makePixPage(Connection& connection, QWidget* parent)
{
    return new PixSettingsPage(connection, parent);
}

SettingsPage* makeWhatsAppPage(Connection& connection, QWidget* parent)
{
    return new WhatsAppSettingsPage(connection, parent);
}

} // namespace varko
