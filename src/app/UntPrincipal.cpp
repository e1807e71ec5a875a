/*
 * Runs the main window of a logged-in user: it builds the commands, menus, tool buttons and status
 * bar, and opens the other forms from them. Each command is one action, and its menu entry,
 * shortcut and tool button all lead to the same handler. The login form writes the user's login
 * and access level into status panels 1 and 3, and the handlers read them back from there. A close
 * request only asks the exit question; logoff hides the window and brings up a login form.
 */
#include "app/UntPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "app/UntLogin.h"
#include "app/Termination.h"
#include "app/UntQuirn.h"
#include "app/UntSobre.h"
#include "controls/DesktopServices.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Formats.h"
#include "data/ProcessConnection.h"
#include "app/UntConfiguracoes.h"
#include "orders/ReceiptMail.h"
#include "data/Settings.h"
#include "orders/UntAbertOS.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntConsultaOS.h"
#include "orders/UntOS.h"
#include "registers/UntCadCliente.h"
#include "registers/UntCadTS.h"
#include "registers/UntCadUsu.h"
#include "reports/UntQRepPrinCli.h"
#include "reports/UntQRepPrinTS.h"
#include "reports/UntCaixaDia.h"
#include "reports/UntReceitas.h"
#include "app/StartUp.h"

namespace varko {

// A QPointer turns null by itself when the window is deleted, so it never points to a window that
// is gone.
QPointer<TFrmPrincipal> FrmPrincipal;

// The order matters: the actions must exist before the menus and tool buttons that take their
// pointers. The user panels are still empty when this returns, as the login form fills them after
// creating the window.
TFrmPrincipal::TFrmPrincipal(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("FrmPrincipal");
    setAttribute(Qt::WA_DeleteOnClose, false); // it never closes by itself
    setWindowTitle("...::: VARKO - Sistema de Ordem de Serviço :::...");
    setStyleSheet("QMainWindow { background: black; }");
    // A receipt sent by e-mail is recorded in the name of the user logged in here.
    receiptmail::setAttendant([window = QPointer<TFrmPrincipal>(this)] {
        // The lambda stays registered after the constructor ends, so it holds a guarded pointer:
        // once the window is gone it returns an empty name. The panel is read at each call, not
        // now, since StatusBar is only created further down.
        return window ? window->StatusBar->panelText(1) : QString();
    });

    // Left closed here; markOffline() opens it just for the time it needs to change the user's
    // row.
    TbUsu = new Table(Conect(), "TbCadUso", this);
    TbUsu->setObjectName("TbUsu");
    for (const char* c : {"Codigo", "Nome", "Login", "Senha", "ConfSenha", "Acesso", "Status"})
        TbUsu->addField(c);
    TbUsu->fieldByName("Status").setSystemMark(true);

    Teclado = action("Teclado", "&Teclado Virtual", {}, &TFrmPrincipal::TecladoExecute);
    Calculadora = action("Calculadora", "&Calculadora", QKeySequence("Ctrl+C"),
                         &TFrmPrincipal::CalculadoraExecute);
    Configuracoes =
        action("Configuracoes", "C&onfigurações...", {}, &TFrmPrincipal::ConfiguracoesExecute);
    Logoff = action("Logoff", "Fazer &Logoff", {}, &TFrmPrincipal::LogoffExecute);
    EncerrarSistema = action("EncerrarSistema", "&Encerrar o Sistema", {},
                             &TFrmPrincipal::EncerrarSistemaExecute);
    CadCliente = action("CadCliente", "C&liente", QKeySequence(Qt::Key_F2),
                        &TFrmPrincipal::CadClienteExecute);
    // In spite of the member's name, this command opens the service types form, as its text says;
    // SBCadRotas below triggers it too.
    CadFornecedor = action("CadFornecedor", "&Tipos de Serviço", QKeySequence(Qt::Key_F3),
                           &TFrmPrincipal::CadFornecedorExecute);
    CadUsu = action("CadUsu", "U&suário", QKeySequence(Qt::Key_F12), &TFrmPrincipal::CadUsuExecute);
    Compra = action("Compra", "&Abertura de OS", QKeySequence(Qt::Key_F11),
                    &TFrmPrincipal::CompraExecute);
    Venda = action("Venda", "&Conclusão de OS", QKeySequence(Qt::Key_F10),
                   &TFrmPrincipal::VendaExecute);
    ConsultaOS = action("ConsultaOS", "Consultar Ordens", QKeySequence(Qt::Key_F9),
                        &TFrmPrincipal::ConsultaOSExecute);
    Enviar = action("Enviar", "&Faturas a Receber", {}, &TFrmPrincipal::EnviarExecute);
    CaixaDia = action("CaixaDia", "Caixa do &dia", {}, &TFrmPrincipal::CaixaDiaExecute);
    Receitas = action("Receitas", "&Receitas do período", {}, &TFrmPrincipal::ReceitasExecute);
    RelCli = action("RelCli", "&Cliente", {}, &TFrmPrincipal::RelCliExecute);
    RelForn = action("RelForn", "&Tipos de Serviços", {}, &TFrmPrincipal::RelFornExecute);
    Ajuda = action("Ajuda", "&Tópicos de Ajuda", QKeySequence(Qt::Key_F1), nullptr);
    Ajuda->setEnabled(false); // it has no handler: shown disabled, F1 does nothing
    About = action("About", "&About", {}, &TFrmPrincipal::AboutExecute);

    BarradeMenu = menuBar();
    BarradeMenu->setObjectName("BarradeMenu");
    QMenu* arquivo = BarradeMenu->addMenu("&Arquivo");
    arquivo->addAction(Teclado);
    arquivo->addSeparator();
    arquivo->addAction(Calculadora);
    arquivo->addSeparator();
    arquivo->addAction(Configuracoes);
    arquivo->addSeparator();
    arquivo->addAction(Logoff);
    arquivo->addAction(EncerrarSistema);
    QMenu* cadastro = BarradeMenu->addMenu("&Cadastro");
    cadastro->addAction(CadCliente);
    cadastro->addAction(CadFornecedor);
    cadastro->addSeparator();
    cadastro->addAction(CadUsu);
    cadastro->addSeparator();
    QMenu* movimento = BarradeMenu->addMenu("&Movimento");
    movimento->addAction(Compra);
    movimento->addAction(Venda);
    movimento->addAction(ConsultaOS);
    QMenu* financeiro = BarradeMenu->addMenu("&Financeiro");
    financeiro->addAction(Enviar);
    financeiro->addAction(CaixaDia);
    financeiro->addAction(Receitas);
    QMenu* relatorios = BarradeMenu->addMenu("&Relatórios");
    relatorios->addAction(RelCli);
    relatorios->addAction(RelForn);
    QMenu* ajuda = BarradeMenu->addMenu("A&juda");
    ajuda->addAction(Ajuda);
    ajuda->addSeparator();
    ajuda->addAction(About);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setStyleSheet("#Panel1 { background: black; }");
    auto* v = new QVBoxLayout(Panel1);
    v->setContentsMargins(0, 0, 0, 0);
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName("Panel3");
    Panel3->setStyleSheet("#Panel3 { background: silver; }");
    auto* tools = new QHBoxLayout(Panel3);
    tools->setContentsMargins(4, 2, 4, 2);
    // The lambda captures by reference, which is fine because it is only called inside this
    // constructor. The hint serves both as tooltip and as the button's text.
    const auto toolButton = [&](const char* name, const QString& hint, QAction* a) {
        auto* b = new QToolButton(Panel3);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setToolTip(hint);
        b->setText(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The button runs the action exactly as its menu entry does.
        QObject::connect(b, &QToolButton::clicked, a, &QAction::trigger);
        tools->addWidget(b);
        return b;
    };
    SBCadRotas = toolButton("SBCadRotas", "Tipos de Serviço", CadFornecedor);
    SBCadCliente = toolButton("SBCadCliente", "Cadastro de Cliente", CadCliente);
    SBCadUsu = toolButton("SBCadUsu", "Cadastro de Usuário", CadUsu);
    tools->addStretch();
    v->addWidget(Panel3);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setStyleSheet("color: #3060c0; font: bold 48pt 'Arial';");
    Image1->setText("VARKO");
    v->addWidget(Image1, 1);
    setCentralWidget(Panel1);

    StatusBar = new StatusPanels(this);
    StatusBar->setObjectName("StatusBar");
    // Panels are addressed by index from 0: the even ones hold fixed captions, 1 the login, 3 the
    // access level, 5 the time and 7 the date. Adding a panel in between shifts the numbers used
    // in this class and in the login form.
    StatusBar->addPanel(60, "Usuário:");
    StatusBar->addPanel(150);
    StatusBar->addPanel(55, "Acesso:");
    StatusBar->addPanel(150);
    StatusBar->addPanel(110, "Hora do Sistema:");
    StatusBar->addPanel(100);
    StatusBar->addPanel(110, "Data do Sistema:");
    StatusBar->addPanel(200);
    setStatusBar(StatusBar);

    // The clock is only prepared here; FormActivate() starts it, and the first time and date
    // appear one interval, 1000 ms, later.
    Hora = new QTimer(this);
    Hora->setInterval(1000);
    connectHandler(Hora, &QTimer::timeout, this, &TFrmPrincipal::HoraTimer);
}

TFrmPrincipal::~TFrmPrincipal() = default;

// Makes a command as a child of this window, which is also how the login form finds it when it
// replays keys typed during the hand-over. An empty key gives no shortcut, and a null handler
// leaves the action unconnected, as for Ajuda.
QAction* TFrmPrincipal::action(const QString& name, const QString& text, const QKeySequence& key,
                               void (TFrmPrincipal::*handler)())
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // Only while this window is the active one: not while a form opened from it is.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // Adding the action to the window ties its shortcut to the window itself and not only to the
    // menu that shows it.
    addAction(a);
    if (handler)
        connectHandler(a, &QAction::triggered, this, handler);
    return a;
}

bool TFrmPrincipal::event(QEvent* e)
{
    // Activation comes again each time the window regains the focus, for instance after a dialog
    // closes, so FormActivate() must bear being run repeatedly. The event still goes on to the
    // base class.
    if (e->type() == QEvent::WindowActivate)
        guarded([this] { FormActivate(); });
    return QMainWindow::event(e);
}

void TFrmPrincipal::FormActivate()
{
    // Calling start() on a running timer begins its interval again, so without this test every
    // activation would put off the next tick.
    if (!Hora->isActive())
        Hora->start();
}

void TFrmPrincipal::HoraTimer()
{
    // The clock is read once for both panels, so that around midnight they cannot show the time of
    // one day with the date of another.
    const QDateTime now = Clock::now();
    StatusBar->setPanelText(5, longTime(now.time()));
    StatusBar->setPanelText(7, longDate(now.date()));
}

void TFrmPrincipal::closeEvent(QCloseEvent* e)
{
    // The window never closes by itself; a close request asks whether to end the program.
    e->ignore();
    // The event is already refused at this point, so answering no leaves the window as it was; a
    // yes ends the program through requestTermination(), not through the close itself.
    guarded([this] { EncerrarSistemaExecute(); });
}

// Finds the user by the login in panel 1, so it must run while that panel still holds the name. If
// no row has that login, nothing is written.
void TFrmPrincipal::markOffline()
{
    TbUsu->open();
    if (TbUsu->locate("Login", StatusBar->panelText(1))) {
        TbUsu->edit();
        TbUsu->fieldByName("Status").setText("OFFLINE");
        TbUsu->post();
    }
    TbUsu->close();
}

void TFrmPrincipal::TecladoExecute()
{
    // A command from the settings comes first; an empty one falls back to the platform default.
    // The calculator below follows the same rule.
    QString cmd = Settings::instance().value(Settings::KeyboardCommand);
    if (cmd.isEmpty())
        cmd = desktop::defaultKeyboardCommand();
    desktop::startProgramOrTell(cmd, desktop::kNoKeyboard);
}

void TFrmPrincipal::CalculadoraExecute()
{
    QString cmd = Settings::instance().value(Settings::CalculatorCommand);
    if (cmd.isEmpty())
        cmd = desktop::defaultCalculatorCommand();
    desktop::startProgramOrTell(cmd, desktop::kNoCalculator);
}

void TFrmPrincipal::ConfiguracoesExecute()
{
    showModal(createForm(FrmConfiguracoes, this, Conect()));
}

// The order counts: the desk closes first, then the user is marked while panel 1 and the
// connection still carry the name, and only then is the connection's user cleared. The login form
// sets that user before writing "ONLINE", so both marks are written under the user's name.
void TFrmPrincipal::LogoffExecute()
{
    hide();
    // The desk works in the name of the user who opened it: it goes with the user.
    if (FrmConsultaOS)
        FrmConsultaOS->close();
    TFrmLogin* login = createForm(FrmLogin);
    // The login form comes back even when the user cannot be marked "OFFLINE"; the error
    // box is shown first.
    guarded([this] { markOffline(); });
    // Guarded apart from the mark above, so that an error there does not skip this step.
    guarded([] { Conect().setUser(QString()); });
    // markOffline() closes the table itself when it runs to its end; after an error halfway the
    // table may still be open.
    if (TbUsu->active())
        TbUsu->close();
    showModeless(login);
}

void TFrmPrincipal::EncerrarSistemaExecute()
{
    if (!msg::question("A T E N Ç Ã O ! ! !\rRealmente deseja encerrar o sistema ? ? ?"))
        return;
    // The user is marked before the end is requested. requestTermination() only tells the event
    // loop to exit, so this handler still returns normally.
    markOffline();
    requestTermination();
}

void TFrmPrincipal::CadClienteExecute()
{
    TFrmCadCliente* clients = createForm(FrmCadCliente);
    // Lets the client form open the desk on one client's orders. It is set before the form is
    // shown, so it is in place as soon as the user can ask for it.
    clients->setClientOrdersOpener([this](const QString& client) { openDesk(client); });
    showModal(clients);
}

void TFrmPrincipal::CadFornecedorExecute()
{
    showModal(createForm(FrmCadTS));
}

void TFrmPrincipal::CadUsuExecute()
{
    // The access level is compared as exact text with what the login form put in panel 3. Any
    // other text, an empty panel included, is refused, so changing that panel or the stored
    // wording changes who gets in.
    if (StatusBar->panelText(3) != QString("AVANÇADO")) {
        msg::information("Você não tem permissão para acessar este formulário!!!");
        return;
    }
    TFrmUsuario* users = createForm(FrmUsuario);
    users->setMainStatusBar(StatusBar);
    showModal(users);
}

void TFrmPrincipal::CompraExecute()
{
    showModal(createForm(FrmAbrtOS));
}

void TFrmPrincipal::VendaExecute()
{
    // One work form at a time: the open one comes to the front instead.
    if (TFrmOS::bringOpenToFront())
        return;
    showModal(createForm(FrmConclusaoOS));
}

void TFrmPrincipal::ConsultaOSExecute()
{
    openDesk();
}

// A desk that exists but is hidden counts as none, and createForm() is asked for one. The user is
// set only in that case: logoff closes the desk, so one that is still visible belongs to the
// current user.
void TFrmPrincipal::openDesk(const QString& client)
{
    // One desk at a time: the open one comes to the front, on the client asked for.
    TFrmConsultaOS* desk =
        FrmConsultaOS && FrmConsultaOS->isVisible() ? FrmConsultaOS.data() : nullptr;
    if (!desk) {
        desk = createForm(FrmConsultaOS);
        desk->setUser(StatusBar->panelText(1), StatusBar->panelText(3));
    }
    // An empty client means no client asked for. If the desk shows client A and F9 is pressed,
    // setClient() is called with the empty text, so A does not linger; if neither side has a
    // client, the call is skipped.
    if (!client.isEmpty() || !desk->client().isEmpty())
        desk->setClient(client);
    // A minimized window still counts as visible, so it reaches this point as the open desk and
    // has to be restored.
    if (desk->isMinimized())
        desk->showNormal();
    showModeless(desk);
    // Done last, once the desk is up, so that typing goes to the search box whether the desk is
    // new or was already open.
    desk->TxtBusca->setFocus();
}

void TFrmPrincipal::EnviarExecute()
{
    msg::information("Formulário não liberado para este sistema!!!\rSe desejar incluir Contas a "
                     "Receber neste sistema,\rfavor entrar em contato com Talvex Software.");
}

void TFrmPrincipal::CaixaDiaExecute()
{
    // The business lines are fetched at each opening, so they are not kept in this window between
    // two uses. The user is handed over before the form is shown.
    TFrmCaixaDia* f = createForm(FrmCaixaDia, Conect(), businessInfoFromSettings());
    f->setUser(StatusBar->panelText(1), StatusBar->panelText(3));
    showModal(f);
}

void TFrmPrincipal::ReceitasExecute()
{
    showModal(createForm(FrmReceitas, Conect(), businessInfoFromSettings()));
}

void TFrmPrincipal::RelCliExecute()
{
    // Unlike the dialogs, the two reports are not created on demand: these commands use the
    // existing instance and do nothing when there is none.
    if (QRepPrinCli)
        QRepPrinCli->preview(this);
}

void TFrmPrincipal::RelFornExecute()
{
    if (QRepPrinTS)
        QRepPrinTS->preview(this);
}

void TFrmPrincipal::AboutExecute()
{
    showModal(createForm(FrmAbout));
}

} // namespace varko
