// The client register as real widgets on a real SQLite file: its pages, cases, keys and
// tab order, the person/company layout and its triggers, the masks, the presets of
// "&Novo", the locator, the mail and site buttons, and the editing cycle step by step.
#include "MessageTable.h"
#include "RegisterTestSupport.h"
#include "TestDatabase.h"

#include "app/UntPrincipal.h"
#include "app/UntQuirn.h"
#include "controls/DesktopServices.h"
#include "controls/FormRef.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "registers/UntCadCliente.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <map>

using namespace varko;
using msg::Kind;
using Mode = RegisterForm::Mode;

namespace {

const QDateTime kNow(QDate(2026, 12, 22), QTime(15, 30), Qt::UTC);
const QString kNotEditing = "Dataset not in edit or insert mode";

using Columns = std::map<QString, QString>;

int addClient(Connection& c, const Columns& cols)
{
    QStringList names, marks;
    QVariantList values;
    for (const auto& [name, value] : cols) {
        names << QString("\"%1\"").arg(name);
        marks << "?";
        values << value;
    }
    c.exec(QString("INSERT INTO \"TbCliente\" (%1) VALUES (%2)")
               .arg(names.join(", "), marks.join(", ")),
           values);
    Rows q = c.select("SELECT max(\"Codigo_Cliente\") FROM \"TbCliente\"");
    q.next();
    return q.value(0).toInt();
}

int clientCount(Connection& c)
{
    Rows q = c.select("SELECT count(*) FROM \"TbCliente\"");
    q.next();
    return q.value(0).toInt();
}

QVariant stored(Connection& c, int code, const QString& column)
{
    Rows q = c.select(
        QString("SELECT \"%1\" FROM \"TbCliente\" WHERE \"Codigo_Cliente\" = ?").arg(column),
        {code});
    return q.next() ? q.value(0) : QVariant(QString("<no row>"));
}

QVariant storedByName(Connection& c, const QString& name, const QString& column)
{
    Rows q = c.select(
        QString("SELECT \"%1\" FROM \"TbCliente\" WHERE \"Razao_Social\" = ?").arg(column), {name});
    return q.next() ? q.value(0) : QVariant(QString("<no row>"));
}

// Types into a box as the user does: the focus goes there, the text is replaced.
void typeInto(QWidget* box, const QString& text)
{
    box->setFocus(Qt::TabFocusReason);
    auto* combo = qobject_cast<QComboBox*>(box);
    if (auto* e = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(box)) {
        e->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        e->setCursorPosition(0);
    }
    test::type(box, text);
}

// Clicks the entry at `row` of the locator's open list.
void clickEntry(DbLookupComboBox* locator, int row)
{
    if (!locator->isDroppedDown())
        locator->dropDown();
    QListView* list = locator->listView();
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Which of the person/company layouts the form shows.
QString layoutOf(const TFrmCadCliente* f)
{
    const QWidget* page = f->DadosPessoais;
    auto shown = [page](const QWidget* w) { return w->isVisibleTo(page); };
    const bool companyBoxes = shown(f->TxtNomeFanCadCliente) && shown(f->TxtCNPJCadCliente) &&
                              shown(f->TxtIECadCliente) && shown(f->LblNomeFan) &&
                              shown(f->LblCNPJ) && shown(f->LblIE);
    const bool noCompanyBoxes = !shown(f->TxtNomeFanCadCliente) && !shown(f->TxtCNPJCadCliente) &&
                                !shown(f->TxtIECadCliente) && !shown(f->LblNomeFan) &&
                                !shown(f->LblCNPJ) && !shown(f->LblIE);
    const bool personBoxes = shown(f->TxtCPFCadCliente) && shown(f->TxtRGCadCliente) &&
                             shown(f->LblCPF) && shown(f->LblRG);
    const bool noPersonBoxes = !shown(f->TxtCPFCadCliente) && !shown(f->TxtRGCadCliente) &&
                               !shown(f->LblCPF) && !shown(f->LblRG);
    const bool birth = f->TxtDNascCadCliente->isEnabled() && f->LblDNasc->isEnabled();
    const bool noBirth = !f->TxtDNascCadCliente->isEnabled() && !f->LblDNasc->isEnabled();
    const QString rs = f->LblRS->text();
    if (companyBoxes && personBoxes && birth && rs == "Razão Social")
        return "initial";
    if (noCompanyBoxes && personBoxes && birth && rs == "Nome")
        return "person";
    if (companyBoxes && noPersonBoxes && noBirth && rs == "Razão Social")
        return "company";
    return QString("mixed (label %1)").arg(rs);
}

} // namespace

class TstCadCliente : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Clock::fix(kNow);
        m_db = std::make_unique<test::TestDatabase>(Engine::SQLite);
        FrmInicial = new TFrmInicial(m_db->url());
        m_seam = std::make_unique<msg::testing::Seam>();
        desktop::testing::record(&m_desktop);
    }
    void cleanup()
    {
        desktop::testing::record(nullptr);
        m_desktop = {};
        m_seam.reset();
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != FrmInicial && !w->parentWidget())
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        delete FrmInicial;
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    // ---------------------------------------------------------------------------------
    // The form as it opens

    void opensIdleWithEveryBoxOfTheLayout()
    {
        TFrmCadCliente* f = open();
        QCOMPARE(f->windowTitle(), "...::: VARKO - Cadastro de Clientes :::...");
        QVERIFY(f->keyPreview());
        QCOMPARE(f->PageControl1->count(), 2);
        QCOMPARE(f->PageControl1->tabText(0), "Dados Pessoais");
        QCOMPARE(f->PageControl1->tabText(1), "Dados de Endereço");
        QCOMPARE(f->PageControl1->currentWidget(), f->DadosPessoais);
        QCOMPARE(f->LblLocalizar->text(), "Localizar Cliente");
        QCOMPARE(f->TxtLocCliente->objectName(), "TxtLocCliente");
        QCOMPARE(layoutOf(f), "initial");
        QCOMPARE(test::buttonPattern(*f), QString("N.A..-."));
        QCOMPARE(f->mode(), Mode::Idle);
        QVERIFY(!f->TbCadCliente->active());
        QCOMPARE(f->TxtLocTipoCadCliente->count(), 2);
        QCOMPARE(f->TxtLocTipoCadCliente->itemText(0), "PESSOA FÍSICA");
        QCOMPARE(f->TxtLocTipoCadCliente->itemText(1), "PESSOA JURÍDICA");
        QCOMPARE(f->BdcEMail->text(), "&Enviar");
        QCOMPARE(f->BdcSite->text(), "Abrir");
        // No mask but the postal code's until a handler sets one.
        for (const char* c : {"Data_Nascimento", "CPF", "RG", "CGC"})
            QCOMPARE(f->TbCadCliente->fieldByName(c).editMask(), QString());
        QCOMPARE(f->TbCadCliente->fieldByName("CEP").editMask(), "00000\\-9999;1;_");
    }

    void stateListHoldsTwentySixCodes()
    {
        TFrmCadCliente* f = open();
        QStringList items;
        for (int i = 0; i < f->TxtLocUFCadCliente->count(); ++i)
            items << f->TxtLocUFCadCliente->itemText(i);
        QCOMPARE(items, QStringList({"AC", "AL", "AM", "BA", "CE", "DF", "ES", "GO", "MA",
                                     "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR", "RJ",
                                     "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"}));
    }

    // Letters typed into each box become capitals or small letters as the box says.
    void typedLettersTakeTheCaseOfTheBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("secondPage");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* box, const char* column, bool second, const char* typed,
                      const char* expected) {
            QTest::newRow(box) << QString(box) << QString(column) << second
                               << QString::fromUtf8(typed) << QString::fromUtf8(expected);
        };
        row("TxtLocTipoCadCliente", "PF_PJ", false, "outro tipo", "OUTRO TIPO");
        row("TxtRSCadCliente", "Razao_Social", false, "josé da silva", "JOSÉ DA SILVA");
        row("TxtNomeFanCadCliente", "Nome", false, "Loja Ágil", "LOJA ÁGIL");
        // A CNPJ of the Receita Federal's example; the CPF takes no letters (taxpayerNumbersTyped).
        row("TxtCNPJCadCliente", "CGC", false, "12abc34501de35", "12ABC34501DE35");
        row("TxtIECadCliente", "IE", false, "ie-1a", "IE-1A");
        row("TxtRGCadCliente", "RG", false, "ssp-pe", "SSP-PE");
        row("TxtOBSCadCliente", "Obs", false, "Cliente Antigo", "Cliente Antigo");
        row("TxtEndCadCliente", "Endereco", true, "rua da aurora, 10", "RUA DA AURORA, 10");
        row("TxtCidadeCadCliente", "Cidade", true, "recife", "RECIFE");
        row("TxtLocUFCadCliente", "UF", true, "pe", "PE");
        row("TxtFoneCadCliente", "Fone", true, "81 ramal b", "81 RAMAL B");
        row("TxtFaxCadCliente", "Fax", true, "fax a", "FAX A");
        row("TxtEMailCadCliente", "E_Mail", true, "Ana@Loja.COM", "ana@loja.com");
        row("TxtSiteCadCliente", "Site", true, "WWW.Loja.com", "www.loja.com");
    }
    void typedLettersTakeTheCaseOfTheBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, column);
        QFETCH(bool, secondPage);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        if (secondPage)
            f->PageControl1->setCurrentWidget(f->DadosEndereco);
        auto* w = f->findChild<QWidget*>(box);
        QVERIFY(w);
        typeInto(w, typed);
        // Leaving the box writes its text.
        QWidget* other =
            secondPage ? (w == f->TxtEndCadCliente ? f->TxtCidadeCadCliente : f->TxtEndCadCliente)
                       : f->TxtCodCadCliente;
        other->setFocus();
        QVERIFY(other->hasFocus());
        QCOMPARE(f->TbCadCliente->fieldByName(column).asString(), expected);
    }

    // ---------------------------------------------------------------------------------
    // Keys and tab order

    // Enter walks the tab order of the shown page; hidden and disabled controls are passed
    // over; from the memo it goes to the locator when enabled, else the first enabled
    // button; the site box keeps Enter.
    void enterFollowsTheTabOrder_data()
    {
        QTest::addColumn<QString>("kind"); // layout applied first ("" none)
        QTest::addColumn<bool>("change");  // change mode instead of new mode
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("path");
        const QStringList wholePage{
            "TxtDCadCliente",       "TxtLocTipoCadCliente", "TxtDNascCadCliente", "TxtRSCadCliente",
            "TxtNomeFanCadCliente", "TxtCNPJCadCliente",    "TxtCPFCadCliente",   "TxtIECadCliente",
            "TxtRGCadCliente",      "TxtOBSCadCliente"};
        QTest::newRow("new mode, whole page")
            << QString() << false << "TxtCodCadCliente" << (wholePage + QStringList{"BdcSalvar"});
        QTest::newRow("change mode, whole page") << QString() << true << "TxtCodCadCliente"
                                                 << (wholePage + QStringList{"TxtLocCliente"});
        QTest::newRow("person") << "PESSOA FÍSICA" << false << "TxtLocTipoCadCliente"
                                << QStringList{"TxtDNascCadCliente", "TxtRSCadCliente",
                                               "TxtCPFCadCliente",   "TxtRGCadCliente",
                                               "TxtOBSCadCliente",   "BdcSalvar"};
        QTest::newRow("company") << "PESSOA JURÍDICA" << false << "TxtLocTipoCadCliente"
                                 << QStringList{"TxtRSCadCliente",   "TxtNomeFanCadCliente",
                                                "TxtCNPJCadCliente", "TxtIECadCliente",
                                                "TxtOBSCadCliente",  "BdcSalvar"};
        QTest::newRow("address page")
            << QString() << false << "TxtEndCadCliente"
            << QStringList{"TxtCidadeCadCliente", "TxtCEPCadCliente", "TxtLocUFCadCliente",
                           "TxtFoneCadCliente",   "TxtFaxCadCliente", "TxtEMailCadCliente",
                           "TxtSiteCadCliente",   "TxtSiteCadCliente"};
    }
    void enterFollowsTheTabOrder()
    {
        QFETCH(QString, kind);
        QFETCH(bool, change);
        QFETCH(QString, start);
        QFETCH(QStringList, path);
        TFrmCadCliente* f = open();
        if (change) {
            addClient(m_db->connection(), {{"Razao_Social", "ANA"}, {"Nome", "A"}});
            f->BdcAlterar->click();
            f->TxtLocCliente->closeUp();
        } else {
            f->BdcNovo->click();
        }
        if (!kind.isEmpty())
            chooseKind(f, kind);
        auto* from = f->findChild<QWidget*>(start);
        if (f->DadosEndereco->isAncestorOf(from))
            f->PageControl1->setCurrentWidget(f->DadosEndereco);
        from->setFocus(Qt::TabFocusReason);
        QVERIFY(from->hasFocus());
        QStringList walked;
        for (qsizetype i = 0; i < path.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QWidget* now = QApplication::focusWidget();
            // The part of a compound control stands for the control.
            while (now && now->parentWidget() && now->parentWidget()->focusProxy() == now)
                now = now->parentWidget();
            walked << (now ? now->objectName() : QString("<none>"));
        }
        QCOMPARE(walked, path);
        QVERIFY(!f->TxtOBSCadCliente->toPlainText().contains('\n'));
    }

    // ---------------------------------------------------------------------------------
    // Presets of "&Novo"

    void novoShowsTheFirstPageWithTodaysDate()
    {
        TFrmCadCliente* f = open();
        f->PageControl1->setCurrentWidget(f->DadosEndereco);
        f->BdcNovo->click();
        QCOMPARE(f->PageControl1->currentWidget(), f->DadosPessoais);
        QCOMPARE(f->TbCadCliente->state(), TableState::Insert);
        QCOMPARE(f->TxtDCadCliente->text(), "22/12/2026");
        QCOMPARE(f->TbCadCliente->fieldByName("Data_Cad").asDateTime(),
                 QDateTime(QDate(2026, 12, 22), QTime(0, 0), Qt::UTC));
        QVERIFY(f->TxtLocTipoCadCliente->hasFocus());
        QVERIFY(!f->TxtLocTipoCadCliente->view()->isVisible());
        QCOMPARE(f->TbCadCliente->fieldByName("Data_Nascimento").editMask(), "!##\\/##\\/##;1;_");
        QCOMPARE(f->TxtCodCadCliente->text(), QString());

        typeInto(f->TxtRSCadCliente, "ana");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        const QDateTime cad = storedByName(m_db->connection(), "ANA", "Data_Cad").toDateTime();
        QCOMPARE(cad.date(), QDate(2026, 12, 22));
        QCOMPARE(cad.time(), QTime(0, 0));
    }

    // ---------------------------------------------------------------------------------
    // The person/company layout

    // Both triggers of the kind list; any other text, the empty one included, changes
    // nothing, whichever layout was shown before.
    void kindLayout_data()
    {
        QTest::addColumn<QString>("before"); // kind chosen first ("" none)
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("typed"); // typed and left, or chosen from the list
        QTest::addColumn<QString>("layout");
        const QString pf = "PESSOA FÍSICA", pj = "PESSOA JURÍDICA";
        QTest::newRow("person chosen") << QString() << pf << false << "person";
        QTest::newRow("company chosen") << QString() << pj << false << "company";
        QTest::newRow("person to company") << pf << pj << false << "company";
        QTest::newRow("company to person") << pj << pf << false << "person";
        QTest::newRow("person typed") << QString() << pf << true << "person";
        QTest::newRow("company typed in small letters")
            << QString() << "pessoa jurídica" << true << "company";
        QTest::newRow("other text") << QString() << "PESSOA" << true << "initial";
        QTest::newRow("other text after person") << pf << "EMPRESA" << true << "person";
        QTest::newRow("empty after company") << pj << QString() << true << "company";
        QTest::newRow("without accent") << pj << "PESSOA FISICA" << true << "company";
    }
    void kindLayout()
    {
        QFETCH(QString, before);
        QFETCH(QString, kind);
        QFETCH(bool, typed);
        QFETCH(QString, layout);
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        if (!before.isEmpty())
            chooseKind(f, before);
        if (typed) {
            typeInto(f->TxtLocTipoCadCliente, kind);
            f->TxtRSCadCliente->setFocus(); // leaving the list
        } else {
            chooseKind(f, kind);
        }
        QCOMPARE(layoutOf(f), layout);
        QCOMPARE(f->TbCadCliente->fieldByName("PF_PJ").asString(), kind.toUpper());
    }

    // The layout changes what is shown, never what the row holds: the company's numbers
    // typed before switching to a person are saved with the row.
    void hiddenValuesAreKeptAndSaved()
    {
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        chooseKind(f, "PESSOA JURÍDICA");
        typeInto(f->TxtRSCadCliente, "loja ltda");
        typeInto(f->TxtNomeFanCadCliente, "loja");
        typeInto(f->TxtCNPJCadCliente, "12345678000195");
        typeInto(f->TxtIECadCliente, "0123");
        chooseKind(f, "PESSOA FÍSICA");
        QVERIFY(!f->TxtCNPJCadCliente->isVisibleTo(f->DadosPessoais));
        typeInto(f->TxtCPFCadCliente, "12345678909");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        Connection& c = m_db->connection();
        QCOMPARE(storedByName(c, "LOJA LTDA", "PF_PJ").toString(), "PESSOA FÍSICA");
        QCOMPARE(storedByName(c, "LOJA LTDA", "CGC").toString(), "12.345.678/0001-95");
        QCOMPARE(storedByName(c, "LOJA LTDA", "IE").toString(), "0123");
        QCOMPARE(storedByName(c, "LOJA LTDA", "Nome").toString(), "LOJA");
        QCOMPARE(storedByName(c, "LOJA LTDA", "CPF").toString(), "123.456.789-09");
        // Saving leaves the layout as it was.
        QCOMPARE(layoutOf(f), "person");
    }

    // ---------------------------------------------------------------------------------
    // Masks

    void masksStoreTheirLiterals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("stored");
        const QString pf = "PESSOA FÍSICA", pj = "PESSOA JURÍDICA";
        QTest::newRow("CPF") << pf << "TxtCPFCadCliente"
                             << "CPF"
                             << "12345678909"
                             << "123.456.789-09" << QVariant("123.456.789-09");
        QTest::newRow("CNPJ") << pj << "TxtCNPJCadCliente"
                              << "CGC"
                              << "12345678000195"
                              << "12.345.678/0001-95" << QVariant("12.345.678/0001-95");
        QTest::newRow("CNPJ with letters")
            << pj << "TxtCNPJCadCliente"
            << "CGC"
            << "12abc34501de35"
            << "12.ABC.345/01DE-35" << QVariant("12.ABC.345/01DE-35");
        QTest::newRow("CEP") << QString() << "TxtCEPCadCliente"
                             << "CEP"
                             << "50030230"
                             << "50030-230_" << QVariant("50030-230 ");
        QTest::newRow("CEP, all places") << QString() << "TxtCEPCadCliente"
                                         << "CEP"
                                         << "500302301"
                                         << "50030-2301" << QVariant("50030-2301");
        QTest::newRow("birth date")
            << pf << "TxtDNascCadCliente"
            << "Data_Nascimento"
            << "010290"
            << "01/02/90" << QVariant(QDateTime(QDate(1990, 2, 1), QTime(0, 0), Qt::UTC));
    }
    void masksStoreTheirLiterals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QVariant, stored);
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        if (!kind.isEmpty())
            chooseKind(f, kind);
        auto* w = f->findChild<DbEdit*>(box);
        if (f->DadosEndereco->isAncestorOf(w))
            f->PageControl1->setCurrentWidget(f->DadosEndereco);
        typeInto(w, typed);
        QCOMPARE(w->displayText(), shown);
        typeInto(f->TxtRSCadCliente, "ana");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        QVariant v = storedByName(m_db->connection(), "ANA", column);
        if (stored.typeId() == QMetaType::QDateTime) {
            QCOMPARE(v.toDateTime().date(), stored.toDateTime().date());
        } else {
            QCOMPARE(v.toString(), stored.toString());
        }
    }

    // An idle masked box with nothing in it shows nothing; with the focus it shows the
    // mask's places, and it shows a stored value through the mask when idle too.
    void idleEmptyMaskedBoxShowsNothing()
    {
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        f->PageControl1->setCurrentWidget(f->DadosEndereco);
        DbEdit* cep = f->TxtCEPCadCliente;
        QVERIFY(!cep->hasFocus());
        QCOMPARE(cep->displayText(), QString());
        QCOMPARE(cep->inputMask(), QString());
        cep->setFocus();
        QVERIFY(cep->hasFocus());
        QCOMPARE(cep->displayText(), QString("_____-____"));
        f->TxtRSCadCliente->setFocus(); // left without typing
        QCOMPARE(cep->displayText(), QString());
        cep->setFocus();
        typeInto(cep, "50030230");
        f->TxtRSCadCliente->setFocus();
        QCOMPARE(cep->displayText(), QString("50030-230_"));
    }

    // A mask set at run time stays on its column until the form closes: the birth date is
    // masked only after the first "&Novo", the CPF and CNPJ boxes only after a layout was
    // applied, the RG box never; a new form instance starts without them.
    void masksLastForTheFormInstance()
    {
        Connection& c = m_db->connection();
        addClient(c, {{"Razao_Social", "ANA"},
                      {"Nome", "A"},
                      {"CPF", "111.222.333-44"},
                      {"Data_Nascimento", "1990-02-01 00:00:00"}});
        TFrmCadCliente* f = open();
        Table* t = f->TbCadCliente;
        f->BdcAlterar->click();
        QCOMPARE(t->fieldByName("Data_Nascimento").editMask(), QString());
        QCOMPARE(f->TxtCPFCadCliente->text(), "111.222.333-44");
        f->TxtLocCliente->closeUp();
        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        f->BdcNovo->click();
        chooseKind(f, "PESSOA FÍSICA");
        chooseKind(f, "PESSOA JURÍDICA");
        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        QCOMPARE(f->mode(), Mode::Idle);
        f->BdcAlterar->click();
        for (const char* col : {"Data_Nascimento", "CPF", "CGC"})
            QVERIFY2(!t->fieldByName(col).editMask().isEmpty(), col);
        QCOMPARE(t->fieldByName("RG").editMask(), QString()); // the RG box has none
        // The stored value shows through the mask.
        QCOMPARE(f->TxtCPFCadCliente->displayText(), "111.222.333-44");
        QCOMPARE(f->TxtRGCadCliente->displayText(), QString()); // empty and idle
        // A stored birth date must show in the six places of its mask.
        QCOMPARE(f->TxtDNascCadCliente->displayText(), QString("01/02/90"));

        f->close();
        TFrmCadCliente* g = open();
        QVERIFY(g != f);
        for (const char* col : {"Data_Nascimento", "CPF", "RG", "CGC"})
            QCOMPARE(g->TbCadCliente->fieldByName(col).editMask(), QString());
    }

    // The birth-date box shows a two-digit year. Nobody is born in the future: a two-digit
    // year is the latest such date not after today, and a year left as shown keeps the
    // stored century (a client born in 1925, retyping only the day, stays in 1925).
    void birthDateTwoDigitYears_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date"); // invalid: refused, the stored date kept

        QTest::newRow("day retyped, 1940 kept") << "1940-05-15T00:00:00.000"
                                                << "160540" << QDate(1940, 5, 16);
        QTest::newRow("day retyped, 1925 kept") << "1925-03-01T00:00:00.000"
                                                << "020325" << QDate(1925, 3, 2);
        QTest::newRow("first birth date, before 1947") << ""
                                                       << "150540" << QDate(1940, 5, 15);
        QTest::newRow("later this year: last century") << ""
                                                       << "251226" << QDate(1926, 12, 25);
        QTest::newRow("kept century in the future") << "2026-01-05T00:00:00.000"
                                                    << "251226" << QDate();
    }
    void birthDateTwoDigitYears()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        Columns cols{{"Razao_Social", "ANA"}, {"Data_Cad", "2026-01-05"}};
        if (!stored.isEmpty())
            cols["Data_Nascimento"] = stored;
        const int code = addClient(m_db->connection(), cols);
        TFrmCadCliente* f = open();
        f->BdcNovo->click(); // the birth-date box has its mask from here on
        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        f->BdcAlterar->click();
        f->TxtLocCliente->closeUp();
        typeInto(f->TxtDNascCadCliente, typed);
        const int before = m_seam->count();
        f->BdcSalvar->click();
        const QVariant v = ::stored(m_db->connection(), code, "Data_Nascimento");
        if (date.isValid()) {
            QCOMPARE(m_seam->count(), before);
            QCOMPARE(v.toDateTime().date(), date);
        } else {
            QCOMPARE(m_seam->count(), before + 1);
            QCOMPARE(m_seam->last().kind, Kind::Error);
            QVERIFY2(m_seam->last().text.contains("data futura"), qPrintable(m_seam->last().text));
            QCOMPARE(v.toString(), stored);
        }
    }

    // ---------------------------------------------------------------------------------
    // Taxpayer numbers

    // A CPF or CNPJ typed into its box, as the attendant types it: a valid one is stored as
    // typed; one whose check digits do not agree, a repeated character, a shorter one or a
    // letter where a digit goes is refused when the box is left and again on "&Salvar", with
    // the message naming it, the text kept in the box, and nothing stored. The numbers were
    // checked by computing their digits with the Receita Federal's rule (modulo 11; for the
    // CNPJ each character is worth its code minus 48).
    void taxpayerNumbersTyped_data()
    {
        QTest::addColumn<QString>("kind"); // the layout applied first ("" none: no mask)
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the box's text after leaving it
        QTest::addColumn<bool>("valid");
        const QString pf = "PESSOA FÍSICA", pj = "PESSOA JURÍDICA";
        const QString cpf = "TxtCPFCadCliente", cnpj = "TxtCNPJCadCliente";
        auto row = [](const char* name, const QString& kind, const QString& box, const char* typed,
                      const char* shown, bool valid) {
            QTest::newRow(name) << kind << box << QString(typed) << QString(shown) << valid;
        };
        // The example the Receita Federal published with the alphanumeric CNPJ (Nota Técnica
        // conjunta COCAD/SUARA/RFB nº 49/2024, and SERPRO's manual of its check digits).
        row("CNPJ, Receita Federal's example", pj, cnpj, "12abc34501de35", "12.ABC.345/01DE-35",
            true);
        row("CNPJ, numeric", pj, cnpj, "12345678000195", "12.345.678/0001-95", true);
        row("CNPJ, numeric, another", pj, cnpj, "11222333000181", "11.222.333/0001-81", true);
        row("CNPJ, with its punctuation", pj, cnpj, "12.abc.345/01de-35", "12.ABC.345/01DE-35",
            true);
        // Further alphanumeric ones, their digits computed by the same rule.
        row("CNPJ, letters in the root", pj, cnpj, "AB123CD4567811", "AB.123.CD4/5678-11", true);
        row("CNPJ, letters everywhere", pj, cnpj, "A1B2C3D4E5F668", "A1.B2C.3D4/E5F6-68", true);
        row("CNPJ, without mask", QString(), cnpj, "12.abc.345/01de-35", "12.ABC.345/01DE-35",
            true);
        row("CNPJ, first check digit wrong", pj, cnpj, "12ABC34501DE45", "12.ABC.345/01DE-45",
            false);
        row("CNPJ, second check digit wrong", pj, cnpj, "12ABC34501DE36", "12.ABC.345/01DE-36",
            false);
        row("CNPJ, two letters swapped", pj, cnpj, "12ABC34501ED35", "12.ABC.345/01ED-35", false);
        row("CNPJ, one letter off", pj, cnpj, "12ABD34501DE35", "12.ABD.345/01DE-35", false);
        row("CNPJ, numeric, digit wrong", pj, cnpj, "12345678000190", "12.345.678/0001-90", false);
        // Zeros carry agreeing digits; no CNPJ is issued so.
        row("CNPJ, zeros", pj, cnpj, "00000000000000", "00.000.000/0000-00", false);
        row("CNPJ, ones", pj, cnpj, "11111111111111", "11.111.111/1111-11", false);
        row("CNPJ, shorter", pj, cnpj, "12ABC34501DE3", "12.ABC.345/01DE-3_", false);
        // The mask takes no letter in the check digits.
        row("CNPJ, letters as check digits", pj, cnpj, "12ABC34501DEAB", "12.ABC.345/01DE-__",
            false);
        row("CNPJ, without mask, too long", QString(), cnpj, "12ABC34501DE350", "12ABC34501DE350",
            false);

        row("CPF", pf, cpf, "52998224725", "529.982.247-25", true);
        row("CPF, another", pf, cpf, "12345678909", "123.456.789-09", true);
        row("CPF, with its dots", pf, cpf, "111.444.77735", "111.444.777-35", true);
        // The place after the dash takes a sign: a dash typed there spoils the number.
        row("CPF, dash typed", pf, cpf, "111.444.777-35", "111.444.777--3", false);
        row("CPF, without mask", QString(), cpf, "529.982.247-25", "529.982.247-25", true);
        row("CPF, without mask or punctuation", QString(), cpf, "52998224725", "52998224725", true);
        row("CPF, first check digit wrong", pf, cpf, "52998224735", "529.982.247-35", false);
        row("CPF, second check digit wrong", pf, cpf, "52998224724", "529.982.247-24", false);
        row("CPF, two digits swapped", pf, cpf, "25998224725", "259.982.247-25", false);
        // Every repetition carries agreeing digits; none is a CPF.
        row("CPF, zeros", pf, cpf, "00000000000", "000.000.000-00", false);
        row("CPF, ones", pf, cpf, "11111111111", "111.111.111-11", false);
        row("CPF, nines", pf, cpf, "99999999999", "999.999.999-99", false);
        row("CPF, shorter", pf, cpf, "5299822472", "529.982.247-2_", false);
        row("CPF, a sign", pf, cpf, "-52998224725", "-52.998.224-72", false);
        // The box turns the letter into a capital; a CPF has none.
        row("CPF, without mask, a letter", QString(), cpf, "529.982.247-2x", "529.982.247-2X",
            false);
    }
    void taxpayerNumbersTyped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, valid);
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        if (!kind.isEmpty())
            chooseKind(f, kind);
        typeInto(f->TxtRSCadCliente, "cliente novo");
        auto* w = f->findChild<DbEdit*>(box);
        const QString column = w->dataField();
        const QString refusal = box == "TxtCPFCadCliente"
                                    ? "TFrmCadCliente.TxtCPFCadCliente: wrong CPF"
                                    : "TFrmCadCliente.TxtCNPJCadCliente: wrong CNPJ";
        typeInto(w, typed);
        f->TxtOBSCadCliente->setFocus(); // leaving the box
        Connection& c = m_db->connection();
        if (valid) {
            QCOMPARE(m_seam->count(), 0);
            QVERIFY(f->TxtOBSCadCliente->hasFocus());
            QCOMPARE(w->displayText(), shown);
            f->BdcSalvar->click();
            QCOMPARE(m_seam->count(), 0);
            QCOMPARE(f->mode(), Mode::Idle);
            QCOMPARE(storedByName(c, "CLIENTE NOVO", column).toString(), shown);
            return;
        }
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), test::messageBox(refusal));
        // The text stays for correction, and so does the focus.
        QTRY_VERIFY(w->hasFocus());
        QCOMPARE(w->displayText(), shown);
        QVERIFY(w->modified());
        QCOMPARE(f->TbCadCliente->fieldByName(column).asString(), QString());
        // "&Salvar" refuses it again; nothing is stored and the row can be corrected.
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 2);
        QCOMPARE(m_seam->last(), test::messageBox(refusal));
        QCOMPARE(f->mode(), Mode::New);
        QCOMPARE(f->TbCadCliente->state(), TableState::Insert);
        QCOMPARE(w->displayText(), shown);
        QCOMPARE(clientCount(c), 0);
        // Emptied, the box is allowed as before, and the row is saved without a number.
        typeInto(w, QString());
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 2);
        QCOMPARE(clientCount(c), 1);
        QCOMPARE(storedByName(c, "CLIENTE NOVO", column).toString(), QString());
    }

    // "&Salvar" by its Alt+letter straight from a box with a wrong number: the focus stays in
    // the box, and the one message is "&Salvar"'s; the row stays pending. With a number
    // another client holds, the warning, and the row is stored.
    void salvarByItsKeyFromTheBox()
    {
        addClient(m_db->connection(), {{"Razao_Social", "ANA MARIA"}, {"CPF", "529.982.247-25"}});
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        chooseKind(f, "PESSOA FÍSICA");
        typeInto(f->TxtRSCadCliente, "cliente novo");
        typeInto(f->TxtCPFCadCliente, "52998224735");
        QTest::keyClick(f->TxtCPFCadCliente, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), test::messageBox("TFrmCadCliente.TxtCPFCadCliente: wrong CPF"));
        QCOMPARE(f->mode(), Mode::New);
        QVERIFY(f->TxtCPFCadCliente->hasFocus());
        QCOMPARE(f->TxtCPFCadCliente->displayText(), "529.982.247-35");
        typeInto(f->TxtCPFCadCliente, "52998224725");
        QTest::keyClick(f->TxtCPFCadCliente, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(m_seam->count(), 2);
        QCOMPARE(m_seam->last(),
                 test::messageBox("TFrmCadCliente.TxtCPFCadClienteExit: held by ANA MARIA"));
        QCOMPARE(f->mode(), Mode::Idle);
        QCOMPARE(storedByName(m_db->connection(), "CLIENTE NOVO", "CPF").toString(),
                 "529.982.247-25");
    }

    // A stored number is never changed nor checked until it is typed again: a client of an
    // old database, with numbers whose digits do not agree, is changed in another column and
    // saved as it was; retyping the CPF with a wrong digit is refused, with a right one taken.
    void storedNumbersAreCheckedOnlyWhenTyped()
    {
        Connection& c = m_db->connection();
        const int code = addClient(c, {{"Razao_Social", "ANA"},
                                       {"Nome", "A"},
                                       {"Data_Cad", "2026-01-05"},
                                       {"PF_PJ", "PESSOA FÍSICA"},
                                       {"CPF", "111.222.333-44"},
                                       {"CGC", "12345678000190"},
                                       {"RG", "987.654.321-00"}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        clickEntry(f->TxtLocCliente, 0); // the person layout and its CPF mask
        QCOMPARE(f->TxtCPFCadCliente->displayText(), "111.222.333-44");
        f->PageControl1->setCurrentWidget(f->DadosEndereco);
        typeInto(f->TxtCidadeCadCliente, "olinda");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(stored(c, code, "Cidade").toString(), "OLINDA");
        QCOMPARE(stored(c, code, "CPF").toString(), "111.222.333-44");
        QCOMPARE(stored(c, code, "CGC").toString(), "12345678000190");
        QCOMPARE(stored(c, code, "RG").toString(), "987.654.321-00");

        f->BdcAlterar->click();
        f->TxtLocCliente->closeUp();
        f->activateWindow(); // the list's popup had it
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->PageControl1->setCurrentWidget(f->DadosPessoais);
        // Passing through the box without typing checks nothing.
        f->TxtCPFCadCliente->setFocus(Qt::TabFocusReason);
        f->TxtRGCadCliente->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_seam->count(), 0);
        typeInto(f->TxtCPFCadCliente, "11122233344");
        f->TxtRGCadCliente->setFocus();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), test::messageBox("TFrmCadCliente.TxtCPFCadCliente: wrong CPF"));
        QTRY_VERIFY(f->TxtCPFCadCliente->hasFocus());
        typeInto(f->TxtCPFCadCliente, "11144477735");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(stored(c, code, "CPF").toString(), "111.444.777-35");
        QCOMPARE(stored(c, code, "CGC").toString(), "12345678000190");
    }

    // The RG box has no mask: the São Paulo RG with its letter check digit and other states'
    // formats are stored as typed, in capitals, up to the column's 50 characters.
    void rgStoredAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("São Paulo, letter check digit") << "12.345.678-x"
                                                       << "12.345.678-X";
        QTest::newRow("Minas Gerais") << "mg-12.345.678"
                                      << "MG-12.345.678";
        QTest::newRow("Pernambuco, issuer") << "1.234.567 sds/pe"
                                            << "1.234.567 SDS/PE";
        QTest::newRow("longer than the column")
            << QString(60, QChar('7')) << QString(50, QChar('7'));
    }
    void rgStoredAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        chooseKind(f, "PESSOA FÍSICA");
        QCOMPARE(f->TxtRGCadCliente->inputMask(), QString());
        QCOMPARE(f->TxtRGCadCliente->maxLength(), 50);
        typeInto(f->TxtRSCadCliente, "ana");
        typeInto(f->TxtRGCadCliente, typed);
        f->TxtOBSCadCliente->setFocus();
        QCOMPARE(f->TxtRGCadCliente->displayText(), stored);
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(storedByName(m_db->connection(), "ANA", "RG").toString(), stored);
    }

    // A CPF or CNPJ another client holds, with or without punctuation, is pointed out by a
    // warning naming that client, once, when the box is left or, if it never was, on
    // "&Salvar"; the row is stored all the same. The client's own number is not pointed out.
    void heldNumberIsAWarning_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("held"); // as the other client's row holds it
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // stored for the new client
        QTest::addColumn<bool>("leave");       // the box is left before "&Salvar"
        QTest::addColumn<QString>("warning");
        const QString pf = "PESSOA FÍSICA", pj = "PESSOA JURÍDICA";
        const QString cpfHeld = "TFrmCadCliente.TxtCPFCadClienteExit: held by ANA MARIA";
        const QString cnpjHeld = "TFrmCadCliente.TxtCNPJCadClienteExit: held by BETA LTDA";
        QTest::newRow("CPF, box left") << pf << "CPF"
                                       << "ANA MARIA"
                                       << "52998224725"
                                       << "52998224725"
                                       << "529.982.247-25" << true << cpfHeld;
        QTest::newRow("CPF, Salvar from the box") << pf << "CPF"
                                                  << "ANA MARIA"
                                                  << "529.982.247-25"
                                                  << "52998224725"
                                                  << "529.982.247-25" << false << cpfHeld;
        QTest::newRow("CNPJ with letters, box left") << pj << "CGC"
                                                     << "BETA LTDA"
                                                     << "12abc34501de35"
                                                     << "12abc34501de35"
                                                     << "12.ABC.345/01DE-35" << true << cnpjHeld;
        QTest::newRow("CNPJ, Salvar from the box") << pj << "CGC"
                                                   << "BETA LTDA"
                                                   << "12.345.678/0001-95"
                                                   << "12345678000195"
                                                   << "12.345.678/0001-95" << false << cnpjHeld;
        QTest::newRow("CPF held by nobody") << pf << "CPF"
                                            << "ANA MARIA"
                                            << "111.444.777-35"
                                            << "52998224725"
                                            << "529.982.247-25" << true << QString();
    }
    void heldNumberIsAWarning()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QString, holder);
        QFETCH(QString, held);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(bool, leave);
        QFETCH(QString, warning);
        Connection& c = m_db->connection();
        QCOMPARE(addClient(c, {{"Razao_Social", holder}, {"Nome", "A"}, {column, held}}), 1);
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        chooseKind(f, kind);
        typeInto(f->TxtRSCadCliente, "cliente novo");
        DbEdit* box = column == "CPF" ? f->TxtCPFCadCliente : f->TxtCNPJCadCliente;
        typeInto(box, typed);
        if (leave) {
            f->TxtOBSCadCliente->setFocus();
            QCOMPARE(m_seam->count(), warning.isEmpty() ? 0 : 1);
        }
        f->BdcSalvar->click();
        if (warning.isEmpty()) {
            QCOMPARE(m_seam->count(), 0);
        } else {
            QCOMPARE(m_seam->count(), 1);
            QCOMPARE(m_seam->last(), test::messageBox(warning));
        }
        QCOMPARE(f->mode(), Mode::Idle);
        QCOMPARE(clientCount(c), 2);
        QCOMPARE(storedByName(c, "CLIENTE NOVO", column).toString(), expected);
        QCOMPARE(stored(c, 1, column).toString(), held);
        if (!warning.isEmpty())
            return;

        // The client's own number, typed again in change mode, is nobody else's.
        f->BdcAlterar->click();
        QVERIFY(test::choose(f->TxtLocCliente, "CLIENTE NOVO"));
        typeInto(box, typed);
        f->TxtOBSCadCliente->setFocus();
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(storedByName(c, "CLIENTE NOVO", column).toString(), expected);
    }

    // ---------------------------------------------------------------------------------
    // The locator

    // Choosing either of two clients of the same name makes the first of them, in the
    // table's order (trade name), current.
    void locatorChoosesTheFirstOfEqualNames()
    {
        Connection& c = m_db->connection();
        const int second =
            addClient(c, {{"Razao_Social", "JOSÉ"}, {"Nome", "B"}, {"Cidade", "OLINDA"}});
        const int first =
            addClient(c, {{"Razao_Social", "JOSÉ"}, {"Nome", "A"}, {"Cidade", "RECIFE"}});
        addClient(c, {{"Razao_Social", "ZECA"}, {"Nome", "C"}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        QCOMPARE(f->TxtLocCliente->listView()->model()->index(1, 0).data().toString(), "JOSÉ");
        clickEntry(f->TxtLocCliente, 1); // the entry of the second JOSÉ
        QCOMPARE(f->TbCadCliente->fieldByName("Codigo_Cliente").asInteger(), first);
        QCOMPARE(f->TxtCidadeCadCliente->text(), "RECIFE");
        clickEntry(f->TxtLocCliente, 2);
        clickEntry(f->TxtLocCliente, 0);
        QCOMPARE(f->TbCadCliente->fieldByName("Codigo_Cliente").asInteger(), first);
        QVERIFY(second != first);
    }

    // Right after "&Alterar" the first client shows but the layout waits; choosing an entry
    // and leaving the locator apply it; a client without a kind leaves it as it was.
    void locatorAppliesTheLayout()
    {
        Connection& c = m_db->connection();
        addClient(c, {{"Razao_Social", "ANA"}, {"Nome", "A"}, {"PF_PJ", "PESSOA FÍSICA"}});
        addClient(c, {{"Razao_Social", "BETA LTDA"}, {"Nome", "B"}, {"PF_PJ", "PESSOA JURÍDICA"}});
        addClient(c, {{"Razao_Social", "CAIO"}, {"Nome", "C"}});
        addClient(c, {{"Razao_Social", "DORA"}, {"Nome", "D"}, {"PF_PJ", "PESSOA FÍSICA"}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        QVERIFY(f->TxtLocCliente->isDroppedDown());
        QCOMPARE(f->TxtRSCadCliente->text(), "ANA");
        QCOMPARE(layoutOf(f), "initial");
        clickEntry(f->TxtLocCliente, 0);
        QCOMPARE(layoutOf(f), "person");
        clickEntry(f->TxtLocCliente, 1);
        QCOMPARE(f->TxtLocTipoCadCliente->text(), "PESSOA JURÍDICA");
        QCOMPARE(layoutOf(f), "company");
        clickEntry(f->TxtLocCliente, 2); // no kind
        QCOMPARE(f->TxtRSCadCliente->text(), "CAIO");
        QCOMPARE(layoutOf(f), "company");
        // Moving the highlight makes DORA current; leaving the locator applies her layout.
        f->TxtLocCliente->dropDown();
        QTest::keyClick(f->TxtLocCliente->listView(), Qt::Key_Down);
        QCOMPARE(f->TxtRSCadCliente->text(), "DORA");
        f->TxtLocCliente->closeUp();
        QCOMPARE(layoutOf(f), "company");
        f->TxtLocCliente->setFocus();
        QVERIFY(f->TxtLocCliente->hasFocus());
        f->TxtRSCadCliente->setFocus();
        QCOMPARE(layoutOf(f), "person");
        // Up while closed chooses the entry before the one chosen last.
        f->TxtLocCliente->setFocus();
        QTest::keyClick(f->TxtLocCliente, Qt::Key_Up);
        QCOMPARE(f->TxtRSCadCliente->text(), "BETA LTDA");
        QCOMPARE(layoutOf(f), "company");
    }

    // ---------------------------------------------------------------------------------
    // Mail and site

    void mailNeedsAnAddress()
    {
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        f->PageControl1->setCurrentWidget(f->DadosEndereco);
        f->TxtFoneCadCliente->setFocus();
        f->BdcEMail->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), test::messageBox("TFrmCadCliente.BdcEMailClick: no address"));
        QVERIFY(f->TxtEMailCadCliente->hasFocus());
        QVERIFY(m_desktop.urls.isEmpty());
    }

    // The typed address is the whole address: it can add no header to the message.
    void mailOpensAMessageToTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "ana@loja.com.br"
                               << "mailto:ana@loja.com.br";
        QTest::newRow("with a header") << "ana@loja.com.br?bcc=x@y.com"
                                       << "mailto:ana@loja.com.br%3Fbcc%3Dx@y.com";
    }
    void mailOpensAMessageToTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        addClient(m_db->connection(), {{"Razao_Social", "ANA"}, {"E_Mail", address}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        f->TxtLocCliente->closeUp();
        f->BdcEMail->click();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(m_desktop.urls.size(), 1);
        QCOMPARE(m_desktop.urls[0].toString(QUrl::FullyEncoded), url);
    }

    // Only web addresses open; an empty box still opens a blank browser window.
    void siteOpensABrowserWindow_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("empty") << QString() << QStringList{"about:blank"};
        QTest::newRow("no scheme") << "www.loja.com.br" << QStringList{"http://www.loja.com.br"};
        QTest::newRow("https") << "https://loja.com.br" << QStringList{"https://loja.com.br"};
        QTest::newRow("a file") << "file:///etc/passwd" << QStringList{};
    }
    void siteOpensABrowserWindow()
    {
        QFETCH(QString, site);
        QFETCH(QStringList, urls);
        addClient(m_db->connection(), {{"Razao_Social", "ANA"}, {"Site", site}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        f->TxtLocCliente->closeUp();
        f->BdcSite->click();
        QStringList opened;
        for (const QUrl& u : m_desktop.urls)
            opened << u.toString();
        QCOMPARE(opened, urls);
        QCOMPARE(m_seam->count(), 0);
    }

    // ---------------------------------------------------------------------------------
    // The editing cycle, step by step

    // Buttons, locator, table state, mode, stored rows and the name shown after each run
    // of steps, one letter each: n Novo, s Salvar, a Alterar, e Excluir, c Cancelar,
    // t type a name, u type a city, 2 choose the second entry of the locator, y/N queue
    // Yes or No for the next question.
    void stateAfterSteps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("shown");
        const int idle = int(Mode::Idle), fresh = int(Mode::New), change = int(Mode::Change);
        const QString none;
        QTest::newRow("opened") << ""
                                << "N.A..-."
                                << "closed" << idle << 2 << none;
        QTest::newRow("novo") << "n"
                              << ".S..C-."
                              << "insert" << fresh << 2 << none;
        QTest::newRow("novo, salvar without a name") << "ns"
                                                     << ".S..C-."
                                                     << "insert" << fresh << 2 << none;
        QTest::newRow("novo, name, salvar") << "nts"
                                            << "N.A..-."
                                            << "closed" << idle << 3 << none;
        QTest::newRow("novo, name, cancelar no") << "ntNc"
                                                 << ".S..C-."
                                                 << "insert" << fresh << 2 << "CAIO";
        QTest::newRow("novo, name, cancelar yes") << "ntyc"
                                                  << "N.A..-."
                                                  << "closed" << idle << 2 << none;
        QTest::newRow("alterar") << "a"
                                 << ".S.EC-L"
                                 << "browse" << change << 2 << "ANA";
        QTest::newRow("alterar, second entry") << "a2"
                                               << ".S.EC-L"
                                               << "browse" << change << 2 << "BETO";
        QTest::newRow("alterar, city typed") << "a2u"
                                             << ".S.EC-L"
                                             << "edit" << change << 2 << "BETO";
        QTest::newRow("alterar, city typed, salvar") << "a2us"
                                                     << "N.A..-."
                                                     << "closed" << idle << 2 << none;
        QTest::newRow("alterar, salvar unchanged") << "as"
                                                   << ".S.EC-L"
                                                   << "browse" << change << 2 << "ANA";
        QTest::newRow("alterar, salvar unchanged, cancelar yes") << "asyc"
                                                                 << "N.A..-."
                                                                 << "closed" << idle << 2 << none;
        QTest::newRow("alterar, excluir no") << "a2Ne"
                                             << ".S.EC-L"
                                             << "browse" << change << 2 << "BETO";
        QTest::newRow("alterar, excluir yes") << "a2ye"
                                              << "N.A..-."
                                              << "closed" << idle << 1 << none;
        QTest::newRow("alterar, cancelar no") << "aNc"
                                              << ".S.EC-L"
                                              << "browse" << change << 2 << "ANA";
        QTest::newRow("alterar, cancelar yes") << "ayc"
                                               << "N.A..-."
                                               << "closed" << idle << 2 << none;
        QTest::newRow("salvar, then alterar on the entry chosen last")
            << "a2usa"
            << ".S.EC-L"
            << "browse" << change << 2 << "BETO";
        QTest::newRow("salvar, then novo") << "ntsn"
                                           << ".S..C-."
                                           << "insert" << fresh << 3 << none;
    }
    void stateAfterSteps()
    {
        QFETCH(QString, steps);
        Connection& c = m_db->connection();
        addClient(c, {{"Razao_Social", "ANA"}, {"Nome", "A"}, {"Data_Cad", "2026-01-05"}});
        addClient(c, {{"Razao_Social", "BETO"}, {"Nome", "B"}, {"Data_Cad", "2026-01-06"}});
        TFrmCadCliente* f = open();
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
                typeInto(f->TxtRSCadCliente, "caio");
                break;
            case 'u':
                f->PageControl1->setCurrentWidget(f->DadosEndereco);
                typeInto(f->TxtCidadeCadCliente, "natal");
                break;
            case '2':
                clickEntry(f->TxtLocCliente, 1);
                break;
            case 'y':
                m_seam->queueAnswer(true);
                break;
            case 'N':
                m_seam->queueAnswer(false);
                break;
            }
        }
        static const char* const states[] = {"closed", "browse", "insert", "edit"};
        QTEST(test::buttonPattern(*f), "buttons");
        QTEST(QString(states[int(f->TbCadCliente->state())]), "table");
        QTEST(int(f->mode()), "mode");
        QTEST(clientCount(c), "rows");
        QTEST(f->TxtRSCadCliente->text(), "shown");
        if (steps.endsWith("us"))
            QCOMPARE(storedByName(c, "BETO", "Cidade").toString(), QString("NATAL"));
    }

    // "&Salvar" needs a registration date and a name, checked in that order; the focus stays
    // where it was and the pending row can be completed.
    void salvarRefusesInsufficientData_data()
    {
        QTest::addColumn<bool>("clearDate");
        QTest::addColumn<QString>("name");
        QTest::newRow("no name") << false << QString();
        QTest::newRow("no date") << true << "ana";
        QTest::newRow("neither") << true << QString();
    }
    void salvarRefusesInsufficientData()
    {
        QFETCH(bool, clearDate);
        QFETCH(QString, name);
        TFrmCadCliente* f = open();
        f->BdcNovo->click();
        if (clearDate)
            typeInto(f->TxtDCadCliente, QString());
        if (!name.isEmpty())
            typeInto(f->TxtRSCadCliente, name);
        f->TxtOBSCadCliente->setFocus();
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), test::messageBox("TFrmCadCliente.BdcSalvarClick: missing data"));
        QVERIFY(f->TxtOBSCadCliente->hasFocus());
        QCOMPARE(f->mode(), Mode::New);
        QCOMPARE(test::buttonPattern(*f), QString(".S..C-."));
        QCOMPARE(f->TbCadCliente->state(), TableState::Insert);
        QCOMPARE(clientCount(m_db->connection()), 0);
        // Completed, the same row is saved.
        if (clearDate)
            typeInto(f->TxtDCadCliente, "20/12/2026");
        if (name.isEmpty())
            typeInto(f->TxtRSCadCliente, "bia");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(clientCount(m_db->connection()), 1);
    }

    // The first "&Alterar" drops the list down and shows the first row in the table's order
    // (trade name, not the listed name), in browse state; no row is added.
    void alterarShowsTheFirstRowWithoutAddingOne()
    {
        Connection& c = m_db->connection();
        addClient(c, {{"Razao_Social", "ZULU"}, {"Nome", "B"}});
        addClient(c, {{"Razao_Social", "ALFA"}, {"Nome", "C"}});
        addClient(c, {{"Razao_Social", "MIKE"}, {"Nome", "A"}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        QVERIFY(f->TxtLocCliente->isDroppedDown());
        QCOMPARE(f->TxtRSCadCliente->text(), "MIKE");
        QCOMPARE(f->TxtCodCadCliente->text(), "00003");
        QCOMPARE(f->TbCadCliente->state(), TableState::Browse);
        QCOMPARE(f->TbCadCliente->rowCount(), 3);
        f->TxtLocCliente->closeUp();
        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        QCOMPARE(clientCount(c), 3);
    }

    // A change to the chosen row is posted by the locator's next move: choosing another
    // entry, or opening the list again.
    void changePostedByMovingTheLocator_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("another entry") << false;
        QTest::newRow("list opened again") << true;
    }
    void changePostedByMovingTheLocator()
    {
        QFETCH(bool, reopen);
        Connection& c = m_db->connection();
        addClient(c, {{"Razao_Social", "ANA"}, {"Nome", "A"}});
        addClient(c, {{"Razao_Social", "BETO"}, {"Nome", "B"}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        clickEntry(f->TxtLocCliente, 1);
        typeInto(f->TxtCidadeCadCliente, "caruaru");
        QCOMPARE(f->TbCadCliente->state(), TableState::Edit);
        if (reopen)
            f->TxtLocCliente->dropDown();
        else
            clickEntry(f->TxtLocCliente, 0);
        QCOMPARE(storedByName(c, "BETO", "Cidade").toString(), "CARUARU");
        QCOMPARE(f->TbCadCliente->state(), TableState::Browse);
        QCOMPARE(clientCount(c), 2);
        QCOMPARE(f->mode(), Mode::Change);
    }

    // "&Salvar" on an unchanged row: the table layer's not-editing error; the form stays in
    // change mode and "&Cancelar" brings it back to idle.
    void salvarOnAnUnchangedRowGivesTheNotEditingError()
    {
        addClient(m_db->connection(), {{"Razao_Social", "ANA"}, {"Data_Cad", "2026-01-05"}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        f->TxtLocCliente->closeUp();
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, Kind::Error);
        QVERIFY2(m_seam->last().text.contains(kNotEditing), qPrintable(m_seam->last().text));
        QCOMPARE(f->mode(), Mode::Change);
        QCOMPARE(test::buttonPattern(*f), QString(".S.EC-L"));
        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        QCOMPARE(f->mode(), Mode::Idle);
        QCOMPARE(test::buttonPattern(*f), QString("N.A..-."));
    }

    // "&Excluir" on a table without rows: the no-selection message, the list opens again;
    // a box typed into starts a new row, which "&Salvar" adds.
    void excluirWithNoRows()
    {
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        QCOMPARE(f->TxtRSCadCliente->text(), QString());
        QCOMPARE(f->TbCadCliente->rowCount(), 0);
        f->TxtLocCliente->closeUp();
        f->BdcExcluir->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), test::messageBox("RegisterForm.BdcExcluirClick: no row shown"));
        QVERIFY(f->TxtLocCliente->isDroppedDown());
        QCOMPARE(f->mode(), Mode::Change);
        f->TxtLocCliente->closeUp();
        typeInto(f->TxtDCadCliente, "21/12/2026");
        QCOMPARE(f->TbCadCliente->state(), TableState::Insert);
        typeInto(f->TxtRSCadCliente, "nova");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(clientCount(m_db->connection()), 1);
        QCOMPARE(storedByName(m_db->connection(), "NOVA", "Data_Cad").toDateTime().date(),
                 QDate(2026, 12, 21));
    }

    // The deletion question names the row shown; only Yes deletes it.
    void deletionQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void deletionQuestion()
    {
        QFETCH(bool, yes);
        Connection& c = m_db->connection();
        addClient(c, {{"Razao_Social", "ANA"}, {"Nome", "A"}});
        const int beto = addClient(c, {{"Razao_Social", "BETO"}, {"Nome", "B"}});
        TFrmCadCliente* f = open();
        f->BdcAlterar->click();
        clickEntry(f->TxtLocCliente, 1);
        m_seam->queueAnswer(yes);
        f->BdcExcluir->click();
        QCOMPARE(m_seam->shown().first(),
                 test::messageBox("RegisterForm.BdcExcluirClick: question"));
        if (yes) {
            QCOMPARE(m_seam->count(), 2);
            QCOMPARE(m_seam->last(), test::messageBox("RegisterForm.BdcExcluirClick: deleted"));
            QCOMPARE(stored(c, beto, "Razao_Social").toString(), "<no row>");
            QCOMPARE(f->mode(), Mode::Idle);
            QCOMPARE(test::buttonPattern(*f), QString("N.A..-."));
        } else {
            QCOMPARE(m_seam->count(), 1);
            QCOMPARE(stored(c, beto, "Razao_Social").toString(), "BETO");
            QCOMPARE(f->mode(), Mode::Change);
            QCOMPARE(test::buttonPattern(*f), QString(".S.EC-L"));
            QCOMPARE(f->TxtRSCadCliente->text(), "BETO");
        }
        QCOMPARE(clientCount(c), yes ? 1 : 2);
    }

    // Esc closes the form in any mode; a pending new row is discarded.
    void escDiscardsThePendingRow()
    {
        TFrmCadCliente* f = open();
        QPointer<TFrmCadCliente> alive(f);
        f->BdcNovo->click();
        typeInto(f->TxtRSCadCliente, "ana");
        QTest::keyClick(f->TxtRSCadCliente, Qt::Key_Escape);
        QTRY_VERIFY(!alive);
        QVERIFY(!FrmCadCliente);
        QCOMPARE(clientCount(m_db->connection()), 0);
    }

    // ---------------------------------------------------------------------------------
    // Opened from the main window

    void mainWindowOpensAFreshModalRegister()
    {
        auto* main = new TFrmPrincipal;
        QPointer<TFrmCadCliente> first;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            first = FrmCadCliente;
            modal = first && first->isModal() && first->isVisible();
            if (first)
                first->close();
        });
        main->CadClienteExecute();
        QVERIFY(modal);
        QVERIFY(!first);
        QPointer<TFrmCadCliente> second;
        QTimer::singleShot(0, [&] {
            second = FrmCadCliente;
            QVERIFY(second && second->mode() == Mode::Idle);
            if (second)
                QTest::keyClick(second->BdcNovo, Qt::Key_Escape);
        });
        main->CadClienteExecute();
        QVERIFY(!FrmCadCliente);
        delete main;
    }

private:
    TFrmCadCliente* open()
    {
        TFrmCadCliente* f = createForm(FrmCadCliente);
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f))
            qWarning("the register did not become active");
        return f;
    }

    // Chooses a kind in the list, as a click on its item does.
    static void chooseKind(TFrmCadCliente* f, const QString& kind)
    {
        const int i = f->TxtLocTipoCadCliente->findText(kind);
        QVERIFY(i >= 0);
        f->TxtLocTipoCadCliente->setCurrentIndex(i);
        emit f->TxtLocTipoCadCliente->activated(i);
    }

    std::unique_ptr<test::TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
    desktop::testing::Recorder m_desktop;
};

QTEST_MAIN(TstCadCliente)
#include "tst_cadcliente.moc"
