// A data link: joins one table object to its bound controls and to detail tables.
// Its automatic edit switch puts a browse table into edit state when a control is typed
// into. Before a row is posted, it asks every control to write the text it holds.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

namespace varko {

class Table;
class Field;

// What a bound control is to its data link.
class DataLink
{
public:
    virtual ~DataLink() = default;
    // Write any text typed but not yet written into the field. May throw ConversionError.
    virtual void updateRecord() = 0;
};

// One step of a change of the shown rows made row by row (Table::reloadKeys), in the order
// taken: a row removed at its place then, a row inserted at its place then, or a row read
// again over itself (its place unchanged).
struct RowStep
{
    enum Kind
    {
        Removed,
        Inserted,
        Changed
    };
    Kind kind;
    int row;
};

class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    DataSource(Table* table, QObject* parent = nullptr);
    ~DataSource() override;

    void setTable(Table* table);
    Table* table() const { return m_table; }
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    // The automatic edit switch: a browse table goes into edit state. Returns whether the
    // table is now in insert or edit state (false when closed).
    bool edit();

    void addLink(DataLink* link);
    void removeLink(DataLink* link);
    // Asks every control to write its pending text (before Post and before a settle).
    void updateRecord();

signals:
    void stateChanged();
    void dataSetChanged();
    // Sent just before a dataSetChanged that these steps tell whole (a view may follow them
    // instead of reading every row again; Table::tellsSteps() holds during that signal).
    void rowsReloaded(const std::vector<varko::RowStep>& steps);
    void currentRowChanged();
    void fieldChanged(int column);

private:
    friend class Table;
    Table* m_table = nullptr; // the table clears it when it goes first
    bool m_autoEdit = true;
    std::vector<DataLink*> m_links;
    bool m_updating = false;
};

} // namespace varko
