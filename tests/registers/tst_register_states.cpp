// The buttons, the locator, the table state and the rows after each step of the editing
// cycle, as one table of cases run on every register form (real SQLite file and widgets).
#include <QTest>
#include <functional>
#include <memory>

#include "RegisterTestSupport.h"
#include "TestDatabase.h"
#include "app/UntPrincipal.h"
#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "controls/MessageBox.h"
#include "data/Password.h"
#include "registers/UntCadCliente.h"
#include "registers/UntCadTS.h"
#include "registers/UntCadUsu.h"

using namespace varko;
using namespace varko::test;

namespace {

// What the table of cases needs to know of one register.
struct Register
{
    // Quoted name of the register's table. It is counted before and after the steps, so it must be
    // the table that the form itself saves to.
    QString table;
    std::function<RegisterForm*()> open;
    std::function<void(RegisterForm*)> fill;  // every control "&Salvar" requires
    std::function<void(RegisterForm*)> touch; // a change typed into a bound box
};

// The cast is unchecked, so f must be the form that the same entry's open made. The fill and touch
// of one entry must not be handed the form of another.
TFrmCadCliente* clients(RegisterForm* f)
{
    return static_cast<TFrmCadCliente*>(f);
}
TFrmUsuario* users(RegisterForm* f)
{
    return static_cast<TFrmUsuario*>(f);
}
TFrmCadTS* types(RegisterForm* f)
{
    return static_cast<TFrmCadTS*>(f);
}

// The key serves twice: it starts the name of each test row, and states() looks the entry up by it
// again. Building the map opens no form, because open is only stored here and called later.
QMap<QString, Register> registers()
{
    QMap<QString, Register> r;
    // "&Novo" presets the registration date; the name is the other required box.
    r["clients"] = {"TbCliente",
                    [] { return static_cast<RegisterForm*>(createForm(FrmCadCliente)); },
                    [](RegisterForm* f) { type(clients(f)->TxtRSCadCliente, "NOVO"); },
                    [](RegisterForm* f) { type(clients(f)->TxtRSCadCliente, "X"); }};
    r["users"] = {"TbCadUso", [] { return static_cast<RegisterForm*>(createForm(FrmUsuario)); },
                  [](RegisterForm* f) {
                      // The password and its confirmation get the same text, so that the two boxes
                      // agree when the form is saved.
                      type(users(f)->TxtNomUsu, "NOVO");
                      type(users(f)->TxtLogin, "NOVO");
                      type(users(f)->TxtSenha, "S1");
                      type(users(f)->TxtConf, "S1");
                      type(users(f)->TxtAcesso, QString("BÁSICO"));
                  },
                  [](RegisterForm* f) { type(users(f)->TxtNomUsu, "X"); }};
    r["service types"] = {"TBL_Servicos_Tipos",
                          [] { return static_cast<RegisterForm*>(createForm(FrmCadTS)); },
                          [](RegisterForm* f) {
                              type(types(f)->TxtLocTG, "1 mês");
                              type(types(f)->TxtDescricao, "NOVO");
                              type(types(f)->TxtVlr, "10");
                              type(types(f)->TxtImposto, "5");
                          },
                          [](RegisterForm* f) { type(types(f)->TxtDescricao, "X"); }};
    return r;
}

// Turns the state into a word, so the expected column can be written as plain text and a mismatch
// prints "browse" against "edit" rather than two numbers.
const char* stateName(TableState s)
{
    switch (s) {
    case TableState::Inactive:
        return "closed";
    case TableState::Browse:
        return "browse";
    case TableState::Insert:
        return "insert";
    case TableState::Edit:
        return "edit";
    }
    // Reached only by a value outside the four enumerators. It matches no expected text, so such a
    // state fails the comparison.
    return "?";
}

} // namespace

class TstRegisterStates : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole class. init() then binds the same hash as password and confirmation
    // of both users before each row.
    void initTestCase() { m_hash = password::hash("S1"); }

    // Runs before each row of the table, so a case never sees what an earlier one saved or
    // deleted. The database comes first because the start form is given its url.
    void init()
    {
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        Connection& c = m_db->connection();
        // The first user in name order is not the one logged in.
        c.exec("INSERT INTO \"TbCadUso\" (\"Nome\", \"Login\", \"Senha\", \"ConfSenha\", "
               "\"Acesso\") VALUES ('ANA', 'ANA', ?, ?, 'MÉDIO'), "
               "('ZECA', 'ZE', ?, ?, 'AVANÇADO')",
               {m_hash, m_hash, m_hash, m_hash});
        // Each register starts with two rows, so deleting one still leaves a row behind and the
        // count can show exactly -1.
        c.exec("INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", \"Temp_Garantia\", "
               "\"Valor\", \"Valor_S_Imp\", \"Imposto\") VALUES ('LIMPEZA', '1 mês', 0, 0, 0), "
               "('BACKUP', '1 mês', 0, 0, 0)");
        c.exec("INSERT INTO \"TbCliente\" (\"Razao_Social\", \"Nome\", \"Data_Cad\") VALUES "
               "('ANA', 'A', '2026-01-05 00:00:00'), ('BETO', 'B', '2026-01-06 00:00:00')");
        FrmInicial = new TFrmInicial(m_db->url());
        FrmPrincipal = new TFrmPrincipal;
        // "ZE" is the login of ZECA, the second user inserted above.
        FrmPrincipal->StatusBar->setPanelText(1, "ZE");
        // Created anew for each row, so its count starts at zero and the "messages" column can be
        // compared without a starting value.
        m_seam = std::make_unique<msg::testing::Seam>();
    }
    // Takes things down in the reverse order of init(): the register form goes while the message
    // seam, the main forms and the database still exist, and the database goes last.
    void cleanup()
    {
        if (m_form)
            m_form->close();
        // The pointer clears itself when the form is destroyed. The wait runs the event loop, so a
        // deletion that is deferred after close() gets done before the database goes.
        QTRY_VERIFY(!m_form);
        m_seam.reset();
        delete FrmPrincipal;
        delete FrmInicial;
        m_db.reset();
    }

    // Steps, one letter each: n Novo, f fill the required controls, s Salvar, a Alterar,
    // t type a change, e Excluir, c Cancelar; y/N queue Yes or No for the next question.
    // Buttons: N S A E C when enabled, '.' when not; after the dash L for the locator.
    void states_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rowsAdded");
        QTest::addColumn<int>("messages");

        // The modes are kept as int to match the type of the "mode" column; states() converts the
        // form's mode the same way before it compares.
        const int idle = int(RegisterForm::Mode::Idle), fresh = int(RegisterForm::Mode::New),
                  change = int(RegisterForm::Mode::Change);
        struct Case
        {
            const char* name;
            const char* steps;
            const char* buttons;
            const char* table;
            int mode, rowsAdded, messages;
        };
        // An answer has to be queued before the click that asks, hence "nyc" and not "ncy". In
        // "asyc" the refused save shows one box and the question of "c" a second, which gives 2
        // messages. In "aye" one row goes, which gives -1.
        const Case cases[] = {
            {"opened", "", "N.A..-.", "closed", idle, 0, 0},
            {"novo", "n", ".S..C-.", "insert", fresh, 0, 0},
            {"novo, salvar refused", "ns", ".S..C-.", "insert", fresh, 0, 1},
            {"novo, filled, salvar", "nfs", "N.A..-.", "closed", idle, 1, 0},
            {"novo, cancelar no", "nNc", ".S..C-.", "insert", fresh, 0, 1},
            {"novo, cancelar yes", "nyc", "N.A..-.", "closed", idle, 0, 1},
            {"alterar", "a", ".S.EC-L", "browse", change, 0, 0},
            {"alterar, typed", "at", ".S.EC-L", "edit", change, 0, 0},
            {"alterar, typed, salvar", "ats", "N.A..-.", "closed", idle, 0, 0},
            {"alterar, salvar unchanged: error", "as", ".S.EC-L", "browse", change, 0, 1},
            {"alterar, salvar unchanged, cancelar yes", "asyc", "N.A..-.", "closed", idle, 0, 2},
            {"alterar, excluir no", "aNe", ".S.EC-L", "browse", change, 0, 1},
            {"alterar, excluir yes", "aye", "N.A..-.", "closed", idle, -1, 2},
            {"alterar, typed, cancelar yes", "atyc", "N.A..-.", "closed", idle, 0, 1},
            {"saved, novo again", "nfsn", ".S..C-.", "insert", fresh, 1, 0},
            {"saved, alterar again", "nfsa", ".S.EC-L", "browse", change, 1, 0},
        };
        // Crosses the three registers with the 16 cases into 48 rows, named like "users: novo". A
        // new register or case therefore needs only one entry, but every case must hold for every
        // register.
        for (const QString& form : registers().keys())
            for (const Case& c : cases)
                QTest::newRow(qPrintable(form + ": " + c.name))
                    << form << c.steps << c.buttons << c.table << c.mode << c.rowsAdded
                    << c.messages;
    }
    void states()
    {
        QFETCH(QString, form);
        QFETCH(QString, steps);
        const Register r = registers().value(form);
        m_form = r.open();
        m_form->show();
        m_form->activateWindow();
        // The steps type into boxes and move the focus, which needs the form to be the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        // Counted after opening and before the first step, so only the steps make the difference.
        const int before = countRows(m_db->connection(), r.table);
        for (const QChar s : steps) {
            switch (s.toLatin1()) {
            case 'n':
                m_form->BdcNovo->click();
                break;
            case 'f':
                r.fill(m_form);
                break;
            case 's':
                m_form->BdcSalvar->click();
                break;
            case 'a':
                m_form->BdcAlterar->click();
                break;
            case 't':
                r.touch(m_form);
                break;
            case 'e':
                m_form->BdcExcluir->click();
                break;
            case 'c':
                m_form->BdcCancelar->click();
                break;
            case 'y':
                // Shows nothing by itself: the answer waits for the question raised by a later
                // step.
                m_seam->queueAnswer(true);
                break;
            case 'N':
                m_seam->queueAnswer(false);
                break;
            }
        }
        // QTEST compares with the named column of the current row. The checks come after the last
        // step only, so a state passed through on the way needs a case of its own.
        QTEST(buttonPattern(*m_form), "buttons");
        QTEST(QString(stateName(m_form->editingTable()->state())), "table");
        QTEST(int(m_form->mode()), "mode");
        // With two rows to start from, "nfs" gives 3 - 2 = 1 and "aye" gives 1 - 2 = -1.
        QTEST(countRows(m_db->connection(), r.table) - before, "rowsAdded");
        QTEST(int(m_seam->count()), "messages");
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
    // A guarded pointer, not an owner: it turns null when the form is destroyed, which cleanup()
    // relies on.
    QPointer<RegisterForm> m_form;
    QString m_hash;
};

QTEST_MAIN(TstRegisterStates)
#include "tst_register_states.moc"
