// The e-mail server's password of this PC's user: in the desktop's keyring (QtKeychain) when
// one answers, else in a file of its own that only the user may read. Never in the settings
// file, the database, a log or a message.
#pragma once

#include <QString>
#include <optional>

namespace varko::mailpassword {

// Where the password went or came from.
enum class Store
{
    Keyring,
    File
};

// The password of `user` on `host`; nullopt when none is kept.
std::optional<QString> read(const QString& host, const QString& user);
// Keeps the password of `user` on `host` in place of the one it had: in the keyring when one
// answers, the file then removed; else in the file, which holds one password only. False when
// neither could take it.
bool write(const QString& host, const QString& user, const QString& password,
           Store* where = nullptr);
// Forgets the password, in the keyring and in the file.
void forget(const QString& host, const QString& user);

// The file of the password when no keyring answers (~/.local/share/varko/senha-email), for
// its owner alone.
QString fileName();

// Whether a keyring service answers on the desktop's session bus; without a session bus (a
// test run, a bare X server) the answer is no at once.
bool keyringAvailable();

} // namespace varko::mailpassword
