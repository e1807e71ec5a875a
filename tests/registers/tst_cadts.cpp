// The service-type register on a real SQLite file: the price with margin computed when the
// margin box is left (exact, halves to even), the box passed through in browse state, the
// message on the computed box, the consultation grid read again after "&Salvar" and
// "&Excluir", the warranty list, Enter in the memo, and the logos taking turns.
#include <QHeaderView>
#include <QTest>
#include <memory>

#include "MessageTable.h"
#include "RegisterTestSupport.h"
#include "TestDatabase.h"
#include "app/UntPrincipal.h"
#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "controls/MessageBox.h"
#include "data/Money.h"
#include "registers/UntCadTS.h"

using namespace varko;
using namespace varko::test;

namespace {

// The descriptions the grid lists, top to bottom.
QStringList gridDescriptions(const DbGrid* grid)
{
    QStringList out;
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 1).data().toString();
    return out;
}

void retype(QWidget* box, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->selectAll();
    type(box, text);
}

} // namespace

class TstCadTS : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        Connection& c = m_db->connection();
        const QString insert = "INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", "
                               "\"Temp_Garantia\", \"Valor\", \"Valor_S_Imp\", \"Imposto\") "
                               "VALUES (?, ?, ?, ?, ?)";
        // Prices as the register computes them; the last one stored with another price.
        // Money is held as ten-thousandths.
        auto money = [](int reais) {
            return Money::fromUnits(reais * Money::UnitsPerReal).units();
        };
        c.exec(insert, {"LIMPEZA INTERNA", "Sem garantia", money(40), money(46), 15});
        c.exec(insert, {QString("FORMATAÇÃO"), "3 meses", money(80), money(88), 10});
        c.exec(insert, {"TROCA DE FONTE", "6 meses", money(50), money(50), 20});
        FrmInicial = new TFrmInicial(m_db->url());
        m_seam = std::make_unique<msg::testing::Seam>();
        createForm(FrmCadTS);
        FrmCadTS->show();
        FrmCadTS->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmCadTS));
    }
    void cleanup()
    {
        if (FrmCadTS)
            FrmCadTS->close();
        QTRY_VERIFY(!FrmCadTS);
        m_seam.reset();
        delete FrmInicial;
        m_db.reset();
    }

    void layout()
    {
        TFrmCadTS* f = FrmCadTS;
        QCOMPARE(f->windowTitle(), QString("...::: VARKO - Tipos de Serviços :::..."));
        QCOMPARE(f->LblLocalizar->text(), QString("Localizar"));
        QCOMPARE(f->TxtLocTG->count(), 13);
        QCOMPARE(f->TxtLocTG->itemText(0), QString("Sem garantia"));
        QCOMPARE(f->TxtLocTG->itemText(1), QString("1 mês"));
        QCOMPARE(f->TxtLocTG->itemText(12), QString("12 meses"));
        for (DbEdit* e : {f->TxtCodTS, f->TxtVlr, f->TxtImposto, f->TxtSI})
            QCOMPARE(e->charCase(), CharCase::Upper);
        // The number, the money boxes and the margin are left-aligned.
        for (DbEdit* e : {f->TxtCodTS, f->TxtVlr, f->TxtImposto, f->TxtSI})
            QCOMPARE(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(f->TxtDescricao->charCase(), CharCase::Normal);
        QCOMPARE(f->TxtLocTG->charCase(), CharCase::Normal);
        // Tab order: the locator, the editing area, the buttons, the grid.
        QCOMPARE(nextFocusControl(f->TxtCodTS), static_cast<QWidget*>(f->TxtLocTG));
        QCOMPARE(nextFocusControl(f->TxtSI), static_cast<QWidget*>(f->BdcNovo));
        const QAbstractItemModel* m = f->DBGrid1->model();
        QCOMPARE(m->columnCount(), 6);
        QCOMPARE(m->headerData(5, Qt::Horizontal).toString(), QString("Vlr. Sem Imposto"));
        // Every title fits its column ("Tempo de Garantia" was cut at its 107 pixels), and
        // so do the money values.
        for (int c = 0; c < 6; ++c)
            QVERIFY(f->DBGrid1->horizontalHeader()->sectionSizeHint(c) <=
                    f->DBGrid1->columnWidth(c));
        QVERIFY(f->DBGrid1->columnWidth(2) >= 107);
        for (int c : {3, 5})
            QVERIFY(f->DBGrid1->valuesWidth(c) <= f->DBGrid1->columnWidth(c));
        QCOMPARE(gridDescriptions(f->DBGrid1),
                 QStringList({"FORMATAÇÃO", "LIMPEZA INTERNA", "TROCA DE FONTE"}));
        QCOMPARE(m->index(0, 0).data().toString(), QString("00002"));
        QCOMPARE(m->index(0, 3).data().toString(), QString("R$80,00"));
    }

    // V × (100 + P) / 100 at four decimals, a half going to the even ten-thousandth.
    void priceWithMargin_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("margin");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("shown");
        QTest::newRow("10,00 at 15 %") << "10,00"
                                       << "15" << qint64(115000) << "R$11,50";
        QTest::newRow("0,0001 at 50 %") << "0,0001"
                                        << "50" << qint64(2) << "R$0,00";
        QTest::newRow("0,0003 at 50 %: half to even") << "0,0003"
                                                      << "50" << qint64(4) << "R$0,00";
        QTest::newRow("0,0005 at 50 %: half to even") << "0,0005"
                                                      << "50" << qint64(8) << "R$0,00";
        QTest::newRow("100 at 0 %") << "100"
                                    << "0" << qint64(1000000) << "R$100,00";
        QTest::newRow("negative margin lowers") << "80"
                                                << "-25" << qint64(600000) << "R$60,00";
        QTest::newRow("no value reads 0") << ""
                                          << "30" << qint64(0) << "R$0,00";
        QTest::newRow("1.234,56 at 7 %") << "1.234,56"
                                         << "7" << qint64(13209792) << "R$1.320,98";
    }
    void priceWithMargin()
    {
        QFETCH(QString, value);
        QFETCH(QString, margin);
        QFETCH(qint64, units);
        TFrmCadTS* f = FrmCadTS;
        f->BdcNovo->click();
        QCOMPARE(QApplication::focusWidget(), f->TxtLocTG);
        QVERIFY(!f->TxtLocTG->view()->isVisible());
        QCOMPARE(f->TxtImposto->text(), QString()); // a new row starts empty, margin too
        type(f->TxtLocTG, "1 mês");
        QTest::keyClick(f->TxtLocTG, Qt::Key_Return);
        type(f->TxtDescricao, "Memória");
        QTest::keyClick(f->TxtDescricao, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->TxtVlr);
        QCOMPARE(f->TxtDescricao->toPlainText(), QString("Memória")); // no line break
        type(f->TxtVlr, value);
        QTest::keyClick(f->TxtVlr, Qt::Key_Return);
        type(f->TxtImposto, margin);
        // Enter lands in the computed box, without the message.
        QTest::keyClick(f->TxtImposto, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->TxtSI);
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(f->TbCadTS->fieldByName("Valor_S_Imp").asMoney().units(), units);
        QTEST(f->TbCadTS->fieldByName("Valor_S_Imp").displayText(), "shown");

        if (value.isEmpty())
            return; // the value is required
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        Table check(m_db->connection(), "TBL_Servicos_Tipos");
        check.addAllFields();
        check.open();
        QVERIFY(check.locate("Descricao", QString("Memória")));
        QCOMPARE(check.fieldByName("Valor_S_Imp").asMoney().units(), units);
        QCOMPARE(check.fieldByName("Temp_Garantia").asString(), QString("1 mês"));
    }

    // "&Salvar" by its Alt letter with the focus still in the margin box: the focus stays,
    // and the price stored is the one worked out from the margin stored beside it.
    void saveByAltLetterInTheMarginBoxStoresThePriceOfThatMargin()
    {
        TFrmCadTS* f = FrmCadTS;
        f->BdcNovo->click();
        type(f->TxtLocTG, "1 mês");
        QTest::keyClick(f->TxtLocTG, Qt::Key_Return);
        type(f->TxtDescricao, "Memória");
        QTest::keyClick(f->TxtDescricao, Qt::Key_Return);
        type(f->TxtVlr, "10,00");
        QTest::keyClick(f->TxtVlr, Qt::Key_Return);
        type(f->TxtImposto, "15");
        QCOMPARE(QApplication::focusWidget(), f->TxtImposto);
        QTest::keyClick(f->TxtImposto, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(m_seam->count(), 0);
        QVERIFY(!f->TbCadTS->active()); // saved: idle again
        QCOMPARE(QApplication::focusWidget(), f->TxtImposto);
        Table check(m_db->connection(), "TBL_Servicos_Tipos");
        check.addAllFields();
        check.open();
        QVERIFY(check.locate("Descricao", QString("Memória")));
        QCOMPARE(check.fieldByName("Imposto").asFloat(), 15.0);
        QCOMPARE(check.fieldByName("Valor_S_Imp").asMoney().units(), qint64(115000));
    }

    // Leaving an empty margin computes nothing; "&Salvar" refuses, the focus goes to the
    // description memo. The computed box is not required.
    void emptyMarginIsRefused_data()
    {
        QTest::addColumn<QString>("warranty");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("margin");
        QTest::newRow("no margin") << "1 mês"
                                   << "REDE"
                                   << "10"
                                   << "";
        QTest::newRow("no value") << "1 mês"
                                  << "REDE"
                                  << ""
                                  << "5";
        QTest::newRow("no description") << "1 mês"
                                        << ""
                                        << "10"
                                        << "5";
        QTest::newRow("no warranty") << ""
                                     << "REDE"
                                     << "10"
                                     << "5";
    }
    void emptyMarginIsRefused()
    {
        QFETCH(QString, warranty);
        QFETCH(QString, description);
        QFETCH(QString, value);
        QFETCH(QString, margin);
        TFrmCadTS* f = FrmCadTS;
        f->BdcNovo->click();
        type(f->TxtLocTG, warranty);
        type(f->TxtDescricao, description);
        type(f->TxtVlr, value);
        f->TxtImposto->setFocus();
        type(f->TxtImposto, margin);
        f->TxtSI->setFocus(Qt::TabFocusReason);
        if (margin.isEmpty())
            QVERIFY(f->TbCadTS->fieldByName("Valor_S_Imp").isNull());
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), messageBox("TFrmCadTS.BdcSalvarClick: missing data"));
        QCOMPARE(QApplication::focusWidget(), f->TxtDescricao);
        QCOMPARE(f->TbCadTS->state(), TableState::Insert);
        QCOMPARE(countRows(m_db->connection(), "TBL_Servicos_Tipos"), 3);
    }

    // Passing through the margin box of a row that is only being looked at writes nothing
    // and shows no error; a margin really changed there computes the new price.
    void marginPassedThroughInBrowseState()
    {
        TFrmCadTS* f = FrmCadTS;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocCliente, "FORMATAÇÃO"));
        f->TxtImposto->setFocus();
        f->TxtSI->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(f->TbCadTS->state(), TableState::Browse);

        f->TxtImposto->setFocus();
        retype(f->TxtImposto, "25");
        f->TxtSI->setFocus(Qt::TabFocusReason);
        QCOMPARE(f->TbCadTS->state(), TableState::Edit);
        QCOMPARE(f->TbCadTS->fieldByName("Valor_S_Imp").displayText(), QString("R$100,00"));
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(f->DBGrid1->model()->index(0, 5).data().toString(), QString("R$100,00"));
    }

    // A stored price that disagrees with value and margin is a real change: writing it in
    // browse state is refused by the table layer, and nothing is written.
    void realChangeInBrowseStateNeedsEditState()
    {
        TFrmCadTS* f = FrmCadTS;
        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocCliente, "TROCA DE FONTE"));
        f->TxtImposto->setFocus();
        f->TxtSI->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, msg::Kind::Error);
        QVERIFY(m_seam->last().text.contains("Dataset not in edit or insert mode"));
        QCOMPARE(f->TbCadTS->state(), TableState::Browse);
        QCOMPARE(f->TbCadTS->fieldByName("Valor_S_Imp").displayText(), QString("R$50,00"));
    }

    // A margin the column refuses is reported when the box is left; nothing is computed.
    void invalidMarginComputesNothing()
    {
        TFrmCadTS* f = FrmCadTS;
        f->BdcNovo->click();
        type(f->TxtVlr, "10");
        f->TxtImposto->setFocus();
        type(f->TxtImposto, "1,5");
        f->TxtSI->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, msg::Kind::Error);
        QVERIFY(f->TbCadTS->fieldByName("Valor_S_Imp").isNull());
    }

    // The computed box: a mouse click warns and sends the focus to the value box (and,
    // coming from the margin box, computes first); the box still takes typed text.
    void clickOnComputedBoxWarns()
    {
        TFrmCadTS* f = FrmCadTS;
        f->BdcNovo->click();
        f->TxtVlr->setFocus();
        type(f->TxtVlr, "10");
        f->TxtImposto->setFocus();
        type(f->TxtImposto, "15");
        QTest::mouseClick(f->TxtSI, Qt::LeftButton);
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last(), messageBox("TFrmCadTS.TxtSIClick"));
        QCOMPARE(QApplication::focusWidget(), f->TxtVlr);
        QCOMPARE(f->TbCadTS->fieldByName("Valor_S_Imp").asMoney(), Money::fromUnits(115000));
        QVERIFY(!f->TxtSI->isReadOnly());
        retype(f->TxtSI, "12");
        QCOMPARE(f->TxtSI->text(), QString("12"));
    }

    // Clicking "&Salvar" with the mouse leaves the margin box first, so the price is
    // computed before the row is posted.
    void mouseSalvarComputesFirst()
    {
        TFrmCadTS* f = FrmCadTS;
        f->BdcNovo->click();
        type(f->TxtLocTG, "2 meses");
        type(f->TxtDescricao, "BACKUP");
        f->TxtVlr->setFocus();
        type(f->TxtVlr, "20");
        f->TxtImposto->setFocus();
        type(f->TxtImposto, "50");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
        QCOMPARE(f->DBGrid1->model()->index(0, 1).data().toString(), QString("BACKUP"));
        QCOMPARE(f->DBGrid1->model()->index(0, 5).data().toString(), QString("R$30,00"));
    }

    // The grid lists a new type in description order after "&Salvar", is unchanged after
    // "&Cancelar", and loses a deleted type after "&Excluir".
    void gridIsReadAgain()
    {
        TFrmCadTS* f = FrmCadTS;
        const QStringList before = {"FORMATAÇÃO", "LIMPEZA INTERNA", "TROCA DE FONTE"};
        f->BdcNovo->click();
        type(f->TxtLocTG, "garantia de fábrica"); // typed by hand: stored as typed
        type(f->TxtDescricao, "INSTALAÇÃO DE REDE");
        type(f->TxtVlr, "60");
        type(f->TxtImposto, "0");
        m_seam->queueAnswer(true);
        f->BdcCancelar->click();
        QCOMPARE(gridDescriptions(f->DBGrid1), before);

        f->BdcNovo->click();
        type(f->TxtLocTG, "garantia de fábrica");
        type(f->TxtDescricao, "INSTALAÇÃO DE REDE");
        type(f->TxtVlr, "60");
        type(f->TxtImposto, "0");
        f->BdcSalvar->click();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(gridDescriptions(f->DBGrid1), QStringList({"FORMATAÇÃO", "INSTALAÇÃO DE REDE",
                                                            "LIMPEZA INTERNA", "TROCA DE FONTE"}));
        QCOMPARE(f->DBGrid1->model()->index(1, 2).data().toString(),
                 QString("garantia de fábrica"));

        f->BdcAlterar->click();
        QVERIFY(choose(f->TxtLocCliente, "LIMPEZA INTERNA"));
        m_seam->queueAnswer(true);
        f->BdcExcluir->click();
        QCOMPARE(m_seam->last(), messageBox("RegisterForm.BdcExcluirClick: deleted"));
        QCOMPARE(gridDescriptions(f->DBGrid1),
                 QStringList({"FORMATAÇÃO", "INSTALAÇÃO DE REDE", "TROCA DE FONTE"}));
    }

    // Empty for the first second, then the maker's logo and the product's in turn. The
    // timers' handlers are run by hand: no test waits on the clock.
    void logosTakeTurns()
    {
        TFrmCadTS* f = FrmCadTS;
        QCOMPARE(f->TLS->interval(), 1000);
        QCOMPARE(f->TLTalvex->interval(), 1000);
        QVERIFY(f->TLTalvex->isActive()); // enabled when the form was shown
        QVERIFY(!f->TLS->isActive());
        QVERIFY(!f->LogoSoft->isVisible());
        QVERIFY(!f->LogoTalvex->isVisible());
        QVERIFY(!f->LogoSoft->pixmap().isNull());
        QVERIFY(!f->LogoTalvex->pixmap().isNull());
        QVERIFY(f->LogoSoft->hasScaledContents());

        f->TLTalvexTimer();
        QVERIFY(f->LogoTalvex->isVisible());
        QVERIFY(!f->LogoSoft->isVisible());
        QVERIFY(!f->TLTalvex->isActive());
        QVERIFY(f->TLS->isActive());

        f->TLSTimer();
        QVERIFY(f->LogoSoft->isVisible());
        QVERIFY(!f->LogoTalvex->isVisible());
        QVERIFY(f->TLTalvex->isActive());
        QVERIFY(!f->TLS->isActive());
    }

    // Closing closes the consultation table with the editing table; a pending row is lost.
    void closingDiscards()
    {
        TFrmCadTS* f = FrmCadTS;
        QPointer<Table> cons = f->TbConsTS;
        QVERIFY(cons->active());
        f->BdcNovo->click();
        type(f->TxtDescricao, "NÃO FICA");
        QTest::keyClick(f->TxtDescricao, Qt::Key_Escape);
        QTRY_VERIFY(!FrmCadTS);
        QCOMPARE(countRows(m_db->connection(), "TBL_Servicos_Tipos"), 3);
    }

    // The main window opens a new modal instance each time.
    void openedFromTheMainWindow()
    {
        FrmCadTS->close();
        QTRY_VERIFY(!FrmCadTS);
        TFrmPrincipal main;
        bool opened = false;
        QTimer::singleShot(0, [&] {
            opened = FrmCadTS && FrmCadTS->isVisible() && FrmCadTS->isModal();
            if (FrmCadTS)
                QTest::keyClick(FrmCadTS, Qt::Key_Escape);
        });
        main.CadFornecedorExecute();
        QVERIFY(opened);
        QTRY_VERIFY(!FrmCadTS);
        createForm(FrmCadTS)->show();
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
};

QTEST_MAIN(TstCadTS)
#include "tst_cadts.moc"
