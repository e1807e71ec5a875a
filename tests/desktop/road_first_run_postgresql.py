"""A shop that moves to a server: a new PostgreSQL database has no user, so the first
administrator is asked for, by the first-run dialog or by init-db --admin at a terminal, and
that administrator then logs in."""
import subprocess

from desktop import MAIN, run
from pgserver import PgServer

FIRST = "VARKO - Primeiro acesso"
BOX = "Talvex Software"


def leave(d):
    d.key("alt+a", "e")  # Arquivo, "&Encerrar o Sistema"
    d.wait_top(BOX)
    d.key("alt+s")
    d.expect(d.wait_exit() == 0, "the program ends with status 0")


def road(d):
    with PgServer() as pg:
        d.url = pg.new_database("loja")
        subprocess.run([d.varko, "init-db", "--database", d.url], env=d.env, check=True,
                       stdout=subprocess.DEVNULL)
        d.start()
        d.wait_top(FIRST)
        # The administrator, then the restricted area's password, twice.
        for i, text in enumerate(["maria da silva", "maria", "segredo", "segredo", "Cofre-51",
                                  "Cofre-51"]):
            if i:
                d.key("Tab")
            d.type(text)
        d.key("Return")  # Criar
        d.wait_gone(FIRST)
        rows = pg.sql(d.url, 'SELECT "Nome", "Login", "Acesso", "Senha" FROM "TbCadUso"')
        d.expect(len(rows) == 1 and rows[0][:3] == ("MARIA DA SILVA", "MARIA", "AVANÇADO"),
                 "one administrator in capitals, access AVANÇADO: %r" % rows)
        d.expect("SEGREDO" not in rows[0][3], "the password is stored as a hash")
        stored = pg.sql(d.url, 'SELECT "Valor" FROM "TBL_Configuracao_Loja" '
                        "WHERE \"Chave\" = 'Security/RestrictedPasswordHash'")
        d.expect(len(stored) == 1 and stored[0][0].startswith("$argon2id$")
                 and "Cofre-51" not in stored[0][0],
                 "the restricted area's password is stored in the database, as a hash only")
        d.login("MARIA", "segredo")
        leave(d)

        # The same from a terminal: the password comes on standard input; the program then
        # opens on the login form at once.
        d.url = pg.new_database("filial")
        r = subprocess.run([d.varko, "init-db", "--database", d.url, "--admin", "jose"],
                           env=d.env, input="senha\n", capture_output=True, text=True)
        d.expect(r.returncode == 0, "init-db --admin: " + r.stderr)
        d.expect("senha" not in (r.stdout + r.stderr).lower(), "the password is never shown")
        d.start()
        d.login("JOSE", "senha")
        d.expect(d.find(FIRST) is None, "no first-run dialog on a database with a user")
        leave(d)


run(road)
