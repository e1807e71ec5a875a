// The rows of a table object as an item model, for grids and the lookup list. Lazy: each
// cell is read from the table when a view asks for it, so a view over 100 000 rows holds
// no copy of them.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <optional>
#include <vector>

#include "data/DataSource.h"
#include "data/Table.h" // DataSource::table() needs the whole type

namespace varko {

class Field;
class Table;

class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TableModel(QObject* parent = nullptr);

    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return m_ds; }
    Table* table() const;

    struct Column
    {
        QString field;
        QString title;
        Qt::Alignment alignment; // empty: the field's own
    };
    // Adds a column showing `field` (a declared column of the table).
    int addColumn(const QString& field, const QString& title = QString(),
                  Qt::Alignment alignment = {});
    void clearColumns();
    const std::vector<Column>& columns() const { return m_columns; }
    // The field a column shows, or nullptr while the table does not declare it.
    Field* fieldAt(int column) const;

    void setTitleColor(const QColor& c);
    void setTitleFont(const QFont& f);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The steps of a reload were followed (the current row may stand elsewhere now).
    void stepsFollowed();

private:
    void reset();
    // Rows read again by key: removed, inserted and changed row by row, as the table took
    // them, instead of a reset that makes a view lay out every row anew.
    void followSteps(const std::vector<RowStep>& steps);
    void rowMoved();
    void fieldChanged(int column);

    QPointer<DataSource> m_ds;
    std::vector<Column> m_columns;
    std::optional<QColor> m_titleColor;
    std::optional<QFont> m_titleFont;
    int m_lastCurrent = -1;
    // While the steps of a reload are told: the rows the views hold at that step.
    std::optional<int> m_stepRows;
    int m_shownRows = 0; // the rows the views were last told of
};

// Makes a shown row current (Table::moveTo). Settling the pending row on the way may drop
// or post it and so shift the rows; the row the user pointed at is found again by its key.
void moveToShownRow(Table& table, int row);

} // namespace varko
