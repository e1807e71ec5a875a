// The service-type register TFrmCadTS: the catalogue of services with warranty, price,
// margin and the price with margin. The shared editing cycle, plus the price computed when
// the margin box is left, a warning on the computed box, a consultation grid of the whole
// catalogue and two logos that take turns.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "controls/DbComboBox.h"
#include "controls/DbEdit.h"
#include "controls/DbGrid.h"
#include "controls/DbMemo.h"
#include "registers/RegisterForm.h"

namespace varko {

class TFrmCadTS : public RegisterForm
{
    Q_OBJECT
public:
    explicit TFrmCadTS(QWidget* parent = nullptr);

    DbLookupComboBox* TxtLocCliente;
    DbEdit* TxtCodTS;
    DbComboBox* TxtLocTG;
    DbMemo* TxtDescricao;
    DbEdit* TxtVlr;
    DbEdit* TxtImposto;
    DbEdit* TxtSI;
    DbGrid* DBGrid1;
    QWidget* PnLogos;
    QLabel* LogoSoft;
    QLabel* LogoTalvex;
    QTimer* TLS;
    QTimer* TLTalvex;
    Table* TbCadTS;
    DataSource* DsCadTS;
    Table* TbConsTS;
    DataSource* DsConsTS;

    void FormShow();
    void TLTalvexTimer();
    void TLSTimer();
    void TxtImpostoExit();
    void TxtSIClick();

    static const QString kInsufficientData;
    static const QString kComputedBox;
    static const QStringList kWarranties;

protected:
    QWidget* firstField() const override { return TxtLocTG; }
    QList<QWidget*> requiredControls() const override;
    QString insufficientDataMessage() const override { return kInsufficientData; }
    QWidget* focusAfterRefusal() const override { return TxtDescricao; }
    bool checkSave() override;
    void afterSaveOrDelete() override;
    void showEvent(QShowEvent* event) override;
};

extern QPointer<TFrmCadTS> FrmCadTS;

} // namespace varko
