"""Keys as an attendant presses them: Enter walks the boxes and presses the focused button,
no button is pressed by Enter elsewhere, and a password box shows "*" for each letter."""
from desktop import LOGIN, MAIN, run

USERS = "...::: VARKO - Cadastro de Usuário :::..."
YELLOW = (255, 255, 0)


def yellow_boxes(shot, window):
    """(x0, y0, x1, y1) of the yellow boxes of a window, top to bottom: bands of rows with
    a long run of yellow."""
    x, y, w, h = window
    boxes = []
    for yy in range(y, y + h):
        xs = [xx for xx in range(x, x + w) if shot.pixel(xx, yy) == YELLOW]
        if len(xs) < 40:
            continue
        if boxes and boxes[-1][3] == yy - 1:
            x0, y0, x1, _ = boxes[-1]
            boxes[-1] = (min(x0, xs[0]), y0, max(x1, xs[-1]), yy)
        else:
            boxes.append((xs[0], yy, xs[-1], yy))
    return [b for b in boxes if b[3] - b[1] > 8]


def ink(shot, box, right=None):
    """Top and bottom rows of the dark pixels inside a box (its left part up to right),
    counted from the box's middle row."""
    x0, y0, x1, y1 = box
    rows = [yy for yy in range(y0, y1 + 1)
            if any(sum(shot.pixel(xx, yy)) < 200 for xx in range(x0, right or x1))]
    middle = (y0 + y1) // 2
    return (rows[0] - middle, rows[-1] - middle) if rows else None


def road(d):
    d.shop(users=[("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO"), ("JOSÉ", "JOSE", "Y", "BÁSICO")])
    d.start()
    login = d.wait_top(LOGIN)
    d.key("Tab", "Tab")
    d.type("ADMIN")
    # The list opened, the next login highlighted, the list left with Esc: the list still
    # shows ADMIN, and ADMIN's password is the one compared.
    d.key("alt+Down")
    d.wait(lambda: d.popups(), "the login list to drop down")
    d.key("Down", "Escape")
    d.wait(lambda: not d.popups(), "the login list to close")
    # Enter in the login list goes to the password, Enter there to Entrar.
    d.key("Return")
    d.type("x")
    d.key("Return")
    # The password shows "*": a raised star, much shorter than the capitals of the login
    # beside it and above their middle, not the style's dot on the line.
    def typed():
        shot = d.screenshot(login)
        boxes = yellow_boxes(shot, (0, 0) + d.geometry(login)[2:])
        if len(boxes) != 2:
            return None
        caps, star = ink(shot, boxes[0], boxes[0][0] + 60), ink(shot, boxes[1])
        return (caps, star) if caps and star else None
    caps, star = d.wait(typed, "the login and the password shown in their yellow boxes")
    caps_middle = (caps[0] + caps[1]) / 2
    d.expect(star[1] - star[0] < 0.7 * (caps[1] - caps[0]) and (star[0] + star[1]) / 2 <
             caps_middle - 1, "the password shows no '*': ink at rows %r, capitals %r"
             % (star, caps))
    # Enter on the focused Entrar presses it.
    d.key("Return")
    d.wait_gone(LOGIN)
    d.wait_top(MAIN)
    d.expect(d.sql("SELECT Login, Status FROM TbCadUso ORDER BY Login")
             == [("ADMIN", "ONLINE"), ("JOSE", None)], "ADMIN, and only ADMIN, is ONLINE")

    # User register: the boxes with Enter; Enter after the last one reaches Salvar and
    # presses it.
    d.key("F12")
    d.wait_top(USERS)
    d.key("alt+n")
    for text in ("JOANA", "JOANA", "ab", "ab", "BASICO"):
        d.type(text)
        d.key("Return")
    d.key("Return")
    d.wait(lambda: d.sql("SELECT Nome, Acesso FROM TbCadUso WHERE Login = 'JOANA'")
           == [("JOANA", "BASICO")], "the user to be saved by Enter on Salvar")
    d.key("Escape")
    d.wait_gone(USERS)
    d.wait_top(MAIN)


run(road)
