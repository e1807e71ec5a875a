// The user register on a real SQLite file: capitals, the two checks of "&Salvar" in their
// order, the logged-in user who cannot be deleted, and passwords that reach the database
// only as hashes, whether the row is posted by "&Salvar" or by a move of the locator.
#include <QTest>
#include <memory>

#include "MessageTable.h"
#include "RegisterTestSupport.h"
#include "TestDatabase.h"
#include "app/UntPrincipal.h"
#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "controls/MessageBox.h"
#include "data/Password.h"
#include "registers/UntCadUsu.h"

using namespace varko;
using namespace varko::test;

namespace {

struct StoredUser
{
    QString nome, login, senha, conf, acesso;
};

StoredUser storedUser(Connection& c, const QString& login)
{
    Rows q = c.select("SELECT \"Nome\", \"Login\", \"Senha\", \"ConfSenha\", \"Acesso\" "
                      "FROM \"TbCadUso\" WHERE \"Login\" = ?",
                      {login});
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toString(), q.value(4).toString()};
}

// Every password and confirmation in the table is empty or a hash.
QStringList plainPasswords(Connection& c)
{
    QStringList plain;
    for (const QString& column : {QString("Senha"), QString("ConfSenha")})
        for (const QString& v : columnValues(c, "TbCadUso", column))
            if (!v.isEmpty() && !password::isHash(v))
                plain << column + "=" + v;
    return plain;
}

void retype(QWidget* box, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->selectAll();
    type(box, text);
}

} // namespace

class TstCadUsu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_adminHash = password::hash("ADMIN1");
        m_otherHash = password::hash("OUTRA");
    }

    void init()
    {
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        Connection& c = m_db->connection();
        const QString insert = "INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", "
                               "\"ConfSenha\", \"Acesso\", \"Status\") VALUES (?, ?, ?, ?, ?, ?)";
        c.exec(insert,
               {"ADMINISTRADOR", "ADMIN", m_adminHash, m_adminHash, QString("AVANÇADO"), "ONLINE"});
        c.exec(insert, {"BEATRIZ", "BIA", m_otherHash, m_otherHash, QString("MÉDIO"), "OFFLINE"});
        // A confirmation that differs from the password, as an older copy could leave it.
        c.exec(insert, {"CARLOS", "CAL", m_otherHash, m_adminHash, QString("BÁSICO"), ""});
        FrmInicial = new TFrmInicial(m_db->url());
        FrmPrincipal = new TFrmPrincipal;
        FrmPrincipal->StatusBar->setPanelText(1, "ADMIN");
        m_seam = std::make_unique<msg::testing::Seam>();
        createForm(FrmUsuario);
        FrmUsuario->setMainStatusBar(FrmPrincipal->StatusBar);
        FrmUsuario->show();
        FrmUsuario->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmUsuario));
    }
    void cleanup()
    {
        if (FrmUsuario)
            FrmUsuario->close();
        QTRY_VERIFY(!FrmUsuario);
        if (m_db)
            QCOMPARE(plainPasswords(m_db->connection()), QStringList());
        m_seam.reset();
        delete FrmPrincipal;
        delete FrmInicial;
        m_db.reset();
    }

    void layout()
    {
        TFrmUsuario* f = FrmUsuario;
        QCOMPARE(f->windowTitle(), QString("...::: VARKO - Cadastro de Usuário :::..."));
        QCOMPARE(f->LblLocalizar->text(), QString("Localizar Usuário:"));
        QCOMPARE(f->TxtLocUsu->objectName(), QString("TxtLocUsu"));
        QCOMPARE(f->TxtAcesso->count(), 3);
        QCOMPARE(f->TxtAcesso->itemText(0), QString("AVANÇADO"));
        QCOMPARE(f->TxtAcesso->itemText(1), QString("MÉDIO"));
        QCOMPARE(f->TxtAcesso->itemText(2), QString("BÁSICO"));
        for (DbEdit* e : {f->TxtCodUsu, f->TxtNomUsu, f->TxtLogin, f->TxtSenha, f->TxtConf})
            QCOMPARE(e->charCase(), CharCase::Upper);
        QCOMPARE(f->TxtAcesso->charCase(), CharCase::Upper);
        QCOMPARE(f->TxtSenha->passwordChar(), QChar('*'));
        QCOMPARE(f->TxtConf->passwordChar(), QChar('*'));
        // Enter moves along the tab order: the controls, the buttons, the locator.
        QCOMPARE(nextFocusControl(f->TxtAcesso), static_cast<QWidget*>(f->BdcNovo));
    }

    // Small letters typed anywhere are stored in capitals; the password only as a hash, the
    // same text in both columns.
    void lowerCaseIsStoredInCapitals()
    {
        TFrmUsuario* f = FrmUsuario;
        f->BdcNovo->click();
        QCOMPARE(QApplication::focusWidget(), f->TxtNomUsu);
        type(f->TxtNomUsu, "maria josé");
        type(f->TxtLogin, "maria");
        type(f->TxtSenha, "segredo");
        type(f->TxtConf, "segredo");
        type(f->TxtAcesso, "gerente"); // not one of the items: stored as typed
        QCOMPARE(f->TxtNomUsu->text(), QString("MARIA JOSÉ"));
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(f->mode(), RegisterForm::Mode::Idle);

        const StoredUser u = storedUser(m_db->connection(), "MARIA");
        QCOMPARE(u.nome, QString("MARIA JOSÉ"));
        QCOMPARE(u.acesso, QString("GERENTE"));
        QVERIFY(password::isHash(u.senha));
        QCOMPARE(u.conf, u.senha);
        QVERIFY(password::verify("SEGREDO", u.senha));
        QVERIFY(!password::verify("segredo", u.senha));
    }

    // Step 1 names name, login, password and access, not the confirmation: an empty
    // confirmation fails the comparison of step 2 instead.
    void salvarChecks_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("conf");
        QTest::addColumn<QString>("acesso");
        QTest::addColumn<QString>("message"); // the row of the message table

        const QString insufficient = "TFrmUsuario.BdcSalvarClick: missing data";
        const QString mismatch = "TFrmUsuario.BdcSalvarClick: passwords differ";
        QTest::newRow("no name") << ""
                                 << "ZE"
                                 << "X1"
                                 << "X1"
                                 << "MÉDIO" << insufficient;
        QTest::newRow("no login") << "JOSÉ"
                                  << ""
                                  << "X1"
                                  << "X1"
                                  << "MÉDIO" << insufficient;
        QTest::newRow("no password") << "JOSÉ"
                                     << "ZE"
                                     << ""
                                     << "X1"
                                     << "MÉDIO" << insufficient;
        QTest::newRow("no access") << "JOSÉ"
                                   << "ZE"
                                   << "X1"
                                   << "X1"
                                   << "" << insufficient;
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "" << insufficient;
        QTest::newRow("empty confirmation") << "JOSÉ"
                                            << "ZE"
                                            << "X1"
                                            << ""
                                            << "MÉDIO" << mismatch;
        QTest::newRow("one character differs") << "JOSÉ"
                                               << "ZE"
                                               << "SENHA1"
                                               << "SENHA2"
                                               << "MÉDIO" << mismatch;
    }
    void salvarChecks()
    {
        QFETCH(QString, nome);
        QFETCH(QString, login);
        QFETCH(QString, senha);
        QFETCH(QString, conf);
        QFETCH(QString, acesso);
        QFETCH(QString, message);
        TFrmUsuario* f = FrmUsuario;
        f->BdcNovo->click();
        type(f->TxtNomUsu, nome);
        type(f->TxtLogin, login);
        type(f->TxtSenha, senha);
        type(f->TxtConf, conf);
        type(f->TxtAcesso, acesso);
        f->TxtAcesso->setFocus();
        f->BdcSalvar->click();

        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), messageBox(message));
        QCOMPARE(f->mode(), RegisterForm::Mode::New);
        QCOMPARE(f->TbUsu->state(), TableState::Insert);
        QCOMPARE(countRows(m_db->connection(), "TbCadUso"), 3);
        if (message == "TFrmUsuario.BdcSalvarClick: missing data") {
            QCOMPARE(QApplication::focusWidget(), f->TxtNomUsu);
            QCOMPARE(f->TxtSenha->text(), senha); // nothing else changes
        } else {
            QCOMPARE(QApplication::focusWidget(), f->TxtSenha);
            QCOMPARE(f->TxtSenha->text(), QString());
            QCOMPARE(f->TxtConf->text(), QString());
            // The columns of the pending row are emptied too.
            QCOMPARE(f->TbUsu->fieldByName("Senha").asString(), QString());
            QCOMPARE(f->TbUsu->fieldByName("ConfSenha").asString(), QString());
            // Typed again, both equal: saved.
            type(f->TxtSenha, "nova");
            type(f->TxtConf, "nova");
            f->BdcSalvar->click();
            QCOMPARE(m_seam->count(), 1);
            QVERIFY(password::verify("NOVA", storedUser(m_db->connection(), login).senha));
        }
    }

    // A row whose boxes still hold the stored hash passes the equality check and is saved
    // without hashing it again.
    void unchangedPasswordIsNotHashedAgain()
    {
        TFrmUsuario* f = FrmUsuario;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocUsu, "BEATRIZ"));
        QCOMPARE(f->TxtSenha->text(), m_otherHash);
        retype(f->TxtNomUsu, "beatriz souza");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        const StoredUser u = storedUser(m_db->connection(), "BIA");
        QCOMPARE(u.nome, QString("BEATRIZ SOUZA"));
        QCOMPARE(u.senha, m_otherHash);
        QCOMPARE(u.conf, m_otherHash);
    }

    // A stored confirmation that differs from the password: the row cannot be saved until
    // both are typed again.
    void storedMismatchMustBeTypedAgain()
    {
        TFrmUsuario* f = FrmUsuario;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocUsu, "CARLOS"));
        retype(f->TxtLogin, "carlos");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->last(), messageBox("TFrmUsuario.BdcSalvarClick: passwords differ"));
        QCOMPARE(f->mode(), RegisterForm::Mode::Change);
        type(f->TxtSenha, "cal2");
        type(f->TxtConf, "cal2");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        const StoredUser u = storedUser(m_db->connection(), "CARLOS");
        QVERIFY(password::verify("CAL2", u.senha));
        QCOMPARE(u.conf, u.senha);
    }

    // The same with nothing typed: the one message, then both columns of the row are
    // emptied (the row goes into edit for it), never the not-editing error.
    void storedMismatchUntouchedEmptiesBoth()
    {
        TFrmUsuario* f = FrmUsuario;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocUsu, "CARLOS"));
        QVERIFY(!f->TbUsu->isEditing());
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), messageBox("TFrmUsuario.BdcSalvarClick: passwords differ"));
        QVERIFY(f->TbUsu->isEditing());
        QCOMPARE(f->TbUsu->fieldByName("Senha").asString(), QString());
        QCOMPARE(f->TbUsu->fieldByName("ConfSenha").asString(), QString());
        QCOMPARE(f->TxtSenha->text(), QString());
        QCOMPARE(f->TxtConf->text(), QString());
        QCOMPARE(QApplication::focusWidget(), f->TxtSenha);
        type(f->TxtSenha, "nova");
        type(f->TxtConf, "nova");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        const StoredUser u = storedUser(m_db->connection(), "CAL");
        QVERIFY(password::verify("NOVA", u.senha));
        QCOMPARE(u.conf, u.senha);
    }

    // The locator's move posts a changed row without "&Salvar": the password is hashed
    // there as well. A confirmation that differs keeps differing, as its own hash.
    void locatorMoveHashesThePassword_data()
    {
        QTest::addColumn<QString>("conf");
        QTest::addColumn<bool>("same");
        QTest::newRow("confirmation equal") << "trocada" << true;
        QTest::newRow("confirmation differs") << "outra" << false;
    }
    void locatorMoveHashesThePassword()
    {
        QFETCH(QString, conf);
        QFETCH(bool, same);
        TFrmUsuario* f = FrmUsuario;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocUsu, "BEATRIZ"));
        retype(f->TxtSenha, "trocada");
        retype(f->TxtConf, conf);
        QVERIFY(choose(f->TxtLocUsu, "ADMINISTRADOR"));
        QCOMPARE(m_seam->count(), 0);
        const StoredUser u = storedUser(m_db->connection(), "BIA");
        QVERIFY(password::verify("TROCADA", u.senha));
        QVERIFY(password::isHash(u.conf));
        QCOMPARE(u.conf == u.senha, same);
        QVERIFY(password::verify(conf.toUpper(), u.conf));
    }

    // A password stored in the clear by an older copy is hashed when its row is written.
    void plainStoredPasswordIsHashedOnWrite()
    {
        m_db->connection().exec("UPDATE \"TbCadUso\" SET \"Senha\" = 'VELHA', "
                                "\"ConfSenha\" = 'VELHA' WHERE \"Login\" = 'BIA'");
        TFrmUsuario* f = FrmUsuario;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocUsu, "BEATRIZ"));
        retype(f->TxtNomUsu, "bia");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        const StoredUser u = storedUser(m_db->connection(), "BIA");
        QVERIFY(password::verify("VELHA", u.senha));
        QCOMPARE(u.conf, u.senha);
    }

    // The logged-in user (panel 1 of the main window's status bar) is refused before any
    // question; another user: the question, then deletion.
    void loggedInUserCannotBeDeleted()
    {
        TFrmUsuario* f = FrmUsuario;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocUsu, "ADMINISTRADOR"));
        QVERIFY(!f->TxtLocUsu->isDroppedDown());
        m_seam->queueAnswer(true);
        f->BdcExcluir->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), messageBox("TFrmUsuario.BdcExcluirClick: logged-in user"));
        QVERIFY(f->TxtLocUsu->isDroppedDown());
        QCOMPARE(f->focusWidget(), f->TxtLocUsu);
        QCOMPARE(f->mode(), RegisterForm::Mode::Change);
        QCOMPARE(countRows(m_db->connection(), "TbCadUso"), 3);

        QVERIFY(choose(f->TxtLocUsu, "BEATRIZ"));
        f->BdcExcluir->click();
        QCOMPARE(m_seam->count(), 3);
        QCOMPARE(m_seam->shown().at(1), messageBox("RegisterForm.BdcExcluirClick: question"));
        QCOMPARE(m_seam->last(), messageBox("TFrmUsuario.BdcExcluirClick: deleted"));
        QCOMPARE(columnValues(m_db->connection(), "TbCadUso", "Login"),
                 QStringList({"ADMIN", "CAL"}));
        QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
    }

    // The main window opens the register only for "AVANÇADO", each time a new instance, which
    // knows who is logged in there.
    void openedFromTheMainWindow()
    {
        FrmUsuario->close();
        QTRY_VERIFY(!FrmUsuario);
        FrmPrincipal->StatusBar->setPanelText(3, QString("MÉDIO"));
        FrmPrincipal->CadUsuExecute();
        QCOMPARE(m_seam->last(), messageBox("TFrmPrincipal.CadUsuExecute: not AVANÇADO"));
        QVERIFY(!FrmUsuario);

        FrmPrincipal->StatusBar->setPanelText(3, QString("AVANÇADO"));
        bool opened = false;
        bool refused = false;
        QTimer::singleShot(0, [&] {
            opened = FrmUsuario && FrmUsuario->isVisible() && FrmUsuario->isModal();
            if (!FrmUsuario)
                return;
            FrmUsuario->BdcAlterar->click();
            if (choose(FrmUsuario->TxtLocUsu, "ADMINISTRADOR")) {
                FrmUsuario->BdcExcluir->click();
                refused = m_seam->last().text == TFrmUsuario::kLoggedIn;
            }
            QTest::keyClick(FrmUsuario, Qt::Key_Escape);
        });
        FrmPrincipal->CadUsuExecute();
        QVERIFY(opened);
        QVERIFY(refused);
        QCOMPARE(countRows(m_db->connection(), "TbCadUso"), 3);
        QTRY_VERIFY(!FrmUsuario);
        // cleanup() expects a form to close; a new one keeps it simple.
        createForm(FrmUsuario)->show();
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
    QString m_adminHash;
    QString m_otherHash;
};

QTEST_MAIN(TstCadUsu)
#include "tst_cadusu.moc"
