/*
 * Hashes and checks passwords with libsodium, which hash() and verify() start through initSodium()
 * before using it. isHash() decides which of its two comparisons verify() makes.
 */
#include "data/Password.h"

#include <sodium.h>

#include "data/DatabaseError.h"

namespace varko::password {

namespace {
void initSodium()
{
    // The static runs sodium_init() once, on first use; it answers 1 when the library was already
    // started, hence the >= 0.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw DatabaseError("Não foi possível iniciar a biblioteca de criptografia.");
}
} // namespace

QString hash(const QString& plain)
{
    initSodium();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DatabaseError("Memória insuficiente para proteger a senha.");
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored)
{
    return stored.startsWith("$argon2id$");
}

bool verify(const QString& typed, const QString& stored)
{
    // An empty stored value matches nothing, not even an empty typed password.
    if (!isHash(stored))
        return !stored.isEmpty() && typed == stored;
    initSodium();
    const QByteArray s = stored.toLatin1();
    const QByteArray t = typed.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), t.constData(), quint64(t.size())) == 0;
}

} // namespace varko::password
