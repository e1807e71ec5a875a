/*
 * Each function runs its SQL on the caller's connection and keeps no state of its own. Writers
 * that may race let the table's conflict rule on "Chave" decide, and learn the outcome from the
 * number of rows affected. A successful claim() hands back the earlier value, which the caller
 * keeps to pass to release() if the claim must be undone.
 */
#include "data/ShopSettings.h"

#include "data/Password.h"

namespace varko::shopsettings {

std::optional<QString> value(Connection& c, const QString& key)
{
    Rows q =
        c.select(QString("SELECT \"Valor\" FROM \"%1\" WHERE \"Chave\" = ?").arg(kTable), {key});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

void setValue(Connection& c, const QString& key, const QString& value)
{
    // One statement: two PCs storing the same key at once leave one row, the last one's.
    c.exec(QString("INSERT INTO \"%1\" (\"Chave\", \"Valor\") VALUES (?, ?) "
                   "ON CONFLICT (\"Chave\") DO UPDATE SET \"Valor\" = excluded.\"Valor\"")
               .arg(kTable),
           {key, value});
}

bool setIfAbsent(Connection& c, const QString& key, const QString& value)
{
    Rows q = c.exec(QString("INSERT INTO \"%1\" (\"Chave\", \"Valor\") VALUES (?, ?) "
                            "ON CONFLICT (\"Chave\") DO NOTHING")
                        .arg(kTable),
                    {key, value});
    // A conflict inserts nothing and counts 0 rows, so the key was already taken.
    return q.numRowsAffected() == 1;
}

std::optional<QString> claim(Connection& c, const QString& key, const QString& value)
{
    Transaction tx(c);
    // Read before the upsert, which would overwrite it. A missing row and an empty text both
    // become empty here.
    const QString before = shopsettings::value(c, key).value_or(QString());
    // A PC that claims the same value at once waits for this one's row and then finds it
    // holds the value: it writes nothing.
    Rows q = c.exec(QString("INSERT INTO \"%1\" (\"Chave\", \"Valor\") VALUES (?, ?) "
                            "ON CONFLICT (\"Chave\") DO UPDATE SET \"Valor\" = excluded.\"Valor\" "
                            "WHERE \"%1\".\"Valor\" <> excluded.\"Valor\"")
                        .arg(kTable),
                    {key, value});
    // With "A" stored, claiming "B" affects one row and returns "A"; claiming "B" again affects
    // none and returns nothing.
    if (q.numRowsAffected() != 1)
        return std::nullopt;
    tx.commit();
    return before;
}

void release(Connection& c, const QString& key, const QString& claimed, const QString& before)
{
    // A row that held an empty text before the claim is therefore deleted, not restored.
    if (before.isEmpty())
        c.exec(QString("DELETE FROM \"%1\" WHERE \"Chave\" = ? AND \"Valor\" = ?").arg(kTable),
               {key, claimed});
    else
        c.exec(QString("UPDATE \"%1\" SET \"Valor\" = ? WHERE \"Chave\" = ? AND \"Valor\" = ?")
                   .arg(kTable),
               {before, key, claimed});
}

QString restrictedPasswordHash(Connection& c)
{
    return value(c, kRestrictedPasswordHash).value_or(QString());
}

bool adoptLocalRestrictedPassword(Connection& c, const QString& localHash)
{
    // The row's presence counts, not its text: even an empty stored value blocks the adoption.
    if (!password::isHash(localHash) || value(c, kRestrictedPasswordHash))
        return false;
    // Another PC may store a hash after the check above; the insert then leaves it alone and gives
    // false.
    return setIfAbsent(c, kRestrictedPasswordHash, localHash);
}

} // namespace varko::shopsettings
