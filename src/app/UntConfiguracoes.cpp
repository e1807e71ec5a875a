// The settings dialog: its tabs, and storing every page at once.
#include "app/UntConfiguracoes.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/PixPages.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "controls/SettingsPage.h"
#include "orders/EmailSettingsPage.h"
#include "orders/ReceiptPaperPage.h"

namespace varko {

QPointer<TFrmConfiguracoes> FrmConfiguracoes;

// The list is built on the first call and then shared by every dialog. Each maker gets the
// dialog's connection and the tab widget as parent; the receipt paper page needs no connection, so
// its lambda ignores that argument.
const std::vector<TFrmConfiguracoes::PageMaker>& TFrmConfiguracoes::pageMakers()
{
    // One line per page, in the order of the tabs.
    static const std::vector<PageMaker> makers{
        makePixPage,
        makeWhatsAppPage,
        [](Connection& c, QWidget* p) -> SettingsPage* { return new EmailSettingsPage(c, p); },
        [](Connection&, QWidget* p) -> SettingsPage* { return new ReceiptPaperPage(p); },
    };
    return makers;
}

TFrmConfiguracoes::TFrmConfiguracoes(QWidget* parent, Connection& connection)
    : Form(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName("FrmConfiguracoes");
    setWindowTitle(QStringLiteral("Configurações"));
    setKeyPreview(true); // Esc closes without storing
    setCentredOnShow(true);

    TabPaginas = new QTabWidget(this);
    TabPaginas->setObjectName("TabPaginas");
    // Tabs and m_pages are filled in the same pass, so an index means the same page in both.
    for (const PageMaker& make : pageMakers()) {
        SettingsPage* p = make(connection, TabPaginas);
        m_pages.push_back(p);
        TabPaginas->addTab(p, p->title());
    }

    const OkCancelRow okCancel = okCancelRow(this, false);
    BdcOk = okCancel.ok;
    BdcCancelar = okCancel.cancel;
    QHBoxLayout* buttons = okCancel.row;
    auto* v = new QVBoxLayout(this);
    v->addWidget(TabPaginas, 1);
    v->addLayout(buttons);
    resize(560, 420);

    connectHandler(BdcOk, &QPushButton::clicked, this, &TFrmConfiguracoes::BdcOkClick);
    connect(BdcCancelar, &QPushButton::clicked, this, &TFrmConfiguracoes::reject);
}

SettingsPage* TFrmConfiguracoes::page(int index) const
{
    // The sign is tested before the cast, because a negative int would turn into a huge size_t.
    // With the four pages above, 0 to 3 give a page, while -1 and 4 give null.
    return index >= 0 && size_t(index) < m_pages.size() ? m_pages[size_t(index)] : nullptr;
}

void TFrmConfiguracoes::BdcOkClick()
{
    // Pages are saved in tab order up to the first refusal. If the third refuses, the first two
    // have already been saved and the fourth has not been asked; the return skips accept(), so the
    // dialog stays open.
    for (SettingsPage* p : m_pages) {
        QString error;
        if (!p->save(&error)) {
            TabPaginas->setCurrentWidget(p);
            msg::warning(error);
            return;
        }
    }
    accept();
}

} // namespace varko
