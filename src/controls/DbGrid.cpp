#include "controls/DbGrid.h"

#include <QHeaderView>

#include "controls/HandlerGuard.h"
#include "data/Field.h"
#include "data/Table.h"

#include <algorithm>

namespace varko {

namespace {

// The titles of a grid. Their sections never show the selection, so a row selected elsewhere
// does not paint them all again (a whole row's selection spans every title).
class GridTitles : public QHeaderView
{
public:
    explicit GridTitles(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    QRegion visualRegionForSelection(const QItemSelection& selection) const override
    {
        return highlightSections() ? QHeaderView::visualRegionForSelection(selection) : QRegion();
    }
};

} // namespace

DbGrid::DbGrid(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new GridTitles(this));
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed); // one height: no row measured
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DbGrid::selectedRowChanged);
    // After the rows are read again the selection is gone: show the current row again.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &DbGrid::showCurrentRow);
    // New values may need wider columns.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &DbGrid::fitColumns);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &DbGrid::fitColumns);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &DbGrid::fitColumns);
    // Rows that came in or left may have taken the selection from the current row.
    connect(&m_model, &TableModel::stepsFollowed, this, &DbGrid::showCurrentRow);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &DbGrid::fitChangedCells);
}

void DbGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    fitColumns(); // the form's style sheet is in force now: titles are measured in it
}

void DbGrid::fitColumns()
{
    if (!isVisible())
        return;
    QHeaderView* header = horizontalHeader();
    header->ensurePolished();
    for (int c = 0; c < int(m_givenWidths.size()) && c < m_model.columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        int width = std::max(m_givenWidths[size_t(c)], header->sectionSizeHint(c));
        const Field* f = m_model.fieldAt(c);
        if (f && f->type() != ColumnType::Text && f->type() != ColumnType::Memo)
            width = std::max(width, sizeHintForColumn(c));
        if (columnWidth(c) < width)
            setColumnWidth(c, width);
    }
}

void DbGrid::fitChangedCells(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!isVisible() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // A move repaints the row left and the row reached, a row written the rows it shifted:
    // only their cells are measured, not every shown row at each key.
    if (bottomRight.row() - topLeft.row() >= kMeasuredRows) {
        fitColumns();
        return;
    }
    const int lastColumn = std::min(bottomRight.column(), int(m_givenWidths.size()) - 1);
    const QFontMetrics fm(font());
    for (int c = topLeft.column(); c <= lastColumn && c < m_model.columnCount(); ++c) {
        const Field* f = m_model.fieldAt(c);
        if (isColumnHidden(c) || !f || f->type() == ColumnType::Text ||
            f->type() == ColumnType::Memo)
            continue;
        int width = columnWidth(c);
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
            const QModelIndex at = m_model.index(r, c);
            // A text well inside the column needs no measuring as the style lays it out.
            if (fm.horizontalAdvance(m_model.data(at, Qt::DisplayRole).toString()) +
                    kRoomAroundText <
                width)
                continue;
            width = std::max(width, sizeHintForIndex(at).width() + (showGrid() ? 1 : 0));
        }
        if (columnWidth(c) < width)
            setColumnWidth(c, width);
    }
}

void DbGrid::setDataSource(DataSource* ds)
{
    if (DataSource* old = m_model.dataSource())
        disconnect(old, nullptr, this, nullptr);
    m_model.setDataSource(ds);
    if (ds)
        connect(ds, &DataSource::currentRowChanged, this, &DbGrid::showCurrentRow);
    showCurrentRow();
}

int DbGrid::addColumn(const QString& field, const QString& title, int widthPixels,
                      Qt::Alignment alignment, bool visible)
{
    const int c = m_model.addColumn(field, title, alignment);
    horizontalHeader()->resizeSection(c, widthPixels);
    m_givenWidths.resize(size_t(c) + 1, 0);
    m_givenWidths[size_t(c)] = widthPixels;
    setColumnHidden(c, !visible);
    showCurrentRow();
    return c;
}

void DbGrid::selectedRowChanged(const QModelIndex& current)
{
    if (m_syncing || !current.isValid())
        return;
    Table* t = m_model.table();
    if (!t || !t->active() || current.row() == t->currentRow())
        return;
    // Leaving the row settles it: a failed post shows the box and the table stays put.
    guarded([&] { moveToShownRow(*t, current.row()); });
    showCurrentRow();
}

void DbGrid::showCurrentRow()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const Table* t = m_model.table();
    const int row = t && t->active() ? t->currentRow() : -1;
    if (row < 0 || m_model.columnCount() == 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        int col = currentIndex().isValid() ? currentIndex().column() : 0;
        while (col < m_model.columnCount() - 1 && isColumnHidden(col))
            ++col;
        const QModelIndex at = m_model.index(row, col);
        if (currentIndex() != at || !selectionModel()->isRowSelected(row, QModelIndex()))
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        scrollTo(at);
    }
    m_syncing = false;
}

} // namespace varko
