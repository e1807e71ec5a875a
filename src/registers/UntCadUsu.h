// The user register TFrmUsuario: the people who may log in, each with a login, a password
// and an access level. The shared editing cycle, plus the password confirmation on "&Salvar"
// and the refusal to delete the user who is logged in. Passwords are stored as hashes.
#pragma once

#include <QPointer>

#include "controls/DbComboBox.h"
#include "controls/DbEdit.h"
#include "controls/StatusPanels.h"
#include "registers/RegisterForm.h"

namespace varko {

class TFrmUsuario : public RegisterForm
{
    Q_OBJECT
public:
    explicit TFrmUsuario(QWidget* parent = nullptr);

    DbEdit* TxtCodUsu;
    DbEdit* TxtNomUsu;
    DbEdit* TxtLogin;
    DbEdit* TxtSenha;
    DbEdit* TxtConf;
    DbComboBox* TxtAcesso;
    DbLookupComboBox* TxtLocUsu;
    Table* TbUsu;
    DataSource* DSUsuario;

    // The status bar of the main window that opens the register, handed over by it: its
    // panel 1 holds the login of the user who is logged in, whom "&Excluir" refuses to
    // delete. Without one, nobody is taken as logged in.
    void setMainStatusBar(StatusPanels* statusBar) { m_mainStatusBar = statusBar; }

    static const QString kInsufficientData;
    static const QString kPasswordMismatch;
    static const QString kLoggedIn;
    static const QString kUserDeleted;

protected:
    QWidget* firstField() const override { return TxtNomUsu; }
    QList<QWidget*> requiredControls() const override;
    QString insufficientDataMessage() const override { return kInsufficientData; }
    QWidget* focusAfterRefusal() const override { return TxtNomUsu; }
    bool checkSave() override;
    bool checkDelete() override;
    QString deletedMessage() const override { return kUserDeleted; }

private:
    QPointer<StatusPanels> m_mainStatusBar;
};

extern QPointer<TFrmUsuario> FrmUsuario;

} // namespace varko
