// A table object: a form's cursor over one database table. It holds a static snapshot of
// its rows (read by Open, re-read by Refresh), a current row, a state (inactive, browse,
// insert, edit) and at most one pending row. Every move settles the pending row first:
// posted when any value was written, dropped (insert) or left (edit) when none was.
// Its statements are written by TableSql, its rows read by readRows (TableReader) and
// written by TableWriter, and kept in order and searched by TableOrder; the table itself
// is the cursor.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Filter.h"
#include "data/RowStore.h"
#include "data/Schema.h"
#include "data/TableOrder.h"
#include "data/TableSql.h"

namespace varko {

class Connection;
class DataSource;

enum class TableState
{
    Inactive,
    Browse,
    Insert,
    Edit
};

class Table : public QObject
{
    Q_OBJECT
public:
    Table(Connection& connection, const QString& tableName, QObject* parent = nullptr);
    ~Table() override;

    const QString& tableName() const { return m_def->name; }
    const TableDef& definition() const { return *m_def; }
    Connection& connection() const { return m_conn; }

    // Declared field objects. A table exposes only the columns it declares.
    Field& addField(const QString& column);
    void addAllFields();
    Field& fieldByName(const QString& column) const; // throws DatabaseError if undeclared
    Field* findField(const QString& column) const;
    const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }

    // IndexFieldNames: one column; rows are sorted by it with the pt-BR collator.
    void setIndexFieldNames(const QString& column);
    QString indexFieldNames() const;

    void setFilter(const QString& text);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // Master link: only rows whose detail column equals the master column of the master's
    // current row; the table follows every move of the master.
    void setMasterSource(DataSource* master, const QString& masterField,
                         const QString& detailField);
    DataSource* masterSource() const { return m_master; }

    // Open reads at most `limit` rows, in key order, whose key is above `after` (from the
    // first row when nullopt), so that a long listing holds its rows a chunk at a time.
    // A limit of zero (the default) reads every row.
    void setKeyWindow(std::optional<qint64> after, int limit);

    void open();
    void close();
    void setActive(bool on) { on ? open() : close(); }
    bool active() const { return m_state != TableState::Inactive; }
    TableState state() const { return m_state; }
    bool isEditing() const { return m_state == TableState::Insert || m_state == TableState::Edit; }

    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRow();
    void refresh();
    // What reloadKeys did.
    struct Reloaded
    {
        int changed = 0; // rows read again (or newly shown)
        int removed = 0; // rows that left the table (deleted elsewhere, or no longer matching)
        bool currentRemoved = false;
        bool deferred = false; // not in browse state: nothing was read
    };
    // Reads again the rows of these keys that other copies wrote: a row held is read over
    // itself, a row that now belongs (filter, master link) is shown at its place, a row gone
    // or no longer belonging leaves; the current row stays current (its neighbour when it
    // left). Only in browse state: a row being edited or inserted is never read over, and
    // nothing is read until the table is back in browse state (`deferred`). A table that
    // holds a window of keys only reads again the rows it holds.
    Reloaded reloadKeys(const QList<qint64>& keys);
    // While the data links hear of a reloadKeys whose steps they were told (rowsReloaded).
    bool tellsSteps() const { return m_tellingSteps; }
    // While dataSetChanged is being told: when as many rows are shown as before and only
    // those from `first` to `last` may show other values, that range; otherwise (anything
    // may have changed) nullopt.
    std::optional<std::pair<int, int>> changedRowsOnly() const { return m_changedRows; }
    // The pending new row was stored by the caller's own statements under `key`: it leaves
    // the pending state and the stored row is read by its key in its place and made current,
    // notified as a post is. False when that row is not there to show (gone, or not of this
    // table's rows): the table is then on the row it was on before the insert.
    bool showStoredInsert(qint64 key);
    bool locate(const QString& column, const QVariant& value, LocateOptions options = {});
    // The row Locate would make current, without moving: -1 when none, or when the table
    // is closed or editing (its pending row is not searched).
    int find(const QString& column, const QVariant& value, LocateOptions options = {}) const;
    // For a text column in browse state: the first shown row whose text begins with
    // `prefix` at the collator's first level and that `accept` takes, -1 when none does;
    // -2 when the column is not a declared text column or the table is closed or editing
    // (the pending row is not searched). Only rows that so begin are read.
    // Makes ready now what searches of a text column need (they read only the rows that may
    // match); otherwise done at the first search. Nothing for the order column.
    void prepareSearch(const QString& column) const;
    int firstRowBeginning(const QString& column, const QString& prefix,
                          const std::function<bool(int row)>& accept) const;
    // The first row whose text begins with `prefix` as typed, accents counting and letter
    // case aside, or -1; -2 when the table is not ordered by that text column, closed or
    // editing. An index look-up (the index is made at the first call after rows change).
    int firstRowBeginningAsTyped(const QString& column, const QString& prefix) const;
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row); // settles, then makes that row current
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return rowCount() == 0; }

    // Rows as shown, the pending new row included at its place.
    int rowCount() const;
    int currentRow() const { return m_cur; }
    // Whether the current row holds values written since it became pending.
    bool modified() const { return m_modified; }
    // Value of any shown row (grids and reports read through this).
    QVariant rowValue(int row, int column) const;
    // Value of the current row, pending values included.
    QVariant value(int column) const;
    // Writes into the pending row; requires insert or edit state.
    void setValue(int column, const QVariant& v, bool countsAsChange = true);

    // Data links attach themselves; the table notifies them.
    void attach(DataSource* ds);
    void detach(DataSource* ds);

signals:
    void stateChanged();
    void dataSetChanged();    // rows reread, closed, opened, rows added or removed
    void currentRowChanged(); // a move of the current row
    void fieldChanged(int column);

private:
    friend class DataSource;
    void settle();
    int search(const QString& column, const QVariant& value, LocateOptions options) const;
    TableSql sql() const;
    // What Open reads: the filter's terms and the master link's value; nullopt when nothing
    // is (a detail table whose master has no row never reads the whole table).
    std::optional<std::vector<TableSql::ColumnValue>> readConditions() const;
    void readSnapshot();
    // The rows of `keys` read again at their places (reloadKeys' reading, not notified): the
    // places the rows held were at (row, slot), the slots read, and whether `currentSlot`'s
    // row was among those read.
    struct KeysRead
    {
        std::vector<std::pair<int, int>> wasAt;
        std::vector<int> read;
        bool currentRead = false;
    };
    KeysRead readKeysAgain(const QList<qint64>& keys, int currentSlot, Reloaded& r);
    void masterMoved();
    int columnIndex(const QString& column) const; // index into m_def->columns
    bool linkRestricted() const;
    QVariant masterValue(bool* has) const;
    // Tells the order the column rows are sorted by, as held in a stored row.
    void applyOrder();
    void updatePending();
    void postInsert();
    // m_keySlots made for the rows shown, when not yet.
    void indexKeys() const;
    void postEdit();
    void setState(TableState s);
    std::vector<QVariant> pendingRow() const; // the pending values of the read columns
    QVariant cell(int slot, int index) const { return m_store.value(slot, index); }
    void setCurrent(int row, bool notify = true);
    void notifyMoved();
    void notifyState();
    void notifyDataSet();
    void ensureActive() const;
    int slotOf(int row) const;
    [[noreturn]] void notEditing() const;

    Connection& m_conn;
    const TableDef* m_def;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<int> m_readColumns; // schema columns read: the key first, then declared ones
    std::vector<int> m_readIndex;   // schema column -> index in a stored row, or -1

    int m_orderColumn = -1;
    QString m_filterText;
    std::vector<FilterTerm> m_filterTerms;
    bool m_filtered = false;
    QPointer<DataSource> m_master;
    QString m_masterField;
    int m_detailColumn = -1;
    bool m_linkDropped = false;
    std::optional<qint64> m_windowAfter;
    int m_windowLimit = 0;

    TableState m_state = TableState::Inactive;
    // Stored rows: m_store holds each slot's values (one per read column); m_order lists
    // the slots in display order, and what searches of them need.
    RowStore m_store;
    TableOrder m_order{m_store};
    int m_cur = -1; // index into the shown rows; in insert state, the pending row's place
    int m_curBeforeInsert = -1;
    std::vector<QVariant> m_pending; // values of the pending row, one per schema column
    std::vector<QVariant> m_original;
    std::vector<bool> m_changed;
    bool m_modified = false;
    bool m_eof = true;
    bool m_bof = true;
    std::vector<DataSource*> m_sources;
    // The slot of each shown row's key, made at the first reloadKeys of a snapshot.
    mutable std::unordered_map<int, int> m_keySlots;
    mutable bool m_keySlotsMade = false;
    bool m_tellingSteps = false;
    // The master's value the rows were read for (invalid: not read for a master row).
    QVariant m_readFor;
    // While reloadKeys tells what it read.
    bool m_keysReread = false;
    std::optional<std::pair<int, int>> m_changedRows;
};

} // namespace varko
