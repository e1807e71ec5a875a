/*
 * Runs the opening seconds of the program: the constructor opens the database connection and
 * publishes it through handOverConect before it builds the picture. The first show event starts
 * two timers, a fast one that fills the bar and a slow one that creates the login form and hides
 * this window. The object stays alive behind the later forms because they work on its connection,
 * which the destructor withdraws again.
 */
#include "app/UntQuirn.h"

#include <QFont>
#include <QVBoxLayout>

#include "app/UntLogin.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "data/ProcessConnection.h"

namespace varko {

QPointer<TFrmInicial> FrmInicial;

TFrmInicial::TFrmInicial(const QString& connectionString, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName("FrmInicial");
    setWindowTitle("Sistema de Ordem de Serviço");
    setFixedSize(417, 288);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(pal);

    // Opened before the widgets are made and before the connection is published: if this throws,
    // the constructor is left early, the destructor does not run, and there is no hand-over to
    // take back.
    Conect.open(connectionString);
    handOverConect(Conect);

    // The product name twice: a white copy a little to the right and higher, behind a red one.
    QFont big("Arial", 54, QFont::Bold);
    Label2 = new QLabel("VARKO", this);
    Label2->setObjectName("Label2");
    Label2->setFont(big);
    Label2->setStyleSheet("color: white; background: transparent;");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setGeometry(4, 6, 417, 90);
    // Made after Label2, so it is stacked above it; in the other order the white copy would cover
    // the red one.
    Label3 = new QLabel("VARKO", this);
    Label3->setObjectName("Label3");
    Label3->setFont(big);
    Label3->setStyleSheet("color: red; background: transparent;");
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setGeometry(0, 10, 417, 90);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The #Panel1 selector keeps the border and white background on the frame itself; a bare rule
    // would also reach the labels inside it.
    Panel1->setStyleSheet("#Panel1 { background: white; border: 1px solid black; }");
    Panel1->setGeometry(24, 104, 369, 110);
    auto* lay = new QVBoxLayout(Panel1);
    Label5 = new QLabel("Sistema de ordem de Serviço ", Panel1);
    Label5->setObjectName("Label5");
    Label5->setFont(QFont("Arial", 20, QFont::Bold));
    Label5->setStyleSheet("color: blue;");
    Label5->setAlignment(Qt::AlignCenter);
    Label5->setWordWrap(true);
    Label4 = new QLabel("Desenvolvimento: Talvex Software", Panel1);
    Label4->setObjectName("Label4");
    Label4->setFont(QFont("Arial", 10, QFont::Bold));
    Label4->setStyleSheet("color: green;");
    Label4->setAlignment(Qt::AlignCenter);
    lay->addWidget(Label5);
    lay->addWidget(Label4);

    Label1 = new QLabel(" Carregando sistema...", this);
    Label1->setObjectName("Label1");
    Label1->setFont(QFont("Arial", 14, QFont::Bold));
    Label1->setStyleSheet("color: white; background: transparent;");
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    Label1->setGeometry(8, 222, 400, 40);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(0, 270, 417, 18);

    Tempo = new QTimer(this);
    Tempo->setInterval(1500);
    // The hand-over at one and a half seconds: a coarse timer may fire up to a twentieth
    // of that early or late.
    Tempo->setTimerType(Qt::PreciseTimer);
    Timer1 = new QTimer(this);
    // One step per 2 ms fills the 100 steps in about 0.2 s at best, well before the hand-over at
    // 1500 ms; the bar measures no real loading work.
    Timer1->setInterval(2);
    connectHandler(Tempo, &QTimer::timeout, this, &TFrmInicial::TempoTimer);
    connectHandler(Timer1, &QTimer::timeout, this, &TFrmInicial::Timer1Timer);

    centreOnScreen(this);
}

TFrmInicial::~TFrmInicial()
{
    // Runs before the member Conect is destroyed, so the connection is withdrawn while it still
    // exists.
    takeBackConect(Conect);
}

void TFrmInicial::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The splash becomes active once, when the message loop first shows it.
    if (!m_activated) {
        m_activated = true;
        guarded([this] { FormActivate(); });
    }
}

void TFrmInicial::FormActivate()
{
    Tempo->start();
    Timer1->start();
}

void TFrmInicial::Timer1Timer()
{
    // The bar never passes its maximum; further ticks leave it full.
    ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
}

void TFrmInicial::TempoTimer()
{
    // Tempo repeats and is stopped at the end of this method, so the flag, set before the login
    // form is made, turns a further timeout away.
    if (m_handedOver)
        return;
    m_handedOver = true;
    TFrmLogin* login = createForm(FrmLogin);
    // Hidden rather than deleted, since this object owns the open connection.
    hide();
    showModeless(login);
    Tempo->stop();
    Timer1->stop();
}

} // namespace varko
