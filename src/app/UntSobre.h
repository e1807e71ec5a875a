// The About box TFrmAbout: the system's name and purpose, who made it and how to reach
// them, with an e-mail link, a home-page link and a small hover effect on its Ok button; and
// beside its Ok button, the database in use.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "controls/Form.h"

namespace varko {

class TFrmAbout : public Form
{
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QLabel* Label17;
    QGroupBox* GroupBox2;
    QLabel* Label4;
    QLabel* Label8;
    QLabel* Label5;
    QLabel* Label9;
    QLabel* Label6;
    QLabel* Label7;
    QGroupBox* GroupBox3;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label10;
    QLabel* Label15;
    QPushButton* BitBtn1;
    // Beside the box's own texts: the database this copy works on, for whoever sets up the
    // shop's PCs.
    QLabel* LblBancoDados;

    void BitBtn1Click();
    void Label12Click();
    void Label14Click();
    // The hover handlers only colour the Ok text.
    void BitBtn1MouseMove();
    void FormMouseMove();

    QColor okTextColor() const { return m_okColor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void setOkColor(const QColor& c);
    QColor m_okColor;
    QString m_database;
};

extern QPointer<TFrmAbout> FrmAbout;

} // namespace varko
