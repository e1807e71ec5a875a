// The main window TFrmPrincipal: the hub after login. Its actions open the registers, the
// service-order forms, the listings and the About box; its status bar shows who is logged
// in, with which access level, and the time and date; logoff and exit mark the user
// "OFFLINE".
#pragma once

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "controls/StatusPanels.h"
#include "data/DataSource.h"
#include "data/Table.h"

namespace varko {

class TFrmPrincipal : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmPrincipal(QWidget* parent = nullptr);
    ~TFrmPrincipal() override;

    QMenuBar* BarradeMenu;
    QFrame* Panel1;
    QFrame* Panel3;
    QToolButton* SBCadRotas;
    QToolButton* SBCadCliente;
    QToolButton* SBCadUsu;
    QLabel* Image1;
    StatusPanels* StatusBar;
    QTimer* Hora;
    Table* TbUsu;

    // The actions of the menu; entries and tool buttons only run them.
    QAction* Teclado;
    QAction* Calculadora;
    QAction* Configuracoes; // the settings dialog, beside the programs of the menu
    QAction* Logoff;
    QAction* EncerrarSistema;
    QAction* CadCliente;
    QAction* CadFornecedor;
    QAction* CadUsu;
    QAction* Compra;
    QAction* Venda;
    QAction* ConsultaOS; // F9, the order desk
    QAction* Enviar;
    QAction* CaixaDia;
    QAction* Receitas;
    QAction* RelCli;
    QAction* RelForn;
    QAction* Ajuda;
    QAction* About;

    void FormActivate();
    void HoraTimer();
    void TecladoExecute();
    void CalculadoraExecute();
    void ConfiguracoesExecute();
    void LogoffExecute();
    void EncerrarSistemaExecute();
    void CadClienteExecute();
    void CadFornecedorExecute();
    void CadUsuExecute();
    void CompraExecute();
    void VendaExecute();
    void ConsultaOSExecute();
    void EnviarExecute();
    void CaixaDiaExecute();
    void ReceitasExecute();
    void RelCliExecute();
    void RelFornExecute();
    void AboutExecute();

    // Marks the logged-in user (panel 1) "OFFLINE". Writes nothing when no row has that
    // login any more.
    void markOffline();
    // The order desk, on every client's orders or (a name) on one client's; an open desk
    // comes to the front instead of a second one.
    void openDesk(const QString& client = QString());

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    QAction* action(const QString& name, const QString& text, const QKeySequence& key,
                    void (TFrmPrincipal::*handler)());
};

extern QPointer<TFrmPrincipal> FrmPrincipal;

} // namespace varko
