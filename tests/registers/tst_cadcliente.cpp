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
        row("TxtCNPJCadCliente", "CGC", false, "12a", "12A");
        row("TxtCPFCadCliente", "CPF", false, "1x", "1X");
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
        typeInto(f->TxtCNPJCadCliente, "12345678000190");
        typeInto(f->TxtIECadCliente, "0123");
        chooseKind(f, "PESSOA FÍSICA");
        QVERIFY(!f->TxtCNPJCadCliente->isVisibleTo(f->DadosPessoais));
        typeInto(f->TxtCPFCadCliente, "12345678901");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        Connection& c = m_db->connection();
        QCOMPARE(storedByName(c, "LOJA LTDA", "PF_PJ").toString(), "PESSOA FÍSICA");
        QCOMPARE(storedByName(c, "LOJA LTDA", "CGC").toString(), "12.345.678/0001-90");
        QCOMPARE(storedByName(c, "LOJA LTDA", "IE").toString(), "0123");
        QCOMPARE(storedByName(c, "LOJA LTDA", "Nome").toString(), "LOJA");
        QCOMPARE(storedByName(c, "LOJA LTDA", "CPF").toString(), "123.456.789-01");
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
                             << "12345678901"
                             << "123.456.789-01" << QVariant("123.456.789-01");
        QTest::newRow("RG") << pf << "TxtRGCadCliente"
                            << "RG"
                            << "98765432100"
                            << "987.654.321-00" << QVariant("987.654.321-00");
        QTest::newRow("CNPJ") << pj << "TxtCNPJCadCliente"
                              << "CGC"
                              << "12345678000190"
                              << "12.345.678/0001-90" << QVariant("12.345.678/0001-90");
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
    // masked only after the first "&Novo", the taxpayer boxes only after a layout was
    // applied; a new form instance starts without them.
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
        for (const char* col : {"Data_Nascimento", "CPF", "RG", "CGC"})
            QVERIFY2(!t->fieldByName(col).editMask().isEmpty(), col);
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
