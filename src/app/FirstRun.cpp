/*
 * Gives a database without users its first administrator, either from a dialog or for the command
 * line, which calls the same function. The dialog checks what was typed, stores the restricted
 * area's password if the database had none, and then adds the administrator. Several PCs may do
 * this at once on one database, so the user count and the insert share a transaction and a table
 * lock, and whoever comes second is told that the work is already done.
 */
#include "app/FirstRun.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/FieldDataLink.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/Password.h"
#include "data/ShopSettings.h"
#include "data/Table.h"

namespace varko {

// The quotes keep the table name's capitals on PostgreSQL, which folds unquoted names to lower
// case. count(*) gives one row even for an empty table, so the number has to be looked at as well
// as next().
bool hasAnyUser(Connection& connection)
{
    Rows q = connection.select("SELECT count(*) FROM \"TbCadUso\"");
    return q.next() && q.value(0).toInt() > 0;
}

// Adds the row without asking whether users exist; addFirstAdministrator() does that under its
// lock. Name and login are stored in capitals.
void addAdministrator(Connection& connection, const QString& name, const QString& login,
                      const QString& password)
{
    Table t(connection, "TbCadUso");
    t.addAllFields();
    t.open();
    t.append();
    // The hash is of the password in capitals, so "abc123" and "ABC123" store the same password,
    // and a check must raise the typed text to capitals first. It is computed once and goes into
    // both password fields.
    const QString hash = password::hash(password.toUpper());
    t.fieldByName("Nome").setText(name.toUpper());
    t.fieldByName("Login").setText(login.toUpper());
    t.fieldByName("Senha").setText(hash);
    t.fieldByName("ConfSenha").setText(hash);
    t.fieldByName("Acesso").setText("AVANÇADO");
    t.fieldByName("Status").setText("OFFLINE");
    t.post();
    t.close();
}

// False means a user was already there and nothing was added. Of two PCs arriving together, the
// second waits for the first one's commit, then counts one user and returns false. Counting before
// the lock would let both see zero and both add an administrator.
bool addFirstAdministrator(Connection& connection, const QString& name, const QString& login,
                           const QString& password)
{
    Transaction tx(connection);
    // SQLite's write lock is taken by the transaction; on a server the user table is locked
    // against other writers until the commit.
    connection.lockTables({"TbCadUso"});
    if (hasAnyUser(connection))
        return false;
    addAdministrator(connection, name, login, password);
    tx.commit();
    return true;
}

FirstAdminDialog::FirstAdminDialog(Connection& connection, QWidget* parent)
    : QDialog(parent), m_conn(connection)
{
    setObjectName("FirstAdminDialog");
    setWindowTitle("VARKO - Primeiro acesso");
    auto* v = new QVBoxLayout(this);
    auto* intro = new QLabel("Este é o primeiro uso deste banco de dados do VARKO.\n"
                             "Cadastre o administrador do sistema (acesso AVANÇADO).",
                             this);
    v->addWidget(intro);
    auto* form = new QFormLayout;
    EdNome = new QLineEdit(this);
    EdLogin = new QLineEdit(this);
    EdSenha = new QLineEdit(this);
    EdConfSenha = new QLineEdit(this);
    // The same limit of 50 characters that init-db sets for a login. The restricted area's fields
    // stay out of this loop because it forces capitals.
    for (QLineEdit* e : {EdNome, EdLogin, EdSenha, EdConfSenha}) {
        e->setMaxLength(50);
        forceCharCase(e, CharCase::Upper); // capitals, as the user register stores them
    }
    EdSenha->setEchoMode(QLineEdit::Password);
    EdConfSenha->setEchoMode(QLineEdit::Password);
    form->addRow("Nome", EdNome);
    form->addRow("Login", EdLogin);
    form->addRow("Senha", EdSenha);
    form->addRow("Confirma", EdConfSenha);
    v->addLayout(form);
    // Typed as it is asked for at the restricted area: no case is forced.
    EdSenhaRestrita = new QLineEdit(this);
    EdConfSenhaRestrita = new QLineEdit(this);
    // The shop's password, kept in the database: asked while the database holds none.
    m_askRestricted = !password::isHash(shopsettings::restrictedPasswordHash(m_conn));
    if (m_askRestricted) {
        auto* restricted =
            new QLabel("Senha da área restrita (exclusão de itens das ordens):", this);
        v->addWidget(restricted);
        auto* rform = new QFormLayout;
        for (QLineEdit* e : {EdSenhaRestrita, EdConfSenhaRestrita}) {
            e->setMaxLength(50);
            e->setEchoMode(QLineEdit::Password);
        }
        rform->addRow("Senha", EdSenhaRestrita);
        rform->addRow("Confirma", EdConfSenhaRestrita);
        v->addLayout(rform);
    } else {
        // These two exist as children of the dialog but are in no layout here, so without hiding
        // they would appear over the other controls.
        EdSenhaRestrita->hide();
        EdConfSenhaRestrita->hide();
    }
    auto* buttons = new QHBoxLayout;
    BdcCriar = new QPushButton("&Criar", this);
    BdcCancelar = new QPushButton("&Cancelar", this);
    BdcCriar->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BdcCriar);
    buttons->addWidget(BdcCancelar);
    v->addLayout(buttons);
    connectHandler(BdcCriar, &QPushButton::clicked, this, &FirstAdminDialog::BdcCriarClick);
    connect(BdcCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// The typed values are checked before the first write, so a return from one of those checks leaves
// the database as it was and the dialog open. The restricted area's password is written first,
// then the administrator.
void FirstAdminDialog::BdcCriarClick()
{
    // Spaces alone do not count as a name or login, but they do count as a password, which is not
    // trimmed.
    if (EdNome->text().trimmed().isEmpty() || EdLogin->text().trimmed().isEmpty() ||
        EdSenha->text().isEmpty()) {
        msg::information("Informe o nome, o login e a senha do administrador.");
        EdNome->setFocus();
        return;
    }
    if (EdSenha->text() != EdConfSenha->text()) {
        msg::information("A senha do usuário não confere\rVolte e rediguite as senhas");
        EdSenha->clear();
        EdConfSenha->clear();
        EdSenha->setFocus();
        return;
    }
    // Decided when the dialog was built, so it may be out of date by now; the store below
    // therefore writes only if the password is still absent.
    if (m_askRestricted) {
        if (EdSenhaRestrita->text().isEmpty()) {
            msg::information("Informe a senha da área restrita.");
            EdSenhaRestrita->setFocus();
            return;
        }
        if (EdSenhaRestrita->text() != EdConfSenhaRestrita->text()) {
            msg::information("A senha da área restrita não confere\rVolte e redigite as senhas");
            EdSenhaRestrita->clear();
            EdConfSenhaRestrita->clear();
            EdSenhaRestrita->setFocus();
            return;
        }
        // Only its hash is stored, as set-restricted-password stores it. Another PC's first
        // run on the same database may have stored the shop's password first: it stays.
        if (!shopsettings::setIfAbsent(m_conn, shopsettings::kRestrictedPasswordHash,
                                       password::hash(EdSenhaRestrita->text())))
            msg::information("A senha da área restrita deste banco de dados já foi definida em "
                             "outro computador.\rUse a senha definida nele.");
    }
    // Losing to another PC is not an error: the database has a user either way, so the dialog is
    // accepted. A caller can take acceptance to mean that a user exists, not that it is the one
    // typed here.
    if (!addFirstAdministrator(m_conn, EdNome->text(), EdLogin->text(), EdSenha->text()))
        msg::information("O administrador deste banco de dados já foi cadastrado em outro "
                         "computador.\rEntre com o login dele.");
    accept();
}

} // namespace varko
