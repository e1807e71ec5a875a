// The bound edit box: shows one column of its data link's current row and writes what is
// typed into it when the focus leaves or when the row is posted or settled.
#pragma once

#include <QLineEdit>

#include "controls/FieldDataLink.h"

namespace varko {

// Shows the field's display text ("00000", "R$1.234,56", "22/12/2026"); while it has the
// focus and the field can be changed, the edit text ("1234,56"), so the text does not jump
// under the caret at the first keystroke. A field with an edit mask is shown and typed
// through the mask. Typing puts a browse table into edit state; when it cannot (read-only
// box or field, closed table, no data source) the key is refused.
class DbEdit : public QLineEdit, private BoundControl
{
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* ds) { m_link.setDataSource(ds); }
    DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& name) { m_link.setDataField(name); }
    const QString& dataField() const { return m_link.dataField(); }
    Field* field() const { return m_link.field(); }
    FieldDataLink& dataLink() { return m_link; }

    // The box's own read-only option (a Counter or read-only field is read-only anyway).
    void setReadOnly(bool on) { m_link.setReadOnly(on); }
    bool isReadOnly() const { return m_link.readOnly(); }
    void setCharCase(CharCase c) { m_charCase = c; }
    CharCase charCase() const { return m_charCase; }
    // A non-null character hides the text behind it ('*'); a null one shows the text.
    void setPasswordChar(QChar c);
    QChar passwordChar() const { return m_passwordChar; }
    // Whether the box holds a text not yet written into the field.
    bool modified() const { return m_link.modified(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    // Leaving the box: what was typed is written, or the display text shown again.
    void leave(Qt::FocusReason reason);

    QString controlText() const override;
    void showControlText(const QString& text) override;
    void applyFieldSettings() override;

    FieldDataLink m_link;
    CharCase m_charCase = CharCase::Normal;
    QChar m_passwordChar;
    QString m_appliedMask;
    bool m_entered = false; // has had the focus and not been left since
};

} // namespace varko
