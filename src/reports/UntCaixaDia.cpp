// "Caixa do dia": the form and its printed listing.
#include "reports/UntCaixaDia.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/ChangeWatcher.h"
#include "data/Clock.h"
#include "data/Connection.h"
#include "data/StoredCell.h"
#include "reports/ListingLayout.h"

namespace varko {

// Shows the orders paid on one day, by one user or by all, closes or reopens the cash of that day
// and prints it. CashDay::read fetches orders and closing together, and the form keeps the result
// in m_day, from which the grid, the totals and the closing box are filled. A new date or user,
// the refresh button and changes told by the watcher lead to BdcAtualizarClick, which replaces
// m_day and redraws. Closing and printing read the day again first; printing then hands a copy to
// the report, whose elements take their text from it as they print.
QPointer<TFrmCaixaDia> FrmCaixaDia;

// Only the text shown for "all users"; in the data that choice is an empty login.
const QString TFrmCaixaDia::kAllUsers = QStringLiteral("Todos");
// %1 is the caption of the box and %2 the text as it was typed.
const QString TFrmCaixaDia::kBadAmount =
    QStringLiteral("Valor inválido em \"%1\": \"%2\".\rDigite um valor como 150,00.");
const QString TFrmCaixaDia::kNoCount =
    QStringLiteral("Digite o dinheiro contado no caixa para fechá-lo.");
const QString TFrmCaixaDia::kCloseQuestion =
    QStringLiteral("Fechar o caixa de %1?\rDinheiro esperado: %2\rDinheiro contado: %3\r"
                   "Diferença: %4");
// Used both when the day turns out closed before the question is asked and when closeDay answers
// with an earlier closing.
const QString TFrmCaixaDia::kClosedEarlier =
    QStringLiteral("O caixa de %1 já foi fechado em %2 por %3.\rO fechamento mostrado é esse; "
                   "nada foi gravado de novo.");
const QString TFrmCaixaDia::kReopenQuestion =
    QStringLiteral("Reabrir o caixa de %1?\rO fechamento fica guardado como reaberto.");

namespace {

QString dayText(const QDate& d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString whoText(const QString& user)
{
    return user.isEmpty() ? TFrmCaixaDia::kAllUsers : user;
}

// Pads with zeros to five digits: 42 becomes 00042, while 123456 keeps its six digits.
QString orderText(int n)
{
    return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

} // namespace

// An empty user reads the payments of all users. A failure in either query ends the transaction
// and goes on to the caller, so no half-filled day is returned.
CashDay CashDay::read(Connection& c, const QDate& day, const QString& user)
{
    CashDay d;
    d.day = day;
    d.user = user;
    // One read transaction: the orders, their totals and the closing of one moment.
    c.beginRead();
    try {
        d.orders = payments::paidOn(c, day, user);
        d.closing = payments::closingOf(c, day, user);
    } catch (...) {
        c.rollback();
        throw;
    }
    // Nothing was written, so a rollback is enough to end the read.
    c.rollback();
    // Works on the orders already in memory, so the totals agree with the rows listed and need no
    // open transaction.
    d.summary = payments::summarize(d.orders);
    return d;
}

// ---------------------------------------------------------------------------------------
// The printed day.

TQRCaixaDia::TQRCaixaDia(const BusinessInfo& business, QObject* parent)
    : BandedReport(parent), m_business(business)
{
    setObjectName("QRCaixaDia");
    // The bands are laid out once, here. Their lambdas read m_day and m_row only when called, so
    // the same layout serves every day given to setDay.
    ReportModel& m = m_model;
    listing::setPage(m);
    m.title = QStringLiteral("Caixa do Dia");
    // The first function tells how many detail rows there are; the second stores the current row,
    // which the detail cells then read.
    m.rowList =
        RowList{[this] { return int(m_day.orders.size()); }, [this](int row) { m_row = row; }};
    listing::addTitle(m, business);
    // The fixed heading is left empty because it names the day and the user, which change; a
    // computed text takes its place at the same position.
    Band& header = listing::addColumnHeader(m, QString());
    header.add(computed(
        1.9, 1.6,
        [this] {
            return QStringLiteral("Caixa do Dia %1 - Usuário: %2")
                .arg(dayText(m_day.day), whoText(m_day.user));
        },
        14, true));
    // Puts the captions under the heading and inside the 19.05 mm band. Their left positions are
    // repeated in the detail cells below, so a column must be moved in both places.
    const double top = 11.6;
    header.add(label(top, 2.1, "OS", 9, true));
    header.add(label(top, 14.0, "Hora", 9, true));
    header.add(label(top, 25.0, "Usuário", 9, true));
    header.add(label(top, 48.0, "Cliente", 9, true));
    header.add(label(top, 89.0, "Meio", 9, true));
    header.add(label(top, 116.0, "Total", 9, true));
    header.add(label(top, 135.0, "Desloc.", 9, true));
    header.add(label(top, 152.0, "Recebido", 9, true));
    header.add(label(top, 171.0, "Troco", 9, true));

    Band& detail = listing::addDetail(m);
    // A width of 0 leaves the text unboxed. The boxed columns end before the next one starts: the
    // client, at 48.0 and 40 wide, ends at 88.0, and the means start at 89.0.
    auto cell = [&](double left, double width, std::function<QString()> text) {
        ReportElement e = computed(0, left, std::move(text), 8);
        detail.add(width > 0 ? boxed(e, width) : e);
    };
    // This cell and the ones after it test for an empty day first, because the listing prints even
    // without orders and there would be no row to read.
    cell(2.1, 0, [this] { return m_day.orders.empty() ? QString() : orderText(row().order); });
    cell(14.0, 0, [this] {
        return m_day.orders.empty() ? QString() : row().when.toString(QStringLiteral("HH:mm"));
    });
    cell(25.0, 22, [this] { return m_day.orders.empty() ? QString() : row().user; });
    cell(48.0, 40, [this] { return m_day.orders.empty() ? QString() : row().client; });
    cell(89.0, 26, [this] { return m_day.orders.empty() ? QString() : row().meansLabel(); });
    cell(116.0, 0, [this] { return m_day.orders.empty() ? QString() : row().total.toString(); });
    cell(135.0, 0, [this] { return m_day.orders.empty() ? QString() : row().charge.toString(); });
    cell(152.0, 0, [this] { return m_day.orders.empty() ? QString() : row().received.toString(); });
    cell(171.0, 0, [this] { return m_day.orders.empty() ? QString() : row().change.toString(); });

    listing::addSummary(m);
    // The totals per means, one line each: as many lines as the day has means.
    Band& heading = m.addBand(band("QRBandMeios", BandKind::Summary, 7));
    heading.add(label(1.5, 2.1, "Totais por meio de pagamento", 10, true));
    // Bands can't be added while printing, so twelve are prepared and each decides for itself
    // whether to print.
    constexpr int kMeansLines = 12;
    for (int i = 0; i < kMeansLines; ++i) {
        Band& b = m.addBand(band(QStringLiteral("QRBandMeio%1").arg(i), BandKind::Summary, 5));
        // With three means, bands 0 to 2 print and 3 to 11 are left out.
        b.printWhen = [this, i] { return size_t(i) < m_day.summary.perMeans.size(); };
        // Indexes without a check of its own: it relies on printWhen having let the band print
        // only when entry i exists.
        auto at = [this, i]() -> const payments::MeansTotal& {
            return m_day.summary.perMeans[size_t(i)];
        };
        b.add(computed(
            0, 2.1, [at] { return at().means; }, 9));
        b.add(computed(
            0, 48.0, [at] { return QStringLiteral("%1 OS").arg(at().orders); }, 9));
        b.add(computed(
            0, 116.0, [at] { return at().total.toString(); }, 9));
        b.add(computed(
            0, 135.0, [at] { return QStringLiteral("Desloc. %1").arg(at().charge.toString()); },
            9));
    }
    Band& total = m.addBand(band("QRBandTotal", BandKind::Summary, 6));
    total.frame.top = true;
    total.add(label(0.8, 2.1, "Total do dia", 9, true));
    total.add(computed(
        0.8, 48.0, [this] { return QStringLiteral("%1 OS").arg(m_day.summary.orders); }, 9, true));
    total.add(computed(
        0.8, 116.0, [this] { return m_day.summary.total.toString(); }, 9, true));
    total.add(computed(
        0.8, 135.0,
        [this] { return QStringLiteral("Desloc. %1").arg(m_day.summary.charge.toString()); }, 9,
        true));
    // Cash is stated apart from the totals because it is what the count of the drawer is compared
    // with.
    Band& cash = m.addBand(band("QRBandDinheiro", BandKind::Summary, 6));
    cash.add(computed(
        0.8, 2.1,
        [this] {
            return QStringLiteral("Dinheiro recebido: %1   Troco dado: %2")
                .arg(m_day.summary.cashReceived.toString(), m_day.summary.changeGiven.toString());
        },
        9));
    // The closing, when the day has one; otherwise a line saying it is still open.
    Band& open = m.addBand(band("QRBandAberto", BandKind::Summary, 6));
    // Exactly one of this band and the next prints, as their conditions are opposites.
    open.printWhen = [this] { return !m_day.closing.has_value(); };
    open.add(label(0.8, 2.1, "Caixa não fechado", 9, true));
    Band& closing = m.addBand(band("QRBandFechamento", BandKind::Summary, 17));
    closing.printWhen = [this] { return m_day.closing.has_value(); };
    closing.frame.top = true;
    // Dereferences the optional directly, so it may be used only in this band, which prints only
    // when there is a closing.
    auto k = [this]() -> const payments::Closing& { return *m_day.closing; };
    closing.add(computed(
        0.8, 2.1,
        [k] {
            return QStringLiteral("Fechamento em %1 por %2")
                .arg(k().when.toString(QStringLiteral("dd/MM/yyyy HH:mm")), k().closedBy);
        },
        9, true));
    closing.add(computed(
        5.8, 2.1,
        [k] {
            return QStringLiteral("Fundo de caixa: %1   Dinheiro esperado: %2")
                .arg(k().openingFloat.toString(), k().expected.toString());
        },
        9));
    // These are the figures stored with the closing, not worked out again from the orders listed
    // above, so later payments don't alter them.
    closing.add(computed(
        10.8, 2.1,
        [k] {
            return QStringLiteral("Dinheiro contado: %1   Diferença: %2")
                .arg(k().counted.toString(), k().difference.toString());
        },
        9, true));
    m_fileName = QStringLiteral("caixa-do-dia");
}

// Must be called before a preview, since refreshTables reloads the logo but not the day. The
// report keeps its own copy, so a later refresh of the form doesn't change a listing already
// handed over.
void TQRCaixaDia::setDay(const CashDay& day)
{
    m_day = day;
    // A row number left from a longer day could lie beyond the end of this one.
    m_row = 0;
    // The ISO order of the date makes the files sort by day: 5 March 2024 gives caixa-2024-03-05.
    m_fileName = QStringLiteral("caixa-%1").arg(day.day.toString(QStringLiteral("yyyy-MM-dd")));
}

void TQRCaixaDia::refreshTables()
{
    listing::reloadLogo(m_model, m_business);
}

// ---------------------------------------------------------------------------------------
// The form.

TFrmCaixaDia::TFrmCaixaDia(Connection& connection, const BusinessInfo& business, QWidget* parent)
    : Form(parent), m_conn(connection), m_report(new TQRCaixaDia(business, this))
{
    setObjectName("FrmCaixaDia");
    setWindowTitle(QStringLiteral("...::: VARKO - Caixa do Dia :::..."));
    setKeyPreview(true);
    setCentredOnShow(true);

    auto* top = new QHBoxLayout;
    auto* lDia = new QLabel(QStringLiteral("&Dia:"), this);
    DtDia = new QDateEdit(Clock::today(), this);
    DtDia->setObjectName("DtDia");
    DtDia->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DtDia->setCalendarPopup(true);
    lDia->setBuddy(DtDia);
    auto* lUsu = new QLabel(QStringLiteral("&Usuário:"), this);
    CbUsuario = new QComboBox(this);
    CbUsuario->setObjectName("CbUsuario");
    lUsu->setBuddy(CbUsuario);
    BdcAtualizar = new QPushButton(QStringLiteral("&Atualizar"), this);
    BdcAtualizar->setObjectName("BdcAtualizar");
    top->addWidget(lDia);
    top->addWidget(DtDia);
    top->addWidget(lUsu);
    top->addWidget(CbUsuario, 1);
    top->addWidget(BdcAtualizar);

    GridCaixa = new QTableWidget(0, 9, this);
    GridCaixa->setObjectName("GridCaixa");
    GridCaixa->setHorizontalHeaderLabels(
        {"OS", "Hora", "Usuário", "Cliente", "Meio", "Total", "Deslocamento", "Recebido", "Troco"});
    GridCaixa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridCaixa->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridCaixa->verticalHeader()->hide();
    GridCaixa->horizontalHeader()->setStretchLastSection(true);

    LblTotais = new QLabel(this);
    LblTotais->setObjectName("LblTotais");
    LblTotais->setTextFormat(Qt::PlainText);

    GbFechamento = new QGroupBox(QStringLiteral("Fechamento"), this);
    GbFechamento->setObjectName("GbFechamento");
    auto* g = new QGridLayout(GbFechamento);
    TxtFundo = new QLineEdit(GbFechamento);
    TxtFundo->setObjectName("TxtFundo");
    TxtContado = new QLineEdit(GbFechamento);
    TxtContado->setObjectName("TxtContado");
    LblEsperado = new QLabel(GbFechamento);
    LblEsperado->setObjectName("LblEsperado");
    LblDiferenca = new QLabel(GbFechamento);
    LblDiferenca->setObjectName("LblDiferenca");
    LblSituacao = new QLabel(GbFechamento);
    LblSituacao->setObjectName("LblSituacao");
    auto* lFundo = new QLabel(QStringLiteral("Fu&ndo de caixa:"), GbFechamento);
    lFundo->setBuddy(TxtFundo);
    auto* lContado = new QLabel(QStringLiteral("Dinheiro &contado:"), GbFechamento);
    lContado->setBuddy(TxtContado);
    g->addWidget(lFundo, 0, 0);
    g->addWidget(TxtFundo, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Dinheiro esperado:"), GbFechamento), 0, 2);
    g->addWidget(LblEsperado, 0, 3);
    g->addWidget(lContado, 1, 0);
    g->addWidget(TxtContado, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Diferença:"), GbFechamento), 1, 2);
    g->addWidget(LblDiferenca, 1, 3);
    g->addWidget(LblSituacao, 2, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    BdcFechar = new QPushButton(QStringLiteral("&Fechar o caixa"), this);
    BdcFechar->setObjectName("BdcFechar");
    BdcReabrir = new QPushButton(QStringLiteral("&Reabrir"), this);
    BdcReabrir->setObjectName("BdcReabrir");
    BdcImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    BdcImprimir->setObjectName("BdcImprimir");
    BdcSair = new QPushButton(QStringLiteral("&Sair"), this);
    BdcSair->setObjectName("BdcSair");
    buttons->addStretch(1);
    for (QPushButton* b : {BdcFechar, BdcReabrir, BdcImprimir, BdcSair})
        buttons->addWidget(b);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(GridCaixa, 1);
    v->addWidget(LblTotais);
    v->addWidget(GbFechamento);
    v->addLayout(buttons);
    resize(900, 600);

    connectHandler(BdcAtualizar, &QPushButton::clicked, this, &TFrmCaixaDia::BdcAtualizarClick);
    connectHandler(BdcFechar, &QPushButton::clicked, this, &TFrmCaixaDia::BdcFecharClick);
    connectHandler(BdcReabrir, &QPushButton::clicked, this, &TFrmCaixaDia::BdcReabrirClick);
    connectHandler(BdcImprimir, &QPushButton::clicked, this, &TFrmCaixaDia::BdcImprimirClick);
    connect(BdcSair, &QPushButton::clicked, this, [this] { close(); });
    // Connected after the box got its first date, so building the form doesn't start a read here.
    connectHandler(DtDia, &QDateEdit::dateChanged, this, &TFrmCaixaDia::BdcAtualizarClick);
    connectHandler(CbUsuario, &QComboBox::currentIndexChanged, this,
                   &TFrmCaixaDia::BdcAtualizarClick);
    // textEdited fires for typing only, not for setText, so showClosing can fill both boxes
    // without starting a calculation.
    connectHandler(TxtFundo, &QLineEdit::textEdited, this, &TFrmCaixaDia::TxtFundoChange);
    connectHandler(TxtContado, &QLineEdit::textEdited, this, &TFrmCaixaDia::TxtFundoChange);
    // A payment or a closing made on another PC shows by itself: the orders' changes are
    // told by the change watcher; "Atualizar" reads everything again too.
    ChangeWatcher& watcher = m_conn.changes();
    watcher.subscribe(this);
    connect(&watcher, &ChangeWatcher::rowsChanged, this, [this](const QString& table) {
        // Changes to other tables are ignored, which spares a full read of the day for each of
        // them.
        if (table == QLatin1String("TBL_Ordem_Servico"))
            guarded([this] { BdcAtualizarClick(); });
    });
    connect(&watcher, &ChangeWatcher::everythingChanged, this,
            [this] { guarded([this] { BdcAtualizarClick(); }); });

    // The user list comes first because the refresh takes its user from the selected entry.
    fillUsers();
    guarded([this] { BdcAtualizarClick(); });
}

// The level decides whether the reopen button is enabled, so the closing box is drawn again; the
// day itself is not read again.
void TFrmCaixaDia::setUser(const QString& login, const QString& level)
{
    m_login = login;
    m_level = level;
    showClosing();
}

void TFrmCaixaDia::fillUsers()
{
    // Clearing the box and adding its first entry change the current index, and each change would
    // otherwise start a read of the day.
    const QSignalBlocker block(CbUsuario);
    CbUsuario->clear();
    // The entry carries an empty string as data, which selectedUser returns and CashDay::read
    // takes as all users.
    CbUsuario->addItem(kAllUsers, QString());
    const ColumnDef login{"Login", ColumnType::Text, 50};
    m_conn.read(QStringLiteral("SELECT \"Login\" FROM \"TbCadUso\" ORDER BY \"Login\""), {},
                [&](const EngineRow& r) {
                    const QString l =
                        cells::toVariant(r.cell(0, login.type), login.type).toString();
                    if (!l.isEmpty() && CbUsuario->findData(l) < 0)
                        CbUsuario->addItem(l, l);
                    return true;
                });
}

QString TFrmCaixaDia::selectedUser() const
{
    return CbUsuario->currentData().toString();
}

void TFrmCaixaDia::BdcAtualizarClick()
{
    // m_day is assigned only after the read has succeeded; if it throws, the former day stays in
    // memory and on screen.
    m_day = CashDay::read(m_conn, DtDia->date(), selectedUser());
    showDay();
}

void TFrmCaixaDia::showDay()
{
    // Surplus rows of a longer day are dropped here, and setItem below replaces the old cells, so
    // the grid needs no clearing.
    GridCaixa->setRowCount(int(m_day.orders.size()));
    int r = 0;
    for (const payments::PaidOrder& p : m_day.orders) {
        // The order must follow the nine header labels, and the amounts must stay last for the
        // alignment below.
        const QStringList cells{orderText(p.order),
                                p.when.toString(QStringLiteral("HH:mm")),
                                p.user,
                                p.client,
                                p.meansLabel(),
                                p.total.toString(),
                                p.charge.toString(),
                                p.received.toString(),
                                p.change.toString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Columns 5 to 8 hold amounts, from the total to the change.
            if (c >= 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            GridCaixa->setItem(r, c, item);
        }
        ++r;
    }
    QStringList lines;
    for (const payments::MeansTotal& m : m_day.summary.perMeans)
        lines << QStringLiteral("%1: %2 (%3 OS)").arg(m.means, m.total.toString()).arg(m.orders);
    lines << QStringLiteral("Total do dia: %1 (%2 OS)   Deslocamentos: %3")
                 .arg(m_day.summary.total.toString())
                 .arg(m_day.summary.orders)
                 .arg(m_day.summary.charge.toString());
    lines << QStringLiteral("Dinheiro recebido: %1   Troco dado: %2")
                 .arg(m_day.summary.cashReceived.toString(), m_day.summary.changeGiven.toString());
    LblTotais->setText(lines.join(QLatin1Char('\n')));
    showClosing();
}

// No value means that the text is not an amount and that the user has already been told, so
// callers just return. A blank box is not an error: it gives a default Money().
std::optional<Money> TFrmCaixaDia::amountOf(QLineEdit* box, const QString& what) const
{
    if (box->text().trimmed().isEmpty())
        return Money();
    std::optional<Money> m = Money::tryParse(box->text());
    if (!m) {
        msg::warning(kBadAmount.arg(what, box->text()));
        box->setFocus();
    }
    return m;
}

void TFrmCaixaDia::showClosing()
{
    const bool closed = m_day.closing.has_value();
    TxtFundo->setReadOnly(closed);
    TxtContado->setReadOnly(closed);
    BdcFechar->setEnabled(!closed);
    // Takes both a closed day and the advanced level; BdcReabrirClick tests both again.
    BdcReabrir->setEnabled(closed && m_level == payments::kAdvancedLevel);
    if (closed) {
        // Everything shown for a closed day comes from the stored closing, not from the present
        // totals.
        const payments::Closing& k = *m_day.closing;
        TxtFundo->setText(k.openingFloat.toEditText());
        TxtContado->setText(k.counted.toEditText());
        LblEsperado->setText(k.expected.toString());
        LblDiferenca->setText(k.difference.toString());
        QString text = QStringLiteral("Caixa fechado em %1 por %2%3")
                           .arg(k.when.toString(QStringLiteral("dd/MM/yyyy HH:mm")), k.closedBy,
                                k.user.isEmpty() ? QStringLiteral(" (todos os usuários)")
                                                 : QStringLiteral(" (usuário %1)").arg(k.user));
        // Payments of the day taken after its closing are not in it: said, not hidden.
        int after = 0;
        for (const payments::PaidOrder& p : m_day.orders)
            after += p.when > k.when ? 1 : 0;
        if (after > 0)
            text += QStringLiteral("\n%1 OS paga(s) depois do fechamento, fora dele.").arg(after);
        LblSituacao->setText(text);
        return;
    }
    LblSituacao->setText(QStringLiteral("Caixa não fechado"));
    // An open day has no stored figures, so they are worked out from what the boxes hold now.
    TxtFundoChange();
}

void TFrmCaixaDia::TxtFundoChange()
{
    // On a closed day the labels show stored figures, which a calculation must not overwrite.
    if (m_day.closing)
        return;
    // Parses without a message, unlike amountOf, because this runs at each keystroke and
    // half-typed text is normal. Until the float can be read, a default Money() stands in for it.
    const std::optional<Money> fundo = Money::tryParse(TxtFundo->text());
    const Money expected = m_day.summary.expected(fundo.value_or(Money()));
    LblEsperado->setText(expected.toString());
    const std::optional<Money> counted = Money::tryParse(TxtContado->text());
    // Negative when cash is short: 350 expected and 340 counted give -10. It stays blank until the
    // counted box holds a readable amount.
    LblDiferenca->setText(counted ? (*counted - expected).toString() : QString());
}

// Checks the boxes, reads the day again, asks, and only then stores. Each early return leaves the
// database untouched.
void TFrmCaixaDia::BdcFecharClick()
{
    const std::optional<Money> fundo = amountOf(TxtFundo, QStringLiteral("Fundo de caixa"));
    if (!fundo)
        return;
    // Tested before amountOf, which would accept a blank box as an amount; a count has to be
    // typed, while the float may be left out.
    if (TxtContado->text().trimmed().isEmpty()) {
        msg::warning(kNoCount);
        TxtContado->setFocus();
        return;
    }
    const std::optional<Money> counted = amountOf(TxtContado, QStringLiteral("Dinheiro contado"));
    if (!counted)
        return;
    // The figures of the question are the ones stored: the day is read again first.
    BdcAtualizarClick();
    // The day may have been closed on another PC since it was last shown.
    if (m_day.closing) {
        msg::information(kClosedEarlier.arg(dayText(m_day.day),
                                            m_day.closing->when.toString("dd/MM/yyyy HH:mm"),
                                            m_day.closing->closedBy));
        return;
    }
    const Money expected = m_day.summary.expected(*fundo);
    if (!msg::question(kCloseQuestion.arg(dayText(m_day.day), expected.toString(),
                                          counted->toString(), (*counted - expected).toString())))
        return;
    // Day and user come from m_day, not from the controls, so what is closed is what was read and
    // asked about.
    const payments::CloseAnswer a =
        payments::closeDay(m_conn, m_day.day, m_day.user, *fundo, *counted, m_login);
    // From here the day counts as closed in memory, even if the refresh at the end fails.
    m_day.closing = a.closing;
    // Someone else can close the day while the question is open; the answer then carries that
    // closing, and its time and user are shown.
    if (a.earlier)
        msg::information(kClosedEarlier.arg(
            dayText(m_day.day), a.closing.when.toString("dd/MM/yyyy HH:mm"), a.closing.closedBy));
    BdcAtualizarClick();
}

void TFrmCaixaDia::BdcReabrirClick()
{
    // Also protects the use of the closing's id further down.
    if (!m_day.closing)
        return;
    if (m_level != payments::kAdvancedLevel) {
        msg::information(payments::kReopenOnlyAdvanced);
        return;
    }
    if (!msg::question(kReopenQuestion.arg(dayText(m_day.day))))
        return;
    try {
        payments::reopenClosing(m_conn, m_day.closing->id, m_login, m_level);
    } catch (const payments::ReopenRefused&) {
        // A refusal suggests that the screen is out of date, so it is refreshed before the
        // exception goes on to the caller.
        BdcAtualizarClick();
        throw;
    }
    BdcAtualizarClick();
}

void TFrmCaixaDia::BdcImprimirClick()
{
    // The paper then shows the day as it is stored now, not as it was when the form last read it.
    BdcAtualizarClick();
    m_report->setDay(m_day);
    m_report->preview(this);
}

} // namespace varko
