"""The title-bar buttons of each window, as the window manager offers them: the login form,
the opening form, the client picker and the registers have no button at all (the window
manager draws a border only, the form its own caption in navy); a message box and the
restricted-area password dialog have a fixed dialog border: a title with a close button, no
minimise or maximise."""
from desktop import LOGIN, RoadFailure, run
from shots import Shot

CLIENTS = "...::: VARKO - Cadastro de Clientes :::..."
SERVICES = "...::: VARKO - Tipos de Serviços :::..."
USERS = "...::: VARKO - Cadastro de Usuário :::..."
OPENING = "...::: VARKO - Abertura de Ordem de Serviço :::..."
PICKER = "...::: VARKO - Listagem de Cliente :::..."
PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
BOX = "Talvex Software"
RESTRICTED = "Área restrita"

MWM_FUNC_ALL, MWM_FUNC_CLOSE, MWM_FLAG_FUNCTIONS = 1, 32, 1
MWM_DECOR_ALL, MWM_DECOR_TITLE, MWM_FLAG_DECORATIONS = 1, 8, 2
NAVY = (0x00, 0x00, 0x80)
MIN_MAX = {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
           "_NET_WM_ACTION_MAXIMIZE_VERT"}


def no_buttons(d, caption):
    w = d.wait_window(caption)
    d.wait(lambda: (lambda e: len(e) == 4 and e[2] == e[0])(d.frame_extents(w)),
           "%s: no window-manager title (frame %r)" % (caption, d.frame_extents(w)))
    hints = d.motif_hints(w)
    d.expect(len(hints) >= 3 and hints[0] & MWM_FLAG_FUNCTIONS and
             not hints[1] & (MWM_FUNC_ALL | MWM_FUNC_CLOSE) and
             hints[0] & MWM_FLAG_DECORATIONS and not hints[2] & (MWM_DECOR_ALL | MWM_DECOR_TITLE),
             "%s asks for a close button or a title: %r" % (caption, hints))
    d.expect(not MIN_MAX & d.allowed_actions(w), "%s offers minimise or maximise" % caption)
    width = d.geometry(w)[2]
    d.wait(lambda: Shot.take(d, w).count(NAVY, (0, 0, width, 12)) > width * 4,
           "%s: its own caption in navy along its top" % caption)
    return w


def fixed_dialog(d, caption):
    w = d.wait_window(caption)
    d.wait(lambda: (lambda e: len(e) == 4 and e[2] > e[0])(d.frame_extents(w)),
           "%s: a title (frame %r)" % (caption, d.frame_extents(w)))
    d.wait(lambda: not MIN_MAX & d.allowed_actions(w),
           "%s to offer no minimise or maximise (%r)" % (caption, d.allowed_actions(w)))
    d.expect("_NET_WM_ACTION_CLOSE" in d.allowed_actions(w), "%s offers no close" % caption)
    hints = d.motif_hints(w)
    d.expect(len(hints) >= 3 and hints[0] & MWM_FLAG_FUNCTIONS and hints[1] & MWM_FUNC_CLOSE
             and not hints[1] & (MWM_FUNC_ALL | 8 | 16),
             "%s asks for minimise or maximise: %r" % (caption, hints))
    return w


def road(d):
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social, Fone) VALUES ('ANA LUIZA', '81 3333-4444')")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Valor_Nota_1) VALUES ('ANA LUIZA', 'Orçamento', 'NOTEBOOK', "
              "'NÃO LIGA', '2026-12-01T00:00:00.000', 0)")
    d.start()
    no_buttons(d, LOGIN)
    d.login("ADMIN", "X")

    for key, caption in (("F2", CLIENTS), ("F3", SERVICES), ("F12", USERS)):
        d.key(key)
        d.wait_top(caption)
        no_buttons(d, caption)
        if caption == CLIENTS:
            # "&Salvar" on an empty new row: the insufficient-data box.
            d.key("alt+n")
            d.key("alt+s")
            d.wait_top(BOX)
            fixed_dialog(d, BOX)
            d.key("Return")
            d.wait_top(caption)
        d.key("Escape")
        d.wait_gone(caption)

    d.key("F11")
    d.wait_top(OPENING)
    no_buttons(d, OPENING)
    d.key("alt+n")
    d.wait(lambda: d.popups(), "the kind list to drop down")
    d.key("Return")
    for _ in range(5):
        d.key("Tab")
        try:
            d.wait(lambda: d.find(PICKER), "the picker", timeout=3)
            break
        except RoadFailure:
            pass
    d.wait_top(PICKER)
    no_buttons(d, PICKER)
    d.key("Escape")
    d.wait_gone(PICKER)
    d.wait_top(OPENING)
    d.key("Escape")
    d.wait_gone(OPENING)

    # The restricted-area password of the work form (F11 there).
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("Return", "Return")
    d.wait_gone(PROMPT)
    d.wait_top(WORK)
    d.key("F11")
    d.wait_top(RESTRICTED)
    fixed_dialog(d, RESTRICTED)
    d.key("Escape")
    d.wait(lambda: d.find(BOX), "the wrong-password warning")


run(road)
