// One page of the settings dialog: the settings of one subject (the PIX key, the e-mail
// server, the receipt's paper), read when the page is made and stored by save().
#pragma once

#include <QString>
#include <QWidget>

namespace varko {

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The text of the page's tab.
    virtual QString title() const = 0;
    // Checks what was typed and stores it. False, with a message for the user in `error` and
    // nothing stored, when something typed is not valid; the dialog then stays open on the
    // page.
    virtual bool save(QString* error) = 0;
};

} // namespace varko
