"""Orders with several windows, on the real program: F10 while a work form is open brings
that form to the front with a message and opens no second one, and the payment form is left
with Esc or the window manager's close without paying."""
from desktop import MAIN, run

PROMPT = "...::: VARKO - Conclusão de OS :::..."
WORK = "...::: VARKO - Ordem de Serviço :::..."
ADD_ITEM = "...::: VARKO - Incluir Itens :::..."
PAYMENT = "...::: VARKO - Formas de Pagamento :::..."
BOX = "Talvex Software"


def leave_payment(d, work, key):
    """With the payment form showing: something typed, then `key` leaves it without paying."""
    d.wait(lambda: d.active() == d.find(PAYMENT), "the payment form to take the focus")
    d.type("A VISTA")
    d.key(key)
    d.wait_gone(PAYMENT)
    d.expect(d.wait_top(WORK) == work, "the same work form back on top after " + key)
    d.expect(d.sql("SELECT Confirma, OPC_Pagamento FROM TBL_Ordem_Servico WHERE Cod_Ordem = 1")
             == [(0, None)], "the order still open, nothing of the payment stored after " + key)


def road(d):
    d.shop()
    d.execute("INSERT INTO TbCliente (Razao_Social) VALUES ('JOSÉ DA SILVA')")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, Data_Entrada, Confirma, "
              "Valor_Nota_1) VALUES ('JOSÉ DA SILVA', '2026-12-20T00:00:00.000', 0, 1150000)")
    d.execute("INSERT INTO TBL_Itens_Ordem_Servico (Cod_Ordem, Cod_Produto, Nome, Val_Unit, "
              "Qtd, Sub_Total, Garantia) VALUES (1, 1, 'FORMATAÇÃO', 1150000, 1, 1150000, "
              "'3 meses')")
    d.execute("INSERT INTO TBL_Ordem_Servico (Cod_Cliente, Data_Entrada, Confirma) "
              "VALUES ('JOSÉ DA SILVA', '2026-12-21T00:00:00.000', 0)")
    d.start()
    d.login("ADMIN", "X")

    d.key("F10")
    d.wait_top(PROMPT)
    d.type("1")
    d.key("alt+c")
    work = d.wait_top(WORK)

    # The attendant goes back to the main window (where the work form does not cover it)
    # and presses F10 again: the open work form comes to the front with a message.
    main = d.wait_window(MAIN)
    _, _, width, height = d.geometry(main)
    d.click(main, 20, height - 20)
    d.wait(lambda: d.active() == main, "the main window to take the focus")
    d.key("F10")
    box = d.wait(lambda: d.find(BOX), "the message that a work form is open")
    d.expect(d.find(PROMPT) is None, "no order-number prompt while a work form is open")
    d.key("Return")
    d.wait(lambda: d.find(BOX) is None, "the message to close")
    d.wait_top(WORK)
    d.expect(len([w for w in d.windows() if d.title(w) == WORK]) == 1, "one work form")
    d.expect(d.find(PROMPT) is None, "no order-number prompt after the message")

    # "Confirmar Ordem" opens the payment form; Esc leaves it without paying.
    d.key("F2")
    d.wait_window(ADD_ITEM)
    d.key("Escape")
    d.wait_gone(ADD_ITEM)
    d.key("F3")
    question = d.wait(lambda: d.find(BOX), "the confirmation question")
    d.key("alt+s")
    d.wait(lambda: d.find(BOX) not in (None, question), "the information")
    d.key("Return")
    d.wait_window(PAYMENT)
    leave_payment(d, work, "Escape")

    # The window manager's close (Alt+F4 under openbox) leaves it the same way.
    d.key("F6")
    leave_payment(d, work, "alt+F4")


run(road)
