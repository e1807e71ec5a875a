// The settings dialog TFrmConfiguracoes: one tab per subject, each a settings page; "&Ok"
// stores every page (the first one refused stays in front, with its message), Esc or
// "&Cancelar" closes without storing.
#pragma once

#include "controls/Form.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <vector>

namespace varko {

class Connection;
class SettingsPage;

class TFrmConfiguracoes : public Form
{
    Q_OBJECT
public:
    TFrmConfiguracoes(QWidget* parent, Connection& connection);

    QTabWidget* TabPaginas;
    QPushButton* BdcOk;
    QPushButton* BdcCancelar;

    void BdcOkClick();

    // The pages the dialog shows, in their order: each made for the dialog's connection.
    using PageMaker = std::function<SettingsPage*(Connection&, QWidget*)>;
    static const std::vector<PageMaker>& pageMakers();

    SettingsPage* page(int index) const;

private:
    std::vector<SettingsPage*> m_pages;
};

extern QPointer<TFrmConfiguracoes> FrmConfiguracoes;

} // namespace varko
