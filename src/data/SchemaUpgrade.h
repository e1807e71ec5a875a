// A database's version of the structure: reading it, refusing a database that a newer program
// wrote (this one never writes a structure it does not know), and bringing an older one up to
// the current version (SchemaVersions.h) in one transaction.
#pragma once

#include <QString>
#include <functional>

#include "data/Connection.h"

namespace varko::schema {

// What a refusal ends with when nothing was done to the database.
inline const QString kNothingChanged = QStringLiteral("Nada foi alterado no banco de dados.");

// The version of the database on `c`: what its version table says; 1 when it has the five
// tables and no version table; 0 when it has neither (it is empty, or not a VARKO database).
// Throws DatabaseError, ending with `nothingDone`, when the version table does not hold one
// version.
int storedVersion(Connection& c, const QString& nothingDone = kNothingChanged);

// Throws DatabaseError, ending with `nothingDone`, when a newer program wrote the database.
void refuseNewer(Connection& c, const QString& nothingDone = kNothingChanged);

struct Upgrade
{
    int from = 0;   // the version found
    int to = 0;     // the version the database has now
    QString backup; // the copy made before the upgrade, if any
    bool upgraded() const { return from < to; }
};

// Called inside the upgrade's transaction, once the write lock is held and before anything is
// written, with the version found; answers the copy it made of the database (empty: none).
// What it throws stops the upgrade.
using BeforeUpgrade = std::function<QString(int from)>;

// Brings a database older than the program up to the current version: in one transaction,
// which takes the write lock and reads the version again inside it, so that of several copies
// of the program starting at once on an old database one upgrades it and the others find it
// done. A database of the current version is only read. Inside a transaction of the caller's
// it joins it. Throws DatabaseError, and then nothing is written: for a newer database, one
// without the five tables, or a statement that fails.
Upgrade upgrade(Connection& c, const BeforeUpgrade& before = {});

} // namespace varko::schema
