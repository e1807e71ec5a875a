/*
 * Presents a Table's rows to Qt views and turns the DataSource's signals into the notifications
 * those views need. Cell values are read through fieldAt() on request; the model keeps the
 * columns, the title looks and some bookkeeping of rows. dataSetChanged leads to reset(), which
 * repaints a range or resets everything, and rowsReloaded leads to followSteps(), which replays
 * single insertions and removals. Row moves and field edits repaint only the cells concerned.
 */
#include "controls/TableModel.h"

#include "data/Field.h"
#include "data/Table.h"
#include "data/Values.h"

namespace varko {

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TableModel::setDataSource(DataSource* ds)
{
    if (m_ds == ds)
        return;
    beginResetModel();
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (m_ds) {
        connect(m_ds, &DataSource::dataSetChanged, this, &TableModel::reset);
        connect(m_ds, &DataSource::rowsReloaded, this, &TableModel::followSteps);
        connect(m_ds, &DataSource::currentRowChanged, this, &TableModel::rowMoved);
        connect(m_ds, &DataSource::fieldChanged, this, &TableModel::fieldChanged);
        // The QPointer is already null when destroyed is emitted, so reset() finds no table and
        // the views are left with no rows.
        connect(m_ds, &QObject::destroyed, this, &TableModel::reset);
    }
    m_lastCurrent = table() ? table()->currentRow() : -1;
    m_shownRows = rowCount();
    endResetModel();
}

Table* TableModel::table() const
{
    return m_ds ? m_ds->table() : nullptr;
}

int TableModel::addColumn(const QString& field, const QString& title, Qt::Alignment alignment)
{
    const int at = int(m_columns.size());
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back({field, title, alignment});
    endInsertColumns();
    return at;
}

void TableModel::clearColumns()
{
    beginResetModel();
    m_columns.clear();
    endResetModel();
}

Field* TableModel::fieldAt(int column) const
{
    Table* t = table();
    if (!t || column < 0 || column >= int(m_columns.size()))
        return nullptr;
    // Looked up by name at each call, so no Field pointer is held that a change of table could
    // leave dangling.
    return t->findField(m_columns[size_t(column)].field);
}

void TableModel::setTitleColor(const QColor& c)
{
    m_titleColor = c;
    if (!m_columns.empty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void TableModel::setTitleFont(const QFont& f)
{
    m_titleFont = f;
    if (!m_columns.empty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    const Table* t = table();
    if (parent.isValid() || !t || !t->active())
        return 0;
    // During followSteps() the table already has its final rows, so the views must be given the
    // count of the step they are at.
    return m_stepRows ? *m_stepRows : t->rowCount();
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Field* f = fieldAt(index.column());
    // While steps are replayed the views may know more rows than the table has; such a row gives
    // no value.
    if (!f || index.row() >= f->table().rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return f->displayTextOf(f->table().rowValue(index.row(), f->column()));
    case Qt::TextAlignmentRole: {
        const Qt::Alignment a = m_columns[size_t(index.column())].alignment;
        return QVariant::fromValue((a ? a : f->alignment()) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& c = m_columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        if (!c.title.isEmpty())
            return c.title;
        if (const Field* f = fieldAt(section))
            return f->displayLabel();
        return c.field;
    case Qt::ForegroundRole:
        return m_titleColor ? QVariant(*m_titleColor) : QVariant();
    case Qt::FontRole:
        return m_titleFont ? QVariant(*m_titleFont) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The repaint is enough only when the row count is the one the views know and the changed range
// lies inside it, say rows 3 to 5 of 10. In any other case the whole model is reset.
void TableModel::reset()
{
    const Table* t = table();
    // A reload told row by row has been followed already.
    if (t && t->tellsSteps())
        return;
    // As many rows as the views know, of which only some show other values: those are
    // painted and measured again, not every shown row and the titles.
    if (const auto rows = t && t->active() ? t->changedRowsOnly() : std::nullopt;
        rows && m_shownRows == rowCount() && rows->first >= 0 && rows->second < m_shownRows &&
        rows->first <= rows->second && !m_columns.empty()) {
        m_lastCurrent = t->currentRow();
        emit dataChanged(index(rows->first, 0), index(rows->second, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_lastCurrent = t ? t->currentRow() : -1;
    m_shownRows = rowCount();
    endResetModel();
}

// Works back from the final count to the one the views hold, then forward again. With 5 rows now,
// after one removal and two insertions, it starts at 5 + 1 - 2 = 4 and goes through 3 and 4 to 5.
// Changed steps do not alter the count.
void TableModel::followSteps(const std::vector<RowStep>& steps)
{
    const Table* t = table();
    if (!t)
        return;
    // The table holds the rows as they are after every step; the views are taken through
    // them one by one from the count they held before.
    int rows = t->rowCount();
    for (const RowStep& s : steps)
        rows += s.kind == RowStep::Removed ? 1 : s.kind == RowStep::Inserted ? -1 : 0;
    m_stepRows = rows;
    for (const RowStep& s : steps) {
        if (s.kind == RowStep::Removed) {
            beginRemoveRows(QModelIndex(), s.row, s.row);
            // The count changes between the begin and end calls: Qt's views expect the old one
            // before and the new one after.
            m_stepRows = --rows;
            endRemoveRows();
        } else if (s.kind == RowStep::Inserted) {
            beginInsertRows(QModelIndex(), s.row, s.row);
            m_stepRows = ++rows;
            endInsertRows();
        }
    }
    // From here rowCount() is the table's own again. Changed rows are told only now, since their
    // values are read from the final table.
    m_stepRows.reset();
    m_shownRows = rowCount();
    const int last = columnCount() - 1;
    if (last >= 0)
        for (const RowStep& s : steps)
            if (s.kind == RowStep::Changed && s.row < rowCount())
                emit dataChanged(index(s.row, 0), index(s.row, last));
    m_lastCurrent = t->currentRow();
    emit stepsFollowed();
}

// Moving from row 3 to row 7 repaints both; a row of -1, or one past the end after a cancelled
// insertion, is skipped.
void TableModel::rowMoved()
{
    // Leaving a row posts or cancels it: both rows may show other values now.
    const Table* t = table();
    const int cur = t ? t->currentRow() : -1;
    const int last = columnCount() - 1;
    if (last >= 0) {
        for (const int r : {m_lastCurrent, cur})
            if (r >= 0 && r < rowCount())
                emit dataChanged(index(r, 0), index(r, last));
    }
    m_lastCurrent = cur;
}

void TableModel::fieldChanged(int column)
{
    const Table* t = table();
    if (!t || t->currentRow() < 0 || t->currentRow() >= rowCount())
        return;
    // `column` is the table's column, not the model's, so each model column is compared by its
    // field; several may show the same one.
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const Field* f = fieldAt(c);
        if (f && f->column() == column)
            emit dataChanged(index(t->currentRow(), c), index(t->currentRow(), c));
    }
}

// Column 0 serves as the key and is read before moveTo() can shift the rows. If the user points at
// row 5 and a pending row 2 is dropped, the wanted row is now 4: the key at the current row
// differs, and the search finds it there. With duplicate keys the first match is taken.
void moveToShownRow(Table& table, int row)
{
    const QVariant key = table.rowValue(row, 0);
    table.moveTo(row);
    if (!key.isValid() || table.currentRow() < 0 || values::equal(table.value(0), key))
        return;
    for (int r = 0; r < table.rowCount(); ++r)
        if (values::equal(table.rowValue(r, 0), key)) {
            table.moveTo(r);
            return;
        }
}

} // namespace varko
