// The client register TFrmCadCliente: keeps the rows of TbCliente (persons and companies)
// through the editing cycle of the registers, with a person/company layout, presets on
// "&Novo" and buttons that open the mail program and the client's web site.
#pragma once

#include "controls/DbComboBox.h"
#include "controls/DbEdit.h"
#include "controls/DbLookupComboBox.h"
#include "controls/DbMemo.h"
#include "data/DataSource.h"
#include "data/Table.h"
#include "registers/RegisterForm.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>
#include <functional>

namespace varko {

class Connection;

class TFrmCadCliente : public RegisterForm
{
    Q_OBJECT
public:
    explicit TFrmCadCliente(QWidget* parent = nullptr);

    Table* TbCadCliente;
    DataSource* DsCadCliente;
    DbLookupComboBox* TxtLocCliente; // the cycle's locator

    QTabWidget* PageControl1;
    QWidget* DadosPessoais;
    QWidget* DadosEndereco;

    // "Dados Pessoais"
    QLabel* LblCodigo;
    DbEdit* TxtCodCadCliente;
    QLabel* LblDCad;
    DbEdit* TxtDCadCliente;
    QLabel* LblTipo;
    DbComboBox* TxtLocTipoCadCliente;
    QLabel* LblDNasc;
    DbEdit* TxtDNascCadCliente;
    QLabel* LblRS;
    DbEdit* TxtRSCadCliente;
    QLabel* LblNomeFan;
    DbEdit* TxtNomeFanCadCliente;
    QLabel* LblCNPJ;
    DbEdit* TxtCNPJCadCliente;
    QLabel* LblCPF;
    DbEdit* TxtCPFCadCliente;
    QLabel* LblIE;
    DbEdit* TxtIECadCliente;
    QLabel* LblRG;
    DbEdit* TxtRGCadCliente;
    QLabel* LblOBS;
    DbMemo* TxtOBSCadCliente;

    // "Dados de Endereço"
    QLabel* LblEnd;
    DbEdit* TxtEndCadCliente;
    QLabel* LblCidade;
    DbEdit* TxtCidadeCadCliente;
    QLabel* LblCEP;
    DbEdit* TxtCEPCadCliente;
    QLabel* LblUF;
    DbComboBox* TxtLocUFCadCliente;
    QLabel* LblFone;
    DbEdit* TxtFoneCadCliente;
    QLabel* LblFax;
    DbEdit* TxtFaxCadCliente;
    QLabel* LblEMail;
    DbEdit* TxtEMailCadCliente;
    QPushButton* BdcEMail;
    QLabel* LblSite;
    DbEdit* TxtSiteCadCliente;
    QPushButton* BdcSite;
    // "Ordens do cliente": the order desk on the current client's orders. Shown only when
    // the opener said how to open it (this folder does not reach the orders').
    QPushButton* BdcOrdensCliente;

    void TxtLocTipoCadClienteClick();
    void TxtLocTipoCadClienteExit();
    void TxtLocClienteClick();
    void TxtLocClienteExit();
    void BdcEMailClick();
    void BdcSiteClick();
    // The focus left the CPF or the CNPJ box: a number another client already holds is
    // pointed out (a warning, not a refusal).
    void TxtCPFCadClienteExit();
    void TxtCNPJCadClienteExit();

    // A typed CPF or CNPJ whose check digits do not agree, or one character repeated.
    static const QString kInvalidCpf;
    static const QString kInvalidCnpj;
    void BdcOrdensClienteClick();

    // How "Ordens do cliente" opens the desk on a client (its Razao_Social); the register
    // closes first. Unset: the button is not shown.
    void setClientOrdersOpener(std::function<void(const QString& client)> opener);
    // The stored orders of the client that are open: not paid and not cancelled.
    static int openOrdersOf(Connection& connection, const QString& client);

    static const QString kNoClientChosen;
    static const QString kOpenOrdersOne;
    static const QString kOpenOrdersMany;

    // The 26 state codes of the UF list, in their order.
    static const QStringList& stateCodes();

protected:
    QWidget* firstField() const override { return TxtLocTipoCadCliente; }
    void beforeNew() override;
    void presetNewRow() override;
    QList<QWidget*> requiredControls() const override;
    QString insufficientDataMessage() const override;
    bool checkSave() override;
    bool checkDelete() override;
    void locatorEntryChosen() override { TxtLocClienteClick(); }
    void locatorLeft() override { TxtLocClienteExit(); }

private:
    void buildTable();
    void buildPages();
    // Labels, boxes and taxpayer masks after the kind of client the kind list shows.
    void applyClientKindLayout();
    // A mask set on a column at run time; the bound box takes it at once.
    void setColumnMask(const QString& column, const QString& mask, DbEdit* box);
    // A number typed and written since the row became current, not yet looked up among the
    // other clients; looked up at most once (on leaving its box or on "&Salvar").
    void warnIfHeldByAnother(const QString& column, const QString& label);

    bool m_cpfToLookUp = false;
    bool m_cnpjToLookUp = false;

    std::function<void(const QString&)> m_clientOrders;
};

extern QPointer<TFrmCadCliente> FrmCadCliente;

} // namespace varko
