/*
 * Lets the user choose one of two receipt papers for this computer. The constructor marks the
 * button of the paper that receiptPaper gives, and save turns the marked button back into a
 * setting. Nothing is stored before save runs, and a failed write is handed to the caller as a
 * text, not shown here.
 */
#include "orders/ReceiptPaperPage.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "data/Settings.h"
#include "orders/ReceiptRoll.h"

namespace varko {

const QString ReceiptPaperPage::kNotStored =
    QStringLiteral("Não foi possível gravar o papel do recibo no arquivo de configurações "
                   "deste computador. Verifique se a pasta permite gravação.");

ReceiptPaperPage::ReceiptPaperPage(QWidget* parent) : SettingsPage(parent)
{
    setObjectName("PgRecibo");
    auto* group = new QGroupBox(QStringLiteral("Papel do recibo neste computador"), this);
    RbFolha = new QRadioButton(QStringLiteral("&Folha do recibo (101,6 mm)"), group);
    RbFolha->setObjectName("RbFolha");
    RbBobina = new QRadioButton(QStringLiteral("&Bobina de 80 mm (impressora térmica)"), group);
    RbBobina->setObjectName("RbBobina");
    auto* hint = new QLabel(QStringLiteral("Na bobina o recibo sai em uma coluna de 72 mm, do "
                                           "tamanho do seu conteúdo, com a quantidade e o "
                                           "subtotal de cada serviço."),
                            group);
    hint->setWordWrap(true);
    auto* g = new QVBoxLayout(group);
    g->addWidget(RbFolha);
    g->addWidget(RbBobina);
    g->addWidget(hint);
    auto* v = new QVBoxLayout(this);
    v->addWidget(group);
    v->addStretch();

    // One flag sets both buttons, so any paper other than Roll80 appears as the sheet.
    const bool onRoll = receiptPaper() == ReceiptPaper::Roll80;
    RbBobina->setChecked(onRoll);
    RbFolha->setChecked(!onRoll);
}

bool ReceiptPaperPage::save(QString* error)
{
    const ReceiptPaper chosen = RbBobina->isChecked() ? ReceiptPaper::Roll80 : ReceiptPaper::Sheet;
    // An unchanged choice succeeds without writing, so a folder that forbids writing does no harm
    // then.
    if (receiptPaper() == chosen)
        return true;
    if (Settings::instance().setValue(Settings::ReceiptPaper, receiptPaperSetting(chosen)))
        return true;
    // The caller may pass null when it needs only the result.
    if (error)
        *error = kNotStored;
    return false;
}

} // namespace varko
