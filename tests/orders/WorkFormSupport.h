// Helpers of the work-form, add-item and payment tests: the work form opened on an order as
// the order-number prompt opens it, services chosen in the lookup, stored totals and items
// read afresh, and the receipt preview closed as soon as it appears.
#pragma once

#include <QApplication>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "OpeningSupport.h"
#include "PageTexts.h"
#include "controls/DbLookupComboBox.h"
#include "controls/FormRef.h"
#include "data/Money.h"
#include "orders/UnIncItenCompra.h"
#include "orders/UntOS.h"
#include "print/ReportPreview.h"

namespace varko::test {

inline Money money(const QString& text)
{
    return Money::parse(text);
}

inline int addService(Connection& c, const QString& description, const QString& price,
                      const QString& warranty = QStringLiteral("3 meses"))
{
    return addRow(c, "TBL_Servicos_Tipos",
                  {{"Descricao", description},
                   {"Temp_Garantia", warranty},
                   {"Valor", price},
                   {"Valor_S_Imp", price},
                   {"Imposto", "0"}});
}

// The work form in the entry state the order-number prompt gives it, shown.
inline TFrmOS* openWorkForm(int orderNumber)
{
    createForm(FrmOS);
    FrmOS->TbOS->open();
    FrmOS->TbOS->refresh();
    FrmOS->TbItemOS->refresh();
    FrmOS->TbProOS->refresh();
    FrmOS->TbOS->setFiltered(true);
    FrmOS->TbOS->setFilter(QString("Cod_Ordem=%1 and Confirma=False").arg(orderNumber));
    QPointer<TFrmOS> f = FrmOS.data();
    showModeless(f);
    // Its keys act while it is the active window (it closes itself on an order not found).
    if (f)
        QApplication::setActiveWindow(f);
    return f;
}

// The add-item dialog over the work form, shown without blocking (the work form's F2 shows
// it modally; the dialog behaves the same).
inline TFrmIncluirItenComp* openAddItem()
{
    createForm(FrmIncluirItenComp, FrmOS.data());
    FrmOS->Inserir->setEnabled(false);
    FrmOS->Salvar->setEnabled(true);
    FrmOS->Cancelar->setEnabled(true);
    FrmIncluirItenComp->show();
    return FrmIncluirItenComp;
}

// Opens the lookup's list if it is closed and clicks the entry at `row`.
inline bool chooseRow(DbLookupComboBox* lookup, int row)
{
    if (!lookup->isDroppedDown())
        lookup->dropDown();
    QListView* view = lookup->listView();
    if (row < 0 || row >= view->model()->rowCount())
        return false;
    const QModelIndex i = view->model()->index(row, 0);
    view->scrollTo(i);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
    return true;
}

inline bool chooseService(DbLookupComboBox* lookup, const QString& description)
{
    if (!lookup->isDroppedDown())
        lookup->dropDown();
    QAbstractItemModel* m = lookup->listView()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == description)
            return chooseRow(lookup, r);
    return false;
}

// One pass of the dialog: "Incluir", a service, the quantity, "Ok".
inline void addItem(TFrmIncluirItenComp* dlg, const QString& description, const QString& qty)
{
    QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
    QVERIFY(chooseService(dlg->TxtLocProdComp, description));
    dlg->EdQutCompra->setText(qty);
    QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
}

inline Money storedTotal(Connection& c, int order)
{
    Table t(c, "TBL_Ordem_Servico");
    t.addAllFields();
    t.setFilter(QString("Cod_Ordem=%1").arg(order));
    t.setFiltered(true);
    t.open();
    return t.fieldByName("Valor_Nota_1").asMoney();
}

// What another copy of the program does: changes the stored total of an order.
inline void setStoredTotal(Connection& c, int order, Money total)
{
    Table t(c, "TBL_Ordem_Servico");
    t.addAllFields();
    t.setFilter(QString("Cod_Ordem=%1").arg(order));
    t.setFiltered(true);
    t.open();
    t.edit();
    t.fieldByName("Valor_Nota_1").setAsMoney(total);
    t.post();
}

struct StoredItem
{
    QString name;
    int product;
    Money unit;
    double qty;
    Money subTotal;
    bool subTotalNull;
    QString warranty;
};

inline QList<StoredItem> storedItems(Connection& c, int order)
{
    Table t(c, "TBL_Itens_Ordem_Servico");
    t.addAllFields();
    t.setFilter(QString("Cod_Ordem=%1").arg(order));
    t.setFiltered(true);
    t.open();
    QList<StoredItem> out;
    for (t.first(); !t.eof(); t.next())
        out.append({t.fieldByName("Nome").asString(), int(t.fieldByName("Cod_Produto").asInteger()),
                    t.fieldByName("Val_Unit").asMoney(), t.fieldByName("Qtd").asFloat(),
                    t.fieldByName("Sub_Total").asMoney(), t.fieldByName("Sub_Total").isNull(),
                    t.fieldByName("Garantia").asString()});
    return out;
}

inline Money sumOf(const QList<StoredItem>& items)
{
    Money s;
    for (const StoredItem& i : items)
        s += i.subTotal;
    return s;
}

// A key typed into `w`, with its window active as the window system would have it (the
// offscreen platform gives the activation back to no window when a dialog closes).
inline void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QApplication::setActiveWindow(w->window());
    QTest::keyClick(w, key, modifiers);
}

// Closes the modal window in front, if there is one.
inline void closeModal()
{
    if (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

// Frees every form a test left open (children of another one go with it).
inline void closeAllForms()
{
    QList<QPointer<QWidget>> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Form*>(w))
            forms.append(w);
    for (const QPointer<QWidget>& w : forms)
        delete w.data();
}

// Watches for report previews until it is destroyed: each one that appears is recorded
// and closed, so that the print operation returns.
class PreviewCloser
{
public:
    PreviewCloser()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Once the preview has made all of its pages.
            if (auto* p = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
                p && !p->producing()) {
                reports.append(p->report());
                p->actClose->trigger();
            }
        });
        m_timer.start();
    }
    QList<ProducedReport> reports;

private:
    QTimer m_timer;
};

} // namespace varko::test
