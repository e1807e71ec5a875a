// The read-only view of one service order TFrmVisualizaOS: its header, equipment and problem,
// the equipment as taken in and the technician's report when the order has an intake, its
// items, its payment (option, travel charge, total, amount received, change) and every
// stage it went through, with who recorded it and when. Nothing in it writes.
#pragma once

#include "controls/DbEdit.h"
#include "controls/DbGrid.h"
#include "controls/DbMemo.h"
#include "controls/Form.h"
#include "data/DataSource.h"
#include "data/Table.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace varko {

class TFrmVisualizaOS : public Form
{
    Q_OBJECT
public:
    explicit TFrmVisualizaOS(QWidget* parent = nullptr);

    // Reads the order `number`, its items and its stages as stored now.
    void showNumber(int number);
    // Opens a fresh view on the order over `parent` and returns when it is closed.
    static void showOrder(int number, QWidget* parent);

    Table* TbVisOS;
    DataSource* DsVisOS;
    Table* TbVisItemOS; // detail of DsVisOS by Cod_Ordem
    DataSource* DsVisItemOS;

    QGroupBox* GroupBox1;
    DbEdit* TxtCodOS;
    DbEdit* TxtTOS;
    DbEdit* TxtEntrada;
    DbEdit* TxtRetirada;
    DbEdit* TxtCliente;
    DbMemo* TxtEquip;
    DbMemo* TxtProb;
    // Its warranty returns, and for a paid order the items still under warranty today.
    QLabel* LblGarantia;
    // The equipment taken in and the technician's report, shown only for an order with an
    // intake.
    QGroupBox* GroupBoxEquip;
    QLineEdit* TxtTipoEquip;
    QLineEdit* TxtMarca;
    QLineEdit* TxtModelo;
    QLineEdit* TxtSerie;
    QLineEdit* TxtAcessorios;
    QPlainTextEdit* TxtEstado;
    QPlainTextEdit* TxtLaudo;
    QGroupBox* GroupBox2;
    DbGrid* GridItens;
    QGroupBox* GroupBox3;
    DbEdit* TxtOpcao;
    DbEdit* TxtForma;
    DbEdit* TxtDeslocamento;
    DbEdit* TxtTotal;
    DbEdit* TxtRecebido;
    DbEdit* TxtTroco;
    QGroupBox* GroupBox4;
    QTableWidget* GridEtapas; // stage, date and time, user, note
    QPushButton* BdcFechar;

    static const QString kDerivedUser;
};

extern QPointer<TFrmVisualizaOS> FrmVisualizaOS;

} // namespace varko
