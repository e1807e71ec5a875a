// The stored total of an order always matches its stored items, whatever the attendant does:
// random sequences of "Incluir", choices, quantities, "Ok", "Cancelar", item removal and
// closing the dialog or the work form, with another copy of the program adding items to the
// same order now and then. Seeded: VARKO_SEED=n replays a failure; the seed is printed.
#include "EngineTestMain.h"
#include "WorkFormSupport.h"

#include <QRandomGenerator>
#include <functional>
#include <vector>

using namespace varko;
using namespace varko::test;

// Drives the real forms through 300 random steps for each run and compares the stored rows after
// each one. Every round builds a list of the steps the forms allow at that moment, draws one by
// weight, runs it, lets Qt finish pending events and then asks checkStored for the first broken
// rule. The fixture's connection serves the checks, while a second connection to the same database
// plays the other copy. Both are made anew in init, which must run before anything uses the order
// number.
class TstTotals : public QObject
{
    Q_OBJECT
public:
    explicit TstTotals(Engine engine) : m_engine(engine) {}

private slots:
    void init()
    {
        fx = std::make_unique<OrdersFixture>(m_engine);
        Connection& c = fx->db->connection();
        // checkStored finds the untouched order as order + 1, so these two addOrder calls must
        // stay together and in this sequence.
        order = addOrder(c, "Maria da Silva");
        addOrder(c, "Outro Cliente"); // items of another order must not count
        addService(c, "FORMATAÇÃO", "10");
        // The four decimals make rounding matter: 2,5 times 11,4885 is 28,72125, and the total
        // must still equal the sum of the subtotals as stored.
        addService(c, "LIMPEZA", "11,4885");
        addService(c, "REDE", "40");
        addService(c, "TROCA DE FONTE", "123,45");
        other = fx->db->openAnother();
    }
    void cleanup()
    {
        // The forms go first, while the database they work on still exists; the second connection
        // then goes before the fixture it was opened from.
        closeAllForms();
        other.reset();
        fx.reset();
    }

    void storedTotalMatchesStoredItems()
    {
        const QByteArray env = qgetenv("VARKO_SEED");
        // Text that is not a number converts to 0, so it runs as seed 0.
        const quint32 seed = env.isEmpty() ? QRandomGenerator::global()->generate() : env.toUInt();
        qInfo("%s: seed %u (VARKO_SEED=%u replays it)", engineName(m_engine), seed, seed);
        // Choices, row numbers, quantities and amounts all come from this one generator, so adding
        // or moving a draw changes what an old seed replays.
        QRandomGenerator rnd(seed);
        // Zero, empty and non-numeric texts are included because the total must hold for them too.
        const QStringList quantities = {"1", "2", "2,5", "0,5", "3", "00", "0", "", "abc", "10"};
        int oks = 0, removals = 0, conflicts = 0;

        for (int step = 0; step < 300; ++step) {
            // The steps the forms offer now, with how often the attendant takes each.
            struct Step
            {
                int weight;
                const char* what;
                std::function<void()> run;
            };
            std::vector<Step> steps;
            const auto offer = [&steps](bool possible, int weight, const char* what,
                                        std::function<void()> run) {
                // An impossible step is left out entirely, so its weight does not count in the
                // draw.
                if (possible)
                    steps.push_back({weight, what, std::move(run)});
            };
            // Null while no dialog is open; read again each round because the previous step may
            // have opened or closed it.
            TFrmIncluirItenComp* d = FrmIncluirItenComp;
            const auto otherCopy = [&] {
                // The draw gives 0 to 49, so the amount runs from 10000 to 500000 units and is
                // never zero.
                otherCopyAddsAnItem(Money::fromUnits(10000 * (1 + rnd.bounded(50))));
                ++conflicts;
            };
            offer(!FrmOS, 1, "open the work form", [&] {
                openWorkForm(order);
                FrmOS->ExcluirServio->setVisible(true); // unlocked, as after the password
                FrmOS->ExcluirServio->setEnabled(true);
            });
            offer(FrmOS && !d, 10, "open the add-item dialog", [] { openAddItem(); });
            offer(FrmOS && !d, 6, "remove an item", [&] {
                Table* items = FrmOS->TbItemOS;
                if (items->rowCount() > 0)
                    items->moveTo(rnd.bounded(items->rowCount()));
                // The answer is queued before the trigger so that it is waiting when the question
                // comes; three draws in four say yes. The removal counter therefore includes
                // declined attempts.
                fx->seam->queueAnswer(rnd.bounded(4) != 0);
                FrmOS->ExcluirServio->trigger();
                ++removals;
            });
            offer(FrmOS && !d, 2, "close the work form", [] { FrmOS->close(); });
            // Offered in every state, so the list is never empty and the total weight is at least
            // 1.
            offer(true, 1, "another copy adds an item", otherCopy);
            if (d) {
                offer(d->BdcIncluir->isEnabled(), 10, "Incluir",
                      [d] { QTest::mouseClick(d->BdcIncluir, Qt::LeftButton); });
                offer(d->TxtLocProdComp->isEnabled(), 10, "choose a service",
                      [&, d] { chooseRow(d->TxtLocProdComp, rnd.bounded(4)); });
                offer(d->EdQutCompra->isEnabled(), 10, "type a quantity", [&, d] {
                    d->EdQutCompra->setText(quantities[rnd.bounded(quantities.size())]);
                });
                offer(d->BdcOk->isEnabled(), 12, "Ok", [&, d] {
                    QTest::mouseClick(d->BdcOk, Qt::LeftButton);
                    ++oks;
                });
                offer(d->BdcCancelar->isEnabled(), 3, "Cancelar",
                      [d] { QTest::mouseClick(d->BdcCancelar, Qt::LeftButton); });
                offer(true, 3, "close the dialog", [d] {
                    d->TxtLocProdComp->closeUp();
                    d->close();
                });
                offer(true, 1, "close the work form with the dialog open", [d] {
                    d->TxtLocProdComp->closeUp();
                    FrmOS->close();
                });
            }
            int pick = 0;
            for (const Step& st : steps)
                pick += st.weight;
            // With only the work form open the weights are 10, 6, 2 and 1, so the draw is 0 to 18.
            // A 12 passes the first step, leaving 2, which is below 6 and picks the removal. The
            // draw stays below the sum, so the walk cannot run off the end.
            pick = rnd.bounded(pick);
            auto chosen = steps.begin();
            while (pick >= chosen->weight)
                pick -= (chosen++)->weight;
            const QString what = QString::fromUtf8(chosen->what);
            chosen->run();
            QCoreApplication::processEvents();
            // processEvents alone can leave deleteLater requests pending, so they are delivered
            // here before the next round looks at the forms.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QString broken = checkStored();
            QVERIFY2(
                broken.isEmpty(),
                qPrintable(
                    QString("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(what, broken)));
        }
        int errors = 0;
        // Error boxes are counted for the log and do not fail the test.
        for (const auto& shown : fx->seam->shown())
            errors += shown.kind == msg::Kind::Error;
        qInfo("%d Ok, %d removals, %d writes of the other copy, %d error boxes", oks, removals,
              conflicts, errors);
        // A run that never pressed Ok would prove little, so it fails.
        QVERIFY(oks > 0);
    }

private:
    // What another copy of the program does: adds an item and raises the total with it, in
    // one transaction of its own.
    void otherCopyAddsAnItem(Money subTotal)
    {
        Transaction tx(*other);
        Table items(*other, "TBL_Itens_Ordem_Servico");
        items.addAllFields();
        items.open();
        items.append();
        items.fieldByName("Cod_Ordem").setAsInteger(order);
        // A non-zero product and a name are needed, since checkStored rejects an item without
        // them.
        items.fieldByName("Cod_Produto").setAsInteger(1);
        items.fieldByName("Nome").setText("OUTRA CÓPIA");
        items.fieldByName("Val_Unit").setAsMoney(subTotal);
        items.fieldByName("Qtd").setAsFloat(1);
        items.fieldByName("Sub_Total").setAsMoney(subTotal);
        items.post();
        Table orders(*other, "TBL_Ordem_Servico");
        orders.addAllFields();
        // The filter leaves just this order, so edit works on it without a search.
        orders.setFilter(QString("Cod_Ordem=%1").arg(order));
        orders.setFiltered(true);
        orders.open();
        orders.edit();
        Field& total = orders.fieldByName("Valor_Nota_1");
        total.setAsMoney(total.asMoney() + subTotal);
        orders.post();
        tx.commit();
    }

    QString checkStored()
    {
        Connection& c = fx->db->connection();
        const QList<StoredItem> items = storedItems(c, order);
        for (const StoredItem& i : items) {
            if (i.subTotalNull)
                return QString("item \"%1\" stored without a subtotal").arg(i.name);
            if (i.product == 0 || i.name.isEmpty())
                return QString("item stored without a service");
        }
        const Money total = storedTotal(c, order);
        // The comparison is exact, with no tolerance for rounding.
        if (total != sumOf(items))
            return QString("stored total %1, stored items %2 (%3 items)")
                .arg(total.toString(), sumOf(items).toString())
                .arg(items.size());
        if (storedTotal(c, order + 1) != Money() || !storedItems(c, order + 1).isEmpty())
            return QString("the other order was touched");
        return {};
    }

    Engine m_engine;
    std::unique_ptr<OrdersFixture> fx;
    std::unique_ptr<Connection> other;
    int order = 0;
};

VARKO_ENGINE_TEST_MAIN(QApplication, TstTotals)
#include "tst_totals.moc"
