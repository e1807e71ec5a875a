// The first run: on a database that holds no user (the embedded one just made at its default
// place, or a new one on a server) the first administrator is asked for, so that somebody can
// log in; and, while the database holds none, the shop's restricted area password, without
// which no item could ever be removed.
#pragma once

#include "data/Connection.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace varko {

class FirstAdminDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirstAdminDialog(Connection& connection, QWidget* parent = nullptr);

    QLineEdit* EdNome;
    QLineEdit* EdLogin;
    QLineEdit* EdSenha;
    QLineEdit* EdConfSenha;
    // The restricted area's password, typed twice; shown only while the database holds none.
    QLineEdit* EdSenhaRestrita;
    QLineEdit* EdConfSenhaRestrita;
    QPushButton* BdcCriar;
    QPushButton* BdcCancelar;

    void BdcCriarClick();

    bool asksRestrictedPassword() const { return m_askRestricted; }

private:
    Connection& m_conn;
    bool m_askRestricted = false;
};

// Whether the user table holds any user.
bool hasAnyUser(Connection& connection);
// Stores a user with access "AVANÇADO": name and login in capitals, the password (as the
// user register stores it, in capitals) as a hash.
void addAdministrator(Connection& connection, const QString& name, const QString& login,
                      const QString& password);
// The same, in its own transaction, only while the user table is still empty: two PCs that
// start on a new database at once make one administrator. False when a user was already
// there (nothing is written then).
bool addFirstAdministrator(Connection& connection, const QString& name, const QString& login,
                           const QString& password);

} // namespace varko
