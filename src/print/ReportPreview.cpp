// The preview window. It shows produced pages through the same drawing routine as the
// printer and the PDF, so what is seen is what prints.
#include "print/ReportPreview.h"

#include "controls/MessageBox.h"
#include "print/PageDrawing.h"
#include "print/ReportFile.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace varko {

namespace {

constexpr int kPageMargin = 12; // pixels of grey around the page

QString& nextFileName()
{
    static QString name;
    return name;
}

} // namespace

PageView::PageView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::darkGray);
    setPalette(p);
}

double PageView::dotsPerMm() const
{
    return logicalDpiX() / 25.4 * m_zoom;
}

void PageView::show(const ProducedPage* page, const PageSetup& setup, double zoom)
{
    m_page = page;
    m_setup = setup;
    m_zoom = zoom;
    const double d = dotsPerMm();
    resize(qRound(setup.width * d) + 2 * kPageMargin, qRound(setup.length * d) + 2 * kPageMargin);
    update();
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double d = dotsPerMm();
    const QRectF paper(kPageMargin, kPageMargin, m_setup.width * d, m_setup.length * d);
    painter.fillRect(paper.translated(3, 3), Qt::black);
    painter.fillRect(paper, Qt::white);
    if (m_page)
        drawPage(painter, *m_page, d, paper.topLeft());
}

ReportPreview::ReportPreview(ProducedReport report, QWidget* parent)
    : QDialog(parent), m_report(std::move(report)), m_printer(QPrinter::HighResolution)
{
    setModal(true);
    setWindowTitle(m_report.title);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    toolBar = new QToolBar(this);
    auto add = [&](const QString& text, QStyle::StandardPixmap icon, const QString& shortcut,
                   void (ReportPreview::*slot)()) {
        QAction* a = toolBar->addAction(style()->standardIcon(icon), text);
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actZoomFit =
        add("Página inteira", QStyle::SP_DesktopIcon, QString(), &ReportPreview::zoomToFit);
    actZoom100 =
        add("100 %", QStyle::SP_FileDialogContentsView, QString(), &ReportPreview::zoomTo100);
    actPageWidth = add("Largura da página", QStyle::SP_FileDialogDetailedView, QString(),
                       &ReportPreview::zoomToPageWidth);
    toolBar->addSeparator();
    actFirst =
        add("Primeira página", QStyle::SP_MediaSkipBackward, "Home", &ReportPreview::firstPage);
    actPrior =
        add("Página anterior", QStyle::SP_MediaSeekBackward, "PgUp", &ReportPreview::priorPage);
    lblPage = new QLabel(this);
    lblPage->setMinimumWidth(110);
    lblPage->setAlignment(Qt::AlignCenter);
    toolBar->addWidget(lblPage);
    actNext =
        add("Próxima página", QStyle::SP_MediaSeekForward, "PgDown", &ReportPreview::nextPage);
    actLast = add("Última página", QStyle::SP_MediaSkipForward, "End", &ReportPreview::lastPage);
    toolBar->addSeparator();
    actPrinterSetup = add("Configurar impressora", QStyle::SP_FileDialogListView, QString(),
                          &ReportPreview::printerSetup);
    actPrint = add("Imprimir", QStyle::SP_DialogApplyButton, "Ctrl+P", &ReportPreview::print);
    toolBar->addSeparator();
    actSave =
        add("Salvar relatório", QStyle::SP_DialogSaveButton, "Ctrl+S", &ReportPreview::saveReport);
    actLoad =
        add("Abrir relatório", QStyle::SP_DialogOpenButton, "Ctrl+O", &ReportPreview::loadReport);
    actExportPdf =
        add("Exportar para PDF", QStyle::SP_FileIcon, QString(), &ReportPreview::exportToPdf);
    toolBar->addSeparator();
    actClose = add("Fechar", QStyle::SP_DialogCloseButton, QString(), &QDialog::reject);

    scrollArea = new QScrollArea(this);
    scrollArea->setAlignment(Qt::AlignCenter);
    scrollArea->setBackgroundRole(QPalette::Dark);
    pageView = new PageView;
    scrollArea->setWidget(pageView);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(scrollArea, 1);

    preparePrinter(m_printer, m_report);
    m_printer.setCopyCount(1);
    goTo(0);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showModal(ProducedReport report, QWidget* parent)
{
    ReportPreview preview(std::move(report), parent);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.exec();
}

void ReportPreview::setNextFileName(const QString& fileName)
{
    nextFileName() = fileName;
}

QString ReportPreview::askFileName(bool save, const QString& caption, const QString& suggested,
                                   const QString& filter)
{
    if (!nextFileName().isNull()) {
        const QString name = nextFileName();
        nextFileName() = QString();
        return name;
    }
    return save ? QFileDialog::getSaveFileName(this, caption, suggested, filter)
                : QFileDialog::getOpenFileName(this, caption, QString(), filter);
}

void ReportPreview::goTo(int page)
{
    const int n = m_report.pageCount();
    m_page = n == 0 ? 0 : std::clamp(page, 0, n - 1);
    applyZoom();
    updateActions();
}

void ReportPreview::applyZoom()
{
    const QSize room = scrollArea->maximumViewportSize() - QSize(2 * kPageMargin, 2 * kPageMargin);
    const double dpm = logicalDpiX() / 25.4;
    const double w = m_report.page.width * dpm;
    const double h = m_report.page.length * dpm;
    switch (m_mode) {
    case ZoomMode::Actual:
        m_zoom = 1.0;
        break;
    case ZoomMode::Fit:
        m_zoom = qMax(0.05, qMin(room.width() / w, room.height() / h));
        break;
    case ZoomMode::PageWidth:
        // Leaves room for the vertical scroll bar the taller page will need.
        m_zoom =
            qMax(0.05, (room.width() - scrollArea->verticalScrollBar()->sizeHint().width()) / w);
        break;
    }
    const ProducedPage* page = m_report.pageCount() > 0 ? &m_report.pages[size_t(m_page)] : nullptr;
    pageView->show(page, m_report.page, m_zoom);
}

void ReportPreview::updateActions()
{
    const int n = m_report.pageCount();
    lblPage->setText(QString("Página %1 de %2").arg(n == 0 ? 0 : m_page + 1).arg(n));
    actFirst->setEnabled(m_page > 0);
    actPrior->setEnabled(m_page > 0);
    actNext->setEnabled(m_page + 1 < n);
    actLast->setEnabled(m_page + 1 < n);
    actPrint->setEnabled(n > 0);
    actExportPdf->setEnabled(n > 0);
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_mode != ZoomMode::Actual)
        applyZoom();
}

void ReportPreview::zoomToFit()
{
    m_mode = ZoomMode::Fit;
    applyZoom();
}

void ReportPreview::zoomTo100()
{
    m_mode = ZoomMode::Actual;
    applyZoom();
}

void ReportPreview::zoomToPageWidth()
{
    m_mode = ZoomMode::PageWidth;
    applyZoom();
}

void ReportPreview::firstPage()
{
    goTo(0);
}

void ReportPreview::priorPage()
{
    goTo(m_page - 1);
}

void ReportPreview::nextPage()
{
    goTo(m_page + 1);
}

void ReportPreview::lastPage()
{
    goTo(m_report.pageCount() - 1);
}

void ReportPreview::printerSetup()
{
    QPageSetupDialog dialog(&m_printer, this);
    dialog.exec();
}

void ReportPreview::print()
{
    QPrintDialog dialog(&m_printer, this);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, qMax(1, m_report.pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog puts the chosen printer's default paper in the layout: the report is
    // printed on its own paper, whichever printer was chosen.
    preparePrinter(m_printer, m_report);
    QString error;
    if (!printReport(m_report, m_printer, &error))
        msg::error(error);
}

void ReportPreview::saveReport()
{
    const QString file = askFileName(true, "Salvar relatório", m_report.title + ".vrk",
                                     "Relatórios do VARKO (*.vrk)");
    if (file.isEmpty())
        return;
    QString error;
    if (!varko::saveReport(m_report, file, &error))
        msg::error(error);
}

void ReportPreview::loadReport()
{
    const QString file =
        askFileName(false, "Abrir relatório", QString(), "Relatórios do VARKO (*.vrk)");
    if (file.isEmpty())
        return;
    QString error;
    auto loaded = varko::loadReport(file, &error);
    if (!loaded) {
        msg::error(error);
        return;
    }
    m_report = std::move(*loaded);
    setWindowTitle(m_report.title);
    preparePrinter(m_printer, m_report);
    goTo(0);
}

void ReportPreview::exportToPdf()
{
    const QString file =
        askFileName(true, "Exportar para PDF", m_report.title + ".pdf", "Documentos PDF (*.pdf)");
    if (file.isEmpty())
        return;
    QString error;
    if (!exportPdf(m_report, file, &error))
        msg::error(error);
}

} // namespace varko
