// The order desk: the search boxes read the orders again on every change, one screen at a
// time; the grid's chosen order is opened, viewed, printed again or moved to another stage.
#include "orders/UntConsultaOS.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QShowEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "data/ChangeWatcher.h"
#include "data/Clock.h"
#include "data/Formats.h"
#include "data/ProcessConnection.h"
#include "orders/AvisoCliente.h"
#include "orders/OrderStages.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntEtapaOS.h"
#include "orders/UntOS.h"
#include "orders/ReceiptMail.h"
#include "orders/UntQrepAbertOS.h"
#include "orders/UntRetornoGarantia.h"
#include "orders/UntVisualizaOS.h"
#include "orders/Warranty.h"

namespace varko {

// Lists service orders in a grid that is read page by page, newest first, and passes the chosen
// order to the forms that open it, show it, move it or print it. The search boxes are gathered
// into one query, which the model's reader uses for the first page, for later pages and for rows
// changed on other computers. DeskRows owns the rows; the form remembers an order by its number
// across each new reading, because row positions and row pointers do not outlast one. After a
// reading the form chooses a row again, and that refreshes the buttons, the row count and the
// delayed warranty text.
QPointer<TFrmConsultaOS> FrmConsultaOS;

const QString TFrmConsultaOS::kReturnOpened =
    QStringLiteral("Aberta a OS %1, retorno em garantia da OS %2.");
const QString TFrmConsultaOS::kLeftList =
    QStringLiteral("A Ordem de Serviço %1 foi alterada em outro computador e saiu da lista.");
// The variants with %2 are used when the change watcher knows an author; otherwise the shorter
// texts stand in, so no message shows an empty name.
const QString TFrmConsultaOS::kLeftListBy =
    QStringLiteral("A Ordem de Serviço %1 foi alterada em outro computador por %2 e saiu da "
                   "lista.");
const QString TFrmConsultaOS::kDeletedElsewhere =
    QStringLiteral("A Ordem de Serviço %1 foi excluída em outro computador.");
const QString TFrmConsultaOS::kDeletedElsewhereBy =
    QStringLiteral("A Ordem de Serviço %1 foi excluída em outro computador por %2.");

// --- DeskRows ---

DeskRows::DeskRows(QObject* parent) : QAbstractTableModel(parent) {}

// The position in this list is the column number: data() and the column widths set in the form's
// constructor count on the same order, so a column added or moved here must be changed there too.
const QStringList& DeskRows::titles()
{
    static const QStringList t{"Nº OS", "Entrada", "Cliente", "Equipamento",
                               "Etapa", "Total",   "Pago em"};
    return t;
}

// Replaces the rows with a fresh reading from the newest order down. atLeast lets a caller that
// already shows several pages get them all back at once: with a page of 30 and 90 rows shown, the
// limit is 90. An exception from the reader leaves the model as it was, since nothing is changed
// before it returns.
void DeskRows::readFromTop(int atLeast)
{
    std::vector<OrderRow> rows;
    const int limit = std::max(m_pageSize, atLeast);
    if (m_reader)
        rows = m_reader(0, limit);
    // Fewer rows than asked for means the end was reached. Exactly as many leaves it open: 30 of
    // 30 counts as not exhausted, and the next page, coming back empty, settles it.
    m_exhausted = int(rows.size()) < limit;
    m_pages = 1;
    // The rows in place are given their new values, the surplus removed or the new ones
    // inserted: cheaper for the view than a reset on every key typed.
    const int before = int(m_rows.size());
    const int after = int(rows.size());
    if (after < before) {
        // With 40 rows before and 25 after, rows 25 to 39 go. The vector is shortened between the
        // begin and end calls, so that rowCount() agrees with what the view is told; the new
        // values go in afterwards.
        beginRemoveRows({}, after, before - 1);
        m_rows.resize(size_t(after));
        endRemoveRows();
        m_rows = std::move(rows);
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_rows = std::move(rows);
        endInsertRows();
    } else {
        m_rows = std::move(rows);
    }
    // The rows that stayed in place have new values too, and the view repaints them only when
    // told. With no rows there is no last index to name.
    if (after > 0)
        emit dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
}

// Continues below the number of the last row instead of counting an offset, so orders added at the
// top meanwhile neither repeat nor skip a row.
void DeskRows::readNextPage()
{
    if (m_exhausted || m_rows.empty() || !m_reader)
        return;
    std::vector<OrderRow> more = m_reader(m_rows.back().number, m_pageSize);
    // Set before the rows are inserted: rowsInserted makes the form rewrite its count, which shows
    // "ou mais" as long as this is false.
    m_exhausted = int(more.size()) < m_pageSize;
    ++m_pages;
    if (more.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(more.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(more.begin()),
                  std::make_move_iterator(more.end()));
    endInsertRows();
}

// Brings single orders up to date without a new reading. `numbers` are the changed orders and
// `fresh` those of them that still match the search. A listed order missing from `fresh` is
// removed, one present in both is overwritten, and one only in `fresh` is inserted at its place.
// Returns the numbers removed. A number given twice does no harm: the second pass finds it already
// gone or already in place.
std::vector<int> DeskRows::apply(const std::vector<int>& numbers,
                                 const std::vector<OrderRow>& fresh)
{
    std::vector<int> left;
    for (const int number : numbers) {
        const auto it = std::find_if(fresh.begin(), fresh.end(),
                                     [number](const OrderRow& r) { return r.number == number; });
        const int at = rowOf(number);
        if (at >= 0 && it == fresh.end()) {
            beginRemoveRows({}, at, at);
            m_rows.erase(m_rows.begin() + at);
            endRemoveRows();
            left.push_back(number);
        } else if (at >= 0) {
            m_rows[size_t(at)] = *it;
            emit dataChanged(index(at, 0), index(at, columnCount() - 1));
        } else if (it != fresh.end()) {
            // Newest first: its place is before the first row of a lower number.
            const auto place =
                std::find_if(m_rows.begin(), m_rows.end(),
                             [number](const OrderRow& r) { return r.number < number; });
            // With rows 120, 118 and 115, order 117 goes in before 115, at row 2. Order 110 has no
            // lower row after it: it is appended when everything has been read, and skipped
            // otherwise, because inserting it would make the next page start below 110 and miss
            // the orders between 115 and 110.
            if (place == m_rows.end() && !m_exhausted)
                continue; // below the rows read: its page brings it
            const int row = int(place - m_rows.begin());
            beginInsertRows({}, row, row);
            m_rows.insert(place, *it);
            endInsertRows();
        }
    }
    return left;
}

// The pointer leads into m_rows and holds only until the rows next change; callers that read again
// must copy the number first. Null for a row outside the list, -1 included.
const OrderRow* DeskRows::rowAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[size_t(row)] : nullptr;
}

// Searches the loaded rows only: -1 may also mean that the order lies on a page not read yet.
int DeskRows::rowOf(int number) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].number == number)
            return int(i);
    return -1;
}

int DeskRows::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DeskRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(titles().size());
}

QVariant DeskRows::data(const QModelIndex& index, int role) const
{
    const OrderRow* r = rowAt(index.row());
    if (!r)
        return {};
    // The number and the total are set to the right, the two dates centred, everything else to the
    // left.
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case 0:
        case 5:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case 1:
        case 6:
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return orderNumberText(r->number);
    case 1:
        // An order without an entry date, like an unpaid one in the last column, shows an empty
        // cell.
        return r->entry.isValid() ? shortDate(r->entry) : QString();
    case 2:
        return r->client;
    case 3:
        return r->equipment;
    case 4:
        return r->stage;
    case 5:
        return r->total.toString();
    case 6:
        return r->paid ? shortDate(*r->paid) : QString();
    }
    return {};
}

QVariant DeskRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < int(titles().size()))
        return titles()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DeskRows::canFetchMore(const QModelIndex& parent) const
{
    // An empty list has no last number to continue from, so it never asks for a next page.
    return !parent.isValid() && !m_exhausted && !m_rows.empty();
}

void DeskRows::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    // The view asks from its layout and scrolling: a failure is shown, and no page more is
    // asked for until the next reading from the top.
    if (!guarded([this] { readNextPage(); }))
        m_exhausted = true;
}

// --- TFrmConsultaOS ---

namespace {

// Draws the usual cell and then a grey line along its bottom edge. The line comes second so that
// the cell's background, the selection's included, does not cover it.
class RowLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // The view uses one painter for many cells: without save and restore the grey pen would
        // carry over into the next one.
        painter->save();
        painter->setPen(QColor(0xC8, 0xC8, 0xC8));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

// Builds the controls first and connects their handlers last, so that setting start values such as
// the two dates causes no reading. No orders are read here; the first reading waits for the form
// to be shown.
TFrmConsultaOS::TFrmConsultaOS(QWidget* parent)
    : Form(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FrmConsultaOS");
    setWindowTitle("...::: VARKO - Consultar Ordens :::...");
    setKeyPreview(true); // Esc closes the desk
    setCentredOnShow(true);

    m_search = std::make_unique<OrderSearch>(Conect());

    Label1 = new QLabel("Consultar Ordens", this);
    Label1->setObjectName("Label1");
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    Label1->setFont(heading);
    LblCliente = new QLabel(this);
    LblCliente->setObjectName("LblCliente");
    LblCliente->setVisible(false);
    BdcTodosClientes = new QPushButton("&Todos os clientes", this);
    BdcTodosClientes->setObjectName("BdcTodosClientes");
    BdcTodosClientes->setAutoDefault(false);
    BdcTodosClientes->setVisible(false);

    PnEtapas = new QFrame(this);
    PnEtapas->setObjectName("PnEtapas");
    PnEtapas->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* counts = new QHBoxLayout(PnEtapas);
    for (Stage s : allStages()) {
        // showCounts() skips the same two stages and fills the labels by position, so both loops
        // must leave out the same ones.
        if (s == Stage::Entregue || s == Stage::Cancelado)
            continue;
        auto* l = new QLabel(stageText(s) + ": 0", PnEtapas);
        l->setObjectName("LblEtapa" + QString::number(int(s)));
        LblEtapas.push_back(l);
        counts->addWidget(l);
    }
    counts->addStretch();

    LblBusca = new QLabel("&Buscar (número, cliente, CPF/CNPJ, fone, equipamento, problema)", this);
    LblBusca->setObjectName("LblBusca");
    TxtBusca = new QLineEdit(this);
    TxtBusca->setObjectName("TxtBusca");
    TxtBusca->setClearButtonEnabled(true);
    LblBusca->setBuddy(TxtBusca);

    CbSituacao = new QComboBox(this);
    CbSituacao->setObjectName("CbSituacao");
    CbSituacao->addItems({"Todas", "Abertas", "Fechadas", "Canceladas"});
    LblSituacao = new QLabel("&Situação", this);
    LblSituacao->setObjectName("LblSituacao");
    LblSituacao->setBuddy(CbSituacao);
    CbEtapa = new QComboBox(this);
    CbEtapa->setObjectName("CbEtapa");
    // This entry takes index 0 and moves the stages up by one: entry 3 is the third stage,
    // allStages()[2], which query() allows for by subtracting 1.
    CbEtapa->addItem("Todas as etapas");
    for (Stage s : allStages())
        CbEtapa->addItem(stageText(s));
    ChkPeriodo = new QCheckBox("Perío&do", this);
    ChkPeriodo->setObjectName("ChkPeriodo");
    CbData = new QComboBox(this);
    CbData->setObjectName("CbData");
    // query() tells the kinds apart by position: index 1 is the payment date, and any other the
    // entry date.
    CbData->addItems({"Entrada", "Pagamento"});
    // The check box's letter leaves the focus in the search box; this one reaches the kind.
    LblData = new QLabel("&com data de", this);
    LblData->setObjectName("LblData");
    LblData->setBuddy(CbData);
    const QDate today = Clock::today();
    TxtDe = new QDateEdit(today.addDays(-30), this);
    TxtDe->setObjectName("TxtDe");
    TxtAte = new QDateEdit(today, this);
    TxtAte->setObjectName("TxtAte");
    for (QDateEdit* d : {TxtDe, TxtAte}) {
        d->setDisplayFormat("dd/MM/yyyy");
        d->setCalendarPopup(true);
    }
    // The dates count only while the period is ticked; FiltroChange() switches these three
    // together with the check box.
    for (QWidget* w : {static_cast<QWidget*>(CbData), static_cast<QWidget*>(TxtDe),
                       static_cast<QWidget*>(TxtAte)})
        w->setEnabled(false);

    Ordens = new DeskRows(this);
    // Reads with m_query, the query of the last reading, not with the boxes as they stand, so a
    // later page continues the same list as the first. A `below` of 0 starts at the newest order.
    Ordens->setReader(
        [this](int below, int limit) { return m_search->page(m_query, below, limit); });
    GridOrdens = new QTableView(this);
    GridOrdens->setObjectName("GridOrdens");
    GridOrdens->setModel(Ordens);
    GridOrdens->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridOrdens->setSelectionMode(QAbstractItemView::SingleSelection);
    GridOrdens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control instead of walking through its cells.
    GridOrdens->setTabKeyNavigation(false);
    GridOrdens->setWordWrap(false);
    GridOrdens->setShowGrid(false);
    // Row lines without column lines, drawn by the delegate: a style sheet on the grid would
    // paint every cell the slow way, on every key typed.
    GridOrdens->setItemDelegate(new RowLineDelegate(GridOrdens));
    GridOrdens->verticalHeader()->setVisible(false);
    // Rows keep one fixed height, which screenRows() relies on when it divides the grid's height
    // by the default row size.
    GridOrdens->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridOrdens->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridOrdens->horizontalHeader()->setStretchLastSection(true);
    const int digit = GridOrdens->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in digits, one for each title. They add up to 109, so with a digit 7 pixels wide the
    // columns take 109 * 7 + 7 * 12 = 847 pixels of the window's 1000; the last column stretches
    // over the rest.
    const int widths[] = {7, 11, 24, 24, 18, 14, 11}; // every column within the window
    for (int c = 0; c < 7; ++c)
        GridOrdens->setColumnWidth(c, widths[c] * digit + 12);
    // The chosen row stays shown while the focus is in the search box.
    QPalette p = GridOrdens->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    GridOrdens->setPalette(p);

    auto button = [this](const char* name, const QString& text, const QString& hint,
                         QStyle::StandardPixmap icon) {
        auto* b = new QPushButton(style()->standardIcon(icon), text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setToolTip(hint);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    BdcAbrir = button("BdcAbrir", "&Abrir OS", "Abre a ordem aberta escolhida (Enter)",
                      QStyle::SP_DialogOpenButton);
    BdcVisualizar = button("BdcVisualizar", "&Visualizar",
                           "Mostra a ordem escolhida, seus serviços, pagamento e etapas (F3)",
                           QStyle::SP_FileDialogContentsView);
    BdcEtapa = button("BdcEtapa", "&Etapa", "Muda a etapa da ordem escolhida (F4)",
                      QStyle::SP_ArrowForward);
    BdcReciboAbertura =
        button("BdcReciboAbertura", "2ª via Abe&rtura",
               "Imprime de novo o recibo de abertura da ordem escolhida (F6)", QStyle::SP_FileIcon);
    BdcReciboPagamento = button("BdcReciboPagamento", "2ª via &Pagamento",
                                "Imprime de novo o recibo de pagamento da ordem escolhida (F7)",
                                QStyle::SP_FileIcon);
    BdcRetornoGarantia =
        button("BdcRetornoGarantia", "Retorno em &garantia",
               "Abre uma nova OS para os serviços ainda em garantia da ordem paga escolhida",
               QStyle::SP_BrowserReload);
    BdcAvisarCliente = button("BdcAvisarCliente", "Avisar c&liente",
                              "Abre o WhatsApp com o aviso da ordem escolhida ao cliente",
                              QStyle::SP_MessageBoxInformation);
    BdcEnviarEmail = button("BdcEnviarEmail", "Enviar por e-&mail",
                            "Envia o recibo da ordem escolhida, em PDF, ao e-mail do cliente",
                            QStyle::SP_ArrowRight);
    BdcFechar =
        button("BdcFechar", "&Fechar", "Fecha a consulta (Esc)", QStyle::SP_DialogCloseButton);

    StatusBar = new StatusPanels(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(true);
    // Panels are addressed by position from 0: showChosen() writes the count into panel 1 and
    // OrdersChangedElsewhere() its message into panel 3. A panel added in between shifts both.
    StatusBar->addPanel(60, "Ordens:");
    StatusBar->addPanel(120);
    StatusBar->addPanel(400,
                        "Enter: abrir/visualizar   F3: visualizar   F4: etapa   F6/F7: 2ª via");
    StatusBar->addStretchPanel(); // what another copy's change took out of the list

    LblGarantia = new QLabel(this);
    LblGarantia->setObjectName("LblGarantia");
    LblGarantia->setWordWrap(true);
    LblGarantia->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LblGarantia->hide();
    // Read once the chosen row has settled, not on every row the arrows pass over.
    m_warrantyTimer = new QTimer(this);
    // Starting a running timer begins its interval anew, so the reading comes 150 ms after the
    // last change of row.
    m_warrantyTimer->setSingleShot(true);
    m_warrantyTimer->setInterval(150);
    connect(m_warrantyTimer, &QTimer::timeout, this, [this] { showWarranty(); });

    auto* head = new QHBoxLayout;
    head->addWidget(Label1);
    head->addSpacing(20);
    head->addWidget(LblCliente);
    head->addWidget(BdcTodosClientes);
    head->addStretch();
    auto* filters = new QHBoxLayout;
    filters->addWidget(TxtBusca, 3);
    filters->addWidget(LblSituacao);
    filters->addWidget(CbSituacao);
    filters->addWidget(CbEtapa);
    filters->addSpacing(12);
    filters->addWidget(ChkPeriodo);
    filters->addWidget(LblData);
    filters->addWidget(CbData);
    filters->addWidget(TxtDe);
    filters->addWidget(new QLabel("a", this));
    filters->addWidget(TxtAte);
    // Two rows, so that the desk fits a screen 1024 wide: the order's own steps with Fechar,
    // then what reaches the client or comes back under warranty.
    auto* buttons = new QVBoxLayout;
    auto* steps = new QHBoxLayout;
    for (QPushButton* b :
         {BdcAbrir, BdcVisualizar, BdcEtapa, BdcReciboAbertura, BdcReciboPagamento})
        steps->addWidget(b);
    steps->addStretch();
    steps->addWidget(BdcFechar);
    auto* client = new QHBoxLayout;
    for (QPushButton* b : {BdcRetornoGarantia, BdcAvisarCliente, BdcEnviarEmail})
        client->addWidget(b);
    client->addStretch();
    buttons->addLayout(steps);
    buttons->addLayout(client);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 0);
    v->addLayout(head);
    v->addWidget(PnEtapas);
    v->addWidget(LblBusca);
    v->addLayout(filters);
    v->addWidget(GridOrdens, 1);
    v->addWidget(LblGarantia);
    v->addLayout(buttons);
    v->addWidget(StatusBar);
    resize(1000, 600);

    // Tab goes from the search straight to the grid and only then to the filters, although these
    // stand above the grid.
    setTabOrder(TxtBusca, GridOrdens);
    setTabOrder(GridOrdens, CbSituacao);
    setTabOrder(CbSituacao, CbEtapa);
    setTabOrder(CbEtapa, ChkPeriodo);
    setTabOrder(ChkPeriodo, CbData);
    setTabOrder(CbData, TxtDe);
    setTabOrder(TxtDe, TxtAte);
    setTabOrder(TxtAte, BdcAbrir);

    connectHandler(TxtBusca, &QLineEdit::textChanged, this, &TFrmConsultaOS::TxtBuscaChange);
    for (QComboBox* c : {CbSituacao, CbEtapa, CbData})
        connectHandler(c, &QComboBox::currentIndexChanged, this, &TFrmConsultaOS::FiltroChange);
    connectHandler(ChkPeriodo, &QCheckBox::toggled, this, &TFrmConsultaOS::FiltroChange);
    for (QDateEdit* d : {TxtDe, TxtAte})
        connectHandler(d, &QDateEdit::dateChanged, this, &TFrmConsultaOS::FiltroChange);
    connectHandler(BdcTodosClientes, &QPushButton::clicked, this,
                   &TFrmConsultaOS::BdcTodosClientesClick);
    connectHandler(BdcAbrir, &QPushButton::clicked, this, &TFrmConsultaOS::BdcAbrirClick);
    connectHandler(BdcVisualizar, &QPushButton::clicked, this, &TFrmConsultaOS::BdcVisualizarClick);
    connectHandler(BdcEtapa, &QPushButton::clicked, this, &TFrmConsultaOS::BdcEtapaClick);
    connectHandler(BdcReciboAbertura, &QPushButton::clicked, this,
                   &TFrmConsultaOS::BdcReciboAberturaClick);
    connectHandler(BdcReciboPagamento, &QPushButton::clicked, this,
                   &TFrmConsultaOS::BdcReciboPagamentoClick);
    connectHandler(BdcRetornoGarantia, &QPushButton::clicked, this,
                   &TFrmConsultaOS::BdcRetornoGarantiaClick);
    connectHandler(BdcAvisarCliente, &QPushButton::clicked, this,
                   &TFrmConsultaOS::BdcAvisarClienteClick);
    connectHandler(BdcEnviarEmail, &QPushButton::clicked, this,
                   &TFrmConsultaOS::BdcEnviarEmailClick);
    connectHandler(BdcFechar, &QPushButton::clicked, this, &TFrmConsultaOS::BdcFecharClick);
    connectHandler(GridOrdens, &QTableView::doubleClicked, this, &TFrmConsultaOS::GridOrdensEnter);
    // The selection model is the one that setModel() created; a later setModel() would bring a new
    // one and leave this connection behind.
    connect(GridOrdens->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showChosen(); });
    // Pages fetched by scrolling change the count without changing the current row, so the count
    // needs this second way to be refreshed.
    connect(Ordens, &QAbstractItemModel::rowsInserted, this, [this] { showChosen(); });

    // Binds a function key to a handler through an action of the window. The action stays active
    // when the matching button is disabled, so each handler must check for itself that an order is
    // chosen and fits: F7 on an unpaid order reaches BdcReciboPagamentoClick().
    const auto key = [this](const QKeySequence& k, void (TFrmConsultaOS::*handler)()) {
        auto* a = new QAction(this);
        a->setShortcut(k);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connectHandler(a, &QAction::triggered, this, handler);
    };
    key(QKeySequence(Qt::Key_F3), &TFrmConsultaOS::BdcVisualizarClick);
    key(QKeySequence(Qt::Key_F4), &TFrmConsultaOS::BdcEtapaClick);
    key(QKeySequence(Qt::Key_F6), &TFrmConsultaOS::BdcReciboAberturaClick);
    key(QKeySequence(Qt::Key_F7), &TFrmConsultaOS::BdcReciboPagamentoClick);

    TxtBusca->installEventFilter(this);
    GridOrdens->installEventFilter(this);
    TxtBusca->setFocus();

    // What other copies commit to the orders shown, their stages and their clients shows by
    // itself, the search typed, the chosen order, the scroll and the focus kept.
    ChangeWatcher& changes = Conect().changes();
    connect(&changes, &ChangeWatcher::rowsChanged, this,
            [this](const QString& table, const QList<qint64>& keys) {
                guarded([&] { OrdersChangedElsewhere(table, keys); });
            });
    // Changes may arrive before the form is first shown; there is nothing to refresh then, as the
    // first showing reads everything.
    connect(&changes, &ChangeWatcher::everythingChanged, this, [this] {
        if (m_shown)
            guarded([this] { readAgain(); });
    });
    changes.subscribe(this);
}

// Takes over changes committed on other computers. A client's change leads to a whole new reading
// or to none. For the orders table and the current-stage table the keys are taken as order
// numbers, and only those rows are read and merged into the list.
void TFrmConsultaOS::OrdersChangedElsewhere(const QString& table, const QList<qint64>& keys)
{
    if (!m_shown)
        return;
    const auto is = [&table](const QString& name) {
        return table.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (is(QStringLiteral("TbCliente"))) {
        // A client's CPF or telephone may bring orders into a search by digits, or take them
        // out: read again as stored, where the rows and the chosen one are kept.
        const OrderQuery q = query();
        if (std::any_of(q.text.begin(), q.text.end(), [](QChar c) { return c.isDigit(); }))
            readAgain();
        return;
    }
    const bool orders = is(QStringLiteral("TBL_Ordem_Servico"));
    if (!orders && !is(kCurrentStageTable))
        return;
    std::vector<int> numbers;
    for (qint64 k : keys)
        numbers.push_back(int(k));
    // The pointer dies as soon as apply() moves rows, so the number is copied now, with the row
    // and the scroll position. 0 stands for no chosen order.
    const OrderRow* was = chosen();
    const int number = was ? was->number : 0;
    const int row = GridOrdens->currentIndex().row();
    const int scroll = GridOrdens->verticalScrollBar()->value();
    // Asks for the changed orders under the query of the last reading, so whatever is missing from
    // the answer no longer belongs in the list shown.
    const std::vector<int> left = Ordens->apply(numbers, m_search->rows(m_query, numbers));
    // The chosen order stays chosen; when it left, the row that took its place.
    const int again = number ? Ordens->rowOf(number) : -1;
    // If the last of 5 rows was chosen and left, row is 4 and rowCount() is now 4, giving min(4,
    // 3) = 3, the new last row. An emptied list gives -1, which choose() takes as no choice. With
    // nothing chosen and nothing gone, the selection is left alone.
    if (again >= 0 || !left.empty())
        choose(again >= 0 ? again : std::min(std::max(row, 0), Ordens->rowCount() - 1));
    // Making a row current can scroll the grid to it; the position is put back afterwards so that
    // the list does not jump under the user.
    GridOrdens->verticalScrollBar()->setValue(scroll);
    // Needed even when the current row is the same: the order in it may have just been paid or
    // cancelled, which changes the buttons, and no selection signal reports that.
    showChosen();
    if (!left.empty()) {
        // One message for each change: when several orders leave together, the first one removed
        // is named.
        const int gone = left.front();
        QString who = Conect().changes().author(table, gone);
        bool deleted = false;
        if (orders) {
            // A query without conditions tells the two cases apart: if even that does not find the
            // order, its row is gone from the table; otherwise it merely no longer fits the
            // search. For a change in the stage table the order is reported as having left the
            // list.
            deleted = m_search->rows(OrderQuery{}, {gone}).empty();
        }
        const QString text = orderNumberText(gone);
        StatusBar->setPanelText(
            3, deleted ? (who.isEmpty() ? kDeletedElsewhere.arg(text)
                                        : kDeletedElsewhereBy.arg(text, who))
                       : (who.isEmpty() ? kLeftList.arg(text) : kLeftListBy.arg(text, who)));
    }
    showCounts();
}

void TFrmConsultaOS::FormShow()
{
    // Read once the grid has its size: one screen of rows.
    search();
    showCounts();
    // What was just read is not read again as the window first becomes active.
    m_justRead = true;
}

void TFrmConsultaOS::showEvent(QShowEvent* e)
{
    Form::showEvent(e);
    if (m_shown)
        return;
    // Later showings, such as after being hidden, do not read again here; activating the window
    // does that. From now on setClient() and the change watcher read at once as well.
    m_shown = true;
    guarded([this] { FormShow(); });
}

// Kept for the actions that need the user: the login goes to the stage change and the warranty
// return, the level to the stage change alone.
void TFrmConsultaOS::setUser(const QString& login, const QString& level)
{
    m_login = login;
    m_level = level;
}

// Limits the list to one client; an empty name lifts the limit and hides the label and its button.
// Called before the form is shown it only stores the client, and the first search takes it up
// through query().
void TFrmConsultaOS::setClient(const QString& client)
{
    m_client = client;
    LblCliente->setText("Ordens do cliente: " + client);
    LblCliente->setVisible(!client.isEmpty());
    BdcTodosClientes->setVisible(!client.isEmpty());
    if (m_shown)
        search();
}

// Collects the boxes into one query. What is not in use keeps the default of OrderQuery: no dates
// without the period ticked, and no stage for the first entry of the stage box.
OrderQuery TFrmConsultaOS::query() const
{
    OrderQuery q;
    q.text = TxtBusca->text().trimmed();
    q.client = m_client;
    if (ChkPeriodo->isChecked()) {
        q.from = TxtDe->date();
        q.to = TxtAte->date();
        q.dateKind = CbData->currentIndex() == 1 ? DateKind::Payment : DateKind::Entry;
    }
    if (CbEtapa->currentIndex() > 0)
        q.stage = allStages().at(size_t(CbEtapa->currentIndex() - 1));
    static const OrderStatus statuses[] = {OrderStatus::All, OrderStatus::Open, OrderStatus::Closed,
                                           OrderStatus::Cancelled};
    // The array follows the order of the entries in CbSituacao. An index of -1, when nothing is
    // selected, is clamped to 0 and means all orders.
    q.status = statuses[std::clamp(CbSituacao->currentIndex(), 0, 3)];
    return q;
}

// Whether the order can still be worked on: neither paid nor cancelled. The row carries its stage
// as text, so the comparison is by text too. The open button and Enter both go by this.
bool TFrmConsultaOS::workable(const OrderRow& row)
{
    return !row.paidFlag && row.stage != stageText(Stage::Cancelado);
}

// Null when no row is current. The pointer goes straight into the model's rows, so anything that
// reads again makes it invalid.
const OrderRow* TFrmConsultaOS::chosen() const
{
    const QModelIndex current = GridOrdens->currentIndex();
    return current.isValid() ? Ordens->rowAt(current.row()) : nullptr;
}

// The page size: the whole rows that fit, plus 2, but at least 10. A grid 460 pixels high with
// rows of 30 gives 15 + 2 = 17. The extra rows reach past the lower edge, so there is something to
// scroll to, and scrolling brings the next page.
int TFrmConsultaOS::screenRows() const
{
    const int rowHeight = std::max(1, GridOrdens->verticalHeader()->defaultSectionSize());
    return std::max(10, GridOrdens->viewport()->height() / rowHeight + 2);
}

// Starts a new list from the boxes and chooses its first row. m_query must be set before the
// reading, because the reader uses it. The last line is reached only when the reading succeeded,
// and lets activation of the window read again.
void TFrmConsultaOS::search()
{
    m_query = query();
    Ordens->setPageSize(screenRows());
    Ordens->readFromTop();
    choose(0);
    m_readFailed = false;
}

// Reads the same list anew and keeps the user's place: as many rows as were shown, the chosen
// order found by its number, and the scroll position. If the order is gone, the row now at its
// position is chosen, or the last one when the list has become shorter.
void TFrmConsultaOS::readAgain()
{
    const OrderRow* was = chosen();
    const int number = was ? was->number : 0;
    const int row = GridOrdens->currentIndex().row();
    const int scroll = GridOrdens->verticalScrollBar()->value();
    const int shown = Ordens->rowCount();
    m_query = query();
    Ordens->setPageSize(screenRows());
    Ordens->readFromTop(shown);
    const int again = number ? Ordens->rowOf(number) : -1;
    choose(again >= 0 ? again : std::min(std::max(row, 0), Ordens->rowCount() - 1));
    GridOrdens->verticalScrollBar()->setValue(scroll);
    showCounts();
}

// Makes the row current and selected; a row outside the list, such as 0 in an empty one, clears
// both.
void TFrmConsultaOS::choose(int row)
{
    if (row >= 0 && row < Ordens->rowCount()) {
        GridOrdens->selectionModel()->setCurrentIndex(
            Ordens->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        GridOrdens->selectionModel()->clearSelection();
        GridOrdens->selectionModel()->setCurrentIndex({}, QItemSelectionModel::Clear);
    }
    // Called directly because choosing the row that is already current sends no signal, although a
    // new reading may have put another order there.
    showChosen();
}

// Brings everything that depends on the chosen order up to date: the buttons, the delayed warranty
// text and the count. While pages are left the count is only a lower bound, shown as "30 ou mais".
void TFrmConsultaOS::showChosen()
{
    const OrderRow* r = chosen();
    BdcAbrir->setEnabled(r && workable(*r));
    BdcVisualizar->setEnabled(r);
    BdcEtapa->setEnabled(r);
    BdcReciboAbertura->setEnabled(r);
    BdcReciboPagamento->setEnabled(r && r->paidFlag);
    BdcRetornoGarantia->setEnabled(r && r->paidFlag);
    m_warrantyTimer->start();
    BdcAvisarCliente->setEnabled(r);
    BdcEnviarEmail->setEnabled(r);
    const int n = Ordens->rowCount();
    StatusBar->setPanelText(1, Ordens->exhausted() ? QString::number(n)
                                                   : QString("%1 ou mais").arg(n));
}

// Fills the stage labels. The counts are asked for without the query, so the search boxes do not
// narrow them. A stage that is missing from the answer shows 0 instead of keeping its old number.
void TFrmConsultaOS::showCounts()
{
    std::vector<std::pair<Stage, int>> counts = m_search->stageCounts();
    size_t at = 0;
    for (Stage s : allStages()) {
        if (s == Stage::Entregue || s == Stage::Cancelado)
            continue;
        int n = 0;
        for (const auto& [stage, count] : counts)
            if (stage == s)
                n = count;
        LblEtapas[at++]->setText(QString("%1: %2").arg(stageText(s)).arg(n));
    }
}

// Refreshes the list whenever the window becomes active, except for the first time after
// FormShow(), which has just read it.
void TFrmConsultaOS::FormActivate()
{
    if (m_justRead) {
        m_justRead = false;
        return;
    }
    // A reading that fails shows its error box, whose closing activates the window again:
    // the next reading waits for the next search instead of showing the box again and again.
    if (m_readFailed)
        return;
    // Set before the reading, so that an exception leaves it standing; only a reading that gets
    // through reaches the line that clears it.
    m_readFailed = true;
    readAgain();
    m_readFailed = false;
}

void TFrmConsultaOS::TxtBuscaChange()
{
    search();
}

void TFrmConsultaOS::FiltroChange()
{
    const bool period = ChkPeriodo->isChecked();
    CbData->setEnabled(period);
    TxtDe->setEnabled(period);
    TxtAte->setEnabled(period);
    search();
}

void TFrmConsultaOS::BdcTodosClientesClick()
{
    setClient(QString());
    TxtBusca->setFocus();
}

// Enter in the grid or the search box and a double click all end here: an order that can be worked
// on is opened, a paid or cancelled one is only shown.
void TFrmConsultaOS::GridOrdensEnter()
{
    const OrderRow* r = chosen();
    if (!r)
        return;
    if (workable(*r))
        BdcAbrirClick();
    else
        BdcVisualizarClick();
}

void TFrmConsultaOS::BdcAbrirClick()
{
    const OrderRow* r = chosen();
    if (!r || !workable(*r))
        return;
    // The prompt's own way: one work form at a time, and an order another copy has paid
    // meanwhile is not opened.
    TFrmConclusaoOS::openWorkForm(r->number);
}

void TFrmConsultaOS::BdcVisualizarClick()
{
    if (const OrderRow* r = chosen())
        TFrmVisualizaOS::showOrder(r->number, this);
}

void TFrmConsultaOS::BdcEtapaClick()
{
    const OrderRow* r = chosen();
    if (!r)
        return;
    // The order may have changed its place in the search or its buttons, so the list is read
    // again, but only when a stage was really changed.
    if (TFrmEtapaOS::changeStageOf(this, Conect(), r->number, m_login, m_level))
        readAgain();
}

void TFrmConsultaOS::BdcReciboAberturaClick()
{
    const OrderRow* r = chosen();
    if (r && QRAbertOS)
        QRAbertOS->printAgain(r->number, ReceiptKind::Opening, this);
}

void TFrmConsultaOS::BdcReciboPagamentoClick()
{
    const OrderRow* r = chosen();
    if (r && r->paidFlag && QRAbertOS)
        QRAbertOS->printAgain(r->number, ReceiptKind::Payment, this);
}

// Runs when the timer ends and takes the row chosen at that moment. With no chosen order or no
// warranty lines the label is hidden and gives its space back to the grid.
void TFrmConsultaOS::showWarranty()
{
    const OrderRow* r = chosen();
    QStringList lines;
    if (r) {
        try {
            lines = warrantyLines(Conect(), r->number, Clock::today());
        } catch (const DatabaseError&) {
            // Not read (the server cannot be reached): nothing is said rather than a box on
            // every row the attendant moves to.
            lines.clear();
        }
    }
    LblGarantia->setText(lines.join(QLatin1Char('\n')));
    LblGarantia->setVisible(!lines.isEmpty());
}

void TFrmConsultaOS::BdcRetornoGarantiaClick()
{
    const OrderRow* r = chosen();
    if (!r || !r->paidFlag)
        return;
    // Copied because readAgain() below replaces the rows that r points into, and the closing
    // message still needs the number.
    const int from = r->number;
    const int opened = TFrmRetornoGarantia::openReturnOf(this, Conect(), from, m_login);
    // 0 means that no new order was opened; the list then stays as it is.
    if (opened == 0)
        return;
    readAgain();
    int row = Ordens->rowOf(opened);
    if (row < 0) {
        // The search in the box leaves it out: the box finds it by its number instead.
        TxtBusca->setText(QString::number(opened));
        // Setting the text has already run the search through TxtBuscaChange(), so the list is new
        // by now. The client, stage, status and period filters still apply and may keep the order
        // out; then no row is chosen for it, but the message still names it.
        row = Ordens->rowOf(opened);
    }
    if (row >= 0)
        choose(row);
    msg::information(kReturnOpened.arg(orderNumberText(opened), orderNumberText(from)));
}

void TFrmConsultaOS::BdcAvisarClienteClick()
{
    if (const OrderRow* r = chosen())
        avisarCliente(Conect(), r->number);
}

void TFrmConsultaOS::BdcEnviarEmailClick()
{
    const OrderRow* r = chosen();
    if (r && QRAbertOS)
        receiptmail::sendFromDesk(this, Conect(), *QRAbertOS, r->number, r->paidFlag);
}

void TFrmConsultaOS::BdcFecharClick()
{
    close();
}

bool TFrmConsultaOS::event(QEvent* e)
{
    // Guarded here because this runs inside event delivery: a failed reading ends in a message and
    // not in an exception passing through Qt.
    if (e->type() == QEvent::WindowActivate && isVisible())
        guarded([this] { FormActivate(); });
    return Form::event(e);
}

// A taller window only makes the following pages larger; nothing is read here.
void TFrmConsultaOS::resizeEvent(QResizeEvent* e)
{
    Form::resizeEvent(e);
    Ordens->setPageSize(screenRows());
}

bool TFrmConsultaOS::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == TxtBusca || watched == GridOrdens) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Enter together with a modifier key is not taken and goes on to the base class.
        if (isEnterKey(k) && k->modifiers() == Qt::NoModifier) {
            guarded([this] { GridOrdensEnter(); });
            return true;
        }
        // The arrows move in the grid while the focus stays in the search box.
        if (watched == TxtBusca && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down ||
                                    k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown)) {
            // The grid gets an event of its own. It passes through this filter again with the grid
            // as the watched object, matches neither branch and so reaches the grid, which moves
            // its current row. Home, End, Left and Right stay with the text box.
            QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text());
            QApplication::sendEvent(GridOrdens, &copy);
            return true;
        }
    }
    return Form::eventFilter(watched, e);
}

} // namespace varko
