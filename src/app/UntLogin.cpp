#include "app/UntLogin.h"

#include <QApplication>
#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <vector>

#include "app/PaintStamp.h"
#include "app/UntPrincipal.h"
#include "app/Termination.h"
#include "app/UntQuirn.h"
#include "controls/FieldDataLink.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "data/Password.h"
#include "data/ProcessConnection.h"

namespace varko {

qint32 WrongPasswordCount = 0;
QPointer<TFrmLogin> FrmLogin;

namespace {

// The keyboard's hand-over from the login form to the main window. The login form stays
// mapped until the main window has the focus (else keys typed meanwhile reach no window or
// the wrong one); keys pressed in it meanwhile are kept and then given to the main window:
// a key of one of its commands (F10 right after Alt+E) runs that command.
class KeyHandOver : public QObject
{
public:
    KeyHandOver(QWidget* login, QWidget* main) : QObject(main), m_login(login), m_main(main)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
            if (w && w == m_main->windowHandle())
                finish();
        });
        QTimer::singleShot(3000, this, [this] { finish(); });
        if (m_main->isActiveWindow())
            QTimer::singleShot(0, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const auto type = e->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !m_login || w->window() != m_login)
            return false;
        if (type == QEvent::KeyPress)
            m_keys.emplace_back(static_cast<QKeyEvent*>(e->clone()));
        return true;
    }

private:
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        qApp->removeEventFilter(this);
        if (m_login)
            m_login->close();
        m_main->activateWindow();
        // One key per turn of the event loop, so that a command's window is up before the
        // next key is given.
        replayNext();
    }

    void replayNext()
    {
        if (m_keys.empty()) {
            deleteLater();
            return;
        }
        const std::unique_ptr<QKeyEvent> key = std::move(m_keys.front());
        m_keys.erase(m_keys.begin());
        QTimer::singleShot(0, this, [this] { replayNext(); });
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            window = m_main;
        const QKeySequence pressed(key->keyCombination());
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->isEnabled() && a->shortcuts().contains(pressed)) {
                a->trigger();
                return;
            }
        }
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window)
            target = window;
        QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
                        key->isAutoRepeat(), quint16(key->count()));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(target, &release);
    }

    QPointer<QWidget> m_login;
    QWidget* m_main;
    std::vector<std::unique_ptr<QKeyEvent>> m_keys;
    bool m_done = false;
};

} // namespace

TFrmLogin::TFrmLogin(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FrmLogin");
    setWindowTitle("...::: VARKO - Acesso ao Sistema :::...");
    setKeyPreview(false);

    TbUsu = new Table(Conect(), "TbCadUso", this);
    TbUsu->setObjectName("TbUsu");
    TbUsu->addField("Codigo").setReadOnly(true);
    for (const char* c : {"Nome", "Login", "Senha", "ConfSenha", "Acesso", "Status"})
        TbUsu->addField(c);
    TbUsu->fieldByName("Status").setSystemMark(true);
    TbUsu->setIndexFieldNames("Login");
    DsUsoLogin = new DataSource(TbUsu, this);
    DsUsoLogin->setObjectName("DsUsoLogin");

    PnLogin = new QFrame(this);
    PnLogin->setObjectName("PnLogin");
    PnLogin->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PnLogin->setStyleSheet("#PnLogin { background: #0000ff; }"
                           "#PnLogin QLabel { color: yellow; font-weight: bold; }");
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PnLogin);
    auto* g = new QGridLayout(PnLogin);

    const QString display = "background: #ffffe1; color: blue; font-weight: bold;";
    const QString input = "background: yellow; color: black; font-weight: bold;";

    TxtNome = new DbEdit(PnLogin);
    TxtNome->setObjectName("TxtNome");
    TxtNome->setDataSource(DsUsoLogin);
    TxtNome->setDataField("Nome");
    TxtNome->setEnabled(false);
    TxtNome->setStyleSheet(display);
    TxtAcesso = new DbEdit(PnLogin);
    TxtAcesso->setObjectName("TxtAcesso");
    TxtAcesso->setDataSource(DsUsoLogin);
    TxtAcesso->setDataField("Acesso");
    TxtAcesso->setEnabled(false);
    TxtAcesso->setStyleSheet(display);

    BdcEntrar = new QPushButton("&Entrar", PnLogin);
    BdcEntrar->setObjectName("BdcEntrar");
    BdcEntrar->setCursor(Qt::PointingHandCursor);
    BdcCancelar = new QPushButton("&Cancelar", PnLogin);
    BdcCancelar->setObjectName("BdcCancelar");
    BdcCancelar->setCursor(Qt::PointingHandCursor);
    BdcCancelar->setLayoutDirection(Qt::RightToLeft); // picture on the right of the text

    TxtLocUsoLogin = new DbLookupComboBox(PnLogin);
    TxtLocUsoLogin->setObjectName("TxtLocUsoLogin");
    TxtLocUsoLogin->setListSource(DsUsoLogin);
    TxtLocUsoLogin->setKeyField("Login");
    TxtLocUsoLogin->setListField("Login");
    TxtLocUsoLogin->setStyleSheet(input);
    // The name, access and stored password shown are always those of the login the list
    // shows: an entry highlighted and left with Esc does not move the table.
    TxtLocUsoLogin->setHighlightMovesTable(false);

    EdSenha = new QLineEdit(PnLogin);
    EdSenha->setObjectName("EdSenha");
    EdSenha->setEchoMode(QLineEdit::Password);
    EdSenha->setStyleSheet(input);
    forceCharCase(EdSenha, CharCase::Upper); // letters become capitals as they are typed

    TxtSenha = new DbEdit(PnLogin);
    TxtSenha->setObjectName("TxtSenha");
    TxtSenha->setDataSource(DsUsoLogin);
    TxtSenha->setDataField("Senha");
    TxtSenha->setVisible(false);

    g->addWidget(new QLabel("Login", PnLogin), 0, 0);
    g->addWidget(TxtLocUsoLogin, 0, 1);
    g->addWidget(new QLabel("Senha", PnLogin), 1, 0);
    g->addWidget(EdSenha, 1, 1);
    g->addWidget(new QLabel("Nome", PnLogin), 2, 0);
    g->addWidget(TxtNome, 2, 1);
    g->addWidget(new QLabel("Acesso", PnLogin), 3, 0);
    g->addWidget(TxtAcesso, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BdcEntrar);
    buttons->addWidget(BdcCancelar);
    g->addLayout(buttons, 4, 0, 1, 2);
    g->addWidget(TxtSenha, 5, 0, 1, 2);

    // The order of tabs: name, access, Entrar, Cancelar, login list, password, stored password.
    setTabOrder(TxtNome, TxtAcesso);
    setTabOrder(TxtAcesso, BdcEntrar);
    setTabOrder(BdcEntrar, BdcCancelar);
    setTabOrder(BdcCancelar, TxtLocUsoLogin);
    setTabOrder(TxtLocUsoLogin, EdSenha);
    setTabOrder(EdSenha, TxtSenha);
    enterMovesFocus({TxtLocUsoLogin, EdSenha});

    Verifica = new QTimer(this);
    Verifica->setInterval(2);
    connectHandler(Verifica, &QTimer::timeout, this, &TFrmLogin::VerificaTimer);
    connectHandler(BdcEntrar, &QPushButton::clicked, this, &TFrmLogin::BdcEntrarClick);
    connectHandler(BdcCancelar, &QPushButton::clicked, this, &TFrmLogin::BdcCancelarClick);
    connect(this, &Form::closed, this, [this] { guarded([this] { FormClose(); }); });

    setFixedSize(sizeHint().expandedTo(QSize(360, 200)));
    centreOnScreen(this);
}

void TFrmLogin::showEvent(QShowEvent* e)
{
    Form::showEvent(e);
    if (!m_activated) {
        m_activated = true;
        stampFirstPaint(this);
        BdcEntrar->setFocus();
        guarded([this] { FormActivate(); });
    }
}

void TFrmLogin::FormActivate()
{
    TbUsu->open();
    // Name and access start blank: an empty new row that is never posted.
    TbUsu->append();
    Verifica->start();
}

void TFrmLogin::BdcEntrarClick()
{
    if (TxtLocUsoLogin->text().isEmpty()) {
        msg::information("O login do usuário deve ser informado!");
        TxtLocUsoLogin->setFocus();
        TxtLocUsoLogin->dropDown();
        return;
    }
    if (EdSenha->text().isEmpty()) {
        msg::information("A senha do usuário deve ser informada...");
        EdSenha->setFocus();
        return;
    }
    // The stored password is a hash; a password stored in the clear by an older copy is
    // compared as text and hashed on this login.
    const QString stored = TbUsu->fieldByName("Senha").asString();
    if (!password::verify(EdSenha->text(), stored)) {
        msg::error("A senha do usuário esta incorreta...\rRedigite a senha ou entre em contato "
                   "com o administrador...");
        ++WrongPasswordCount;
        EdSenha->setFocus();
        EdSenha->clear();
        return;
    }
    // The other copies are told who writes from here on.
    Conect().setUser(TxtLocUsoLogin->text());
    TbUsu->edit();
    TbUsu->fieldByName("Status").setText("ONLINE");
    if (!password::isHash(stored)) {
        const QString h = password::hash(EdSenha->text());
        TbUsu->fieldByName("Senha").setText(h);
        TbUsu->fieldByName("ConfSenha").setText(h);
    }
    TbUsu->post();

    TFrmPrincipal* main = createForm(FrmPrincipal);
    main->showMaximized();
    main->activateWindow();
    main->StatusBar->setPanelText(1, TxtLocUsoLogin->text());
    main->StatusBar->setPanelText(3, TxtAcesso->text());
    m_loggedIn = true;
    Verifica->stop();            // this form is done; a logoff meanwhile opens a new one
    new KeyHandOver(this, main); // closes this form once the main window has the focus
}

void TFrmLogin::BdcCancelarClick()
{
    requestTermination();
}

void TFrmLogin::VerificaTimer()
{
    if (WrongPasswordCount < 3)
        return;
    Verifica->stop();
    msg::warning("Tentativas de acesso excedidas.\rPrecione a tecla Enter ou clique em Ok para "
                 "encerrar.");
    requestTermination();
}

void TFrmLogin::closeEvent(QCloseEvent* e)
{
    // A close request that comes neither from Entrar nor from Cancelar (Alt+F4) acts as
    // Cancelar: the program ends rather than leaving no window.
    if (!m_loggedIn) {
        e->ignore();
        guarded([this] { BdcCancelarClick(); });
        return;
    }
    Form::closeEvent(e);
}

void TFrmLogin::FormClose()
{
    Verifica->stop();
    TbUsu->close();
}

} // namespace varko
