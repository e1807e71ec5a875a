#include "orders/OrderSearch.h"

#include <QDateTime>
#include <algorithm>
#include <functional>
#include <limits>

#include "data/Collation.h"
#include "data/Connection.h"
#include "data/SearchWords.h"
#include "data/StoredCell.h"

namespace varko {

namespace {

// How a page is found. Each condition of the query is a piece of SQL over the order (o) and
// its current stage (a); a word is checked by a subquery of one row, which both engines run
// as one probe of the words' index by order (an EXISTS, PostgreSQL may turn into a join that
// reads every order of the word). Where some condition has an index of its own that gives few
// orders (a CPF, a rare word, an order number, one client), those orders are read from it and the
// others are checked on them; where every condition matches many orders, the orders are read
// newest first and checked as they come, which ends soon because many match. Which case
// holds is found out cheaply: the newest orders are tried first in a small window of
// numbers, then each index is asked for at most a few more orders than a page.
constexpr int kFirstWindowPerRow = 8; // numbers of the first window, per row asked for
constexpr int kFewOrders = 1000;      // the least an index is asked for
constexpr int kManyOrders = 200000;   // the most
constexpr qint64 kLeastWindow = 256;  // numbers

const TableDef& orders()
{
    return *schema::table(QStringLiteral("TBL_Ordem_Servico"));
}

const ColumnDef& column(const char* name)
{
    return *orders().column(QLatin1String(name));
}

// An SQL piece and the values bound to its marks, in order.
struct Sql
{
    QString text;
    QVariantList values;

    Sql& operator+=(const Sql& o)
    {
        text += o.text;
        values += o.values;
        return *this;
    }
};

// A source of the numbers of the orders a condition matches, below a number, at most n (all
// when n is 0): an SQL statement that reads one index.
using Source = std::function<Sql(qint64 below, int n)>;

QString limitOf(int n)
{
    return n > 0 ? QStringLiteral("LIMIT %1").arg(n) : QString();
}

struct Condition
{
    Sql sql; // true for the orders that match
    // The same as an EXISTS where it has a subquery, which an engine may run as one join over
    // many orders at once (the orders read from an index) rather than a probe for each.
    QString joined;
    std::vector<Source> sources; // together, every order that matches; none: no index helps
    std::vector<qint64> numbers; // orders that match known without reading (a number typed)
    int guess = 0; // how many orders it likely matches, in rank only: the lower, the fewer
};

class Builder
{
public:
    explicit Builder(Connection& c) : m_c(c) {}

    QString integer() { return m_c.placeholder(column("Cod_Ordem")); }
    QString text() { return m_c.placeholder(column("Cod_Cliente")); }
    QString boolean() { return m_c.placeholder(column("Confirma")); }
    QString date() { return m_c.placeholder(column("Data_Entrada")); }
    QVariant boolValue(bool v) { return m_c.bindValue(column("Confirma"), v); }
    QVariant dateValue(const QDate& d)
    {
        return m_c.bindValue(column("Data_Entrada"), QDateTime(d, QTime(0, 0), Qt::UTC));
    }
    QVariant number(qint64 n) { return m_c.bindValue(column("Cod_Ordem"), int(n)); }

    // Orders with a word that begins with `prefix`.
    Condition word(const QString& prefix)
    {
        const QString p = searchwords::cut(prefix);
        const QString end = searchwords::prefixEnd(p);
        const QString words = searchwords::orderWordsTable().name;
        Condition c;
        const QString sub =
            QString("SELECT 1 FROM \"%1\" w WHERE w.\"Cod_Ordem\" = "
                    "o.\"Cod_Ordem\" AND w.\"Palavra\" >= %2 AND w.\"Palavra\" < %2")
                .arg(words, text());
        c.sql = {QString("(%1 LIMIT 1) IS NOT NULL").arg(sub), {p, end}};
        c.joined = QString("EXISTS (%1)").arg(sub);
        c.guess = 20 - int(std::min<qsizetype>(p.size(), 10)); // a longer word, fewer orders
        c.sources.push_back([=, this](qint64 below, int n) {
            return Sql{QString("SELECT \"Cod_Ordem\" FROM \"%1\" WHERE \"Palavra\" >= %2 AND "
                               "\"Palavra\" < %2 AND \"Cod_Ordem\" < %3 %4")
                           .arg(words, text(), integer())
                           .arg(limitOf(n)),
                       {p, end, number(below)}};
        });
        return c;
    }

    // Orders of a client whose CPF, CNPJ or telephone begins with `digits`.
    Condition clientDigits(const QString& digits)
    {
        const QString p = searchwords::cut(digits);
        const QString end = searchwords::prefixEnd(p);
        const QString words = searchwords::clientWordsTable().name;
        Condition c;
        const QString sub =
            QString("SELECT 1 FROM \"TbCliente\" c JOIN \"%1\" p ON "
                    "p.\"Codigo_Cliente\" = c.\"Codigo_Cliente\" WHERE "
                    "c.\"Razao_Social\" = o.\"Cod_Cliente\" AND p.\"Palavra\" >= %2 "
                    "AND p.\"Palavra\" < %2")
                .arg(words, text());
        c.sql = {QString("(%1 LIMIT 1) IS NOT NULL").arg(sub), {p, end}};
        c.joined = QString("EXISTS (%1)").arg(sub);
        c.sources.push_back([=, this](qint64 below, int n) {
            return Sql{QString("SELECT o.\"Cod_Ordem\" FROM \"%1\" p JOIN \"TbCliente\" c ON "
                               "c.\"Codigo_Cliente\" = p.\"Codigo_Cliente\" JOIN "
                               "\"TBL_Ordem_Servico\" o ON o.\"Cod_Cliente\" = c.\"Razao_Social\" "
                               "WHERE p.\"Palavra\" >= %2 AND p.\"Palavra\" < %2 AND "
                               "o.\"Cod_Ordem\" < %3 %4")
                           .arg(words, text(), integer())
                           .arg(limitOf(n)),
                       {p, end, number(below)}};
        });
        return c;
    }

    // Any of the conditions.
    static Condition either(const std::vector<Condition>& any)
    {
        Condition c;
        c.guess = 0;
        for (const Condition& a : any)
            c.guess = std::max(c.guess, a.guess);
        QStringList parts, joined;
        for (const Condition& a : any) {
            parts << a.sql.text;
            joined << (a.joined.isEmpty() ? a.sql.text : a.joined);
            c.sql.values += a.sql.values;
            c.sources.insert(c.sources.end(), a.sources.begin(), a.sources.end());
            c.numbers.insert(c.numbers.end(), a.numbers.begin(), a.numbers.end());
        }
        c.sql.text = '(' + parts.join(QStringLiteral(" OR ")) + ')';
        c.joined = '(' + joined.join(QStringLiteral(" OR ")) + ')';
        return c;
    }

    Condition orderNumber(qint64 n)
    {
        Condition c;
        c.sql = {QString("o.\"Cod_Ordem\" = %1").arg(integer()), {number(n)}};
        c.numbers.push_back(n);
        return c;
    }

    // A condition on the orders' own columns, read through one of their indexes.
    Condition ordersIndexed(const QString& where, const QVariantList& values)
    {
        Condition c;
        c.guess = 5;
        c.sql = {where.arg(QStringLiteral("o.")), values};
        c.sources.push_back([=, this](qint64 below, int n) {
            return Sql{QString("SELECT o.\"Cod_Ordem\" FROM \"TBL_Ordem_Servico\" o WHERE %1 AND "
                               "o.\"Cod_Ordem\" < %2 %3")
                           .arg(where.arg(QStringLiteral("o.")), integer())
                           .arg(limitOf(n)),
                       values + QVariantList{number(below)}};
        });
        return c;
    }

    // Orders whose current stage is `stage`.
    Condition stageIs(const QString& stage)
    {
        Condition c;
        c.guess = 5;
        c.sql = {QString("a.\"Etapa\" = %1").arg(text()), {stage}};
        c.sources.push_back([=, this](qint64 below, int n) {
            return Sql{QString("SELECT \"Cod_Ordem\" FROM \"TBL_Etapa_Atual\" WHERE \"Etapa\" = "
                               "%1 AND \"Cod_Ordem\" < %2 %3")
                           .arg(text(), integer())
                           .arg(limitOf(n)),
                       {stage, number(below)}};
        });
        return c;
    }

    // A condition no index of its own helps with.
    static Condition plain(const QString& sql, const QVariantList& values)
    {
        Condition c;
        c.sql = {sql, values};
        return c;
    }

private:
    Connection& m_c;
};

bool allDigits(const QString& s)
{
    return !s.isEmpty() &&
           std::all_of(s.begin(), s.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
}

bool digitsAndPunctuation(const QString& s)
{
    static const QString punctuation = QStringLiteral(".-/()");
    bool digit = false;
    for (const QChar ch : s) {
        if (ch >= u'0' && ch <= u'9')
            digit = true;
        else if (!punctuation.contains(ch))
            return false;
    }
    return digit;
}

std::vector<Condition> conditionsOf(Builder& b, const OrderQuery& q)
{
    std::vector<Condition> out;
    const QStringList pieces = q.text.simplified().split(u' ', Qt::SkipEmptyParts);
    bool letters = false;
    for (const QString& p : pieces)
        for (const QString& w : primaryWords(p))
            if (!allDigits(w))
                letters = true;
    for (const QString& piece : pieces) {
        if (allDigits(piece) && piece.size() <= 9) {
            std::vector<Condition> any{b.orderNumber(piece.toLongLong())};
            if (piece.size() >= 7)
                any.push_back(b.clientDigits(piece));
            // A serial number of digits only is a word of the order's intake.
            if (letters || piece.size() >= 7)
                any.push_back(b.word(piece));
            out.push_back(any.size() == 1 ? any.front() : Builder::either(any));
        } else if (digitsAndPunctuation(piece) || allDigits(piece)) {
            // An IMEI, or a serial typed with its dashes, as well as a client's number.
            const QString digits = searchwords::digitsOf(piece);
            out.push_back(Builder::either({b.clientDigits(digits), b.word(digits)}));
        } else {
            for (const QString& w : primaryWords(piece))
                out.push_back(b.word(w));
        }
    }
    if (!q.client.isEmpty())
        out.push_back(
            b.ordersIndexed(QString("%1\"Cod_Cliente\" = %2").arg("%1", b.text()), {q.client}));
    if (q.from || q.to) {
        const bool payment = q.dateKind == DateKind::Payment;
        const QString col =
            payment ? QStringLiteral("Data_Retirada") : QStringLiteral("Data_Entrada");
        QStringList parts;
        QVariantList values;
        if (q.from) {
            parts << QString("%1\"%2\" >= %3").arg("%1", col, b.date());
            values << b.dateValue(*q.from);
        }
        if (q.to) {
            parts << QString("%1\"%2\" < %3").arg("%1", col, b.date());
            values << b.dateValue(q.to->addDays(1));
        }
        out.push_back(b.ordersIndexed(parts.join(QStringLiteral(" AND ")), values));
        if (payment)
            out.push_back(Builder::plain(QString("o.\"Confirma\" = %1").arg(b.boolean()),
                                         {b.boolValue(true)}));
    }
    if (q.stage)
        out.push_back(b.stageIs(stageText(*q.stage)));
    const QString cancelled = stageText(Stage::Cancelado);
    switch (q.status) {
    case OrderStatus::All:
        break;
    case OrderStatus::Open: {
        Condition c = b.ordersIndexed(QString("%1\"Confirma\" = %2").arg("%1", b.boolean()),
                                      {b.boolValue(false)});
        c.sql.text += QString(" AND (a.\"Etapa\" IS NULL OR a.\"Etapa\" <> %1)").arg(b.text());
        c.sql.values << cancelled;
        out.push_back(c);
        break;
    }
    case OrderStatus::Closed:
        out.push_back(
            Builder::plain(QString("o.\"Confirma\" = %1").arg(b.boolean()), {b.boolValue(true)}));
        break;
    case OrderStatus::Cancelled:
        out.push_back(b.stageIs(cancelled));
        break;
    }
    return out;
}

QString firstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n')
            return text.left(i);
    return text;
}

class Search
{
public:
    Search(Connection& c, const OrderQuery& q, int limit)
        : m_c(c), m_b(c), m_conditions(conditionsOf(m_b, q)), m_limit(limit)
    {}

    std::vector<OrderRow> run(qint64 below)
    {
        if (m_limit <= 0)
            return {};
        m_top = below > 0 ? below : std::numeric_limits<int>::max();
        // A number typed names its order: nothing to look for.
        for (const Condition& c : m_conditions)
            if (c.sources.empty() && !c.numbers.empty() && fromFewOrders(int(c.numbers.size())))
                return std::move(m_rows);
        if (below <= 0)
            m_top = highestNumber() + 1;
        if (m_conditions.empty()) {
            window(0);
            return std::move(m_rows);
        }
        // An index that gives fewer orders than a first window holds, then the newest orders
        // first: enough when most orders match.
        const qint64 firstWindow = qint64(m_limit) * kFirstWindowPerRow;
        if (fromFewOrders(int(std::min<qint64>(firstWindow, kFewOrders)), 4 * kFewOrders))
            return std::move(m_rows);
        const qint64 first = m_top;
        window(m_top - firstWindow);
        qint64 asked = 0; // the most orders an index was asked for
        while (!done()) {
            // What the windows read so far say: how many more numbers a scan would read.
            const double density = (double(m_rows.size()) + 0.5) / double(first - m_top);
            const qint64 toScan = std::min<qint64>(qint64(double(left()) / density) + 1, m_top);
            // An index that gives fewer orders than that is the cheaper way. It is asked again
            // only when the estimate has grown well past what it was asked for, so the asking
            // costs at most a part of the scan.
            if (toScan > asked * 4 && asked < kManyOrders) {
                asked = std::clamp<qint64>(toScan, kFewOrders, kManyOrders);
                if (fromFewOrders(int(asked)))
                    break;
            }
            window(m_top - std::max<qint64>(toScan + toScan / 2, kLeastWindow));
        }
        return std::move(m_rows);
    }

    // The orders of these numbers that every condition takes, newest first.
    std::vector<OrderRow> among(const std::vector<int>& numbers)
    {
        constexpr size_t kPerStatement = 500;
        for (size_t from = 0; from < numbers.size(); from += kPerStatement) {
            Sql sql = select();
            QStringList marks;
            for (size_t i = from; i < numbers.size() && i < from + kPerStatement; ++i) {
                marks << m_b.integer();
                sql.values << m_b.number(numbers[i]);
            }
            sql.text += QString("o.\"Cod_Ordem\" IN (%1)").arg(marks.join(QStringLiteral(", ")));
            sql += conditions();
            sql.text += QStringLiteral(" ORDER BY o.\"Cod_Ordem\" DESC");
            readRows(sql);
        }
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const OrderRow& a, const OrderRow& b) { return a.number > b.number; });
        return std::move(m_rows);
    }

private:
    bool done() const { return int(m_rows.size()) >= m_limit || m_top <= 1; }

    qint64 highestNumber()
    {
        Rows r = m_c.select(QStringLiteral("SELECT max(\"Cod_Ordem\") FROM \"TBL_Ordem_Servico\""));
        return r.next() ? r.value(0).toLongLong() : 0;
    }

    Sql select() const
    {
        return {QStringLiteral(
                    "SELECT o.\"Cod_Ordem\", o.\"Data_Entrada\", o.\"Cod_Cliente\", "
                    "o.\"Desc_Equip\", a.\"Etapa\", o.\"Valor_Nota_1\", o.\"Data_Retirada\", "
                    "o.\"Confirma\" FROM \"TBL_Ordem_Servico\" o LEFT JOIN \"TBL_Etapa_Atual\" a "
                    "ON a.\"Cod_Ordem\" = o.\"Cod_Ordem\" WHERE "),
                {}};
    }

    // Every condition, as probes of each order (`joined`: as joins where they can be).
    Sql conditions(bool joined = false) const
    {
        Sql s;
        for (const Condition& c : m_conditions) {
            s.text +=
                QStringLiteral(" AND ") + (joined && !c.joined.isEmpty() ? c.joined : c.sql.text);
            s.values += c.sql.values;
        }
        return s;
    }

    void readRows(const Sql& sql)
    {
        using T = ColumnType;
        m_c.read(sql.text, sql.values, [&](const EngineRow& r) {
            const auto value = [&](int i, T t) { return cells::toVariant(r.cell(i, t), t); };
            OrderRow row;
            row.number = value(0, T::Counter).toInt();
            row.entry = value(1, T::DateTime).toDateTime().date();
            row.client = value(2, T::Text).toString();
            row.equipment = firstLine(value(3, T::Memo).toString());
            row.stage = value(4, T::Text).toString();
            const QVariant total = value(5, T::Currency);
            row.total = total.isValid() ? Money::fromUnits(total.toLongLong()) : Money();
            row.paidFlag = value(7, T::Boolean).toBool();
            const QVariant paid = value(6, T::DateTime);
            if (row.paidFlag && paid.isValid())
                row.paid = paid.toDateTime().date();
            m_rows.push_back(std::move(row));
            return true;
        });
    }

    int left() const { return m_limit - int(m_rows.size()); }

    // The orders numbered from `from` (at least 1) to below the top, newest first, checked as
    // they come; the top moves down to `from`.
    void window(qint64 from)
    {
        from = std::max<qint64>(from, 1);
        Sql sql = select();
        sql.text += QString("o.\"Cod_Ordem\" < %1 AND o.\"Cod_Ordem\" >= %1").arg(m_b.integer());
        sql.values << m_b.number(m_top) << m_b.number(from);
        sql += conditions();
        sql.text += QString(" ORDER BY o.\"Cod_Ordem\" DESC LIMIT %1").arg(left());
        readRows(sql);
        m_top = from;
    }

    // When some condition's index gives at most `most` orders below the top, every order of
    // the page is among them: they are read from it, newest first, checked against the other
    // conditions in the same statement, and the page ends there. The indexes are counted
    // first (a count reads only the index), those likely to give fewer orders first, each
    // then only up to the fewest found so far.
    bool fromFewOrders(int most, int mostIfLikelyFew = 0)
    {
        std::vector<const Condition*> order;
        for (const Condition& c : m_conditions)
            if (!c.sources.empty() || !c.numbers.empty())
                order.push_back(&c);
        std::stable_sort(order.begin(), order.end(), [](const Condition* a, const Condition* b) {
            return a->guess < b->guess;
        });
        const Condition* fewest = nullptr;
        // The conditions likely to give few orders (digits, a number) are asked for more.
        qint64 cap = std::max(most, mostIfLikelyFew);
        for (const Condition* c : order) {
            if (c->guess > 0 && !fewest)
                cap = most;
            qint64 count = 0;
            for (qint64 n : c->numbers)
                count += n < m_top ? 1 : 0;
            for (const Source& s : c->sources) {
                if (count > cap)
                    break;
                const Sql sql = s(m_top, int(cap + 1 - count));
                Rows r = m_c.select("SELECT count(*) FROM (" + sql.text + ") n", sql.values);
                count += r.next() ? r.value(0).toLongLong() : 0;
            }
            if (count <= cap) {
                fewest = c;
                cap = count - 1;
                if (cap < 0)
                    break;
            }
        }
        if (!fewest)
            return false;
        // The orders it gives, as one list: its numbers, then what each of its indexes reads.
        Sql among;
        QStringList parts;
        for (qint64 n : fewest->numbers) {
            parts << QString("SELECT %1").arg(m_b.integer());
            among.values << m_b.number(n);
        }
        // Without a limit: a subquery with one is read whole by PostgreSQL before the join.
        for (const Source& s : fewest->sources) {
            const Sql sql = s(m_top, 0);
            parts << sql.text;
            among.values += sql.values;
        }
        Sql sql = select();
        sql.text += QString("o.\"Cod_Ordem\" IN (%1) AND o.\"Cod_Ordem\" < %2")
                        .arg(parts.join(QStringLiteral(" UNION ALL ")), m_b.integer());
        sql.values += among.values;
        sql.values << m_b.number(m_top);
        sql += conditions(true);
        sql.text += QString(" ORDER BY o.\"Cod_Ordem\" DESC LIMIT %1").arg(left());
        readRows(sql);
        m_top = 1;
        return true;
    }

    Connection& m_c;
    Builder m_b;
    std::vector<Condition> m_conditions;
    int m_limit;
    qint64 m_top = 0; // orders below this number are still to be read
    std::vector<OrderRow> m_rows;
};

} // namespace

OrderSearch::OrderSearch(Connection& connection) : m_conn(connection) {}

std::vector<OrderRow> OrderSearch::page(const OrderQuery& query, int belowNumber, int limit)
{
    return Search(m_conn, query, limit).run(belowNumber);
}

std::vector<OrderRow> OrderSearch::rows(const OrderQuery& query, const std::vector<int>& numbers)
{
    if (numbers.empty())
        return {};
    return Search(m_conn, query, int(numbers.size())).among(numbers);
}

std::vector<std::pair<Stage, int>> OrderSearch::stageCounts()
{
    const QString placeholder = m_conn.placeholder(column("Cod_Cliente"));
    std::vector<std::pair<Stage, int>> out;
    QStringList marks;
    QVariantList values;
    for (Stage s : allStages()) {
        if (s == Stage::Entregue || s == Stage::Cancelado)
            continue;
        out.emplace_back(s, 0);
        marks << placeholder;
        values << stageText(s);
    }
    // Each stage is a range of the index by stage: the delivered orders are never read.
    Rows r = m_conn.select(QString("SELECT \"Etapa\", count(*) FROM \"TBL_Etapa_Atual\" WHERE "
                                   "\"Etapa\" IN (%1) GROUP BY \"Etapa\"")
                               .arg(marks.join(QStringLiteral(", "))),
                           values);
    while (r.next()) {
        const std::optional<Stage> s = stageFromText(r.value(0).toString());
        for (auto& [stage, count] : out)
            if (s && stage == *s)
                count = int(r.value(1).toLongLong());
    }
    return out;
}

} // namespace varko
