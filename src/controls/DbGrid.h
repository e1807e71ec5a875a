// The bound grid: the rows of a table object in the columns its form declares, read-only,
// one whole row selected, and that row is the table's current row both ways.
#pragma once

#include <QTableView>

#include <vector>

#include "controls/TableModel.h"

namespace varko {

class DbGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);

    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return m_model.dataSource(); }
    TableModel& tableModel() { return m_model; }

    // A column of the declared field `field`: its title, its width in pixels, its
    // alignment (empty: the field's) and whether it is shown. Returns the column's index.
    int addColumn(const QString& field, const QString& title = QString(), int widthPixels = 64,
                  Qt::Alignment alignment = {}, bool visible = true);
    void setTitleColor(const QColor& c) { m_model.setTitleColor(c); }
    void setTitleFont(const QFont& f) { m_model.setTitleFont(f); }
    // The width the shown values of a column need.
    int valuesWidth(int column) const { return sizeHintForColumn(column); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Widens the columns that are too narrow for what they show: every title, and the
    // values of number, money and date columns, which are never cut. A column never gets
    // narrower than the width it was given, and a text column never wider for its values.
    void fitColumns();
    // The same for the cells of rows whose values changed, when they are few.
    static constexpr int kMeasuredRows = 64;
    // More than the margins, focus frame and grid line the style puts around a cell's text.
    static constexpr int kRoomAroundText = 32;
    void fitChangedCells(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    void selectedRowChanged(const QModelIndex& current);
    void showCurrentRow();

    TableModel m_model;
    std::vector<int> m_givenWidths;
    bool m_syncing = false;
};

} // namespace varko
