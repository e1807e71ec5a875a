// The add-item dialog TFrmIncluirItenComp: adds services from the catalogue to the order of
// the work form, each with its quantity, subtotal and the total it raises.
#pragma once

#include "controls/DbEdit.h"
#include "controls/DbLookupComboBox.h"
#include "controls/Form.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <utility>
#include <vector>

namespace varko {

class TFrmOS;

// It keeps no table object of its own: it works on the item and order tables of the work
// form that opened it and lists that form's catalogue.
class TFrmIncluirItenComp : public Form
{
    Q_OBJECT
public:
    // Over `workForm`, on its order.
    explicit TFrmIncluirItenComp(TFrmOS* workForm = nullptr);

    DbLookupComboBox* TxtLocProdComp; // Nome of the work form's DsItemOS, listing its DsProOS
    QLineEdit* EdQutCompra;
    QLineEdit* EdEstoque;    // the chosen service's warranty
    QLineEdit* EdVlrUntComp; // the chosen service's price
    // Hidden: the current catalogue row as display texts.
    DbEdit* TxtDescriItem;
    DbEdit* TxtCod;
    DbEdit* TxtGarantia;
    DbEdit* TxtVlr;
    QFrame* PnBdcItemComp;
    QPushButton* BdcOk;
    QPushButton* BdcIncluir;
    QPushButton* BdcCancelar;

    void FormActivate();
    void BdcIncluirClick();
    void TxtLocProdCompClick();
    void BdcOkClick();
    void BdcCancelarClick();
    void FormClose();

    static const QString kQuantityMissing;
    static const QString kServiceMissing;
    static const QString kChangedMeanwhile;

    // Whether a quantity text passes the check of "Ok": greater than "0" as a text,
    // character by character.
    static bool quantityGiven(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setChoosing(bool on);
    // The item is dropped: the work form reads the order again before its next write when
    // an "Ok" whose end was not known may have stored it.
    void dropItem();
    // A refused "Ok": the dialog starts afresh, and closes when the order is no longer open.
    void refused();
    QPointer<TFrmOS> m_workForm;
    // An "Ok" that failed after the database gave the item its number (the connection was
    // lost before the end was known): that number and what was written, so that the next
    // "Ok" finds the item if it was stored after all, and does not store it twice.
    qint64 m_unsettledKey = 0;
    std::vector<std::pair<QString, QVariant>> m_unsettledValues;
};

extern QPointer<TFrmIncluirItenComp> FrmIncluirItenComp;

} // namespace varko
