// What the window manager is told about the program's windows: windows opened while a
// stay-on-top window of the program is shown (the work form) join its rank as they appear,
// so they open above it with the focus instead of hidden behind it, where the program would
// look frozen; and a window without title-bar buttons offers none.
#pragma once

class QApplication;
class QWidget;

namespace varko {

// Installed once on the application: every window shown from then on (forms, dialogs,
// message boxes, previews, the standard dialogs) is lifted while a stay-on-top window of the
// program is visible. Menus, drop-down lists and tool tips are left alone.
void keepNewWindowsAboveStayOnTop(QApplication& app);

// The window a message box or a dialog opened now belongs to: the modal window on top, the
// active window, or else the visible stay-on-top window (between two boxes no window of the
// program may be active). Null when there is none.
QWidget* ownerWindow();

// A window whose flags give no minimise, maximise or close button (CustomizeWindowHint
// without those hints) asks the window manager for a title bar without buttons: Qt alone
// lets every action through then. A window with a TitleBar of its own asks for a border
// only. Called as the window is shown; nothing on platforms other than X11.
void offerNoTitleButtons(QWidget* window);

} // namespace varko
