// Warranties on one engine (named on the command line): the day a warranty text ends, the
// items under warranty on a fixed day, the payment receipt's "Garantia até" lines produced and
// read back from a PDF, warranty returns at R$0,00 inside the period and refused after it, a
// return of a return keeping the first dates, the tables of a database of the version before
// them, of a copy and of a backup put back; and copies of the program, each a process,
// making returns of the same orders at once.
#include "EngineTestMain.h"
#include "PageTexts.h"
#include "PdfWords.h"
#include "ShopRows.h"
#include "TestDatabase.h"

#include "app/Backup.h"
#include "data/Clock.h"
#include "data/CopyDb.h"
#include "data/DatabaseError.h"
#include "data/Intake.h"
#include "data/SchemaUpgrade.h"
#include "data/SchemaVersions.h"
#include "data/Settings.h"
#include "orders/OrderSearch.h"
#include "orders/OrderStages.h"
#include "orders/ReceiptWarranty.h"
#include "orders/UntOS.h"
#include "orders/UntQrepAbertOS.h"
#include "orders/Warranty.h"
#include "print/PageDrawing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>

using namespace varko;
using varko::test::findText;
using varko::test::textsOf;

namespace {

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

struct Sold
{
    QString name;
    QString warranty;
    QString price;
};

// An order as the opening form stores it, with its items.
int openedOrder(Connection& c, const std::vector<Sold>& items, const QString& client = "MARIA")
{
    Transaction tx(c);
    const int n = test::addRow(c, "TBL_Ordem_Servico",
                               {{"Cod_Cliente", client},
                                {"TOS", "ORDEM DE SERVIÇO"},
                                {"Desc_Equip", "NOTEBOOK DELL INSPIRON 15"},
                                {"Desc_Prob", "NÃO LIGA"},
                                {"Data_Entrada", "05/01/2027"},
                                {"Valor_Nota_1", "0"}});
    recordStage(c, n, Stage::Recebido, "ANA");
    for (const Sold& s : items)
        test::addRow(c, "TBL_Itens_Ordem_Servico",
                     {{"Cod_Ordem", QString::number(n)},
                      {"Cod_Produto", "7"},
                      {"Nome", s.name},
                      {"Val_Unit", s.price},
                      {"Qtd", "1"},
                      {"Sub_Total", s.price},
                      {"Garantia", s.warranty}});
    tx.commit();
    return n;
}

// The order paid on `when`, as the work form and the payment form store it.
void pay(Connection& c, int order, const QDateTime& when)
{
    Transaction tx(c);
    QVERIFY(lockOrder(c, order).open);
    updateOrder(c, order, {{"Data_Retirada", when}, {"Confirma", true}});
    recordStage(c, order, Stage::Entregue, "CAIXA");
    tx.commit();
}

int paidOrder(Connection& c, const std::vector<Sold>& items, const QDateTime& when)
{
    const int n = openedOrder(c, items);
    pay(c, n, when);
    return n;
}

std::vector<qint64> itemsOf(Connection& c, int order)
{
    std::vector<qint64> out;
    for (const WarrantyItem& w : warrantyItems(c, order))
        out.push_back(w.item);
    return out;
}

// The message of the refusal `call` throws; empty when it throws none.
QString refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const WarrantyRefused& e) {
        return e.message();
    }
    return {};
}

// The dots of ink that the texts of `element` draw on the first page and that something else
// draws too, and how many they draw in all.
std::pair<int, int> overprinted(const ProducedReport& report, const QString& element)
{
    ProducedReport onlyThem = report, withoutThem = report;
    std::erase_if(onlyThem.pages[0].texts, [&](const PageText& t) { return t.element != element; });
    std::erase_if(withoutThem.pages[0].texts,
                  [&](const PageText& t) { return t.element == element; });
    onlyThem.pages[0].lines.clear();
    onlyThem.pages[0].images.clear();
    const QImage mine = renderPage(onlyThem, 0, 300);
    const QImage theRest = renderPage(withoutThem, 0, 300);
    int inked = 0, both = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x) {
            const bool a = qGray(mine.pixel(x, y)) < 200;
            const bool b = qGray(theRest.pixel(x, y)) < 200;
            inked += a;
            both += a && b;
        }
    return {both, inked};
}

BusinessInfo business()
{
    BusinessInfo b;
    b.name = "Talvex Informática";
    b.addressLine = "Rua do Sol, 10 - Centro";
    b.phoneLine = "Fone: (81) 3333-4444";
    return b;
}

void waitForGo(const QString& go)
{
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(go) && wait.elapsed() < 30000)
        QThread::msleep(1);
}

// Child: --return URL GO FIRST COUNT. Makes the return of each order FIRST..FIRST+COUNT-1 with
// its items; prints "opened ORDER RETURN" or "refused ORDER MESSAGE".
int makeReturns(const QString& url, const QString& go, int first, int count)
{
    try {
        Connection c;
        c.open(url);
        waitForGo(go);
        for (int order = first; order < first + count; ++order) {
            try {
                const int r = openWarrantyReturn(c, order, itemsOf(c, order), "VOLTOU", "COPIA");
                std::printf("opened %d %d\n", order, r);
            } catch (const WarrantyRefused& e) {
                std::printf("refused %d %s\n", order, e.message().toUtf8().constData());
            }
        }
        std::fflush(stdout);
        return 0;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace

class TstWarranty : public QObject
{
    Q_OBJECT
public:
    explicit TstWarranty(Engine e) : m_engine(e) {}

private slots:
    void cleanup() { Clock::fix(std::nullopt); }

    void warrantyEndDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("delivered");
        QTest::addColumn<QDate>("end"); // null: no date
        const QDate none;
        QTest::newRow("3 meses") << "3 meses" << QDate(2027, 1, 10) << QDate(2027, 4, 10);
        QTest::newRow("to a month without the day")
            << "3 meses" << QDate(2026, 11, 30) << QDate(2027, 2, 28);
        QTest::newRow("to February of a leap year")
            << "3 meses" << QDate(2027, 11, 30) << QDate(2028, 2, 29);
        QTest::newRow("1 mês from the 31st") << "1 mês" << QDate(2027, 1, 31) << QDate(2027, 2, 28);
        QTest::newRow("1 mes without its accent")
            << "1 mes" << QDate(2028, 1, 31) << QDate(2028, 2, 29);
        QTest::newRow("12 meses from 29/02")
            << "12 meses" << QDate(2028, 2, 29) << QDate(2029, 2, 28);
        QTest::newRow("1 ano") << "1 ano" << QDate(2027, 3, 15) << QDate(2028, 3, 15);
        QTest::newRow("2 anos from 29/02") << "2 anos" << QDate(2028, 2, 29) << QDate(2030, 2, 28);
        QTest::newRow("90 dias") << "90 dias" << QDate(2027, 1, 10) << QDate(2027, 4, 10);
        QTest::newRow("90 DIAS over the year's end")
            << "90 DIAS" << QDate(2026, 12, 1) << QDate(2027, 3, 1);
        QTest::newRow("2 semanas") << "2 semanas" << QDate(2027, 2, 20) << QDate(2027, 3, 6);
        QTest::newRow("blanks around") << "  6  MESES " << QDate(2027, 8, 31) << QDate(2028, 2, 29);
        QTest::newRow("Sem garantia") << "Sem garantia" << QDate(2027, 1, 10) << none;
        QTest::newRow("empty") << "" << QDate(2027, 1, 10) << none;
        QTest::newRow("0 meses") << "0 meses" << QDate(2027, 1, 10) << none;
        QTest::newRow("a text of the shop") << "garantia de fábrica" << QDate(2027, 1, 10) << none;
        QTest::newRow("more than a number and a unit")
            << "3 meses e meio" << QDate(2027, 1, 10) << none;
        QTest::newRow("not delivered") << "3 meses" << QDate() << none;
    }
    void warrantyEndDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, delivered);
        QFETCH(QDate, end);
        const std::optional<QDate> got = warrantyEnd(text, delivered);
        QCOMPARE(got.value_or(QDate()), end);
    }

    // The items of an order delivered on 10/01/2027 that are under warranty on a fixed day,
    // the last day of a warranty included; an order not yet paid has none running.
    void itemsUnderWarrantyOnAFixedDay_data()
    {
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<QStringList>("under");
        QTest::newRow("the day after delivery")
            << day(2027, 1, 11)
            << QStringList{"TROCA DE TELA até 10/04/2027", "LIMPEZA até 10/04/2027",
                           "FONTE NOVA até 10/01/2028"};
        QTest::newRow("the last day of three months")
            << day(2027, 4, 10)
            << QStringList{"TROCA DE TELA até 10/04/2027", "LIMPEZA até 10/04/2027",
                           "FONTE NOVA até 10/01/2028"};
        QTest::newRow("the day after it")
            << day(2027, 4, 11) << QStringList{"FONTE NOVA até 10/01/2028"};
        QTest::newRow("after a year") << day(2028, 1, 11) << QStringList{};
    }
    void itemsUnderWarrantyOnAFixedDay()
    {
        QFETCH(QDateTime, today);
        QFETCH(QStringList, under);
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int n = paidOrder(c,
                                {{"TROCA DE TELA", "3 meses", "350"},
                                 {"FORMATAÇÃO", "Sem garantia", "80"},
                                 {"LIMPEZA", "90 dias", "40"},
                                 {"FONTE NOVA", "12 meses", "120"},
                                 {"CABO", "garantia do fabricante", "15"}},
                                day(2027, 1, 10));
        Clock::fix(today);
        QCOMPARE(underWarranty(warrantyItems(c, n), Clock::today()), under);
        QCOMPARE(warrantyLines(c, n, Clock::today()),
                 QStringList{under.isEmpty() ? kNoneUnderWarranty
                                             : kUnderWarranty.arg(under.join("; "))});
        const int open = openedOrder(c, {{"TROCA DE TELA", "3 meses", "350"}});
        QCOMPARE(underWarranty(warrantyItems(c, open), Clock::today()), QStringList{});
        QCOMPARE(warrantyLines(c, open, Clock::today()), QStringList{});
    }

    // Produced for real and read back from its PDF: "Garantia até" under each item with a
    // date, inside the item's line and over nothing; the items without one, and the opening
    // receipt of the same order, print exactly as they do without warranties.
    void paymentReceiptPrintsTheWarrantyDates()
    {
        Clock::fix(day(2027, 1, 10));
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int n = paidOrder(c,
                                {{"TROCA DE TELA", "3 meses", "350"},
                                 {"FORMATAÇÃO", "Sem garantia", "80"},
                                 {"FONTE NOVA", "12 meses", "120"}},
                                day(2027, 1, 10));
        TQRAbertOS receipt(c, business());
        receipt.prepare(n, ReceiptKind::Payment);
        const ProducedReport paid = *receipt.produce();
        receipt.prepare(n, ReceiptKind::Opening);
        const ProducedReport opening = *receipt.produce();
        QCOMPARE(paid.pages.size(), size_t(1));
        const ProducedPage& p = paid.pages[0];
        QCOMPARE(textsOf(p, "Garantia"),
                 (QStringList{"Garantia até 10/04/2027", "Garantia até 10/01/2028"}));
        QCOMPARE(textsOf(opening.pages[0], "Garantia"), QStringList{});

        // Each under its item's name, within the item's line, touching no other text.
        const double firstItem = 10 + 19.8 + 99.5, itemHeight = 6.35;
        const QStringList names = textsOf(p, "TbItemServico.Nome");
        QCOMPARE(names, (QStringList{"TROCA DE TELA", "FORMATAÇÃO", "FONTE NOVA"}));
        for (const PageText& t : p.texts) {
            if (t.element != "Garantia")
                continue;
            const int line = t.text.endsWith("2027") ? 0 : 2;
            const PageText* name = findText(p, names[line]);
            QCOMPARE(t.box.left(), name->box.left());
            QVERIFY(t.box.top() >= name->box.bottom() - 1e-6);
            QVERIFY(t.box.top() >= firstItem + line * itemHeight);
            QVERIFY(t.box.bottom() <= firstItem + (line + 1) * itemHeight + 1e-6);
            QVERIFY(t.font.pointSize >= 5.5);
        }
        // No dot of ink that the warranty lines draw is drawn by anything else.
        const auto [both, inked] = overprinted(paid, "Garantia");
        QVERIFY(inked > 100);
        QCOMPARE(both, 0);
        // Everything else is the opening receipt's, at the same places.
        QStringList rest, open;
        for (const PageText& t : p.texts)
            if (t.element != "Garantia")
                rest << QString("%1 %2 %3").arg(t.text).arg(t.box.left()).arg(t.box.top());
        for (const PageText& t : opening.pages[0].texts)
            open << QString("%1 %2 %3").arg(t.text).arg(t.box.left()).arg(t.box.top());
        QCOMPARE(rest, open);

        QTemporaryDir dir;
        const QString pdf = dir.filePath("recibo.pdf");
        QVERIFY(exportPdf(paid, pdf));
        QStringList lines;
        QString current;
        double top = -1;
        for (const test::PdfWord& w : test::pdfWords(pdf)) {
            if (w.box.top() < firstItem - 1 || w.box.top() > firstItem + 3 * itemHeight - 1.2)
                continue;
            if (qAbs(w.box.top() - top) > 0.3) {
                if (!current.isEmpty())
                    lines << current;
                current.clear();
                top = w.box.top();
            }
            current += (current.isEmpty() ? "" : " ") + w.text;
        }
        lines << current;
        QCOMPARE(lines, (QStringList{"TROCA DE TELA R$350,00", "Garantia até 10/04/2027",
                                     "FORMATAÇÃO R$80,00", "FONTE NOVA R$120,00",
                                     "Garantia até 10/01/2028"}));
    }

    // On the 80 mm roll the line comes under the item's quantity and subtotal, in the roll's
    // own size, the item growing by that line; an item without a date keeps its height.
    void rollReceiptPrintsTheWarrantyDates()
    {
        Clock::fix(day(2027, 1, 10));
        Settings::instance().setOverride(Settings::ReceiptPaper, "80mm");
        const auto sheet = qScopeGuard(
            [] { Settings::instance().setOverride(Settings::ReceiptPaper, QString()); });
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int n = paidOrder(c,
                                {{"TROCA DE TELA", "3 meses", "350"},
                                 {"FORMATAÇÃO", "Sem garantia", "80"},
                                 {"FONTE NOVA", "12 meses", "120"}},
                                day(2027, 1, 10));
        TQRAbertOS receipt(c, business());
        receipt.prepare(n, ReceiptKind::Payment);
        QCOMPARE(receipt.paper(), ReceiptPaper::Roll80);
        const ProducedReport paid = *receipt.produce();
        const ProducedPage& p = paid.pages[0];
        QCOMPARE(textsOf(p, "Garantia"),
                 (QStringList{"Garantia até 10/04/2027", "Garantia até 10/01/2028"}));
        const auto [both, inked] = overprinted(paid, "Garantia");
        QVERIFY(inked > 100);
        QCOMPARE(both, 0);
        std::vector<const PageText*> names, lines;
        for (const PageText& t : p.texts) {
            if (t.element == "TbItemServico.Nome")
                names.push_back(&t);
            if (t.element == "Garantia") {
                lines.push_back(&t);
                QCOMPARE(t.font.pointSize, 8.0);
            }
        }
        QCOMPARE(names.size(), size_t(3));
        // Under everything else of its item, above the next.
        for (const PageText& t : p.texts)
            if (t.box.top() >= names[0]->box.top() && t.box.top() < lines[0]->box.top() - 1e-6)
                QVERIFY2(t.box.bottom() <= lines[0]->box.top() + 1e-6, qPrintable(t.text));
        QVERIFY(names[1]->box.top() >= lines[0]->box.bottom() - 1e-6);
        const double grown = names[1]->box.top() - names[0]->box.top();
        QCOMPARE(names[2]->box.top() - names[1]->box.top(), 8.2);
        QVERIFY(qAbs(grown - (8.2 + lines[0]->box.height() - 0.01)) < 1e-6);
        receipt.prepare(n, ReceiptKind::Opening);
        QCOMPARE(textsOf(receipt.produce()->pages[0], "Garantia"), QStringList{});
    }

    // Inside the period the chosen items come back at R$0,00, marked, in a new order for the
    // same client and equipment at "Recebido", linked both ways; after it, or without a date,
    // or from an order not paid, nothing is written.
    // The return takes the first visit's equipment as it was taken in, not its report, and
    // the desk finds both by the serial.
    void returnCarriesTheIntake()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int o = paidOrder(c, {{"TROCA DE TELA", "3 meses", "350"}}, day(2027, 1, 10));
        intake::Intake taken;
        taken.type = "Celular";
        taken.brand = "Motorola";
        taken.serial = "352099001761481";
        taken.accessories = QStringList{"carregador"};
        taken.report = "Tela trocada";
        intake::writeIntake(c, o, {}, taken);
        Clock::fix(day(2027, 2, 1));
        const int r = openWarrantyReturn(c, o, itemsOf(c, o), "VOLTOU", "ANA");
        intake::Intake carried = taken;
        carried.report.clear();
        QCOMPARE(intake::readIntake(c, r).intake, carried);
        OrderQuery q;
        q.text = "352099001761481";
        std::vector<int> found;
        for (const OrderRow& row : OrderSearch(c).page(q, 0, 10))
            found.push_back(row.number);
        QCOMPARE(found, (std::vector<int>{r, o}));
        Clock::fix(std::nullopt);
    }

    void returnInsideThePeriodAndRefusedAfterIt()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int o = paidOrder(c,
                                {{"TROCA DE TELA", "3 meses", "350"},
                                 {"FORMATAÇÃO", "Sem garantia", "80"},
                                 {"LIMPEZA", "1 mês", "40"}},
                                day(2027, 1, 10));
        const std::vector<qint64> items = itemsOf(c, o);
        const qint64 orders = test::count(c, "SELECT count(*) FROM \"TBL_Ordem_Servico\"");

        Clock::fix(day(2027, 2, 11)); // the cleaning's month is over, the screen's is not
        QCOMPARE(refusal([&] {
                     openWarrantyReturn(c, o, {items[0], items[2]}, "", "ANA");
                 }),
                 kReturnEnded.arg("LIMPEZA", "10/02/2027"));
        QCOMPARE(refusal([&] { openWarrantyReturn(c, o, {items[1]}, "", "ANA"); }),
                 kReturnNoWarranty.arg("FORMATAÇÃO", "Sem garantia"));
        QCOMPARE(refusal([&] { openWarrantyReturn(c, o, {}, "", "ANA"); }), kReturnNoItem);
        const int open = openedOrder(c, {{"TROCA DE TELA", "3 meses", "350"}});
        QCOMPARE(refusal([&] { openWarrantyReturn(c, open, itemsOf(c, open), "", "ANA"); }),
                 kReturnNotPaid.arg(orderNumberText(open)));
        QCOMPARE(
            refusal([&] { openWarrantyReturn(c, o, itemsOf(c, open), "", "ANA"); }),
            kReturnItemNotOfOrder.arg(orderNumberText(itemsOf(c, open)[0]), orderNumberText(o)));
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Ordem_Servico\""), orders + 1);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Retorno_Garantia\""), 0);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Item_Garantia\""), 0);

        const int r = openWarrantyReturn(c, o, {items[0]}, "TELA PISCANDO", "ANA");
        Rows q = c.select("SELECT \"Cod_Cliente\", \"TOS\", \"Desc_Equip\", \"Desc_Prob\", "
                          "\"Valor_Nota_1\", \"Confirma\" FROM \"TBL_Ordem_Servico\" WHERE "
                          "\"Cod_Ordem\" = ?",
                          {r});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("MARIA"));
        QCOMPARE(q.value(1).toString(), QString("ORDEM DE SERVIÇO"));
        QCOMPARE(q.value(2).toString(), QString("NOTEBOOK DELL INSPIRON 15"));
        QCOMPARE(q.value(3).toString(), QString("TELA PISCANDO"));
        QCOMPARE(q.value(4).toLongLong(), 0);
        QVERIFY(!q.value(5).toBool());
        QCOMPARE(currentStage(c, r), Stage::Recebido);
        QCOMPARE(stageHistory(c, r).front().user, QString("ANA"));
        Rows it = c.select("SELECT \"Nome\", \"Val_Unit\", \"Sub_Total\", \"Garantia\", "
                           "\"Cod_Produto\", \"Qtd\" FROM \"TBL_Itens_Ordem_Servico\" WHERE "
                           "\"Cod_Ordem\" = ?",
                           {r});
        QVERIFY(it.next());
        QCOMPARE(it.value(0).toString(), QString("TROCA DE TELA"));
        QCOMPARE(it.value(1).toLongLong(), 0);
        QCOMPARE(it.value(2).toLongLong(), 0);
        QCOMPARE(it.value(3).toString(), QString("3 meses"));
        QCOMPARE(it.value(4).toInt(), 7);
        QCOMPARE(it.value(5).toDouble(), 1.0);
        QVERIFY(!it.next());
        const std::vector<WarrantyItem> carried = warrantyItems(c, r);
        QVERIFY(carried[0].carried);
        QCOMPARE(itemWarrantyEnd(c, carried[0].item), std::optional<QDate>(QDate(2027, 4, 10)));
        QCOMPARE(warrantyLinkText(warrantyLinks(c, r)),
                 QString("Retorno em garantia da OS %1").arg(orderNumberText(o)));
        QCOMPARE(warrantyLinkText(warrantyLinks(c, o)),
                 QString("Retornos: OS %1").arg(orderNumberText(r)));

        // The same screen again while that return is open: it is there already.
        QCOMPARE(refusal([&] { openWarrantyReturn(c, o, {items[0]}, "", "ANA"); }),
                 kReturnAlreadyOpen.arg("TROCA DE TELA", orderNumberText(r)));
        // Once the return is paid, another may come, and its service charged as usual.
        pay(c, r, day(2027, 2, 12));
        const int r2 = openWarrantyReturn(c, o, {items[0]}, "", "ANA");
        QCOMPARE(warrantyLinkText(warrantyLinks(c, o)),
                 QString("Retornos: OS %1, OS %2").arg(orderNumberText(r), orderNumberText(r2)));
        QVERIFY(test::addRow(c, "TBL_Itens_Ordem_Servico",
                             {{"Cod_Ordem", QString::number(r2)},
                              {"Nome", "TECLADO"},
                              {"Val_Unit", "90"},
                              {"Sub_Total", "90"},
                              {"Garantia", "3 meses"}}) > 0);
        pay(c, r2, day(2027, 3, 1));
        const std::vector<WarrantyItem> second = warrantyItems(c, r2);
        QCOMPARE(second[0].end, std::optional<QDate>(QDate(2027, 4, 10)));
        QCOMPARE(second[1].end, std::optional<QDate>(QDate(2027, 6, 1)));

        // The day after the screen's warranty, nothing comes back for it.
        Clock::fix(day(2027, 4, 11));
        QCOMPARE(refusal([&] { openWarrantyReturn(c, o, {items[0]}, "", "ANA"); }),
                 kReturnEnded.arg("TROCA DE TELA", "10/04/2027"));
    }

    // A return of a return keeps the dates of the first order, however late the return was
    // paid; a service charged on the return counts from the return's delivery.
    void returnOfAReturnKeepsTheFirstDates()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int o = paidOrder(c, {{"TROCA DE TELA", "3 meses", "350"}}, day(2027, 1, 10));
        Clock::fix(day(2027, 4, 1));
        const int r1 = openWarrantyReturn(c, o, itemsOf(c, o), "", "ANA");
        test::addRow(c, "TBL_Itens_Ordem_Servico",
                     {{"Cod_Ordem", QString::number(r1)},
                      {"Nome", "BATERIA"},
                      {"Val_Unit", "200"},
                      {"Sub_Total", "200"},
                      {"Garantia", "1 mês"}});
        pay(c, r1, day(2027, 4, 5));
        const std::vector<qint64> items = itemsOf(c, r1);
        QCOMPARE(itemWarrantyEnd(c, items[0]), std::optional<QDate>(QDate(2027, 4, 10)));
        QCOMPARE(itemWarrantyEnd(c, items[1]), std::optional<QDate>(QDate(2027, 5, 5)));

        Clock::fix(day(2027, 4, 8));
        const int r2 = openWarrantyReturn(c, r1, items, "", "ANA");
        const std::vector<WarrantyItem> back = warrantyItems(c, r2);
        QCOMPARE(back.size(), size_t(2));
        QCOMPARE(back[0].end, std::optional<QDate>(QDate(2027, 4, 10)));
        QCOMPARE(back[1].end, std::optional<QDate>(QDate(2027, 5, 5)));
        // What the item left empty stays empty in the return.
        QCOMPARE(test::count(c, QString("SELECT count(*) FROM \"TBL_Itens_Ordem_Servico\" WHERE "
                                        "\"Cod_Ordem\" = %1 AND \"Cod_Produto\" IS NULL AND "
                                        "\"Qtd\" IS NULL")
                                    .arg(r2)),
                 1);
        QCOMPARE(warrantyLinkText(warrantyLinks(c, r1)),
                 QString("Retorno em garantia da OS %1   Retornos: OS %2")
                     .arg(orderNumberText(o), orderNumberText(r2)));
        pay(c, r2, day(2027, 4, 9)); // paid later than the first period's end: not reset

        Clock::fix(day(2027, 4, 20));
        const std::vector<qint64> again = itemsOf(c, r2);
        QCOMPARE(refusal([&] { openWarrantyReturn(c, r2, {again[0]}, "", "ANA"); }),
                 kReturnEnded.arg("TROCA DE TELA", "10/04/2027"));
        const int r3 = openWarrantyReturn(c, r2, {again[1]}, "", "ANA");
        QCOMPARE(warrantyItems(c, r3)[0].end, std::optional<QDate>(QDate(2027, 5, 5)));
    }

    // A database of the version before the warranties gets their tables, empty, and takes
    // returns; a copy of the database carries them row for row.
    void olderDatabaseAndCopyCarryTheTables()
    {
        test::TestDatabase db(m_engine, false);
        Connection& c = db.connection();
        test::makeVersion(c, schema::kWarrantyVersion - 1);
        test::seedShop(c);
        QVERIFY(!test::structure(c).contains("table TBL_Retorno_Garantia"));
        schema::upgrade(c);
        for (const char* t : {"TBL_Retorno_Garantia", "TBL_Item_Garantia"}) {
            QVERIFY2(test::structure(c).contains(QString("table ") + t), t);
            QCOMPARE(test::count(c, QString("SELECT count(*) FROM \"%1\"").arg(t)), 0);
        }
        const int o = paidOrder(c, {{"TROCA DE TELA", "3 meses", "350"}}, day(2027, 1, 10));
        Clock::fix(day(2027, 2, 1));
        const int r = openWarrantyReturn(c, o, itemsOf(c, o), "", "ANA");

        QTemporaryDir dir;
        const QString to = "sqlite:" + dir.filePath("copia.db");
        copyDatabase(db.url(), to);
        Connection copy;
        copy.open(to);
        QCOMPARE(test::dumpAdded(copy), test::dumpAdded(c));
        QCOMPARE(warrantyLinkText(warrantyLinks(copy, r)),
                 QString("Retorno em garantia da OS %1").arg(orderNumberText(o)));
        QCOMPARE(warrantyItems(copy, r)[0].end, std::optional<QDate>(QDate(2027, 4, 10)));

        // A backup of the embedded file, put back in place of another, holds them as well and
        // nothing the program does not make.
        if (m_engine != Engine::SQLite)
            return;
        const QString backup = dir.filePath("copia-de-seguranca.db");
        backup::copySqlite(db.sqlitePath(), backup);
        QCOMPARE(backup::foreignSchema(backup), QString());
        const QString restored = dir.filePath("restaurada.db");
        backup::restore(backup, restored, day(2027, 2, 1));
        Connection back;
        back.open("sqlite:" + restored);
        QCOMPARE(test::dumpAdded(back), test::dumpAdded(c));
        QCOMPARE(warrantyLinks(back, o).returns, std::vector<int>{r});
    }

    // Two copies make the returns of the same orders at once: each order gets one return, with
    // its item carried once; the other copy is told it is there already.
    void twoCopiesMakeReturnsOfTheSameOrders()
    {
        test::TestDatabase db(m_engine);
        Connection& c = db.connection();
        const int orders = 40;
        const QDateTime today(Clock::today(), QTime(0, 0), Qt::UTC);
        int first = 0;
        for (int i = 0; i < orders; ++i) {
            const int n = paidOrder(c, {{"FONTE", "12 meses", "120"}}, today);
            first = first ? first : n;
        }
        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        QList<QProcess*> copies;
        for (int k = 0; k < 2; ++k) {
            auto* p = new QProcess(this);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--return", db.url(), go, QString::number(first), QString::number(orders)});
            copies << p;
        }
        for (QProcess* p : copies)
            QVERIFY(p->waitForStarted());
        QThread::msleep(300);
        QFile f(go);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QHash<int, int> opened;
        int refused = 0, byEach[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            QVERIFY(copies[k]->waitForFinished(300000));
            QCOMPARE(copies[k]->exitCode(), 0);
            for (const QByteArray& line : copies[k]->readAllStandardOutput().split('\n')) {
                const QList<QByteArray> w = line.split(' ');
                if (w.value(0) == "opened") {
                    QVERIFY(!opened.contains(w[1].toInt()));
                    opened.insert(w[1].toInt(), w[2].toInt());
                    ++byEach[k];
                } else if (w.value(0) == "refused") {
                    QVERIFY2(line.contains("já está no retorno em garantia"), line.constData());
                    ++refused;
                }
            }
        }
        QCOMPARE(opened.size(), orders);
        QCOMPARE(refused, orders);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Retorno_Garantia\""), orders);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Item_Garantia\""), orders);
        QCOMPARE(test::count(c, "SELECT count(*) FROM \"TBL_Ordem_Servico\""), 2 * orders);
        for (auto it = opened.cbegin(); it != opened.cend(); ++it) {
            QCOMPARE(warrantyLinks(c, it.value()).returnOf, it.key());
            const std::vector<WarrantyItem> items = warrantyItems(c, it.value());
            QCOMPARE(items.size(), size_t(1));
            QVERIFY(items[0].carried);
            QCOMPARE(currentStage(c, it.value()), Stage::Recebido);
        }
        qInfo("returns opened by each copy: %d and %d", byEach[0], byEach[1]);
    }

private:
    Engine m_engine;
};

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--return") == 0) {
        QCoreApplication app(argc, argv);
        return makeReturns(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt());
    }
    QApplication app(argc, argv);
    return test::runOnEngine<TstWarranty>(argc, argv);
}
#include "tst_warranty.moc"
