// The warranty-return dialog: the order's items with their warranty dates, the problem text.
#include "orders/UntRetornoGarantia.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/Formats.h"
#include "orders/UntOS.h"
#include "orders/Warranty.h"

namespace varko {

// Lets the user choose which services of a paid order come back under warranty and opens the
// return order for them. The list is filled once, at construction, and each row carries its item's
// key beside its tick. The ticked keys and the problem text then go to openWarrantyReturn, which
// makes the checks and does the writing. The new order's number stays in the dialog until
// openReturnOf copies it out on acceptance.
QPointer<TFrmRetornoGarantia> FrmRetornoGarantia;

TFrmRetornoGarantia::TFrmRetornoGarantia(QWidget* parent, Connection& connection, int order,
                                         const QString& user)
    : Form(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_conn(connection),
      m_order(order), m_user(user)
{
    setObjectName("FrmRetornoGarantia");
    setWindowTitle(QStringLiteral("...::: VARKO - Retorno em garantia da OS %1 :::...")
                       .arg(orderNumberText(order)));
    setKeyPreview(true); // Esc closes without a return

    LblOrigem = new QLabel(this);
    LblOrigem->setObjectName("LblOrigem");
    LblItens = new QLabel(QStringLiteral("&Serviços que voltam em garantia (sem custo)"), this);
    LblItens->setObjectName("LblItens");
    LstItens = new QListWidget(this);
    LstItens->setObjectName("LstItens");
    LblItens->setBuddy(LstItens);
    LblProb = new QLabel(QStringLiteral("&Descrição do Problema"), this);
    LblProb->setObjectName("LblProb");
    TxtProb = new QPlainTextEdit(this);
    TxtProb->setObjectName("TxtProb");
    // Tab leaves the box instead of typing a tab, which the tab order set below depends on.
    TxtProb->setTabChangesFocus(true);
    TxtProb->setPlainText(
        QStringLiteral("Retorno em garantia da OS %1. ").arg(orderNumberText(order)));
    LblProb->setBuddy(TxtProb);
    const OkCancelRow okCancel = okCancelRow(this, true);
    BdcOk = okCancel.ok;
    BdcCancelar = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.row;
    auto* v = new QVBoxLayout(this);
    v->addWidget(LblOrigem);
    v->addWidget(LblItens);
    v->addWidget(LstItens, 2);
    v->addWidget(LblProb);
    v->addWidget(TxtProb, 1);
    v->addLayout(buttons);
    resize(520, 420);
    setTabOrder(LstItens, TxtProb);
    setTabOrder(TxtProb, BdcOk);
    setTabOrder(BdcOk, BdcCancelar);

    connectHandler(BdcOk, &QPushButton::clicked, this, &TFrmRetornoGarantia::BdcOkClick);
    connect(BdcCancelar, &QPushButton::clicked, this, &QDialog::reject);

    // Runs after the widgets exist, because readItems writes to the label and the list. The guard
    // keeps a database error from leaving the constructor.
    guarded([this] { readItems(); });
    LstItens->setFocus();
}

void TFrmRetornoGarantia::readItems()
{
    // One day for the whole list, so that a row's text and its tick cannot disagree around
    // midnight.
    const QDate today = Clock::today();
    const std::optional<QDate> delivered = deliveredOn(m_conn, m_order);
    LblOrigem->setText(QStringLiteral("OS %1, entregue em %2. Uma nova OS é aberta para o mesmo "
                                      "cliente e equipamento; outros serviços são cobrados "
                                      "normalmente.")
                           .arg(orderNumberText(m_order),
                                delivered ? shortDate(*delivered) : QStringLiteral("-")));
    LblOrigem->setWordWrap(true);
    LstItens->clear();
    for (const WarrantyItem& w : warrantyItems(m_conn, m_order)) {
        QString state;
        // The last day still counts. Delivered on 10 March with "30 dias", an item ends on 9
        // April: it is ticked that day and shown as ended on the 10th. Without a date, the stored
        // warranty text is shown instead.
        if (!w.end)
            state = QStringLiteral("sem garantia com data (%1)").arg(w.text);
        else if (*w.end >= today)
            state = QStringLiteral("garantia até %1").arg(shortDate(*w.end));
        else
            state = QStringLiteral("garantia encerrada em %1").arg(shortDate(*w.end));
        auto* item =
            new QListWidgetItem(QStringLiteral("%1 — %2").arg(w.name.trimmed(), state), LstItens);
        item->setData(Qt::UserRole, w.item);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The tick is only a proposal. The user may tick an ended item too, and openWarrantyReturn
        // then refuses it.
        item->setCheckState(w.end && *w.end >= today ? Qt::Checked : Qt::Unchecked);
    }
    if (LstItens->count() > 0)
        LstItens->setCurrentRow(0);
}

// May be empty when nothing is ticked; openWarrantyReturn answers that with its own refusal.
std::vector<qint64> TFrmRetornoGarantia::chosenItems() const
{
    std::vector<qint64> out;
    for (int i = 0; i < LstItens->count(); ++i)
        if (LstItens->item(i)->checkState() == Qt::Checked)
            out.push_back(LstItens->item(i)->data(Qt::UserRole).toLongLong());
    return out;
}

void TFrmRetornoGarantia::BdcOkClick()
{
    // A refusal is shown by the guard and the dialog stays, for another choice or Esc.
    m_opened = openWarrantyReturn(m_conn, m_order, chosenItems(), TxtProb->toPlainText().trimmed(),
                                  m_user);
    // Reached only when the return was opened; an exception above skips it and leaves m_opened at
    // 0.
    accept();
}

int TFrmRetornoGarantia::openReturnOf(QWidget* parent, Connection& connection, int order,
                                      const QString& user)
{
    TFrmRetornoGarantia* f = createForm(FrmRetornoGarantia, parent, connection, order, user);
    // The dialog frees itself as it closes: its answer is taken as it is accepted.
    int opened = 0;
    // The local is captured by reference, which holds because showModal returns only after the
    // dialog has closed. From then on f is not touched.
    connect(f, &QDialog::accepted, f, [&opened, f] { opened = f->opened(); });
    return showModal(f) == QDialog::Accepted ? opened : 0;
}

} // namespace varko
