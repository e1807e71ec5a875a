/*
 * Finds which structure version a database holds and runs the steps that an older one lacks. The
 * version read from the database is compared with the last entry of the versions list, which is
 * the newest this program knows. An upgrade checks the version, locks, checks again, lets the
 * caller make a copy, runs the missing versions and stamps the new number before the commit. A
 * refusal is thrown as a DatabaseError whose last sentence tells the user what was left undone.
 */
#include "data/SchemaUpgrade.h"

#include <QLoggingCategory>

#include "data/DatabaseError.h"
#include "data/SchemaVersions.h"

Q_LOGGING_CATEGORY(lcSchema, "varko.data.schema")

namespace varko::schema {

namespace {

bool has(const QStringList& names, const QString& table)
{
    return names.contains(table, Qt::CaseInsensitive);
}

// Until the transaction ends, no other copy of the program writes into the five tables or
// upgrades the database (two upgrades cannot hold the lock at once); others may go on reading.
void takeWriteLock(Connection& c)
{
    QStringList names;
    for (const TableDef& t : tables())
        names << t.name;
    c.lockTables(names);
}

QString newerText(Connection& c, int version, const QString& nothingDone)
{
    // One arg() call with all four texts fills the places in a single pass, so a "%2" inside the
    // display name stays as it is.
    return QString("O banco de dados %1 foi gravado por uma versão mais nova do VARKO (estrutura "
                   "versão %2; este programa conhece até a versão %3). Instale neste computador "
                   "a versão mais nova do VARKO para usá-lo. %4")
        .arg(c.displayName(), QString::number(version), QString::number(currentVersion()),
             nothingDone);
}

// The version found, refused when the program cannot write it.
int checkedVersion(Connection& c)
{
    const int version = storedVersion(c);
    if (version > currentVersion())
        throw DatabaseError(newerText(c, version, kNothingChanged));
    if (version == 0)
        throw DatabaseError(QString("O banco de dados %1 não é um banco de dados do VARKO. %2")
                                .arg(c.displayName(), kNothingChanged));
    return version;
}

} // namespace

int storedVersion(Connection& c, const QString& nothingDone)
{
    const QStringList names = c.tableNames();
    if (!has(names, kVersionTable)) {
        // One absent table of the five is enough for 0, which an upgrade then refuses.
        for (const TableDef& t : tables())
            if (!has(names, t.name))
                return 0;
        return 1;
    }
    QList<QVariant> rows;
    {
        auto q = c.select(QString("SELECT \"%1\" FROM \"%2\"").arg(kVersionColumn, kVersionTable));
        while (q.next())
            rows << q.value(0);
    }
    bool number = false;
    // With no row or several, `number` stays false, so the test below throws just as for a value
    // that is not a number.
    const int version = rows.size() == 1 ? rows.first().toInt(&number) : 0;
    if (!number || version < 1)
        throw DatabaseError(QString("Não foi possível saber a versão da estrutura do banco de "
                                    "dados %1: a tabela %2 deve guardar um só registro, com o "
                                    "número da versão. %3")
                                .arg(c.displayName(), kVersionTable, nothingDone));
    return version;
}

void refuseNewer(Connection& c, const QString& nothingDone)
{
    // Versions 0 and older ones pass here; only checkedVersion also refuses 0.
    const int version = storedVersion(c, nothingDone);
    if (version > currentVersion())
        throw DatabaseError(newerText(c, version, nothingDone));
}

Upgrade upgrade(Connection& c, const BeforeUpgrade& before)
{
    Upgrade up;
    up.from = up.to = checkedVersion(c);
    if (up.from == currentVersion())
        return up;

    Transaction tx(c);
    takeWriteLock(c);
    // Another copy may have upgraded it meanwhile.
    up.from = up.to = checkedVersion(c);
    if (up.from == currentVersion()) {
        tx.commit(); // nothing written; a transaction of the caller's goes on
        return up;
    }
    if (before)
        up.backup = before(up.from);
    // The list runs in ascending order: from version 5, the steps 6, 7, 8 and later run.
    for (const Version& v : versions())
        if (v.number > up.from) {
            for (const QString& sql : v.statements(c.engine()))
                c.exec(sql);
            // The fill writes into tables its own version's statements have just made, so it
            // follows them.
            if (v.fill)
                v.fill(c);
        }
    // A version 1 database has its version table by now, made by step 2 above.
    for (const QString& sql : stampStatements(currentVersion()))
        c.exec(sql);
    tx.commit();
    up.to = currentVersion();
    qCInfo(lcSchema).noquote() << "database" << c.displayName() << "upgraded from version"
                               << up.from << "to" << up.to
                               << (up.backup.isEmpty() ? QString()
                                                       : "after a copy to " + up.backup);
    return up;
}

} // namespace varko::schema
