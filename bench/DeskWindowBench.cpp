// desk_open_growth and desk_search_key_1m.
#include "DeskWindowBench.h"

#include "BenchCommon.h"
#include "app/UntQuirn.h"
#include "controls/FormRef.h"
#include "data/Collation.h"
#include "data/ProcessConnection.h"
#include "data/SearchWords.h"
#include "orders/UntConsultaOS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace varko::bench {

namespace {

// The program's connection on a shop file, as the splash form holds it.
struct Shop
{
    explicit Shop(const QString& path) : splash(new TFrmInicial("sqlite:" + path)) {}
    ~Shop() { delete splash; }
    void use()
    {
        FrmInicial = splash;
        handOverConect(splash->Conect);
    }
    TFrmInicial* splash;
};

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Seconds from `act` to the next paint of the desk's rows.
class Painted : public QObject
{
public:
    double measure(QWidget* viewport, const std::function<void()>& act)
    {
        m_seen = false;
        viewport->installEventFilter(this);
        QElapsedTimer t;
        t.start();
        act();
        while (!m_seen && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double s = t.nsecsElapsed() / 1e9;
        viewport->removeEventFilter(this);
        if (!m_seen)
            std::fprintf(stderr, "desk: the rows were never painted\n");
        return s;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_seen = true;
        return false;
    }

private:
    bool m_seen = false;
};

// F9 up to the first screen painted; the desk is closed again.
double openDesk()
{
    Painted probe;
    QElapsedTimer t;
    t.start();
    TFrmConsultaOS* desk = createForm(FrmConsultaOS);
    desk->setUser("BENCH", "AVANÇADO");
    probe.measure(desk->GridOrdens->viewport(), [desk] { showModeless(desk); });
    const double s = t.nsecsElapsed() / 1e9;
    if (desk->Ordens->rowCount() == 0)
        std::fprintf(stderr, "desk: no rows shown\n");
    desk->close();
    settle();
    return s;
}

void openGrowth(Shop& small, Shop& big)
{
    double s = 1e100, b = 1e100;
    for (int round = 0; round < 7; ++round) { // taking turns, the best of each
        small.use();
        s = std::min(s, openDesk());
        big.use();
        b = std::min(b, openDesk());
    }
    if (stages())
        std::fprintf(stderr, "desk opened in %.1f ms at 10 000 orders, %.1f ms at 1 000 000\n",
                     s * 1e3, b * 1e3);
    report("desk_open_growth", b / s, 1.3);
}

// The first screen of the orders with a word beginning with `prefix`, newest first, read
// straight from SQLite and decoded: the better of the newest orders scanned with a look into
// each one's words, and the word index's range sorted.
struct Raw
{
    std::vector<int> numbers;
    double seconds = 1e100;
};

Raw rawFirstScreen(const QString& path, const QString& prefix, int limit)
{
    static const char* const kinds[] = {
        // newest first, each order's words looked into
        "SELECT o.Cod_Ordem, o.Data_Entrada, o.Cod_Cliente, o.Desc_Equip, a.Etapa, "
        "o.Valor_Nota_1, o.Data_Retirada, o.Confirma FROM TBL_Ordem_Servico o LEFT JOIN "
        "TBL_Etapa_Atual a ON a.Cod_Ordem = o.Cod_Ordem WHERE EXISTS (SELECT 1 FROM "
        "TBL_Palavra_Ordem w WHERE w.Cod_Ordem = o.Cod_Ordem AND w.Palavra >= ?1 AND "
        "w.Palavra < ?2) ORDER BY o.Cod_Ordem DESC LIMIT ?3",
        // the word's range of the index, its orders sorted
        "SELECT o.Cod_Ordem, o.Data_Entrada, o.Cod_Cliente, o.Desc_Equip, a.Etapa, "
        "o.Valor_Nota_1, o.Data_Retirada, o.Confirma FROM TBL_Ordem_Servico o LEFT JOIN "
        "TBL_Etapa_Atual a ON a.Cod_Ordem = o.Cod_Ordem WHERE o.Cod_Ordem IN (SELECT "
        "w.Cod_Ordem FROM TBL_Palavra_Ordem w WHERE w.Palavra >= ?1 AND w.Palavra < ?2) "
        "ORDER BY o.Cod_Ordem DESC LIMIT ?3",
    };
    Raw out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray from = prefix.toUtf8();
    const QByteArray to = searchwords::prefixEnd(prefix).toUtf8();
    for (const char* sql : kinds) {
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            sqlite3_bind_text(st, 1, from.constData(), int(from.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, to.constData(), int(to.size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 3, limit);
            std::vector<int> numbers;
            QStringList texts;
            while (sqlite3_step(st) == SQLITE_ROW) {
                numbers.push_back(sqlite3_column_int(st, 0));
                for (int c : {1, 2, 3, 4, 6}) {
                    const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    texts << QString::fromUtf8(s ? s : "");
                }
                texts << QString::number(sqlite3_column_int64(st, 5))
                      << QString::number(sqlite3_column_int(st, 7));
            }
            sqlite3_finalize(st);
            const double s = t.nsecsElapsed() / 1e9;
            if (s < out.seconds) {
                out.seconds = s;
                out.numbers = numbers;
            }
        }
    }
    sqlite3_close(db);
    return out;
}

void searchKey(Shop& big, const QString& path)
{
    big.use();
    TFrmConsultaOS* desk = createForm(FrmConsultaOS);
    desk->setUser("BENCH", "AVANÇADO");
    showModeless(desk);
    settle();
    // A piece of the newest order's client name, one letter short of five.
    const QStringList words = primaryWords(desk->Ordens->rows().front().client);
    const QString word = words.isEmpty() ? QStringLiteral("silva") : words.front();
    const QString typed = word.left(4);
    const QChar key = word.size() > 4 ? word.at(4) : QLatin1Char('a');
    // Ours: the key typed, up to the grid holding the new first screen (the search read, the
    // rows handed to the grid, the first one chosen); the painting that follows costs the
    // same at any number of orders and is printed beside.
    Painted probe;
    double ours = 1e100, painted = 1e100;
    for (int round = 0; round < 7; ++round) {
        desk->TxtBusca->setText(typed);
        settle();
        QElapsedTimer t;
        painted = std::min(painted, probe.measure(desk->GridOrdens->viewport(), [&] {
            t.start();
            QTest::keyClick(desk->TxtBusca, key.toLatin1());
            ours = std::min(ours, t.nsecsElapsed() / 1e9);
        }));
    }
    // Behind ours: the search's own reading of that screen.
    double page = 1e100;
    if (stages()) {
        OrderSearch search(Conect());
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer t;
            t.start();
            search.page(desk->query(), 0, desk->Ordens->pageSize());
            page = std::min(page, t.nsecsElapsed() / 1e9);
        }
    }
    std::vector<int> shown;
    for (const OrderRow& r : desk->Ordens->rows())
        shown.push_back(r.number);
    const int limit = desk->Ordens->pageSize();
    desk->close();
    settle();
    const Raw raw = rawFirstScreen(path, typed + key, limit);
    if (raw.numbers != shown)
        std::fprintf(stderr, "desk: the raw query gave other rows than the desk (%zu, %zu)\n",
                     raw.numbers.size(), shown.size());
    if (stages())
        std::fprintf(stderr,
                     "desk: \"%s\" + \"%c\" at 1 000 000 orders: %.2f ms to the grid holding "
                     "its %d rows (%.2f ms of them the search's reading), %.2f ms to them "
                     "painted; raw %.2f ms\n",
                     qPrintable(typed), key.toLatin1(), ours * 1e3, limit, page * 1e3,
                     painted * 1e3, raw.seconds * 1e3);
    report("desk_search_key_1m", ours / raw.seconds, 2);
}

} // namespace

void deskWindowBench(const std::function<bool(const char*)>& wants,
                     const std::function<QString(int orders)>& shop)
{
    const bool open = wants("desk_open_growth");
    const bool key = wants("desk_search_key_1m");
    if (!open && !key)
        return;
    const QString bigPath = shop(1000000);
    Shop big(bigPath);
    if (open) {
        Shop small(shop(10000));
        openGrowth(small, big);
    }
    if (key)
        searchKey(big, bigPath);
}

} // namespace varko::bench
