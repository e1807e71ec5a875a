// The service-order work form TFrmOS and the restricted-area password prompt.
#include "orders/UntOS.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/UntQuirn.h"
#include "controls/HandlerGuard.h"
#include "controls/Skin.h"
#include "data/Connection.h"

namespace varko {

QPointer<TFrmOS> FrmOS;

const QString TFrmOS::kNotFound =
    QStringLiteral("Ordem de Serviço não encontrada!!!\rTente novamente mais tarde");
const QString TFrmOS::kConfirmQuestion = QStringLiteral(
    "Você confirma esta Ordem de Serviço ???\r\rObs. Uma vez confirmada a OS, você não poderá "
    "cancelar ou incluir novos serviços.\rSó clique em \"SIM\" se tiver ceteza que não "
    "necessitará alterar os serviços !!!");
const QString TFrmOS::kConfirmed =
    QStringLiteral("Ordem de Serviço confirmada.\rCadastre agora as condições de pagamento.");
const QString TFrmOS::kRemoveQuestion =
    QStringLiteral("A T E N Ç Ã O ! ! !\rDeseja excluir o serviço da OS ??");
const QString TFrmOS::kRemoveTitle = QStringLiteral("Talvex Informática");
const QString TFrmOS::kWrongPassword1 = QStringLiteral("Senha inválida!\rVocê tem mais 2 tentativas!");
const QString TFrmOS::kWrongPassword2 = QStringLiteral("Senha inválida!\rÚltima tentativa!");
const QString TFrmOS::kHelpTitle = QStringLiteral("Software");

TFrmOS::TFrmOS(QWidget* parent)
    : Form(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName("FrmOS");
    setWindowTitle(QStringLiteral("...::: VARKO - Ordem de Serviço :::..."));
    setKeyPreview(true);

    TbOS = new Table(Conect(), "TBL_Ordem_Servico", this);
    TbOS->setObjectName("TbOS");
    for (const ColumnDef& c : TbOS->definition().columns)
        if (c.name != "TOS")
            TbOS->addField(c.name);
    TbOS->fieldByName("Cod_Ordem").setDisplayFormat("00000").setAlignment(Qt::AlignLeft);
    TbOSValor_Nota_1 = &TbOS->fieldByName("Valor_Nota_1");
    TbOSValor_Nota_1->setAlignment(Qt::AlignHCenter);
    TbOS->fieldByName("Valor_Dinheiro").setAlignment(Qt::AlignLeft);
    DsOS = new DataSource(TbOS, this);
    DsOS->setObjectName("DsOS");

    TbItemOS = new Table(Conect(), "TBL_Itens_Ordem_Servico", this);
    TbItemOS->setObjectName("TbItemOS");
    TbItemOS->addAllFields();
    for (const char* c : {"Cod_Iten_Ordem", "Cod_Ordem", "Cod_Produto"})
        TbItemOS->fieldByName(c).setDisplayFormat("00000");
    for (const char* c : {"Val_Unit", "Qtd", "Sub_Total"})
        TbItemOS->fieldByName(c).setAlignment(Qt::AlignLeft);
    TbItemOSSub_Total = &TbItemOS->fieldByName("Sub_Total");
    TbItemOS->setIndexFieldNames("Cod_Ordem");
    TbItemOS->setMasterSource(DsOS, "Cod_Ordem", "Cod_Ordem");
    DsItemOS = new DataSource(TbItemOS, this);
    DsItemOS->setObjectName("DsItemOS");

    TbProOS = new Table(Conect(), "TBL_Servicos_Tipos", this);
    TbProOS->setObjectName("TbProOS");
    TbProOS->addAllFields();
    DsProOS = new DataSource(TbProOS, this);
    DsProOS->setObjectName("DsProOS");

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    auto bound = [&](DbEdit*& box, const char* name, const char* column) {
        box = new DbEdit(GroupBox1);
        box->setObjectName(name);
        box->setDataSource(DsOS);
        box->setDataField(column);
    };
    bound(TxtCodOS, "TxtCodOS", "Cod_Ordem");
    bound(DBEdit2, "DBEdit2", "Data_Entrada");
    bound(DBEdit3, "DBEdit3", "Data_Retirada");
    bound(DBEdit4, "DBEdit4", "Cod_Cliente");
    Panel2 = new QFrame(GroupBox1);
    Panel1 = new QFrame(Panel2);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");
    DBGItemOS = new DbGrid(GroupBox2);
    DBGItemOS->setObjectName("DBGItemOS");
    DBGItemOS->setDataSource(DsItemOS);
    (new QVBoxLayout(GroupBox2))->addWidget(DBGItemOS);

    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName("GroupBox3");
    LblTotal = new QLabel(QStringLiteral("Total da  OS :"), GroupBox3);
    DBEdit5 = new DbEdit(GroupBox3);
    DBEdit5->setObjectName("DBEdit5");
    DBEdit5->setDataSource(DsOS);
    DBEdit5->setDataField("Valor_Nota_1");

    MainMenu1 = new QMenuBar(this);
    MainMenu1->hide();
    Arquivo1 = MainMenu1->addMenu(QStringLiteral("Arquivo"));
    OpodePagamento = Arquivo1->addAction(QStringLiteral("Opções de Pagamento"));
    GerarParcelas = Arquivo1->addAction(QStringLiteral("Gerar Parcelas"));
    Fechar = Arquivo1->addAction(QStringLiteral("Fechar"));
    Opes1 = MainMenu1->addMenu(QStringLiteral("Opções de OS"));
    Inserir = Opes1->addAction(QStringLiteral("Incluir"));
    Salvar = Opes1->addAction(QStringLiteral("Confirmar Ordem"));
    Cancelar = Opes1->addAction(QStringLiteral("Cancelar"));
    PopupMenu1 = new QMenu(this);
    ExcluirServio1 = PopupMenu1->addAction(QStringLiteral("Excluir Serviço"));
    ExcluirServio = PopupMenu1->addAction(QStringLiteral("Excluir Serviço"));

    auto* v = new QVBoxLayout(this);
    v->addWidget(GroupBox1);
    v->addWidget(GroupBox2, 1);
    v->addWidget(GroupBox3);

    TbItemOS->open();
    TbProOS->open();
}

void TFrmOS::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
}

void TFrmOS::bindKey(QAction*, QMenu*, const QKeySequence&) {}
void TFrmOS::unlockRemoval() {}
void TFrmOS::FormShow() {}
void TFrmOS::InserirClick() {}
void TFrmOS::SalvarClick() {}
void TFrmOS::OpodePagamentoClick() {}
void TFrmOS::ExcluirServio1Click() {}
void TFrmOS::ExcluirServioClick() {}
void TFrmOS::Image1Click() {}
void TFrmOS::FecharClick() { close(); }
void TFrmOS::FormClose() {}
QString TFrmOS::helpText() { return {}; }

QString TFrmOS::orderFilter() const
{
    return QStringLiteral("Cod_Ordem='%1'").arg(TxtCodOS->text());
}

void postTogether(Connection& connection, std::initializer_list<Table*> tables)
{
    Transaction tx(connection);
    for (Table* t : tables)
        if (t->isEditing())
            t->post();
    tx.commit();
}

QString PedirSenha(const QString&, const QString&)
{
    return {};
}

} // namespace varko
