// A plain masked edit box (not bound to a column): the forms set its edit mask at run time
// in the system's notation (data/EditMask.h); QLineEdit's input mask carries the typing.
#pragma once

#include "data/EditMask.h"

#include <QLineEdit>

namespace varko {

class MaskEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskEdit(QWidget* parent = nullptr);

    // Sets the mask in the system's notation ("" removes it). The value the box holds is
    // kept and shown again through the new mask.
    void setEditMask(const QString& mask);
    QString editMask() const { return m_mask.mask(); }
    const EditMask& mask() const { return m_mask; }

    // What a column stores for the box's text (EditMask::storedText); without a mask, the
    // text as it is.
    QString storedText() const;
    // Shows a stored value through the mask; the cursor goes to the start.
    void setStoredText(const QString& stored);
    // Every required place filled (always true without a mask).
    bool isComplete() const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    EditMask m_mask;
};

} // namespace varko
