// "Receitas do período": the orders paid between two dates, per day or per month and means of
// payment, the travel charges apart, and the monthly gross revenue of services that a shop
// registered as MEI declares; printed as a listing or written as a CSV file for a spreadsheet.
#pragma once

#include "controls/Form.h"
#include "data/Payments.h"
#include "print/BandedReport.h"
#include "print/BusinessInfo.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace varko {

class Connection;

// The period as read: its rows, the months' gross revenue and the totals per means.
struct RevenuePeriod
{
    QDate from;
    QDate to;
    bool byMonth = false;
    std::vector<payments::RevenueRow> rows;
    std::vector<payments::RevenueRow> months;   // one per month, every means together
    std::vector<payments::RevenueRow> perMeans; // the whole period, one per means
    payments::RevenueRow total;

    static RevenuePeriod read(Connection& c, const QDate& from, const QDate& to, bool byMonth);
    // The rows as CSV: UTF-8 with a byte-order mark, ";" between fields, decimal commas,
    // dates dd/mm/aaaa (a month as its first day), CRLF line ends.
    QByteArray csv() const;
};

class TQRReceitas : public BandedReport
{
    Q_OBJECT
public:
    explicit TQRReceitas(const BusinessInfo& business, QObject* parent = nullptr);
    void setPeriod(const RevenuePeriod& period);

protected:
    void refreshTables() override;

private:
    const payments::RevenueRow& row() const { return m_period.rows[size_t(m_row)]; }
    RevenuePeriod m_period;
    int m_row = 0;
    BusinessInfo m_business;
};

class TFrmReceitas : public Form
{
    Q_OBJECT
public:
    TFrmReceitas(Connection& connection, const BusinessInfo& business, QWidget* parent = nullptr);

    QDateEdit* DtInicio;
    QDateEdit* DtFim;
    QComboBox* CbAgrupar; // "Por dia", "Por mês"
    QPushButton* BdcAtualizar;
    QTableWidget* GridReceitas;
    QLabel* LblMei;
    QPushButton* BdcImprimir;
    QPushButton* BdcCsv;
    QPushButton* BdcSair;

    void BdcAtualizarClick();
    void BdcImprimirClick();
    void BdcCsvClick();

    const RevenuePeriod& shown() const { return m_period; }
    TQRReceitas* report() const { return m_report; }
    // The file the next CSV export writes instead of asking (tests).
    static void setNextCsvFile(const QString& fileName);

    static const QString kBadPeriod;
    static const QString kCsvWritten;
    static const QString kCsvFailed;

private:
    void showPeriod();

    Connection& m_conn;
    RevenuePeriod m_period;
    TQRReceitas* m_report;
};

extern QPointer<TFrmReceitas> FrmReceitas;

// "dd/mm/aaaa" of the period's day, "mm/aaaa" of a month.
QString periodText(const QDate& period, bool byMonth);

} // namespace varko
