/*
 * Keeps a set of rows of one database table in memory, with a cursor, an edit buffer and a sorted
 * order over them. Rows live in m_store under slot numbers, m_order lists the slots in shown
 * order, and m_keySlots finds a slot by its key once indexKeys has filled it. Changes collect in
 * m_pending until post writes them through TableWriter; the memory copy follows after the database
 * has accepted them. Methods that move the cursor or read the rows again call settle first, which
 * posts or drops the pending row. Signals go out from the table and then from its attached
 * DataSources, which is also how a detail table hears that its master moved.
 */
#include "data/Table.h"

#include <QScopeGuard>
#include <algorithm>

#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/TableReader.h"
#include "data/TableWriter.h"
#include "data/Values.h"

namespace varko {

Table::Table(Connection& connection, const QString& tableName, QObject* parent)
    : QObject(parent), m_conn(connection), m_def(schema::table(tableName))
{
    if (!m_def)
        throw DatabaseError(
            QString("A tabela \"%1\" não existe no banco de dados.").arg(tableName));
    setObjectName(tableName);
}

Table::~Table()
{
    // The attached sources outlive the table here, so their pointers back to it are cleared.
    for (DataSource* ds : m_sources)
        ds->m_table = nullptr;
}

// ---------------------------------------------------------------------------------------
// Declarations

Field& Table::addField(const QString& column)
{
    const int col = m_def->indexOf(column);
    if (col < 0)
        throw DatabaseError(
            QString("A coluna \"%1\" não existe na tabela %2.").arg(column, m_def->name));
    // Declaring a column twice gives back the same Field, even on an open table. A new one is
    // refused while open because open() has already fixed which columns are read.
    if (Field* f = findField(column))
        return *f;
    if (active())
        throw DatabaseError("Não é possível declarar campos com a tabela aberta.");
    // Each Field has its own allocation, so references handed out earlier stay good when the
    // vector grows.
    m_fields.push_back(std::make_unique<Field>(*this, col));
    Field& f = *m_fields.back();
    const ColumnDef& d = m_def->columns[size_t(col)];
    if (d.type == ColumnType::Counter)
        f.setReadOnly(true);
    if (d.type == ColumnType::Currency)
        f.setCurrency(true);
    if (d.type == ColumnType::Counter || d.type == ColumnType::Integer ||
        d.type == ColumnType::Currency || d.type == ColumnType::Double)
        f.setAlignment(Qt::AlignRight);
    return f;
}

void Table::addAllFields()
{
    for (const ColumnDef& c : m_def->columns)
        addField(c.name);
}

Field* Table::findField(const QString& column) const
{
    for (const auto& f : m_fields)
        if (f->name().compare(column, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Table::fieldByName(const QString& column) const
{
    if (Field* f = findField(column))
        return *f;
    throw DatabaseError(QString("%1: campo \"%2\" não encontrado.").arg(objectName(), column));
}

int Table::columnIndex(const QString& column) const
{
    return fieldByName(column).column();
}

void Table::setIndexFieldNames(const QString& column)
{
    if (column.isEmpty()) {
        // The rows keep the order they have; rows added go last.
        m_orderColumn = -1;
        if (active())
            m_order.setColumn(-1, ColumnType::Counter);
        return;
    }
    const int col = m_def->indexOf(column);
    if (col < 0)
        throw DatabaseError(
            QString("A coluna \"%1\" não existe na tabela %2.").arg(column, m_def->name));
    m_orderColumn = col;
    // On an open table the cursor keeps its row number, not its record, so notifyMoved tells
    // listeners to look at the current row again.
    if (active()) {
        applyOrder();
        m_order.sort();
        notifyMoved();
    }
}

QString Table::indexFieldNames() const
{
    return m_orderColumn < 0 ? QString() : m_def->columns[size_t(m_orderColumn)].name;
}

// ---------------------------------------------------------------------------------------
// Filters and master link

void Table::setFilter(const QString& text)
{
    if (m_master)
        throw DatabaseError("Filter property cannot be used for detail tables");
    // Parsed into a local first: if the parser throws, the old text and terms stay together as
    // they were.
    std::vector<FilterTerm> terms = parseFilter(text, *m_def);
    m_filterText = text;
    m_filterTerms = std::move(terms);
    if (active() && m_filtered) {
        // readSnapshot throws the pending row away, so an edit in progress has to be settled
        // before it.
        settle();
        readSnapshot();
    }
}

void Table::setFiltered(bool on)
{
    if (m_master) {
        // A detail table has no filter of its own: switching it on with the (necessarily
        // empty) filter text drops the link restriction and shows every row.
        if (m_linkDropped == on && m_filtered == on)
            return;
        m_filtered = on;
        m_linkDropped = on && m_filterText.isEmpty();
    } else {
        if (m_filtered == on)
            return;
        m_filtered = on;
    }
    if (active()) {
        settle();
        readSnapshot();
    }
}

void Table::setMasterSource(DataSource* master, const QString& masterField,
                            const QString& detailField)
{
    // Signals of the former master must stop, or its moves would go on reading these rows again.
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterField = masterField;
    m_detailColumn = detailField.isEmpty() ? -1 : m_def->indexOf(detailField);
    if (master && m_detailColumn < 0)
        throw DatabaseError(
            QString("A coluna \"%1\" não existe na tabela %2.").arg(detailField, m_def->name));
    if (master) {
        // Both signals matter: the master's value can change because its cursor moved or because
        // its rows were read again under the same cursor.
        connect(master, &DataSource::currentRowChanged, this, &Table::masterMoved);
        connect(master, &DataSource::dataSetChanged, this, &Table::masterMoved);
    }
    if (active()) {
        settle();
        readSnapshot();
    }
}

bool Table::linkRestricted() const
{
    return m_master && m_detailColumn >= 0 && !m_linkDropped;
}

QVariant Table::masterValue(bool* has) const
{
    *has = false;
    if (!m_master)
        return {};
    Table* mt = m_master->table();
    if (!mt || !mt->active() || mt->currentRow() < 0)
        return {};
    const int mcol = mt->definition().indexOf(m_masterField);
    if (mcol < 0)
        return {};
    const QVariant v = mt->value(mcol);
    if (!v.isValid() || v.isNull())
        return {};
    *has = true;
    return v;
}

void Table::masterMoved()
{
    if (!active())
        return;
    // The master read its rows again by key and stays on a row of the value these rows were
    // read for: they are as read (another copy's writes of them come by their own keys).
    const Table* mt = m_master ? m_master->table() : nullptr;
    // m_keysReread is up while the master's reloadKeys is signalling. The shortcut needs Browse
    // state, an active link and the same master value as m_readFor; otherwise the rows are settled
    // and read from the database again.
    if (mt && mt->m_keysReread && m_state == TableState::Browse && linkRestricted()) {
        bool has = false;
        const QVariant now = masterValue(&has);
        if (has && m_readFor.isValid() && values::equal(now, m_readFor))
            return;
    }
    settle();
    readSnapshot();
}

// ---------------------------------------------------------------------------------------
// Reading

TableSql Table::sql() const
{
    return TableSql(*m_def, m_readColumns, m_conn);
}

std::optional<std::vector<TableSql::ColumnValue>> Table::readConditions() const
{
    // Two empty results differ: an empty vector means no restriction, nullopt means a detail table
    // whose master gives no value, for which nothing is read.
    std::vector<TableSql::ColumnValue> where;
    if (m_filtered && !m_master)
        for (const FilterTerm& t : m_filterTerms)
            where.push_back({t.column, t.value});
    if (linkRestricted()) {
        bool has = false;
        const QVariant mv = masterValue(&has);
        if (!has)
            return std::nullopt;
        where.push_back({m_detailColumn, mv});
    }
    return where;
}

void Table::applyOrder()
{
    // m_order works with positions among the columns read, not with column numbers of the
    // definition. m_readIndex is still empty before the first open(), hence the test.
    const int index =
        m_orderColumn < 0 || m_readIndex.empty() ? -1 : m_readIndex[size_t(m_orderColumn)];
    m_order.setColumn(index,
                      index < 0 ? ColumnType::Counter : m_def->columns[size_t(m_orderColumn)].type);
}

std::vector<QVariant> Table::pendingRow() const
{
    // m_pending is indexed by the definition's columns, a stored row by the columns read. With
    // columns 0, 2 and 5 read, their pending values go to places 0, 1 and 2.
    std::vector<QVariant> row;
    row.reserve(m_readColumns.size());
    for (int c : m_readColumns)
        row.push_back(m_pending[size_t(c)]);
    return row;
}

void Table::readSnapshot()
{
    // Slot numbers mean nothing once m_store is cleared, so the key index and the order that hold
    // them go too. The pending row is dropped without being written; callers settle beforehand if
    // it matters.
    m_keySlots.clear();
    m_keySlotsMade = false;
    m_order.clear();
    m_store.clear();
    m_pending.clear();
    m_modified = false;
    m_state = TableState::Browse;
    // Remembers which master value the rows belong to, for masterMoved to compare; it stays
    // invalid when there is no link or no value.
    m_readFor = QVariant();
    if (const auto where = readConditions()) {
        if (linkRestricted()) {
            bool has = false;
            m_readFor = masterValue(&has);
        }
        const TableSql s = sql();
        m_order.assign(
            readRows(m_conn, s, s.selectInKeyOrder(*where, m_windowAfter, m_windowLimit), m_store));
    }
    // The cursor starts on the first row with m_bof set; m_eof is set at once only when there are
    // no rows.
    m_cur = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    notifyDataSet();
    notifyState();
}

void Table::setKeyWindow(std::optional<qint64> after, int limit)
{
    // Nothing is read here: the window applies from the next readSnapshot on. A negative limit is
    // stored as 0, which readKeysAgain takes as no window.
    m_windowAfter = after;
    m_windowLimit = qMax(0, limit);
}

void Table::open()
{
    if (active())
        return;
    if (m_fields.empty())
        addAllFields();
    m_readColumns.clear();
    m_readIndex.assign(m_def->columns.size(), -1);
    // Reads the key, the declared columns, and the order and link columns even if undeclared. With
    // five columns, 2 declared and 4 the order, m_readColumns is {0, 2, 4} and m_readIndex {0, -1,
    // 1, -1, 2}. The key must be at position 0: cell(slot, 0) is taken as the key throughout. The
    // lists are made before applyOrder and readSnapshot, which use them.
    m_readColumns.push_back(0); // the key, whether declared or not
    for (size_t c = 1; c < m_def->columns.size(); ++c)
        if (findField(m_def->columns[c].name) || int(c) == m_orderColumn ||
            int(c) == m_detailColumn)
            m_readColumns.push_back(int(c));
    for (size_t i = 0; i < m_readColumns.size(); ++i)
        m_readIndex[size_t(m_readColumns[i])] = int(i);
    std::vector<ColumnType> types;
    for (int c : m_readColumns)
        types.push_back(m_def->columns[size_t(c)].type);
    m_store.reset(std::move(types));
    applyOrder();
    try {
        readSnapshot();
    } catch (...) {
        // readSnapshot enters Browse before it queries, so a failed read has to put the table back
        // to closed.
        m_state = TableState::Inactive;
        m_order.clear();
        m_store.clear();
        throw;
    }
    notifyMoved();
}

void Table::close()
{
    if (!active())
        return;
    // A pending edit is discarded here, not posted; the declared fields stay for the next open().
    m_keySlots.clear();
    m_keySlotsMade = false;
    m_order.clear();
    m_store.clear();
    m_pending.clear();
    m_original.clear();
    m_changed.clear();
    m_modified = false;
    m_cur = -1;
    m_eof = m_bof = true;
    setState(TableState::Inactive);
    notifyDataSet();
    notifyMoved();
}

// ---------------------------------------------------------------------------------------
// Shown rows and values

int Table::rowCount() const
{
    // The row being inserted is counted though it has no slot in m_order yet.
    return m_order.size() + (m_state == TableState::Insert ? 1 : 0);
}

int Table::slotOf(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    // The pending row takes a place among the shown rows without having a slot. With five rows
    // held and the insert at row 2, row 1 is order place 1, row 2 gives -1 and row 3 is order
    // place 2.
    if (m_state == TableState::Insert) {
        if (row == m_cur)
            return -1;
        if (row > m_cur)
            --row;
    }
    return m_order.slot(row);
}

QVariant Table::rowValue(int row, int column) const
{
    // While editing, the current row is answered from m_pending, so listeners see what was typed
    // before it is stored. Columns that were not read come out as an invalid QVariant on the other
    // rows.
    if (row == m_cur && isEditing())
        return m_pending[size_t(column)];
    const int slot = slotOf(row);
    if (slot < 0 || column < 0 || size_t(column) >= m_readIndex.size())
        return {};
    const int idx = m_readIndex[size_t(column)];
    if (idx < 0)
        return {};
    return cell(slot, idx);
}

QVariant Table::value(int column) const
{
    if (!active() || m_cur < 0)
        return {};
    return rowValue(m_cur, column);
}

void Table::notEditing() const
{
    throw DatabaseError("Dataset not in edit or insert mode");
}

void Table::ensureActive() const
{
    if (!active())
        throw DatabaseError(QString("%1: a tabela não está aberta.").arg(objectName()));
}

void Table::setValue(int column, const QVariant& v, bool countsAsChange)
{
    if (!isEditing())
        notEditing();
    const ColumnDef& d = m_def->columns[size_t(column)];
    if (d.type == ColumnType::Counter)
        throw DatabaseError(QString("O campo %1 não pode ser modificado.").arg(d.name));
    QVariant nv = v;
    // The limit is compared with QString::size(), which counts UTF-16 units: a character outside
    // the basic plane takes two.
    if ((d.type == ColumnType::Text) && v.isValid() && !v.isNull()) {
        const QString s = v.toString();
        if (s.size() > d.size)
            throw DatabaseError(QString("O texto informado para %1 tem %2 caracteres; o máximo "
                                        "permitido é %3.")
                                    .arg(d.name)
                                    .arg(s.size())
                                    .arg(d.size));
    }
    if (d.type == ColumnType::Boolean && (!v.isValid() || v.isNull()))
        nv = false; // Yes/No is never empty
    m_pending[size_t(column)] = nv;
    // A value set with countsAsChange false is shown, but does not make settle post the row.
    // postEdit leaves such a column out; postInsert still sends it if it is not null.
    if (countsAsChange) {
        m_changed[size_t(column)] = true;
        m_modified = true;
    }
    emit fieldChanged(column);
    for (DataSource* ds : m_sources)
        emit ds->fieldChanged(column);
}

// ---------------------------------------------------------------------------------------
// States

void Table::setState(TableState s)
{
    // Signals at once when the state differs. Methods that also change rows or the cursor assign
    // m_state directly and call notifyState later, so that listeners find the three in agreement.
    if (m_state == s)
        return;
    m_state = s;
    notifyState();
}

void Table::notifyState()
{
    emit stateChanged();
    for (DataSource* ds : m_sources)
        emit ds->stateChanged();
}

void Table::notifyDataSet()
{
    emit dataSetChanged();
    for (DataSource* ds : m_sources)
        emit ds->dataSetChanged();
}

void Table::notifyMoved()
{
    emit currentRowChanged();
    for (DataSource* ds : m_sources)
        emit ds->currentRowChanged();
}

void Table::setCurrent(int row, bool notify)
{
    const int n = rowCount();
    // Out-of-range rows are clamped: asking for row 4 when four rows are left gives 3, and -1
    // stands for no rows. m_eof is cleared while rows exist; next() sets it when it can go no
    // further.
    m_cur = n == 0 ? -1 : std::clamp(row, 0, n - 1);
    m_bof = m_cur <= 0;
    m_eof = n == 0;
    if (notify)
        notifyMoved();
}

void Table::updatePending()
{
    // A copy of the list is walked, so updateRecord may attach or detach a source without
    // upsetting the loop.
    for (DataSource* ds : std::vector<DataSource*>(m_sources))
        ds->updateRecord();
}

void Table::settle()
{
    if (!isEditing())
        return;
    // The sources hand in what they hold first, since that may be what sets m_modified. A changed
    // row is then posted, an untouched new row cancelled and an untouched edit simply left. If
    // post throws, the exception reaches the caller and the move or read that called settle does
    // not take place.
    updatePending();
    if (m_modified) {
        post();
    } else if (m_state == TableState::Insert) {
        cancel();
    } else {
        m_pending.clear();
        setState(TableState::Browse);
    }
}

void Table::append()
{
    ensureActive();
    settle();
    // cancel() goes back to this row.
    m_curBeforeInsert = m_cur;
    m_pending.assign(m_def->columns.size(), QVariant());
    m_changed.assign(m_def->columns.size(), false);
    m_original.clear();
    m_modified = false;
    for (size_t c = 0; c < m_def->columns.size(); ++c)
        if (m_def->columns[c].type == ColumnType::Boolean)
            m_pending[c] = false;
    if (linkRestricted()) {
        bool has = false;
        const QVariant mv = masterValue(&has);
        // As the change flag stays off, a new detail row nobody typed in is still dropped by
        // settle, while postInsert sends the link value because it is not null.
        if (has)
            m_pending[size_t(m_detailColumn)] = mv; // not a change of the row
    }
    // The cursor takes the place after the last stored row, where rowCount() now counts one more
    // because of the Insert state.
    m_cur = m_order.size();
    m_state = TableState::Insert;
    m_bof = false;
    m_eof = false;
    notifyDataSet();
    notifyState();
    notifyMoved();
}

void Table::insert()
{
    ensureActive();
    settle();
    // The place is noted before append() moves the cursor to the end. It holds only while the row
    // is pending: postInsert shows it where m_order puts it.
    const int at = std::max(0, m_cur);
    append();
    m_cur = std::min(at, m_order.size());
    notifyDataSet();
    notifyMoved();
}

void Table::edit()
{
    ensureActive();
    if (isEditing())
        return;
    // With no row to edit, editing starts a new one.
    if (m_order.empty()) {
        append();
        return;
    }
    const int slot = slotOf(m_cur);
    m_pending.assign(m_def->columns.size(), QVariant());
    for (size_t c = 0; c < m_def->columns.size(); ++c)
        if (m_readIndex[c] >= 0)
            m_pending[c] = cell(slot, m_readIndex[c]);
    // The untouched copy serves postEdit twice: to tell real changes, and as the values the
    // database must still hold.
    m_original = m_pending;
    m_changed.assign(m_def->columns.size(), false);
    m_modified = false;
    setState(TableState::Edit);
}

void Table::post()
{
    if (!isEditing())
        notEditing();
    // Takes in what the sources still hold, so a value typed but not yet handed over is part of
    // what is written.
    updatePending();
    if (m_state == TableState::Insert)
        postInsert();
    else
        postEdit();
}

void Table::postInsert()
{
    std::vector<int> given;
    given.reserve(m_def->columns.size());
    // Column 0 is left out because its key comes back from the insert. A column neither changed
    // nor filled is omitted from the statement; one that was deliberately emptied is sent as null.
    for (size_t c = 1; c < m_def->columns.size(); ++c) {
        const QVariant& v = m_pending[c];
        if (!m_changed[c] && (!v.isValid() || v.isNull()))
            continue;
        given.push_back(int(c));
    }
    // If this throws, the table is still in Insert state with m_pending intact, so the user can
    // correct and post again.
    m_pending[0] = TableWriter(m_conn, *m_def).insert(sql().insert(given, m_pending));
    const std::vector<QVariant> row = pendingRow();
    const int slot = m_store.add(row.data());
    const int at = m_order.insert(slot);
    // An index not made yet needs no entry: indexKeys will take the row from m_order.
    if (m_keySlotsMade)
        m_keySlots[row[0].toInt()] = slot;
    m_pending.clear();
    m_modified = false;
    // Browse has to come before setCurrent, as rowCount() would otherwise count the pending row
    // besides the stored one.
    m_state = TableState::Browse;
    setCurrent(at, false);
    notifyDataSet();
    notifyState();
    notifyMoved();
}

void Table::postEdit()
{
    std::vector<int> written, expected;
    bool orderChanged = false;
    for (size_t c = 1; c < m_def->columns.size(); ++c) {
        // A column changed and then set back to its old value counts as unchanged. If none is
        // left, no statement is sent and the edit just ends.
        if (!m_changed[c] || values::equal(m_pending[c], m_original[c]))
            continue;
        written.push_back(int(c));
        // The row is written only if nobody changed these columns since it was read.
        const Field* f = findField(m_def->columns[c].name);
        // Columns whose field is a system mark are written without being compared with the value
        // read, so a different stored mark alone does not stop the update.
        if (!f || !f->systemMark())
            expected.push_back(int(c));
        orderChanged = orderChanged || int(c) == m_orderColumn;
    }
    if (!written.empty())
        TableWriter(m_conn, *m_def)
            .update(sql().update(m_pending[0], written, m_pending, expected, m_original),
                    m_pending[0], written);
    const int slot = slotOf(m_cur);
    const std::vector<QVariant> row = pendingRow();
    // The stored copy changes after the database took the update; a failure above leaves both it
    // and the pending edit as they were.
    m_store.replace(slot, row.data());
    m_order.valuesChanged();
    m_pending.clear();
    m_modified = false;
    m_state = TableState::Browse;
    int at = m_cur;
    // The row changes place only if the order column was written. It leaves and enters again under
    // the same slot, so m_keySlots stays right.
    if (orderChanged) {
        m_order.erase(m_cur);
        at = m_order.insert(slot);
    }
    setCurrent(at, false);
    if (orderChanged) {
        notifyDataSet();
    }
    notifyState();
    notifyMoved();
}

void Table::cancel()
{
    // Leaving an insert removes a shown row, so the whole set is signalled; leaving an edit
    // changes the current row's values alone. In other states nothing happens.
    if (m_state == TableState::Insert) {
        m_pending.clear();
        m_modified = false;
        m_state = TableState::Browse;
        setCurrent(m_curBeforeInsert, false);
        notifyDataSet();
        notifyState();
        notifyMoved();
    } else if (m_state == TableState::Edit) {
        m_pending.clear();
        m_modified = false;
        setState(TableState::Browse);
        notifyMoved();
    }
}

void Table::deleteRow()
{
    ensureActive();
    // A row not yet stored has nothing to delete in the database, so it is just cancelled.
    if (m_state == TableState::Insert) {
        cancel();
        return;
    }
    if (m_state == TableState::Edit)
        cancel();
    if (m_cur < 0)
        throw DatabaseError(QString("%1: não há registro para excluir.").arg(objectName()));
    const QVariant key = cell(slotOf(m_cur), 0);
    // The database goes first: if the delete is refused, the row stays shown.
    TableWriter(m_conn, *m_def).remove(sql().remove(key), key);
    m_keySlots.erase(key.toInt());
    m_order.erase(m_cur);
    // The same row number now means the following row; after deleting the last one, setCurrent
    // clamps to the row before it, or to -1 when none is left.
    setCurrent(m_cur, false);
    notifyDataSet();
    notifyMoved();
}

void Table::refresh()
{
    ensureActive();
    settle();
    if (m_order.empty()) {
        notifyMoved();
        return;
    }
    // The current row is remembered by key, because its row number may differ after reading. If
    // the key is gone, the cursor goes to the first row.
    const QVariant currentKey = m_cur >= 0 ? cell(slotOf(m_cur), 0) : QVariant();
    // The rows held are read again; rows added elsewhere are shown after Close and Open.
    const auto where = readConditions();
    m_order.valuesChanged();
    m_keySlots.clear();
    m_keySlotsMade = false;
    m_order.assign(rereadRows(m_conn, sql(), m_store, m_order.rows(), where ? &*where : nullptr));
    int cur = 0;
    if (currentKey.isValid()) {
        for (int i = 0; i < m_order.size(); ++i)
            if (cell(m_order.slot(i), 0) == currentKey) {
                cur = i;
                break;
            }
    }
    setCurrent(cur, false);
    notifyDataSet();
    notifyMoved();
}

void Table::indexKeys() const
{
    // Made on first need and kept until the rows are read again. Code that drops or renumbers
    // slots must clear both the map and this flag, or lookups would reach wrong rows.
    if (m_keySlotsMade)
        return;
    m_keySlots.clear();
    m_keySlots.reserve(size_t(m_order.size()));
    for (int slot : m_order.rows())
        m_keySlots.emplace(cell(slot, 0).toInt(), slot);
    m_keySlotsMade = true;
}

namespace {

// The steps that take the shown rows from before to after a reloadKeys, given where the
// rows it touched were (`was`: held rows, by their old places) and are (`now`: rows read, by
// their new places), both sorted; every other row kept its order. A row read over itself
// that stands between the same untouched rows as before, in the same order among such rows,
// is only changed; the others leave from the last up, then come in from the first down.
std::vector<RowStep> rowSteps(const std::vector<std::pair<int, int>>& was,
                              const std::vector<std::pair<int, int>>& now)
{
    // slot -> (untouched rows before it, its row), before
    std::unordered_map<int, std::pair<int, int>> oldGap;
    // Since `was` is sorted, i touched rows precede entry i, and its row number minus i counts the
    // untouched ones. Take slot 7 at row 2 and slot 9 at row 4: gaps 2 and 3. If they are now at
    // rows 2 and 5, the gaps are 2 and 4, so 7 is Changed while 9 is Removed at 4 and Inserted at
    // 5.
    for (size_t i = 0; i < was.size(); ++i)
        oldGap.emplace(was[i].second, std::pair(was[i].first - int(i), was[i].first));
    std::vector<char> staysNow(now.size(), 0);
    std::unordered_map<int, char> stays; // slot -> 1
    int lastOld = -1;
    bool ordered = true;
    for (size_t i = 0; i < now.size(); ++i) {
        const auto it = oldGap.find(now[i].second);
        if (it == oldGap.end() || it->second.first != now[i].first - int(i))
            continue;
        staysNow[i] = 1;
        const int oldRow = it->second.second;
        // Equal gaps do not show a swap. Slots A and B at rows 3 and 4 that come back as B, A keep
        // gap 3 both, but their old rows read 4, 3, which is out of order.
        ordered = ordered && oldRow > lastOld;
        lastOld = oldRow;
        stays.emplace(now[i].second, 1);
    }
    if (!ordered) { // some swapped places: every one of them leaves and comes back
        stays.clear();
        std::fill(staysNow.begin(), staysNow.end(), 0);
    }
    std::vector<RowStep> steps;
    // Removing from the bottom keeps the lower row numbers valid until their turn; inserting from
    // the top makes each number the final one. Changed rows come last, as their numbers are those
    // of the finished list.
    for (auto it = was.rbegin(); it != was.rend(); ++it)
        if (!stays.count(it->second))
            steps.push_back({RowStep::Removed, it->first});
    for (size_t i = 0; i < now.size(); ++i)
        if (!staysNow[i])
            steps.push_back({RowStep::Inserted, now[i].first});
    for (size_t i = 0; i < now.size(); ++i)
        if (staysNow[i])
            steps.push_back({RowStep::Changed, now[i].first});
    return steps;
}

} // namespace

Table::Reloaded Table::reloadKeys(const QList<qint64>& keys)
{
    Reloaded r;
    if (!active() || keys.isEmpty())
        return r;
    // A row being typed must not be disturbed: nothing is read, and `deferred` tells the caller
    // that these keys are still to be read.
    if (m_state != TableState::Browse) {
        r.deferred = true;
        return r;
    }
    // The slot identifies the current row while row numbers shift around it.
    const int currentSlot = m_cur >= 0 ? slotOf(m_cur) : -1;
    const KeysRead k = readKeysAgain(keys, currentSlot, r);
    if (r.changed == 0 && r.removed == 0)
        return r;
    const int was = m_cur;
    // If the current row is gone, its number is kept, so the row that followed takes its place.
    const int at = currentSlot < 0 || r.currentRemoved ? m_cur : m_order.rowOf(currentSlot);
    setCurrent(at < 0 ? 0 : at, false);
    std::vector<std::pair<int, int>> nowAt; // (row, slot) of the rows read
    nowAt.reserve(k.read.size());
    for (int slot : k.read)
        nowAt.emplace_back(m_order.rowOf(slot), slot);
    std::sort(nowAt.begin(), nowAt.end());
    // The sources get the steps before dataSetChanged, and m_tellingSteps is up during that signal
    // to mark it as one whose steps were already told.
    const std::vector<RowStep> steps = rowSteps(k.wasAt, nowAt);
    for (DataSource* ds : m_sources)
        emit ds->rowsReloaded(steps);
    // A detail table on the same master row keeps its rows: they are read again by their own
    // keys.
    m_keysReread = true;
    // The flag stays up through notifyMoved as well, since a detail table listens to both signals;
    // the guard lowers it even if a listener throws.
    const auto done = qScopeGuard([this] { m_keysReread = false; });
    m_tellingSteps = true;
    try {
        notifyDataSet();
    } catch (...) {
        m_tellingSteps = false;
        throw;
    }
    m_tellingSteps = false;
    // The move is signalled when the cursor's number changed, its row went away, or its row was
    // read again and may hold other values.
    if (m_cur != was || r.currentRemoved || k.currentRead)
        notifyMoved();
    return r;
}

Table::KeysRead Table::readKeysAgain(const QList<qint64>& keys, int currentSlot, Reloaded& r)
{
    KeysRead k;
    indexKeys();
    // The rows held leave their places first: what is read again may sort elsewhere. Their
    // places are taken before any leaves, and they leave from the last one up.
    std::vector<int> held;
    for (qint64 key : keys) {
        // Keys held by no row are passed over here but still queried below, which is how rows
        // added by others come in when there is no key window.
        const auto it = m_keySlots.find(int(key));
        if (it == m_keySlots.end())
            continue;
        const int row = m_order.rowOf(it->second);
        if (row >= 0)
            k.wasAt.emplace_back(row, it->second);
        held.push_back(it->second);
    }
    std::sort(k.wasAt.begin(), k.wasAt.end());
    // A key given twice would otherwise make its row leave the order twice.
    k.wasAt.erase(std::unique(k.wasAt.begin(), k.wasAt.end()), k.wasAt.end());
    std::vector<int> leaving;
    leaving.reserve(k.wasAt.size());
    for (const auto& w : k.wasAt)
        leaving.push_back(w.first);
    m_order.eraseMany(std::move(leaving));
    const auto where = readConditions();
    // Without conditions, a detail whose master has no value, nothing is read and the held rows
    // count as removed below.
    if (where) {
        const TableSql s = sql();
        // A window of keys takes in no row it did not hold.
        SlotsByKey byKey;
        if (m_windowLimit > 0)
            for (int slot : held)
                byKey.emplace(cell(slot, 0).toInt(), slot);
        SlotsByKey& into = m_windowLimit > 0 ? byKey : m_keySlots;
        // The keys go in lots of at most kKeysPerSelect: if that were 100, 250 keys would take
        // three queries of 100, 100 and 50.
        for (qsizetype from = 0; from < keys.size(); from += TableSql::kKeysPerSelect) {
            std::vector<QVariant> lot;
            for (qsizetype i = from; i < keys.size() && i < from + TableSql::kKeysPerSelect; ++i)
                lot.push_back(QVariant(keys[i]));
            const Statement st = s.selectKeys(lot, *where);
            const std::vector<int> got = m_windowLimit > 0
                                             ? readRows(m_conn, s, st, m_store, &byKey)
                                             : readOrAddRows(m_conn, s, st, m_store, into);
            k.read.insert(k.read.end(), got.begin(), got.end());
        }
    }
    // Every row read again has left the order: the search indexes hold none of them.
    std::vector<char> seen(size_t(m_store.slotCount()), 0);
    for (int slot : k.read)
        seen[size_t(slot)] = 1;
    m_order.insertMany(k.read);
    r.changed = int(k.read.size());
    // A held row that did not come back was deleted or no longer meets the conditions. Its key
    // leaves the index so that it is not found again.
    for (int slot : held)
        if (!seen[size_t(slot)]) {
            ++r.removed;
            m_keySlots.erase(cell(slot, 0).toInt());
            r.currentRemoved = r.currentRemoved || slot == currentSlot;
        }
    k.currentRead = currentSlot >= 0 && seen[size_t(currentSlot)];
    return k;
}

bool Table::showStoredInsert(qint64 key)
{
    if (m_state != TableState::Insert)
        notEditing();
    // For a pending row that is already stored under `key`: the insert is left without writing,
    // and the row is then read like another copy's. The signals wait until its place is known.
    const int pendingAt = m_cur;
    m_pending.clear();
    m_modified = false;
    m_state = TableState::Browse;
    setCurrent(m_curBeforeInsert, false);
    Reloaded r;
    try {
        readKeysAgain({key}, m_cur >= 0 ? slotOf(m_cur) : -1, r);
    } catch (...) {
        // Not read: the table is in browse state on the row it was on, as after Cancel.
        notifyDataSet();
        notifyState();
        notifyMoved();
        throw;
    }
    const auto it = m_keySlots.find(int(key));
    // No row is found when the stored one does not meet the filter or link, or when a key window
    // is set; the cursor then stays where it was before the insert and the result is false.
    const int row = it == m_keySlots.end() ? -1 : m_order.rowOf(it->second);
    if (row >= 0) {
        setCurrent(row, false);
        // As many rows as with the pending one: only those from its place to the stored
        // row's differ.
        m_changedRows = {std::min(pendingAt, row), std::max(pendingAt, row)};
    }
    const auto done = qScopeGuard([this] { m_changedRows.reset(); });
    notifyDataSet();
    // The range holds for the dataSetChanged signal alone and is gone before the other two; the
    // guard covers a listener that throws.
    m_changedRows.reset();
    notifyState();
    notifyMoved();
    return row >= 0;
}

// ---------------------------------------------------------------------------------------
// Moves

void Table::moveTo(int row)
{
    ensureActive();
    settle();
    setCurrent(row);
}

void Table::first()
{
    moveTo(0);
}

void Table::last()
{
    ensureActive();
    settle();
    // The count is taken after settle, which may have dropped a pending row.
    setCurrent(rowCount() - 1);
}

void Table::next()
{
    ensureActive();
    settle();
    // At the last row the cursor stays, m_eof goes up and no signal is sent. Over three rows, two
    // calls move and the third ends a loop that runs until the end mark.
    if (m_cur + 1 >= rowCount()) {
        m_eof = true;
        return;
    }
    setCurrent(m_cur + 1);
}

void Table::prior()
{
    ensureActive();
    settle();
    // Mirrors next(): on the first row only m_bof changes.
    if (m_cur <= 0) {
        m_bof = true;
        return;
    }
    setCurrent(m_cur - 1);
    m_eof = false;
}

bool Table::locate(const QString& column, const QVariant& value, LocateOptions options)
{
    ensureActive();
    settle();
    // The search comes after settle, so a pending edit has been dealt with even when nothing is
    // found; the cursor then stays.
    const int found = search(column, value, options);
    if (found < 0)
        return false;
    setCurrent(found);
    return true;
}

int Table::find(const QString& column, const QVariant& value, LocateOptions options) const
{
    // Being const, it cannot settle a pending row, so it finds nothing while one is being edited.
    if (!active() || isEditing())
        return -1;
    return search(column, value, options);
}

int Table::firstRowBeginning(const QString& column, const QString& prefix,
                             const std::function<bool(int row)>& accept) const
{
    const Field* f = findField(column);
    // -2 says the search cannot be made: closed, editing, no such field or not a text column. It
    // is kept apart from the answers of m_order.
    if (!active() || isEditing() || !f ||
        (f->type() != ColumnType::Text && f->type() != ColumnType::Memo))
        return -2;
    const int idx = m_readIndex[size_t(f->column())];
    if (idx < 0)
        return -2;
    return m_order.firstBeginning(idx, prefix, accept);
}

int Table::firstRowBeginningAsTyped(const QString& column, const QString& prefix) const
{
    const Field* f = findField(column);
    if (!active() || isEditing() || !f ||
        (f->type() != ColumnType::Text && f->type() != ColumnType::Memo))
        return -2;
    const int idx = m_readIndex[size_t(f->column())];
    return idx < 0 ? -2 : m_order.firstBeginningAsTyped(idx, prefix);
}

void Table::prepareSearch(const QString& column) const
{
    const Field* f = findField(column);
    if (!active() || !f || (f->type() != ColumnType::Text && f->type() != ColumnType::Memo))
        return;
    if (const int idx = m_readIndex[size_t(f->column())]; idx >= 0)
        m_order.prepare(idx);
}

// The index in the shown rows of the first row Locate takes, or -1.
int Table::search(const QString& column, const QVariant& value, LocateOptions options) const
{
    const Field* f = findField(column);
    if (!f)
        return -1;
    const int idx = m_readIndex[size_t(f->column())];
    if (idx < 0)
        return -1;
    const ColumnType type = f->type();
    if (type == ColumnType::Text || type == ColumnType::Memo)
        return m_order.findText(idx, value.toString(), options);
    QVariant wanted;
    try {
        // Typed text is parsed by the field's own rules, and text it refuses counts as not found.
        // For Currency a LongLong is taken as ten-thousandths already, so 5 seeks 0.0005, while
        // the int 5 is first converted by Money::fromDouble.
        wanted = value.typeId() == QMetaType::QString ? f->parseText(value.toString()) : value;
        if (type == ColumnType::Currency && value.typeId() != QMetaType::QString &&
            value.typeId() != QMetaType::LongLong)
            wanted = Money::fromDouble(value.toDouble()).units();
    } catch (const DatabaseError&) {
        return -1;
    }
    // The key is found by the index of keys, not by reading every row.
    if (idx == 0 && m_state == TableState::Browse &&
        (type == ColumnType::Counter || type == ColumnType::Integer)) {
        if (!wanted.isValid() || wanted.isNull())
            return -1;
        bool ok = false;
        const qint64 key = wanted.toLongLong(&ok);
        // The index holds int keys. Without this test 4294967297 would be cut to 1 and find the
        // wrong row.
        if (!ok || key != qint64(int(key)))
            return -1;
        indexKeys();
        const auto it = m_keySlots.find(int(key));
        return it == m_keySlots.end() ? -1 : m_order.rowOf(it->second);
    }
    return m_order.findValue(idx, type, wanted);
}

// ---------------------------------------------------------------------------------------

void Table::attach(DataSource* ds)
{
    // Attaching twice has no effect, so a source gets each signal once.
    if (std::find(m_sources.begin(), m_sources.end(), ds) == m_sources.end())
        m_sources.push_back(ds);
}

void Table::detach(DataSource* ds)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), ds), m_sources.end());
}

} // namespace varko
