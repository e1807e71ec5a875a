#include "registers/UntCadCliente.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "controls/ControlEvents.h"
#include "controls/DesktopServices.h"
#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "controls/Skin.h"
#include "data/Clock.h"
#include "data/ProcessConnection.h"

namespace varko {

QPointer<TFrmCadCliente> FrmCadCliente;

namespace {

const QString kPessoaFisica = QStringLiteral("PESSOA FÍSICA");
const QString kPessoaJuridica = QStringLiteral("PESSOA JURÍDICA");
const QString kMaskCPF = QStringLiteral("!###\\.###\\.###\\-##;1;_");
const QString kMaskCNPJ = QStringLiteral("!##\\.###\\.###\\/####\\-##;1;_");
const QString kMaskDate = QStringLiteral("!##\\/##\\/##;1;_");

} // namespace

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
        setColumnMask("RG", kMaskCPF, TxtRGCadCliente);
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
