// The order forms and the client picker on a real display: Xvfb with openbox, the program's
// forms on the xcb platform in a child process per size; every timing ends when its window
// has been painted and the event loop has turned again (the painting is on the screen then).
#include "FormBench.h"

#include "BenchCommon.h"
#include "DataGenerator.h"

#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/ProcessConnection.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntFormaPgto.h"
#include "orders/UnIncItenCompra.h"
#include "orders/UntListCliente.h"
#include "orders/UntOS.h"
#include "orders/UntQrepAbertOS.h"
#include "print/PageDrawing.h"
#include "print/ReportPreview.h"
#include "reports/UntQRepPrinCli.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <vector>

namespace varko::bench {

// An empty m_name is the sign of failure: each early return leaves it empty, and the benches look
// at name() before they start a child.
Display::Display()
{
    // With -displayfd 1 Xvfb picks a free display number itself and writes it to its standard
    // output once it takes connections, so two runs on one machine do not clash over a fixed
    // number.
    m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!m_xvfb.waitForStarted(5000))
        return;
    QByteArray out;
    // The number may arrive in pieces, so reading goes on until the newline that ends it; ten
    // seconds without output end the wait too, and the conversion below then decides.
    while (!out.contains('\n') && m_xvfb.waitForReadyRead(10000))
        out += m_xvfb.readAllStandardOutput();
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return;
    // The text "99\n" gives number 99 and the name ":99".
    m_name = ":" + QString::number(number);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_name);
    m_wm.setProcessEnvironment(env);
    m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_wm.start("openbox", {"--sm-disable"});
    // The name is already set here because openbox needed it in its environment; it is cleared
    // again so that a display without a window manager counts as not available.
    if (!m_wm.waitForStarted(5000)) {
        m_name.clear();
        return;
    }
    // openbox takes the screen within a moment; wait until it names itself on the root.
    for (int i = 0; i < 200; ++i) {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        probe.waitForFinished(2000);
        // The root property reads as a "window id" once a window manager has set it; until then
        // xprop prints another text and the loop asks again after 25 ms.
        if (probe.readAllStandardOutput().contains("window id"))
            break;
        QThread::msleep(25);
    }
}

Display::~Display()
{
    // The window manager goes first, as it is a client of the server. Waiting after kill() lets
    // each process end before its QProcess member is destroyed.
    for (QProcess* p : {&m_wm, &m_xvfb})
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
}

QProcessEnvironment Display::environment() const
{
    // The display and platform are set in a copy of the environment, so this process keeps its own
    // and just the children open windows on Xvfb.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Takes its argument by value because it sorts it. For an even count it gives the upper of the two
// middle values: {1, 2, 3, 4} gives 3. An empty list gives -1, which cannot be mistaken for a
// time.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs this program as the child `--form-child kind database` on the display; its
// `<name> <seconds>` lines.
std::map<QString, double> runChild(const QString& self, const Display& display, const QString& kind,
                                   const QString& database)
{
    QProcess child;
    child.setProcessEnvironment(display.environment());
    // The child's messages go straight to this process's stderr, which leaves its standard output
    // for the figures alone.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {"--form-child", kind, database});
    // Waits up to half an hour (1 800 000 ms). The output is read in one piece afterwards, since
    // QProcess buffers it while the child runs.
    child.waitForFinished(1800000);
    std::map<QString, double> out;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // A line counts when it has exactly two fields: "prompt 0.012345" becomes out["prompt"] =
        // 0.012345, while blank or longer lines are passed over. A figure's name must therefore
        // hold no space.
        if (parts.size() == 2)
            out[QString::fromLatin1(parts[0])] = parts[1].toDouble();
    }
    // The exit code is not looked at. A child that fails returns before it prints its figures, so
    // an empty map is what tells the callers to stop.
    if (out.empty())
        std::fprintf(stderr, "form child %s on %s gave no figures\n", qPrintable(kind),
                     qPrintable(database));
    return out;
}

// ---------------------------------------------------------------------------------------
// In the child.

// The first painting of a top-level window that `matches` takes: the time is taken when the
// event loop turns after its paint event; `then` runs at that moment with the window.
class PaintWatch : public QObject
{
public:
    // The watch filters the events of the whole application, so it must exist before the call that
    // shows the window; otherwise the first paint could pass unnoticed.
    PaintWatch(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> then = nullptr)
        : m_matches(std::move(matches)), m_then(std::move(then))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // Empty until the window has been painted. It is set before `then` runs, so code in `then`,
    // and a waitFor on this field, can rely on it.
    std::optional<Clock::time_point> painted;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Paint events also reach child widgets, so just a top-level window is offered to
        // `matches`. m_seen makes it the first such paint and no later one.
        if (!m_seen && e->type() == QEvent::Paint && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (w->isWindow() && m_matches(w)) {
                m_seen = true;
                // The filter sees the event before the widget paints, so the time is taken from a
                // zero timer instead, after the paint has been handled. The window may be gone by
                // then, hence the QPointer; with `this` as context the timer is dropped if the
                // watch itself is destroyed.
                QPointer<QWidget> window(w);
                QTimer::singleShot(0, this, [this, window] {
                    painted = Clock::now();
                    if (window && m_then)
                        m_then(window);
                });
            }
        }
        // False lets the event go on to its widget; true would stop the painting that is being
        // timed.
        return false;
    }

private:
    std::function<bool(QWidget*)> m_matches;
    std::function<void(QWidget*)> m_then;
    bool m_seen = false;
};

std::function<bool(QWidget*)> named(const char* name)
{
    // The pointer is captured, not the text, so the name must outlive the returned function; the
    // callers here pass string literals.
    return [name](QWidget* w) { return w->objectName() == QLatin1String(name); };
}

// Runs the event loop in short slices until `done` holds or `ms` have passed. The condition is
// asked once more at the end, so one met in the last slice still counts; false means the time ran
// out.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    const auto limit = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void settle()
{
    QCoreApplication::processEvents();
    // A plain processEvents() need not carry out deleteLater(), so those deletions are forced
    // here. The second processEvents() then handles what they caused, which keeps it out of the
    // next timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The events go directly to `w`, whichever widget has the focus. The key code is the upper-case
// character's own code, which agrees with Qt::Key for plain letters, digits and the space: 'a' is
// sent as Key_A with the text "a".
void typeInto(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// A bare window's first painting: the least any form's opening costs on this display.
double bareWindow()
{
    PaintWatch watch(named("bare"));
    const auto t0 = Clock::now();
    auto* w = new QWidget;
    w->setObjectName("bare");
    w->resize(400, 300);
    w->show();
    waitFor([&] { return watch.painted.has_value(); });
    // The time ends at the painting, so deleting the window and settling are not part of it.
    const double s = secondsBetween(t0, *watch.painted);
    delete w;
    settle();
    return s;
}

std::vector<int> openOrders(sqlite3* db)
{
    std::vector<int> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Cod_Ordem FROM TBL_Ordem_Servico WHERE Confirma = 0 ORDER BY "
                       "Cod_Ordem",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return out;
}

// Decodes every column of the row a statement stands on as a raw reader would keep it.
size_t takeRow(sqlite3_stmt* st, std::vector<QString>* texts = nullptr)
{
    // The sum makes use of every decoded value, so the compiler cannot drop the reading, and it
    // lets rawOrder notice that no row came. Columns neither integer nor text, NULL among them,
    // add nothing.
    size_t sum = 0;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const int type = sqlite3_column_type(st, c);
        if (type == SQLITE_INTEGER) {
            sum += size_t(sqlite3_column_int64(st, c));
        } else if (type == SQLITE_TEXT) {
            // The text is asked for before its byte count, because sqlite3_column_bytes then gives
            // the length of that UTF-8 form.
            const char* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const QString text = QString::fromUtf8(s, sqlite3_column_bytes(st, c));
            sum += size_t(text.size());
            // Columns count from zero, so this keeps the second one, which is Cod_Cliente in
            // rawOpenOrders, the one caller that passes a list.
            if (texts && c == 1)
                texts->push_back(text);
        }
    }
    return sum;
}

// The raw read of one order, every column, by its number.
double rawOrder(sqlite3* db, int number)
{
    // The clock starts before the statement is prepared, so compiling the SQL is part of the raw
    // cost.
    const auto t0 = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM TBL_Ordem_Servico WHERE Cod_Ordem = ?", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, number);
    size_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        sum += takeRow(st);
    sqlite3_finalize(st);
    const double s = secondsBetween(t0, Clock::now());
    // Order numbers are among the columns summed, so a zero sum means that no row was found; it is
    // told, and the time is returned all the same.
    if (sum == 0)
        std::fprintf(stderr, "raw: order %d not read\n", number);
    return s;
}

// The raw read of every open order, the 21 columns the prompt's table declares, sorted by
// client as that table is.
double rawOpenOrders(sqlite3* db)
{
    const auto t0 = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Cod_Ordem, Cod_Cliente, Desc_Equip, Desc_Prob, Data_Entrada, "
                       "Data_Retirada, Deslocamento, Valor_Nota, Val_Acrescimo, Valor_Nota_1, "
                       "OPC_Pagamento, Forma_Pagamento, Qtd_Vezes, Info_Cheque, Valor_Dinheiro, "
                       "Troco, Tipo_Cartao, Num_Cartao, Banco, Confirma, Atu_Cont_Rec FROM "
                       "TBL_Ordem_Servico WHERE Confirma = 0",
                       -1, &st, nullptr);
    // The statement has no ORDER BY: the client texts are gathered while the rows are read and
    // sorted afterwards, inside the timed span, so the figure holds both the read and a sort.
    std::vector<QString> clients;
    while (sqlite3_step(st) == SQLITE_ROW)
        takeRow(st, &clients);
    sqlite3_finalize(st);
    std::sort(clients.begin(), clients.end());
    return secondsBetween(t0, Clock::now());
}

struct PromptTimes
{
    // The value -1 stays when the window was not painted before waitFor gave up.
    double prompt = -1; // shown and painted, then the number checked
    double workForm = -1;
};

// F10's prompt up to painted, the number checked as leaving its box checks it, and, when
// `openWorkForm`, "&Confirma" up to the work form painted (left open).
PromptTimes promptOnce(int number, bool openWorkForm)
{
    PromptTimes t;
    // Set up before the clock and before the form is made, so that the form's first paint is
    // caught and the filter's installation is not timed.
    PaintWatch shown(named("FrmConclusaoOS"));
    const auto t0 = Clock::now();
    TFrmConclusaoOS* p = createForm(FrmConclusaoOS);
    p->show();
    if (!waitFor([&] { return shown.painted.has_value(); }))
        return t;
    // Filling the box falls between the two timed spans and belongs to neither. With 40 ms to the
    // painting and 5 ms for the check, prompt is 45 ms.
    p->TxtNOS->setText(QString::number(number));
    const auto c0 = Clock::now();
    guarded([&] { p->TxtNOSExit(); });
    t.prompt = secondsBetween(t0, *shown.painted) + secondsBetween(c0, Clock::now());
    // An emptied box is how a refusal shows here. It is reported, but the time stands and the run
    // goes on.
    if (p->TxtNOS->text().isEmpty())
        std::fprintf(stderr, "the prompt refused open order %d\n", number);
    if (!openWorkForm) {
        p->close();
        settle();
        return t;
    }
    // A second watch is needed because each one takes a single window's first paint. It is in
    // place before the click, which may already show the form.
    PaintWatch work(named("FrmOS"));
    const auto w0 = Clock::now();
    guarded([&] { p->BdcConfClick(); });
    if (waitFor([&] { return work.painted.has_value(); }))
        t.workForm = secondsBetween(w0, *work.painted);
    return t;
}

int ordersChild(const QString& path, bool promptOnly)
{
    auto* splash = new TFrmInicial("sqlite:" + path);
    FrmInicial = splash;
    // The connection is handed over before any form is made; the next line already takes it back
    // through Conect().
    handOverConect(splash->Conect);
    QRAbertOS = new TQRAbertOS(Conect(), BusinessInfo{});
    // A separate connection, opened read-only, so the raw reads share no statements or cache of
    // their own with the program's connection.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The list is read once, before the first round. Payments close orders as the rounds go on,
    // but the positions in this list stay as they were.
    const std::vector<int> open = openOrders(raw);
    // Seven rounds are counted after one that is not, so the list is divided in eight: with 200
    // open orders the positions are 0, 25, 50 and so on up to 175, each used once.
    const int rounds = 7;
    if (int(open.size()) < rounds) {
        std::fprintf(stderr, "too few open orders\n");
        return 1;
    }
    std::vector<double> prompt, work, payment, receipt, rawOne, bare, rawOpen;
    // A first round of each, not counted, loads what the first use of a form loads.
    for (int round = -1; round < rounds; ++round) {
        // Each round its own open order: a payment closes the order it pays.
        const int number = open[size_t((round + 1) * int(open.size()) / (rounds + 1))];
        // This mode stops at the checked prompt and pays nothing. The raw read runs in the
        // uncounted round too, so both sides are warm before the first figure is kept.
        if (promptOnly) {
            const PromptTimes pt = promptOnce(number, false);
            const double r = rawOpenOrders(raw);
            if (round >= 0) {
                prompt.push_back(pt.prompt);
                rawOpen.push_back(r);
            }
            continue;
        }
        const PromptTimes pt = promptOnce(number, true);
        // One row in TbOS shows that the form has loaded the order; a window painted without its
        // order would make the later times meaningless.
        if (!FrmOS || FrmOS->TbOS->rowCount() != 1) {
            std::fprintf(stderr, "the work form did not open on order %d\n", number);
            return 1;
        }
        // The payment form opened from the work form up to painted; then its "Confirma"
        // up to the receipt's preview painted (the preview is closed then, and the payment
        // closes both forms).
        std::optional<Clock::time_point> paymentPainted, receiptAsked;
        // Both watches must stand before the click below. Rejecting the preview as soon as it is
        // painted takes the place of the person who would close it, so the payment can run to its
        // end.
        PaintWatch preview([](QWidget* w) { return qobject_cast<ReportPreview*>(w) != nullptr; },
                           [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        PaintWatch paymentShown(named("FrmFormaPgto"), [&](QWidget*) {
            paymentPainted = Clock::now();
            TFrmFormaPgto* pay = FrmFormaPgto;
            if (!pay)
                return;
            typeInto(pay->TxtOpPgto, "A VISTA");
            typeInto(pay->TxtVlrRec, "1000");
            // Taken after the typing, so the receipt's time starts at the "Confirma" click and
            // ends when the preview is painted.
            receiptAsked = Clock::now();
            guarded([&] { pay->ConfirmaClick(); });
        });
        const auto p0 = Clock::now();
        // Kept in a local because the payment closes the work form while this call is under way;
        // FrmOS is tested for null afterwards.
        TFrmOS* f = FrmOS;
        guarded([&] { f->OpodePagamentoClick(); });
        settle();
        // There is no waitFor here: the payment form, the receipt and the closing must all be done
        // when the click has returned and settle() has run. A missing paint ends the child, so the
        // parent gets no figures.
        if (!paymentShown.painted || !preview.painted || !receiptAsked) {
            std::fprintf(stderr, "order %d: payment or receipt never painted\n", number);
            return 1;
        }
        if (FrmOS) {
            std::fprintf(stderr, "order %d: the payment did not close the work form\n", number);
            // Closed by hand so that the next round starts without a work form left from this one.
            FrmOS->close();
            settle();
        }
        // The same order is read raw after its payment, in the same round as the form, and
        // followed by a bare window; together they are the yardstick of payment_open_1m.
        const double r = rawOrder(raw, number);
        const double b = bareWindow();
        // The uncounted round leaves here, after the raw read and the bare window, so these have
        // been warmed up as well.
        if (round < 0)
            continue;
        prompt.push_back(pt.prompt);
        work.push_back(pt.workForm);
        payment.push_back(secondsBetween(p0, *paymentShown.painted));
        receipt.push_back(secondsBetween(*receiptAsked, *preview.painted));
        rawOne.push_back(r);
        bare.push_back(b);
    }
    sqlite3_close(raw);
    // Printed at the very end, after the last check, in the "name seconds" form that runChild
    // reads. With seven values the median is the fourth in order.
    std::printf("prompt %.6f\n", median(prompt));
    if (promptOnly) {
        std::printf("raw_open_orders %.6f\n", median(rawOpen));
    } else {
        std::printf("work_form %.6f\npayment %.6f\nreceipt %.6f\nraw_order %.6f\nbare %.6f\n",
                    median(work), median(payment), median(receipt), median(rawOne), median(bare));
    }
    std::fflush(stdout);
    return 0;
}

// A bare grid over the same names in a plain model: a key in its box finds the first name
// that begins with the text and makes it the current row.
class NamesModel : public QAbstractTableModel
{
public:
    // The names must come sorted by QString's own operator<, because find() searches by halves.
    explicit NamesModel(std::vector<QString> names) : m_names(std::move(names)) {}
    int rowCount(const QModelIndex& = {}) const override { return int(m_names.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Column 0 is the row number from 1, column 1 the name, and column 2 one fixed text, so
        // the grid draws three columns without reading anything.
        if (i.column() == 0)
            return i.row() + 1;
        return i.column() == 1 ? m_names[size_t(i.row())] : QStringLiteral("(11) 5555-0000");
    }
    int find(const QString& prefix) const
    {
        // This gives the first name not less than the prefix, which need not begin with it. With
        // ANA and BIA, "B" gives row 1, "AM" gives 0 and "C" gives -1. The letters typed here come
        // from names in the model, so a match exists.
        const auto it = std::lower_bound(m_names.begin(), m_names.end(), prefix);
        return it == m_names.end() ? -1 : int(it - m_names.begin());
    }

private:
    std::vector<QString> m_names;
};

// Seconds a key: the first three letters of each name typed into `box`, one key at a time,
// each up to the events it caused handled and the window painted again.
double perKey(QWidget* box, const std::vector<QString>& names, const std::function<void()>& clear)
{
    double total = 0;
    int keys = 0;
    for (const QString& n : names) {
        // Clearing the box may start a search of its own, so it is done and settled before the
        // clock runs.
        clear();
        settle();
        for (const QChar ch : n.left(3)) {
            const auto t0 = Clock::now();
            // The key is sent as a Latin-1 character, which is why pickerChild picks names that
            // begin with three plain letters. The single processEvents() after it lets the repaint
            // fall inside the timed span.
            QTest::keyClick(box, ch.toLatin1());
            QCoreApplication::processEvents();
            total += secondsBetween(t0, Clock::now());
            ++keys;
        }
    }
    // With 12 names of three letters this is the mean of 36 keys; `names` must not be empty, or
    // there is nothing to divide by.
    return total / keys;
}

int pickerChild(const QString& path)
{
    auto* splash = new TFrmInicial("sqlite:" + path);
    FrmInicial = splash;
    handOverConect(splash->Conect);

    // Names spread over the table, plain letters (typed as keys), upper case as the
    // picker's box makes them.
    std::vector<QString> all;
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT Razao_Social FROM TbCliente", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            all.push_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                    .toUpper());
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
    std::vector<QString> names;
    // A fixed seed, so every run on the same table types the same names in the same order.
    std::mt19937 g(11);
    const auto letter = [](QChar ch) { return ch >= 'A' && ch <= 'Z'; };
    // Draws until 12 names fit, and the same name may come twice. The table must hold at least one
    // name that begins with three letters from A to Z, as nothing else ends the loop.
    while (names.size() < 12) {
        const QString& n = all[g() % all.size()];
        if (n.size() >= 3 && letter(n[0]) && letter(n[1]) && letter(n[2]))
            names.push_back(n);
    }
    // NamesModel::find needs this order. The names drawn above are copies, so sorting does not
    // disturb them.
    std::sort(all.begin(), all.end());

    PaintWatch shown(named("FrmListCli"));
    TFrmListCli* picker = createForm(FrmListCli);
    picker->show();
    waitFor([&] { return shown.painted.has_value(); });

    QWidget bare;
    bare.setObjectName("bareGrid");
    auto* box = new QLineEdit(&bare);
    auto* grid = new QTableView(&bare);
    // The model takes the whole list over, so `all` must not be used after this line.
    NamesModel model(std::move(all));
    grid->setModel(&model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    auto* v = new QVBoxLayout(&bare);
    v->addWidget(box);
    v->addWidget(grid);
    QObject::connect(box, &QLineEdit::textChanged, grid, [&](const QString& text) {
        const int row = model.find(text);
        if (row >= 0) {
            grid->setCurrentIndex(model.index(row, 0));
            grid->scrollTo(model.index(row, 0));
        }
    });
    // The same size as the picker, so both windows have a like area to paint.
    bare.resize(picker->size());
    PaintWatch bareShown(named("bareGrid"));
    bare.move(picker->pos() + QPoint(40, 40));
    bare.show();
    waitFor([&] { return bareShown.painted.has_value(); });

    std::vector<double> ours, base;
    // The two windows take turns within each round, so a slow spell of the machine touches both
    // sides and not just one. Each is raised first so that the other does not cover it.
    for (int round = 0; round < 5; ++round) {
        picker->raise();
        ours.push_back(
            perKey(picker->TxtLocCliente, names, [&] { picker->TxtLocCliente->clear(); }));
        bare.raise();
        base.push_back(perKey(box, names, [&] { box->clear(); }));
    }
    std::printf("picker_key %.6f\nbare_key %.6f\n", median(ours), median(base));
    std::fflush(stdout);
    picker->close();
    settle();
    return 0;
}

// The statements of an item's "Ok", raw: in one write transaction the order's total and
// stage read, the item inserted and the total raised, then the order and its items read
// again as the work form shows them; its seconds.
double rawItemOk(sqlite3* db, int number, int service)
{
    const auto t0 = Clock::now();
    // Prepares, binds and steps one statement to its end, decoding any rows. Nothing is kept
    // prepared between calls, so each statement's compiling is in the time.
    const auto one = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        bind(st);
        size_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            sum += takeRow(st);
        sqlite3_finalize(st);
        return sum;
    };
    const auto byOrder = [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, number); };
    // Takes the write lock at once, so the two reads and the two writes that follow work on one
    // state of the order.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    one("SELECT Valor_Nota_1, Confirma FROM TBL_Ordem_Servico WHERE Cod_Ordem = ?", byOrder);
    one("SELECT Etapa FROM TBL_Etapa_Ordem WHERE Cod_Ordem = ? ORDER BY Cod_Etapa DESC LIMIT 1",
        byOrder);
    // RETURNING makes the insert yield a row with the new item's number, which the stepping loop
    // reads like that of a query.
    one("INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Cod_Produto, Nome, Val_Unit, Qtd, "
        "Sub_Total, Garantia) VALUES (?, ?, 'RAW', 100000, 1, 100000, '3 meses') RETURNING "
        "Cod_Iten_Ordem",
        [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 1, number);
            sqlite3_bind_int(st, 2, service);
        });
    // The total rises by the same 100000 as the item's Sub_Total, and coalesce lets an order whose
    // total is still NULL start from 0.
    one("UPDATE TBL_Ordem_Servico SET Valor_Nota_1 = coalesce(Valor_Nota_1, 0) + 100000 WHERE "
        "Cod_Ordem = ?",
        byOrder);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read after the commit, so these two are outside the write transaction but inside the timed
    // span.
    one("SELECT * FROM TBL_Ordem_Servico WHERE Cod_Ordem = ?", byOrder);
    one("SELECT * FROM TBL_Itens_Ordem_Servico WHERE Cod_Ordem = ?", byOrder);
    return secondsBetween(t0, Clock::now());
}

// The add-item dialog over an open order's work form: "Incluir", a service chosen from its
// list and a quantity typed, then "Ok" timed up to the events it caused handled and the
// windows painted again; beside it, the same statements raw on another open order.
int itemChild(const QString& path)
{
    auto* splash = new TFrmInicial("sqlite:" + path);
    FrmInicial = splash;
    handOverConect(splash->Conect);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // The program's connection writes to the same database, so this one waits up to five seconds
    // for a lock instead of failing at once with a busy error.
    sqlite3_busy_timeout(raw, 5000);
    // The setting belongs to the connection, so it is made on the raw one itself: its commits then
    // wait for the disk, and that wait is part of raw_item_ok.
    sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    const std::vector<int> open = openOrders(raw);
    if (open.size() < 2) {
        std::fprintf(stderr, "too few open orders\n");
        return 1;
    }
    // With 200 open orders these are positions 66 and 133. They differ for two orders or more, so
    // the raw inserts do not touch the order whose rows are counted below.
    const int number = open[open.size() / 3], other = open[2 * open.size() / 3];
    // Used for what it leaves behind, the work form open on the order; its times are not kept.
    promptOnce(number, true);
    if (!FrmOS || FrmOS->TbOS->rowCount() != 1) {
        std::fprintf(stderr, "the work form did not open on order %d\n", number);
        return 1;
    }
    PaintWatch shown(named("FrmIncluirItenComp"));
    // The dialog is made here and not through a click on the work form, so the states of that
    // form's buttons are set here as well.
    createForm(FrmIncluirItenComp, FrmOS.data());
    FrmOS->Inserir->setEnabled(false);
    FrmOS->Salvar->setEnabled(true);
    FrmOS->Cancelar->setEnabled(true);
    TFrmIncluirItenComp* dlg = FrmIncluirItenComp;
    dlg->show();
    waitFor([&] { return shown.painted.has_value(); });
    std::vector<double> ours, base;
    // One uncounted round and nine counted ones, all on the same two orders, so both grow by one
    // item a round and stay comparable.
    for (int round = -1; round < 9; ++round) {
        const int before = FrmOS->TbItemOS->rowCount();
        guarded([&] { dlg->BdcIncluirClick(); });
        settle();
        // The service is picked by a real click in the list. The row goes round with the rounds: a
        // list of four gives rows 0, 0, 1, 2, 3, 0 and so on, the first being the uncounted round.
        QListView* view = dlg->TxtLocProdComp->listView();
        const QModelIndex i =
            view->model()->index(round < 0 ? 0 : round % view->model()->rowCount(), 0);
        // The row must be in view first, because visualRect() gives its place in the viewport and
        // the click is sent there.
        view->scrollTo(i);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
        dlg->TxtLocProdComp->closeUp();
        settle();
        dlg->EdQutCompra->setText("2");
        const auto t0 = Clock::now();
        guarded([&] { dlg->BdcOkClick(); });
        QCoreApplication::processEvents();
        const double ok = secondsBetween(t0, Clock::now());
        // Without this check a refused "Ok" would pass as a very quick one. One more row in the
        // work form's items shows that the item was stored and the form read it again.
        if (FrmOS->TbItemOS->rowCount() != before + 1) {
            std::fprintf(stderr, "Ok did not add the item (%d rows before, %d after)\n", before,
                         FrmOS->TbItemOS->rowCount());
            return 1;
        }
        const double r = rawItemOk(raw, other, 1);
        if (round < 0)
            continue;
        ours.push_back(ok);
        base.push_back(r);
    }
    sqlite3_close(raw);
    std::printf("item_ok %.6f\nraw_item_ok %.6f\n", median(ours), median(base));
    std::fflush(stdout);
    dlg->close();
    settle();
    return 0;
}

// The highest resident memory this process has had so far, in kB, from the kernel's own count. It
// does not fall when memory is freed, so where it is called matters. Gives 0 when the line is not
// found.
long peakKb()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    // A line such as "VmHWM:   123456 kB" loses its six-character label and the blanks, and its
    // first word gives 123456.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The same texts and lines at the same places on QPdfWriter directly, the fonts made as our
// drawing makes them (the report's font on the writer, set only when it changes), a text cut
// at the next column clipped there, so that the pages look the same.
double rawPdf(const ProducedReport& r, const QString& pdf)
{
    const auto t0 = Clock::now();
    QPdfWriter w(pdf);
    // At 1200 dots an inch a millimetre is 1200 / 25.4, about 47.24 dots, so the report's
    // positions in millimetres are multiplied by `dots`; a point 10 mm in lies at about 472. The
    // margins are zero, so they count from the paper's edge.
    w.setResolution(1200);
    w.setPageLayout(QPageLayout(QPageSize(QSizeF(r.page.width, r.page.length),
                                          QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                QPageLayout::Portrait, QMarginsF()));
    QPainter p(&w);
    const double dots = 1200 / 25.4;
    p.setPen(QPen(Qt::black, 0.2 * dots));
    FontSpec current;
    // Needed beside `current`: a first text whose font equals a default FontSpec would otherwise
    // be drawn without its font being set.
    bool haveFont = false;
    bool first = true;
    for (const ProducedPage& page : r.pages) {
        // The writer begins with a page already open, so a new one is asked for from the second
        // page on.
        if (!first)
            w.newPage();
        first = false;
        for (const PageLine& l : page.lines)
            p.drawLine(l.from * dots, l.to * dots);
        for (const PageText& t : page.texts) {
            if (!haveFont || !(t.font == current)) {
                p.setFont(QFont(reportFont(t.font), &w));
                current = t.font;
                haveFont = true;
            }
            if (t.cutAt > 0) {
                // The clip holds for this text alone, so it is set between save() and restore().
                // The font was set before save(), so restore() brings the same one back and
                // `current` stays true.
                p.save();
                p.setClipRect(QRectF(QPointF(t.box.left() * dots, t.box.top() * dots),
                                     QPointF(t.cutAt * dots, t.box.bottom() * dots)));
                p.drawText(QPointF(t.box.left() * dots, t.baseline * dots), t.text);
                p.restore();
                continue;
            }
            p.drawText(QPointF(t.box.left() * dots, t.baseline * dots), t.text);
        }
    }
    // Ending the painter finishes the document, so it comes before the clock is read.
    p.end();
    return secondsBetween(t0, Clock::now());
}

// The client listing as the main window's command shows it: the preview made to its end,
// then its "Exportar para PDF" button; the seconds of the whole route and the peak memory.
// With `raw`, then the raw writer on the same pages.
int listingChild(const QString& path, bool raw)
{
    Connection c;
    c.open("sqlite:" + path);
    // Made at start-up, as in the program; the command is its preview.
    TQRepPrinCli listing(c, BusinessInfo{});
    const QString pdf = path + ".pdf";
    std::optional<Clock::time_point> produced, exported;
    std::optional<ProducedReport> pages;
    bool exportFailed = false;
    const auto exportNow = [&](ReportPreview* pv) {
        // Acts once: a second call finds `exported` set and leaves. It is set after a failed
        // export too, so that the preview still closes.
        if (exported)
            return;
        produced = Clock::now();
        // The path has to be set before the action is triggered, since the export takes its file
        // name from there.
        ReportPreview::setNextFileName(pdf);
        // Triggering a disabled action does nothing, so that case is noted as a failure here
        // instead of being timed as a quick export.
        if (!pv->actExportPdf->isEnabled())
            exportFailed = true;
        else
            pv->actExportPdf->trigger();
        exported = Clock::now();
        // The pages are taken while the preview is still open. The memory run passes raw = false,
        // so it holds no extra copy of them.
        if (raw)
            pages = pv->report();
        // Closed from the event loop, after the current handler has returned, and not from inside
        // the preview's own signal.
        QTimer::singleShot(0, pv, &QDialog::reject);
    };
    PaintWatch watch([](QWidget* w) { return qobject_cast<ReportPreview*>(w) != nullptr; },
                     [&](QWidget* w) {
                         auto* pv = static_cast<ReportPreview*>(w);
                         // The first paint can come before the last page is made. The export then
                         // waits for productionFinished, so it covers the whole report in both
                         // cases.
                         if (!pv->producing())
                             exportNow(pv);
                         else
                             QObject::connect(pv, &ReportPreview::productionFinished, pv,
                                              [&, pv] { exportNow(pv); });
                     });
    const auto t0 = Clock::now();
    listing.preview();
    // Looked at right after preview() returns, so by then the preview must have been shown,
    // exported and closed.
    if (!exported || exportFailed || !QFile::exists(pdf)) {
        std::fprintf(stderr, "listing: the preview's export did not run\n");
        return 1;
    }
    // The peak is read before rawPdf runs, so the raw writer's memory is not in it. Both times
    // start at t0, so `route` includes `produced`.
    std::printf("route %.6f\nproduced %.6f\npeak_kb %ld\n", secondsBetween(t0, *exported),
                secondsBetween(t0, *produced), peakKb());
    if (raw && pages)
        std::printf("raw_pdf %.6f\n", rawPdf(*pages, path + ".raw.pdf"));
    std::fflush(stdout);
    return 0;
}

} // namespace

int formChild(const QString& kind, const QString& database)
{
    // A message box would wait for a person: none is shown, each one is told on stderr.
    msg::testing::Seam boxes;
    // Declared after `boxes`, so it is destroyed before it and can still read what was shown. It
    // runs on every return below, whether the measure succeeded or not.
    const auto told = qScopeGuard([&] {
        for (const msg::testing::Shown& b : boxes.shown())
            std::fprintf(stderr, "form child %s: a message box: %s\n", qPrintable(kind),
                         qPrintable(b.text));
    });
    if (kind == QLatin1String("listing"))
        return listingChild(database, false);
    if (kind == QLatin1String("listing-raw"))
        return listingChild(database, true);
    if (kind == QLatin1String("orders"))
        return ordersChild(database, false);
    if (kind == QLatin1String("prompt"))
        return ordersChild(database, true);
    if (kind == QLatin1String("picker"))
        return pickerChild(database);
    if (kind == QLatin1String("item"))
        return itemChild(database);
    std::fprintf(stderr, "no such form measure: %s\n", qPrintable(kind));
    // The value 2 marks an unknown kind, apart from the 1 of a measure that failed; the names
    // above must match those passed to runChild.
    return 2;
}

void orderFormsBench(const std::function<bool(const char*)>& wants, const QString& dir,
                     const QString& self)
{
    // These four ratios come from the same pair of child runs, so asking for any one of them costs
    // the same as asking for all.
    const bool orders = wants("payment_open_growth") || wants("payment_open_1m") ||
                        wants("receipt_growth") || wants("prompt_growth");
    const bool openMany = wants("prompt_open_100k");
    if (!orders && !openMany)
        return;
    Display display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "order forms: Xvfb or openbox is not available\n");
        return;
    }
    // The open orders a shop has: 200, among 10 000 and 1 000 000 stored.
    const QString o10k = dir + "/orders-10k-200open.db";
    const QString o1m = dir + "/orders-1m-200open.db";
    if (orders) {
        // The last argument of addOrders sets how rare an open order is: 10 000 / 50 and 1 000 000
        // / 5 000 both leave 200. Just the number of stored orders differs, so the ratios show
        // what that alone costs.
        makeShopDatabase(o10k, 100, 10, 45);
        addOrders(o10k, 10000, 46, 50);
        makeShopDatabase(o1m, 100, 10, 47);
        addOrders(o1m, 1000000, 48, 5000);
        auto s = runChild(self, display, "orders", o10k);
        auto b = runChild(self, display, "orders", o1m);
        // No ratio is reported from half a pair; runChild has already told which child gave no
        // figures.
        if (s.empty() || b.empty())
            return;
        if (stages())
            std::fprintf(stderr,
                         "at 10 000 / 1 000 000 orders (200 open), ms: prompt %.2f / %.2f, work "
                         "form %.2f / %.2f, payment form %.2f / %.2f, receipt %.2f / %.2f; raw "
                         "read of the order %.3f / %.3f, a bare window painted %.2f / %.2f\n",
                         s["prompt"] * 1e3, b["prompt"] * 1e3, s["work_form"] * 1e3,
                         b["work_form"] * 1e3, s["payment"] * 1e3, b["payment"] * 1e3,
                         s["receipt"] * 1e3, b["receipt"] * 1e3, s["raw_order"] * 1e3,
                         b["raw_order"] * 1e3, s["bare"] * 1e3, b["bare"] * 1e3);
        if (wants("payment_open_growth"))
            report("payment_open_growth", b["payment"] / s["payment"], 1.3);
        // Set against the least such a form needs at this size: the raw read of its order plus a
        // bare window painted. With 60 ms over 1 ms + 29 ms the ratio is 2.
        if (wants("payment_open_1m"))
            report("payment_open_1m", b["payment"] / (b["raw_order"] + b["bare"]), 3);
        if (wants("receipt_growth"))
            report("receipt_growth", b["receipt"] / s["receipt"], 1.3);
        if (wants("prompt_growth"))
            report("prompt_growth", b["prompt"] / s["prompt"], 1.3);
    }
    if (openMany) {
        // 100 000 open orders among 1 000 000.
        const QString many = dir + "/orders-1m-100kopen.db";
        makeShopDatabase(many, 100, 10, 49);
        // One order in ten stays open, 100 000 of the million. This needs a database of its own,
        // as those above hold 200 open orders.
        addOrders(many, 1000000, 50, 10);
        auto m = runChild(self, display, "prompt", many);
        if (m.empty())
            return;
        if (stages())
            std::fprintf(stderr,
                         "prompt with 100 000 open orders: %.2f ms; the raw read and sort of "
                         "those orders %.2f ms\n",
                         m["prompt"] * 1e3, m["raw_open_orders"] * 1e3);
        report("prompt_open_100k", m["prompt"] / m["raw_open_orders"], 1.3);
    }
}

void listingFormBench(const std::function<bool(const char*)>& wants, const QString& c10k,
                      const std::function<QString()>& need100k,
                      const std::function<QString()>& need1m, const QString& self)
{
    if (!wants("listing_memory_growth") && !wants("listing_pdf_100k"))
        return;
    Display display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "listing: Xvfb or openbox is not available\n");
        return;
    }
    // need100k() and need1m() are called inside the branch that uses them, so a database nobody
    // asked for is not requested.
    if (wants("listing_pdf_100k")) {
        std::vector<double> ours, raw, produced;
        // Each round is a new process, so each includes first-use costs. Our route and the raw
        // writer are timed in the same child on the same pages.
        for (int round = 0; round < 3; ++round) {
            auto r = runChild(self, display, "listing-raw", need100k());
            if (r.empty())
                return;
            ours.push_back(r["route"]);
            raw.push_back(r["raw_pdf"]);
            produced.push_back(r["produced"]);
        }
        if (stages())
            std::fprintf(stderr,
                         "listing of 100 000 clients: preview to its end and its PDF export %.2f "
                         "s (%.2f s of it to the preview's last page), the raw writer %.2f s\n",
                         median(ours), median(produced), median(raw));
        // The ratio is made of the two medians, each of three runs, and not the median of three
        // ratios.
        report("listing_pdf_100k", median(ours) / median(raw), 1.3);
    }
    if (wants("listing_memory_growth")) {
        auto s = runChild(self, display, "listing", c10k);
        auto b = runChild(self, display, "listing", need1m());
        if (s.empty() || b.empty())
            return;
        if (stages())
            std::fprintf(stderr,
                         "listing preview to its end and exported: peak %.0f MB at 10 000 "
                         "clients (%.2f s), %.0f MB at 1 000 000 (%.2f s)\n",
                         s["peak_kb"] / 1024, s["route"], b["peak_kb"] / 1024, b["route"]);
        // Both peaks are those of a whole process, the program's fixed part included. At 150 MB
        // and 180 MB the ratio is 1.2.
        report("listing_memory_growth", b["peak_kb"] / s["peak_kb"], 2);
    }
}

// Has no `wants` to ask, so the caller decides whether it runs; so does pickerKeyBench.
void itemOkBench(const QString& dir, const QString& self)
{
    Display display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "item: Xvfb or openbox is not available\n");
        return;
    }
    // A database of its own, because the measure adds items to two of its orders and raises their
    // totals.
    const QString o10k = dir + "/orders-10k-items.db";
    makeShopDatabase(o10k, 100, 10, 49);
    addOrders(o10k, 10000, 50, 50);
    auto k = runChild(self, display, "item", o10k);
    if (k.empty())
        return;
    if (stages())
        std::fprintf(stderr,
                     "an item's Ok at 10 000 orders: %.2f ms, the same statements raw %.2f ms\n",
                     k["item_ok"] * 1e3, k["raw_item_ok"] * 1e3);
    report("item_ok_10k", k["item_ok"] / k["raw_item_ok"], 2);
}

void pickerKeyBench(const QString& c1m, const QString& self)
{
    Display display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "picker: Xvfb or openbox is not available\n");
        return;
    }
    auto k = runChild(self, display, "picker", c1m);
    if (k.empty())
        return;
    if (stages())
        std::fprintf(stderr, "a key at 1 000 000 clients: picker %.2f ms, bare grid %.2f ms\n",
                     k["picker_key"] * 1e3, k["bare_key"] * 1e3);
    // Both figures are means per key from the same child, with the same names typed into both
    // windows, so the ratio is the picker's own cost over a plain grid.
    report("picker_key_1m", k["picker_key"] / k["bare_key"], 2);
}

} // namespace varko::bench
