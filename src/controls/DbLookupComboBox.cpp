#include "controls/DbLookupComboBox.h"

#include <QCoreApplication>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListView>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "controls/HandlerGuard.h"
#include "data/Clock.h"
#include "data/DatabaseError.h"
#include "data/Field.h"
#include "data/Table.h"
#include "data/Values.h"

namespace varko {

namespace {

constexpr int kTypeAheadPauseMs = 2000;
constexpr int kTypeAheadMaxLetters = 32;

bool isNullKey(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Keys match as Locate matches them: texts exactly, other types by value.
bool sameKey(ColumnType type, const QVariant& a, const QVariant& b)
{
    if (isNullKey(a) || isNullKey(b))
        return false;
    if (type == ColumnType::Text || type == ColumnType::Memo)
        return a.toString() == b.toString();
    return values::compare(type, a, b) == 0;
}

// The list of entries. Every entry has the first one's size, so a changed entry only needs
// drawing again: the list view would otherwise lay out every entry anew at each change,
// which is each move of the table with a long list.
class EntryList : public QListView
{
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override
    {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};

} // namespace

DbLookupComboBox::DbLookupComboBox(QWidget* parent)
    : QComboBox(parent), m_popup(new QFrame(this, Qt::Popup)), m_view(new EntryList(m_popup))
{
    setEditable(false);
    // A box that is not editable refuses the input method, which then hands a dead key and
    // its letter over as the bare letter: the composed letter is wanted, as typed.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // The box holds one item, the text it shows; the entries live in the list table.
    addItem(QString());
    setCurrentIndex(0);

    m_popup->setFrameShape(QFrame::Box);
    m_popup->setLineWidth(1);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_popup->installEventFilter(this);

    m_view->setModel(&m_model);
    m_view->setModelColumn(0);
    m_view->setUniformItemSizes(true); // no row is measured but the first
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->installEventFilter(this);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DbLookupComboBox::highlightChanged);
    connect(m_view, &QListView::entered, this, [this](const QModelIndex& i) {
        if (isDroppedDown() && i.isValid())
            m_view->setCurrentIndex(i); // the highlight follows the mouse
    });
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid())
            guarded([&] { chooseRow(i.row()); });
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, &DbLookupComboBox::followListTable);
}

DbLookupComboBox::~DbLookupComboBox()
{
    if (m_dataSource)
        m_dataSource->removeLink(this);
}

// ---------------------------------------------------------------------------------------
// Binding

void DbLookupComboBox::setListSource(DataSource* ds)
{
    if (m_listSource == ds)
        return;
    closeUp();
    if (m_listSource)
        disconnect(m_listSource, nullptr, this, nullptr);
    m_listSource = ds;
    m_model.setDataSource(ds);
    if (ds) {
        connect(ds, &DataSource::dataSetChanged, this, &DbLookupComboBox::listChanged);
        connect(ds, &DataSource::currentRowChanged, this, &DbLookupComboBox::followListTable);
        connect(ds, &DataSource::fieldChanged, this, [this](int column) {
            const Field* k = keyFieldObject();
            const Field* l = listFieldObject();
            if ((k && k->column() == column) || (l && l->column() == column))
                refreshText();
        });
    }
    refreshText();
}

void DbLookupComboBox::setKeyField(const QString& name)
{
    if (m_keyField == name)
        return;
    m_keyField = name;
    m_rememberedKey = m_chosenKey = QVariant();
    refreshText();
}

void DbLookupComboBox::setListField(const QString& name)
{
    m_listField = name;
    m_model.clearColumns();
    if (!name.isEmpty())
        m_model.addColumn(name);
    refreshText();
}

void DbLookupComboBox::setDataSource(DataSource* ds)
{
    if (m_dataSource == ds)
        return;
    if (m_dataSource) {
        m_dataSource->removeLink(this);
        disconnect(m_dataSource, nullptr, this, nullptr);
    }
    m_dataSource = ds;
    if (ds) {
        ds->addLink(this);
        connect(ds, &DataSource::dataSetChanged, this, &DbLookupComboBox::refreshText);
        connect(ds, &DataSource::currentRowChanged, this, &DbLookupComboBox::refreshText);
        connect(ds, &DataSource::fieldChanged, this, [this](int column) {
            const Field* d = dataFieldObject();
            if (d && d->column() == column)
                refreshText();
        });
    }
    refreshText();
}

void DbLookupComboBox::setDataField(const QString& name)
{
    m_dataField = name;
    refreshText();
}

Table* DbLookupComboBox::listTable() const
{
    return m_listSource ? m_listSource->table() : nullptr;
}

Field* DbLookupComboBox::keyFieldObject() const
{
    Table* t = listTable();
    return t && !m_keyField.isEmpty() ? t->findField(m_keyField) : nullptr;
}

Field* DbLookupComboBox::listFieldObject() const
{
    Table* t = listTable();
    return t && !m_listField.isEmpty() ? t->findField(m_listField) : nullptr;
}

Field* DbLookupComboBox::dataFieldObject() const
{
    Table* t = m_dataSource ? m_dataSource->table() : nullptr;
    return t && !m_dataField.isEmpty() ? t->findField(m_dataField) : nullptr;
}

QVariant DbLookupComboBox::keyValue() const
{
    if (hasDataColumn()) {
        const Field* d = dataFieldObject();
        return d && d->table().active() ? d->value() : QVariant();
    }
    return m_rememberedKey;
}

// ---------------------------------------------------------------------------------------
// Rows and keys

QVariant DbLookupComboBox::keyAt(int row) const
{
    const Field* k = keyFieldObject();
    return k ? k->table().rowValue(row, k->column()) : QVariant();
}

int DbLookupComboBox::rowOfKey(const QVariant& key) const
{
    const Field* k = keyFieldObject();
    if (!k || isNullKey(key) || !k->table().active())
        return -1;
    const Table& t = k->table();
    // The key as the column holds it, so that "7" finds 7.
    QVariant wanted = key;
    if (key.typeId() == QMetaType::QString && k->type() != ColumnType::Text &&
        k->type() != ColumnType::Memo) {
        try {
            wanted = k->parseText(key.toString());
        } catch (const DatabaseError&) {
            return -1;
        }
    }
    // A key is found as Locate finds it, reading only the rows that may hold it (the table's
    // own key by its index); a table editing its row also holds the pending values, which
    // only a scan sees.
    const bool text = k->type() == ColumnType::Text || k->type() == ColumnType::Memo;
    if (!t.isEditing() && (!text || !wanted.toString().isEmpty()))
        return t.find(k->name(), wanted);
    for (int r = 0; r < t.rowCount(); ++r)
        if (sameKey(k->type(), t.rowValue(r, k->column()), wanted))
            return r;
    return -1;
}

void DbLookupComboBox::refreshText()
{
    QString shown;
    const QVariant key = hasDataColumn() ? keyValue() : m_chosenKey;
    const Field* l = listFieldObject();
    const int row = rowOfKey(key);
    if (l && row >= 0)
        shown = l->displayTextOf(l->table().rowValue(row, l->column()));
    if (itemText(0) != shown)
        setItemText(0, shown);
}

void DbLookupComboBox::listChanged()
{
    Table* t = listTable();
    if (isDroppedDown() && (!t || !t->active()))
        closeUp();
    // A table just opened gets its list column ready to search now, with the opening,
    // rather than at the first key typed.
    const bool open = t && t->active();
    if (open && !m_listWasOpen && listFieldObject())
        t->prepareSearch(m_listField);
    m_listWasOpen = open;
    refreshText();
}

// ---------------------------------------------------------------------------------------
// The list

bool DbLookupComboBox::isDroppedDown() const
{
    return m_popup->isVisible();
}

void DbLookupComboBox::showPopup()
{
    guarded([this] { dropDown(); });
}

void DbLookupComboBox::hidePopup()
{
    closeUp();
}

void DbLookupComboBox::dropDown()
{
    if (isDroppedDown())
        return;
    Table* t = listTable();
    if (!t || !t->active() || !keyFieldObject() || !listFieldObject())
        return; // nothing to list
    const QVariant key = keyValue();
    const bool found = !isNullKey(key) && t->locate(m_keyField, key);
    if (!found)
        t->first();

    const int rows = std::clamp(m_model.rowCount(), 1, m_dropDownRows);
    const int rowHeight =
        m_model.rowCount() > 0 ? m_view->sizeHintForRow(0) : fontMetrics().height() + 4;
    const int height = rows * rowHeight + 2 * m_popup->frameWidth();
    QPoint at = mapToGlobal(QPoint(0, this->height()));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (at.y() + height > avail.bottom() &&
            mapToGlobal(QPoint(0, 0)).y() - height >= avail.top())
            at = mapToGlobal(QPoint(0, -height)); // no room below: open above the box
    }
    m_popup->setGeometry(at.x(), at.y(), std::max(width(), 80), height);
    // A view that takes the focus without a current entry highlights its first one, which
    // would move the table: the highlight is set from the table instead.
    m_syncing = true;
    m_popup->show();
    m_view->setFocus(Qt::PopupFocusReason);
    m_syncing = false;
    followListTable();
}

void DbLookupComboBox::closeUp()
{
    if (m_popup->isVisible())
        m_popup->hide();
}

void DbLookupComboBox::followListTable()
{
    if (!isDroppedDown() || m_syncing)
        return;
    const Table* t = listTable();
    const int row = t && t->active() ? t->currentRow() : -1;
    m_syncing = true;
    const QModelIndex at = m_model.index(row, 0);
    if (at.isValid()) {
        m_view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        m_view->scrollTo(at);
    } else {
        m_view->selectionModel()->clear();
    }
    m_syncing = false;
}

void DbLookupComboBox::highlightChanged(const QModelIndex& current)
{
    if (m_syncing || !current.isValid() || !isDroppedDown() || !m_highlightMovesTable)
        return;
    Table* t = listTable();
    if (!t || !t->active())
        return;
    guarded([&] {
        if (current.row() != t->currentRow())
            moveToShownRow(*t, current.row());
        const QVariant key = keyAt(t->currentRow());
        if (!isNullKey(key))
            m_rememberedKey = key;
    });
    followListTable(); // where the table really is, should the move have failed
}

// ---------------------------------------------------------------------------------------
// Choosing

void DbLookupComboBox::chooseRow(int row)
{
    const QVariant key = keyAt(row);
    closeUp();
    chooseKey(key);
}

void DbLookupComboBox::chooseKey(const QVariant& key)
{
    Table* t = listTable();
    if (isNullKey(key) || !t || !t->active())
        return;
    Field* d = nullptr;
    if (hasDataColumn()) {
        d = dataFieldObject();
        // A box that cannot write its column cannot choose.
        if (!d || d->readOnly() || !d->table().active())
            return;
    }
    t->locate(m_keyField, key);
    m_rememberedKey = m_chosenKey = key;
    if (d && m_dataSource->edit())
        d->setValue(key);
    refreshText();
    emit entryChosen();
}

void DbLookupComboBox::step(int delta)
{
    const Table* t = listTable();
    if (!t || !t->active() || t->rowCount() == 0)
        return;
    const QVariant chosen = hasDataColumn() ? keyValue() : m_chosenKey;
    const int from = rowOfKey(chosen);
    int row = from < 0 ? 0 : std::clamp(from + delta, 0, t->rowCount() - 1);
    // A pending new row holds no key: the entry beyond it.
    while (row >= 0 && row < t->rowCount() && isNullKey(keyAt(row)))
        row += from < 0 ? 1 : delta;
    if (row < 0 || row >= t->rowCount())
        return;
    chooseKey(keyAt(row));
}

void DbLookupComboBox::typeAhead(const QString& letters)
{
    const Field* l = listFieldObject();
    if (!l || !l->table().active())
        return;
    const QDateTime now = Clock::now();
    if (!m_lastTyped.isValid() || m_lastTyped.msecsTo(now) > kTypeAheadPauseMs)
        m_search.clear();
    m_lastTyped = now;
    if (m_search.size() >= kTypeAheadMaxLetters)
        return;
    const QString wanted = (m_search + letters).left(kTypeAheadMaxLetters);
    const Table& t = l->table();
    const auto begins = [&](int r) {
        return !isNullKey(keyAt(r)) &&
               l->displayTextOf(t.rowValue(r, l->column())).startsWith(wanted, Qt::CaseInsensitive);
    };
    // A text that begins so ignoring case also begins so at the collator's first level:
    // only those rows are read.
    int found = t.firstRowBeginning(l->name(), wanted, begins);
    if (found == -2) {
        found = -1;
        for (int r = 0; r < t.rowCount() && found < 0; ++r)
            if (begins(r))
                found = r;
    }
    if (found < 0)
        return; // no entry begins so: the letter is not kept
    m_search = wanted;
    if (isDroppedDown())
        m_view->setCurrentIndex(m_model.index(found, 0)); // highlights, which moves the table
    else
        chooseKey(keyAt(found));
}

// ---------------------------------------------------------------------------------------
// Keys

bool DbLookupComboBox::handleKey(QKeyEvent* e, bool fromList)
{
    const bool alt = e->modifiers() & Qt::AltModifier;
    const int key = e->key();
    if (isDroppedDown()) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QModelIndex i = m_view->currentIndex();
            if (i.isValid())
                guarded([&] { chooseRow(i.row()); });
            else
                closeUp();
            return true;
        }
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            closeUp();
            return true;
        case Qt::Key_F4:
            closeUp();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (alt) {
                closeUp();
                return true;
            }
            [[fallthrough]];
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!fromList)
                QCoreApplication::sendEvent(m_view, e);
            return fromList ? false : true;
        case Qt::Key_Backspace:
            m_search.clear();
            return true;
        default:
            break;
        }
    } else {
        switch (key) {
        case Qt::Key_F4:
            guarded([this] { dropDown(); });
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (alt)
                guarded([this] { dropDown(); });
            else
                guarded([&] { step(key == Qt::Key_Up ? -1 : 1); });
            return true;
        case Qt::Key_Backspace:
            m_search.clear();
            return true;
        case Qt::Key_Escape:
            m_search.clear();
            return false; // the form's Esc
        default:
            break;
        }
    }
    const QString t = e->text();
    if (!t.isEmpty() && t.at(0).isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        guarded([&] { typeAhead(t); });
        return true;
    }
    return false;
}

void DbLookupComboBox::keyPressEvent(QKeyEvent* e)
{
    if (handleKey(e, false))
        e->accept();
    else
        e->ignore(); // Enter and Esc while closed belong to the form
}

void DbLookupComboBox::typeComposed(QInputMethodEvent* e)
{
    // Only the committed letters search; a letter still being composed shows nowhere.
    QString letters;
    for (const QChar c : e->commitString())
        if (c.isPrint())
            letters += c;
    if (!letters.isEmpty())
        guarded([&] { typeAhead(letters); });
    e->accept();
}

void DbLookupComboBox::inputMethodEvent(QInputMethodEvent* e)
{
    typeComposed(e);
}

QVariant DbLookupComboBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // A list to search in, not a text to edit: no text around a cursor, no suggestions.
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    case Qt::ImCursorRectangle:
        return QRect(0, 0, 1, height());
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    default:
        return QComboBox::inputMethodQuery(query);
    }
}

void DbLookupComboBox::wheelEvent(QWheelEvent* e)
{
    e->ignore(); // the wheel chooses nothing: only click, Enter, arrows and typing do
}

bool DbLookupComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_view && e->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(e), true);
    // The open list takes the input method as the box does: the view would refuse it (its
    // entries cannot be edited), and its own search would choose by other rules.
    if (watched == m_view && e->type() == QEvent::InputMethodQuery) {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        for (int bit = 0; bit < 32; ++bit)
            if (const auto query = Qt::InputMethodQuery(int(q->queries()) & (1 << bit)))
                q->setValue(query, inputMethodQuery(query));
        q->accept();
        return true;
    }
    if (watched == m_view && e->type() == QEvent::InputMethod) {
        typeComposed(static_cast<QInputMethodEvent*>(e));
        return true;
    }
    if (watched == m_popup && e->type() == QEvent::Hide)
        setFocus(Qt::PopupFocusReason);
    return QComboBox::eventFilter(watched, e);
}

} // namespace varko
