// The order-number prompt TFrmConclusaoOS: takes the number of an open service order,
// checks it, and opens the work form on that order.
#pragma once

#include "controls/Form.h"
#include "data/DataSource.h"
#include "data/Table.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <optional>

namespace varko {

class TFrmConclusaoOS : public Form
{
    Q_OBJECT
public:
    explicit TFrmConclusaoOS(QWidget* parent = nullptr);

    // Open orders only; it serves to check the typed number.
    Table* TbConclusaoOS;
    DataSource* DsConclusaoOS;

    QLabel* Image1;
    QLabel* Label1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLineEdit* TxtNOS;
    QPushButton* BdcConf;
    QPushButton* BdcFechar;

    void FormShow();
    void TxtNOSExit();
    void BdcConfClick();
    void BdcFecharClick();
    void FormClose();

    static const QString kEmptyNumber;
    static const QString kInvalidNumber;

    // Digits only, as many as the largest order number has (2147483647, the order number's
    // column holds 32-bit integers on both engines): the only texts that go into a search or
    // a filter.
    static constexpr int kNumberLength = 10;
    static bool isOrderNumber(const QString& text);
    // The number such a text names; nullopt when it is not one or is beyond the column's
    // range.
    static std::optional<qint64> orderNumber(const QString& text);

    // Opens the work form on the open order `number`, as "&Confirma" does; the desk opens
    // its orders through it too. False when another work form is open (it comes to the
    // front instead, with its message).
    static bool openWorkForm(int number);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Steps 1 and 2 of the check: the box is not empty and holds a number. Reports and
    // refocuses when it does not.
    bool checkTyped();
    // Whether the order is cancelled (it is then not one of the open orders the prompt takes).
    bool cancelled(qint64 number);
    // Reads the open order of that number into TbConclusaoOS; whether there is one.
    bool isOpenOrder(qint64 number);
    void refuse(const QString& text, bool clear);

    bool m_inExit = false;
    bool m_refused = false;
    // A check failed as a button was being clicked: the message takes that click.
    bool m_swallowClick = false;
};

extern QPointer<TFrmConclusaoOS> FrmConclusaoOS;

} // namespace varko
