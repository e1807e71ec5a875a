// The report preview window: modal, maximised, captioned with the report title; zooms,
// page moves, printer setup, print, save and load of the produced report, PDF export.
#pragma once

#include "print/PackedPages.h"
#include "print/ProducedReport.h"

#include <QDialog>
#include <QPrinter>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolBar;

namespace varko {

class ReportRun;
struct ReportModel;

// Draws the preview's current page at its zoom.
class PageView : public QWidget
{
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);
    void show(const ProducedPage* page, const PageSetup& setup, double zoom);
    double dotsPerMm() const;
    // Called after each paint that drew a page.
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ProducedPage* m_page = nullptr;
    PageSetup m_setup;
    double m_zoom = 1.0;
};

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    enum class ZoomMode
    {
        Fit,
        Actual,
        PageWidth
    };

    explicit ReportPreview(ProducedReport report, QWidget* parent = nullptr,
                           const QString& fileName = QString());
    // Shows the report `model` produces from its first page on: the window is made as soon as
    // that page is laid out and the rest are made a slice at a time while it is shown, the
    // progress in the tool bar, until they are all made or the user interrupts. Printing,
    // saving and the PDF wait for the whole report. failed(): nothing could be produced.
    ReportPreview(const ReportModel& model, QWidget* parent = nullptr,
                  const QString& fileName = QString());
    ~ReportPreview() override;

    // Shows the report maximised and returns when the window is closed.
    static void showModal(ProducedReport report, QWidget* parent = nullptr,
                          const QString& fileName = QString());
    // The same, `setUp` called on the window before it is shown (to add the opener's own
    // actions).
    static void showModal(ProducedReport report, QWidget* parent, const QString& fileName,
                          const std::function<void(ReportPreview&)>& setUp);

    // An action of the opener's, on the tool bar after the PDF export, for the report the
    // window was opened with: enabled while that whole report is shown, never after another
    // one was loaded.
    QAction* addOpenerAction(const QString& text, const QString& themeIcon,
                             const QString& objectName, std::function<void()> run);
    // The whole report as a PDF file, as "Exportar para PDF" writes it. False with a message
    // in `error` when the file could not be written.
    bool writePdf(const QString& fileName, QString* error = nullptr) const;

    // A name a file may carry, made from a report's title: no decoration, no character a
    // file name cannot hold, never starting with a dot.
    static QString plainFileName(const QString& title);
    // Where a save or export proposes its file: the user's documents folder, with the
    // report's plain name and the extension.
    QString proposedFile(const QString& extension) const;
    // The print job's name, in plain words: the report's file name ("Recibo da OS 00123")
    // or its plain title; a printer to PDF names its file after it.
    QString jobName() const;

    // The report shown, every page unpacked (the window holds its pages packed).
    ProducedReport report() const;
    int pageCount() const { return m_pages.count(); }
    int currentPage() const { return m_page; } // from 0
    double zoom() const { return m_zoom; }
    ZoomMode zoomMode() const { return m_mode; }
    QPrinter& printer() { return m_printer; }
    // Pages are still being made.
    bool producing() const { return bool(m_run); }
    // The user stopped the production: the pages made before are shown, nothing is printed.
    bool interrupted() const { return m_interrupted; }
    // The rows kept being re-read under the production: there is no report to show.
    bool failed() const { return m_failed; }

    // The file the next save, load or export uses instead of asking (tests).
    static void setNextFileName(const QString& fileName);

    // Asked when printing finds no printer set up: how to add one, and the PDF offered.
    static const QString kNoPrinter;
    // Told by "Configurar impressora" for a paper of the report's own measure, or when the
    // page setup asked for another paper or the other way up: the report is printed on its
    // own paper.
    QString paperKeptText() const;

    QToolBar* toolBar;
    QAction* actZoomFit;
    QAction* actZoom100;
    QAction* actPageWidth;
    QAction* actFirst;
    QAction* actPrior;
    QAction* actNext;
    QAction* actLast;
    QAction* actPrinterSetup;
    QAction* actPrint;
    QAction* actSave;
    QAction* actLoad;
    QAction* actExportPdf;
    QAction* actClose;
    QAction* actCancel; // stops the production under way
    QLabel* lblPage;
    QProgressBar* progressBar;
    QScrollArea* scrollArea;
    PageView* pageView;

public slots:
    void zoomToFit();
    void zoomTo100();
    void zoomToPageWidth();
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void printerSetup();
    void print();
    void saveReport();
    void loadReport();
    void exportToPdf();
    void cancelProduction();

signals:
    // The first time a page was painted in the window.
    void firstPagePainted();
    // Every page is made (not sent when the production was interrupted or failed).
    void productionFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void goTo(int page);
    // Printing would go to the system's printers, and none is set up.
    bool noPrinterSetUp() const;
    void applyZoom();
    void updateActions();
    void build();
    void produceSlice();
    void endProduction();
    QString askFileName(bool save, const QString& caption, const QString& suggested,
                        const QString& filter);

    // The title and the page setup; the pages are packed in m_pages, and the one shown is
    // unpacked in m_shown.
    ProducedReport m_report;
    PackedPages m_pages;
    ProducedPage m_shown;
    int m_shownIndex = -1;
    QPrinter m_printer;
    QString m_fileName; // proposed for a save or an export; empty: from the title
    int m_page = 0;
    double m_zoom = 1.0;
    ZoomMode m_mode = ZoomMode::Fit;
    std::unique_ptr<ReportRun> m_run;
    QTimer m_slices;
    QAction* m_progressAction = nullptr;
    bool m_interrupted = false;
    bool m_failed = false;
    bool m_paintedOnce = false;
    QList<QAction*> m_openerActions;
    bool m_loaded = false; // another report was loaded in the window
};

} // namespace varko
