// The equipment taken in with an order and the technician's report, on one engine (named on
// the command line): the IMEI's check digit; the intake written against the row as read;
// its copy to another order; the client's earlier machines; the desk finding an order by
// serial, IMEI, brand and model; the opening form storing it with the order and offering the
// earlier machines, its own boxes and keys as they were; the report dialog of the work form,
// refused on a cancelled order; the receipts with and without the new bands; a database of
// the version before the intake brought up to date with its tables empty.
#include "EngineTestMain.h"
#include "MessageTable.h"
#include "PageTexts.h"
#include "ShopRows.h"
#include "WorkFormSupport.h"

#include <QApplication>
#include <QLayout>
#include <QTimer>

#include "controls/FormRef.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Intake.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/Settings.h"
#include "orders/ReceiptRoll.h"
#include "orders/OrderSearch.h"
#include "orders/OrderStages.h"
#include "orders/UntAbertOS.h"
#include "orders/UntLaudo.h"

using namespace varko;
using namespace varko::test;

namespace {

intake::Intake notebook()
{
    intake::Intake i;
    i.type = "Notebook";
    i.brand = "Dell";
    i.model = "Inspiron 15 3520";
    i.serial = "5CG-1234XYZ";
    i.accessories = QStringList{"carregador", "bolsa"};
    i.otherAccessories = "bolsa preta";
    i.condition = "Canto inferior trincado; riscos na tampa";
    return i;
}

std::vector<int> found(Connection& c, const QString& text)
{
    OrderQuery q;
    q.text = text;
    std::vector<int> out;
    for (const OrderRow& r : OrderSearch(c).page(q, 0, 50))
        out.push_back(r.number);
    return out;
}

// Texts of a page as "text@left,top" (mm, to a tenth), for comparing layouts.
QStringList placed(const ProducedPage& page)
{
    QStringList out;
    for (const PageText& t : page.texts)
        out << QString("%1@%2,%3")
                   .arg(t.text)
                   .arg(t.box.left(), 0, 'f', 1)
                   .arg(t.box.top(), 0, 'f', 1);
    return out;
}

ProducedReport produced(TQRAbertOS& receipt, int order, ReceiptKind kind)
{
    receipt.prepare(order, kind);
    std::optional<ProducedReport> r = receipt.produce();
    if (!r)
        qFatal("no receipt produced");
    return *r;
}

// The receipt's own layout: without the bands of the intake.
void withoutIntakeBands(TQRAbertOS& receipt)
{
    auto& bands = receipt.model().bands;
    std::erase_if(bands, [](const Band& b) {
        return b.name == "QRBandEquipamento" || b.name == "QRBandLaudo";
    });
}

// The control Tab moves to from `w`.
QWidget* nextTab(QWidget* w)
{
    QWidget* n = w->nextInFocusChain();
    while (n != w && (w->isAncestorOf(n) || !(n->focusPolicy() & Qt::TabFocus)))
        n = n->nextInFocusChain();
    return n;
}

} // namespace

class TstIntake : public QObject
{
    Q_OBJECT
public:
    explicit TstIntake(Engine engine) : m_engine(engine) {}

private slots:
    void init() { fx = std::make_unique<OrdersFixture>(m_engine); }
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Form*>(w); f && f->isVisible()) {
                fx->seam->queueAnswer(true);
                f->close();
            }
        QTRY_VERIFY(!FrmAbrtOS && !FrmOS && !FrmLaudo);
        fx.reset();
    }

    void imeiCheckDigit_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("refused");
        QTest::newRow("valid IMEI") << "352099001761481" << false;
        QTest::newRow("valid IMEI, blanks around") << " 490154203237518 " << false;
        QTest::newRow("last digit wrong") << "352099001761482" << true;
        QTest::newRow("two digits swapped") << "352099001716481" << true;
        QTest::newRow("14 digits: a serial") << "35209900176148" << false;
        QTest::newRow("16 digits: a serial") << "3520990017614810" << false;
        QTest::newRow("letters: a serial") << "5CG1234XYZ" << false;
        QTest::newRow("IMEI typed with dashes: a serial") << "35-209900-176148-2" << false;
        QTest::newRow("empty") << "" << false;
    }
    void imeiCheckDigit()
    {
        QFETCH(QString, serial);
        QFETCH(bool, refused);
        QCOMPARE(!intake::serialProblem(serial).isEmpty(), refused);
    }

    // Written, read back, and written again from a stale read: refused, nothing changed.
    void writesAreCheckedAgainstTheRowAsRead()
    {
        Connection& c = fx->db->connection();
        const int order = addOrder(c, "MARIA DA SILVA");
        QVERIFY(!intake::readIntake(c, order).found);
        intake::writeIntake(c, order, {}, notebook());
        const intake::StoredIntake first = intake::readIntake(c, order);
        QVERIFY(first.found);
        QCOMPARE(first.intake, notebook());

        intake::Intake fixed = notebook();
        fixed.report = "Placa-mãe em curto\nTroca do conector DC";
        intake::writeIntake(c, order, first, fixed);
        QCOMPARE(intake::readIntake(c, order).intake, fixed);

        // The stale read of `first` meets the report written since.
        intake::Intake other = notebook();
        other.serial = "OUTRO";
        QVERIFY_THROWS_EXCEPTION(RowChangedError, intake::writeIntake(c, order, first, other));
        // A second intake of an order read as having none.
        QVERIFY_THROWS_EXCEPTION(RowChangedError, intake::writeIntake(c, order, {}, other));
        QCOMPARE(intake::readIntake(c, order).intake, fixed);

        // A type of its own joins the list, after the default ones, once.
        intake::Intake console = notebook();
        console.type = "Console";
        intake::writeIntake(c, order, intake::readIntake(c, order), console);
        intake::writeIntake(c, addOrder(c, "ANA"), {}, console);
        QCOMPARE(intake::equipmentTypes(c), intake::defaultTypes() + QStringList{"Console"});
    }

    void copyCarriesTheIntakeButNotTheReport()
    {
        Connection& c = fx->db->connection();
        const int first = addOrder(c, "MARIA DA SILVA");
        const int again = addOrder(c, "MARIA DA SILVA");
        intake::Intake i = notebook();
        i.report = "Conector trocado";
        intake::writeIntake(c, first, {}, i);
        {
            Transaction tx(c);
            intake::copyIntake(c, first, again);
            tx.commit();
        }
        i.report.clear();
        QCOMPARE(intake::readIntake(c, again).intake, i);
        QCOMPARE(found(c, "5CG1234XYZ"), (std::vector<int>{again, first}));
        // An order without intake copies nothing.
        const int none = addOrder(c, "ANA");
        intake::copyIntake(c, none, again);
        QCOMPARE(intake::readIntake(c, again).intake, i);
    }

    void earlierMachinesOfTheClient()
    {
        Connection& c = fx->db->connection();
        const int a = addOrder(c, "MARIA DA SILVA");
        const int b = addOrder(c, "MARIA DA SILVA");
        const int other = addOrder(c, "ANA LUIZA");
        const int c2 = addOrder(c, "MARIA DA SILVA");
        addOrder(c, "MARIA DA SILVA"); // no intake
        intake::Intake phone;
        phone.type = "Celular";
        phone.brand = "Samsung";
        phone.serial = "352099001761481";
        intake::writeIntake(c, a, {}, notebook());
        intake::writeIntake(c, b, {}, phone);
        intake::writeIntake(c, other, {}, notebook());
        intake::Intake again = notebook(); // the same notebook back: offered once, latest
        again.condition = "Sem bateria";
        intake::writeIntake(c, c2, {}, again);
        const std::vector<intake::EarlierMachine> m = intake::earlierMachines(c, "MARIA DA SILVA");
        QCOMPARE(int(m.size()), 2);
        QCOMPARE(m[0].order, c2);
        QCOMPARE(m[0].intake.serial, notebook().serial);
        QCOMPARE(m[1].order, b);
        QCOMPARE(m[1].intake.brand, QString("Samsung"));
        QVERIFY(intake::earlierMachines(c, "NINGUÉM").empty());
    }

    // Serial, IMEI, brand and model find the order in the desk, written and rewritten.
    void deskFindsTheOrderByItsIntake()
    {
        Connection& c = fx->db->connection();
        const int dell = addOrder(c, "MARIA DA SILVA");
        const int phone = addOrder(c, "ANA LUIZA");
        addOrder(c, "BRUNO");
        intake::writeIntake(c, dell, {}, notebook());
        intake::Intake p;
        p.type = "Celular";
        p.brand = "Motorola";
        p.model = "Moto G52";
        p.serial = "352099001761481";
        intake::writeIntake(c, phone, {}, p);
        QCOMPARE(found(c, "5CG-1234XYZ"), std::vector<int>{dell});
        QCOMPARE(found(c, "5cg1234"), std::vector<int>{dell});
        QCOMPARE(found(c, "352099001761481"), std::vector<int>{phone});
        QCOMPARE(found(c, "35-2099"), std::vector<int>{phone});
        QCOMPARE(found(c, "motorola"), std::vector<int>{phone});
        QCOMPARE(found(c, "moto g52"), std::vector<int>{phone});
        QCOMPARE(found(c, "inspiron"), std::vector<int>{dell});
        QCOMPARE(found(c, "dell maria"), std::vector<int>{dell});
        // The serial corrected: the old one finds nothing.
        intake::Intake fixed = p;
        fixed.serial = "490154203237518";
        intake::writeIntake(c, phone, intake::readIntake(c, phone), fixed);
        QVERIFY(found(c, "352099001761481").empty());
        QCOMPARE(found(c, "4901542"), std::vector<int>{phone});
        // The order's own texts still find it.
        QCOMPARE(found(c, "notebook maria"), std::vector<int>{dell});
    }

    void olderDatabaseGetsTheTablesEmpty()
    {
        Connection& c = fx->db->connection();
        TestDatabase old(m_engine, false);
        makeVersion(old.connection(), intake::kVersion - 1);
        const int order = addOrder(old.connection(), "MARIA DA SILVA");
        QVERIFY(!intake::readIntake(old.connection(), order).found);
        QVERIFY(intake::earlierMachines(old.connection(), "MARIA DA SILVA").empty());
        schema::upgrade(old.connection());
        QCOMPARE(schema::storedVersion(old.connection()), schema::currentVersion());
        for (const TableDef* t : {&intake::intakeTable(), &intake::typesTable()}) {
            Rows q = old.connection().select("SELECT count(*) FROM \"" + t->name + "\"");
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        QCOMPARE(found(old.connection(), "notebook"), std::vector<int>{order});
        intake::writeIntake(old.connection(), order, {}, notebook());
        QCOMPARE(found(old.connection(), "inspiron"), std::vector<int>{order});
        Q_UNUSED(c);
    }

    // The opening form: the intake stored with the order, the IMEI checked before, the
    // client's earlier machine offered and taken; the order's own boxes keep their tab order.
    void openingFormStoresTheIntake()
    {
        Connection& c = fx->db->connection();
        addClient(c, "MARIA DA SILVA");
        auto* f = createForm(FrmAbrtOS);
        showModeless(f);
        QApplication::setActiveWindow(f);
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        f->TxtLocTOS->hidePopup();
        QVERIFY(f->GrpEquipamento->isEnabled());
        QVERIFY(!f->GrpEquipamento->CbEquipCliente->isEnabled()); // no client yet
        f->TxtLocTOS->setEditText("ORDEM DE SERVIÇO");
        f->TxtDescEquip->setPlainText("NOTEBOOK DELL");
        f->TxtDescProb->setPlainText("NÃO CARREGA");
        f->TxtCliente->setText("MARIA DA SILVA");
        intake::Intake typed = notebook();
        typed.serial = "352099001761482";
        f->GrpEquipamento->setIntake(typed);
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(fx->seam->last(), messageBox("IntakePanel.checkSerial: bad IMEI 352099001761482"));
        QCOMPARE(QApplication::focusWidget(), f->GrpEquipamento->TxtSerie);
        QCOMPARE(f->TbAbrtOS->state(), TableState::Insert);
        QVERIFY(storedOrders(c).isEmpty());

        f->GrpEquipamento->TxtSerie->setText("352099001761481");
        fx->seam->clear();
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(fx->seam->count(), 0);
        QCOMPARE(f->TxtCodOS->text(), QString("00001"));
        typed.serial = "352099001761481";
        QCOMPARE(intake::readIntake(c, 1).intake, typed);
        QVERIFY(!f->GrpEquipamento->isEnabled());

        // The next order of the same client: the machine is offered and fills the boxes;
        // accessories and condition are those of this arrival.
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        f->TxtLocTOS->hidePopup();
        QCOMPARE(f->GrpEquipamento->intake(), intake::Intake{});
        f->TxtCliente->setText("MARIA DA SILVA");
        QComboBox* earlier = f->GrpEquipamento->CbEquipCliente;
        QVERIFY(earlier->isEnabled());
        QCOMPARE(earlier->count(), 2);
        QCOMPARE(earlier->itemText(1),
                 QString("OS 00001 - Notebook Dell Inspiron 15 3520 - 352099001761481"));
        f->GrpEquipamento->TxtEstado->setPlainText("Sem riscos");
        earlier->setCurrentIndex(1);
        emit earlier->activated(1);
        const intake::Intake filled = f->GrpEquipamento->intake();
        QCOMPARE(filled.serial, QString("352099001761481"));
        QCOMPARE(filled.model, QString("Inspiron 15 3520"));
        QCOMPARE(filled.condition, QString("Sem riscos"));
        QVERIFY(filled.accessories.isEmpty());

        // Tab from the order's own boxes goes as before; the intake follows the button bar.
        const QList<QWidget*> part{f->TxtCodOS,     f->TxtDtEntrada, f->TxtLocTOS,
                                   f->TxtDescEquip, f->TxtDescProb,  f->TxtCliente,
                                   f->BdcSalvar,    f->BdcNovo,      f->BdcImprimir};
        for (qsizetype k = 0; k + 1 < part.size(); ++k)
            QCOMPARE(nextTab(part[k]), part[k + 1]);
        QCOMPARE(nextTab(f->BdcImprimir), static_cast<QWidget*>(f->GrpEquipamento->CbEquipCliente));
        // Its box beside the order panel: the panel keeps the width it had.
        QVERIFY(f->GrpEquipamento->geometry().left() >= f->PnOrdem->geometry().right());
        QCOMPARE(f->PnOrdem->width(), 560 - f->layout()->contentsMargins().left() -
                                          f->layout()->contentsMargins().right());
        fx->seam->queueAnswer(true);
        f->close();
    }

    // An order whose intake is empty stores no intake row.
    void anOrderWithoutIntakeStoresNone()
    {
        Connection& c = fx->db->connection();
        auto* f = createForm(FrmAbrtOS);
        showModeless(f);
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        f->TxtLocTOS->hidePopup();
        f->TxtLocTOS->setEditText("ORCAMENTO");
        f->TxtDescEquip->setPlainText("MONITOR");
        f->TxtDescProb->setPlainText("TELA PRETA");
        f->TxtCliente->setText("ANA");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(storedOrders(c).size(), 1);
        Rows q = c.select("SELECT count(*) FROM \"TBL_Equipamento_Ordem\"");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        f->close();
    }

    // Esc with a started order stores it as typed (the form's own rule), its intake with it.
    void escStoresTheIntakeTypedWithTheOrder()
    {
        Connection& c = fx->db->connection();
        auto* f = createForm(FrmAbrtOS);
        showModeless(f);
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        f->TxtLocTOS->hidePopup();
        f->TxtDescEquip->setPlainText("CELULAR");
        f->GrpEquipamento->setIntake(notebook());
        f->close();
        QTRY_VERIFY(!FrmAbrtOS);
        QCOMPARE(storedOrders(c).size(), 1);
        QCOMPARE(intake::readIntake(c, storedOrders(c)[0].number).intake, notebook());
    }

    // "&Laudo..." of the work form: the report and a corrected serial stored through the
    // order's write; refused on a cancelled order.
    void workFormReport()
    {
        Connection& c = fx->db->connection();
        const int order = addOrder(c, "MARIA DA SILVA");
        intake::writeIntake(c, order, {}, notebook());
        TFrmOS* os = openWorkForm(order);
        QVERIFY(os);
        QCOMPARE(os->BdcLaudo->text(), QString("&Laudo..."));
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(FrmLaudo && FrmLaudo->isVisible());
            TFrmLaudo* d = FrmLaudo;
            QCOMPARE(d->GrpEquipamento->intake(), notebook());
            d->TxtLaudo->setPlainText("Conector DC solto; ressoldado.");
            d->GrpEquipamento->TxtSerie->setText("5CG-9999");
            QTest::mouseClick(d->BdcOk, Qt::LeftButton);
        });
        QTest::mouseClick(os->BdcLaudo, Qt::LeftButton);
        QTRY_VERIFY(!FrmLaudo);
        intake::Intake want = notebook();
        want.serial = "5CG-9999";
        want.report = "Conector DC solto; ressoldado.";
        QCOMPARE(intake::readIntake(c, order).intake, want);
        QCOMPARE(found(c, "5cg9999"), std::vector<int>{order});

        changeStage(c, order, Stage::Cancelado, "CHEFE", "AVANÇADO");
        fx->seam->clear();
        QTest::mouseClick(os->BdcLaudo, Qt::LeftButton);
        QCOMPARE(fx->seam->last(), messageBox("TFrmOS.BdcLaudoClick: cancelled"));
        QVERIFY(!FrmLaudo);
        os->close();
    }

    // The order without intake prints as the receipt's own layout does, text for text, on both
    // receipts; with intake the order block stays where it is and the intake follows it.
    void receipts()
    {
        Connection& c = fx->db->connection();
        addClient(c, "MARIA DA SILVA", "(11) 5555-0101");
        const int plain = addOrder(c, "MARIA DA SILVA");
        const int taken = addOrder(c, "MARIA DA SILVA");
        addService(c, "FORMATAÇÃO", "80");
        intake::Intake i = notebook();
        intake::writeIntake(c, taken, {}, i);
        TQRAbertOS part(c, BusinessInfo{});
        withoutIntakeBands(part);
        for (ReceiptKind kind : {ReceiptKind::Opening, ReceiptKind::Payment}) {
            const ProducedReport ours = produced(*QRAbertOS, plain, kind);
            const ProducedReport theirs = produced(part, plain, kind);
            QCOMPARE(ours.pages.size(), theirs.pages.size());
            for (size_t p = 0; p < ours.pages.size(); ++p) {
                QCOMPARE(placed(ours.pages[p]), placed(theirs.pages[p]));
                QCOMPARE(ours.pages[p].lines.size(), theirs.pages[p].lines.size());
            }
        }

        // Opening receipt with intake: every text of the order block as the receipt's own layout
        // places it down to the problem's text, the intake after it, and what follows (the items'
        // heading, the items, the total) moved down by the band's height.
        const ProducedPage with = produced(*QRAbertOS, taken, ReceiptKind::Opening).pages.at(0);
        const ProducedPage without = produced(part, taken, ReceiptKind::Opening).pages.at(0);
        const double blockEnd = 10 + 19.8 + 92.5;
        const double band = QRAbertOS->model().findBand("QRBandEquipamento")->height;
        QStringList before, after, beforeWithout, afterWithout;
        for (const PageText& t : with.texts)
            (t.box.top() < blockEnd ? before : after) << t.text;
        for (const PageText& t : without.texts) {
            (t.box.top() < blockEnd ? beforeWithout : afterWithout) << t.text;
            if (t.box.top() >= blockEnd && countText(without, t.text) == 1) {
                const PageText* moved = findText(with, t.text);
                QVERIFY2(moved, qPrintable(t.text));
                QCOMPARE(qRound((moved->box.top() - t.box.top()) * 10), qRound(band * 10));
            }
        }
        QStringList placedWith = placed(with), placedWithout = placed(without);
        placedWith = placedWith.mid(0, beforeWithout.size());
        QCOMPARE(placedWith, placedWithout.mid(0, beforeWithout.size()));
        for (const QString& t : {QString("Equipamento recebido"), QString("Tipo:"),
                                 QString("Notebook"), QString("Dell"), QString("Inspiron 15 3520"),
                                 QString("5CG-1234XYZ"), QString("carregador, bolsa; bolsa preta"),
                                 QString("Canto inferior trincado; riscos na tampa")}) {
            const PageText* at = findText(with, t);
            QVERIFY2(at, qPrintable(t));
            QVERIFY(at->box.top() >= blockEnd && at->box.top() < blockEnd + band);
        }
        QVERIFY(findText(with, "Serviços")->box.top() > findText(with, "Tipo:")->box.top());
        // The payment receipt prints no intake, and the report only once there is one.
        const ProducedPage paid = produced(*QRAbertOS, taken, ReceiptKind::Payment).pages.at(0);
        QVERIFY(!findText(paid, "Equipamento recebido"));
        QVERIFY(!findText(paid, "Defeito constatado / laudo técnico"));
        intake::Intake reported = i;
        reported.report = "Conector DC solto";
        intake::writeIntake(c, taken, intake::readIntake(c, taken), reported);
        const ProducedPage paid2 = produced(*QRAbertOS, taken, ReceiptKind::Payment).pages.at(0);
        const PageText* title = findText(paid2, "Defeito constatado / laudo técnico");
        QVERIFY(title);
        QVERIFY(findText(paid2, "Conector DC solto"));
        QVERIFY(title->box.top() > findText(paid2, "Assis. Responsavel")->box.top());
        QVERIFY(!findText(produced(*QRAbertOS, taken, ReceiptKind::Opening).pages.at(0),
                          "Conector DC solto"));

        // On an 80 mm roll the same bands, within the roll's width.
        Settings::instance().setOverride(Settings::ReceiptPaper, "80mm");
        const ProducedPage roll = produced(*QRAbertOS, taken, ReceiptKind::Opening).pages.at(0);
        const ProducedPage rollPaid = produced(*QRAbertOS, taken, ReceiptKind::Payment).pages.at(0);
        const ProducedPage rollPlain =
            produced(*QRAbertOS, plain, ReceiptKind::Opening).pages.at(0);
        Settings::instance().setOverride(Settings::ReceiptPaper, QString());
        QVERIFY(findText(roll, "Equipamento recebido") && findText(roll, "5CG-1234XYZ"));
        QVERIFY(findText(rollPaid, "Conector DC solto"));
        QVERIFY(!findText(rollPlain, "Equipamento recebido"));
        for (const PageText& t : roll.texts)
            QVERIFY2(t.visibleRight() <= roll::kSideMargin + roll::kPrintableWidth + 0.01,
                     qPrintable(t.text));
    }

private:
    Engine m_engine;
    std::unique_ptr<OrdersFixture> fx;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return test::runOnEngine<TstIntake>(argc, argv);
}

#include "tst_intake.moc"
