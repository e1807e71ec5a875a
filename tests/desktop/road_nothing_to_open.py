"""On a computer where nothing can open a web address or start the system programs (no
browser, no xdg-open, no calculator or on-screen keyboard on PATH): the About box's
home-page link, "Calculadora" and "Teclado Virtual" each tell the user in an error box, and
the program goes on."""
import os

from desktop import MAIN, run
from shots import Shot

ABOUT = "Sobre..."
BOX = "Talvex Software"


def blue(p):
    return p[0] < 60 and p[1] < 60 and p[2] > 180


def home_page_link(shot, width, height):
    """A point on the home-page link: the lower of the two underlined texts, which start
    right of the middle of the box."""
    underlines = []
    for y in range(height):
        run_start, best = None, (0, 0)
        for x in range(width + 1):
            if x < width and blue(shot.pixel(x, y)):
                run_start = x if run_start is None else run_start
            elif run_start is not None:
                best = max(best, (x - run_start, run_start))
                run_start = None
        length, x0 = best
        if length > 100 and x0 > width // 3:
            underlines.append((y, x0, x0 + length - 1))
    if len(underlines) < 2:
        return None
    y, x0, x1 = underlines[-1]
    return (x0 + x1) // 2, y - 5


def told(d, what):
    d.wait(lambda: d.find(BOX), "an error box: " + what)
    d.key("Return")
    d.wait(lambda: d.find(BOX) is None, "the error box to close")


def road(d):
    d.shop()
    empty = os.path.join(d.work, "empty-path")
    os.makedirs(empty)
    path = d.env["PATH"]
    for k in ("BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"):
        d.env.pop(k, None)
    d.env["PATH"] = empty
    d.start()
    d.env["PATH"] = path  # the road's own tools
    main = d.login("ADMIN", "X")

    d.key("alt+j")
    d.wait(lambda: d.popups(), "the Ajuda menu")
    d.key("a")
    about = d.wait_top(ABOUT)
    _, _, w, h = d.geometry(about)
    x, y = d.wait(lambda: home_page_link(Shot.take(d, about), w, h), "the home-page link")
    d.click(about, x, y)
    told(d, "no browser for the home page")
    d.wait_top(ABOUT)
    d.key("Return")
    d.wait_gone(ABOUT)

    d.wait_top(MAIN)
    d.key("ctrl+c")
    told(d, "no calculator")
    d.wait_top(MAIN)
    d.key("alt+a")
    d.wait(lambda: d.popups(), "the Arquivo menu")
    d.key("t")
    told(d, "no on-screen keyboard")
    d.expect(d.wait_top(MAIN) == main and d.running(), "the program goes on")


run(road)
