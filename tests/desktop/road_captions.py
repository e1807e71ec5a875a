"""Each window the main window opens: its exact caption, on top with the focus, and its way
out back to the main window."""
from desktop import MAIN, run

# keys that open it, its caption, keys that close it
WINDOWS = [
    (["F2"], "...::: VARKO - Cadastro de Clientes :::...", ["Escape"]),
    (["F3"], "...::: VARKO - Tipos de Serviços :::...", ["Escape"]),
    (["F12"], "...::: VARKO - Cadastro de Usuário :::...", ["Escape"]),
    (["F11"], "...::: VARKO - Abertura de Ordem de Serviço :::...", ["Escape"]),
    (["F10"], "...::: VARKO - Conclusão de OS :::...", ["Escape"]),
    (["alt+j", "a"], "Sobre...", ["alt+o"]),
]


def road(d):
    d.shop()
    d.start()
    d.login("ADMIN", "X")
    for keys, caption, close in WINDOWS:
        d.key(*keys)
        d.wait_top(caption)
        d.key(*close)
        d.wait_gone(caption)
        d.wait_top(MAIN)


run(road)
