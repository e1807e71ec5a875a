// The one skin of the application: a navy and blue look on light grounds, for every form,
// menu and control. Looks only: no behaviour depends on it, and the program works the same
// without it (tests run without it).
#pragma once

#include <QColor>
#include <QString>

#include <initializer_list>

class QApplication;
class QWidget;

namespace varko {

namespace skin {

inline const QColor kNavy{0x00, 0x00, 0x80};      // accents, captions, selection
inline const QColor kBlue{0x1F, 0x4E, 0xA8};      // headers, title bars of panels
inline const QColor kLightBlue{0xDC, 0xE6, 0xF8}; // header grounds, hovered buttons
inline const QColor kMidBlue{0x9C, 0xB8, 0xEC};   // progress, under dark text
inline const QColor kWindow{0xF4, 0xF6, 0xFB};    // window ground
inline const QColor kInfo{0xFF, 0xFF, 0xE1};      // display-only boxes (light yellow)
inline const QColor kLogin{0xFF, 0xFF, 0x80};     // the login boxes (yellow)
inline const QColor kGrey{0xE4, 0xE4, 0xE4};      // grey memo grounds
inline const QColor kText{0x10, 0x10, 0x20};
inline const QColor kMaroon{0x80, 0x00, 0x00};
inline const QColor kGreen{0x00, 0x80, 0x00};
inline const QColor kSalmon{0xFA, 0x80, 0x72};

// The ground of one control. The skin's rules and the control's palette both follow it,
// so it shows with and without the skin.
enum class Ground
{
    Normal,
    Info,  // display-only boxes
    Login, // the login boxes
    Grey   // grey memos
};

void setGround(QWidget* control, Ground ground);

// The looks a form gives some of its controls, on top of the skin. They go into the form's
// own style sheet: a form's sheet wins over the application's for its children, and once a
// style sheet is in force it paints, not the palette.
struct Look
{
    QColor ground = {}; // background; invalid: the skin's
    QColor ink = {};    // text colour; invalid: the skin's
    bool bold = false;
    int pointSize = 0; // 0: the default size
};

// One rule of a form's sheet. The selector names controls by object name ("#TxtTroco",
// "#FrmFormaPgto QLabel"), or by class with a namespace's "::" written "--"
// ("varko--DbEdit"): a bare class name never matches a class in a namespace.
struct LookRule
{
    QString selector;
    Look look;
};

QString styleRule(const LookRule& rule);

// Sets the form's own style sheet from its rules.
void setLooks(QWidget* form, std::initializer_list<LookRule> rules);

// The application's style sheet.
QString styleSheet();

} // namespace skin

// Sets the skin's style sheet on the application.
void applySkin(QApplication& app);

} // namespace varko
