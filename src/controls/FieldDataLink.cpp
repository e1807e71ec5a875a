#include "controls/FieldDataLink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "controls/ControlEvents.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/DatabaseError.h"
#include "data/EditMask.h"
#include "data/Field.h"
#include "data/Table.h"

namespace varko {

QString applyCharCase(CharCase c, const QString& typed)
{
    switch (c) {
    case CharCase::Upper:
        return typed.toUpper();
    case CharCase::Lower:
        return typed.toLower();
    case CharCase::Normal:
        break;
    }
    return typed;
}

bool isTypingKey(const QKeyEvent* e, bool multiline)
{
    for (const QKeySequence::StandardKey k :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
          QKeySequence::DeleteCompleteLine})
        if (e->matches(k))
            return true;
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return multiline;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

FieldDataLink::FieldDataLink(QWidget* widget, BoundControl& control)
    : m_widget(widget), m_control(control)
{}

FieldDataLink::~FieldDataLink()
{
    if (m_ds)
        m_ds->removeLink(this);
}

void FieldDataLink::setDataSource(DataSource* ds)
{
    if (m_ds == ds)
        return;
    if (m_ds) {
        m_ds->removeLink(this);
        disconnect(m_ds, nullptr, this, nullptr);
    }
    m_ds = ds;
    if (m_ds) {
        m_ds->addLink(this);
        connectSource();
    }
    reload();
}

void FieldDataLink::connectSource()
{
    // A move, a re-read or a new row shows the field afresh and forgets what was typed:
    // the table layer has already asked for it (updateRecord) if it was to be kept.
    connect(m_ds, &DataSource::currentRowChanged, this, [this] {
        if (!m_inEdit)
            reload();
    });
    connect(m_ds, &DataSource::dataSetChanged, this, [this] {
        if (!m_inEdit)
            reload();
    });
    connect(m_ds, &DataSource::stateChanged, this, [this] {
        if (!m_inEdit)
            refreshIfUnchanged();
    });
    connect(m_ds, &DataSource::fieldChanged, this, &FieldDataLink::onFieldChanged);
}

void FieldDataLink::setDataField(const QString& name)
{
    m_fieldName = name;
    reload();
}

Table* FieldDataLink::table() const
{
    return m_ds ? m_ds->table() : nullptr;
}

Field* FieldDataLink::field() const
{
    Table* t = table();
    return t && !m_fieldName.isEmpty() ? t->findField(m_fieldName) : nullptr;
}

void FieldDataLink::setReadOnly(bool on)
{
    m_readOnly = on;
    m_control.applyFieldSettings();
}

bool FieldDataLink::canModify() const
{
    const Field* f = field();
    return !m_readOnly && f && !f->readOnly() && f->type() != ColumnType::Counter &&
           f->table().active();
}

bool FieldDataLink::edit()
{
    if (!canModify())
        return false;
    if (table()->isEditing())
        return true;
    bool ok = false;
    guarded([&] {
        m_inEdit = true;
        const auto reset = qScopeGuard([this] { m_inEdit = false; }); // before the error box
        ok = m_ds->edit();
    });
    return ok;
}

void FieldDataLink::textChangedByControl()
{
    if (m_loading)
        return;
    // Only typing puts a browse table into edit state (the key handlers do that before
    // the key changes the text). A text set by code is marked as changed and written on
    // leave or post; in browse state that write is refused with the not-editing error.
    m_modified = true;
}

QString FieldDataLink::fieldText() const
{
    const Field* f = field();
    if (!f)
        return {};
    const EditMask mask(f->editMask());
    if (!mask.isEmpty() && !showsMask())
        return QString();
    if (f->table().currentRow() < 0)
        return mask.isEmpty() ? QString() : mask.shownText(QString());
    if (!mask.isEmpty())
        return mask.shownText(f->editText());
    if (m_widget->hasFocus() && canModify())
        return f->editText();
    return f->displayText();
}

bool FieldDataLink::showsMask() const
{
    const Field* f = field();
    if (!f || f->editMask().isEmpty())
        return false;
    // Typed through the mask while the box has the focus; an idle box with nothing in it
    // shows nothing, not the mask's placeholders.
    if (m_widget->hasFocus())
        return true;
    return f->table().active() && f->table().currentRow() >= 0 && !f->editText().isEmpty();
}

void FieldDataLink::reload()
{
    m_loading = true;
    m_control.applyFieldSettings();
    const QString text = fieldText();
    if (m_control.controlText() != text)
        m_control.showControlText(text);
    m_loading = false;
    m_modified = false;
}

void FieldDataLink::refreshIfUnchanged()
{
    if (m_modified) {
        m_loading = true;
        m_control.applyFieldSettings();
        m_loading = false;
        return;
    }
    reload();
}

void FieldDataLink::onFieldChanged(int column)
{
    const Field* f = field();
    if (f && f->column() == column && !m_inEdit)
        reload();
}

QString FieldDataLink::storedText(const QString& shown) const
{
    const Field* f = field();
    const EditMask mask(f ? f->editMask() : QString());
    return mask.isEmpty() ? shown : mask.storedText(shown);
}

void FieldDataLink::write()
{
    if (!m_modified)
        return;
    Field* f = field();
    if (!f || !f->table().active()) {
        // Nothing to write into: no table, a closed one, or the form never declared the
        // column. The next row shown replaces the text.
        m_modified = false;
        return;
    }
    // Typing has put the table into edit already; a text set by code on a browse table is
    // refused here in the standard words, as is a read-only field.
    f->setText(storedText(m_control.controlText()));
    m_modified = false;
    reload(); // the text as the field now holds it ("1/3/26" shows as "01/03/2026")
}

namespace {

// Turns the text of each typed key into the forced letter case, for a plain edit box.
class CharCaseFilter : public QObject
{
public:
    CharCaseFilter(QWidget* edit, CharCase c) : QObject(edit), m_case(c)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || m_resending)
            return false;
        const std::unique_ptr<QKeyEvent> typed = withCharCase(static_cast<QKeyEvent*>(e), m_case);
        if (!typed)
            return false;
        m_resending = true;
        QCoreApplication::sendEvent(watched, typed.get());
        m_resending = false;
        return true;
    }

private:
    CharCase m_case;
    bool m_resending = false;
};

} // namespace

std::unique_ptr<QKeyEvent> withCharCase(const QKeyEvent* e, CharCase c)
{
    const QString text = applyCharCase(c, e->text());
    if (e->text().isEmpty() || text == e->text())
        return nullptr;
    return std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                                       e->nativeVirtualKey(), e->nativeModifiers(), text,
                                       e->isAutoRepeat(), quint16(e->count()));
}

void keepCharCase(QLineEdit* edit, CharCase c)
{
    const QString typed = edit->text();
    const QString cased = applyCharCase(c, typed);
    if (cased == typed)
        return;
    const int at = std::min(edit->cursorPosition(), int(cased.size()));
    edit->setText(cased);
    edit->setCursorPosition(at);
}

void forceCharCase(QWidget* edit, CharCase c)
{
    if (c == CharCase::Normal)
        return;
    new CharCaseFilter(edit, c);
    // Pasted, dropped and composed letters too.
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        QObject::connect(line, &QLineEdit::textEdited, line, [line, c] { keepCharCase(line, c); });
}

bool FieldDataLink::writeOnLeave(Qt::FocusReason reason)
{
    try {
        write();
        return true;
    } catch (const DatabaseError& e) {
        const QPointer<QWidget> taker = QApplication::focusWidget();
        msg::error(e.message());
        // Once the box is closed: the press still on its way to the button is the box's.
        if (reason == Qt::MouseFocusReason && taker && taker != m_widget &&
            qobject_cast<QAbstractButton*>(taker))
            swallowClicks(taker);
        return false;
    }
}

void FieldDataLink::updateRecord()
{
    try {
        write();
    } catch (const DatabaseError&) {
        // The Post or the move stops; the caller's handler guard shows the box. The focus
        // goes to the text to correct.
        if (m_widget->isVisible())
            m_widget->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

} // namespace varko
