// The login form TFrmLogin: lists the users by login, shows the chosen user's name and
// access level, checks the typed password, and on success marks the user "ONLINE" and opens
// a fresh main window. Three wrong passwords in one run end the program.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "controls/DbEdit.h"
#include "controls/DbLookupComboBox.h"
#include "controls/Form.h"
#include "data/DataSource.h"
#include "data/Table.h"

namespace varko {

// Wrong passwords of this run: it survives every login form and logoff; nothing resets it.
extern qint32 WrongPasswordCount;

class TFrmLogin : public Form
{
    Q_OBJECT
public:
    explicit TFrmLogin(QWidget* parent = nullptr);

    QFrame* PnLogin;
    DbEdit* TxtNome;
    DbEdit* TxtAcesso;
    QPushButton* BdcEntrar;
    QPushButton* BdcCancelar;
    DbLookupComboBox* TxtLocUsoLogin;
    QLineEdit* EdSenha;
    DbEdit* TxtSenha;
    Table* TbUsu;
    DataSource* DsUsoLogin;
    QTimer* Verifica;

    void FormActivate();
    void BdcEntrarClick();
    void BdcCancelarClick();
    void VerificaTimer();
    void FormClose();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_activated = false;
    bool m_loggedIn = false;
};

extern QPointer<TFrmLogin> FrmLogin;

} // namespace varko
