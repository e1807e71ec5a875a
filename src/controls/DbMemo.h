// The bound memo: a multi-line text box over one column of its data link's current row,
// written into the field when the focus leaves or when the row is posted or settled.
#pragma once

#include <QPlainTextEdit>

#include "controls/FieldDataLink.h"

namespace varko {

// Shows the field's text; typing puts a browse table into edit state, and is refused when
// that cannot happen. A Text(n) column takes at most n characters. Tab moves the focus on.
class DbMemo : public QPlainTextEdit, private BoundControl
{
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);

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
    // 0: no limit beyond the column's own.
    int maxLength() const { return m_maxLength; }
    bool modified() const { return m_link.modified(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString controlText() const override;
    void showControlText(const QString& text) override;
    void applyFieldSettings() override;
    // How many characters may still go in place of the selection.
    int room() const;

    FieldDataLink m_link;
    CharCase m_charCase = CharCase::Normal;
    int m_maxLength = 0;
};

} // namespace varko
