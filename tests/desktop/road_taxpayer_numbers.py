"""The client register's taxpayer numbers on the real binary, typed as an attendant types
them: a company with an alphanumeric CNPJ (the Receita Federal's own example) is stored as
typed; a person's CPF with a wrong check digit is refused when the box is left and again by
"&Salvar", each time by a message box above the register, nothing stored, and the number
typed over in its box is then taken."""
from desktop import run

REGISTER = "...::: VARKO - Cadastro de Clientes :::..."
BOX = "Talvex Software"


def refused(d, register, what):
    box = d.wait_top(BOX)
    d.expect(box != register, what)
    d.key("Return")
    d.wait_gone(BOX)
    d.wait(lambda: d.active() == register, "the focus back in the register after " + what)


def road(d):
    d.shop()
    d.start()
    d.login("ADMIN", "X")
    d.key("F2")
    register = d.wait_top(REGISTER)

    # "&Novo": the focus on the kind list; Down twice chooses "PESSOA JURÍDICA". Enter then
    # walks the company's boxes: name, trade name, CNPJ, state registration.
    d.key("alt+n")
    d.key("Down", "Down", "Return")
    d.type("loja nova ltda")
    d.key("Return")
    d.type("loja nova")
    d.key("Return")
    d.type("12abc34501de35")
    d.key("Return")
    d.key("alt+s")
    d.wait(lambda: d.sql("SELECT PF_PJ, Razao_Social, CGC FROM TbCliente") ==
           [("PESSOA JURÍDICA", "LOJA NOVA LTDA", "12.ABC.345/01DE-35")],
           "the company to be stored with its CNPJ as typed (rows: %r)"
           % (d.sql("SELECT PF_PJ, Razao_Social, CGC FROM TbCliente"),))
    d.expect(d.find(BOX) is None, "no message for a valid CNPJ")

    # A person: Down once; Enter walks birth date, name, CPF.
    d.key("alt+n")
    d.key("Down", "Return", "Return")
    d.type("ana maria")
    d.key("Return")
    d.type("52998224735")  # the right check digits are 25
    d.key("Return")
    refused(d, register, "the wrong CPF refused on leaving its box")
    d.key("alt+s")
    refused(d, register, "the wrong CPF refused by Salvar")
    d.expect(d.sql("SELECT count(*) FROM TbCliente WHERE Razao_Social = 'ANA MARIA'") == [(0,)],
             "nothing stored for the wrong CPF")
    # The text stayed in the box, selected: the right number is typed over it.
    d.type("52998224725")
    d.key("alt+s")
    d.wait(lambda: d.sql("SELECT CPF FROM TbCliente WHERE Razao_Social = 'ANA MARIA'") ==
           [("529.982.247-25",)], "the corrected CPF to be stored")
    d.expect(d.find(BOX) is None, "no message for the corrected CPF")


run(road)
