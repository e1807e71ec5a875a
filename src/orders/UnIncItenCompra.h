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

    // Whether a quantity text passes the check of "Ok": greater than "0" as a text,
    // character by character.
    static bool quantityGiven(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setChoosing(bool on);
    QPointer<TFrmOS> m_workForm;
};

extern QPointer<TFrmIncluirItenComp> FrmIncluirItenComp;

} // namespace varko
