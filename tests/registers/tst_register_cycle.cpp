// The shared editing cycle on a small register over the service-type table (real SQLite
// file, real widgets): buttons and locator after every step, the insufficient-data refusal,
// "&Alterar" on the first row, a change posted by the locator, the not-editing error and
// its recovery, "&Excluir" with no rows, the questions answered No and Yes, and Esc.
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "MessageTable.h"
#include "RegisterTestSupport.h"
#include "TestDatabase.h"
#include "app/UntQuirn.h"
#include "controls/DbEdit.h"
#include "controls/FormRef.h"
#include "controls/MessageBox.h"
#include "data/ProcessConnection.h"
#include "registers/RegisterForm.h"

using namespace varko;
using namespace varko::test;

namespace {

// The smallest register: a code box, a description box required before saving, and a
// warranty box that is not.
class TinyRegister : public RegisterForm
{
public:
    TinyRegister()
    {
        Tb = new Table(Conect(), "TBL_Servicos_Tipos", this);
        Tb->addField("Cod_Servico").setReadOnly(true).setDisplayFormat("00000");
        Tb->addField("Descricao");
        Tb->addField("Temp_Garantia");
        Tb->setIndexFieldNames("Descricao");
        Ds = new DataSource(Tb, this);
        auto* lay = new QVBoxLayout(body());
        for (DbEdit** e : {&TxtCod, &TxtDesc, &TxtGar}) {
            *e = new DbEdit(body());
            (*e)->setDataSource(Ds);
            lay->addWidget(*e);
        }
        TxtCod->setDataField("Cod_Servico");
        TxtDesc->setDataField("Descricao");
        TxtGar->setDataField("Temp_Garantia");
        bindCycle({Tb, Ds, TxtCod, "TxtLoc", "Localizar", "Descricao"});
        enterMovesFocus({TxtCod, TxtDesc, TxtGar});
    }

    Table* Tb;
    DataSource* Ds;
    DbEdit* TxtCod;
    DbEdit* TxtDesc;
    DbEdit* TxtGar;
    int afterCount = 0;

protected:
    QWidget* firstField() const override { return TxtDesc; }
    QList<QWidget*> requiredControls() const override { return {TxtDesc}; }
    QString insufficientDataMessage() const override { return "Faltam dados"; }
    QWidget* focusAfterRefusal() const override { return TxtGar; }
    void afterSaveOrDelete() override { ++afterCount; }
    void locatorLeft() override { ++s_locatorLeaves; }

public:
    // Static: counted even when the form is gone.
    static inline int s_locatorLeaves = 0;
};

QPointer<TinyRegister> FrmTiny;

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
    return "?";
}

} // namespace

class TstRegisterCycle : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        for (const char* d : {"LIMPEZA", "FORMATAÇÃO", "BACKUP"})
            m_db->connection().exec("INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", "
                                    "\"Temp_Garantia\") VALUES (?, '1 mês')",
                                    {QString::fromUtf8(d)});
        FrmInicial = new TFrmInicial(m_db->url());
        m_seam = std::make_unique<msg::testing::Seam>();
        createForm(FrmTiny);
        FrmTiny->show();
        FrmTiny->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmTiny));
    }
    void cleanup()
    {
        if (FrmTiny)
            FrmTiny->close();
        QTRY_VERIFY(!FrmTiny);
        m_seam.reset();
        delete FrmInicial;
        m_db.reset();
    }

    // Steps, one letter each: n Novo, s Salvar, a Alterar, e Excluir, c Cancelar,
    // t type into the description, y/N queue Yes or No for the next question.
    void stateAfterSteps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("after");

        const int idle = int(RegisterForm::Mode::Idle), fresh = int(RegisterForm::Mode::New),
                  change = int(RegisterForm::Mode::Change);
        QTest::newRow("opened") << ""
                                << "N.A..-."
                                << "closed" << idle << 3 << 0;
        QTest::newRow("novo") << "n"
                              << ".S..C-."
                              << "insert" << fresh << 3 << 0;
        QTest::newRow("novo, salvar without data") << "ns"
                                                   << ".S..C-."
                                                   << "insert" << fresh << 3 << 0;
        QTest::newRow("novo, typed, salvar") << "nts"
                                             << "N.A..-."
                                             << "closed" << idle << 4 << 1;
        QTest::newRow("novo, cancelar no") << "nNc"
                                           << ".S..C-."
                                           << "insert" << fresh << 3 << 0;
        QTest::newRow("novo, cancelar yes") << "nyc"
                                            << "N.A..-."
                                            << "closed" << idle << 3 << 0;
        QTest::newRow("alterar") << "a"
                                 << ".S.EC-L"
                                 << "browse" << change << 3 << 0;
        QTest::newRow("alterar, typed") << "at"
                                        << ".S.EC-L"
                                        << "edit" << change << 3 << 0;
        QTest::newRow("alterar, typed, salvar") << "ats"
                                                << "N.A..-."
                                                << "closed" << idle << 3 << 1;
        QTest::newRow("alterar, salvar unchanged") << "as"
                                                   << ".S.EC-L"
                                                   << "browse" << change << 3 << 0;
        QTest::newRow("alterar, salvar unchanged, cancelar yes") << "asyc"
                                                                 << "N.A..-."
                                                                 << "closed" << idle << 3 << 0;
        QTest::newRow("alterar, excluir no") << "aNe"
                                             << ".S.EC-L"
                                             << "browse" << change << 3 << 0;
        QTest::newRow("alterar, excluir yes") << "aye"
                                              << "N.A..-."
                                              << "closed" << idle << 2 << 1;
        QTest::newRow("alterar, cancelar yes") << "ayc"
                                               << "N.A..-."
                                               << "closed" << idle << 3 << 0;
        QTest::newRow("salvar, then novo again") << "ntsn"
                                                 << ".S..C-."
                                                 << "insert" << fresh << 4 << 1;
        QTest::newRow("salvar, then alterar again") << "ntsa"
                                                    << ".S.EC-L"
                                                    << "browse" << change << 4 << 1;
    }
    void stateAfterSteps()
    {
        QFETCH(QString, steps);
        TinyRegister* f = FrmTiny;
        for (const QChar s : steps) {
            switch (s.toLatin1()) {
            case 'n':
                f->BdcNovo->click();
                break;
            case 's':
                f->BdcSalvar->click();
                break;
            case 'a':
                f->BdcAlterar->click();
                break;
            case 'e':
                f->BdcExcluir->click();
                break;
            case 'c':
                f->BdcCancelar->click();
                break;
            case 't':
                type(f->TxtDesc, "X");
                break;
            case 'y':
                m_seam->queueAnswer(true);
                break;
            case 'N':
                m_seam->queueAnswer(false);
                break;
            }
        }
        QTEST(buttonPattern(*f), "buttons");
        QTEST(QString(stateName(f->Tb->state())), "table");
        QTEST(int(f->mode()), "mode");
        QTEST(countRows(m_db->connection(), "TBL_Servicos_Tipos"), "rows");
        QTEST(f->afterCount, "after");
    }

    // A required control left empty: the form's message, the focus where the form says, and
    // the pending row stays to be completed.
    void salvarRefusesMissingData()
    {
        TinyRegister* f = FrmTiny;
        f->BdcNovo->click();
        QCOMPARE(QApplication::focusWidget(), f->TxtDesc);
        type(f->TxtGar, "3 MESES");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, msg::Kind::Information);
        QCOMPARE(m_seam->last().title, QString("Talvex Software"));
        QCOMPARE(m_seam->last().text, QString("Faltam dados"));
        QCOMPARE(QApplication::focusWidget(), f->TxtGar);
        QCOMPARE(f->Tb->state(), TableState::Insert);
        QCOMPARE(f->TxtGar->text(), QString("3 MESES"));
        type(f->TxtDesc, "REDE");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(columnValues(m_db->connection(), "TBL_Servicos_Tipos", "Descricao").last(),
                 QString("REDE"));
    }

    // The first "&Alterar" of an instance opens the list on the first row in the table's
    // order and shows it at once; the empty new row is never posted.
    void alterarShowsTheFirstRow()
    {
        TinyRegister* f = FrmTiny;
        f->BdcAlterar->click();
        QVERIFY(f->Locator->isDroppedDown());
        QCOMPARE(f->TxtDesc->text(), QString("BACKUP"));
        QCOMPARE(f->TxtCod->text(), QString("00003"));
        QCOMPARE(f->Tb->state(), TableState::Browse);
        QCOMPARE(f->Tb->rowCount(), 3);
        QCOMPARE(f->focusWidget(), f->Locator); // the list has the keys while it is open
        QCOMPARE(countRows(m_db->connection(), "TBL_Servicos_Tipos"), 3);
        QCOMPARE(m_seam->count(), 0);
    }

    // A change is written when the locator moves the current row, without "&Salvar"; a
    // second "&Alterar" in the instance opens on the entry chosen last.
    void locatorMovePostsTheChange()
    {
        TinyRegister* f = FrmTiny;
        f->BdcAlterar->click();
        QVERIFY(choose(f->Locator, "FORMATAÇÃO"));
        QCOMPARE(f->TxtCod->text(), QString("00002"));
        f->TxtGar->selectAll();
        type(f->TxtGar, "6 MESES");
        QCOMPARE(f->Tb->state(), TableState::Edit);
        QVERIFY(choose(f->Locator, "LIMPEZA"));
        QCOMPARE(f->Tb->state(), TableState::Browse);
        QCOMPARE(columnValues(m_db->connection(), "TBL_Servicos_Tipos", "Temp_Garantia"),
                 QStringList({"1 mês", "6 MESES", "1 mês"}));
        QCOMPARE(f->TxtDesc->text(), QString("LIMPEZA"));

        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        f->BdcAlterar->click();
        QCOMPARE(f->TxtDesc->text(), QString("LIMPEZA"));
    }

    // "&Salvar" on a chosen row that was not changed: the table layer's not-editing error;
    // the form stays in change mode and "&Cancelar" returns it to idle.
    void salvarUnchangedGivesTheNotEditingError()
    {
        TinyRegister* f = FrmTiny;
        f->BdcAlterar->click();
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, msg::Kind::Error);
        QVERIFY2(m_seam->last().text.contains("Dataset not in edit or insert mode"),
                 qPrintable(m_seam->last().text));
        QCOMPARE(f->mode(), RegisterForm::Mode::Change);
        QCOMPARE(buttonPattern(*f), QString(".S.EC-L"));
        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        QCOMPARE(m_seam->last(), messageBox("RegisterForm.BdcCancelarClick"));
        QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
        QCOMPARE(buttonPattern(*f), QString("N.A..-."));
    }

    // The deletion question concerns the row shown; No keeps it, Yes deletes it.
    void excluirAsksAndDeletes()
    {
        TinyRegister* f = FrmTiny;
        f->BdcAlterar->click();
        QVERIFY(choose(f->Locator, "FORMATAÇÃO"));
        m_seam->queueAnswer(false);
        f->BdcExcluir->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), messageBox("RegisterForm.BdcExcluirClick: question"));
        QCOMPARE(f->TxtDesc->text(), QString("FORMATAÇÃO"));
        QCOMPARE(countRows(m_db->connection(), "TBL_Servicos_Tipos"), 3);

        m_seam->queueAnswer(true);
        f->BdcExcluir->click();
        QCOMPARE(m_seam->count(), 3);
        QCOMPARE(m_seam->last(), messageBox("RegisterForm.BdcExcluirClick: deleted"));
        QCOMPARE(columnValues(m_db->connection(), "TBL_Servicos_Tipos", "Descricao"),
                 QStringList({"LIMPEZA", "BACKUP"}));
        QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
    }

    // A table without rows: nothing current after "&Alterar"; "&Excluir" says so and opens
    // the list again; typing starts a new row, which "&Salvar" adds.
    void emptyTable()
    {
        m_db->connection().exec("DELETE FROM \"TBL_Servicos_Tipos\"");
        TinyRegister* f = FrmTiny;
        f->BdcAlterar->click();
        QCOMPARE(f->TxtCod->text(), QString());
        QCOMPARE(f->TxtDesc->text(), QString());
        f->Locator->closeUp();
        f->BdcExcluir->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), messageBox("RegisterForm.BdcExcluirClick: no row shown"));
        QVERIFY(f->Locator->isDroppedDown());
        QCOMPARE(f->mode(), RegisterForm::Mode::Change);
        f->Locator->closeUp();
        type(f->TxtDesc, "NOVO");
        QCOMPARE(f->Tb->state(), TableState::Insert);
        f->BdcSalvar->click();
        QCOMPARE(columnValues(m_db->connection(), "TBL_Servicos_Tipos", "Descricao"),
                 QStringList({"NOVO"}));
    }

    // Esc closes the form in any mode; a pending row is discarded, not saved. Enter moves
    // to the next box.
    void escClosesAndDiscards()
    {
        TinyRegister* f = FrmTiny;
        QVERIFY(f->isWindow() && (f->windowFlags() & Qt::Tool) == Qt::Tool);
        f->BdcNovo->click();
        type(f->TxtDesc, "NÃO SALVAR");
        QTest::keyClick(f->TxtDesc, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->TxtGar);
        QTest::keyClick(f->TxtGar, Qt::Key_Escape);
        QTRY_VERIFY(!FrmTiny);
        QCOMPARE(countRows(m_db->connection(), "TBL_Servicos_Tipos"), 3);
        QCOMPARE(m_seam->count(), 0);
    }

    // A form destroyed while a control with a leave handler holds the focus: the focus-out
    // that the control sends as it goes runs no handler of the half-destroyed form.
    void destroyedWithFocusRunsNoLeaveHandler()
    {
        TinyRegister* f = FrmTiny;
        f->BdcAlterar->click(); // the locator is enabled while editing
        f->Locator->setFocus(Qt::TabFocusReason);
        QVERIFY(f->Locator->hasFocus());
        TinyRegister::s_locatorLeaves = 0;
        f->TxtDesc->setFocus(Qt::TabFocusReason);
        QCOMPARE(TinyRegister::s_locatorLeaves, 1);
        f->Locator->setFocus(Qt::TabFocusReason);
        QVERIFY(f->Locator->hasFocus());
        delete f;
        QCOMPARE(TinyRegister::s_locatorLeaves, 1);
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
};

QTEST_MAIN(TstRegisterCycle)
#include "tst_register_cycle.moc"
