// A report object of the program (the receipt, the listings): it owns its model and table
// objects, produces its pages and shows them in the preview window.
#pragma once

#include "print/ProducedReport.h"
#include "print/ReportModel.h"

#include <QObject>
#include <optional>

class QWidget;

namespace varko {

class Table;

class BandedReport : public QObject
{
    Q_OBJECT
public:
    explicit BandedReport(QObject* parent = nullptr);

    ReportModel& model() { return m_model; }
    const ReportModel& model() const { return m_model; }

    // The pages of the report from its tables as they are now (the primary table's current
    // row moves). A progress dialog over `progressParent` shows on long reports; nullopt when
    // the user cancelled there.
    std::optional<ProducedReport> produce(QWidget* progressParent = nullptr);
    // Shows the report in the preview window as soon as its first page is laid out, the
    // rest made while it is shown; returns when the window is closed.
    void preview(QWidget* parent = nullptr);
    // Produces the report straight into a PDF file, a page at a time, with the progress
    // dialog over `progressParent`. False when cancelled (no file is written) or, with a
    // message in `error`, when the file could not be written.
    bool exportPdf(const QString& fileName, QWidget* progressParent = nullptr,
                   QString* error = nullptr);
    // The name the preview proposes when the report is saved or exported, without folder
    // or extension; empty: one made from the title.
    void setFileName(const QString& name) { m_fileName = name; }
    const QString& fileName() const { return m_fileName; }

    // Makes a table object one of the report's own, found by its object name.
    void addTable(Table& table);

protected:
    // Runs before every production: a report that shows its rows as stored at that moment
    // reads them here.
    virtual void refreshTables() {}
    // The layout the next production uses: a report with more than one (the receipt's
    // sheet and roll) chooses here.
    virtual const ReportModel& producedModel() const { return m_model; }

    ReportModel m_model;
    QString m_fileName;

private:
    bool m_producing = false;
};

} // namespace varko
