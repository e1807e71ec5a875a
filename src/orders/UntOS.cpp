// The service-order work form TFrmOS and the restricted-area password prompt.
#include "orders/UntOS.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/ControlEvents.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "controls/Skin.h"
#include "controls/StatusPanels.h"
#include "data/Clock.h"
#include "data/ChangeWatcher.h"
#include "data/Connection.h"
#include "data/LiveTables.h"
#include "data/Password.h"
#include "data/ProcessConnection.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
#include "data/StoredCell.h"
#include "data/Values.h"
#include "orders/AvisoCliente.h"
#include "orders/OrderStages.h"
#include "orders/UnIncItenCompra.h"
#include "orders/UntEtapaOS.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntFormaPgto.h"
#include "orders/UntLaudo.h"
#include "orders/Warranty.h"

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
const QString TFrmOS::kWrongPassword1 =
    QStringLiteral("Senha inválida!\rVocê tem mais 2 tentativas!");
const QString TFrmOS::kWrongPassword2 = QStringLiteral("Senha inválida!\rÚltima tentativa!");
const QString TFrmOS::kHelpTitle = QStringLiteral("Software");
const QString TFrmOS::kAlreadyOpen =
    QStringLiteral("A Ordem de Serviço %1 já está aberta.\rConclua ou feche essa OS antes de "
                   "abrir outra.");
const QString TFrmOS::kRemoveChanged =
    QStringLiteral("A Ordem de Serviço %1 foi alterada por outro usuário.\rO serviço não foi "
                   "excluído: confira os serviços e o total.");

const QString TFrmOS::kChangedElsewhere =
    QStringLiteral("A Ordem de Serviço %1 foi alterada em outro computador: serviços e total "
                   "atualizados.");
const QString TFrmOS::kPaidElsewhere =
    QStringLiteral("A Ordem de Serviço %1 foi concluída em outro computador.");
const QString TFrmOS::kDeletedElsewhere =
    QStringLiteral("A Ordem de Serviço %1 foi excluída em outro computador.");
const QString TFrmOS::kCancelledElsewhere =
    QStringLiteral("A Ordem de Serviço %1 foi cancelada em outro computador.");
const QString TFrmOS::kChangedElsewhereBy =
    QStringLiteral("A Ordem de Serviço %1 foi alterada em outro computador por %2: serviços e "
                   "total atualizados.");
const QString TFrmOS::kPaidElsewhereBy =
    QStringLiteral("A Ordem de Serviço %1 foi concluída em outro computador por %2.");
const QString TFrmOS::kDeletedElsewhereBy =
    QStringLiteral("A Ordem de Serviço %1 foi excluída em outro computador por %2.");
const QString TFrmOS::kCancelledElsewhereBy =
    QStringLiteral("A Ordem de Serviço %1 foi cancelada em outro computador por %2.");
const QString TFrmOS::kCancellationUndoneElsewhere =
    QStringLiteral("O cancelamento da Ordem de Serviço %1 foi desfeito em outro computador.");
const QString TFrmOS::kCancellationUndoneElsewhereBy =
    QStringLiteral("O cancelamento da Ordem de Serviço %1 foi desfeito em outro computador por "
                   "%2.");

QString orderNumberText(qint64 number)
{
    return QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

OrderNotOpen::OrderNotOpen(qint64 number)
    : DatabaseError(QStringLiteral("A Ordem de Serviço %1 não está mais aberta: já foi paga ou "
                                   "não existe.\rNada foi gravado.")
                        .arg(orderNumberText(number)))
{}

namespace {

const TableDef& orderTable()
{
    return *schema::table("TBL_Ordem_Servico");
}

const ColumnDef& columnOf(const TableDef& def, const QString& name)
{
    const int at = def.indexOf(name);
    if (at < 0)
        throw DatabaseError(
            QStringLiteral("A coluna \"%1\" não existe na tabela %2.").arg(name, def.name));
    return def.columns[size_t(at)];
}

StoredOrderState orderState(Connection& connection, qint64 number, bool lock)
{
    const TableDef& def = *schema::table("TBL_Ordem_Servico");
    const ColumnDef& key = def.key();
    const auto column = [&def](const char* name) -> const ColumnDef& {
        return def.columns[size_t(def.indexOf(QLatin1String(name)))];
    };
    const ColumnDef& confirma = column("Confirma");
    const ColumnDef& total = column("Valor_Nota_1");
    const ColumnDef& charge = column("Deslocamento");
    // The row is locked against other writers until the transaction ends, where the engine
    // locks rows.
    const QString sql =
        QStringLiteral("SELECT \"%1\", \"%2\", \"%3\" FROM \"%4\" WHERE \"%5\" = %6%7")
            .arg(confirma.name, total.name, charge.name, def.name, key.name,
                 connection.placeholder(key), lock ? connection.rowLockClause() : QString());
    StoredOrderState state;
    connection.read(sql, {connection.bindValue(key, number)}, [&](const EngineRow& r) {
        const auto money = [&](const ColumnDef& c, int at) {
            const QVariant v = cells::toVariant(r.cell(at, c.type), c.type);
            return v.isValid() ? Money::fromUnits(v.toLongLong()) : Money();
        };
        state.found = true;
        state.open = !cells::toVariant(r.cell(0, confirma.type), confirma.type).toBool();
        state.total = money(total, 1);
        state.charge = money(charge, 2);
        return false;
    });
    return state;
}

} // namespace

StoredOrderState lockOrder(Connection& connection, qint64 number)
{
    return orderState(connection, number, true);
}

StoredOrderState readOrder(Connection& connection, qint64 number)
{
    return orderState(connection, number, false);
}

void updateOrder(Connection& connection, qint64 number,
                 const std::vector<std::pair<QString, QVariant>>& values)
{
    const TableDef& def = orderTable();
    QStringList sets;
    QVariantList params;
    for (const auto& [name, value] : values) {
        const ColumnDef& c = columnOf(def, name);
        sets << QStringLiteral("\"%1\" = %2").arg(c.name, connection.placeholder(c));
        params << connection.bindValue(c, value);
    }
    const ColumnDef& key = def.key();
    params << connection.bindValue(key, number);
    const Written w = connection.write(
        QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = %4")
            .arg(def.name, sets.join(QStringLiteral(", ")), key.name, connection.placeholder(key)),
        params);
    if (w.affected != 1)
        throw OrderNotOpen(number);
}

qint64 insertItem(Connection& connection, const Table& items, qint64 number)
{
    const TableDef& def = items.definition();
    QStringList columns, marks;
    QVariantList params;
    for (size_t i = 1; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        const QVariant v =
            c.name == QLatin1String("Cod_Ordem") ? QVariant(int(number)) : items.value(int(i));
        if (!v.isValid() || v.isNull())
            continue;
        columns << QStringLiteral("\"%1\"").arg(c.name);
        marks << connection.placeholder(c);
        params << connection.bindValue(c, v);
    }
    const Written w =
        connection.write(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) RETURNING \"%4\"")
                             .arg(def.name, columns.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", ")), def.key().name),
                         params);
    bool ok = false;
    const qint64 key = w.hasReturned ? w.returned.toLongLong(&ok) : 0;
    if (!ok)
        throw DatabaseError("O banco de dados não devolveu o número do novo registro.");
    return key;
}

bool itemStoredAs(Connection& connection, qint64 key, qint64 number,
                  const std::vector<std::pair<QString, QVariant>>& values)
{
    Table t(connection, "TBL_Itens_Ordem_Servico");
    t.addAllFields();
    t.setFilter(QStringLiteral("Cod_Iten_Ordem=%1").arg(key));
    t.setFiltered(true);
    t.open();
    if (t.isEmpty() || t.fieldByName("Cod_Ordem").asInteger() != number)
        return false;
    for (const auto& [name, value] : values)
        if (!values::equal(t.fieldByName(name).value(), value))
            return false;
    return true;
}

StoredOrderState lockOpenOrder(Connection& connection, qint64 number)
{
    const StoredOrderState state = lockOrder(connection, number);
    if (!state.found || !state.open)
        throw OrderNotOpen(number);
    return state;
}

namespace {

// The picture that opens the shortcut help: a key cap with a question mark.
QPixmap helpPicture()
{
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(skin::kNavy, 2));
    p.setBrush(skin::kLightBlue);
    p.drawRoundedRect(QRectF(3, 3, 34, 34), 6, 6);
    QFont f("Arial", 18, QFont::Bold);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return pm;
}

} // namespace

TFrmOS::TFrmOS(QWidget* parent)
    : Form(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint)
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

    // Header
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
    DBEdit4->setMinimumWidth(320);
    Panel2 = new QFrame(GroupBox1);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel1 = new QFrame(Panel2);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setPixmap(helpPicture());
    Image1->setCursor(Qt::PointingHandCursor);
    (new QVBoxLayout(Panel1))->addWidget(Image1);
    (new QVBoxLayout(Panel2))->addWidget(Panel1);
    auto* h = new QGridLayout(GroupBox1);
    const QList<QPair<const char*, DbEdit*>> header = {{"Código OS", TxtCodOS},
                                                       {"Dt. Entrada", DBEdit2},
                                                       {"Dt. Retirada", DBEdit3},
                                                       {"Cliente", DBEdit4}};
    for (int i = 0; i < header.size(); ++i) {
        auto* l = new QLabel(QString::fromUtf8(header[i].first), GroupBox1);
        l->setBuddy(header[i].second);
        h->addWidget(l, 0, i);
        h->addWidget(header[i].second, 1, i);
    }
    h->setColumnStretch(3, 1);
    h->addWidget(Panel2, 0, 4, 2, 1, Qt::AlignRight);
    LblGarantia = new QLabel(GroupBox1);
    LblGarantia->setObjectName("LblGarantia");
    LblGarantia->hide();
    h->addWidget(LblGarantia, 2, 0, 1, 4);

    // Items
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");
    DBGItemOS = new DbGrid(GroupBox2);
    DBGItemOS->setObjectName("DBGItemOS");
    DBGItemOS->setDataSource(DsItemOS);
    DBGItemOS->addColumn("Cod_Produto", QStringLiteral("Código"));
    DBGItemOS->addColumn("Nome", QStringLiteral("Descrição serviço"), 377);
    DBGItemOS->addColumn("Val_Unit", QStringLiteral("Vlr. Unit."), 108);
    DBGItemOS->addColumn("Qtd", QStringLiteral("Qtd"), 51);
    DBGItemOS->addColumn("Sub_Total", QStringLiteral("Sub Total"));
    DBGItemOS->addColumn("Garantia", QStringLiteral("Garantia de"), 125);
    for (const char* c :
         {"Atualizado", "P", "SV", "Cod_Iten_Ordem", "Cod_Ordem", "Und", "Unidade", "Info_Adic"})
        DBGItemOS->addColumn(c, QString(), 64, {}, false);
    DBGItemOS->addColumn("Qtd_Und", QStringLiteral("Qtde."), 64, {}, false);
    // Navy title cells with bold white text.
    DBGItemOS->setTitleColor(Qt::white);
    QFont titleFont = DBGItemOS->font();
    titleFont.setBold(true);
    DBGItemOS->setTitleFont(titleFont);
    (new QVBoxLayout(GroupBox2))->addWidget(DBGItemOS);

    // Total
    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName("GroupBox3");
    LblTotal = new QLabel(QStringLiteral("Total da  OS :"), GroupBox3);
    LblTotal->setObjectName("LblTotal");
    DBEdit5 = new DbEdit(GroupBox3);
    DBEdit5->setObjectName("DBEdit5");
    DBEdit5->setDataSource(DsOS);
    DBEdit5->setDataField("Valor_Nota_1");
    // The total is the sum of the items: typed over, it would no longer match them.
    DBEdit5->setReadOnly(true);
    // The order's stage, at the left of the total: the total stays where it is. The button
    // takes no focus and is never pressed by Enter, so the form's keys stay as they are.
    LblEtapa = new QLabel(GroupBox3);
    LblEtapa->setObjectName("LblEtapa");
    BdcEtapa = new QPushButton(QStringLiteral("&Etapa..."), GroupBox3);
    BdcEtapa->setObjectName("BdcEtapa");
    BdcEtapa->setFocusPolicy(Qt::NoFocus);
    BdcEtapa->setAutoDefault(false);
    BdcEtapa->setToolTip(QStringLiteral("Mudar a etapa da OS"));
    BdcLaudo = new QPushButton(QStringLiteral("&Laudo..."), GroupBox3);
    BdcLaudo->setObjectName("BdcLaudo");
    BdcLaudo->setFocusPolicy(Qt::NoFocus);
    BdcLaudo->setAutoDefault(false);
    BdcLaudo->setToolTip(QStringLiteral("Equipamento e defeito constatado / laudo técnico"));
    BdcAvisarCliente = new QPushButton(QStringLiteral("A&visar cliente"), GroupBox3);
    BdcAvisarCliente->setObjectName("BdcAvisarCliente");
    BdcAvisarCliente->setFocusPolicy(Qt::NoFocus);
    BdcAvisarCliente->setAutoDefault(false);
    BdcAvisarCliente->setToolTip(QStringLiteral("Avisar o cliente pelo WhatsApp"));
    LblOutraCopia = new QLabel(GroupBox3);
    LblOutraCopia->setObjectName("LblOutraCopia");
    LblOutraCopia->setWordWrap(true);
    LblOutraCopia->hide();
    auto* t = new QHBoxLayout(GroupBox3);
    t->addWidget(BdcEtapa);
    t->addWidget(BdcLaudo);
    t->addWidget(BdcAvisarCliente);
    t->addWidget(LblEtapa);
    t->addWidget(LblOutraCopia, 1);
    t->addStretch(1);
    t->addWidget(LblTotal);
    t->addWidget(DBEdit5);

    const QColor yellow(Qt::yellow);
    skin::setLooks(this, {{"#TxtCodOS", {skin::kInfo, Qt::red, true}},
                          {"#DBEdit2", {yellow, {}, true}},
                          {"#DBEdit4", {yellow, Qt::blue, true}},
                          {"#DBGItemOS QHeaderView::section", {skin::kNavy, Qt::white, true}},
                          {"#LblTotal", {{}, skin::kMaroon, true, 16}},
                          {"#DBEdit5", {skin::kSalmon, Qt::blue, true, 16}}});

    auto* v = new QVBoxLayout(this);
    v->addWidget(GroupBox1);
    v->addWidget(GroupBox2, 1);
    v->addWidget(GroupBox3);

    // Menus: never shown; the keys reach the entries (bindKey).
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    MainMenu1->setNativeMenuBar(false);
    MainMenu1->hide();
    Arquivo1 = MainMenu1->addMenu(QStringLiteral("Arquivo"));
    Arquivo1->setObjectName("Arquivo1");
    OpodePagamento = Arquivo1->addAction(QStringLiteral("Opções de Pagamento"));
    Arquivo1->addSeparator();
    GerarParcelas = Arquivo1->addAction(QStringLiteral("Gerar Parcelas"));
    Fechar = Arquivo1->addAction(QStringLiteral("Fechar"));
    Arquivo1->addSeparator();
    Opes1 = MainMenu1->addMenu(QStringLiteral("Opções de OS"));
    Opes1->setObjectName("Opes1");
    Inserir = Opes1->addAction(QStringLiteral("Incluir"));
    Salvar = Opes1->addAction(QStringLiteral("Confirmar Ordem"));
    Cancelar = Opes1->addAction(QStringLiteral("Cancelar"));
    Arquivo1->menuAction()->setVisible(false);
    Opes1->menuAction()->setVisible(false);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    ExcluirServio1 = PopupMenu1->addAction(QStringLiteral("Excluir Serviço"));
    ExcluirServio = PopupMenu1->addAction(QStringLiteral("Excluir Serviço"));
    const QList<QPair<QAction*, const char*>> names = {{OpodePagamento, "OpodePagamento"},
                                                       {GerarParcelas, "GerarParcelas"},
                                                       {Fechar, "Fechar"},
                                                       {Inserir, "Inserir"},
                                                       {Salvar, "Salvar"},
                                                       {Cancelar, "Cancelar"},
                                                       {ExcluirServio1, "ExcluirServio1"},
                                                       {ExcluirServio, "ExcluirServio"}};
    for (const auto& [action, name] : names)
        action->setObjectName(name);

    OpodePagamento->setEnabled(false);
    GerarParcelas->setEnabled(false);
    Salvar->setEnabled(false);
    Cancelar->setEnabled(false);
    ExcluirServio1->setVisible(false);
    ExcluirServio->setVisible(false);
    ExcluirServio->setEnabled(false);

    bindKey(OpodePagamento, Arquivo1, Qt::Key_F6);
    bindKey(GerarParcelas, Arquivo1, Qt::Key_F8);
    bindKey(Inserir, Opes1, Qt::Key_F2);
    bindKey(Salvar, Opes1, Qt::Key_F3);
    bindKey(Cancelar, Opes1, Qt::Key_F5);
    bindKey(ExcluirServio1, nullptr, Qt::Key_F11);

    connectHandler(OpodePagamento, &QAction::triggered, this, &TFrmOS::OpodePagamentoClick);
    connectHandler(Fechar, &QAction::triggered, this, &TFrmOS::FecharClick);
    connectHandler(Inserir, &QAction::triggered, this, &TFrmOS::InserirClick);
    connectHandler(Salvar, &QAction::triggered, this, &TFrmOS::SalvarClick);
    connectHandler(ExcluirServio1, &QAction::triggered, this, &TFrmOS::ExcluirServio1Click);
    connectHandler(ExcluirServio, &QAction::triggered, this, &TFrmOS::ExcluirServioClick);
    connectHandler(BdcEtapa, &QPushButton::clicked, this, &TFrmOS::BdcEtapaClick);
    connectHandler(BdcLaudo, &QPushButton::clicked, this, &TFrmOS::BdcLaudoClick);
    connectHandler(BdcAvisarCliente, &QPushButton::clicked, this, &TFrmOS::BdcAvisarClienteClick);

    for (QWidget* w : std::initializer_list<QWidget*>{this, GroupBox1, GroupBox3, DBGItemOS}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            if (ExcluirServio->isVisible())
                PopupMenu1->popup(w->mapToGlobal(at));
        });
    }

    connectClick(Image1, this, &TFrmOS::Image1Click);
    for (DbEdit* box : {TxtCodOS, DBEdit2, DBEdit4})
        onClick(box, [this] { DBEdit3->setFocus(Qt::MouseFocusReason); });
    connect(this, &Form::closed, this, [this] { guarded([this] { FormClose(); }); });

    // What another copy commits to this order and its items shows by itself.
    auto* live = new LiveTables(Conect(), this);
    live->add(TbOS);
    live->add(TbItemOS);
    connect(live, &LiveTables::reloaded, this,
            [this](Table* table) { guarded([this, table] { OrderChangedElsewhere(table); }); });
    connect(&Conect().changes(), &ChangeWatcher::rowsChanged, this,
            [this](const QString& table, const QList<qint64>& keys) {
                if (m_number != 0 && keys.contains(m_number) &&
                    table.compare(kCurrentStageTable, Qt::CaseInsensitive) == 0)
                    guarded([this] { StageChangedElsewhere(); });
            });

    resize(900, 520);

    TbItemOS->open();
    TbProOS->open();
}

void TFrmOS::bindKey(QAction* entry, QMenu* parent, const QKeySequence& key)
{
    // A hidden entry takes no key of its own (Qt ignores the shortcuts of invisible
    // actions), so the form holds the key and runs the entry while it and its parent are
    // enabled, wherever the focus is in the form. Qt counts an invisible action as
    // disabled; trigger() refuses only an entry that was disabled on purpose, which is the
    // rule of the hidden menus.
    auto* sc = new QShortcut(key, this);
    sc->setContext(Qt::WindowShortcut);
    sc->setAutoRepeat(false);
    QPointer<QMenu> menu(parent);
    connect(sc, &QShortcut::activated, entry, [entry, menu] {
        if (menu && !menu->isEnabled())
            return;
        entry->trigger();
    });
}

void TFrmOS::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    centreOnScreen(this);
    guarded([this] { FormShow(); });
}

void TFrmOS::FormShow()
{
    if (FrmConclusaoOS)
        FrmConclusaoOS->close();
    if (TbOS->active() && !TbOS->isEmpty() && TbOS->currentRow() >= 0)
        m_number = TbOS->fieldByName("Cod_Ordem").asInteger();
    if (TxtCodOS->text().isEmpty()) {
        msg::error(kNotFound);
        // Closed once the show has finished.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    showStage();
}

void TFrmOS::showStage()
{
    try {
        const std::optional<Stage> stage =
            m_number != 0 ? currentStage(Conect(), int(m_number)) : std::nullopt;
        LblEtapa->setText(stage ? QStringLiteral("Etapa: %1").arg(stageText(*stage)) : QString());
        const QString links =
            m_number != 0 ? warrantyLinkText(warrantyLinks(Conect(), int(m_number))) : QString();
        LblGarantia->setText(links);
        LblGarantia->setVisible(!links.isEmpty());
    } catch (const DatabaseError&) {
        // Not read (the server cannot be reached): the stage shown stays until the next one.
    }
}

void TFrmOS::BdcEtapaClick()
{
    if (m_number == 0)
        return;
    if (TFrmEtapaOS::changeStageOf(this, Conect(), int(m_number), loggedLogin(), loggedLevel()))
        showStage();
}

void TFrmOS::BdcLaudoClick()
{
    if (m_number == 0)
        return;
    // A cancelled order takes no report, as it takes no item.
    refuseCancelled(TFrmLaudo::kCancelledOrder);
    TFrmLaudo::editOf(this, Conect(), int(m_number), [this](const std::function<void()>& steps) {
        writeToOrder([&](const StoredOrderState&) {
            refuseIfCancelled(Conect(), int(m_number), TFrmLaudo::kCancelledOrder);
            steps();
        });
    });
}

void TFrmOS::BdcAvisarClienteClick()
{
    if (m_number != 0)
        avisarCliente(Conect(), int(m_number));
}

QString TFrmOS::orderFilter() const
{
    // The number as the header shows it; it is digits only, whatever the display format.
    QString number = TxtCodOS->text();
    if (number.isEmpty() ||
        !std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
        number = QString::number(TbOS->fieldByName("Cod_Ordem").asInteger());
    return QStringLiteral("Cod_Ordem='%1'").arg(number);
}

bool TFrmOS::orderOpen() const
{
    return m_number != 0 && TbOS->active() && !TbOS->isEmpty() && TbOS->currentRow() >= 0 &&
           TbOS->fieldByName("Cod_Ordem").asInteger() == m_number &&
           !TbOS->fieldByName("Confirma").asBoolean();
}

void TFrmOS::writeToOrder(const std::function<void(const StoredOrderState&)>& steps)
{
    readAgainIfNeeded();
    try {
        // A table without its order row must never start a new order.
        if (m_number == 0 || !TbOS->active() || TbOS->isEmpty() || TbOS->currentRow() < 0)
            throw OrderNotOpen(m_number);
        Transaction tx(Conect());
        const StoredOrderState stored = lockOpenOrder(Conect(), m_number);
        steps(stored);
        tx.commit();
    } catch (const OrderNotOpen&) {
        showRefused();
        throw;
    } catch (const OrderChanged&) {
        showRefused();
        throw;
    } catch (const RowChangedError&) {
        // The table layer refused it: another copy wrote the same row since it was read.
        showRefused();
        throw;
    } catch (const StageRefused&) {
        // A cancelled order (another copy may have cancelled it since it was read).
        showRefused();
        throw;
    } catch (const DatabaseError&) {
        // Not refused: the server could not be reached, the connection was lost, or the
        // engine failed. What was typed stays as it is; whether a lost write was carried out
        // shows once the order is read again, which the next write does first.
        m_unread = true;
        throw;
    }
}

void TFrmOS::showRefused()
{
    try {
        showAsStored();
    } catch (const DatabaseError&) {
        m_unread = true;
    }
}

void TFrmOS::showAsStored()
{
    for (Table* t : {TbItemOS, TbOS})
        if (t->isEditing())
            t->cancel();
    if (m_number != 0) {
        // By its number alone: a paid order is still shown, as it is stored.
        const QString filter = QStringLiteral("Cod_Ordem='%1'").arg(orderNumberText(m_number));
        if (TbOS->filter() != filter || !TbOS->filtered()) {
            TbOS->setFilter(filter);
            TbOS->setFiltered(true);
        } else if (TbOS->active()) {
            TbOS->close();
        }
        if (!TbOS->active())
            TbOS->open();
    }
    m_unread = false;
    showStage();
    if (!orderOpen())
        lockWrites();
}

void TFrmOS::lockWrites()
{
    for (QAction* a : {Inserir, Salvar, Cancelar, OpodePagamento, ExcluirServio1, ExcluirServio})
        a->setEnabled(false);
    ExcluirServio->setVisible(false);
    BdcLaudo->setEnabled(false);
}

void TFrmOS::OrderChangedElsewhere(Table* table)
{
    if (m_number == 0 || (table != TbOS && table != TbItemOS))
        return;
    const QString number = orderNumberText(m_number);
    // Every write of its items writes the order's total too, in the same transaction.
    QString who = Conect().changes().author(TbOS->tableName(), m_number);
    const auto line = [&](const QString& plain, const QString& by) {
        return who.isEmpty() ? plain.arg(number) : by.arg(number, who);
    };
    QString note = line(kChangedElsewhere, kChangedElsewhereBy);
    if (!orderOpen()) {
        // Paid, it has left the open orders the prompt's filter holds: shown as stored.
        const bool gone = !readOrder(Conect(), m_number).found;
        if (!gone && (!TbOS->active() || TbOS->isEmpty()))
            showAsStored();
        if (!gone && who.isEmpty())
            who = lastStageUser();
        note = gone ? line(kDeletedElsewhere, kDeletedElsewhereBy)
                    : line(kPaidElsewhere, kPaidElsewhereBy);
        lockWrites();
    }
    showStage();
    LblOutraCopia->setText(note);
    LblOutraCopia->show();
}

QString TFrmOS::lastStageUser() const
{
    // The payment and the cancellation record their login in the stage's history too.
    const std::vector<StageChange> h = stageHistory(Conect(), int(m_number));
    return h.empty() ? QString() : h.back().user;
}

void TFrmOS::StageChangedElsewhere()
{
    showStage();
    const bool cancelled = currentStage(Conect(), int(m_number)) == Stage::Cancelado;
    if (!cancelled && !m_lockedByCancellation)
        return;
    QString who = Conect().changes().author(kCurrentStageTable, m_number);
    if (who.isEmpty())
        who = lastStageUser();
    const QString number = orderNumberText(m_number);
    if (cancelled) {
        if (!m_lockedByCancellation) {
            m_beforeCancellation.clear();
            for (QAction* a :
                 {Inserir, Salvar, Cancelar, OpodePagamento, ExcluirServio1, ExcluirServio})
                m_beforeCancellation.emplace_back(a, a->isEnabled());
            m_beforeCancellation.emplace_back(nullptr, BdcLaudo->isEnabled());
            m_removalShownBeforeCancellation = ExcluirServio->isVisible();
            m_lockedByCancellation = true;
        }
        lockWrites();
        LblOutraCopia->setText(who.isEmpty() ? kCancelledElsewhere.arg(number)
                                             : kCancelledElsewhereBy.arg(number, who));
        LblOutraCopia->show();
        return;
    }
    // The cancellation was taken back: the order is written to again as before it, unless
    // it is no longer open as the form last read it.
    m_lockedByCancellation = false;
    if (orderOpen()) {
        for (const auto& [action, enabled] : m_beforeCancellation) {
            if (action)
                action->setEnabled(enabled);
            else
                BdcLaudo->setEnabled(enabled);
        }
        ExcluirServio->setVisible(m_removalShownBeforeCancellation);
    }
    m_beforeCancellation.clear();
    LblOutraCopia->setText(who.isEmpty() ? kCancellationUndoneElsewhere.arg(number)
                                         : kCancellationUndoneElsewhereBy.arg(number, who));
    LblOutraCopia->show();
}

void TFrmOS::readAgainIfNeeded()
{
    if (!m_unread)
        return;
    if (m_number == 0) {
        m_unread = false;
        return;
    }
    // The stored order first: while the server cannot be reached, nothing the form shows is
    // dropped.
    readOrder(Conect(), m_number);
    // The item being typed in the add-item dialog stays pending across the reading.
    std::vector<QVariant> typed;
    if (TbItemOS->state() == TableState::Insert)
        for (size_t c = 0; c < TbItemOS->definition().columns.size(); ++c)
            typed.push_back(TbItemOS->value(int(c)));
    const auto giveBack = [this, &typed] {
        if (typed.empty() || !TbItemOS->active())
            return;
        TbItemOS->insert();
        for (size_t c = 1; c < typed.size(); ++c)
            if (typed[c].isValid() && !typed[c].isNull())
                TbItemOS->setValue(int(c), typed[c]);
    };
    try {
        showAsStored();
    } catch (const DatabaseError&) {
        m_unread = true;
        giveBack();
        throw;
    }
    giveBack();
}

void TFrmOS::showItemStored(qint64 key)
{
    try {
        // Only what the item changed is read again: its own row, shown in place of the one
        // typed and made current, and the order's row with the total it raised.
        if (TbItemOS->state() != TableState::Insert || !TbItemOS->showStoredInsert(key)) {
            if (TbItemOS->isEditing())
                TbItemOS->cancel();
            TbItemOS->reloadKeys({key});
            TbItemOS->locate("Cod_Iten_Ordem", QVariant(int(key)));
        }
        TbOS->reloadKeys({m_number});
    } catch (const DatabaseError&) {
        m_unread = true;
        throw;
    }
}

TFrmOS* TFrmOS::openOne()
{
    return FrmOS && FrmOS->isVisible() ? FrmOS.data() : nullptr;
}

bool TFrmOS::bringOpenToFront()
{
    TFrmOS* open = openOne();
    if (!open)
        return false;
    msg::information(kAlreadyOpen.arg(orderNumberText(open->orderNumber())));
    // After the message, so that the focus goes back to the work form, not to the window
    // the message was shown over.
    if (open->isMinimized())
        open->showNormal();
    open->raise();
    open->activateWindow();
    return true;
}

void TFrmOS::refuseCancelled(const QString& message)
{
    try {
        refuseIfCancelled(Conect(), int(m_number), message);
    } catch (const StageRefused&) {
        throw;
    } catch (const DatabaseError&) {
        // Not read (the server cannot be reached): the write checks it again, inside its
        // transaction.
    }
}

void TFrmOS::InserirClick()
{
    // A cancelled order takes no item.
    refuseCancelled(kStageCancelledNoItem);
    createForm(FrmIncluirItenComp, this);
    Inserir->setEnabled(false);
    Salvar->setEnabled(true);
    Cancelar->setEnabled(true);
    showModal(FrmIncluirItenComp);
}

void TFrmOS::SalvarClick()
{
    // Nor is it confirmed or paid.
    refuseCancelled(kStageCancelledNoPayment);
    if (!msg::question(kConfirmQuestion))
        return;
    readAgainIfNeeded();
    const QString filter = orderFilter();
    // The confirmation is told once it is stored: an order another copy has paid (or changed)
    // meanwhile is refused by the write, and only the refusal is shown. Written again after
    // a lost connection, the withdrawal date is the same: the order is still open until its
    // payment.
    writeToOrder([this](const StoredOrderState&) {
        refuseIfCancelled(Conect(), int(m_number), kStageCancelledNoPayment);
        TbOS->edit();
        TbOS->fieldByName("Data_Retirada")
            .setAsDateTime(QDateTime(Clock::today(), QTime(0, 0), Qt::UTC));
        for (Table* t : {TbItemOS, TbOS})
            if (t->isEditing())
                t->post();
    });
    msg::information(kConfirmed);
    try {
        TbOS->refresh();
        TbOS->setFilter(filter);
        TbOS->setFiltered(true);
    } catch (const DatabaseError&) {
        m_unread = true;
        throw;
    }
    OpodePagamento->setEnabled(true);
    OpodePagamentoClick();
}

void TFrmOS::OpodePagamentoClick()
{
    refuseCancelled(kStageCancelledNoPayment);
    createForm(FrmFormaPgto, this);
    FrmFormaPgto->TbOSConfPgto->setFilter(orderFilter());
    FrmFormaPgto->TbOSConfPgto->setFiltered(true);
    // A confirmed payment closes this form too; left without paying, the form shows the
    // order as it is stored now (another copy may have paid it meanwhile). While the server
    // cannot be read, the form keeps what it shows and reads the order before its next write.
    QPointer<TFrmOS> self(this);
    showModal(FrmFormaPgto);
    if (self) {
        self->markUnread();
        try {
            self->readAgainIfNeeded();
        } catch (const DatabaseError&) {
        }
    }
}

void TFrmOS::ExcluirServio1Click()
{
    // The shop's password, as the database holds it now: set on another PC, it holds here.
    const QString stored = shopsettings::restrictedPasswordHash(Conect());
    // Only a hash unlocks: a setting that is unset (or not a hash) never does, and the
    // empty answer of "Cancelar" is always wrong.
    const auto right = [&stored](const QString& typed) {
        return password::isHash(stored) && !typed.isEmpty() && password::verify(typed, stored);
    };
    const QString caption = QStringLiteral("Área restrita");
    const QString prompt = QStringLiteral("Digite sua senha:");
    if (right(PedirSenha(caption, prompt))) {
        unlockRemoval();
        return;
    }
    msg::warning(kWrongPassword1);
    if (right(PedirSenha(caption, prompt))) {
        unlockRemoval();
        return;
    }
    msg::warning(kWrongPassword2);
    if (right(PedirSenha(caption, prompt)))
        unlockRemoval();
}

void TFrmOS::unlockRemoval()
{
    ExcluirServio->setVisible(true);
    ExcluirServio->setEnabled(true);
}

void TFrmOS::ExcluirServioClick()
{
    // After a write whose end was not known, the order is read first and the item the
    // attendant stands on found again: a removal carried out before the connection was lost
    // is not done again, on this item or on another.
    if (m_unread) {
        const QVariant current = TbItemOS->isEmpty() || TbItemOS->currentRow() < 0
                                     ? QVariant()
                                     : TbItemOS->fieldByName("Cod_Iten_Ordem").value();
        readAgainIfNeeded();
        if (current.isValid() && !TbItemOS->locate("Cod_Iten_Ordem", current))
            return;
    }
    if (!msg::question(kRemoveQuestion, kRemoveTitle))
        return;
    // Settle what is pending before the current item is taken: the move could change it.
    if (TbItemOS->isEditing() || TbOS->isEditing())
        writeToOrder([this](const StoredOrderState&) {
            for (Table* t : {TbItemOS, TbOS})
                if (t->isEditing())
                    t->post();
        });
    if (TbOS->isEmpty() || TbItemOS->isEmpty() || TbItemOS->currentRow() < 0)
        return;
    const Money subTotal = TbItemOSSub_Total->isNull() ? Money() : TbItemOSSub_Total->asMoney();
    const Money shown = TbOSValor_Nota_1->isNull() ? Money() : TbOSValor_Nota_1->asMoney();
    const qint64 item = TbItemOS->fieldByName("Cod_Iten_Ordem").asInteger();
    // The item goes and the total falls in one transaction, from the order as this form
    // shows it: the stored total always matches the stored items. The form's own rows change
    // only once it is stored.
    writeToOrder([&](const StoredOrderState& stored) {
        if (stored.total != shown)
            throw OrderChanged(kRemoveChanged.arg(orderNumberText(m_number)));
        const TableDef& def = TbItemOS->definition();
        const ColumnDef& key = def.key();
        const ColumnDef& order = columnOf(def, QStringLiteral("Cod_Ordem"));
        Connection& c = Conect();
        const Written w = c.write(
            QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = %3 AND \"%4\" = %5")
                .arg(def.name, key.name, c.placeholder(key), order.name, c.placeholder(order)),
            {c.bindValue(key, item), c.bindValue(order, m_number)});
        if (w.affected != 1)
            throw OrderChanged(kRemoveChanged.arg(orderNumberText(m_number)));
        updateOrder(
            c, m_number,
            {{QStringLiteral("Valor_Nota_1"), qlonglong((stored.total - subTotal).units())}});
    });
    try {
        TbOS->refresh();
    } catch (const DatabaseError&) {
        m_unread = true;
        throw;
    }
}

QString TFrmOS::helpText()
{
    const QString rule(56, '-');
    const Settings& s = Settings::instance();
    const QStringList lines = {rule,
                               QString(17, ' ') + "TECLAS DE ATALHO" + QString(23, ' '),
                               rule,
                               QStringLiteral(" F2 - Incluir serviços"),
                               QStringLiteral(" F3 - Confirma Ordem de Serviço"),
                               QStringLiteral(" F4 - Cancela e fecha o formulário de OS"),
                               QStringLiteral("F11 - Excluir serviços"),
                               QString(),
                               QStringLiteral(" F6 - Opções de Pagamento"),
                               QStringLiteral(" F8 - Gerar Parcelas"),
                               QString(),
                               rule,
                               QString(),
                               QStringLiteral("Talvex Software"),
                               s.value(Settings::AboutEmail),
                               s.value(Settings::AboutHomePage),
                               QString(),
                               rule};
    return lines.join('\r');
}

void TFrmOS::Image1Click()
{
    msg::information(helpText(), kHelpTitle);
}

void TFrmOS::FecharClick()
{
    close();
}

void TFrmOS::FormClose()
{
    // The table objects close with the form: a pending row is discarded, never written.
    for (Table* t : {TbItemOS, TbOS, TbProOS})
        t->close();
}

QString PedirSenha(const QString& caption, const QString& prompt)
{
    QString result;
    // Owned by the application, above the work form, which stays on top.
    QDialog dlg(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                             Qt::WindowStaysOnTopHint);
    dlg.setObjectName("PedirSenha");
    dlg.setWindowTitle(caption);
    // Dialog units of the dialog's font: the average width of the 52 letters and the
    // height of the text.
    const QFontMetrics fm(dlg.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = fm.horizontalAdvance(letters) / 52;
    const int baseY = fm.height();
    const auto dx = [baseX](int n) { return mulDiv(n, baseX, 4); };
    const auto dy = [baseY](int n) { return mulDiv(n, baseY, 8); };
    dlg.setFixedSize(dx(180), dy(63));

    auto* label = new QLabel(prompt, &dlg);
    label->setObjectName("Prompt");
    label->adjustSize();
    label->move(dx(8), dy(8));
    auto* edit = new QLineEdit(&dlg);
    edit->setObjectName("Edit");
    edit->setGeometry(dx(8), dy(19), dx(164), edit->sizeHint().height());
    edit->setMaxLength(255);
    edit->setEchoMode(QLineEdit::Password);
    // Shown as "*", whatever the style's own mask character.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edit->selectAll();
    auto* ok = new QPushButton(QStringLiteral("Liberar"), &dlg);
    ok->setObjectName("Liberar");
    ok->setGeometry(dx(38), dy(41), dx(50), dy(14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dlg);
    cancel->setObjectName("Cancelar");
    cancel->setGeometry(dx(92), dy(41), dx(50), dy(14));
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    centreOnScreen(&dlg);
    edit->setFocus();

    if (dlg.exec() == QDialog::Accepted)
        result = edit->text();
    return result;
}

int mulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const qint64 p = qint64(number) * numerator;
    // Halves away from zero.
    const qint64 q =
        (std::abs(p) * 2 + std::abs(qint64(denominator))) / (2 * std::abs(qint64(denominator)));
    return int(((p < 0) != (denominator < 0)) ? -q : q);
}

} // namespace varko
