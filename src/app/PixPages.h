// The settings pages "PIX" (the shop's key, checked by its kind as it is typed, and the
// receiver's name and city that the payment receipt's QR code carries) and "WhatsApp" (the
// template of the notice to the client), both kept in the shop's settings.
#pragma once

#include "controls/SettingsPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace varko {

class Connection;

class PixSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    PixSettingsPage(Connection& connection, QWidget* parent = nullptr);

    QLineEdit* TxtChavePix;
    QLabel* LblTipoChave; // the kind the key is read as, or what is wrong with it
    QLineEdit* TxtRecebedor;
    QLineEdit* TxtCidadePix;

    QString title() const override;
    bool save(QString* error) override;
    void TxtChavePixChange();

    static const QString kNoName;
    static const QString kNoCity;

private:
    Connection* m_connection;
};

class WhatsAppSettingsPage : public SettingsPage
{
    Q_OBJECT
public:
    WhatsAppSettingsPage(Connection& connection, QWidget* parent = nullptr);

    QPlainTextEdit* TxtModelo;
    QLabel* LblCampos;
    QPushButton* BdcPadrao;

    QString title() const override;
    bool save(QString* error) override;
    void BdcPadraoClick();

    static constexpr int kMaxLength = 1000;
    static const QString kTooLong;

private:
    Connection* m_connection;
};

SettingsPage* makePixPage(Connection& connection, QWidget* parent);
SettingsPage* makeWhatsAppPage(Connection& connection, QWidget* parent);

} // namespace varko
