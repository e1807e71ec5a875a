// The warranty-return dialog TFrmRetornoGarantia: the items of a paid order, each with the day
// its warranty ends (those still under warranty ticked), and the problem the client brings
// back; "&Ok" opens the return, Esc closes without it. Opened from the order desk.
#pragma once

#include "controls/Form.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <vector>

namespace varko {

class Connection;

class TFrmRetornoGarantia : public Form
{
    Q_OBJECT
public:
    TFrmRetornoGarantia(QWidget* parent, Connection& connection, int order, const QString& user);

    QLabel* LblOrigem;
    QLabel* LblItens;
    QListWidget* LstItens; // one checkable row per item; its Cod_Iten_Ordem as user data
    QLabel* LblProb;
    QPlainTextEdit* TxtProb;
    QPushButton* BdcOk;
    QPushButton* BdcCancelar;

    void BdcOkClick();

    // The items ticked, in the list's order.
    std::vector<qint64> chosenItems() const;
    // The new order's number once "&Ok" opened it; 0 before.
    int opened() const { return m_opened; }

    // The dialog over `parent` for the order, modal; the number of the return opened, or 0.
    static int openReturnOf(QWidget* parent, Connection& connection, int order,
                            const QString& user);

private:
    void readItems();

    Connection& m_conn;
    int m_order;
    QString m_user;
    int m_opened = 0;
};

extern QPointer<TFrmRetornoGarantia> FrmRetornoGarantia;

} // namespace varko
