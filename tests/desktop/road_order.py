"""The road of one order with the keyboard, as an attendant takes it, and the windows that
open meanwhile: each one shows above the stay-on-top work form with the focus, message
boxes included; the work form stays above the main window."""
from desktop import MAIN, run
from shots import Shot

PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
ADD = "...::: VARKO - Incluir Itens :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
BOX = "Talvex Software"

# Opened from the main window while the work form is open: keys, caption.
FROM_MAIN = [
    (["F2"], "...::: VARKO - Cadastro de Clientes :::..."),
    (["F3"], "...::: VARKO - Tipos de Serviços :::..."),
    (["F11"], "...::: VARKO - Abertura de Ordem de Serviço :::..."),
    (["alt+r", "c"], "Relatório de Cliente"),
]

MWM_FUNC_ALL, MWM_FUNC_CLOSE, MWM_FLAG_FUNCTIONS = 1, 32, 1
MWM_DECOR_ALL, MWM_DECOR_TITLE, MWM_FLAG_DECORATIONS = 1, 8, 2
NAVY = (0x00, 0x00, 0x80)


def work_above_main(d, work):
    ws = d.windows()
    d.expect(ws.index(d.find(MAIN)) < ws.index(work), "the work form stays above the main window")


def road(d):
    d.shop()
    d.execute("INSERT INTO TBL_Servicos_Tipos (Descricao, Temp_Garantia, Valor, Valor_S_Imp, "
              "Imposto) VALUES ('FORMATAÇÃO', '90 DIAS', 500000, 575000, 15)")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, TOS, Desc_Equip, Desc_Prob, "
              "Data_Entrada, Valor_Nota_1) VALUES ('JOSÉ DA SILVA', 'Orçamento', 'NOTEBOOK', "
              "'NÃO LIGA', '2026-12-01T00:00:00.000', 0)")
    d.start()
    main = d.login("ADMIN", "X")

    # The number, Enter to "&Confirma", Enter presses it.
    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("Return", "Return")
    d.wait_gone(PROMPT)
    work = d.wait_top(WORK)
    work_above_main(d, work)

    # Back in the main window (a click beside the work form), each window it opens shows
    # on top with the focus, and closes back to it.
    mx, my, mw, mh = d.geometry(main)
    d.click(main, 5, mh - 5)
    d.wait(lambda: d.active() == main, "the main window to take the focus")
    for keys, caption in FROM_MAIN:
        d.key(*keys)
        d.wait_top(caption)
        work_above_main(d, work)
        d.key("Escape")
        d.wait_gone(caption)
        d.wait(lambda: d.active() == main, "the focus back in the main window")
        work_above_main(d, work)
    d.click(work, 3, 3)
    d.wait_top(WORK)

    # Incluir; the service list drops down under its box.
    d.key("F2")
    add = d.wait_top(ADD)
    d.key("alt+i")
    popup = d.wait(lambda: d.popups(), "the service list to drop down")[0]
    px, py, _, _ = d.geometry(popup)
    ax, ay, aw, ah = d.geometry(add)
    d.expect(ax <= px < ax + aw and ay < py < ay + ah,
             "the service list drops down at %d,%d, outside its dialog at %d,%d %dx%d"
             % (px, py, ax, ay, aw, ah))
    d.key("Down", "Return")
    d.wait(lambda: not d.popups(), "the service list to close")
    # Quantity, Enter to "&Ok" (the disabled boxes are skipped), Enter presses it.
    d.type("2")
    d.key("Return", "Return")
    d.wait(lambda: d.sql("SELECT Qtd, Sub_Total FROM TBL_Itens_Ordem_Servico") == [(2.0, 1150000)],
           "the item to be stored by Enter on Ok")
    d.key("Escape")
    d.wait_gone(ADD)
    d.wait_top(WORK)

    # Confirmar Ordem: the question, then the information, each above the work form.
    d.key("F3")
    question = d.wait_top(BOX)
    d.key("alt+s")
    d.wait(lambda: d.find(BOX) not in (None, question), "the information after the question")
    d.wait_top(BOX)
    d.key("Return")
    pay = d.wait_top(PAYMENT)
    work_above_main(d, work)
    # No title-bar buttons at all: the window manager draws a border only (openbox would put
    # a close button on any title it draws), the form its own caption in navy, which moves
    # the window when dragged; and no minimise or maximise is offered either.
    d.wait(lambda: (lambda e: len(e) == 4 and e[2] == e[0])(d.frame_extents(pay)),
           "the payment form to have no window-manager title (frame %r)" % (d.frame_extents(pay),))
    offered = ("_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ")
    d.wait(lambda: not set(offered) & d.allowed_actions(pay),
           "the payment form to offer no minimise or maximise")
    hints = d.motif_hints(pay)
    d.expect(len(hints) >= 3 and hints[0] & MWM_FLAG_FUNCTIONS and
             not hints[1] & (MWM_FUNC_ALL | MWM_FUNC_CLOSE) and
             hints[0] & MWM_FLAG_DECORATIONS and not hints[2] & (MWM_DECOR_ALL | MWM_DECOR_TITLE),
             "the payment form asks for a close button or a title: %r" % (hints,))
    px, py, pw, ph = d.geometry(pay)
    caption = Shot.take(d, pay)
    d.expect(caption.count(NAVY, (0, 0, pw, 12)) > pw * 4,
             "the payment form's own caption in navy along its top")
    d.drag(pay, pw // 2, 6, 40, 32)
    # (the window manager may take over the move a step late: moved most of the way)
    d.wait(lambda: (lambda x, y: px + 20 <= x <= px + 40 and py + 16 <= y <= py + 32)(
               *d.geometry(pay)[:2]),
           "the payment form to move by its caption (from %d,%d to %r)"
           % (px, py, d.geometry(pay)[:2]))
    d.wait(lambda: d.active() == pay, "the payment form to keep the focus after the move")

run(road)
