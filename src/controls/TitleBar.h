// A small title bar drawn by the form itself, for a form that must offer no title-bar
// buttons: some window managers (openbox among them) keep a close button on any title they
// draw, whatever the program asks. The window manager is then asked for a border only, and
// this strip shows the caption and moves the window when dragged.
#pragma once

#include <QWidget>

namespace varko {

class TitleBar : public QWidget
{
    Q_OBJECT

public:
    // Put first in the window's layout. Shown only where the window manager's own title is
    // left out (X11); elsewhere it stays hidden and the platform's title is kept.
    explicit TitleBar(QWidget* window);

    // True when the window draws its own title (the window manager draws a border only).
    static bool drawnBy(const QWidget* window);
    // A title bar above the window's client area, outside its layout (or its controls
    // placed by hand): the window grows by the bar's height, so the client area keeps its
    // size. For a window about to be shown.
    static TitleBar* addTo(QWidget* window);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_overLayout = false; // placed by addTo(): follows the window's width itself
};

} // namespace varko
