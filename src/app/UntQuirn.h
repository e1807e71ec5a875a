// The splash form TFrmInicial: the program's first window. It owns the one database
// connection `Conect`, shows the product name and a progress bar for one and a half
// seconds, then hands over to a new login form and stays hidden until the program ends.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include "data/Connection.h"

namespace varko {

class TFrmInicial : public QWidget
{
    Q_OBJECT
public:
    // Opens `Conect` on the database; throws DatabaseError when it cannot be opened.
    // The open connection is handed over to the forms (Conect()) until the form goes.
    explicit TFrmInicial(const QString& connectionString, QWidget* parent = nullptr);
    ~TFrmInicial() override;

    Connection Conect;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QFrame* Panel1;
    QLabel* Label4;
    QLabel* Label5;
    QProgressBar* ProgressBar1;
    QTimer* Tempo;
    QTimer* Timer1;

    void FormActivate();
    void TempoTimer();
    void Timer1Timer();

    // Whether the hand-over has happened (it happens once).
    bool handedOver() const { return m_handedOver; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_activated = false;
    bool m_handedOver = false;
};

extern QPointer<TFrmInicial> FrmInicial;

} // namespace varko
