#include "registers/UntCadCliente.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QVBoxLayout>

#include "controls/ControlEvents.h"
#include "controls/DesktopServices.h"
#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "controls/Skin.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/ProcessConnection.h"
#include "data/TaxpayerNumbers.h"

namespace varko {

QPointer<TFrmCadCliente> FrmCadCliente;

namespace {

const QString kPessoaFisica = QStringLiteral("PESSOA FÍSICA");
const QString kPessoaJuridica = QStringLiteral("PESSOA JURÍDICA");
const QString kMaskCPF = QStringLiteral("!###\\.###\\.###\\-##;1;_");
// Capital letters or digits in the first twelve places (the CNPJ as issued from July 2026),
// digits in the last two (a dash typed there is the literal's, not a sign); a numeric CNPJ
// types and shows as before.
const QString kMaskCNPJ = QStringLiteral("!aa\\.aaa\\.aaa\\/aaaa\\-99;1;_");
const QString kMaskDate = QStringLiteral("!##\\/##\\/##;1;_");

} // namespace

const QString TFrmCadCliente::kInvalidCpf =
    QStringLiteral("CPF inválido!\rConfira o número digitado.");
const QString TFrmCadCliente::kInvalidCnpj =
    QStringLiteral("CNPJ inválido!\rConfira o número digitado.");
const QString TFrmCadCliente::kNoClientChosen =
    QStringLiteral("Localize o cliente antes de ver as suas ordens de serviço.");
const QString TFrmCadCliente::kOpenOrdersOne =
    QStringLiteral("Este cliente tem 1 ordem de serviço em aberto.\rDeseja excluí-lo assim mesmo?");
const QString TFrmCadCliente::kOpenOrdersMany = QStringLiteral(
    "Este cliente tem %1 ordens de serviço em aberto.\rDeseja excluí-lo assim mesmo?");

const QStringList& TFrmCadCliente::stateCodes()
{
    // Amapá has never been in the list.
    static const QStringList codes{"AC", "AL", "AM", "BA", "CE", "DF", "ES", "GO", "MA",
                                   "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR", "RJ",
                                   "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
    return codes;
}

TFrmCadCliente::TFrmCadCliente(QWidget* parent) : RegisterForm(parent)
{
    setObjectName("FrmCadCliente");
    setWindowTitle("...::: VARKO - Cadastro de Clientes :::...");

    buildTable();
    buildPages();
    bindCycle({TbCadCliente, DsCadCliente, TxtCodCadCliente, "TxtLocCliente", "Localizar Cliente",
               "Razao_Social"});
    TxtLocCliente = Locator;

    // The pages first, then the locator, then the button bar; the site box comes before
    // both buttons of its page.
    setTabChain({TxtCodCadCliente,    TxtDCadCliente,   TxtLocTipoCadCliente,
                 TxtDNascCadCliente,  TxtRSCadCliente,  TxtNomeFanCadCliente,
                 TxtCNPJCadCliente,   TxtCPFCadCliente, TxtIECadCliente,
                 TxtRGCadCliente,     TxtOBSCadCliente, TxtEndCadCliente,
                 TxtCidadeCadCliente, TxtCEPCadCliente, TxtLocUFCadCliente,
                 TxtFoneCadCliente,   TxtFaxCadCliente, TxtEMailCadCliente,
                 TxtSiteCadCliente,   BdcEMail,         BdcSite,
                 TxtLocCliente,       BdcNovo,          BdcSalvar,
                 BdcAlterar,          BdcExcluir,       BdcCancelar});
    // Every box, list and memo but the site box moves on with Enter.
    enterMovesFocus({TxtCodCadCliente, TxtDCadCliente, TxtLocTipoCadCliente, TxtDNascCadCliente,
                     TxtRSCadCliente, TxtNomeFanCadCliente, TxtCNPJCadCliente, TxtCPFCadCliente,
                     TxtIECadCliente, TxtRGCadCliente, TxtOBSCadCliente, TxtEndCadCliente,
                     TxtCidadeCadCliente, TxtCEPCadCliente, TxtLocUFCadCliente, TxtFoneCadCliente,
                     TxtFaxCadCliente, TxtEMailCadCliente});

    connectHandler(TxtLocTipoCadCliente, &QComboBox::activated, this,
                   &TFrmCadCliente::TxtLocTipoCadClienteClick);
    connectExit(TxtLocTipoCadCliente, this, &TFrmCadCliente::TxtLocTipoCadClienteExit);
    connectHandler(BdcEMail, &QPushButton::clicked, this, &TFrmCadCliente::BdcEMailClick);
    connectHandler(BdcSite, &QPushButton::clicked, this, &TFrmCadCliente::BdcSiteClick);
    connectExit(TxtCPFCadCliente, this, &TFrmCadCliente::TxtCPFCadClienteExit);
    connectExit(TxtCNPJCadCliente, this, &TFrmCadCliente::TxtCNPJCadClienteExit);

    // A number written into the row is looked up once among the other clients; another row
    // made current, or the rows read again, start afresh.
    const int cpf = TbCadCliente->fieldByName("CPF").column();
    const int cnpj = TbCadCliente->fieldByName("CGC").column();
    connect(DsCadCliente, &DataSource::fieldChanged, this, [this, cpf, cnpj](int column) {
        if (column == cpf)
            m_cpfToLookUp = true;
        else if (column == cnpj)
            m_cnpjToLookUp = true;
    });
    auto forget = [this] { m_cpfToLookUp = m_cnpjToLookUp = false; };
    connect(DsCadCliente, &DataSource::currentRowChanged, this, forget);
    connect(DsCadCliente, &DataSource::dataSetChanged, this, forget);

    BdcOrdensCliente = new QPushButton("&Ordens do cliente", PnBDCUsu);
    BdcOrdensCliente->setObjectName("BdcOrdensCliente");
    BdcOrdensCliente->setAutoDefault(false);
    BdcOrdensCliente->setCursor(Qt::PointingHandCursor);
    BdcOrdensCliente->setVisible(false);
    PnBDCUsu->layout()->addWidget(BdcOrdensCliente);
    connectHandler(BdcOrdensCliente, &QPushButton::clicked, this,
                   &TFrmCadCliente::BdcOrdensClienteClick);
}

void TFrmCadCliente::setClientOrdersOpener(std::function<void(const QString& client)> opener)
{
    m_clientOrders = std::move(opener);
    BdcOrdensCliente->setVisible(bool(m_clientOrders));
}

void TFrmCadCliente::BdcOrdensClienteClick()
{
    // A stored client, as stored: not one being typed or changed.
    if (!m_clientOrders || TxtCodCadCliente->text().isEmpty() || !TbCadCliente->active() ||
        TbCadCliente->isEditing()) {
        msg::information(kNoClientChosen);
        return;
    }
    const QString client = TbCadCliente->fieldByName("Razao_Social").asString();
    const auto opener = m_clientOrders;
    close();
    opener(client);
}

int TFrmCadCliente::openOrdersOf(Connection& c, const QString& client)
{
    const ColumnDef paid{"Confirma", ColumnType::Boolean};
    Rows r = c.select(QString("SELECT count(*) FROM \"TBL_Ordem_Servico\" o WHERE o.\"Confirma\" = "
                              "%1 AND o.\"Cod_Cliente\" = ? AND NOT EXISTS (SELECT 1 FROM "
                              "\"TBL_Etapa_Atual\" a WHERE a.\"Cod_Ordem\" = o.\"Cod_Ordem\" AND "
                              "a.\"Etapa\" = ?)")
                          .arg(c.placeholder(paid)),
                      {c.bindValue(paid, false), client, QStringLiteral("Cancelado")});
    return r.next() ? r.value(0).toInt() : 0;
}

bool TFrmCadCliente::checkDelete()
{
    const int open = openOrdersOf(Conect(), TbCadCliente->fieldByName("Razao_Social").asString());
    if (open == 0)
        return true;
    return msg::question(open == 1 ? kOpenOrdersOne : kOpenOrdersMany.arg(open));
}

void TFrmCadCliente::buildTable()
{
    TbCadCliente = new Table(Conect(), "TbCliente", this);
    TbCadCliente->setObjectName("TbCadCliente");
    TbCadCliente->addAllFields();
    TbCadCliente->fieldByName("Codigo_Cliente").setReadOnly(true).setDisplayFormat("00000");
    TbCadCliente->fieldByName("CEP").setEditMask("00000\\-9999;1;_");
    // Nobody is born in the future: a two-digit year is the latest one not after today.
    TbCadCliente->fieldByName("Data_Nascimento").setNotAfterToday(true);
    // A typed CPF or CNPJ must carry its check digits; an empty box stays allowed, and a
    // number already stored is taken as it is until it is typed again.
    TbCadCliente->fieldByName("CPF").setTextCheck([](const QString& text) {
        return text.trimmed().isEmpty() || taxpayer::isValidCpf(text) ? QString() : kInvalidCpf;
    });
    TbCadCliente->fieldByName("CGC").setTextCheck([](const QString& text) {
        return text.trimmed().isEmpty() || taxpayer::isValidCnpj(text) ? QString() : kInvalidCnpj;
    });
    TbCadCliente->setIndexFieldNames("Nome");
    DsCadCliente = new DataSource(TbCadCliente, this);
    DsCadCliente->setObjectName("DsCadCliente");
}

void TFrmCadCliente::buildPages()
{
    PageControl1 = new QTabWidget(body());
    PageControl1->setObjectName("PageControl1");
    // Enter passes over the tab bar to the boxes of the page.
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    PageControl1->setFocusPolicy(Qt::NoFocus);

    DadosPessoais = new QWidget;
    DadosPessoais->setObjectName("DadosPessoais");
    DadosEndereco = new QWidget;
    DadosEndereco->setObjectName("DadosEndereco");
    PageControl1->addTab(DadosPessoais, "Dados Pessoais");
    PageControl1->addTab(DadosEndereco, "Dados de Endereço");

    auto label = [](const char* name, const QString& text, QWidget* page) {
        auto* l = new QLabel(text, page);
        l->setObjectName(name);
        return l;
    };
    auto edit = [this](const char* name, const char* column, CharCase c, QWidget* page) {
        auto* e = new DbEdit(page);
        e->setObjectName(name);
        e->setDataSource(DsCadCliente);
        e->setDataField(column);
        e->setCharCase(c);
        return e;
    };
    auto list = [this](const char* name, const char* column, const QStringList& items,
                       QWidget* page) {
        auto* b = new DbComboBox(page);
        b->setObjectName(name);
        b->addItems(items);
        b->setDataSource(DsCadCliente);
        b->setDataField(column);
        b->setCharCase(CharCase::Upper);
        return b;
    };
    const CharCase up = CharCase::Upper;

    // "Dados Pessoais", row by row.
    QWidget* p = DadosPessoais;
    LblCodigo = label("LblCodigo", "Código", p);
    TxtCodCadCliente = edit("TxtCodCadCliente", "Codigo_Cliente", up, p);
    TxtCodCadCliente->setReadOnly(true);
    LblDCad = label("LblDCad", "Data do Cadastro", p);
    TxtDCadCliente = edit("TxtDCadCliente", "Data_Cad", up, p);
    LblTipo = label("LblTipo", "Física/Jurídica", p);
    TxtLocTipoCadCliente =
        list("TxtLocTipoCadCliente", "PF_PJ", {kPessoaFisica, kPessoaJuridica}, p);
    LblDNasc = label("LblDNasc", "Data de Nascto.", p);
    TxtDNascCadCliente = edit("TxtDNascCadCliente", "Data_Nascimento", up, p);
    LblRS = label("LblRS", "Razão Social", p);
    TxtRSCadCliente = edit("TxtRSCadCliente", "Razao_Social", up, p);
    LblNomeFan = label("LblNomeFan", "Nome Fantasia", p);
    TxtNomeFanCadCliente = edit("TxtNomeFanCadCliente", "Nome", up, p);
    LblCNPJ = label("LblCNPJ", "CNPJ", p);
    TxtCNPJCadCliente = edit("TxtCNPJCadCliente", "CGC", up, p);
    LblCPF = label("LblCPF", "CPF", p);
    TxtCPFCadCliente = edit("TxtCPFCadCliente", "CPF", up, p);
    LblIE = label("LblIE", "Insc. Estadual", p);
    TxtIECadCliente = edit("TxtIECadCliente", "IE", up, p);
    LblRG = label("LblRG", "RG", p);
    TxtRGCadCliente = edit("TxtRGCadCliente", "RG", up, p);
    LblOBS = label("LblOBS", "Observações", p);
    TxtOBSCadCliente = new DbMemo(p);
    TxtOBSCadCliente->setObjectName("TxtOBSCadCliente");
    TxtOBSCadCliente->setDataSource(DsCadCliente);
    TxtOBSCadCliente->setDataField("Obs");
    skin::setGround(TxtOBSCadCliente, skin::Ground::Grey);

    auto* g1 = new QGridLayout(p);
    g1->addWidget(LblCodigo, 0, 0);
    g1->addWidget(LblDCad, 0, 1);
    g1->addWidget(TxtCodCadCliente, 1, 0);
    g1->addWidget(TxtDCadCliente, 1, 1);
    g1->addWidget(LblTipo, 2, 0);
    g1->addWidget(LblDNasc, 2, 1);
    g1->addWidget(TxtLocTipoCadCliente, 3, 0);
    g1->addWidget(TxtDNascCadCliente, 3, 1);
    g1->addWidget(LblRS, 4, 0, 1, 2);
    g1->addWidget(TxtRSCadCliente, 5, 0, 1, 2);
    g1->addWidget(LblNomeFan, 6, 0, 1, 2);
    g1->addWidget(TxtNomeFanCadCliente, 7, 0, 1, 2);
    g1->addWidget(LblCNPJ, 8, 0);
    g1->addWidget(LblCPF, 8, 1);
    g1->addWidget(TxtCNPJCadCliente, 9, 0);
    g1->addWidget(TxtCPFCadCliente, 9, 1);
    g1->addWidget(LblIE, 10, 0);
    g1->addWidget(LblRG, 10, 1);
    g1->addWidget(TxtIECadCliente, 11, 0);
    g1->addWidget(TxtRGCadCliente, 11, 1);
    g1->addWidget(LblOBS, 12, 0, 1, 2);
    g1->addWidget(TxtOBSCadCliente, 13, 0, 1, 2);
    g1->setRowStretch(13, 1);

    // "Dados de Endereço", row by row.
    QWidget* a = DadosEndereco;
    LblEnd = label("LblEnd", "Endereço", a);
    TxtEndCadCliente = edit("TxtEndCadCliente", "Endereco", up, a);
    LblCidade = label("LblCidade", "Cidade", a);
    TxtCidadeCadCliente = edit("TxtCidadeCadCliente", "Cidade", up, a);
    LblCEP = label("LblCEP", "CEP", a);
    TxtCEPCadCliente = edit("TxtCEPCadCliente", "CEP", up, a);
    LblUF = label("LblUF", "UF", a);
    TxtLocUFCadCliente = list("TxtLocUFCadCliente", "UF", stateCodes(), a);
    LblFone = label("LblFone", "Fone", a);
    TxtFoneCadCliente = edit("TxtFoneCadCliente", "Fone", up, a);
    LblFax = label("LblFax", "Fax", a);
    TxtFaxCadCliente = edit("TxtFaxCadCliente", "Fax", up, a);
    LblEMail = label("LblEMail", "E-Mail", a);
    TxtEMailCadCliente = edit("TxtEMailCadCliente", "E_Mail", CharCase::Lower, a);
    BdcEMail = new QPushButton("&Enviar", a);
    BdcEMail->setObjectName("BdcEMail");
    LblSite = label("LblSite", "Site", a);
    TxtSiteCadCliente = edit("TxtSiteCadCliente", "Site", CharCase::Lower, a);
    BdcSite = new QPushButton("Abrir", a);
    BdcSite->setObjectName("BdcSite");

    auto* g2 = new QGridLayout(a);
    g2->addWidget(LblEnd, 0, 0, 1, 2);
    g2->addWidget(TxtEndCadCliente, 1, 0, 1, 2);
    g2->addWidget(LblCidade, 2, 0, 1, 2);
    g2->addWidget(TxtCidadeCadCliente, 3, 0, 1, 2);
    g2->addWidget(LblCEP, 4, 0);
    g2->addWidget(LblUF, 4, 1);
    g2->addWidget(TxtCEPCadCliente, 5, 0);
    g2->addWidget(TxtLocUFCadCliente, 5, 1);
    g2->addWidget(LblFone, 6, 0);
    g2->addWidget(LblFax, 6, 1);
    g2->addWidget(TxtFoneCadCliente, 7, 0);
    g2->addWidget(TxtFaxCadCliente, 7, 1);
    g2->addWidget(LblEMail, 8, 0, 1, 2);
    g2->addWidget(TxtEMailCadCliente, 9, 0);
    g2->addWidget(BdcEMail, 9, 1);
    g2->addWidget(LblSite, 10, 0, 1, 2);
    g2->addWidget(TxtSiteCadCliente, 11, 0);
    g2->addWidget(BdcSite, 11, 1);
    g2->setRowStretch(12, 1);

    auto* v = new QVBoxLayout(body());
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(PageControl1);
    PageControl1->setCurrentWidget(DadosPessoais);
}

void TFrmCadCliente::beforeNew()
{
    PageControl1->setCurrentWidget(DadosPessoais);
}

void TFrmCadCliente::presetNewRow()
{
    TbCadCliente->fieldByName("Data_Cad").setValue(Clock::today()); // no time of day
    // The birth-date box types through its mask from the first "&Novo" of this form on.
    setColumnMask("Data_Nascimento", kMaskDate, TxtDNascCadCliente);
}

QList<QWidget*> TFrmCadCliente::requiredControls() const
{
    return {TxtDCadCliente, TxtRSCadCliente};
}

QString TFrmCadCliente::insufficientDataMessage() const
{
    return "Dados Insuficiente para realizar o cadastro!";
}

bool TFrmCadCliente::checkSave()
{
    // A number still in its box (the button pressed by its Alt shortcut) is written now, so
    // that a wrong one stops here and a held one is pointed out before the row is posted.
    for (DbEdit* box : {TxtCPFCadCliente, TxtCNPJCadCliente})
        if (box->modified())
            box->dataLink().write();
    warnIfHeldByAnother("CPF", "CPF");
    warnIfHeldByAnother("CGC", "CNPJ");
    return true;
}

void TFrmCadCliente::warnIfHeldByAnother(const QString& column, const QString& label)
{
    bool& toLookUp = column == QLatin1String("CPF") ? m_cpfToLookUp : m_cnpjToLookUp;
    if (!toLookUp || !TbCadCliente->isEditing())
        return;
    toLookUp = false;
    const Field& code = TbCadCliente->fieldByName("Codigo_Cliente");
    const std::optional<qint64> self =
        code.isNull() ? std::nullopt : std::optional<qint64>(code.asInteger());
    const std::optional<taxpayer::Holder> holder = taxpayer::otherHolder(
        TbCadCliente->connection(), column, TbCadCliente->fieldByName(column).asString(), self);
    if (!holder)
        return;
    // The focus may be moving on to a button, by a click or by its Alt+letter.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    msg::warning(QString("Este %1 já está cadastrado para o cliente %2 (código %3).\r"
                         "Confira se não é o mesmo cliente.")
                     .arg(label, holder->name, QString("%1").arg(holder->code, 5, 10, QChar('0'))));
    // Then the warning has taken that click: one box, and the button is pressed again.
    if (button && button->window() == this)
        swallowClicks(button);
}

void TFrmCadCliente::setColumnMask(const QString& column, const QString& mask, DbEdit* box)
{
    TbCadCliente->fieldByName(column).setEditMask(mask);
    box->dataLink().refreshIfUnchanged();
}

void TFrmCadCliente::applyClientKindLayout()
{
    const QString kind = TxtLocTipoCadCliente->text();
    if (kind == kPessoaJuridica) {
        TxtCPFCadCliente->setVisible(false);
        TxtRGCadCliente->setVisible(false);
        TxtNomeFanCadCliente->setVisible(true);
        TxtCNPJCadCliente->setVisible(true);
        TxtIECadCliente->setVisible(true);
        LblCNPJ->setVisible(true);
        LblIE->setVisible(true);
        LblCPF->setVisible(false);
        LblRG->setVisible(false);
        LblNomeFan->setVisible(true);
        LblDNasc->setEnabled(false);
        TxtDNascCadCliente->setEnabled(false);
        LblRS->setText("Razão Social");
        setColumnMask("CGC", kMaskCNPJ, TxtCNPJCadCliente);
    } else if (kind == kPessoaFisica) {
        TxtNomeFanCadCliente->setVisible(false);
        TxtCNPJCadCliente->setVisible(false);
        TxtIECadCliente->setVisible(false);
        TxtCPFCadCliente->setVisible(true);
        TxtRGCadCliente->setVisible(true);
        LblCNPJ->setVisible(false);
        LblIE->setVisible(false);
        LblCPF->setVisible(true);
        LblRG->setVisible(true);
        LblNomeFan->setVisible(false);
        LblDNasc->setEnabled(true);
        TxtDNascCadCliente->setEnabled(true);
        LblRS->setText("Nome");
        // The RG box has no mask: every state's format and a letter check digit
        // ("12.345.678-X") can be typed, up to the column's length.
        setColumnMask("CPF", kMaskCPF, TxtCPFCadCliente);
    }
    // Any other kind, the empty one included, leaves the layout as it is.
}

void TFrmCadCliente::TxtLocTipoCadClienteClick()
{
    applyClientKindLayout();
}

void TFrmCadCliente::TxtLocTipoCadClienteExit()
{
    applyClientKindLayout();
}

void TFrmCadCliente::TxtLocClienteClick()
{
    // The kind list already shows the kind of the client just made current.
    applyClientKindLayout();
}

void TFrmCadCliente::TxtLocClienteExit()
{
    applyClientKindLayout();
}

void TFrmCadCliente::TxtCPFCadClienteExit()
{
    warnIfHeldByAnother("CPF", "CPF");
}

void TFrmCadCliente::TxtCNPJCadClienteExit()
{
    warnIfHeldByAnother("CGC", "CNPJ");
}

void TFrmCadCliente::BdcEMailClick()
{
    if (TxtEMailCadCliente->text().isEmpty()) {
        msg::information("O sistema não pode encontrar nenhum endereço de e-mail!!!");
        TxtEMailCadCliente->setFocus();
        return;
    }
    // The whole text is the address: it can never add headers to the message.
    desktop::sendMail(TxtEMailCadCliente->text());
}

void TFrmCadCliente::BdcSiteClick()
{
    // Only web addresses open; an empty box gives a blank browser window.
    desktop::openBrowserOrTell(TxtSiteCadCliente->text());
}

} // namespace varko
