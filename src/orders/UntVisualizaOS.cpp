// The read-only view of an order: table objects filtered to that one order, every box
// read-only, the stages listed oldest first.
#include "orders/UntVisualizaOS.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "data/Formats.h"
#include "data/ProcessConnection.h"
#include "data/Clock.h"
#include "data/Intake.h"
#include "orders/OrderStages.h"
#include "orders/Warranty.h"

namespace varko {

// Shows one stored order without letting it be changed. The constructor binds the order and
// payment boxes to one table and the services grid to a second table that follows the first.
// Opening them is left to showNumber, which filters the first table to the order and then fills by
// hand what is not bound to a table: the intake, the warranty lines and the stages. The usual way
// in is showOrder, which builds a view, fills it and shows it only if the reading worked.
QPointer<TFrmVisualizaOS> FrmVisualizaOS;

// Stands in the user column for a derived stage that has no user.
const QString TFrmVisualizaOS::kDerivedUser = QStringLiteral("(derivada)");

TFrmVisualizaOS::TFrmVisualizaOS(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FrmVisualizaOS");
    setWindowTitle("...::: VARKO - Ordem de Serviço :::...");
    setKeyPreview(true); // Esc closes the view
    setCentredOnShow(true);

    TbVisOS = new Table(Conect(), "TBL_Ordem_Servico", this);
    TbVisOS->setObjectName("TbVisOS");
    // The fields are made before the table is opened, because the lines below look them up by name
    // to set their formats.
    TbVisOS->addAllFields();
    // Order 42 reads 00042, the same form the window title uses.
    TbVisOS->fieldByName("Cod_Ordem").setDisplayFormat("00000");
    for (const char* money :
         {"Deslocamento", "Valor_Nota", "Val_Acrescimo", "Valor_Nota_1", "Valor_Dinheiro", "Troco"})
        TbVisOS->fieldByName(money).setCurrency(true);
    DsVisOS = new DataSource(TbVisOS, this);
    DsVisOS->setObjectName("DsVisOS");
    TbVisItemOS = new Table(Conect(), "TBL_Itens_Ordem_Servico", this);
    TbVisItemOS->setObjectName("TbVisItemOS");
    TbVisItemOS->addAllFields();
    TbVisItemOS->fieldByName("Val_Unit").setCurrency(true);
    TbVisItemOS->fieldByName("Sub_Total").setCurrency(true);
    TbVisItemOS->setIndexFieldNames("Cod_Ordem");
    // The items have no filter of their own: this link picks those whose Cod_Ordem equals that of
    // the order's current row.
    TbVisItemOS->setMasterSource(DsVisOS, "Cod_Ordem", "Cod_Ordem");
    DsVisItemOS = new DataSource(TbVisItemOS, this);
    DsVisItemOS->setObjectName("DsVisItemOS");

    // Makes a box bound to one column of the order. Click focus keeps it out of the tab order
    // while its text can still be selected and copied.
    auto edit = [this](const char* name, const char* column, QWidget* parent) {
        auto* e = new DbEdit(parent);
        e->setObjectName(name);
        e->setDataSource(DsVisOS);
        e->setDataField(column);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        return e;
    };
    auto memo = [this](const char* name, const char* column, QWidget* parent) {
        auto* m = new DbMemo(parent);
        m->setObjectName(name);
        m->setDataSource(DsVisOS);
        m->setDataField(column);
        m->setReadOnly(true);
        m->setFocusPolicy(Qt::ClickFocus);
        // Long texts scroll inside the box instead of taking height from the grids below.
        m->setMaximumHeight(70);
        return m;
    };

    GroupBox1 = new QGroupBox("Ordem de Serviço", this);
    GroupBox1->setObjectName("GroupBox1");
    TxtCodOS = edit("TxtCodOS", "Cod_Ordem", GroupBox1);
    TxtTOS = edit("TxtTOS", "TOS", GroupBox1);
    TxtEntrada = edit("TxtEntrada", "Data_Entrada", GroupBox1);
    TxtRetirada = edit("TxtRetirada", "Data_Retirada", GroupBox1);
    TxtCliente = edit("TxtCliente", "Cod_Cliente", GroupBox1);
    TxtEquip = memo("TxtEquip", "Desc_Equip", GroupBox1);
    TxtProb = memo("TxtProb", "Desc_Prob", GroupBox1);
    auto* header = new QGridLayout(GroupBox1);
    header->addWidget(new QLabel("Nº da OS", GroupBox1), 0, 0);
    header->addWidget(TxtCodOS, 0, 1);
    header->addWidget(new QLabel("Tipo", GroupBox1), 0, 2);
    header->addWidget(TxtTOS, 0, 3);
    header->addWidget(new QLabel("Entrada", GroupBox1), 1, 0);
    header->addWidget(TxtEntrada, 1, 1);
    header->addWidget(new QLabel("Retirada", GroupBox1), 1, 2);
    header->addWidget(TxtRetirada, 1, 3);
    header->addWidget(new QLabel("Cliente", GroupBox1), 2, 0);
    header->addWidget(TxtCliente, 2, 1, 1, 3);
    header->addWidget(new QLabel("Descrição do Equipamento", GroupBox1), 3, 0, 1, 2);
    header->addWidget(new QLabel("Descrição do Problema", GroupBox1), 3, 2, 1, 2);
    header->addWidget(TxtEquip, 4, 0, 1, 2);
    header->addWidget(TxtProb, 4, 2, 1, 2);

    GroupBoxEquip = new QGroupBox("Equipamento recebido", this);
    GroupBoxEquip->setObjectName("GroupBoxEquip");
    // The intake does not come through the two tables, so its boxes are plain widgets with no data
    // source, and showNumber sets their text.
    auto line = [this](const char* name) {
        auto* e = new QLineEdit(GroupBoxEquip);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        return e;
    };
    auto text = [this](const char* name) {
        auto* m = new QPlainTextEdit(GroupBoxEquip);
        m->setObjectName(name);
        m->setReadOnly(true);
        m->setFocusPolicy(Qt::ClickFocus);
        m->setMaximumHeight(54);
        return m;
    };
    TxtTipoEquip = line("TxtTipoEquip");
    TxtMarca = line("TxtMarca");
    TxtModelo = line("TxtModelo");
    TxtSerie = line("TxtSerie");
    TxtAcessorios = line("TxtAcessorios");
    TxtEstado = text("TxtEstado");
    TxtLaudo = text("TxtLaudo");
    auto* equip = new QGridLayout(GroupBoxEquip);
    equip->addWidget(new QLabel("Tipo", GroupBoxEquip), 0, 0);
    equip->addWidget(TxtTipoEquip, 0, 1);
    equip->addWidget(new QLabel("Marca", GroupBoxEquip), 0, 2);
    equip->addWidget(TxtMarca, 0, 3);
    equip->addWidget(new QLabel("Modelo", GroupBoxEquip), 1, 0);
    equip->addWidget(TxtModelo, 1, 1);
    equip->addWidget(new QLabel("Série/IMEI", GroupBoxEquip), 1, 2);
    equip->addWidget(TxtSerie, 1, 3);
    equip->addWidget(new QLabel("Acessórios", GroupBoxEquip), 2, 0);
    equip->addWidget(TxtAcessorios, 2, 1, 1, 3);
    equip->addWidget(new QLabel("Estado na entrada", GroupBoxEquip), 3, 0, 1, 2);
    equip->addWidget(new QLabel("Defeito constatado / laudo técnico", GroupBoxEquip), 3, 2, 1, 2);
    equip->addWidget(TxtEstado, 4, 0, 1, 2);
    equip->addWidget(TxtLaudo, 4, 2, 1, 2);
    // Stays hidden until showNumber finds an intake with something in it.
    GroupBoxEquip->hide();

    LblGarantia = new QLabel(this);
    LblGarantia->setObjectName("LblGarantia");
    LblGarantia->setWordWrap(true);
    // An empty label would still take room in the layout, so it is shown only when there are
    // lines.
    LblGarantia->hide();

    GroupBox2 = new QGroupBox("Serviços", this);
    GroupBox2->setObjectName("GroupBox2");
    GridItens = new DbGrid(GroupBox2);
    GridItens->setObjectName("GridItens");
    GridItens->setDataSource(DsVisItemOS);
    GridItens->addColumn("Nome", "Serviço", 260);
    GridItens->addColumn("Qtd", "Qtd", 50);
    GridItens->addColumn("Val_Unit", "Valor Unit.", 90);
    GridItens->addColumn("Sub_Total", "Sub Total", 90);
    GridItens->addColumn("Garantia", "Garantia", 120);
    GridItens->setFocusPolicy(Qt::ClickFocus);
    (new QVBoxLayout(GroupBox2))->addWidget(GridItens);

    GroupBox3 = new QGroupBox("Pagamento", this);
    GroupBox3->setObjectName("GroupBox3");
    TxtOpcao = edit("TxtOpcao", "OPC_Pagamento", GroupBox3);
    TxtForma = edit("TxtForma", "Forma_Pagamento", GroupBox3);
    TxtDeslocamento = edit("TxtDeslocamento", "Deslocamento", GroupBox3);
    // The total comes from Valor_Nota_1, not Valor_Nota; it is also the column a warranty return
    // is opened with at zero.
    TxtTotal = edit("TxtTotal", "Valor_Nota_1", GroupBox3);
    TxtRecebido = edit("TxtRecebido", "Valor_Dinheiro", GroupBox3);
    TxtTroco = edit("TxtTroco", "Troco", GroupBox3);
    auto* pay = new QFormLayout(GroupBox3);
    pay->addRow("Opção de Pagamento", TxtOpcao);
    pay->addRow("Forma de Pagamento", TxtForma);
    pay->addRow("Deslocamento", TxtDeslocamento);
    pay->addRow("Valor Total", TxtTotal);
    pay->addRow("Valor Recebido", TxtRecebido);
    pay->addRow("Troco", TxtTroco);

    GroupBox4 = new QGroupBox("Etapas", this);
    GroupBox4->setObjectName("GroupBox4");
    GridEtapas = new QTableWidget(0, 4, GroupBox4);
    GridEtapas->setObjectName("GridEtapas");
    GridEtapas->setHorizontalHeaderLabels({"Etapa", "Data e Hora", "Usuário", "Observação"});
    // Unlike the bound boxes, a table widget accepts typing by default, so editing is turned off
    // here.
    GridEtapas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridEtapas->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridEtapas->verticalHeader()->setVisible(false);
    // The note, the last column, takes the width that the three fixed ones leave.
    GridEtapas->horizontalHeader()->setStretchLastSection(true);
    GridEtapas->setColumnWidth(0, 150);
    GridEtapas->setColumnWidth(1, 140);
    GridEtapas->setColumnWidth(2, 110);
    (new QVBoxLayout(GroupBox4))->addWidget(GridEtapas);

    BdcFechar =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "&Fechar", this);
    BdcFechar->setObjectName("BdcFechar");
    BdcFechar->setDefault(true);

    auto* middle = new QHBoxLayout;
    middle->addWidget(GroupBox2, 3);
    middle->addWidget(GroupBox3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BdcFechar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(GroupBox1);
    v->addWidget(GroupBoxEquip);
    v->addWidget(LblGarantia);
    // Only the two rows with grids stretch, so a taller window gives its extra height to the
    // services and the stages.
    v->addLayout(middle, 1);
    v->addWidget(GroupBox4, 1);
    v->addLayout(buttons);
    resize(900, 640);

    connect(BdcFechar, &QPushButton::clicked, this, &QWidget::close);
    // Focus starts on the close button, so that Enter closes the view at once.
    BdcFechar->setFocus();
}

// Can be called again for another order, since the tables are reopened and every box is
// overwritten. A database error passes to the caller and may leave the view partly filled.
void TFrmVisualizaOS::showNumber(int number)
{
    // By its number alone: a paid or cancelled order is shown as it is stored.
    TbVisOS->close();
    // The filter is changed while the table is closed, so that the opening below reads the rows
    // afresh. The number is an int and needs no quoting in the filter text.
    TbVisOS->setFilter(QString("Cod_Ordem=%1").arg(number));
    TbVisOS->setFiltered(true);
    TbVisOS->open();
    // The order's services, read for the order now shown.
    TbVisItemOS->close();
    // Must follow the opening of the order, whose current row supplies the number the items are
    // linked by.
    TbVisItemOS->open();
    // Padded with zeros to five digits: 42 gives 00042, and a longer number keeps all its digits.
    setWindowTitle(
        QString("...::: VARKO - Ordem de Serviço %1 :::...").arg(number, 5, 10, QLatin1Char('0')));
    // The intake, read with the order; an order without one shows no box for it.
    const intake::StoredIntake taken = intake::readIntake(Conect(), number);
    const intake::Intake& in = taken.intake;
    TxtTipoEquip->setText(in.type);
    TxtMarca->setText(in.brand);
    TxtModelo->setText(in.model);
    TxtSerie->setText(in.serial);
    TxtAcessorios->setText(in.accessoriesText());
    TxtEstado->setPlainText(in.condition);
    TxtLaudo->setPlainText(in.report);
    // An intake can be stored and still hold nothing, so both conditions are tested. The boxes
    // above are set in either case, which clears what an order shown earlier left in them.
    GroupBoxEquip->setVisible(taken.found && !in.isEmpty());
    const QStringList warranty = warrantyLines(Conect(), number, Clock::today());
    LblGarantia->setText(warranty.join(QLatin1Char('\n')));
    // There are no lines for an unpaid order that has no warranty links, and then the label gives
    // up its space.
    LblGarantia->setVisible(!warranty.isEmpty());
    const std::vector<StageChange> history = stageHistory(Conect(), number);
    // Set before the cells, because setItem needs the row to exist. It also drops the extra rows
    // of a longer history shown before.
    GridEtapas->setRowCount(int(history.size()));
    for (size_t i = 0; i < history.size(); ++i) {
        const StageChange& c = history[i];
        // The cells follow the order of the column headings. A derived stage shows kDerivedUser
        // only if it has no user; a stage that is not derived and has none leaves the cell blank.
        const QStringList cells{stageText(c.stage), dateTimeDisplay(c.when),
                                c.derived && c.user.isEmpty() ? kDerivedUser : c.user, c.note};
        for (int col = 0; col < cells.size(); ++col)
            GridEtapas->setItem(int(i), col, new QTableWidgetItem(cells[col]));
    }
}

void TFrmVisualizaOS::showOrder(int number, QWidget* parent)
{
    TFrmVisualizaOS* view = createForm(FrmVisualizaOS, parent);
    // The view is filled before it is shown. When the reading fails, the guard answers false and
    // the view is closed, so no half-filled window appears.
    if (!guarded([view, number] { view->showNumber(number); })) {
        view->close();
        return;
    }
    showModal(view);
}

} // namespace varko
