// The shop's own settings, kept in the database so that every PC of the shop shares them
// (table TBL_Configuracao_Loja, one row per key): the restricted area's password hash, the
// day of the last automatic backup of a server's database, the PIX key, the WhatsApp
// notice's template, the e-mail server the receipts are sent through and the texts of their
// messages.
#pragma once

#include <QString>
#include <optional>

#include "data/Connection.h"

namespace varko::shopsettings {

inline const QString kTable = QStringLiteral("TBL_Configuracao_Loja");
// The restricted area's password, as an Argon2id hash.
inline const QString kRestrictedPasswordHash = QStringLiteral("Security/RestrictedPasswordHash");
// The day (AAAA-MM-DD) of the last automatic backup of this database, made by whichever PC
// ended a run first that day. Not carried by copy-db: the new database has had none.
inline const QString kAutomaticBackupDay = QStringLiteral("Backup/AutomaticDay");
// The shop's PIX key as checked (pix::checkKey), and the receiver's name and city that the
// payment receipt's QR code carries. No key: the receipt prints no PIX.
inline const QString kPixKey = QStringLiteral("Pix/Key");
inline const QString kPixReceiverName = QStringLiteral("Pix/ReceiverName");
inline const QString kPixReceiverCity = QStringLiteral("Pix/ReceiverCity");
// The template of the WhatsApp notice to the client ("Avisar cliente"); none or empty: the
// default text.
inline const QString kWhatsAppTemplate = QStringLiteral("WhatsApp/Template");

// The e-mail server the receipts are sent through (its password is never here: it lives in
// the desktop's keyring or a file of its own, see orders/MailPassword.h).
inline const QString kMailServer = QStringLiteral("Email/Servidor");
inline const QString kMailPort = QStringLiteral("Email/Porta");
// "STARTTLS", "TLS" (from the first byte) or "Nenhuma" (only for a server on this PC).
inline const QString kMailSecurity = QStringLiteral("Email/Seguranca");
inline const QString kMailUser = QStringLiteral("Email/Usuario");
inline const QString kMailSender = QStringLiteral("Email/Remetente");
// Seconds without an answer from the server before a sending gives up.
inline const QString kMailTimeout = QStringLiteral("Email/TempoLimite");
// The subject and the text of a receipt's message, with {cliente}, {os} and {empresa}.
inline const QString kMailSubject = QStringLiteral("Email/Assunto");
inline const QString kMailBody = QStringLiteral("Email/Mensagem");

// The stored value, or nothing when the key has no row.
std::optional<QString> value(Connection& c, const QString& key);

// Stores the value, in place of any value the key had.
void setValue(Connection& c, const QString& key, const QString& value);

// Stores the value only while the key has none; another PC's value, stored first, stays.
// True when this one was stored.
bool setIfAbsent(Connection& c, const QString& key, const QString& value);

// Stores `value` unless the key holds it already, in one transaction that two PCs cannot
// both pass: the value the key had before (empty when none) when this one stored it,
// nothing when the key held `value` already.
std::optional<QString> claim(Connection& c, const QString& key, const QString& value);
// Undoes a claim(): the key gets `before` back (no row when empty), unless another value
// was stored since.
void release(Connection& c, const QString& key, const QString& claimed, const QString& before);

// The restricted area's password hash of the shop; empty when none is set.
QString restrictedPasswordHash(Connection& c);

// A PC's hash of earlier versions (kept in its settings file) carried into the database,
// once: only while the database holds none and `localHash` is a hash. True when carried.
bool adoptLocalRestrictedPassword(Connection& c, const QString& localHash);

} // namespace varko::shopsettings
