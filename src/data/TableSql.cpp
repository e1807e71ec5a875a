/*
 * Builds the SQL text of one table's statements together with the values for their placeholders,
 * and runs none of it. The SELECT builders make only what follows the select list and pass it to
 * selectFrom, so their rows come back with the same columns in the same order. Values are bound by
 * position: each method adds a value for every placeholder, in the order the placeholders stand in
 * the finished text. How a placeholder is spelled and a value converted is asked of the
 * connection, column by column.
 */
#include "data/TableSql.h"

#include <QStringList>

#include "data/Connection.h"

namespace varko {

namespace {

QString quoted(const QString& name)
{
    return '"' + name + '"';
}

} // namespace

QString TableSql::selectList() const
{
    QStringList cols;
    // The read columns are positions in the table's definition, and their order here is the order
    // of the answered fields.
    for (int c : m_readColumns)
        cols << quoted(m_def.columns[size_t(c)].name);
    return cols.join(", ");
}

QString TableSql::whereClause(const std::vector<ColumnValue>& where, QVariantList& params) const
{
    QStringList terms;
    for (const ColumnValue& t : where) {
        const ColumnDef& d = m_def.columns[size_t(t.column)];
        // The test is a plain equality, so a value bound as null matches no row; update uses
        // nullSafeEquals where nulls must match.
        terms << quoted(d.name) + " = " + m_conn.placeholder(d);
        params << m_conn.bindValue(d, t.value);
    }
    // The empty answer tells callers that add a condition whether it starts with WHERE or AND.
    return terms.isEmpty() ? QString() : " WHERE " + terms.join(" AND ");
}

// `tail` follows the select list: " FROM ...".
Statement TableSql::selectFrom(const QString& tail, QVariantList params) const
{
    return {"SELECT " + selectList() + tail, std::move(params)};
}

Statement TableSql::select(const std::vector<ColumnValue>& where) const
{
    QVariantList params;
    // Done in a statement of its own because it fills `params`, which the next line moves away;
    // arguments of one call have no fixed order between them.
    const QString clause = whereClause(where, params);
    return selectFrom(QString(" FROM %1%2").arg(quoted(m_def.name), clause), std::move(params));
}

// Reads a table in windows: the caller passes the last key it got as `after`. With limit 200 and
// after 450 the text asks for keys above 450, in key order, LIMIT 200. Starting from a key rather
// than a row count keeps the next window in place when earlier rows are added or deleted. Without
// a limit above zero, `after` is ignored and every matching row is answered.
Statement TableSql::selectInKeyOrder(const std::vector<ColumnValue>& where,
                                     std::optional<qint64> after, int limit) const
{
    QVariantList params;
    QString clause = whereClause(where, params);
    QString window;
    const ColumnDef& k = m_def.key();
    if (limit > 0) {
        if (after) {
            clause += QString(clause.isEmpty() ? " WHERE " : " AND ") + quoted(k.name) + " > " +
                      m_conn.placeholder(k);
            // The key's test ends the clause, so its value follows those of `where`.
            params << m_conn.bindValue(k, QVariant(*after));
        }
        window = QString(" LIMIT %1").arg(limit);
    }
    // The arg call with several texts replaces all the marks in one pass, so a "%1" inside a name
    // or clause is not taken for a mark.
    return selectFrom(
        QString(" FROM %1%2 ORDER BY %3%4").arg(quoted(m_def.name), clause, quoted(k.name), window),
        std::move(params));
}

// The list must hold at least one key, since standard SQL takes no empty IN (), and its size is
// not checked here. A key without a row answers nothing and a repeated key answers its row once,
// so the rows have to be matched by their key, not by position.
Statement TableSql::selectKeys(const std::vector<QVariant>& keys) const
{
    const ColumnDef& k = m_def.key();
    QStringList marks;
    QVariantList params;
    for (const QVariant& key : keys) {
        marks << m_conn.placeholder(k);
        params << m_conn.bindValue(k, key);
    }
    return selectFrom(QString(" FROM %1 WHERE %2 IN (%3)")
                          .arg(quoted(m_def.name), quoted(k.name), marks.join(", ")),
                      std::move(params));
}

Statement TableSql::selectKeys(const std::vector<QVariant>& keys,
                               const std::vector<ColumnValue>& where) const
{
    QVariantList params;
    QString clause = whereClause(where, params);
    const ColumnDef& k = m_def.key();
    QStringList marks;
    for (const QVariant& key : keys) {
        marks << m_conn.placeholder(k);
        params << m_conn.bindValue(k, key);
    }
    // The IN list comes after the `where` terms, as its values do: one term and keys 7 and 9 bind
    // the term's value, 7, 9.
    clause += QString(clause.isEmpty() ? " WHERE " : " AND ") +
              QString("%1 IN (%2)").arg(quoted(k.name), marks.join(", "));
    return selectFrom(QString(" FROM %1%2").arg(quoted(m_def.name), clause), std::move(params));
}

Statement TableSql::insert(const std::vector<int>& columns, const std::vector<QVariant>& row) const
{
    QStringList cols, marks;
    QVariantList params;
    // `columns` holds schema positions that index `row` directly; a column left out gets the
    // database's default.
    for (int c : columns) {
        const ColumnDef& d = m_def.columns[size_t(c)];
        cols << quoted(d.name);
        marks << m_conn.placeholder(d);
        params << m_conn.bindValue(d, row[size_t(c)]);
    }
    const QString key = quoted(m_def.key().name);
    // With no column to write, an empty column list would not be valid SQL, so DEFAULT VALUES
    // makes the row.
    QString sql =
        cols.isEmpty()
            ? QString("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(quoted(m_def.name), key)
            : QString("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                  .arg(quoted(m_def.name), cols.join(", "), marks.join(", "), key);
    return {std::move(sql), std::move(params)};
}

// The check against `original` is part of the WHERE, so comparing and writing are one statement; a
// row that differs is simply not reached, and the caller learns it from the affected count.
// `written` must not be empty, or SET would have nothing after it.
Statement TableSql::update(const QVariant& key, const std::vector<int>& written,
                           const std::vector<QVariant>& row, const std::vector<int>& expected,
                           const std::vector<QVariant>& original) const
{
    QStringList sets, checks;
    QVariantList params, checkParams;
    for (int c : written) {
        const ColumnDef& d = m_def.columns[size_t(c)];
        sets << quoted(d.name) + " = " + m_conn.placeholder(d);
        params << m_conn.bindValue(d, row[size_t(c)]);
    }
    for (int c : expected) {
        const ColumnDef& d = m_def.columns[size_t(c)];
        // A column that was null when read must still match while it is null, which a plain
        // equality would not do.
        checks << m_conn.nullSafeEquals(d);
        checkParams << m_conn.bindValue(d, original[size_t(c)]);
    }
    const ColumnDef& k = m_def.key();
    QString sql =
        QString("UPDATE %1 SET %2 WHERE %3 = %4")
            .arg(quoted(m_def.name), sets.join(", "), quoted(k.name), m_conn.placeholder(k));
    if (!checks.isEmpty())
        sql += " AND " + checks.join(" AND ");
    // The order follows the text: SET values, key, then checks. Writing columns 2 and 3 while
    // expecting 2 binds new 2, new 3, the key, old 2.
    params << m_conn.bindValue(k, key);
    params << checkParams;
    return {std::move(sql), std::move(params)};
}

// Tests the key alone, so the row is deleted even if its values changed since it was read.
Statement TableSql::remove(const QVariant& key) const
{
    const ColumnDef& k = m_def.key();
    return {QString("DELETE FROM %1 WHERE %2 = %3")
                .arg(quoted(m_def.name), quoted(k.name), m_conn.placeholder(k)),
            {m_conn.bindValue(k, key)}};
}

} // namespace varko
