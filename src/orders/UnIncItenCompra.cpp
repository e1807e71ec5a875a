// The add-item dialog TFrmIncluirItenComp.
#include "orders/UnIncItenCompra.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "controls/Skin.h"
#include "data/Money.h"
#include "data/ProcessConnection.h"
#include "orders/OrderStages.h"
#include "orders/UntOS.h"

namespace varko {

QPointer<TFrmIncluirItenComp> FrmIncluirItenComp;

const QString TFrmIncluirItenComp::kQuantityMissing =
    QStringLiteral("A quantidade de serviço deve ser informada.");
const QString TFrmIncluirItenComp::kServiceMissing =
    QStringLiteral("O serviço deve ser informado.");
const QString TFrmIncluirItenComp::kChangedMeanwhile =
    QStringLiteral("A Ordem de Serviço %1 foi alterada por outro usuário.\rO serviço não foi "
                   "incluído: confira o total e inclua-o novamente.");

TFrmIncluirItenComp::TFrmIncluirItenComp(TFrmOS* workForm)
    : Form(workForm, Qt::Dialog | Qt::FramelessWindowHint), m_workForm(workForm)
{
    setObjectName("FrmIncluirItenComp");
    setWindowTitle(QStringLiteral("...::: VARKO - Incluir Itens :::..."));
    setKeyPreview(true);
    // Navy ground; bold maroon labels (on white, to be read on the navy), buttons in bold
    // navy letters, the service list light yellow and the boxes silver.
    const QColor silver(0xC0, 0xC0, 0xC0);
    skin::setLooks(this, {{"#FrmIncluirItenComp", {skin::kNavy}},
                          {"#FrmIncluirItenComp QLabel", {Qt::white, skin::kMaroon, true}},
                          {"#FrmIncluirItenComp QPushButton", {{}, skin::kNavy, true}},
                          {"#FrmIncluirItenComp QLineEdit", {silver, {}, true}},
                          {"#TxtLocProdComp", {skin::kInfo, skin::kNavy, true}}});

    DataSource* items = workForm ? workForm->DsItemOS : nullptr;
    DataSource* catalogue = workForm ? workForm->DsProOS : nullptr;

    TxtLocProdComp = new DbLookupComboBox(this);
    TxtLocProdComp->setObjectName("TxtLocProdComp");
    TxtLocProdComp->setListSource(catalogue);
    TxtLocProdComp->setKeyField("Descricao");
    TxtLocProdComp->setListField("Descricao");
    TxtLocProdComp->setDataSource(items);
    TxtLocProdComp->setDataField("Nome");
    TxtLocProdComp->setMinimumWidth(380);
    auto plain = [&](QLineEdit*& box, const char* name) {
        box = new QLineEdit(this);
        box->setObjectName(name);
    };
    plain(EdQutCompra, "EdQutCompra");
    plain(EdEstoque, "EdEstoque");
    plain(EdVlrUntComp, "EdVlrUntComp");
    EdEstoque->setEnabled(false);
    EdVlrUntComp->setEnabled(false);
    auto hidden = [&](DbEdit*& box, const char* name, const char* column) {
        box = new DbEdit(this);
        box->setObjectName(name);
        box->setDataSource(catalogue);
        box->setDataField(column);
        box->setReadOnly(true);
        box->hide();
    };
    hidden(TxtDescriItem, "TxtDescriItem", "Descricao");
    hidden(TxtCod, "TxtCod", "Cod_Servico");
    hidden(TxtGarantia, "TxtGarantia", "Temp_Garantia");
    hidden(TxtVlr, "TxtVlr", "Valor_S_Imp");

    PnBdcItemComp = new QFrame(this);
    PnBdcItemComp->setObjectName("PnBdcItemComp");
    auto button = [&](QPushButton*& b, const char* name, const QString& caption) {
        b = new QPushButton(caption, PnBdcItemComp);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
    };
    button(BdcOk, "BdcOk", QStringLiteral("&Ok"));
    button(BdcIncluir, "BdcIncluir", QStringLiteral("&Incluir"));
    button(BdcCancelar, "BdcCancelar", QStringLiteral("&Cancelar"));
    auto* bar = new QHBoxLayout(PnBdcItemComp);
    bar->addWidget(BdcOk);
    bar->addWidget(BdcIncluir);
    bar->addWidget(BdcCancelar);

    auto* g = new QGridLayout;
    auto label = [&](const char* text, QWidget* buddy, int row, int column) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        l->setMargin(2);
        g->addWidget(l, row, column, Qt::AlignLeft);
    };
    label("Serviço", TxtLocProdComp, 0, 0);
    g->addWidget(TxtLocProdComp, 1, 0, 1, 3);
    label("Qtde.", EdQutCompra, 2, 0);
    label("Garantia", EdEstoque, 2, 1);
    label("Vlr. Unt.", EdVlrUntComp, 2, 2);
    g->addWidget(EdQutCompra, 3, 0);
    g->addWidget(EdEstoque, 3, 1);
    g->addWidget(EdVlrUntComp, 3, 2);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addWidget(PnBdcItemComp);

    setTabOrder(TxtLocProdComp, EdQutCompra);
    setTabOrder(EdQutCompra, EdEstoque);
    setTabOrder(EdEstoque, EdVlrUntComp);
    setTabOrder(EdVlrUntComp, BdcOk);
    setTabOrder(BdcOk, BdcIncluir);
    setTabOrder(BdcIncluir, BdcCancelar);
    enterMovesFocus({TxtLocProdComp, EdQutCompra});

    TxtLocProdComp->setEnabled(false);
    EdQutCompra->setEnabled(false);

    connectHandler(BdcIncluir, &QPushButton::clicked, this, &TFrmIncluirItenComp::BdcIncluirClick);
    connectHandler(BdcOk, &QPushButton::clicked, this, &TFrmIncluirItenComp::BdcOkClick);
    connectHandler(BdcCancelar, &QPushButton::clicked, this,
                   &TFrmIncluirItenComp::BdcCancelarClick);
    connectHandler(TxtLocProdComp, &DbLookupComboBox::entryChosen, this,
                   &TFrmIncluirItenComp::TxtLocProdCompClick);
    connect(this, &Form::closed, this, [this] { guarded([this] { FormClose(); }); });
    adjustSize();
    // Placed before it is first shown: a frameless window moved while it is being mapped
    // may leave Qt believing it sits at the screen's corner, and the service list would
    // drop down there.
    centreOnScreen(this);
}

void TFrmIncluirItenComp::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    // The dialog is modal over the work form and is active once, when it appears: message
    // boxes over it do not make it active anew.
    guarded([this] { FormActivate(); });
}

void TFrmIncluirItenComp::setChoosing(bool on)
{
    TxtLocProdComp->setEnabled(on);
    EdQutCompra->setEnabled(on);
    BdcOk->setEnabled(on);
    BdcCancelar->setEnabled(on);
    BdcIncluir->setEnabled(!on);
}

void TFrmIncluirItenComp::FormActivate()
{
    BdcOk->setEnabled(false);
    BdcIncluir->setEnabled(true);
    BdcCancelar->setEnabled(false);
}

void TFrmIncluirItenComp::BdcIncluirClick()
{
    if (!m_workForm)
        return;
    m_workForm->TbItemOS->insert();
    TxtLocProdComp->setEnabled(true);
    EdQutCompra->setEnabled(true);
    TxtLocProdComp->dropDown();
    TxtLocProdComp->setFocus();
    BdcOk->setEnabled(true);
    BdcCancelar->setEnabled(true);
    BdcIncluir->setEnabled(false);
}

void TFrmIncluirItenComp::TxtLocProdCompClick()
{
    if (!m_workForm)
        return;
    Table* items = m_workForm->TbItemOS;
    EdEstoque->setText(TxtGarantia->text());
    EdVlrUntComp->setText(TxtVlr->text());
    // The price as the money format shows it: rounded to its two decimals.
    const std::optional<Money> price = Money::tryParse(TxtVlr->text());
    if (price)
        items->fieldByName("Val_Unit").setAsMoney(*price);
    else
        items->fieldByName("Val_Unit").clear();
    // The hidden description box already shows the chosen description (the catalogue is on
    // its row); writing into it would be a change of the catalogue.
    items->fieldByName("Nome").setText(TxtLocProdComp->text());
    items->fieldByName("Cod_Produto").setText(TxtCod->text());
    items->fieldByName("Garantia").setText(TxtGarantia->text());
    EdQutCompra->setFocus();
}

bool TFrmIncluirItenComp::quantityGiven(const QString& text)
{
    return QString::compare(text, QStringLiteral("0"), Qt::CaseSensitive) > 0;
}

void TFrmIncluirItenComp::BdcOkClick()
{
    TFrmOS* os = m_workForm;
    if (!os)
        return;
    Table* items = os->TbItemOS;
    const QString quantity = EdQutCompra->text();
    if (!quantityGiven(quantity)) {
        msg::information(kQuantityMissing);
        EdQutCompra->setFocus();
        return;
    }
    // No item is written without its service.
    if (!items->isEditing() || items->fieldByName("Cod_Produto").isNull() ||
        items->fieldByName("Nome").asString().isEmpty()) {
        msg::information(kServiceMissing);
        TxtLocProdComp->setFocus();
        return;
    }
    items->edit();
    Field& qtd = items->fieldByName("Qtd");
    qtd.setText(quantity);
    Field& subTotal = *os->TbItemOSSub_Total;
    subTotal.setAsMoney(items->fieldByName("Val_Unit").asMoney().multiplied(qtd.asFloat()));
    // What the work form shows is what the item raises; a reading it missed is made first,
    // the item kept pending.
    os->readAgainIfNeeded();
    const qint64 number = os->orderNumber();
    const Money shown = os->TbOSValor_Nota_1->isNull() ? Money() : os->TbOSValor_Nota_1->asMoney();
    const Money raise = subTotal.asMoney();
    // The item, for this order only, and the total it raised are stored together or not
    // at all, and only while the order is still open and holds the total this dialog raises.
    qint64 added = 0;
    try {
        os->writeToOrder([&](const StoredOrderState& stored) {
            if (m_unsettledKey != 0 &&
                itemStoredAs(Conect(), m_unsettledKey, number, m_unsettledValues)) {
                added = m_unsettledKey; // stored by the "Ok" whose end was lost
                return;
            }
            if (stored.total != shown)
                throw OrderChanged(kChangedMeanwhile.arg(orderNumberText(number)));
            refuseIfCancelled(Conect(), int(number), kStageCancelledNoItem);
            const qint64 key = insertItem(Conect(), *items, number);
            m_unsettledKey = key;
            m_unsettledValues.clear();
            for (const char* c : {"Cod_Produto", "Nome", "Val_Unit", "Qtd", "Sub_Total"})
                m_unsettledValues.emplace_back(QString::fromLatin1(c),
                                               items->fieldByName(c).value());
            updateOrder(
                Conect(), number,
                {{QStringLiteral("Valor_Nota_1"), qlonglong((stored.total + raise).units())}});
            added = key;
        });
    } catch (const OrderNotOpen&) {
        // The work form shows the order as stored: the item is gone, and the dialog starts
        // afresh; on an order that is no longer open it closes once the message is read.
        refused();
        throw;
    } catch (const OrderChanged&) {
        refused();
        throw;
    } catch (const StageRefused&) {
        // Cancelled meanwhile: the item is dropped and the dialog closes once the message is
        // read.
        refused();
        BdcIncluir->setEnabled(false);
        QTimer::singleShot(0, this, [this] { close(); });
        throw;
    }
    // Any other failure (a lost connection, a server that cannot be reached) passed on above
    // with the item still pending as it was typed, for "Ok" again.
    m_unsettledKey = 0;
    m_unsettledValues.clear();
    EdQutCompra->clear();
    setChoosing(false);
    // The order and its items as now stored; the item just added is the current one, so
    // the service box shows it beside its price and warranty.
    os->showItemStored(added);
}

void TFrmIncluirItenComp::refused()
{
    m_unsettledKey = 0;
    m_unsettledValues.clear();
    EdQutCompra->clear();
    setChoosing(false);
    if (m_workForm && !m_workForm->orderOpen()) {
        BdcIncluir->setEnabled(false);
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TFrmIncluirItenComp::dropItem()
{
    if (!m_workForm)
        return;
    if (m_workForm->TbItemOS->isEditing())
        m_workForm->TbItemOS->cancel();
    if (m_unsettledKey != 0)
        m_workForm->markUnread();
    m_unsettledKey = 0;
    m_unsettledValues.clear();
}

void TFrmIncluirItenComp::BdcCancelarClick()
{
    BdcOk->setEnabled(false);
    BdcCancelar->setEnabled(false);
    BdcIncluir->setEnabled(true);
    BdcIncluir->setFocus();
    dropItem();
    EdQutCompra->clear();
    EdEstoque->clear();
    EdVlrUntComp->clear();
    TxtLocProdComp->setEnabled(false);
    EdQutCompra->setEnabled(false);
}

void TFrmIncluirItenComp::FormClose()
{
    // An item still being chosen, or one that "Ok" could not store, is dropped: its price is
    // not in the stored total.
    dropItem();
}

} // namespace varko
