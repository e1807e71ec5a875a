// The stage dialog TFrmEtapaOS: the stages an order may go to, the one it stands at chosen,
// and an optional note; "&Ok" (Enter) records the change, Esc closes without it. Opened from
// the work form and from the order desk.
#pragma once

#include "controls/Form.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <optional>

#include "orders/OrderStages.h"

namespace varko {

class Connection;

class TFrmEtapaOS : public Form
{
    Q_OBJECT
public:
    TFrmEtapaOS(QWidget* parent, Connection& connection, int order, const QString& user,
                const QString& level);

    QLabel* LblAtual;
    QLabel* LblEtapa;
    QListWidget* LstEtapa;
    QLabel* LblObs;
    QLineEdit* TxtObs;
    QPushButton* BdcOk;
    QPushButton* BdcCancelar;

    void BdcOkClick();

    // The dialog over `parent` for the order, modal; true when a change was stored.
    static bool changeStageOf(QWidget* parent, Connection& connection, int order,
                              const QString& user, const QString& level);

    // The stage chosen in the list; nullopt when none is.
    std::optional<Stage> chosen() const;

private:
    // The order's stage as stored, and the stages it may go to: every one, or on a cancelled
    // order only the one it had before (taking the cancellation back).
    void readStage();

    Connection& m_conn;
    int m_order;
    QString m_user;
    QString m_level;
};

extern QPointer<TFrmEtapaOS> FrmEtapaOS;

} // namespace varko
