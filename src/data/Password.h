// Stored passwords are Argon2id hashes (libsodium's crypto_pwhash_str, interactive
// limits); no plain password is ever written.
#pragma once

#include <QString>

namespace varko::password {

// A new hash of `plain` (97 characters, "$argon2id$...").
QString hash(const QString& plain);
// Whether `stored` is a hash made by hash().
bool isHash(const QString& stored);
// Whether `typed` is the password `stored` stands for: checked against the hash, or, for
// a password stored before hashes were used, compared as text (whole, case counting).
bool verify(const QString& typed, const QString& stored);

} // namespace varko::password
