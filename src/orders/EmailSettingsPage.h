// The settings dialog's page "E-mail": the server the receipts are sent through, its
// security and login, the sender, the texts of the message, and "Testar", which connects and
// logs in with what is typed.
#pragma once

#include "controls/SettingsPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace varko {

class Connection;

class EmailSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    EmailSettingsPage(Connection& connection, QWidget* parent = nullptr);

    // Alt+M brings the page to the front, whichever tabs come before it.
    QString title() const override { return QStringLiteral("E-&mail"); }
    bool save(QString* error) override;

    QLineEdit* TxtServidor;
    QSpinBox* TxtPorta;
    QComboBox* CbSeguranca; // "STARTTLS", "TLS", "Nenhuma (só neste computador)"
    QLineEdit* TxtUsuario;
    QLineEdit* TxtSenha; // empty: the password kept stays
    QLineEdit* TxtRemetente;
    QSpinBox* TxtTempoLimite;
    QLineEdit* TxtAssunto;
    QPlainTextEdit* TxtMensagem;
    QPushButton* BdcTestar;

    void BdcTestarClick();
    void CbSegurancaChange();

private:
    // What is typed, checked; false with the message in `error`.
    bool typed(QString* error) const;

    Connection& m_connection;
    int m_lastDefaultPort = 587;
};

} // namespace varko
