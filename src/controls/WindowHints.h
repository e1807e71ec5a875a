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
// program is visible, and gets the title-bar buttons its flags give (offerNoTitleButtons).
// Menus, drop-down lists and tool tips are left alone.
void keepNewWindowsAboveStayOnTop(QApplication& app);

// The window a message box or a dialog opened now belongs to: the modal window on top, the
// active window, or else the visible stay-on-top window (between two boxes no window of the
// program may be active). Null when there is none.
QWidget* ownerWindow();

// A window whose flags give no minimise, maximise or close button (CustomizeWindowHint
// without those hints) asks the window manager for a border only and draws its own title
// (TitleBar): window managers such as openbox put a close button on every title they draw,
// whatever the Motif hints say. A fixed dialog (a message box, a dialog of fixed size) asks
// for a title with a close button only, no minimise or maximise. Called as the window is
// shown (every window, through keepNewWindowsAboveStayOnTop; the forms again a moment
// later); nothing on platforms other than X11.
void offerNoTitleButtons(QWidget* window);

} // namespace varko
