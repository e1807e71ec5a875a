"""Leaving the program from the main window: one question; Não keeps everything, Sim ends it."""
import glob
import os
import sqlite3

from desktop import MAIN, run

BOX = "Talvex Software"


def road(d):
    d.shop()
    d.start()
    d.login("ADMIN", "X")
    d.expect(d.sql("SELECT Status FROM TbCadUso") == [("ONLINE",)], "the login marks ONLINE")

    d.key("alt+a", "e")  # Arquivo, "&Encerrar o Sistema"
    d.wait_top(BOX)
    d.key("alt+n")
    d.wait_gone(BOX)
    d.wait_top(MAIN)
    d.expect(d.running(), "Não leaves the program running")
    d.expect(d.sql("SELECT Status FROM TbCadUso") == [("ONLINE",)], "Não leaves the user ONLINE")

    d.key("alt+a", "e")
    first = d.wait_top(BOX)
    d.key("alt+s")
    # Sim ends the program at once: the question is never asked a second time.
    d.wait(lambda: not d.running() or d.find(BOX) not in (None, first), "the program to end")
    d.expect(not d.running(), "Sim asked the question again instead of ending the program")
    d.expect(d.wait_exit() == 0, "the program ends with status 0")
    d.expect(d.sql("SELECT Status FROM TbCadUso") == [("OFFLINE",)], "Sim marks OFFLINE")
    # The normal end leaves the day's automatic backup in the user's data folder, named after
    # the database (shop.db), the day recorded in the database.
    backups = glob.glob(os.path.join(d.work, "data", "varko", "backups", "shop-*.db"))
    d.expect(len(backups) == 1, "one automatic backup at the end of the run: %s" % backups)
    copy = sqlite3.connect("file:%s?mode=ro" % backups[0], uri=True)
    d.expect(copy.execute("SELECT Login FROM TbCadUso").fetchall() == [("ADMIN",)],
             "the backup holds the shop's users")
    day = d.sql("SELECT Valor FROM TBL_Configuracao_Loja WHERE Chave = 'Backup/AutomaticDay'")
    d.expect(len(day) == 1 and os.path.basename(backups[0]).startswith("shop-" + day[0][0]),
             "the day of the backup is recorded in the database: %r" % day)


run(road)
