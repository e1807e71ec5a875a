// The preview window. It shows produced pages through the same drawing routine as the
// printer and the PDF, so what is seen is what prints.
#include "print/ReportPreview.h"

#include "controls/MessageBox.h"
#include "print/PageDrawing.h"
#include "print/ReportEngine.h"
#include "print/ReportFile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace varko {

namespace {

constexpr int kPageMargin = 12; // pixels of grey around the page
// The production goes on in slices this long between events: the window never waits longer.
constexpr int kSliceMs = 30;

QString& nextFileName()
{
    static QString name;
    return name;
}

enum class PreviewIcon
{
    ZoomFit,
    Zoom100,
    ZoomWidth,
    First,
    Prior,
    Next,
    Last,
    PageSetup,
    Print,
    Save,
    Open,
    Pdf,
    Close,
    Stop
};

// A sheet of paper, with its corner folded.
void drawSheet(QPainter& p, const QRectF& r)
{
    const qreal fold = r.width() / 3;
    QPolygonF sheet;
    sheet << r.topLeft() << QPointF(r.right() - fold, r.top()) << QPointF(r.right(), r.top() + fold)
          << r.bottomRight() << r.bottomLeft();
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// A magnifying glass over what `inside` draws in its lens.
template <typename F> void drawLens(QPainter& p, F inside)
{
    p.setPen(QPen(QColor(0x20, 0x20, 0x40), 2));
    p.setBrush(QColor(0xE8, 0xF0, 0xFF));
    p.drawEllipse(QRectF(3, 3, 17, 17));
    p.setPen(QPen(QColor(0x20, 0x20, 0x40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 1.5));
    inside();
}

// The preview's own pictures, for a desktop without an icon theme.
QIcon previewIcon(PreviewIcon kind)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x20, 0x40), navy(0x00, 0x00, 0x80);
    p.setPen(QPen(ink, 1.5));
    const auto arrow = [&](bool right, bool bar) {
        QPolygonF t;
        if (right)
            t << QPointF(9, 7) << QPointF(23, 16) << QPointF(9, 25);
        else
            t << QPointF(23, 7) << QPointF(9, 16) << QPointF(23, 25);
        p.setPen(Qt::NoPen);
        p.setBrush(navy);
        p.drawPolygon(t);
        if (bar)
            p.drawRect(right ? QRectF(24, 7, 3, 18) : QRectF(5, 7, 3, 18));
    };
    switch (kind) {
    case PreviewIcon::ZoomFit:
        drawLens(p, [&] {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(8, 7, 7, 9));
        });
        break;
    case PreviewIcon::Zoom100: {
        drawLens(p, [&] {
            QFont f = p.font();
            f.setPixelSize(8);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(3, 3, 17, 17), Qt::AlignCenter, QStringLiteral("1:1"));
        });
        break;
    }
    case PreviewIcon::ZoomWidth:
        drawLens(p, [&] {
            p.drawLine(QPointF(6, 11.5), QPointF(17, 11.5));
            p.drawLine(QPointF(6, 11.5), QPointF(9, 8.5));
            p.drawLine(QPointF(6, 11.5), QPointF(9, 14.5));
            p.drawLine(QPointF(17, 11.5), QPointF(14, 8.5));
            p.drawLine(QPointF(17, 11.5), QPointF(14, 14.5));
        });
        break;
    case PreviewIcon::First:
        arrow(false, true);
        break;
    case PreviewIcon::Prior:
        arrow(false, false);
        break;
    case PreviewIcon::Next:
        arrow(true, false);
        break;
    case PreviewIcon::Last:
        arrow(true, true);
        break;
    case PreviewIcon::PageSetup:
        drawSheet(p, QRectF(5, 3, 18, 24));
        p.setPen(QPen(navy, 1.5));
        for (qreal y : {12.0, 16.0, 20.0})
            p.drawLine(QPointF(8, y), QPointF(20, y));
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 29), QPointF(29, 18)); // a pencil across the sheet
        break;
    case PreviewIcon::Print:
        // A printer: the paper going in on top, the body, the printed sheet coming out.
        drawSheet(p, QRectF(9, 2, 14, 10));
        p.setBrush(QColor(0x9A, 0xA4, 0xB8));
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 19, 16, 10));
        p.setPen(QPen(navy, 1));
        p.drawLine(QPointF(11, 23), QPointF(21, 23));
        p.drawLine(QPointF(11, 26), QPointF(19, 26));
        p.setBrush(QColor(0x30, 0xC0, 0x30));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(24, 13, 3, 3));
        break;
    case PreviewIcon::Save:
        p.setBrush(navy);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(QRectF(9, 18, 14, 10));
        break;
    case PreviewIcon::Open:
        p.setBrush(QColor(0xF0, 0xC8, 0x50));
        p.drawRect(QRectF(3, 9, 26, 18));
        p.drawRect(QRectF(3, 6, 10, 4));
        break;
    case PreviewIcon::Pdf: {
        drawSheet(p, QRectF(5, 2, 20, 27));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC8, 0x10, 0x10));
        p.drawRect(QRectF(2, 15, 22, 10));
        QFont f = p.font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 15, 22, 10), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case PreviewIcon::Close:
        p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
        break;
    case PreviewIcon::Stop: {
        // A stop sign: an orange octagon with a white bar.
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            const double a = (22.5 + 45 * i) * M_PI / 180;
            octagon << QPointF(16 + 13 * std::cos(a), 16 + 13 * std::sin(a));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x70, 0x10));
        p.drawPolygon(octagon);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 14, 16, 4));
        break;
    }
    }
    p.end();
    return QIcon(pm);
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
    if (m_page) {
        drawPage(painter, *m_page, d, paper.topLeft());
        if (painted)
            painted();
    }
}

ReportPreview::ReportPreview(ProducedReport report, QWidget* parent, const QString& fileName)
    : QDialog(parent), m_report(std::move(report)), m_printer(QPrinter::HighResolution),
      m_fileName(fileName)
{
    m_pages.assign(m_report.pages);
    m_report.pages.clear();
    build();
}

ReportPreview::ReportPreview(const ReportModel& model, QWidget* parent, const QString& fileName)
    : QDialog(parent), m_printer(QPrinter::HighResolution), m_fileName(fileName)
{
    m_report.title = model.title;
    m_report.page = model.page;
    // Finished pages come straight into the shown report, packed; the run holds only the one
    // it fills.
    m_run =
        std::make_unique<ReportRun>(model, [this](const ProducedPage& page) { m_pages.add(page); });
    while (!m_run->finished() && m_run->pagesDone() == 0)
        m_run->advance(64);
    build();
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &ReportPreview::produceSlice);
    if (m_run->finished())
        endProduction();
    else // the rest once the first page is on the screen
        updateActions();
}

void ReportPreview::build()
{
    setModal(true);
    setWindowTitle(m_report.title);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    toolBar = new QToolBar(this);
    // The desktop theme's icons; without a theme, pictures of our own.
    auto add = [&](const QString& text, const char* themeIcon, PreviewIcon own,
                   const QString& shortcut, void (ReportPreview::*slot)()) {
        QAction* a = toolBar->addAction(
            QIcon::fromTheme(QString::fromLatin1(themeIcon), previewIcon(own)), text);
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actZoomFit = add("Página inteira", "zoom-fit-best", PreviewIcon::ZoomFit, QString(),
                     &ReportPreview::zoomToFit);
    actZoom100 =
        add("100 %", "zoom-original", PreviewIcon::Zoom100, QString(), &ReportPreview::zoomTo100);
    actPageWidth = add("Largura da página", "zoom-fit-width", PreviewIcon::ZoomWidth, QString(),
                       &ReportPreview::zoomToPageWidth);
    toolBar->addSeparator();
    actFirst =
        add("Primeira página", "go-first", PreviewIcon::First, "Home", &ReportPreview::firstPage);
    actPrior = add("Página anterior", "go-previous", PreviewIcon::Prior, "PgUp",
                   &ReportPreview::priorPage);
    lblPage = new QLabel(this);
    lblPage->setMinimumWidth(110);
    lblPage->setAlignment(Qt::AlignCenter);
    toolBar->addWidget(lblPage);
    actNext =
        add("Próxima página", "go-next", PreviewIcon::Next, "PgDown", &ReportPreview::nextPage);
    actLast = add("Última página", "go-last", PreviewIcon::Last, "End", &ReportPreview::lastPage);
    toolBar->addSeparator();
    actPrinterSetup = add("Configurar impressora", "document-page-setup", PreviewIcon::PageSetup,
                          QString(), &ReportPreview::printerSetup);
    actPrint =
        add("Imprimir", "document-print", PreviewIcon::Print, "Ctrl+P", &ReportPreview::print);
    toolBar->addSeparator();
    actSave = add("Salvar relatório", "document-save", PreviewIcon::Save, "Ctrl+S",
                  &ReportPreview::saveReport);
    actLoad = add("Abrir relatório", "document-open", PreviewIcon::Open, "Ctrl+O",
                  &ReportPreview::loadReport);
    actExportPdf = add("Exportar para PDF", "application-pdf", PreviewIcon::Pdf, QString(),
                       &ReportPreview::exportToPdf);
    toolBar->addSeparator();
    actClose = add("Fechar", "window-close", PreviewIcon::Close, QString(), &QDialog::reject);
    toolBar->addSeparator();
    progressBar = new QProgressBar(this);
    progressBar->setMaximumWidth(200);
    progressBar->setRange(0, 0);
    progressBar->setFormat(QStringLiteral("%p %"));
    m_progressAction = toolBar->addWidget(progressBar);
    m_progressAction->setVisible(false);
    actCancel = toolBar->addAction(QIcon::fromTheme("process-stop", previewIcon(PreviewIcon::Stop)),
                                   "Interromper");
    actCancel->setToolTip("Interromper a geração do relatório");
    connect(actCancel, &QAction::triggered, this, &ReportPreview::cancelProduction);
    actCancel->setVisible(false);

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

    m_printer.setDocName(jobName());
    preparePrinter(m_printer, m_report);
    m_printer.setCopyCount(1);
    pageView->painted = [this] {
        if (m_paintedOnce)
            return;
        m_paintedOnce = true;
        if (m_run)
            m_slices.start();
        emit firstPagePainted();
    };
    goTo(0);
}

void ReportPreview::produceSlice()
{
    if (!m_run)
        return;
    const int before = m_pages.count();
    m_run->advanceFor(kSliceMs);
    if (m_run->failed()) {
        // Rows re-read under it time and again: what was shown is not to be trusted.
        m_failed = true;
        m_pages.clear();
        m_shownIndex = -1;
        m_page = 0;
    }
    if (m_run->finished()) {
        endProduction();
        return;
    }
    // The first page may be there now. The page shown is a copy of its own, which new pages
    // do not move: it is not drawn again for them.
    if (before == 0 && m_pages.count() > 0)
        applyZoom();
    updateActions();
}

void ReportPreview::endProduction()
{
    m_slices.stop();
    const bool done = m_run && m_run->finished() && !m_run->failed();
    m_failed = m_run && m_run->failed();
    if (m_failed) {
        m_pages.clear();
        m_shownIndex = -1;
    }
    m_run.reset();
    goTo(m_page);
    if (done)
        emit productionFinished();
}

void ReportPreview::cancelProduction()
{
    if (!m_run)
        return;
    m_interrupted = true;
    m_slices.stop();
    m_run.reset();
    goTo(m_page);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showModal(ProducedReport report, QWidget* parent, const QString& fileName)
{
    ReportPreview preview(std::move(report), parent, fileName);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.exec();
}

void ReportPreview::showModal(ProducedReport report, QWidget* parent, const QString& fileName,
                              const std::function<void(ReportPreview&)>& setUp)
{
    ReportPreview preview(std::move(report), parent, fileName);
    if (setUp)
        setUp(preview);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.exec();
}

QAction* ReportPreview::addOpenerAction(const QString& text, const QString& themeIcon,
                                        const QString& objectName, std::function<void()> run)
{
    auto* a = new QAction(QIcon::fromTheme(themeIcon), text, toolBar);
    a->setObjectName(objectName);
    toolBar->insertAction(actExportPdf, a);
    // After the PDF export: move the export back in front of it.
    toolBar->removeAction(actExportPdf);
    toolBar->insertAction(a, actExportPdf);
    connect(a, &QAction::triggered, this, std::move(run));
    m_openerActions << a;
    updateActions();
    return a;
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

QString ReportPreview::plainFileName(const QString& title)
{
    // The decoration of captions goes: "...::: VARKO - Recibo ... :::...".
    const auto decoration = [](QChar c) { return c == u'.' || c == u':' || c.isSpace(); };
    QString name = title;
    while (!name.isEmpty() && decoration(name.front()))
        name.remove(0, 1);
    while (!name.isEmpty() && decoration(name.back()))
        name.chop(1);
    if (name.startsWith(QStringLiteral("VARKO - ")))
        name.remove(0, 8);
    // So do the characters a file name cannot hold on any desktop.
    const QString unfit = QStringLiteral("\\/:*?\"<>|");
    for (QChar& c : name)
        if (c.unicode() < 0x20 || unfit.contains(c))
            c = u' ';
    name = name.simplified();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Relatório") : name;
}

QString ReportPreview::proposedFile(const QString& extension) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(jobName() + extension);
}

QString ReportPreview::jobName() const
{
    return m_fileName.isEmpty() ? plainFileName(m_report.title) : plainFileName(m_fileName);
}

ProducedReport ReportPreview::report() const
{
    ProducedReport r = m_report;
    r.pages = m_pages.all();
    return r;
}

void ReportPreview::goTo(int page)
{
    const int n = m_pages.count();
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
    const int n = m_pages.count();
    if (n == 0) {
        m_shownIndex = -1;
        m_shown = ProducedPage();
    } else if (m_shownIndex != m_page) {
        m_shown = m_pages.page(m_page);
        m_shownIndex = m_page;
    }
    pageView->show(n > 0 ? &m_shown : nullptr, m_report.page, m_zoom);
}

void ReportPreview::updateActions()
{
    const int n = m_pages.count();
    QString text = QString("Página %1 de %2").arg(n == 0 ? 0 : m_page + 1).arg(n);
    if (m_run)
        text += QStringLiteral("...");
    else if (m_interrupted)
        text += QStringLiteral(" (interrompido)");
    lblPage->setText(text);
    actFirst->setEnabled(m_page > 0);
    actPrior->setEnabled(m_page > 0);
    actNext->setEnabled(m_page + 1 < n);
    actLast->setEnabled(m_page + 1 < n);
    // Only a whole report is printed, saved or exported.
    const bool whole = n > 0 && !m_run && !m_interrupted;
    actPrint->setEnabled(whole);
    actExportPdf->setEnabled(whole);
    for (QAction* a : m_openerActions)
        a->setEnabled(whole && !m_loaded);
    actSave->setEnabled(!m_run && !m_interrupted);
    actCancel->setVisible(bool(m_run));
    m_progressAction->setVisible(bool(m_run));
    if (m_run) {
        // Counting the rows of a long report takes a moment of its own: not before the first
        // page is on the screen.
        if (m_paintedOnce && progressBar->maximum() == 0)
            progressBar->setRange(0, qMax(1, m_run->rowCount()));
        if (progressBar->maximum() > 0)
            progressBar->setValue(qMin(m_run->rowsDone(), progressBar->maximum()));
        progressBar->setToolTip(
            QString("Gerando o relatório... página %1").arg(m_run->pagesDone() + 1));
    }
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
    goTo(m_pages.count() - 1);
}

void ReportPreview::printerSetup()
{
    preparePrinter(m_printer, m_report);
    // A paper of the report's own measure is one the page setup dialog cannot show (it
    // would show another and let it be chosen for nothing): the person is told instead.
    if (m_report.page.paper == QPageSize::Custom) {
        msg::information(paperKeptText());
        return;
    }
    // The dialog opens on the report's own paper.
    const QPageLayout own = m_printer.pageLayout();
    QPageSetupDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QPageLayout chosen = m_printer.pageLayout();
    // Its pages are drawn to the millimetre on that paper: another one, or the other way up,
    // would cut them or leave them out of place. The report's paper stays, and the person
    // is told why.
    if (!chosen.pageSize().isEquivalentTo(own.pageSize()) ||
        chosen.orientation() != own.orientation()) {
        preparePrinter(m_printer, m_report);
        msg::information(paperKeptText());
    }
}

QString ReportPreview::paperKeptText() const
{
    const QPageLayout own = m_printer.pageLayout();
    const QSizeF mm = own.pageSize().size(QPageSize::Millimeter);
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const auto number = [&br](double v) { return br.toString(v, 'g', 6); };
    return QString("Este relatório é impresso sempre no papel dele, de %1 × %2 mm, %3: as "
                   "páginas dele são desenhadas nessa medida, e o papel não pode ser trocado.\r"
                   "A impressora e o número de cópias são escolhidos ao imprimir.")
        .arg(number(mm.width()), number(mm.height()),
             own.orientation() == QPageLayout::Landscape ? QString("deitado") : QString("em pé"));
}

const QString ReportPreview::kNoPrinter = QStringLiteral(
    "Nenhuma impressora está configurada neste computador.\rPara instalar uma, abra as "
    "configurações de impressoras do sistema ou o endereço http://localhost:631 no "
    "navegador.\r\rDeseja salvar o relatório em PDF?");

namespace {

// Whether the paper or its way up was changed in the print dialog's properties window: what
// its page tab shows when it opens and when it closes (Qt makes that window at the end of the
// dialog also when the person never opened it, with the chosen printer's paper, and shows a
// paper of the report's own measure as another).
class PaperChosenInProperties : public QObject
{
public:
    explicit PaperChosenInProperties(QDialog* printDialog) : m_printDialog(printDialog)
    {
        qApp->installEventFilter(this);
    }
    ~PaperChosenInProperties() override { qApp->removeEventFilter(this); }
    bool changed() const { return !m_opened.isEmpty() && m_opened != m_closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            watched->parent() == m_printDialog && qobject_cast<QDialog*>(watched)) {
            QStringList page;
            if (auto* c = watched->findChild<QComboBox*>("pageSizeCombo"))
                page << c->currentText();
            for (const char* name : {"pageWidth", "pageHeight"})
                if (auto* b = watched->findChild<QDoubleSpinBox*>(name))
                    page << QString::number(b->value());
            for (const char* name :
                 {"portrait", "landscape", "reversePortrait", "reverseLandscape"})
                if (auto* b = watched->findChild<QRadioButton*>(name); b && b->isChecked())
                    page << name;
            (event->type() == QEvent::Show ? m_opened : m_closed) = page;
        }
        return false;
    }

private:
    QDialog* m_printDialog;
    QStringList m_opened, m_closed;
};

} // namespace

bool ReportPreview::noPrinterSetUp() const
{
    // Without any printer the printer object falls back to a PDF output with no file, which
    // cannot start; one given a file of its own on purpose prints there.
    if (m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty())
        return false;
    return QPrinterInfo::availablePrinterNames().isEmpty();
}

void ReportPreview::print()
{
    // With no printer there is nothing to choose in the print dialog: the attendant is told
    // how to set one up and may have the PDF instead.
    if (noPrinterSetUp()) {
        if (msg::question(kNoPrinter))
            exportToPdf();
        return;
    }
    QPrintDialog dialog(&m_printer, this);
    // The dialog shows its Properties button (the printer's own settings: the CUPS job
    // options and the driver's, such as tray, quality or both sides) only with the page
    // size option, whose page tab sits in the same properties window.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, qMax(1, m_pages.count()));
    const PaperChosenInProperties paper(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A paper or the other way up chosen in the properties is not used: the pages are
    // drawn to the millimetre on the report's own paper, and the person is told so before
    // the report goes out on it. (The chosen printer's default paper, which the dialog puts
    // in the layout by itself, is no choice of the person's and is replaced silently.)
    preparePrinter(m_printer, m_report);
    if (paper.changed())
        msg::information(paperKeptText());
    QString error;
    if (printReport(report(), m_printer, &error))
        return;
    // The printer went away meanwhile (the last one was removed while the dialog was open).
    if (noPrinterSetUp()) {
        if (msg::question(kNoPrinter))
            exportToPdf();
        return;
    }
    msg::error(error);
}

void ReportPreview::saveReport()
{
    const QString file =
        askFileName(true, "Salvar relatório", proposedFile(".vrk"), "Relatórios do VARKO (*.vrk)");
    if (file.isEmpty())
        return;
    QString error;
    if (!varko::saveReport(report(), file, &error))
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
    // A report loaded in place of one being made ends that production.
    m_slices.stop();
    m_run.reset();
    m_interrupted = false;
    m_loaded = true;
    m_report = std::move(*loaded);
    m_pages.assign(m_report.pages);
    m_report.pages.clear();
    m_shownIndex = -1;
    setWindowTitle(m_report.title);
    m_printer.setDocName(jobName());
    preparePrinter(m_printer, m_report);
    goTo(0);
}

void ReportPreview::exportToPdf()
{
    const QString file =
        askFileName(true, "Exportar para PDF", proposedFile(".pdf"), "Documentos PDF (*.pdf)");
    if (file.isEmpty())
        return;
    QString error;
    if (!writePdf(file, &error))
        msg::error(error);
}

bool ReportPreview::writePdf(const QString& fileName, QString* error) const
{
    // A page at a time, as each is unpacked: the report is never held whole.
    PdfPages pdf(fileName, m_report.title, m_report.page);
    for (int i = 0; i < m_pages.count(); ++i)
        pdf.add(m_pages.page(i));
    return pdf.finish(error);
}

} // namespace varko
