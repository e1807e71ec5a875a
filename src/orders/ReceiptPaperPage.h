// The settings page "Recibo": the paper this PC prints the receipts of service orders on.
#pragma once

#include "controls/SettingsPage.h"

#include <QRadioButton>

namespace varko {

class ReceiptPaperPage : public SettingsPage
{
    Q_OBJECT
public:
    explicit ReceiptPaperPage(QWidget* parent = nullptr);

    QRadioButton* RbFolha;
    QRadioButton* RbBobina;

    QString title() const override { return QStringLiteral("Recibo"); }
    bool save(QString* error) override;

    static const QString kNotStored;
};

} // namespace varko
