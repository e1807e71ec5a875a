// What the bound edit box, memo and drop-down list share: the data link to one column of
// a table object, the "changed" flag of the text they hold, and when that text is written.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "data/DataSource.h"
#include "data/Table.h" // DataSource::table() needs the whole type

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace varko {

class DataSource;
class Field;
class Table;

// Letter case forced on each typed letter.
enum class CharCase
{
    Normal,
    Upper,
    Lower
};

QString applyCharCase(CharCase c, const QString& typed);

// The same key with its text in the forced letter case; null when the case changes nothing.
std::unique_ptr<QKeyEvent> withCharCase(const QKeyEvent* e, CharCase c);

// A plain (not bound) edit box whose typed letters become capitals or small letters.
void forceCharCase(QWidget* edit, CharCase c);

// After an edit by the user (typed, pasted, dropped, composed from dead keys or given by an
// input method: QLineEdit::textEdited), the line edit's letters in the forced case. A text
// set by code (the field's value) is left as it is.
void keepCharCase(QLineEdit* edit, CharCase c);

// Whether a key changes the text (letters, Backspace, Delete, paste, cut, undo), as opposed
// to moving the caret, selecting or copying. Enter is typing only in a memo.
bool isTypingKey(const QKeyEvent* e, bool multiline);

// The control side of a field link: how it reads and shows its text.
class BoundControl
{
public:
    virtual ~BoundControl() = default;
    // The text as the control holds it (with the mask's literals and blanks, if masked).
    virtual QString controlText() const = 0;
    // Replaces the control's text; the link marks this as a load, not as a change.
    virtual void showControlText(const QString& text) = 0;
    // The field, the mask or whether it can be modified may have changed.
    virtual void applyFieldSettings() = 0;
};

class FieldDataLink : public QObject, public DataLink
{
    Q_OBJECT
public:
    FieldDataLink(QWidget* widget, BoundControl& control);
    ~FieldDataLink() override;

    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return m_ds; }
    void setDataField(const QString& name);
    const QString& dataField() const { return m_fieldName; }
    // The bound field, or nullptr (no data source, no table, column not declared).
    Field* field() const;
    Table* table() const;

    // The control's own read-only option; Counter and read-only fields are read-only too.
    void setReadOnly(bool on);
    bool readOnly() const { return m_readOnly; }
    // Whether typing could change the field: an open table, a writable field, not read-only.
    bool canModify() const;

    // Puts a browse table into edit state for this control (automatic edit switch).
    // Returns whether the table is in insert or edit state; a database error on the way is
    // shown in the error box, and the typing that asked for it is refused. The control
    // keeps its text while the table changes state: what it holds is about to be written.
    bool edit();

    bool modified() const { return m_modified; }
    // A change of the control's text that did not come from the field: typed, pasted or
    // set by code. A browse table goes into edit state, as when typing.
    void textChangedByControl();
    bool loading() const { return m_loading; }

    // The text the control should show for the current row: the edit text while it has
    // the focus and can modify the field, otherwise the display text; through the mask.
    QString fieldText() const;
    // Whether the control shows the field's edit mask: while it has the focus, or while it
    // shows a value; an idle empty box shows nothing.
    bool showsMask() const;
    // Replaces the control's text by the field's and makes it unchanged.
    void reload();
    // Shows the field again unless a change is pending (focus moved in, state changed).
    void refreshIfUnchanged();

    // Writes a changed text into the field. Throws DatabaseError (ConversionError for a text
    // the column refuses); the text stays changed, so it can be corrected.
    void write();
    // Leaving the control: writes; a refused text shows the error box and returns false.
    // When a click on a button took the focus, the box has taken that click: the button
    // does not act on it (one box, not one for the leave and one for the button).
    bool writeOnLeave(Qt::FocusReason reason);

    void updateRecord() override;

private:
    void connectSource();
    void onFieldChanged(int column);
    QString storedText(const QString& shown) const;

    QWidget* m_widget;
    BoundControl& m_control;
    QPointer<DataSource> m_ds;
    QString m_fieldName;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_loading = false;
    bool m_inEdit = false;
};

} // namespace varko
