// The shop's own settings, kept in the database so that every PC of the shop shares them
// (table TBL_Configuracao_Loja, one row per key): the restricted area's password hash, and
// the day of the last automatic backup of a server's database.
#pragma once

#include <QString>
#include <optional>

#include "data/Connection.h"

namespace varko::shopsettings {

inline const QString kTable = QStringLiteral("TBL_Configuracao_Loja");
// The restricted area's password, as an Argon2id hash.
inline const QString kRestrictedPasswordHash = QStringLiteral("Security/RestrictedPasswordHash");

// The stored value, or nothing when the key has no row.
std::optional<QString> value(Connection& c, const QString& key);

// Stores the value, in place of any value the key had.
void setValue(Connection& c, const QString& key, const QString& value);

// Stores the value only while the key has none; another PC's value, stored first, stays.
// True when this one was stored.
bool setIfAbsent(Connection& c, const QString& key, const QString& value);

// The restricted area's password hash of the shop; empty when none is set.
QString restrictedPasswordHash(Connection& c);

// A PC's hash of earlier versions (kept in its settings file) carried into the database,
// once: only while the database holds none and `localHash` is a hash. True when carried.
bool adoptLocalRestrictedPassword(Connection& c, const QString& localHash);

} // namespace varko::shopsettings
