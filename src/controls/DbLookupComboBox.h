// The lookup list: lists the rows of a list table by one column, in that table's order, and
// identifies them by a key column. Opening it, highlighting and choosing move the list
// table's current row; with a data link and column, choosing also writes the chosen key
// into that column. Without them (the registers' locators, the login list) moving the list
// table is its whole effect.
#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <algorithm>

#include "controls/TableModel.h"
#include "data/DataSource.h"
#include "data/Table.h" // DataSource::table() needs the whole type

class QFrame;
class QListView;

namespace varko {

class Field;
class Table;

// The list is a view over the list table itself (no copy of its rows), so a list of
// 100 000 rows opens at once.
//
// - dropDown() makes current the row of the remembered key (the entry chosen or highlighted
//   last; with a data column, that column's value), or the first row when there is none or
//   it is gone; then it opens the list on that row. The move settles the list table's
//   pending row first (posted if changed, dropped if a new row was never touched).
// - While the list is open, the highlighted entry is the list table's current row (unless
//   switched off with setHighlightMovesTable).
// - Choosing (a click, Enter on the highlight, Up/Down while closed, or typing the first
//   letters) makes current the first row whose key column holds the chosen key.
// - Typing: the letters typed so far, capitals and small letters alike, choose the first
//   entry that begins with them; a pause of more than two seconds starts afresh; at most
//   32 letters are kept, and a letter with which no entry begins is not kept. Letters the
//   input method composes (a dead key and a letter, Compose sequences) count as typed.
class DbLookupComboBox : public QComboBox, public DataLink
{
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget* parent = nullptr);
    ~DbLookupComboBox() override;

    void setListSource(DataSource* ds);
    DataSource* listSource() const { return m_listSource; }
    void setKeyField(const QString& name);
    const QString& keyField() const { return m_keyField; }
    void setListField(const QString& name);
    const QString& listField() const { return m_listField; }
    // Optional: the column of another data link's current row that receives the chosen key.
    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return m_dataSource; }
    void setDataField(const QString& name);
    const QString& dataField() const { return m_dataField; }

    // The key the box holds: the data column's value, or else the entry last chosen or
    // highlighted (null when there is none yet).
    QVariant keyValue() const;
    // What the closed box shows: the list text of the chosen entry.
    QString text() const { return itemText(0); }

    // Opens the list by code (forms call it). A failed settle of the pending row throws
    // DatabaseError: the list stays closed, and the caller's handler guard shows the box.
    void dropDown();
    // Closes the list without choosing.
    void closeUp();
    bool isDroppedDown() const;
    void setDropDownRows(int rows) { m_dropDownRows = std::max(1, rows); }
    int dropDownRows() const { return m_dropDownRows; }
    QListView* listView() const { return m_view; }
    // Off: highlighting an entry of the open list leaves the list table where it is, so the
    // table's current row is always that of the entry the box shows (the login list).
    void setHighlightMovesTable(bool on) { m_highlightMovesTable = on; }
    bool highlightMovesTable() const { return m_highlightMovesTable; }

    // Answers the input method as a list searched by typing: no surrounding text.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    void showPopup() override;
    void hidePopup() override;
    // Nothing waits to be written: a choice is written at once.
    void updateRecord() override {}

signals:
    // An entry was chosen (by click, Enter, the arrows or typing).
    void entryChosen();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Table* listTable() const;
    Field* keyFieldObject() const;
    Field* listFieldObject() const;
    Field* dataFieldObject() const;
    bool hasDataColumn() const { return m_dataSource && !m_dataField.isEmpty(); }

    bool handleKey(QKeyEvent* e, bool fromList);
    void typeComposed(QInputMethodEvent* e);
    void chooseRow(int row);
    void chooseKey(const QVariant& key);
    void step(int delta);
    void typeAhead(const QString& letters);
    void highlightChanged(const QModelIndex& current);
    void followListTable();
    void listChanged();
    void refreshText();
    int rowOfKey(const QVariant& key) const;
    QVariant keyAt(int row) const;

    QPointer<DataSource> m_listSource;
    QPointer<DataSource> m_dataSource;
    QString m_keyField;
    QString m_listField;
    QString m_dataField;
    TableModel m_model;
    QFrame* m_popup;
    QListView* m_view;
    QVariant m_rememberedKey; // chosen or highlighted last
    QVariant m_chosenKey;     // chosen last
    QString m_search;
    QDateTime m_lastTyped;
    bool m_syncing = false;
    bool m_highlightMovesTable = true;
    bool m_listWasOpen = false; // whether the list table was open when last seen
    int m_dropDownRows = 7;
};

} // namespace varko
