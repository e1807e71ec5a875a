// The service-order opening form: "&Nova Ordem", "&Salvar", the receipt and the client box
// that opens the client picker.
#include "orders/UntAbertOS.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "controls/Skin.h"
#include "controls/StatusPanels.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/Intake.h"
#include "data/ProcessConnection.h"
#include "orders/OrderStages.h"
#include "orders/UntListCliente.h"
#include "orders/UntQrepAbertOS.h"

namespace varko {

QPointer<TFrmAbrtOS> FrmAbrtOS;

const QString TFrmAbrtOS::kInsufficientData =
    QStringLiteral("Dados Insuficiente para realizar o cadastro!");
const QString TFrmAbrtOS::kNotStoredQuestion =
    QStringLiteral("A Ordem de Serviço não foi gravada.\rFechar assim mesmo e descartar o que "
                   "foi digitado?");

TFrmAbrtOS::TFrmAbrtOS(QWidget* parent)
    : Form(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FrmAbrtOS");
    setWindowTitle("...::: VARKO - Abertura de Ordem de Serviço :::...");
    setKeyPreview(true); // Esc closes the form
    setCentredOnShow(true);

    buildTable();
    buildControls();

    connectHandler(BdcNovo, &QPushButton::clicked, this, &TFrmAbrtOS::BdcNovoClick);
    connectHandler(BdcSalvar, &QPushButton::clicked, this, &TFrmAbrtOS::BdcSalvarClick);
    connectHandler(BdcImprimir, &QPushButton::clicked, this, &TFrmAbrtOS::BdcImprimirClick);
    connectHandler(SBCliente, &QToolButton::clicked, this, &TFrmAbrtOS::SBClienteClick);
    TxtCliente->installEventFilter(this);
    connect(TxtCliente, &QLineEdit::textChanged, this,
            [this] { guarded([this] { TxtClienteChange(); }); });

    setButtons(true, false, false);
    TxtCodOS->setFocus();
}

void TFrmAbrtOS::buildTable()
{
    // Open orders only, in the table's own order; closed until "&Nova Ordem".
    TbAbrtOS = new Table(Conect(), "TBL_Ordem_Servico", this);
    TbAbrtOS->setObjectName("TbAbrtOS");
    TbAbrtOS->addAllFields();
    TbAbrtOS->fieldByName("Cod_Ordem")
        .setReadOnly(true)
        .setDisplayFormat("00000")
        .setAlignment(Qt::AlignLeft);
    TbAbrtOS->setFilter("Confirma=False");
    TbAbrtOS->setFiltered(true);
    DsAbrtOS = new DataSource(TbAbrtOS, this);
    DsAbrtOS->setObjectName("DsAbrtOS");
}

void TFrmAbrtOS::buildControls()
{
    PnBotoes = new QFrame(this);
    PnBotoes->setObjectName("PnBotoes");
    PnBotoes->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PnBotoes->setAutoFillBackground(true);
    QPalette bar = PnBotoes->palette();
    bar.setColor(QPalette::Window, skin::kBlue);
    PnBotoes->setPalette(bar);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, PnBotoes);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    BdcNovo = button("BdcNovo", "&Nova Ordem");
    BdcSalvar = button("BdcSalvar", "&Salvar");
    BdcImprimir = button("BdcImprimir", QString());
    BdcImprimir->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BdcImprimir->setToolTip("Imprimir");
    auto* barLayout = new QHBoxLayout(PnBotoes);
    barLayout->addWidget(BdcNovo);
    barLayout->addWidget(BdcSalvar);
    barLayout->addWidget(BdcImprimir);
    barLayout->addStretch();

    PnOrdem = new QFrame(this);
    PnOrdem->setObjectName("PnOrdem");
    PnOrdem->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, PnOrdem);
        l->setObjectName(name);
        return l;
    };
    auto edit = [this](const char* name, const char* column) {
        auto* e = new DbEdit(PnOrdem);
        e->setObjectName(name);
        e->setDataSource(DsAbrtOS);
        e->setDataField(column);
        skin::setGround(e, skin::Ground::Info);
        return e;
    };
    auto memo = [this](const char* name, const char* column) {
        auto* m = new DbMemo(PnOrdem);
        m->setObjectName(name);
        m->setDataSource(DsAbrtOS);
        m->setDataField(column);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return m;
    };

    LblCodOS = label("LblCodOS", "Código OS");
    TxtCodOS = edit("TxtCodOS", "Cod_Ordem");
    TxtCodOS->setStyleSheet("color: #C00000; font-weight: bold;");
    LblDtEntrada = label("LblDtEntrada", "Dt. Entrada");
    TxtDtEntrada = edit("TxtDtEntrada", "Data_Entrada");
    LblTOS = label("LblTOS", "Tipo OS");
    TxtLocTOS = new DbComboBox(PnOrdem);
    TxtLocTOS->setObjectName("TxtLocTOS");
    TxtLocTOS->addItems({"ORCAMENTO", "ORDEM DE SERVIÇO"});
    TxtLocTOS->setDataSource(DsAbrtOS);
    TxtLocTOS->setDataField("TOS");
    LblDescEquip = label("LblDescEquip", "Descrição do equipamento");
    TxtDescEquip = memo("TxtDescEquip", "Desc_Equip");
    LblDescProb = label("LblDescProb", "Descrição do problema");
    TxtDescProb = memo("TxtDescProb", "Desc_Prob");
    LblCliente = label("LblCliente", "Cliente");
    TxtCliente = edit("TxtCliente", "Cod_Cliente");
    TxtCliente->setCharCase(CharCase::Upper);
    SBCliente = new QToolButton(PnOrdem);
    SBCliente->setObjectName("SBCliente");
    SBCliente->setText("...");
    SBCliente->setFocusPolicy(Qt::NoFocus);
    LblDtEntrada->setBuddy(TxtDtEntrada);
    LblTOS->setBuddy(TxtLocTOS);
    LblCliente->setBuddy(TxtCliente);

    auto* g = new QGridLayout(PnOrdem);
    g->addWidget(LblCodOS, 0, 0);
    g->addWidget(LblDtEntrada, 0, 1);
    g->addWidget(LblTOS, 0, 2);
    g->addWidget(TxtCodOS, 1, 0);
    g->addWidget(TxtDtEntrada, 1, 1);
    g->addWidget(TxtLocTOS, 1, 2, 1, 2);
    g->addWidget(LblDescEquip, 2, 0, 1, 4);
    g->addWidget(TxtDescEquip, 3, 0, 1, 4);
    g->addWidget(LblDescProb, 4, 0, 1, 4);
    g->addWidget(TxtDescProb, 5, 0, 1, 4);
    g->addWidget(LblCliente, 6, 0, 1, 4);
    g->addWidget(TxtCliente, 7, 0, 1, 3);
    g->addWidget(SBCliente, 7, 3, Qt::AlignLeft);
    g->setColumnStretch(2, 1);

    // The intake at the right of the order panel, which keeps its size and its controls.
    GrpEquipamento = new IntakePanel(this, true);
    GrpEquipamento->setEnabled(false);
    constexpr int kIntakeWidth = 394;
    constexpr int kGap = 6;
    GrpEquipamento->setFixedWidth(kIntakeWidth);
    auto* body = new QHBoxLayout;
    body->setSpacing(kGap);
    body->addWidget(PnOrdem, 1);
    body->addWidget(GrpEquipamento);
    auto* v = new QVBoxLayout(this);
    v->addWidget(PnBotoes);
    v->addLayout(body, 1);
    resize(560 + kGap + kIntakeWidth, 460);

    setTabOrder(TxtCodOS, TxtDtEntrada);
    setTabOrder(TxtDtEntrada, TxtLocTOS);
    setTabOrder(TxtLocTOS, TxtDescEquip);
    setTabOrder(TxtDescEquip, TxtDescProb);
    setTabOrder(TxtDescProb, TxtCliente);
    setTabOrder(TxtCliente, BdcSalvar);
    setTabOrder(BdcSalvar, BdcNovo);
    setTabOrder(BdcNovo, BdcImprimir);
    // The intake's boxes come after the button bar: Tab from the order's own boxes goes on as
    // before.
    QWidget* last = BdcImprimir;
    for (QWidget* w : GrpEquipamento->tabOrder()) {
        setTabOrder(last, w);
        last = w;
    }
}

void TFrmAbrtOS::setButtons(bool novo, bool salvar, bool imprimir)
{
    BdcNovo->setEnabled(novo);
    BdcSalvar->setEnabled(salvar);
    BdcImprimir->setEnabled(imprimir);
}

void TFrmAbrtOS::BdcNovoClick()
{
    if (!TbAbrtOS->active())
        TbAbrtOS->open();
    TbAbrtOS->append();
    TbAbrtOS->fieldByName("Data_Entrada").setValue(Clock::today()); // no time of day
    GrpEquipamento->setTypes(intake::equipmentTypes(Conect()));
    GrpEquipamento->clear();
    GrpEquipamento->setEnabled(true);
    TxtClienteChange();
    TxtLocTOS->setFocus();
    TxtLocTOS->showPopup();
    setButtons(false, true, false);
}

void TFrmAbrtOS::TxtClienteEnter()
{
    SBClienteClick();
}

void TFrmAbrtOS::SBClienteClick()
{
    showModal(createForm(FrmListCli));
    // Back in the client box; returning there does not open the picker again.
    if (isVisible())
        TxtCliente->setFocus(Qt::OtherFocusReason);
}

void TFrmAbrtOS::BdcSalvarClick()
{
    const bool complete = !TxtDescEquip->toPlainText().isEmpty() &&
                          !TxtDescProb->toPlainText().isEmpty() && !TxtCliente->text().isEmpty() &&
                          !TxtLocTOS->text().isEmpty();
    if (!complete) {
        msg::information(kInsufficientData);
        TxtDescEquip->setFocus();
        return;
    }
    if (!GrpEquipamento->checkSerial())
        return;
    const qint64 saved = postWithStage();
    GrpEquipamento->setEnabled(false);
    TbAbrtOS->close();
    TbAbrtOS->open();
    TbAbrtOS->locate("Cod_Ordem", saved);
    setButtons(true, false, true);
}

void TFrmAbrtOS::TxtClienteChange()
{
    // Only a new order takes an earlier machine.
    if (!GrpEquipamento->isEnabled())
        return;
    GrpEquipamento->setEarlier(intake::earlierMachines(Conect(), TxtCliente->text()));
}

void TFrmAbrtOS::BdcImprimirClick()
{
    const int order = int(TbAbrtOS->fieldByName("Cod_Ordem").asInteger());
    if (QRAbertOS)
        QRAbertOS->printReceipt(order, this);
}

qint64 TFrmAbrtOS::postWithStage()
{
    DsAbrtOS->updateRecord();
    std::vector<QVariant> typed;
    for (int c = 0; c < int(TbAbrtOS->definition().columns.size()); ++c)
        typed.push_back(TbAbrtOS->value(c));
    try {
        Transaction tx(TbAbrtOS->connection());
        TbAbrtOS->post();
        // The number the database gave this order: another copy of the program may have
        // saved an order since, so the last open order need not be this one.
        const qint64 saved = TbAbrtOS->fieldByName("Cod_Ordem").asInteger();
        recordStage(TbAbrtOS->connection(), int(saved), Stage::Recebido, loggedLogin());
        const intake::Intake taken = GrpEquipamento->intake();
        if (taken.hasIntake())
            intake::writeIntake(TbAbrtOS->connection(), int(saved), {}, taken);
        tx.commit();
        return saved;
    } catch (const DatabaseError&) {
        // Posted but undone with the transaction: the order is pending again as typed.
        if (!TbAbrtOS->isEditing()) {
            TbAbrtOS->close();
            TbAbrtOS->open();
            TbAbrtOS->append();
            for (int c = 1; c < int(typed.size()); ++c)
                if (typed[size_t(c)].isValid())
                    TbAbrtOS->setValue(c, typed[size_t(c)]);
        }
        throw;
    }
}

void TFrmAbrtOS::FormClose()
{
    // An order started and not saved is stored as it stands, with whatever was typed, and its
    // "Recebido" with it: the entry date written when it was started counts as a change.
    if (!TbAbrtOS->active())
        return;
    if (TbAbrtOS->state() == TableState::Insert && TbAbrtOS->modified())
        postWithStage();
    TbAbrtOS->refresh();
    TbAbrtOS->close();
}

void TFrmAbrtOS::closeEvent(QCloseEvent* event)
{
    // The pending order is stored before the form goes. When it cannot be (the error box has
    // said why), the form stays open with the order as typed, unless the attendant chooses
    // to close it all the same and drop the order. An order stored before the reading that
    // followed failed is not asked about.
    if (!guarded([this] { FormClose(); })) {
        if (TbAbrtOS->isEditing() && !msg::question(kNotStoredQuestion)) {
            event->ignore();
            return;
        }
        TbAbrtOS->close();
    }
    Form::closeEvent(event);
}

bool TFrmAbrtOS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxtCliente && event->type() == QEvent::FocusIn) {
        // Entering from another control of the form, not coming back from the picker.
        const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
        if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
            r == Qt::ShortcutFocusReason) {
            // After the focus has settled: the picker is modal and must not open inside
            // the focus change (or under the mouse press that caused it).
            QTimer::singleShot(0, this, [this] { guarded([this] { TxtClienteEnter(); }); });
        }
    }
    return Form::eventFilter(watched, event);
}

} // namespace varko
