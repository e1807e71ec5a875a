// "Receitas do período": the form, its listing and its CSV file.
#include "reports/UntReceitas.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSaveFile>
#include <QVBoxLayout>
#include <map>

#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "reports/ListingLayout.h"

namespace varko {

// Reads the revenue of a period once and shows the same figures in a grid, a printed listing and a
// CSV file. RevenuePeriod::read fetches the rows and derives the totals per month, per means and
// overall from them. The form keeps the result in m_period; printing and exporting first run the
// refresh handler, then hand m_period to the report. The report's bands are built once, in its
// constructor, and look the figures up when printed, so setPeriod has to come before preview.
QPointer<TFrmReceitas> FrmReceitas;

const QString TFrmReceitas::kBadPeriod =
    QStringLiteral("A data final é anterior à data inicial.\rCorrija o período.");
const QString TFrmReceitas::kCsvWritten = QStringLiteral("Arquivo gravado:\r%1");
const QString TFrmReceitas::kCsvFailed =
    QStringLiteral("Não foi possível gravar o arquivo %1:\r%2");

namespace {

// Holds the file name for the next export, shared by setNextCsvFile and BdcCsvClick. It is one
// value for the whole program, not one per form; empty means the user is asked.
QString& nextCsv()
{
    static QString name;
    return name;
}

// 1234,5 as "1234,50": every significant decimal, at least two, no grouping, a comma.
QString csvMoney(Money m)
{
    QString t = m.toDecimalString();
    // The position of the point decides the padding: "1234" has none and gets ".00", "1234.5" has
    // one decimal and gets a "0", "1234.567" is left at three decimals.
    int dot = int(t.indexOf(QLatin1Char('.')));
    if (dot < 0) {
        t += QStringLiteral(".00");
    } else if (t.size() - dot - 1 < 2) {
        t += QLatin1Char('0');
    }
    // Done last, because the steps above look for the point and add one.
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

// Quotes a field only when it holds the separator, a quote or a line feed, so that it still reads
// as one field. For example, A;"B" becomes "A;""B""".
QString csvField(const QString& s)
{
    if (!s.contains(QLatin1Char(';')) && !s.contains(QLatin1Char('"')) &&
        !s.contains(QLatin1Char('\n')))
        return s;
    QString q = s;
    // Inner quotes are doubled before the outer ones are added; the other way round, the outer
    // ones would be doubled too.
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Adds only the count and the two amounts. The period and the means of the target row are left for
// the caller to set.
void addUp(payments::RevenueRow& into, const payments::RevenueRow& r)
{
    into.orders += r.orders;
    into.total += r.total;
    into.charge += r.charge;
}

} // namespace

// Gives 05/03/2024 by day and 03/2024 by month, for the same date.
QString periodText(const QDate& period, bool byMonth)
{
    return period.toString(byMonth ? QStringLiteral("MM/yyyy") : QStringLiteral("dd/MM/yyyy"));
}

// Expects from not to be after to; the form checks this before calling.
RevenuePeriod RevenuePeriod::read(Connection& c, const QDate& from, const QDate& to, bool byMonth)
{
    RevenuePeriod p;
    p.from = from;
    p.to = to;
    p.byMonth = byMonth;
    p.rows = payments::revenue(c, from, to, byMonth);
    // The months and the means from the same rows: the figures always add up.
    std::map<QDate, payments::RevenueRow> months;
    // Remembers the means in the order they first appear, which the map below loses because it
    // sorts by name.
    std::vector<QString> order;
    std::map<QString, payments::RevenueRow> means;
    for (const payments::RevenueRow& r : p.rows) {
        // Rows are keyed by the first day of their month, so 05/03/2024 and 17/03/2024 both add to
        // 01/03/2024. The lookup creates the month's row the first time.
        payments::RevenueRow& m = months[QDate(r.period.year(), r.period.month(), 1)];
        m.period = QDate(r.period.year(), r.period.month(), 1);
        // A month's row sums over all means, so it carries no name of one.
        m.means.clear();
        addUp(m, r);
        if (!means.count(r.means))
            order.push_back(r.means);
        payments::RevenueRow& w = means[r.means];
        w.means = r.means;
        addUp(w, r);
        addUp(p.total, r);
    }
    // The map is sorted by date, so the months come out in calendar order whatever the order of
    // the rows.
    for (auto& [k, m] : months)
        p.months.push_back(m);
    // The means in the order of the list, then the others.
    for (const QString& m : payments::allMeans())
        if (means.count(m))
            p.perMeans.push_back(means[m]);
    // A means found in the rows but absent from allMeans() is still listed, after the known ones;
    // otherwise the lines per means would not add up to the total.
    for (const QString& m : order)
        if (!payments::allMeans().contains(m))
            p.perMeans.push_back(means[m]);
    return p;
}

// Writes one line per row of the period, separated by semicolons because the amounts use a decimal
// comma. The period is written as a full date in both groupings, and the last line ends with a
// line break too.
QByteArray RevenuePeriod::csv() const
{
    QStringList lines;
    lines << QStringLiteral("Período;Meio de pagamento;Ordens;Serviços;Deslocamento;Total");
    for (const payments::RevenueRow& r : rows)
        lines << QStringList{r.period.toString(QStringLiteral("dd/MM/yyyy")),
                             csvField(r.means),
                             QString::number(r.orders),
                             csvMoney(r.services()),
                             csvMoney(r.charge),
                             csvMoney(r.total)}
                     .join(QLatin1Char(';'));
    // A spreadsheet opens a file with the mark as UTF-8 ("Cartão" stays "Cartão").
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// ---------------------------------------------------------------------------------------

TQRReceitas::TQRReceitas(const BusinessInfo& business, QObject* parent)
    : BandedReport(parent), m_business(business)
{
    setObjectName("QRReceitas");
    ReportModel& m = m_model;
    listing::setPage(m);
    m.title = QStringLiteral("Receitas do Período");
    // The first function gives the number of detail rows, the second selects one. The detail cells
    // then read the selected row through m_row.
    m.rowList =
        RowList{[this] { return int(m_period.rows.size()); }, [this](int row) { m_row = row; }};
    listing::addTitle(m, business);
    Band& header = listing::addColumnHeader(m, QString());
    // Computed instead of a fixed label, because the dates are only known once setPeriod has run,
    // after this constructor.
    header.add(computed(
        1.9, 1.6,
        [this] {
            return QStringLiteral("Receitas de %1 a %2")
                .arg(m_period.from.toString("dd/MM/yyyy"), m_period.to.toString("dd/MM/yyyy"));
        },
        14, true));
    header.add(label(11.6, 2.1, "Período", 10, true));
    header.add(label(11.6, 28.0, "Meio de pagamento", 10, true));
    header.add(label(11.6, 75.0, "OS", 10, true));
    header.add(label(11.6, 92.0, "Serviços", 10, true));
    header.add(label(11.6, 125.0, "Deslocamento", 10, true));
    header.add(label(11.6, 158.0, "Total", 10, true));
    Band& detail = listing::addDetail(m);
    auto cell = [&](double left, std::function<QString()> text) {
        detail.add(computed(0, left, std::move(text), 10));
    };
    // Guards every detail cell: with no payments in the period there is no row to read, and the
    // cells print blank.
    const auto empty = [this] { return m_period.rows.empty(); };
    // The lambdas run long after the constructor has returned, so they copy the guard instead of
    // referring to the local one.
    cell(2.1,
         [=, this] { return empty() ? QString() : periodText(row().period, m_period.byMonth); });
    cell(28.0, [=, this] { return empty() ? QString() : row().means; });
    cell(75.0, [=, this] { return empty() ? QString() : QString::number(row().orders); });
    cell(92.0, [=, this] { return empty() ? QString() : row().services().toString(); });
    cell(125.0, [=, this] { return empty() ? QString() : row().charge.toString(); });
    cell(158.0, [=, this] { return empty() ? QString() : row().total.toString(); });
    listing::addSummary(m);

    // Adds one summary line with the same amount columns as the detail. The row is passed as a
    // function, not a value, so that each printing fetches it from the current m_period.
    auto line = [&](const QString& name, std::function<bool()> when,
                    std::function<const payments::RevenueRow&()> r, std::function<QString()> title,
                    bool bold) {
        Band& b = m.addBand(band(name, BandKind::Summary, 5.5));
        // The condition also protects the cells: they index a vector and may only be evaluated
        // when the entry exists.
        b.printWhen = std::move(when);
        b.add(computed(0.5, 2.1, std::move(title), 10, bold));
        b.add(computed(
            0.5, 75.0, [r] { return QString::number(r().orders); }, 10, bold));
        b.add(computed(
            0.5, 92.0, [r] { return r().services().toString(); }, 10, bold));
        b.add(computed(
            0.5, 125.0, [r] { return r().charge.toString(); }, 10, bold));
        b.add(computed(
            0.5, 158.0, [r] { return r().total.toString(); }, 10, bold));
    };
    Band& h1 = m.addBand(band("QRBandMeios", BandKind::Summary, 7));
    h1.add(label(1.5, 2.1, "Por meio de pagamento", 10, true));
    // The bands are made before any period is known, and each prints only if its index has an
    // entry. With three means, bands 0 to 2 print and the others stay out.
    constexpr int kLines = 12;
    for (int i = 0; i < kLines; ++i)
        line(
            QStringLiteral("QRBandMeio%1").arg(i),
            [this, i] { return size_t(i) < m_period.perMeans.size(); },
            [this, i]() -> const payments::RevenueRow& { return m_period.perMeans[size_t(i)]; },
            [this, i] { return m_period.perMeans[size_t(i)].means; }, false);
    // Prints even for a period without payments, where it shows the totals as they stand with
    // nothing added.
    line(
        "QRBandTotal", [] { return true; },
        [this]() -> const payments::RevenueRow& { return m_period.total; },
        [] { return QStringLiteral("Total do período"); }, true);
    // The monthly gross revenue of services for the MEI declaration: the shop does not record
    // invoices per order, so one figure a month.
    Band& h2 = m.addBand(band("QRBandMei", BandKind::Summary, 7));
    h2.frame.top = true;
    h2.add(label(1.5, 2.1, "Receita bruta mensal de serviços (declaração do MEI)", 10, true));
    // Same scheme as for the means: payments from November to February fill bands 0 to 3, one per
    // month with payments.
    constexpr int kMonths = 24;
    for (int i = 0; i < kMonths; ++i)
        line(
            QStringLiteral("QRBandMes%1").arg(i),
            [this, i] { return size_t(i) < m_period.months.size(); },
            [this, i]() -> const payments::RevenueRow& { return m_period.months[size_t(i)]; },
            [this, i] { return periodText(m_period.months[size_t(i)].period, true); }, false);
    m_fileName = QStringLiteral("receitas");
}

// Takes a copy, so a later refresh of the form does not change the report until this is called
// again. The row goes back to 0 because the old index may lie beyond a shorter list.
void TQRReceitas::setPeriod(const RevenuePeriod& period)
{
    m_period = period;
    m_row = 0;
    // Year first and hyphens keep the name free of slashes and sortable by date, as in
    // receitas-2024-03-01-a-2024-03-31. The CSV export suggests it as well.
    m_fileName = QStringLiteral("receitas-%1-a-%2")
                     .arg(period.from.toString("yyyy-MM-dd"), period.to.toString("yyyy-MM-dd"));
}

// Only the logo is read again; the figures stay those given to setPeriod.
void TQRReceitas::refreshTables()
{
    listing::reloadLogo(m_model, m_business);
}

// ---------------------------------------------------------------------------------------

TFrmReceitas::TFrmReceitas(Connection& connection, const BusinessInfo& business, QWidget* parent)
    : Form(parent), m_conn(connection), m_report(new TQRReceitas(business, this))
{
    setObjectName("FrmReceitas");
    setWindowTitle(QStringLiteral("...::: VARKO - Receitas do Período :::..."));
    setKeyPreview(true);
    setCentredOnShow(true);

    const QDate today = Clock::today();
    auto date = [this](const char* name, const QDate& d) {
        auto* e = new QDateEdit(d, this);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    // The form opens on the current month so far: on 17/03/2024 it covers 01/03/2024 to
    // 17/03/2024.
    DtInicio = date("DtInicio", QDate(today.year(), today.month(), 1));
    DtFim = date("DtFim", today);
    CbAgrupar = new QComboBox(this);
    CbAgrupar->setObjectName("CbAgrupar");
    // The order matters: BdcAtualizarClick takes index 1 as grouping by month.
    CbAgrupar->addItems({QStringLiteral("Por dia"), QStringLiteral("Por mês")});
    BdcAtualizar = new QPushButton(QStringLiteral("&Atualizar"), this);
    BdcAtualizar->setObjectName("BdcAtualizar");
    auto* top = new QHBoxLayout;
    auto* l1 = new QLabel(QStringLiteral("&De:"), this);
    l1->setBuddy(DtInicio);
    auto* l2 = new QLabel(QStringLiteral("A&té:"), this);
    l2->setBuddy(DtFim);
    auto* l3 = new QLabel(QStringLiteral("A&grupar:"), this);
    l3->setBuddy(CbAgrupar);
    for (QWidget* w : std::initializer_list<QWidget*>{l1, DtInicio, l2, DtFim, l3, CbAgrupar})
        top->addWidget(w);
    top->addStretch(1);
    top->addWidget(BdcAtualizar);

    GridReceitas = new QTableWidget(0, 6, this);
    GridReceitas->setObjectName("GridReceitas");
    GridReceitas->setHorizontalHeaderLabels(
        {"Período", "Meio de pagamento", "OS", "Serviços", "Deslocamento", "Total"});
    GridReceitas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridReceitas->verticalHeader()->hide();
    GridReceitas->horizontalHeader()->setStretchLastSection(true);
    LblMei = new QLabel(this);
    LblMei->setObjectName("LblMei");
    LblMei->setTextFormat(Qt::PlainText);

    BdcImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    BdcImprimir->setObjectName("BdcImprimir");
    BdcCsv = new QPushButton(QStringLiteral("Exportar &CSV"), this);
    BdcCsv->setObjectName("BdcCsv");
    BdcSair = new QPushButton(QStringLiteral("&Sair"), this);
    BdcSair->setObjectName("BdcSair");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {BdcImprimir, BdcCsv, BdcSair})
        buttons->addWidget(b);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(GridReceitas, 1);
    v->addWidget(LblMei);
    v->addLayout(buttons);
    resize(820, 560);

    connectHandler(BdcAtualizar, &QPushButton::clicked, this, &TFrmReceitas::BdcAtualizarClick);
    connectHandler(BdcImprimir, &QPushButton::clicked, this, &TFrmReceitas::BdcImprimirClick);
    connectHandler(BdcCsv, &QPushButton::clicked, this, &TFrmReceitas::BdcCsvClick);
    connect(BdcSair, &QPushButton::clicked, this, [this] { close(); });
    // Connected after the items were added, since filling an empty combo box changes its index and
    // would run the handler before the grid exists.
    connectHandler(CbAgrupar, &QComboBox::currentIndexChanged, this,
                   &TFrmReceitas::BdcAtualizarClick);
    // The first reading comes last, when the grid and the label that showPeriod fills have been
    // created.
    guarded([this] { BdcAtualizarClick(); });
}

// The name serves one export, which then skips the file dialog; BdcCsvClick clears it when it
// takes it.
void TFrmReceitas::setNextCsvFile(const QString& fileName)
{
    nextCsv() = fileName;
}

void TFrmReceitas::BdcAtualizarClick()
{
    // Equal dates are accepted and mean a single day. When the end is before the start, nothing is
    // read, and m_period and the grid keep their earlier contents.
    if (DtFim->date() < DtInicio->date()) {
        msg::warning(kBadPeriod);
        DtFim->setFocus();
        return;
    }
    m_period = RevenuePeriod::read(m_conn, DtInicio->date(), DtFim->date(),
                                   CbAgrupar->currentIndex() == 1);
    showPeriod();
}

void TFrmReceitas::showPeriod()
{
    // Also drops surplus rows from an earlier, longer reading; with no payments the grid becomes
    // empty.
    GridReceitas->setRowCount(int(m_period.rows.size()));
    int r = 0;
    for (const payments::RevenueRow& row : m_period.rows) {
        const QStringList cells{periodText(row.period, m_period.byMonth),
                                row.means,
                                QString::number(row.orders),
                                row.services().toString(),
                                row.charge.toString(),
                                row.total.toString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The columns from index 2 on are the count and the amounts, aligned right so that
            // their digits line up.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item and deletes the one that was in the cell.
            GridReceitas->setItem(r, c, item);
        }
        ++r;
    }
    // The label gets one line per month even when the grid is grouped by day, because
    // m_period.months is filled in both cases.
    QStringList lines{QStringLiteral("Receita bruta mensal de serviços (declaração do MEI):")};
    for (const payments::RevenueRow& m : m_period.months)
        lines << QStringLiteral("%1: %2 (serviços %3, deslocamentos %4)")
                     .arg(periodText(m.period, true), m.total.toString(), m.services().toString(),
                          m.charge.toString());
    lines << QStringLiteral("Total do período: %1").arg(m_period.total.total.toString());
    LblMei->setText(lines.join(QLatin1Char('\n')));
}

void TFrmReceitas::BdcImprimirClick()
{
    // Reads again first, so that changed dates and new payments reach the print without a separate
    // click on the refresh button.
    BdcAtualizarClick();
    m_report->setPeriod(m_period);
    m_report->preview(this);
}

void TFrmReceitas::BdcCsvClick()
{
    BdcAtualizarClick();
    // Needed although nothing is printed: it sets the report's file name, which the dialog below
    // suggests.
    m_report->setPeriod(m_period);
    // Copied before the shared name is cleared, and cleared before anything can fail, so a failed
    // export does not leave it for the next one.
    QString name = nextCsv();
    nextCsv().clear();
    if (name.isEmpty())
        name = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar CSV"),
                                            m_report->fileName() + QStringLiteral(".csv"),
                                            QStringLiteral("CSV (*.csv)"));
    // Still empty here means that the dialog was cancelled, so the export ends without a message.
    if (name.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was. Opened without text mode, it keeps the line ends
    // that csv() wrote.
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(m_period.csv()) < 0 || !f.commit()) {
        msg::error(kCsvFailed.arg(name, f.errorString()));
        return;
    }
    msg::information(kCsvWritten.arg(name));
}

} // namespace varko
