// Printing through CUPS, as the preview's print button does it: the test run's own cupsd
// (scripts/cups-test-server) with a virtual PDF queue; the opening receipt and the client
// listing go out with copies and a page range, and the printed files are read back: pages,
// paper size and texts.
#include "PdfWords.h"
#include "PageTexts.h"
#include "TestDatabase.h"

#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Money.h"
#include "data/Settings.h"
#include "orders/UntQrepAbertOS.h"
#include "print/ReportPreview.h"
#include "reports/UntQRepPrinCli.h"

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

using namespace varko;
using namespace varko::test;

namespace {

// The name set here is searched for again in the printed receipt, so a change to it must be
// repeated in receiptWithCopies.
BusinessInfo business()
{
    BusinessInfo b;
    b.name = "Talvex";
    b.addressLine = "Rua do Sol, 10";
    b.phoneLine = "Fone: 3333-4444";
    return b;
}

// The variable is read on each call. Unset, it gives an empty string, and the paths built on it
// then start at the root directory.
QString serverDir()
{
    return qEnvironmentVariable("VARKO_CUPS_DIR");
}

// A file that cannot be opened and one holding only blanks give the same empty string, so callers
// need only test for emptiness. Trimming drops the closing newline, which would otherwise become
// part of the queue's name.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// The paper of the PDF's first page in millimetres, as pdfinfo reports it.
QSizeF pdfPageSize(const QString& pdf)
{
    // Without a match both captures are empty and convert to 0, so the result is a 0 x 0 sheet,
    // which the paper checks then refuse.
    static const QRegularExpression re(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)");
    const auto m = re.match(pdfInfo(pdf));
    // A PDF point is 1/72 inch and an inch is 25.4 mm: a width of 595 pts becomes 595 * 25.4 / 72,
    // about 209.9 mm.
    const double mm = 25.4 / 72.0;
    return {m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm};
}

// The paper the report asks for, in millimetres.
QSizeF paperOf(const ProducedReport& r)
{
    // Custom paper carries its own width and length, while a named size is looked up in Qt.
    // Landscape swaps the sides afterwards, so A4 goes from 210 x 297 to 297 x 210.
    const QSizeF s = r.page.paper == QPageSize::Custom
                         ? QSizeF(r.page.width, r.page.length)
                         : QPageSize(r.page.paper).size(QPageSize::Millimeter);
    return r.page.landscape ? s.transposed() : s;
}

// The same sheet, either way up: the PDF queue stands a page wider than tall upright.
bool samePaper(const QSizeF& a, const QSizeF& b)
{
    // Each side may differ by less than 1 mm, which absorbs the rounding to points: 209.9 mm still
    // counts as 210.
    const auto close = [](const QSizeF& x, const QSizeF& y) {
        return qAbs(x.width() - y.width()) < 1 && qAbs(x.height() - y.height()) < 1;
    };
    return close(a, b) || close(a, b.transposed());
}

// The final "-" sends the text to standard output, where pdftotext ends each page with a form
// feed; receiptWithCopies splits on it. If the tool cannot run, the text is empty and the searches
// for expected words fail.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The tests share one database for the whole run and do not remove their rows, so a later test
// also finds the clients and orders that earlier ones added. What goes to paper passes through
// print(), which returns either the path of the PDF or a text in angle brackets saying what went
// wrong.
class TstCupsPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString skip = readFile(serverDir() + "/skip");
        // The skip reason is looked at before the queue: where the server was left out on purpose
        // the tests are skipped, while a server that merely fails to run makes them fail at the
        // next check.
        if (!skip.isEmpty())
            QSKIP(qPrintable("no CUPS server of the tests: " + skip));
        m_queue = readFile(serverDir() + "/queue");
        QVERIFY2(!m_queue.isEmpty(), "the CUPS server of the tests is not running");
        // Qt must list the queue too, because print() picks the printer by this name and later
        // checks that the dialog kept it.
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(m_queue));
        // The clock stands on the same day as the orders' Data_Entrada, so the reports do not
        // depend on the day of the run.
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
    }
    void cleanupTestCase()
    {
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    // The receipt (one page of envelope paper), two copies: both reach the paper.
    void receiptWithCopies()
    {
        Connection& c = m_db->connection();
        addRow(c, "TbCliente",
               {{"Razao_Social", "Maria da Silva"},
                {"Nome", "Maria da Silva"},
                {"Endereco", "Rua A, 1"},
                {"Cidade", "Recife"},
                {"Fone", "(81) 9999-0000"}});
        // The returned number ties the item below to this order, selects the order for the receipt
        // and appears in the name of the printed file.
        const int order = addRow(c, "TBL_Ordem_Servico",
                                 {{"Cod_Cliente", "Maria da Silva"},
                                  {"TOS", "ORDEM DE SERVIÇO"},
                                  {"Desc_Equip", "Notebook Dell"},
                                  {"Desc_Prob", "Não liga"},
                                  {"Data_Entrada", "22/12/2026"},
                                  {"Valor_Nota_1", "R$100,00"}});
        addRow(c, "TBL_Itens_Ordem_Servico",
               {{"Cod_Ordem", QString::number(order)},
                {"Nome", "Formatação"},
                {"Val_Unit", "50"},
                {"Qtd", "2"},
                {"Sub_Total", "100"}});
        TQRAbertOS receipt(c, business());
        receipt.prepare(order);
        const ProducedReport r = *receipt.produce();
        QCOMPARE(r.pageCount(), 1);

        // The number is padded with zeros to five digits, so order 7 gives 00007, both in the name
        // asked for and in the file name checked below.
        const QString number = QString("%1").arg(order, 5, 10, QChar('0'));
        const QString pdf = print(r, 2, 0, 0, "Recibo da OS " + number);
        // The job is named in plain words: the queue writes a visible file called after it.
        const QString name = QFileInfo(pdf).fileName();
        // The requested name has spaces and the file has underscores in their place. A leading dot
        // would make the file hidden.
        QVERIFY2(!name.startsWith('.') && name.contains("Recibo_da_OS_" + number),
                 qPrintable(name));
        // One report page times two copies makes two PDF pages.
        QCOMPARE(pdfPages(pdf), 2);
        const QSizeF size = pdfPageSize(pdf);
        QVERIFY2(samePaper(size, paperOf(r)),
                 qPrintable(QString("%1 x %2 mm").arg(size.width()).arg(size.height())));
        // The last page ends with a form feed as well, which leaves an empty piece after it.
        // Skipping empty parts makes the number of pieces equal the number of copies.
        const QStringList copiesPrinted = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(copiesPrinted.size(), 2);
        for (const QString& copy : copiesPrinted)
            for (const char* t : {"Recibo de Ordem de Serviço", "Maria da Silva", "Notebook Dell",
                                  "Formatação", "Talvex"})
                QVERIFY2(copy.contains(QString::fromUtf8(t)), qPrintable(t + ("\n" + copy)));
    }

    // The receipt on an 80 mm roll, of orders of 1, 13 and 53 items, at payment: one page
    // 80 mm wide and as long as its content reaches the paper, named after its order,
    // with every item and the payment's lines.
    void rollReceipts_data()
    {
        QTest::addColumn<int>("items");
        for (const int n : {1, 13, 53})
            QTest::addRow("%d items", n) << n;
    }
    void rollReceipts()
    {
        QFETCH(int, items);
        Connection& c = m_db->connection();
        // The payment figures agree with each other: 1.100,00 received less 1.000,00 leaves the
        // 100,00 in Troco. They stay the same for each number of items and are not the sum of the
        // item lines.
        const int order = addRow(c, "TBL_Ordem_Servico",
                                 {{"Cod_Cliente", "Maria da Silva"},
                                  {"TOS", "ORDEM DE SERVIÇO"},
                                  {"Desc_Equip", "Notebook Dell"},
                                  {"Desc_Prob", "Não liga"},
                                  {"Data_Entrada", "22/12/2026"},
                                  {"Valor_Nota_1", "R$1.000,00"},
                                  {"Deslocamento", "R$20,00"},
                                  {"OPC_Pagamento", "A VISTA"},
                                  {"Valor_Dinheiro", "R$1.100,00"},
                                  {"Troco", "R$100,00"}});
        {
            // The rows go in under one transaction, committed before the receipt is prepared.
            Transaction tx(c);
            for (int i = 1; i <= items; ++i)
                addRow(c, "TBL_Itens_Ordem_Servico",
                       {{"Cod_Ordem", QString::number(order)},
                        {"Nome", QString("Serviço número %1").arg(i)},
                        {"Val_Unit", "10"},
                        {"Qtd", "2"},
                        {"Sub_Total", "20"}});
            tx.commit();
        }
        Settings::instance().setOverride(Settings::ReceiptPaper, "80mm");
        // A failing QCOMPARE or QVERIFY returns from the function at once. The guard undoes the
        // override on that path too; otherwise the shared settings would carry the roll paper into
        // the tests that follow.
        const auto back = qScopeGuard(
            [] { Settings::instance().setOverride(Settings::ReceiptPaper, QString()); });
        TQRAbertOS receipt(c, business());
        receipt.prepare(order, ReceiptKind::Payment);
        const ProducedReport r = *receipt.produce();
        QCOMPARE(r.pageCount(), 1);
        // Only the width is fixed. The length comes from the content, so the paper check below
        // takes it from the produced report.
        QCOMPARE(r.page.width, 80.0);

        const QString number = QString("%1").arg(order, 5, 10, QChar('0'));
        const QString pdf = print(r, 1, 0, 0, "Recibo da OS " + number);
        QVERIFY2(QFileInfo(pdf).fileName().contains("Recibo_da_OS_" + number), qPrintable(pdf));
        QCOMPARE(pdfPages(pdf), 1);
        const QSizeF size = pdfPageSize(pdf);
        QVERIFY2(samePaper(size, QSizeF(80, r.page.length)),
                 qPrintable(QString("%1 x %2 mm, asked %3 mm long")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(r.page.length)));
        const QString text = pdfText(pdf);
        // The number must be followed by nothing but blanks up to the line's end. Without that,
        // "Serviço número 1" would also be found in the line of item 13.
        for (int i = 1; i <= items; ++i)
            QVERIFY2(text.contains(QRegularExpression(QString("Serviço número %1\\s*\\n").arg(i))),
                     qPrintable(QString::number(i)));
        // Each item has quantity 2 at a price of 10, so the run with 13 items must show this text
        // 13 times; an item printed twice would be noticed as well.
        QCOMPARE(text.count("2 x R$10,00"), items);
        for (const char* t : {"Deslocamento", "R$20,00", "Vlr. Recebido", "R$1.100,00", "Troco",
                              "R$100,00", "R$1.000,00", "Assis. Responsavel"})
            QVERIFY2(text.contains(QString::fromUtf8(t)), qPrintable(t + ("\n" + text)));
    }

    // The client listing (three pages), pages 2 to 3 only.
    void listingPageRange()
    {
        Connection& c = m_db->connection();
        {
            Transaction tx(c);
            // Two-digit numbers keep one name from being the start of another, as "Cliente 1"
            // would be of "Cliente 10". The searches in the printed text rely on this.
            for (int i = 1; i <= 29; ++i)
                addRow(c, "TbCliente",
                       {{"Razao_Social", QString("Cliente %1").arg(i, 2, 10, QChar('0'))},
                        {"Fone", "1"},
                        {"PF_PJ", "PESSOA FÍSICA"}});
            tx.commit();
        }
        TQRepPrinCli listing(c, business());
        const ProducedReport r = *listing.produce();
        QCOMPARE(r.pageCount(), 3);
        // The names expected on each sheet are read from the produced pages, so the test does not
        // fix which client falls on which page.
        const QStringList first = textsOf(r.pages[0], "TbPrintForn.Razao_Social");
        const QStringList second = textsOf(r.pages[1], "TbPrintForn.Razao_Social");
        const QStringList third = textsOf(r.pages[2], "TbPrintForn.Razao_Social");

        // No file name is passed, so the job has to get its name from the report. The check below
        // leaves out the accented letter between its two pieces.
        const QString pdf = print(r, 1, 2, 3);
        const QString name = QFileInfo(pdf).fileName();
        QVERIFY2(!name.startsWith('.') && name.contains("Relat") && name.contains("rio_de_Cliente"),
                 qPrintable(name));
        QCOMPARE(pdfPages(pdf), 2);
        const QSizeF size = pdfPageSize(pdf);
        QVERIFY2(samePaper(size, paperOf(r)),
                 qPrintable(QString("%1 x %2 mm").arg(size.width()).arg(size.height())));
        const QString text = pdfText(pdf);
        for (const QString& name : second + third)
            QVERIFY2(text.contains(name), qPrintable(name));
        // These are the names of page 1, which was outside the range. Finding none of them shows
        // that the range was obeyed, and not just that two pages came out.
        for (const QString& name : first)
            QVERIFY2(!text.contains(name + "\n") && !text.contains(name + " "), qPrintable(name));
        QVERIFY(text.contains("Relatório de Cliente"));
    }

    // The printer's properties are reachable from the print dialog: its Properties button
    // is shown and opens the printer's window (its page, and the queue's own options where
    // CUPS has any). There the paper may be turned the other way up: the report still goes
    // out on its own paper, and the person is told why. Opened and left as it was, nothing
    // is said.
    void printerPropertiesFromThePrintDialog()
    {
        Connection& c = m_db->connection();
        TQRepPrinCli listing(c, business());
        const ProducedReport r = *listing.produce();
        // The report has to start upright, or choosing landscape below would change nothing and no
        // message would be due.
        QVERIFY(!r.page.landscape);
        for (const bool turn : {true, false}) {
            bool buttonShown = false, opened = false;
            QStringList tabs;
            // print() calls this from its own timer, with the print dialog open and its copies and
            // pages already filled in, just before accepting it.
            const auto inDialog = [&](QPrintDialog& dialog) {
                auto* button = dialog.findChild<QPushButton*>("properties");
                buttonShown = button && button->isVisible() && button->isEnabled();
                if (!buttonShown)
                    return;
                // The click below does not return until the properties window closes, so the step
                // that works in that window and closes it must be queued first.
                QTimer::singleShot(0, [&] {
                    // The innermost modal window is the active one. If that is still the print
                    // dialog, the properties did not open, and "opened" stays false for the check
                    // after printing.
                    auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    if (!window || window == &dialog)
                        return;
                    opened = true;
                    if (auto* t = window->findChild<QTabWidget*>())
                        for (int i = 0; i < t->count(); ++i)
                            tabs << t->tabText(i);
                    if (turn)
                        if (auto* b = window->findChild<QRadioButton*>("landscape"))
                            b->click();
                    // The window is accepted in both rounds, so the second one shows that
                    // confirming unchanged properties raises no message.
                    window->accept();
                });
                button->click();
            };
            QList<msg::testing::Shown> boxes;
            // Passing a list for the boxes tells print() that messages are expected; without it a
            // message would count as a failure.
            const QString pdf = print(r, 1, 0, 0, QString(), inDialog, &boxes);
            QVERIFY(buttonShown);
            QVERIFY(opened);
            QVERIFY2(tabs.size() >= 2, qPrintable(tabs.join(", ")));
            QVERIFY2(QFileInfo::exists(pdf), qPrintable(pdf));
            const QSizeF size = pdfPageSize(pdf);
            QVERIFY2(samePaper(size, paperOf(r)),
                     qPrintable(QString("%1 x %2 mm").arg(size.width()).arg(size.height())));
            if (turn) {
                QCOMPARE(boxes.size(), 1);
                QCOMPARE(boxes[0].kind, msg::Kind::Information);
                QVERIFY2(boxes[0].text.contains("o papel não pode ser trocado") &&
                             boxes[0].text.contains("em pé"),
                         qPrintable(boxes[0].text));
            } else {
                QCOMPARE(boxes.size(), 0);
            }
        }
    }

private:
    // Prints through the preview's print button on the test queue: the print dialog opens
    // on the preview's printer and is accepted with these copies and pages (0: all); the
    // preview carries the report's file name, if any. Returns the PDF the queue wrote.
    QString print(const ProducedReport& report, int copies, int from, int to,
                  const QString& fileName = QString(),
                  const std::function<void(QPrintDialog&)>& inDialog = {},
                  QList<msg::testing::Shown>* boxes = nullptr)
    {
        const QDir out(serverDir() + "/out");
        // The PDF of this job is recognised by a name that is not in this list. Hidden files are
        // included here and in the later listing, so a badly named job is still found and can be
        // reported by the caller.
        const QStringList before = out.entryList({"*.pdf"}, QDir::Files | QDir::Hidden);
        ReportPreview preview(report, nullptr, fileName);
        QPrinter& printer = preview.printer();
        // The queue is set before the print action runs, so the dialog opens on it and not on the
        // system's default printer.
        printer.setPrinterName(m_queue);
        printer.setCopyCount(copies);
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        bool accepted = false;
        // Triggering the print action blocks while the dialog is open, so the code that fills in
        // and accepts the dialog is queued beforehand and runs in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            // If another window or none is active, "accepted" stays false and print() returns its
            // error text.
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // What a person sets in the dialog: the copies and the pages.
            if (auto* s = dialog->findChild<QSpinBox*>("copies"))
                s->setValue(copies);
            if (from > 0) {
                if (auto* b = dialog->findChild<QRadioButton*>("printRange"))
                    b->setChecked(true);
                if (auto* s = dialog->findChild<QSpinBox*>("from"))
                    s->setValue(from);
                if (auto* s = dialog->findChild<QSpinBox*>("to"))
                    s->setValue(to);
            }
            if (inDialog)
                inDialog(*dialog);
            accepted = true;
            dialog->accept();
        });
        // The seam must exist before the action is triggered, as it collects the message boxes
        // shown meanwhile.
        msg::testing::Seam seam;
        preview.actPrint->trigger();
        if (boxes)
            *boxes = seam.shown();
        if (!accepted || (!boxes && seam.count() != 0))
            return QString("<the print dialog was not accepted or an error was shown>");
        // The printer is read back after the dialog has closed, to show that accepting it did not
        // replace the queue or the number of copies.
        if (preview.printer().printerName() != m_queue || preview.printer().copyCount() != copies)
            return QString("<the dialog did not keep the queue and copies>");

        // The queue writes its file in its own time after the job is handed over, so the folder is
        // looked at every 200 ms for up to a minute.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 60000) {
            const QStringList now = out.entryList({"*.pdf"}, QDir::Files | QDir::Hidden);
            // A new file is taken only when pages can be counted in it. One that is still being
            // written is passed over and tried again in the next round.
            for (const QString& f : now)
                if (!before.contains(f) && pdfPages(out.filePath(f)) > 0)
                    return out.filePath(f);
            QThread::msleep(200);
        }
        // This is no path to a file, so the caller's checks on the PDF fail.
        return QString("<no PDF printed>");
    }

    std::unique_ptr<TestDatabase> m_db;
    QString m_queue;
};

QTEST_MAIN(TstCupsPrint)
#include "tst_cups_print.moc"
