// "Caixa do dia": every order paid on a day (by one user or by all), its total, travel charge
// and means, the totals per means, the cash that should be in the drawer, and the day's
// closing (opening float, counted cash, difference), stored once and printed as a listing.
#pragma once

#include "controls/Form.h"
#include "data/Payments.h"
#include "print/BandedReport.h"
#include "print/BusinessInfo.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <optional>

namespace varko {

class Connection;

// What the day's report and form show: the day, its payments, their totals, its closing.
struct CashDay
{
    QDate day;
    QString user; // empty: every user
    std::vector<payments::PaidOrder> orders;
    payments::DaySummary summary;
    std::optional<payments::Closing> closing;

    static CashDay read(Connection& c, const QDate& day, const QString& user);
};

// The printed day: the listings' page and title band, one line per order, the totals per
// means, the cash and the closing.
class TQRCaixaDia : public BandedReport
{
    Q_OBJECT
public:
    explicit TQRCaixaDia(const BusinessInfo& business, QObject* parent = nullptr);
    // The day to print, as read.
    void setDay(const CashDay& day);
    const CashDay& day() const { return m_day; }

protected:
    void refreshTables() override;

private:
    const payments::PaidOrder& row() const { return m_day.orders[size_t(m_row)]; }
    CashDay m_day;
    int m_row = 0;
    BusinessInfo m_business;
};

class TFrmCaixaDia : public Form
{
    Q_OBJECT
public:
    TFrmCaixaDia(Connection& connection, const BusinessInfo& business, QWidget* parent = nullptr);
    // The logged-in user: who closes the day, and whether the day may be reopened.
    void setUser(const QString& login, const QString& level);

    QDateEdit* DtDia;
    QComboBox* CbUsuario; // "Todos" or one login
    QPushButton* BdcAtualizar;
    QTableWidget* GridCaixa;
    QLabel* LblTotais;
    QGroupBox* GbFechamento;
    QLineEdit* TxtFundo;
    QLabel* LblEsperado;
    QLineEdit* TxtContado;
    QLabel* LblDiferenca;
    QLabel* LblSituacao;
    QPushButton* BdcFechar;
    QPushButton* BdcReabrir;
    QPushButton* BdcImprimir;
    QPushButton* BdcSair;

    void BdcAtualizarClick();
    void BdcFecharClick();
    void BdcReabrirClick();
    void BdcImprimirClick();
    void TxtFundoChange();

    const CashDay& shown() const { return m_day; }
    TQRCaixaDia* report() const { return m_report; }

    static const QString kAllUsers;
    static const QString kBadAmount;
    static const QString kNoCount;
    static const QString kCloseQuestion;
    static const QString kClosedEarlier;
    static const QString kReopenQuestion;

private:
    QString selectedUser() const;
    void fillUsers();
    void showDay();
    void showClosing();
    std::optional<Money> amountOf(QLineEdit* box, const QString& what) const;

    Connection& m_conn;
    CashDay m_day;
    QString m_login;
    QString m_level;
    TQRCaixaDia* m_report;
};

extern QPointer<TFrmCaixaDia> FrmCaixaDia;

} // namespace varko
