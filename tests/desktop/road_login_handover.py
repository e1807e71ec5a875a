"""Logging in hands the keyboard to the main window at once: keys pressed straight after
Alt+E reach the main window, never the login form or another window."""
from desktop import LOGIN, MAIN, run

PROMPT = "...::: VARKO - Conclusão de OS :::..."


def road(d):
    d.shop()
    d.start()
    d.login("ADMIN", "X")
    d.expect(d.active_title() == MAIN, "the main window has the focus after the login: %r"
             % d.active_title())
    d.key("alt+a", "e")  # leave through the one question, to start again
    d.wait_top("Talvex Software")
    d.key("alt+s")
    d.expect(d.wait_exit() == 0, "the program ends")

    # Alt+E and F10 pressed together, as a quick attendant does: F10 is the main window's
    # "Conclusão de OS", whatever window the hand-over was at.
    d.start()
    d.wait_top(LOGIN)
    d.key("Tab", "Tab")
    d.type("ADMIN")
    d.key("Return")
    d.type("X")
    d.key("alt+e", "F10")
    d.wait_top(PROMPT)
    d.wait(lambda: d.active_title() == PROMPT, "the order prompt to have the focus")
    titles = [d.title(w) for w in d.windows()]
    d.expect(LOGIN not in titles, "the login form is gone: %s" % titles)
    d.expect(set(titles) <= {MAIN, PROMPT}, "no other window opened: %s" % titles)


run(road)
