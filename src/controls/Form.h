// The base of the system's forms: a dialog window that frees itself when it closes, with
// the platform's key preview: on, Esc anywhere in the form closes it; off (the default), Esc
// does nothing. Enter presses only a button made default on purpose (QPushButton::setDefault
// or the focused button), never the first button of the form by chance.
#pragma once

#include "controls/Keys.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QHBoxLayout;
class QPushButton;

namespace varko {

// Puts a window in the middle of its screen's available area.
void centreOnScreen(QWidget* window);

// A dialog's "&Ok" (BdcOk) and "&Cancelar" (BdcCancelar) buttons, at the right of a row of
// their own. Ok is the button Enter presses when `okIsDefault`; otherwise neither is pressed
// by Enter.
struct OkCancelRow
{
    QPushButton* ok;
    QPushButton* cancel;
    QHBoxLayout* row;
};
OkCancelRow okCancelRow(QWidget* dialog, bool okIsDefault);

class Form : public QDialog
{
    Q_OBJECT

public:
    explicit Form(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Form() override;

    // True until the form is being destroyed. Its child controls go last, and a focused one
    // sends a focus-out as it goes: a leave handler holds this flag (not the form) and does
    // nothing once it is false, when the form it would run on is half gone.
    std::shared_ptr<const bool> liveness() const { return m_alive; }

    void setKeyPreview(bool on);
    // Centred on the screen when it is first shown (the forms "centred on the desktop").
    void setCentredOnShow(bool on) { m_centre = on; }
    bool keyPreview() const { return m_esc != nullptr; }

    // Hides the form and shows it again (QDialog::setVisible); no button becomes a default
    // on the way but those the form made default itself.
    void setVisible(bool visible) override;

public slots:
    // accept(), reject() and close() by code all end here and close the form.
    void done(int result) override;

signals:
    // The form is closing (hidden, not yet freed): the place of its FormClose steps, and of
    // clearing its global reference (createForm does that).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void emitClosed();

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<EscClosesForm> m_esc;
    bool m_closedSent = false;
    bool m_centre = false;
    bool m_shownOnce = false;
};

} // namespace varko
