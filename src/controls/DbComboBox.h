// The bound drop-down list: an editable box with a fixed list of texts over one column of
// its data link's current row. A chosen item is written at once; a typed text when the focus
// leaves or when the row is posted or settled.
#pragma once

#include <QComboBox>

#include "controls/FieldDataLink.h"

namespace varko {

// The items are the form's own (addItem, addItems); the box shows the column's text,
// whether or not it is one of them. The edit rules are the bound edit box's.
class DbComboBox : public QComboBox, private BoundControl
{
    Q_OBJECT
public:
    explicit DbComboBox(QWidget* parent = nullptr);

    void setDataSource(DataSource* ds) { m_link.setDataSource(ds); }
    DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& name) { m_link.setDataField(name); }
    const QString& dataField() const { return m_link.dataField(); }
    Field* field() const { return m_link.field(); }
    FieldDataLink& dataLink() { return m_link; }

    void setReadOnly(bool on) { m_link.setReadOnly(on); }
    bool isReadOnly() const { return m_link.readOnly(); }
    void setCharCase(CharCase c) { m_charCase = c; }
    CharCase charCase() const { return m_charCase; }
    bool modified() const { return m_link.modified(); }
    // The text the box shows.
    QString text() const { return currentText(); }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void itemChosen(int index);
    QString controlText() const override;
    void showControlText(const QString& text) override;
    void applyFieldSettings() override;

    FieldDataLink m_link;
    CharCase m_charCase = CharCase::Normal;
};

} // namespace varko
