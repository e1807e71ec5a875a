// The client picker TFrmListCli: lists the clients by name, finds one by the beginning of
// its name and, on a double click, hands its name to the opening form's client box.
#pragma once

#include "controls/DbGrid.h"
#include "controls/Form.h"
#include "data/DataSource.h"
#include "data/Table.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

class QKeyEvent;

namespace varko {

class TFrmListCli : public Form
{
    Q_OBJECT
public:
    explicit TFrmListCli(QWidget* parent = nullptr);

    Table* TbListCliente;
    DataSource* DsListCliente;

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* TxtLocCliente;
    QGroupBox* GroupBox1;
    DbGrid* DBGrid1;

    void FormShow();
    void TxtLocClienteChange();
    // Whether the key is swallowed.
    bool TxtLocClienteKeyPress(QKeyEvent* key);
    void DBGrid1DblClick();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_inDblClick = false;
};

extern QPointer<TFrmListCli> FrmListCli;

} // namespace varko
