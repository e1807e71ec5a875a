"""A private PostgreSQL server for a road, made and removed by scripts/pg-test-server.

    with PgServer() as pg:
        url = pg.new_database("loja")        # postgresql://varko@127.0.0.1:PORT/loja
        pg.sql(url, "SELECT ...")            # rows as tuples of texts, through psql
        pg.halt(); pg.resume()               # the server stops and starts again, data kept
"""

import os
import shutil
import subprocess
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "pg-test-server")


class PgServer:
    def __enter__(self):
        # The cluster may belong to an unprivileged account, which must reach its folder.
        self.parent = tempfile.mkdtemp(prefix="varko-desktop-pg-")
        os.chmod(self.parent, 0o755)
        self.dir = os.path.join(self.parent, "pg")
        self._run("start")
        with open(os.path.join(self.dir, "url")) as f:
            self.url = f.read().strip()
        return self

    def __exit__(self, *exc):
        self._run("stop")
        shutil.rmtree(self.parent, ignore_errors=True)
        return False

    def _run(self, verb):
        subprocess.run([SCRIPT, verb, self.dir], check=True, stdout=subprocess.DEVNULL)

    def halt(self):
        self._run("halt")

    def resume(self):
        self._run("resume")

    def database_url(self, name):
        return self.url.rsplit("/", 1)[0] + "/" + name

    def new_database(self, name):
        self.sql(self.url, 'CREATE DATABASE "%s"' % name)
        return self.database_url(name)

    def sql(self, url, query):
        out = subprocess.run(["psql", "-X", "-q", "-At", "-F", "\t", "-v", "ON_ERROR_STOP=1",
                              "-d", url, "-c", query], check=True, capture_output=True,
                             text=True).stdout
        return [tuple(line.split("\t")) for line in out.splitlines() if line]
