"""The service-type register's computed price box after its warning: the message box took
the focus and the focus went on to the value box meanwhile; the computed box shows its
display text again ("R$11,50"), not the stale edit text ("11,5")."""
from desktop import MAIN, run
from shots import Shot

SERVICES = "...::: VARKO - Tipos de Serviços :::..."
YELLOW = (255, 255, 0)


def yellow_box(shot):
    points = [(x, y) for y in range(0, shot.height, 2) for x in range(0, shot.width, 2)
              if shot.pixel(x, y) == YELLOW]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def ink(shot, box):
    x, y, w, h = box
    return shot.count((16, 16, 32), (x + 2, y + 2, w - 4, h - 4), tolerance=90)


def road(d):
    d.shop()
    d.start()
    d.login("ADMIN", "X")
    d.key("F3")
    w = d.wait_top(SERVICES)
    d.key("alt+n")
    d.type("1 mês")
    d.key("Return")
    d.type("TESTE")
    d.key("Return")
    d.type("10")
    d.key("Return")
    d.type("15")
    d.key("Return", "Tab")  # through the computed box and out of it: "R$11,50"
    box = d.wait(lambda: yellow_box(Shot.take(d, w)), "the computed box")
    shown = d.wait(lambda: ink(Shot.take(d, w), box), "the computed price")
    d.click(w, box[0] + box[2] // 2, box[1] + box[3] // 2)
    warning = d.wait_window("Talvex Software")
    d.key("Return")
    d.wait(lambda: d.find("Talvex Software") != warning, "the warning to go")
    d.wait_top(SERVICES)
    # Painting follows the activation: wait for the text, then compare.
    try:
        d.wait(lambda: abs(ink(Shot.take(d, w), box) - shown) <= shown // 20,
               "the computed box to show its display text", timeout=10)
    except Exception:
        raise AssertionError("computed box ink %d, with the display text %d"
                             % (ink(Shot.take(d, w), box), shown)) from None
    d.key("Escape")
    d.wait_top(MAIN)


run(road)
