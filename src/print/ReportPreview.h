// The report preview window: modal, maximised, captioned with the report title; zooms,
// page moves, printer setup, print, save and load of the produced report, PDF export.
#pragma once

#include "print/ProducedReport.h"

#include <QDialog>
#include <QPrinter>
#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

namespace varko {

// Draws the preview's current page at its zoom.
class PageView : public QWidget
{
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);
    void show(const ProducedPage* page, const PageSetup& setup, double zoom);
    double dotsPerMm() const;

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
    ~ReportPreview() override;

    // Shows the report maximised and returns when the window is closed.
    static void showModal(ProducedReport report, QWidget* parent = nullptr,
                          const QString& fileName = QString());

    // A name a file may carry, made from a report's title: no decoration, no character a
    // file name cannot hold, never starting with a dot.
    static QString plainFileName(const QString& title);
    // Where a save or export proposes its file: the user's documents folder, with the
    // report's plain name and the extension.
    QString proposedFile(const QString& extension) const;

    const ProducedReport& report() const { return m_report; }
    int currentPage() const { return m_page; } // from 0
    double zoom() const { return m_zoom; }
    ZoomMode zoomMode() const { return m_mode; }
    QPrinter& printer() { return m_printer; }

    // The file the next save, load or export uses instead of asking (tests).
    static void setNextFileName(const QString& fileName);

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
    QLabel* lblPage;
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void goTo(int page);
    void applyZoom();
    void updateActions();
    QString askFileName(bool save, const QString& caption, const QString& suggested,
                        const QString& filter);

    ProducedReport m_report;
    QPrinter m_printer;
    QString m_fileName; // proposed for a save or an export; empty: from the title
    int m_page = 0;
    double m_zoom = 1.0;
    ZoomMode m_mode = ZoomMode::Fit;
};

} // namespace varko
