/*
 * Builds a fixed-size, frameless box from constant texts, values read from Settings and the name
 * of the current database, then steers the mouse over it. The constructor puts one event filter on
 * the child widgets: it turns moves into colour changes of the Ok text and left-button releases on
 * two labels into a mail or browser call. Moves over the bare form arrive in mouseMoveEvent
 * instead. Both routes end in setOkColor, which keeps the remembered colour and the button's style
 * sheet in step.
 */
#include "app/UntSobre.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "controls/DesktopServices.h"
#include "controls/HandlerGuard.h"
#include "controls/Skin.h"
#include "data/DatabaseError.h"
#include "data/ProcessConnection.h"
#include "data/Settings.h"

namespace varko {

QPointer<TFrmAbout> FrmAbout;

namespace {
// Gives the label its object name along with its text, because the style selectors find widgets by
// that name, as with Label17.
QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}
} // namespace

TFrmAbout::TFrmAbout(QWidget* parent) : Form(parent)
{
    // The selectors below start with this name; changing it here alone would leave the box without
    // its colours.
    setObjectName("FrmAbout");
    setWindowTitle("Sobre...");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setKeyPreview(false);
    setFixedSize(329, 333);
    // Bold blue texts; the purpose in navy.
    const QColor blue(Qt::blue);
    skin::setLooks(this, {{"#FrmAbout QLabel", {{}, blue, true}},
                          {"#FrmAbout QGroupBox", {{}, blue, true}},
                          {"#FrmAbout QGroupBox::title", {{}, blue, true}},
                          {"#FrmAbout #Label17", {{}, skin::kNavy}}});
    // The box without a caption needs no room above it for one.
    setStyleSheet(styleSheet() + QStringLiteral("#GroupBox2 { margin-top: 3px; }"));
    // Without tracking, Qt reports moves only while a button is held, and the hover effect would
    // need a pressed mouse.
    setMouseTracking(true);

    const Settings& s = Settings::instance();
    const QString rule(46, '-');
    // Everything fits the fixed 329 × 333: tight margins and rows.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 4, 8, 6);
    v->setSpacing(2);
    const auto tight = [](QLayout* l) {
        l->setContentsMargins(8, 2, 8, 3);
        l->setSpacing(1);
    };
    Label1 = label("Label1", rule, this);
    Label3 = label("Label3", "VARKO - SISTEMA DE ORDEM DE SERVIÇO", this);
    Label3->setAlignment(Qt::AlignCenter);
    Label2 = label("Label2", rule, this);
    for (QLabel* l : {Label1, Label2})
        l->setAlignment(Qt::AlignCenter);

    GroupBox1 = new QGroupBox("Objetivo do sistema", this);
    GroupBox1->setObjectName("GroupBox1");
    Label17 = label("Label17", "Gerenciar Ordem de Serviços de lojas de informática.", GroupBox1);
    Label17->setAlignment(Qt::AlignCenter);
    Label17->setWordWrap(true);
    auto* g1 = new QVBoxLayout(GroupBox1);
    tight(g1);
    g1->addWidget(Label17);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName("GroupBox2");
    auto* g2 = new QGridLayout(GroupBox2);
    tight(g2);
    Label4 = label("Label4", "Desenvolvimento:", GroupBox2);
    Label8 = label("Label8", s.value(Settings::AboutMaker), GroupBox2);
    Label5 = label("Label5", "Programador:", GroupBox2);
    Label9 = label("Label9", s.value(Settings::AboutProgrammer), GroupBox2);
    Label6 = label("Label6", "Plataforma:", GroupBox2);
    Label7 = label("Label7", s.value(Settings::AboutPlatform), GroupBox2);
    g2->addWidget(Label4, 0, 0);
    g2->addWidget(Label8, 0, 1);
    g2->addWidget(Label5, 1, 0);
    g2->addWidget(Label9, 1, 1);
    g2->addWidget(Label6, 2, 0);
    g2->addWidget(Label7, 2, 1);

    GroupBox3 = new QGroupBox("Contatos", this);
    GroupBox3->setObjectName("GroupBox3");
    auto* g3 = new QGridLayout(GroupBox3);
    tight(g3);
    Label11 = label("Label11", "E-mail:", GroupBox3);
    Label12 = label("Label12", s.value(Settings::AboutEmail), GroupBox3);
    Label13 = label("Label13", "Home Page:", GroupBox3);
    Label14 = label("Label14", s.value(Settings::AboutHomePage), GroupBox3);
    Label10 = label("Label10", "Cel.:", GroupBox3);
    Label15 = label("Label15", s.value(Settings::AboutPhone), GroupBox3);
    // Only the look of a link is made here; the labels hold plain text, and eventFilter reacts to
    // the click.
    for (QLabel* link : {Label12, Label14}) {
        link->setCursor(Qt::PointingHandCursor);
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
    }
    g3->addWidget(Label11, 0, 0);
    g3->addWidget(Label12, 0, 1);
    g3->addWidget(Label13, 1, 0);
    g3->addWidget(Label14, 1, 1);
    g3->addWidget(Label10, 2, 0);
    g3->addWidget(Label15, 2, 1);

    BitBtn1 = new QPushButton("&Ok", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setCursor(Qt::PointingHandCursor);
    // Needs BitBtn1 to exist already, since the colour goes into its style sheet.
    setOkColor(Qt::black);

    QString database;
    // A DatabaseError here becomes the text "nenhum", so the box still opens when there is no
    // connection to name.
    try {
        database = Conect().displayName();
    } catch (const DatabaseError&) {
        database = "nenhum";
    }
    // Starts empty because its width is not known yet; eventFilter writes the text when the layout
    // resizes the label.
    LblBancoDados = label("LblBancoDados", QString(), this);
    LblBancoDados->setToolTip("Banco de dados em uso: " + database);
    // The visible text may be shortened, so assistive tools are given the full one.
    LblBancoDados->setAccessibleName(LblBancoDados->toolTip());
    QFont small = LblBancoDados->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small.setBold(false);
    LblBancoDados->setFont(small);
    // The form's style sheet makes labels bold and takes precedence over setFont, so the normal
    // weight has to be set here as well.
    LblBancoDados->setStyleSheet("font-weight: normal;");
    // A long path is cut in its middle so that the file's name stays in sight; the tool tip
    // holds it whole.
    LblBancoDados->setMinimumWidth(1);
    // Ignored keeps the text's own width out of the layout: the label takes what the Ok button
    // leaves, and writing a new text during a resize does not ask for another width.
    LblBancoDados->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Kept whole so that each resize shortens the full text; cutting the label's current text
    // again would lose more with each change.
    m_database = "Banco: " + database;

    v->addWidget(Label1);
    v->addWidget(Label3);
    v->addWidget(Label2);
    v->addWidget(GroupBox1);
    v->addWidget(GroupBox2);
    v->addWidget(GroupBox3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LblBancoDados, 1);
    bottom->addWidget(BitBtn1);
    v->addLayout(bottom);

    // Hover areas with a handler colour the Ok text; the texts inside the two lower boxes
    // have none, so they swallow the move instead of passing it to their box.
    for (QWidget* w : std::initializer_list<QWidget*>{
             BitBtn1,   Label1,  Label2,  Label3,  Label17, GroupBox1, GroupBox2,
             GroupBox3, Label4,  Label8,  Label5,  Label9,  Label6,    Label7,
             Label11,   Label12, Label13, Label14, Label10, Label15,   LblBancoDados}) {
        // Tracking is set per widget and not inherited from the form, so each one needs it as well
        // as the filter.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    connectHandler(BitBtn1, &QPushButton::clicked, this, &TFrmAbout::BitBtn1Click);
    BitBtn1->setFocus();
    centreOnScreen(this);
}

// Stores the colour for okTextColor() and writes it as #rrggbb: QColor(0, 0, 128) gives "color:
// #000080;".
void TFrmAbout::setOkColor(const QColor& c)
{
    m_okColor = c;
    BitBtn1->setStyleSheet(QString("color: %1;").arg(c.name()));
}

// A resize of the database label is handled and then still passed on to the base class, while a
// mouse move ends here even when no colour handler matches. Releases end here for the left button
// on Label12 or Label14; other events go on to Form::eventFilter.
bool TFrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LblBancoDados && event->type() == QEvent::Resize)
        LblBancoDados->setText(LblBancoDados->fontMetrics().elidedText(m_database, Qt::ElideMiddle,
                                                                       LblBancoDados->width()));
    if (event->type() == QEvent::MouseMove) {
        // A widget named in neither branch, such as GroupBox1 or LblBancoDados, keeps the colour
        // set last.
        if (watched == BitBtn1)
            guarded([this] { BitBtn1MouseMove(); });
        else if (watched == Label1 || watched == Label2 || watched == Label3 ||
                 watched == Label17 || watched == GroupBox2 || watched == GroupBox3)
            guarded([this] { FormMouseMove(); });
        return true; // handled here, not passed on to the window behind
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // The cast relies on the type test just above, as a MouseButtonRelease event is a
        // QMouseEvent.
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            if (watched == Label12) {
                guarded([this] { Label12Click(); });
                return true;
            }
            if (watched == Label14) {
                guarded([this] { Label14Click(); });
                return true;
            }
        }
    }
    return Form::eventFilter(watched, event);
}

// Covers the margins and the gaps between the widgets, which the filter does not watch, and gives
// the same navy as the labels.
void TFrmAbout::mouseMoveEvent(QMouseEvent* e)
{
    guarded([this] { FormMouseMove(); });
    Form::mouseMoveEvent(e);
}

void TFrmAbout::BitBtn1Click()
{
    close();
}

// The label's text is itself the address used, so a changed caption also changes where the mail
// goes.
void TFrmAbout::Label12Click()
{
    desktop::sendMail(Label12->text());
}

// As with the mail link, the shown text is the target that gets opened.
void TFrmAbout::Label14Click()
{
    desktop::openBrowserOrTell(Label14->text());
}

void TFrmAbout::BitBtn1MouseMove()
{
    setOkColor(Qt::red);
}

// The Ok text starts black, but black is set only in the constructor: after the first move it
// alternates between red and this navy.
void TFrmAbout::FormMouseMove()
{
    setOkColor(QColor(0, 0, 128));
}

} // namespace varko
