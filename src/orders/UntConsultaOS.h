// The order desk TFrmConsultaOS: one window over every order, open and closed, newest first,
// searched as the attendant types, with the counts per stage at its top; from it the chosen
// order's work form, its read-only view, its receipts printed again and its stage.
#pragma once

#include "controls/Form.h"
#include "controls/StatusPanels.h"
#include "orders/OrderSearch.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace varko {

// The rows the desk shows: one screen read at a time, the next when the view asks for more
// (the user scrolled to the bottom).
class DeskRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Reads the rows below an order number (0: from the top), at most `limit`.
    using Reader = std::function<std::vector<OrderRow>(int belowNumber, int limit)>;

    explicit DeskRows(QObject* parent = nullptr);

    void setReader(Reader reader) { m_reader = std::move(reader); }
    void setPageSize(int rows) { m_pageSize = rows; }
    int pageSize() const { return m_pageSize; }
    // Reads the rows again from the top: at least one page, and at least `atLeast` rows.
    void readFromTop(int atLeast = 0);
    // Reads the next page below the last row shown.
    void readNextPage();
    bool exhausted() const { return m_exhausted; }
    const std::vector<OrderRow>& rows() const { return m_rows; }
    const OrderRow* rowAt(int row) const;
    // The row showing the order `number`, or -1.
    int rowOf(int number) const;
    // The orders of these numbers as read again (`fresh`: those the search still takes): a
    // row shown takes its new values, or leaves when it is not among them; an order that
    // now belongs comes in at its place among the rows read so far (below the last one it
    // waits for its page). Answers the numbers of the rows that left.
    std::vector<int> apply(const std::vector<int>& numbers, const std::vector<OrderRow>& fresh);
    // How many pages were read since the last reading from the top (the tests look).
    int pagesRead() const { return m_pages; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static const QStringList& titles();

private:
    Reader m_reader;
    std::vector<OrderRow> m_rows;
    int m_pageSize = 40;
    int m_pages = 0;
    bool m_exhausted = true;
};

class TFrmConsultaOS : public Form
{
    Q_OBJECT
public:
    explicit TFrmConsultaOS(QWidget* parent = nullptr);

    // Who works in the desk: the login and access level of the main window's status bar
    // (stage changes are recorded in their name and checked against their level).
    void setUser(const QString& login, const QString& level);
    // Only the orders of the client whose Razao_Social is `client` (the client register's
    // "Ordens do cliente"); empty: every client.
    void setClient(const QString& client);
    QString client() const { return m_client; }

    // The search as the boxes give it.
    OrderQuery query() const;

    QLabel* Label1;
    QLabel* LblCliente;
    QPushButton* BdcTodosClientes;
    QFrame* PnEtapas;
    std::vector<QLabel*> LblEtapas; // "Recebido: 3", one per stage not yet delivered
    QLabel* LblBusca;
    QLineEdit* TxtBusca;
    QLabel* LblSituacao;
    QComboBox* CbSituacao; // "Todas", "Abertas", "Fechadas", "Canceladas"
    QComboBox* CbEtapa;    // "Todas as etapas" and the stages
    QCheckBox* ChkPeriodo;
    QLabel* LblData;
    QComboBox* CbData; // "Entrada", "Pagamento"
    QDateEdit* TxtDe;
    QDateEdit* TxtAte;
    QTableView* GridOrdens;
    DeskRows* Ordens;
    QPushButton* BdcAbrir;
    QPushButton* BdcVisualizar;
    QPushButton* BdcEtapa;
    QPushButton* BdcReciboAbertura;
    QPushButton* BdcReciboPagamento;
    QPushButton* BdcRetornoGarantia;
    QPushButton* BdcAvisarCliente;
    QPushButton* BdcEnviarEmail;
    QPushButton* BdcFechar;
    StatusPanels* StatusBar;
    // The chosen order's warranty returns and, for a paid order, its items still under
    // warranty today with the day each ends; hidden when there is nothing to say.
    QLabel* LblGarantia;

    void FormShow();
    void FormActivate();
    void TxtBuscaChange();
    void FiltroChange();
    void BdcTodosClientesClick();
    // Enter: the work form of an open order, the read-only view of any other.
    void GridOrdensEnter();
    void BdcAbrirClick();
    void BdcVisualizarClick();
    void BdcEtapaClick();
    void BdcReciboAberturaClick();
    void BdcReciboPagamentoClick();
    // A paid order: the dialog of its warranty return; the new order is then the chosen one.
    void BdcRetornoGarantiaClick();
    void BdcAvisarClienteClick();
    // The chosen order's receipt (its payment one when paid) to the client's e-mail.
    void BdcEnviarEmailClick();
    void BdcFecharClick();

    // Reads the rows again from the top, the first one current (every change of the search;
    // the counts, which no search changes, are not read again).
    void search();
    // Reads the rows and the counts again as stored, keeping the current order, the scroll
    // and the focus where they were (the window became active again).
    void readAgain();
    // The chosen order's row, or nullptr.
    const OrderRow* chosen() const;
    // The order is open (not paid) and not cancelled: its work form may open.
    static bool workable(const OrderRow& row);

    static const QString kNoOrder;
    static const QString kNotOpen;
    static const QString kNotPaid;
    static const QString kReturnOpened; // "%1" the return, "%2" the order it returns to
    // The status bar's note on a row that left the list for a change made elsewhere.
    static const QString kLeftList;
    static const QString kLeftListBy;
    static const QString kDeletedElsewhere;
    static const QString kDeletedElsewhereBy;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCounts();
    void showChosen();
    void showWarranty();
    // Another copy committed orders or stages (by the orders' numbers), or clients.
    void OrdersChangedElsewhere(const QString& table, const QList<qint64>& keys);
    void choose(int row);
    // The rows of one screen of the grid and one beyond.
    int screenRows() const;

    std::unique_ptr<OrderSearch> m_search;
    OrderQuery m_query;
    QString m_client;
    QString m_login;
    QString m_level;
    bool m_shown = false;
    bool m_justRead = false;
    bool m_readFailed = false;
    QTimer* m_warrantyTimer = nullptr;
};

extern QPointer<TFrmConsultaOS> FrmConsultaOS;

} // namespace varko
