// The payment form TFrmFormaPgto.
#include "orders/UntFormaPgto.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>

#include "controls/ControlEvents.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "controls/Skin.h"
#include "controls/StatusPanels.h"
#include "data/Connection.h"
#include "data/Payments.h"
#include "data/ProcessConnection.h"
#include "data/Values.h"
#include "orders/OrderStages.h"
#include "orders/UntOS.h"
#include "orders/UntQrepAbertOS.h"

namespace varko {

QPointer<TFrmFormaPgto> FrmFormaPgto;

const QString TFrmFormaPgto::kOnCredit =
    QStringLiteral("OS a prazo não esta disponível no momento...");
const QString TFrmFormaPgto::kInsufficient =
    QStringLiteral("Dados insuficiente para confirmar a forma de pagamento!");
const QString TFrmFormaPgto::kChangedMeanwhile = QStringLiteral(
    "A Ordem de Serviço %1 foi alterada por outro usuário.\rO pagamento não foi gravado: "
    "confira o total e informe o pagamento novamente.");

namespace {

Money moneyOf(const Field& f)
{
    return f.isNull() ? Money() : f.asMoney();
}

} // namespace

// A title bar without buttons (drawn by the form, see TitleBar). Not a Qt tool window: while
// one of those is active, Qt hands the keys to the shortcuts of its parent, the work form.
TFrmFormaPgto::TFrmFormaPgto(TFrmOS* workForm)
    : Form(workForm, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_workForm(workForm)
{
    setObjectName("FrmFormaPgto");
    setWindowTitle(QStringLiteral("...::: VARKO - Formas de Pagamento :::..."));
    setKeyPreview(false);

    TbOSConfPgto = new Table(Conect(), "TBL_Ordem_Servico", this);
    TbOSConfPgto->setObjectName("TbOSConfPgto");
    TbOSConfPgto->addAllFields();
    TbOSConfPgto->fieldByName("Cod_Ordem").setReadOnly(true);
    for (const char* c :
         {"Deslocamento", "Valor_Nota", "Val_Acrescimo", "Valor_Nota_1", "Valor_Dinheiro", "Troco"})
        TbOSConfPgto->fieldByName(c).setCurrency(true).setAlignment(Qt::AlignLeft);
    DsOSConfPgto = new DataSource(TbOSConfPgto, this);
    DsOSConfPgto->setObjectName("DsOSConfPgto");

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    auto* g1 = new QGridLayout(GroupBox1);
    int row = 0;
    auto add = [&row](QGridLayout* g, QWidget* parent, const char* text, QWidget* box) {
        auto* l = new QLabel(QString::fromUtf8(text), parent);
        l->setBuddy(box);
        g->addWidget(l, row++, 0);
        g->addWidget(box, row++, 0);
    };
    auto list = [&](DbComboBox*& box, const char* name, const char* column,
                    const QStringList& items) {
        box = new DbComboBox(GroupBox1);
        box->setObjectName(name);
        box->addItems(items);
        box->setDataSource(DsOSConfPgto);
        box->setDataField(column);
    };
    list(TxtOpPgto, "TxtOpPgto", "OPC_Pagamento",
         {QStringLiteral("A VISTA"), QStringLiteral("A PRAZO")});
    list(TxtFormaPgto, "TxtFormaPgto", "Forma_Pagamento",
         {QStringLiteral("CREDIÁRIO NO CHEQUE"), QStringLiteral("CREDIÁRIO NO CARNÊ"),
          QStringLiteral("BOLETO BANCÁRIO")});
    add(g1, GroupBox1, "Opção de Pgto.", TxtOpPgto);
    add(g1, GroupBox1, "Forma de Pgto.", TxtFormaPgto);
    auto unused = [&](QLineEdit*& box, const char* name, const char* label) {
        box = new QLineEdit(GroupBox1);
        box->setObjectName(name);
        box->setEnabled(false);
        add(g1, GroupBox1, label, box);
    };
    unused(TxtQtdX, "TxtQtdX", "Qtde. Vezes");
    unused(TxtInfoXq, "TxtInfoXq", "Info. Cheque");
    unused(TxtCC, "TxtCC", "Cartão de Crédito");
    unused(TxtNC, "TxtNC", "Nº Cartão");
    unused(TxtBanco, "TxtBanco", "Banco");
    // Below the boxes of the form, which keep their places.
    CbMeioPgto = new QComboBox(GroupBox1);
    CbMeioPgto->setObjectName("CbMeioPgto");
    CbMeioPgto->addItems(payments::allMeans());
    CbMeioPgto->setCurrentIndex(0);
    add(g1, GroupBox1, "&Meio de Pgto.", CbMeioPgto);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");
    auto* g2 = new QGridLayout(GroupBox2);
    row = 0;
    auto money = [&](DbEdit*& box, const char* name, const char* column, const char* label) {
        box = new DbEdit(GroupBox2);
        box->setObjectName(name);
        box->setDataSource(DsOSConfPgto);
        box->setDataField(column);
        add(g2, GroupBox2, label, box);
    };
    money(TxtDesloc, "TxtDesloc", "Deslocamento", "Deslocamento");
    money(TxtVlrRec, "TxtVlrRec", "Valor_Dinheiro", "Vlr. Recebido");
    money(TxtTroco, "TxtTroco", "Troco", "Troco");
    money(TxtTOS, "TxtTOS", "Valor_Nota_1", "Total da OS");
    // Bold green labels; the right-hand boxes in large bold letters.
    const QColor yellow(Qt::yellow);
    skin::setLooks(this, {{"#FrmFormaPgto QLabel", {{}, skin::kGreen, true}},
                          {"#GroupBox2 varko--DbEdit", {{}, {}, true, 14}},
                          {"#TxtVlrRec", {{}, skin::kNavy}},
                          {"#TxtTroco", {yellow, Qt::red}},
                          {"#TxtTOS", {yellow, Qt::blue}}});
    // Display-only boxes: what they show is computed.
    TxtTroco->setReadOnly(true);
    TxtTOS->setReadOnly(true);
    TxtTroco->installEventFilter(this);
    TxtTOS->installEventFilter(this);

    // The small title without buttons comes with the form (offerNoTitleButtons).
    auto* h = new QHBoxLayout(this);
    h->addWidget(GroupBox1);
    h->addWidget(GroupBox2);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    MainMenu1->setNativeMenuBar(false);
    MainMenu1->hide();
    Arquivo1 = MainMenu1->addMenu(QStringLiteral("Arquivo"));
    Arquivo1->setObjectName("Arquivo1");
    Arquivo1->menuAction()->setVisible(false);
    Confirma = Arquivo1->addAction(QStringLiteral("Confirma"));
    Confirma->setObjectName("Confirma");
    Confirma->setVisible(false);
    // The entry is hidden; the form holds its key. trigger() refuses only an entry that was
    // disabled on purpose (Qt counts every invisible action as disabled).
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2->setContext(Qt::WindowShortcut);
    f2->setAutoRepeat(false);
    connect(f2, &QShortcut::activated, Confirma, [this] {
        if (Arquivo1->isEnabled())
            Confirma->trigger();
    });
    connectHandler(Confirma, &QAction::triggered, this, &TFrmFormaPgto::ConfirmaClick);
    // Esc, wherever the focus is, leaves the form without paying: nothing is written.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [this] { close(); });

    setTabOrder(TxtOpPgto, TxtFormaPgto);
    setTabOrder(TxtFormaPgto, TxtDesloc);
    setTabOrder(TxtDesloc, TxtTOS);
    setTabOrder(TxtTOS, TxtVlrRec);
    setTabOrder(TxtVlrRec, TxtTroco);
    enterMovesFocus({TxtOpPgto, TxtFormaPgto, TxtDesloc, TxtVlrRec});
    connectExit(TxtOpPgto, this, &TFrmFormaPgto::TxtOpPgtoExit);
    connectExit(TxtDesloc, this, &TFrmFormaPgto::TxtDeslocExit);
    connectExit(TxtVlrRec, this, &TFrmFormaPgto::TxtVlrRecExit);
    connectHandler(CbMeioPgto, &QComboBox::currentIndexChanged, this,
                   &TFrmFormaPgto::CbMeioPgtoChange);
    connect(DsOSConfPgto, &DataSource::dataSetChanged, this, &TFrmFormaPgto::rememberStoredCharge);
    connect(this, &Form::closed, this, [this] { guarded([this] { FormClose(); }); });

    // The form is about its opener's order: reading only that order at load keeps the opening
    // as quick with a million orders stored as with ten. The opener sets the same filter.
    if (workForm) {
        TbOSConfPgto->setFilter(workForm->orderFilter());
        TbOSConfPgto->setFiltered(true);
    }
    openAtLoad(*TbOSConfPgto);
    adjustSize();
}

void TFrmFormaPgto::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    centreOnScreen(this);
    rememberStoredCharge();
    TxtOpPgto->setFocus();
}

bool TFrmFormaPgto::eventFilter(QObject* watched, QEvent* event)
{
    // The total and the change never keep the focus: entering or clicking them leads to
    // the amount received.
    if ((watched == TxtTOS || watched == TxtTroco) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)) {
        TxtVlrRec->setFocus(Qt::OtherFocusReason);
        return event->type() == QEvent::MouseButtonPress;
    }
    return Form::eventFilter(watched, event);
}

void TFrmFormaPgto::rememberStoredCharge()
{
    if (TbOSConfPgto->state() != TableState::Browse)
        return;
    m_appliedCharge = moneyOf(TbOSConfPgto->fieldByName("Deslocamento"));
    m_readCharge = m_appliedCharge;
    m_readTotal = moneyOf(TbOSConfPgto->fieldByName("Valor_Nota_1"));
}

void TFrmFormaPgto::reread()
{
    if (TbOSConfPgto->isEditing())
        TbOSConfPgto->cancel();
    TbOSConfPgto->close();
    TbOSConfPgto->open();
    rememberStoredCharge();
}

void TFrmFormaPgto::TxtOpPgtoExit()
{
    if (TxtOpPgto->text() == QLatin1String("A PRAZO")) {
        msg::warning(kOnCredit);
        TxtOpPgto->showPopup();
        TxtOpPgto->setFocus();
    }
    CbMeioPgtoChange();
}

void TFrmFormaPgto::applyTravelCharge()
{
    if (TbOSConfPgto->isEmpty())
        return; // no order to raise
    const Money charge = moneyOf(TbOSConfPgto->fieldByName("Deslocamento"));
    if (charge == m_appliedCharge)
        return; // the total holds it already
    DsOSConfPgto->edit();
    Field& total = TbOSConfPgto->fieldByName("Valor_Nota_1");
    total.setAsMoney(moneyOf(total) - m_appliedCharge + charge);
    m_appliedCharge = charge;
}

void TFrmFormaPgto::TxtDeslocExit()
{
    applyTravelCharge();
}

bool TFrmFormaPgto::paidWithoutCash() const
{
    return TxtOpPgto->text() == payments::kCashOption &&
           CbMeioPgto->currentText() != payments::kCash;
}

void TFrmFormaPgto::receiveTotal()
{
    if (TbOSConfPgto->isEmpty())
        return;
    const Money total = moneyOf(TbOSConfPgto->fieldByName("Valor_Nota_1"));
    Field& received = TbOSConfPgto->fieldByName("Valor_Dinheiro");
    Field& troco = TbOSConfPgto->fieldByName("Troco");
    if (!received.isNull() && received.asMoney() == total && !troco.isNull() &&
        troco.asMoney().isZero())
        return;
    DsOSConfPgto->edit();
    received.setAsMoney(total);
    troco.setAsMoney(Money());
}

void TFrmFormaPgto::CbMeioPgtoChange()
{
    // PIX and cards bring the total exactly: the amount received follows it and cannot be
    // typed; back on cash it is typed again, the change worked out as before.
    TxtVlrRec->setReadOnly(paidWithoutCash());
    if (paidWithoutCash())
        receiveTotal();
}

void TFrmFormaPgto::computeChange(bool store)
{
    if (TbOSConfPgto->isEmpty())
        return;
    if (paidWithoutCash()) {
        receiveTotal();
        return;
    }
    const Money received = moneyOf(TbOSConfPgto->fieldByName("Valor_Dinheiro"));
    const Money total = moneyOf(TbOSConfPgto->fieldByName("Valor_Nota_1"));
    const Money change = received > total ? received - total : Money();
    Field& troco = TbOSConfPgto->fieldByName("Troco");
    if (!troco.isNull() && troco.asMoney() == change)
        return; // shown already
    // Passing through the box before anything was typed on the form changes nothing.
    if (troco.isNull() && change.isZero() && !store && !TbOSConfPgto->isEditing())
        return;
    DsOSConfPgto->edit();
    troco.setAsMoney(change);
}

void TFrmFormaPgto::TxtVlrRecExit()
{
    computeChange(false);
}

std::vector<std::pair<QString, QVariant>> TFrmFormaPgto::payment() const
{
    std::vector<std::pair<QString, QVariant>> out;
    for (const char* c : {"OPC_Pagamento", "Forma_Pagamento", "Deslocamento", "Valor_Dinheiro",
                          "Troco", "Valor_Nota_1"})
        out.emplace_back(QString::fromLatin1(c), TbOSConfPgto->fieldByName(c).value());
    out.emplace_back(QStringLiteral("Confirma"), true);
    return out;
}

bool TFrmFormaPgto::storedAs(qint64 number, const std::vector<std::pair<QString, QVariant>>& paid)
{
    Table t(Conect(), "TBL_Ordem_Servico");
    t.addAllFields();
    t.setFilter(QStringLiteral("Cod_Ordem=%1").arg(number));
    t.setFiltered(true);
    t.open();
    if (t.isEmpty())
        return false;
    for (const auto& [name, value] : paid)
        if (!values::equal(t.fieldByName(name).value(), value))
            return false;
    return true;
}

void TFrmFormaPgto::ConfirmaClick()
{
    // Stored already: only the receipt and the closing are left to do.
    if (m_paid != 0) {
        finishPaid(m_paid);
        return;
    }
    if (paidWithoutCash())
        receiveTotal();
    if (TxtOpPgto->text().isEmpty() || TxtVlrRec->text().isEmpty()) {
        msg::warning(kInsufficient);
        TxtOpPgto->showPopup();
        TxtOpPgto->setFocus();
        return;
    }
    // No order row (the filter found none): nothing to pay, and no new order is started.
    if (TbOSConfPgto->isEmpty() || TbOSConfPgto->currentRow() < 0) {
        reread();
        throw OrderNotOpen(m_workForm ? m_workForm->orderNumber() : 0);
    }
    const qint64 number = TbOSConfPgto->fieldByName("Cod_Ordem").asInteger();
    // What is still typed in a box counts, and the total and the change follow it,
    // also when F2 is pressed before the box is left.
    DsOSConfPgto->updateRecord();
    applyTravelCharge();
    computeChange(true);
    const std::vector<std::pair<QString, QVariant>> paid = payment();
    try {
        // The order is closed only while it is still open and holds the total this form
        // read: a payment is never stored over another copy's payment or new items. The
        // form's row stays as typed until the payment is stored.
        Transaction tx(Conect());
        const StoredOrderState stored = lockOrder(Conect(), number);
        // A "Confirma" whose end was lost may have stored its payment; on an order still
        // open, none did.
        bool storedBefore = false;
        if (stored.found && !stored.open)
            for (const auto& attempt : m_unsettled)
                storedBefore = storedBefore || storedAs(number, attempt);
        if (stored.open)
            m_unsettled.clear();
        if (!storedBefore) {
            if (!stored.found || !stored.open)
                throw OrderNotOpen(number);
            if (stored.total != m_readTotal || stored.charge != m_readCharge)
                throw OrderChanged(kChangedMeanwhile.arg(orderNumberText(number)));
            refuseIfCancelled(Conect(), int(number), kStageCancelledNoPayment);
            updateOrder(Conect(), number, paid);
            payments::recordPayment(Conect(), int(number), TxtOpPgto->text(),
                                    CbMeioPgto->currentText(), loggedLogin());
            // Delivered with its payment, by the logged-in user.
            recordStage(Conect(), int(number), Stage::Entregue, loggedLogin());
        }
        tx.commit();
    } catch (const OrderNotOpen&) {
        // The form shows the order as it is stored now, so that the next F2 can succeed;
        // Esc leaves it without paying.
        m_unsettled.clear();
        reread();
        throw;
    } catch (const OrderChanged&) {
        m_unsettled.clear();
        reread();
        throw;
    } catch (const StageRefused&) {
        // A cancelled order takes no payment; the boxes keep what was typed.
        m_unsettled.clear();
        throw;
    } catch (const DatabaseError&) {
        // Not refused (a lost connection, a server that cannot be reached): every box keeps
        // what was typed, for F2 again.
        m_unsettled.push_back(paid);
        throw;
    }
    m_paid = number;
    finishPaid(number);
}

void TFrmFormaPgto::finishPaid(qint64 number)
{
    // The boxes show what was stored. The receipt of the order just paid: this form's own
    // row.
    if (QRAbertOS)
        QRAbertOS->printReceipt(int(number), this, ReceiptKind::Payment);
    if (m_workForm)
        m_workForm->close();
    close();
}

void TFrmFormaPgto::FormClose()
{
    // An unposted row is discarded with the table.
    TbOSConfPgto->close();
}

} // namespace varko
