/*
 * Builds the application's style sheet and gives single controls or whole forms their own looks.
 * styleSheet() fills the palette's colours into a template and applySkin() sets the result on the
 * application. setGround() marks one control with the varkoGround property, which the template's
 * attribute selectors match, and sets the same colour in its palette. setLooks() joins the text of
 * styleRule() for each rule into a form's own sheet.
 */
#include "controls/Skin.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace varko {

namespace skin {

namespace {

// These names must stay equal to the values in the varkoGround selectors of styleSheet(); a name
// changed in one place only would leave the control without its ground once the skin is on.
const char* groundName(Ground g)
{
    switch (g) {
    case Ground::Info:
        return "info";
    case Ground::Login:
        return "login";
    case Ground::Grey:
        return "grey";
    case Ground::Normal:
        break;
    }
    return "";
}

QColor groundColor(Ground g)
{
    switch (g) {
    case Ground::Info:
        return kInfo;
    case Ground::Login:
        return kLogin;
    case Ground::Grey:
        return kGrey;
    case Ground::Normal:
        break;
    }
    return QColor(Qt::white);
}

} // namespace

// Sets the ground twice over: the property serves the style sheet, the palette's Base colour
// serves a control painted without one. Can be called again at any time to change the ground; a
// null control is ignored.
void setGround(QWidget* control, Ground ground)
{
    if (!control)
        return;
    control->setProperty("varkoGround", QString::fromLatin1(groundName(ground)));
    QPalette p = control->palette();
    p.setColor(QPalette::Base, groundColor(ground));
    control->setPalette(p);
    // Dynamic properties are read by the style sheet only when the control is polished.
    control->style()->unpolish(control);
    control->style()->polish(control);
    control->update();
}

// Writes only the parts of the look that are set, so the others still come from the skin. For
// "#TxtTroco" with maroon ink and bold the body is " color: #800000; font-weight: bold;" and the
// rule reads "#TxtTroco { color: #800000; font-weight: bold; }".
QString styleRule(const LookRule& rule)
{
    QString body;
    if (rule.look.ground.isValid())
        body += QStringLiteral(" background-color: %1;").arg(rule.look.ground.name());
    if (rule.look.ink.isValid())
        body += QStringLiteral(" color: %1;").arg(rule.look.ink.name());
    if (rule.look.bold)
        body += QStringLiteral(" font-weight: bold;");
    if (rule.look.pointSize > 0)
        body += QStringLiteral(" font-size: %1pt;").arg(rule.look.pointSize);
    return QStringLiteral("%1 {%2 }\n").arg(rule.selector, body);
}

void setLooks(QWidget* form, std::initializer_list<LookRule> rules)
{
    QString sheet;
    for (const LookRule& r : rules)
        sheet += styleRule(r);
    // Replaces the form's whole sheet, so a second call drops the rules of the first: pass all of
    // a form's rules together. An empty list clears the sheet.
    form->setStyleSheet(sheet);
}

QString styleSheet()
{
    // Which rule wins depends on how specific its selector is. The varkoGround rules count an
    // attribute and so beat the plain white of QLineEdit, but "QLineEdit:disabled" counts a type
    // and a state and beats them in turn: a disabled box is grey whatever its ground.
    QString s = QStringLiteral(R"(
QWidget {
    color: %TEXT%;
}
QDialog, QMainWindow, QWidget#centralWidget {
    background-color: %WINDOW%;
}
QLabel {
    background: transparent;
}
QLineEdit {
    lineedit-password-character: 42;
}
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
    background-color: white;
    border: 1px solid #7F8FB8;
    border-radius: 2px;
    padding: 1px 3px;
    selection-background-color: %NAVY%;
    selection-color: white;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus {
    border: 1px solid %NAVY%;
}
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled {
    background-color: #ECECEC;
    color: #808080;
}
*[varkoGround="info"] { background-color: %INFO%; }
*[varkoGround="login"] { background-color: %LOGIN%; }
*[varkoGround="grey"] { background-color: %GREY%; }
QPushButton {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 %LIGHTBLUE%);
    border: 1px solid %BLUE%;
    border-radius: 3px;
    padding: 3px 12px;
    color: %NAVY%;
    font-weight: bold;
}
QPushButton:hover { background-color: %LIGHTBLUE%; }
QPushButton:pressed { background-color: #B9CCEF; }
QPushButton:focus { border: 1px solid %NAVY%; }
QPushButton:default { border: 2px solid %NAVY%; }
QPushButton:disabled {
    color: #9A9A9A;
    border-color: #B8B8B8;
    background-color: #EEEEEE;
}
QGroupBox {
    border: 1px solid %BLUE%;
    border-radius: 3px;
    margin-top: 1.2em;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 3px;
    color: %NAVY%;
    font-weight: bold;
}
QTabWidget::pane { border: 1px solid %BLUE%; }
QTabBar::tab {
    background: %LIGHTBLUE%;
    border: 1px solid %BLUE%;
    padding: 4px 10px;
    color: %NAVY%;
}
QTabBar::tab:selected { background: white; font-weight: bold; }
QHeaderView::section {
    background-color: %BLUE%;
    color: white;
    padding: 3px 5px;
    border: 0;
    border-right: 1px solid %NAVY%;
    font-weight: bold;
}
QTableView, QTreeView, QListView {
    background-color: white;
    alternate-background-color: #EEF3FC;
    gridline-color: #C6D2EA;
    selection-background-color: %NAVY%;
    selection-color: white;
}
QMenuBar { background-color: %NAVY%; color: white; }
QMenuBar::item { background: transparent; color: white; padding: 4px 10px; }
QMenuBar::item:selected { background: %BLUE%; }
QMenu { background-color: white; border: 1px solid %NAVY%; }
QMenu::item { padding: 4px 24px 4px 20px; }
QMenu::item:selected { background-color: %NAVY%; color: white; }
QMenu::item:disabled { color: #9A9A9A; }
QToolBar { background-color: %LIGHTBLUE%; border-bottom: 1px solid %BLUE%; }
QStatusBar { background-color: %NAVY%; color: white; }
QStatusBar QLabel { color: white; }
QProgressBar {
    border: 1px solid %BLUE%;
    border-radius: 2px;
    background: white;
    color: %TEXT%;
    text-align: center;
}
QProgressBar::chunk { background-color: %MIDBLUE%; }
QToolTip { background-color: %INFO%; color: black; border: 1px solid %NAVY%; }
)");
    // Each token used in the template needs its line here, as one left in place is not a valid
    // colour. The order is free, because the leading percent sign is part of the token: "%BLUE%"
    // does not occur inside "%LIGHTBLUE%" or "%MIDBLUE%".
    s.replace(QStringLiteral("%TEXT%"), kText.name());
    s.replace(QStringLiteral("%WINDOW%"), kWindow.name());
    s.replace(QStringLiteral("%NAVY%"), kNavy.name());
    s.replace(QStringLiteral("%BLUE%"), kBlue.name());
    s.replace(QStringLiteral("%LIGHTBLUE%"), kLightBlue.name());
    s.replace(QStringLiteral("%MIDBLUE%"), kMidBlue.name());
    s.replace(QStringLiteral("%INFO%"), kInfo.name());
    s.replace(QStringLiteral("%LOGIN%"), kLogin.name());
    s.replace(QStringLiteral("%GREY%"), kGrey.name());
    return s;
}

} // namespace skin

void applySkin(QApplication& app)
{
    // Takes the place of any sheet set on the application before.
    app.setStyleSheet(skin::styleSheet());
}

} // namespace varko
