// The preview window driven as a user would: modal and maximised with the report title,
// page moves, zooms, save, load and PDF export through the file-name seam, errors in the
// standard box; and the progress dialog of long productions, which can cancel them.
#include "MessageTable.h"
#include "PdfWords.h"
#include "TestDatabase.h"

#include "controls/MessageBox.h"
#include "data/Table.h"
#include "print/ReportEngine.h"
#include "print/ReportFile.h"
#include "print/PackedPages.h"
#include "print/ReportPreview.h"
#include "print/ReportProgress.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace varko;
using namespace varko::test;

namespace {

ReportModel listing(Table* table, const QString& title)
{
    ReportModel m;
    m.title = title;
    m.page.width = 100;
    m.page.length = 100;
    m.primaryTable = "TbLista";
    if (table)
        m.tables.push_back({"TbLista", table});
    Band& t = m.addBand(band("Title", BandKind::Title, 10));
    t.add(label(1, 1, title));
    Band& d = m.addBand(band("Detail", BandKind::Detail, 20));
    d.add(dataText(0, 1, "TbLista", "Razao_Social"));
    return m;
}

// Three pages: the empty 75 mm detail does not fit under the title, the summary not under it.
ProducedReport threePages()
{
    ReportModel m = listing(nullptr, "Três páginas");
    m.bands[1].height = 75;
    m.addBand(band("Summary", BandKind::Summary, 60)).add(label(0, 0, "FIM"));
    return *ReportEngine::produce(m);
}

// Records every progress dialog that shows, and cancels it when asked to.
class ProgressWatch : public QObject
{
public:
    explicit ProgressWatch(bool cancel) : m_cancel(cancel) { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int cancelled = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* d = qobject_cast<QProgressDialog*>(o)) {
                ++shown;
                if (m_cancel) {
                    QTimer::singleShot(0, d, [this, d] {
                        ++cancelled;
                        d->cancel();
                    });
                }
            }
        return false;
    }

private:
    bool m_cancel;
};

} // namespace

class TstReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No printer for this test run: the CUPS client asks a server that is not there.
        qputenv("CUPS_SERVER", QFile::encodeName(m_noServer.filePath("cups.sock")));
    }

    // The preview holds its pages packed: each one comes back exactly as it went in, every
    // kind of content and measure included.
    void packedPagesComeBackAsTheyWere()
    {
        QImage logo(4, 3, QImage::Format_RGB32);
        logo.fill(Qt::red);
        std::vector<ProducedPage> pages(3);
        pages[0].texts.push_back({QRectF(2.1, 11.6, 13.37, 4.2), 15.1, "Cód. ", {}, "Label1", 0});
        pages[0].texts.push_back(
            {QRectF(18.5, 20.123456789, 55.6, 4.2), 23.7, "JOSÉ D'ÁVILA & FILHOS 😀 Ltda.",
             FontSpec{"Liberation Sans", 10.5, true}, "TbPrintForn.Razao_Social", 74.1});
        pages[0].lines.push_back({QPointF(0, 10), QPointF(190, 10.0000001), 0.2});
        pages[0].images.push_back({QRectF(1, 1, 20, 15), logo, "Logo"});
        pages[2].texts.push_back(
            {QRectF(0, 0, 0, 0), 0, QString(), FontSpec{"Arial", 8, false}, QString(), 0});
        pages[2].lines.push_back({QPointF(-1.5, 3), QPointF(4, 5), 1.25});
        // A width as the engine measures it, and a centred text's place.
        const double measured = ReportEngine::textWidth(FontSpec{}, "MARIA DA SILVA");
        pages[2].texts.push_back({QRectF(18.5 + (40 - measured) / 2, 30, measured, 4.2),
                                  33.5,
                                  "MARIA DA SILVA",
                                  {},
                                  "TbPrintForn.Razao_Social",
                                  0});
        PackedPages packed;
        packed.assign(pages);
        QCOMPARE(packed.count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(packed.page(i), pages[size_t(i)]);
        QCOMPARE(packed.all(), pages);
        packed.add(pages[0]);
        QCOMPARE(packed.page(3), pages[0]);
        packed.clear();
        QVERIFY(packed.isEmpty());
    }

    void previewWindowDoesWhatItsButtonsSay()
    {
        const ProducedReport report = threePages();
        QCOMPARE(report.pageCount(), 3);
        QTemporaryDir dir;
        ProducedReport other = report;
        other.title = "Outro";
        other.pages.resize(1);
        QVERIFY(saveReport(other, dir.filePath("outro.vrk")));
        QFile junk(dir.filePath("lixo.vrk"));
        junk.open(QIODevice::WriteOnly);
        junk.write("não sou um relatório");
        junk.close();

        msg::testing::Seam boxes;
        bool done = false;
        QTimer::singleShot(0, [&] {
            auto* pv = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
            QVERIFY(pv);
            QVERIFY(pv->isModal());
            QVERIFY(pv->windowState() & Qt::WindowMaximized);
            QCOMPARE(pv->windowTitle(), QString("Três páginas"));
            QCOMPARE(pv->currentPage(), 0);
            QCOMPARE(pv->lblPage->text(), QString("Página 1 de 3"));
            QVERIFY(!pv->actFirst->isEnabled() && !pv->actPrior->isEnabled());
            QCOMPARE(pv->printer().copyCount(), 1);

            pv->actNext->trigger();
            QCOMPARE(pv->currentPage(), 1);
            pv->actLast->trigger();
            QCOMPARE(pv->currentPage(), 2);
            QCOMPARE(pv->lblPage->text(), QString("Página 3 de 3"));
            QVERIFY(!pv->actNext->isEnabled() && !pv->actLast->isEnabled());
            pv->actPrior->trigger();
            QCOMPARE(pv->currentPage(), 1);
            pv->actFirst->trigger();
            QCOMPARE(pv->currentPage(), 0);

            const QSize room = pv->scrollArea->maximumViewportSize();
            pv->actZoom100->trigger();
            QCOMPARE(pv->zoom(), 1.0);
            QCOMPARE(pv->pageView->width(), qRound(100 * pv->logicalDpiX() / 25.4) + 24);
            pv->actPageWidth->trigger();
            QVERIFY(pv->pageView->width() <= room.width());
            QVERIFY(pv->pageView->width() >= room.width() - 40);
            pv->actZoomFit->trigger();
            QVERIFY(pv->pageView->width() <= room.width() &&
                    pv->pageView->height() <= room.height());
            QVERIFY(pv->pageView->height() >= room.height() - 2 ||
                    pv->pageView->width() >= room.width() - 2);

            // Save, then export to PDF.
            ReportPreview::setNextFileName(dir.filePath("salvo.vrk"));
            pv->actSave->trigger();
            ReportPreview::setNextFileName(dir.filePath("salvo.pdf"));
            pv->actExportPdf->trigger();
            // A cancelled file dialog does nothing.
            ReportPreview::setNextFileName("");
            pv->actSave->trigger();
            // Loading a damaged file says so and keeps the report shown.
            ReportPreview::setNextFileName(junk.fileName());
            pv->actLoad->trigger();
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().kind, msg::Kind::Error);
            QVERIFY(boxes.last().text.contains("não é um relatório salvo pelo VARKO"));
            QCOMPARE(pv->report(), report);
            // Loading a saved report shows it from its first page.
            pv->actLast->trigger();
            ReportPreview::setNextFileName(dir.filePath("outro.vrk"));
            pv->actLoad->trigger();
            QCOMPARE(pv->report(), other);
            QCOMPARE(pv->windowTitle(), QString("Outro"));
            QCOMPARE(pv->currentPage(), 0);
            QCOMPARE(pv->lblPage->text(), QString("Página 1 de 1"));
            done = true;
            pv->actClose->trigger();
        });
        ReportPreview::showModal(report);
        QVERIFY(done);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(*loadReport(dir.filePath("salvo.vrk")), report);
        QCOMPARE(pdfPages(dir.filePath("salvo.pdf")), 3);
        QCOMPARE(boxes.count(), 1);
    }

    // Print with no printer set up (the test's CUPS client reaches no server): no print
    // dialog, but how to add a printer and the PDF offered; Yes exports it, No leaves the
    // preview as it was.
    void noPrinterSaysHowToAddOneAndOffersThePdf_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("PDF taken") << true;
        QTest::newRow("PDF declined") << false;
    }
    void noPrinterSaysHowToAddOneAndOffersThePdf()
    {
        QFETCH(bool, yes);
        const ProducedReport report = threePages();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("sem impressora.pdf");
        msg::testing::Seam boxes;
        boxes.queueAnswer(yes);
        bool done = false;
        bool dialogShown = false;
        QTimer::singleShot(0, [&] {
            auto* pv = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
            QVERIFY(pv);
            // Any print dialog is closed at once and noted.
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                QWidget* m = QApplication::activeModalWidget();
                if (m && m != pv) {
                    dialogShown = true;
                    m->close();
                }
            });
            watch.start(10);
            ReportPreview::setNextFileName(pdf);
            pv->actPrint->trigger();
            ReportPreview::setNextFileName(QString());
            done = true;
            pv->actClose->trigger();
        });
        ReportPreview::showModal(report);
        QVERIFY(done);
        QVERIFY(!dialogShown);
        QCOMPARE(boxes.shown(), QList({messageBox("ReportPreview.print: no printer")}));
        QCOMPARE(QFileInfo::exists(pdf), yes);
        if (yes)
            QCOMPARE(pdfPages(pdf), 3);
    }

    // A save or an export proposes a plain name in the documents folder: never a hidden
    // file, never a colon or a slash.
    // "Configurar impressora": a report on paper of its own measure (the system's reports)
    // says at once that its paper cannot be changed, and why, since the dialog could not
    // show that paper; one on a standard paper opens the dialog on it, accepted as it is
    // nothing is said, another paper or the other way up is not used and a box says why.
    // The paper and the print job's plain name stay the report's.
    void pageSetupKeepsTheReportsPaper_data()
    {
        QTest::addColumn<bool>("standard");  // A5 instead of the report's own measure
        QTest::addColumn<QString>("change"); // "", "turn", "paper" or "cancel"
        QTest::addColumn<bool>("told");
        QTest::newRow("paper of its own measure") << false << "" << true;
        QTest::newRow("A5, accepted as it opens") << true << "" << false;
        QTest::newRow("A5, turned the other way") << true << "turn" << true;
        QTest::newRow("A5, another paper") << true << "paper" << true;
        QTest::newRow("A5, cancelled after a change") << true << "cancel" << false;
    }
    void pageSetupKeepsTheReportsPaper()
    {
        QFETCH(bool, standard);
        QFETCH(QString, change);
        QFETCH(bool, told);
        ProducedReport report = threePages();
        if (standard)
            report.page.paper = QPageSize::A5;
        ReportPreview pv(report, nullptr, "Recibo da OS 00123");
        QCOMPARE(pv.printer().docName(), QString("Recibo da OS 00123"));
        const QPageLayout own = pv.printer().pageLayout();
        msg::testing::Seam boxes;
        QString opened = "no dialog";
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            auto* sizes = d->findChild<QComboBox*>("pageSizeCombo");
            opened = sizes ? sizes->currentText() : QString("no paper list");
            if (change == "turn" || change == "cancel") {
                if (auto* b = d->findChild<QRadioButton*>("landscape"))
                    b->click();
            } else if (change == "paper" && sizes) {
                sizes->setCurrentIndex(sizes->findText("A4", Qt::MatchStartsWith));
            }
            if (change == "cancel")
                d->reject();
            else
                d->accept();
        });
        pv.actPrinterSetup->trigger();
        QTest::qWait(0); // the dialog's answer, when none was opened
        if (standard)
            QVERIFY2(opened.startsWith("A5"), qPrintable(opened));
        else
            QCOMPARE(opened, QString("no dialog"));
        QVERIFY(pv.printer().pageLayout().pageSize().isEquivalentTo(own.pageSize()));
        QCOMPARE(pv.printer().pageLayout().orientation(), own.orientation());
        QCOMPARE(boxes.count(), told ? 1 : 0);
        if (told && !standard)
            QCOMPARE(boxes.last(),
                     test::messageBox("ReportPreview.printerSetup: the report's own paper"));
        else if (told)
            QVERIFY2(boxes.last().text.startsWith("Este relatório é impresso sempre no papel dele, "
                                                  "de 148 × 210 mm, em pé"),
                     qPrintable(boxes.last().text));
        QCOMPARE(pv.printer().docName(), QString("Recibo da OS 00123"));
    }

    void proposedFileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("decorated caption")
            << "...::: VARKO - Recibo de Abertura de Ordem de Serviço :::..."
            << "Recibo de Abertura de Ordem de Serviço";
        QTest::newRow("plain title") << "Relatório de Cliente"
                                     << "Relatório de Cliente";
        QTest::newRow("unfit characters") << "a/b\\c:d*e?f\"g<h>i|j"
                                          << "a b c d e f g h i j";
        QTest::newRow("leading dots") << "..oculto"
                                      << "oculto";
        QTest::newRow("nothing left") << "...:::  :::..."
                                      << "Relatório";
    }
    void proposedFileNames()
    {
        QFETCH(QString, title);
        QTEST(ReportPreview::plainFileName(title), "name");
        const QString home = QDir::homePath();
        ReportPreview preview(ProducedReport{title, {}, {}});
        const QString file = preview.proposedFile(".pdf");
        QVERIFY(file.startsWith(home + "/"));
        QCOMPARE(QFileInfo(file).fileName(), ReportPreview::plainFileName(title) + ".pdf");
        ReportPreview receipt(ProducedReport{title, {}, {}}, nullptr, "Recibo da OS 00012");
        QCOMPARE(QFileInfo(receipt.proposedFile(".pdf")).fileName(),
                 QString("Recibo da OS 00012.pdf"));
    }

    void longProductionShowsACancellableProgressDialog_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("dialog");
        // 20 mm details: three under the title on page 1, four on every further page.
        QTest::newRow("three pages: no dialog") << 11 << false << false;
        QTest::newRow("a hundred pages: dialog") << 400 << false << true;
        QTest::newRow("a hundred pages, cancelled") << 400 << true << true;
    }
    void longProductionShowsACancellableProgressDialog()
    {
        QFETCH(int, rows);
        QFETCH(bool, cancel);
        QFETCH(bool, dialog);
        TestDatabase db(Engine::SQLite);
        {
            Transaction t(db.connection());
            for (int i = 0; i < rows; ++i)
                db.connection().exec("INSERT INTO \"TbCliente\" (\"Razao_Social\") VALUES (?)",
                                     {QString("Cliente %1").arg(i)});
            t.commit();
        }
        Table table(db.connection(), "TbCliente");
        table.addAllFields();
        table.open();
        const ReportModel m = listing(&table, "Clientes");
        ProgressWatch watch(cancel);
        const auto produced = produceWithProgress(m);
        QCOMPARE(watch.shown > 0, dialog);
        QCOMPARE(bool(produced), !cancel);
        if (produced)
            QCOMPARE(produced->pageCount(), 1 + (rows - 3 + 3) / 4);
        QVERIFY(!QApplication::activeModalWidget()); // nothing left open
    }

private:
    QTemporaryDir m_noServer;
};

QTEST_MAIN(TstReportPreview)
#include "tst_report_preview.moc"
