/*
 * Keeps the search words of orders and clients in step with the rows they come from. After a
 * single write, rowWritten picks the source table's Source and rewrite replaces that one row's
 * words; fillAll instead walks whole tables in lots and inserts everything. Both paths take their
 * words from the same pure functions, orderWords and clientWords, so a row gets the same words
 * either way. An order also carries the words of its intake, which are merged in after its own.
 */
#include "data/SearchWords.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include "data/Collation.h"
#include "data/Connection.h"
#include "data/Intake.h"
#include "data/StoredCell.h"

namespace varko::searchwords {

namespace {

const QString kOrders = QStringLiteral("TBL_Ordem_Servico");
const QString kClients = QStringLiteral("TbCliente");

// Rows of the five tables are read for the words in lots of this many, by key.
constexpr int kLot = 20000;

// Cuts before testing for duplicates, so two long words that differ only after the cut become one
// entry. `seen` must already hold whatever `out` holds, or a repeat gets through.
void addOnce(QStringList& out, QSet<QString>& seen, const QString& word)
{
    if (word.isEmpty())
        return;
    const QString w = cut(word);
    if (!seen.contains(w)) {
        seen.insert(w);
        out << w;
    }
}

// `column` counts within the SELECT list, not the table, and `type` has to be that column's type
// there.
QString text(const EngineRow& r, int column, ColumnType type)
{
    return cells::toVariant(r.cell(column, type), type).toString();
}

// Ties a source table to its words table. `columns` and `wordsOf` must change together, since
// wordsOf reads the cells by position, the first text being cell 1. The references need objects
// that outlive the Source, which the file constants and the function statics are.
struct Source
{
    const QString& table;
    const TableDef& words;
    const char* columns; // the key first, then the texts the words come from
    QStringList (*wordsOf)(const EngineRow&);
};

QStringList wordsOfOrder(const EngineRow& r)
{
    return orderWords(text(r, 1, ColumnType::Text), text(r, 2, ColumnType::Memo),
                      text(r, 3, ColumnType::Memo));
}

QStringList wordsOfClient(const EngineRow& r)
{
    return clientWords(text(r, 1, ColumnType::Text), text(r, 2, ColumnType::Text),
                       text(r, 3, ColumnType::Text));
}

// The one static object also serves as an identity: rewrite and fill compare addresses with it to
// know that they handle orders, so a copy of it would lose the intake words.
const Source& orderSource()
{
    static const Source s{kOrders, orderWordsTable(),
                          "\"Cod_Ordem\", \"Cod_Cliente\", \"Desc_Equip\", \"Desc_Prob\"",
                          wordsOfOrder};
    return s;
}

const Source& clientSource()
{
    static const Source s{kClients, clientWordsTable(),
                          "\"Codigo_Cliente\", \"CPF\", \"CGC\", \"Fone\"", wordsOfClient};
    return s;
}

// Whether any of `columns` is one the words come from.
bool touches(const TableDef& table, const std::vector<int>& columns, const QStringList& sources)
{
    // An empty list stands for a write of the whole row, so it counts as touching the texts.
    // Indexes outside the table's columns are passed over below.
    if (columns.empty())
        return true;
    for (int c : columns)
        if (c >= 0 && size_t(c) < table.columns.size() &&
            sources.contains(table.columns[size_t(c)].name, Qt::CaseInsensitive))
            return true;
    return false;
}

const Source& orderSource();

// An order's words with those of its intake, each once.
void addIntakeWords(QStringList& words, const QStringList& more)
{
    if (more.isEmpty())
        return;
    // The order's own words are already cut, so they can seed the set as they are; an intake word
    // equal to one of them is not added again.
    QSet<QString> seen(words.begin(), words.end());
    for (const QString& w : more)
        addOnce(words, seen, w);
}

// The intake words of the orders of a lot (keys above `after`, up to `last`), by order.
void addIntakeWordsOfLot(Connection& c, std::vector<std::pair<qint64, QStringList>>& lot,
                         qint64 after)
{
    const TableDef& def = intake::intakeTable();
    if (lot.empty() || !c.tableNames().contains(def.name, Qt::CaseInsensitive))
        return;
    const ColumnDef& key = def.key();
    QHash<qint64, QStringList> found;
    // Reads the lot's intakes with one query instead of one per order. The lot is in ascending key
    // order, so its last entry gives the upper bound. The same placeholder text stands in the
    // query twice, hence the two bound values.
    c.read(QString("SELECT \"Cod_Ordem\", \"Marca\", \"Modelo\", \"Serie\" FROM \"%1\" WHERE "
                   "\"Cod_Ordem\" > %2 AND \"Cod_Ordem\" <= %2")
               .arg(def.name, c.placeholder(key)),
           {c.bindValue(key, after), c.bindValue(key, lot.back().first)}, [&](const EngineRow& r) {
               found[r.value(0).toLongLong()] =
                   intake::intakeWords(text(r, 1, ColumnType::Text), text(r, 2, ColumnType::Text),
                                       text(r, 3, ColumnType::Text));
               return true;
           });
    for (auto& [order, words] : lot)
        if (const auto it = found.constFind(order); it != found.cend())
            addIntakeWords(words, *it);
}

void rewrite(Connection& c, const Source& s, const QVariant& key)
{
    // A database of a version before the words has none to keep: the upgrade that adds them
    // fills them from what is stored then.
    if (!c.tableNames().contains(s.words.name, Qt::CaseInsensitive))
        return;
    // The key column's name is used for both the words table and the source table, so the two must
    // name it alike.
    const ColumnDef& keyColumn = s.words.columns[1];
    const QString keyName = keyColumn.name;
    // The old words go first, so that a word no longer in the texts stops finding the row. Delete
    // and inserts belong in one transaction: a failure between them would otherwise leave the row
    // without words.
    c.write(QString("DELETE FROM \"%1\" WHERE \"%2\" = %3")
                .arg(s.words.name, keyName, c.placeholder(keyColumn)),
            {c.bindValue(keyColumn, key)});
    QStringList words;
    c.read(QString("SELECT %1 FROM \"%2\" WHERE \"%3\" = %4")
               .arg(QString::fromLatin1(s.columns), s.table, keyName, c.placeholder(keyColumn)),
           {c.bindValue(keyColumn, key)}, [&](const EngineRow& r) {
               words = s.wordsOf(r);
               return false;
           });
    if (&s == &orderSource())
        addIntakeWords(words, intake::intakeWordsOf(c, key.toInt()));
    const ColumnDef& word = s.words.columns[0];
    const QString insert =
        QString("INSERT INTO \"%1\" (\"%2\", \"%3\") VALUES (%4, %5)")
            .arg(s.words.name, word.name, keyName, c.placeholder(word), c.placeholder(keyColumn));
    for (const QString& w : words)
        c.write(insert, {c.bindValue(word, w), c.bindValue(keyColumn, key)});
}

// Inserts without deleting, so a second run over filled tables would repeat every word. Each lot
// starts after the last key of the one before, which spares the engine from stepping over rows
// already done, as an offset would.
void fill(Connection& c, const Source& s)
{
    const ColumnDef& keyColumn = s.words.columns[1];
    const QString select =
        QString("SELECT %1 FROM \"%2\" WHERE \"%3\" > %4 ORDER BY \"%3\" LIMIT %5")
            .arg(QString::fromLatin1(s.columns), s.table, keyColumn.name, c.placeholder(keyColumn))
            .arg(kLot);
    // Below zero, so that a row with key 0 is still read.
    qint64 after = -1;
    for (;;) {
        // Read a lot first: a server's connection takes no rows while it sends a result.
        std::vector<std::pair<qint64, QStringList>> lot;
        c.read(select, {c.bindValue(keyColumn, after)}, [&](const EngineRow& r) {
            lot.emplace_back(r.value(0).toLongLong(), s.wordsOf(r));
            return true;
        });
        if (lot.empty())
            return;
        // Must come before `after` moves on: it is still the lot's lower bound here.
        if (&s == &orderSource())
            addIntakeWordsOfLot(c, lot, after);
        after = lot.back().first;
        c.insertAll(s.words, [&](const RowSink& put) {
            std::vector<QVariant> row(2);
            for (const auto& [key, words] : lot) {
                row[1] = int(key);
                for (const QString& w : words) {
                    row[0] = w;
                    put(row);
                }
            }
        });
        // A short lot is the last one. With 45000 rows the lots are 20000, 20000 and 5000; with
        // exactly 40000, a third, empty read ends the loop above.
        if (int(lot.size()) < kLot)
            return;
    }
}

} // namespace

// The column order matters: rewrite and fill take column 0 as the word and column 1 as the key.
const TableDef& orderWordsTable()
{
    static const TableDef t{QStringLiteral("TBL_Palavra_Ordem"),
                            {{QStringLiteral("Palavra"), ColumnType::Text, kMaxWord},
                             {QStringLiteral("Cod_Ordem"), ColumnType::Integer}}};
    return t;
}

const TableDef& clientWordsTable()
{
    static const TableDef t{QStringLiteral("TBL_Palavra_Cliente"),
                            {{QStringLiteral("Palavra"), ColumnType::Text, kMaxWord},
                             {QStringLiteral("Codigo_Cliente"), ColumnType::Integer}}};
    return t;
}

QString cut(const QString& word)
{
    if (word.size() <= kMaxWord)
        return word;
    // Sizes count UTF-16 units. If the 40th unit is the first half of a surrogate pair, the cut
    // falls at 39, since half a pair is not valid text.
    int n = kMaxWord;
    if (word[n - 1].isHighSurrogate())
        --n;
    return word.left(n);
}

QStringList orderWords(const QString& client, const QString& equipment, const QString& problem)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString* t : {&client, &equipment, &problem})
        for (const QString& w : primaryWords(*t))
            addOnce(out, seen, w);
    return out;
}

QString digitsOf(QStringView text)
{
    QString out;
    // Compares with ASCII digits rather than using QChar::isDigit, which also accepts the digits
    // of other scripts.
    for (const QChar ch : text)
        if (ch >= u'0' && ch <= u'9')
            out += ch;
    return out;
}

// Empty fields add nothing, as addOnce drops empty words. "81 93333-4444" gives "81933334444" and
// "933334444"; a plain "3333-4444" gives just "33334444".
QStringList clientWords(const QString& cpf, const QString& cnpj, const QString& phone)
{
    QStringList out;
    QSet<QString> seen;
    addOnce(out, seen, digitsOf(cpf));
    addOnce(out, seen, digitsOf(cnpj));
    const QString all = digitsOf(phone);
    addOnce(out, seen, all);
    // The number without its area code: what follows "(81)", or a number of ten or eleven
    // digits without its first two.
    const int close = phone.indexOf(u')');
    // The parenthesis counts only when digits stand before it; otherwise the number's length
    // decides.
    if (close >= 0 && digitsOf(QStringView(phone).left(close)).size() > 0)
        addOnce(out, seen, digitsOf(QStringView(phone).mid(close + 1)));
    else if (all.size() == 10 || all.size() == 11)
        addOnce(out, seen, all.mid(2));
    return out;
}

QString prefixEnd(const QString& prefix)
{
    // Works on whole code points, because UTF-16 units sort differently from code points above
    // U+FFFF.
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint& last = points.last();
        // Raising the last code point gives the bound: "ab" ends at "ac". A last point already at
        // the maximum cannot be raised, so it is dropped and the one before it is tried.
        if (last < 0x10FFFF) {
            ++last;
            // Surrogates are not characters, so the point after U+D7FF is U+E000.
            if (last >= 0xD800 && last <= 0xDFFF)
                last = 0xE000;
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                                     points.size());
        }
        points.removeLast();
    }
    return QString(QChar(0xFFFF)).repeated(kMaxWord + 1); // no bound: above every word
}

void rowWritten(Connection& c, const TableDef& table, const QVariant& key,
                const std::vector<int>& columns)
{
    if (table.name == kOrders) {
        if (touches(table, columns, {"Cod_Cliente", "Desc_Equip", "Desc_Prob"}))
            rewrite(c, orderSource(), key);
    } else if (table.name == intake::intakeTable().name) {
        // The key is passed on as the order's, and the columns are not looked at: any write of an
        // intake rebuilds the order's words.
        rewrite(c, orderSource(), key);
    } else if (table.name == kClients) {
        if (touches(table, columns, {"CPF", "CGC", "Fone"}))
            rewrite(c, clientSource(), key);
    }
}

void fillAll(Connection& c)
{
    fill(c, orderSource());
    fill(c, clientSource());
}

} // namespace varko::searchwords
