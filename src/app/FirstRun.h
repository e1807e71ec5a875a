// The first run of an installation: the embedded database is made at its default place and
// the first administrator is asked for, so that somebody can log in.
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
    QPushButton* BdcCriar;
    QPushButton* BdcCancelar;

    void BdcCriarClick();

private:
    Connection& m_conn;
};

// Whether the user table holds any user.
bool hasAnyUser(Connection& connection);
// Stores a user with access "AVANÇADO": name and login in capitals, the password (as the
// user register stores it, in capitals) as a hash.
void addAdministrator(Connection& connection, const QString& name, const QString& login,
                      const QString& password);

} // namespace varko
