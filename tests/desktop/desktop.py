"""Drives the real varko binary the way a person does, on a private X server.

A road script does:

    from desktop import Desktop
    with Desktop(sys.argv[1]) as d:          # Xvfb on a free display + openbox
        d.shop(users=[("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO")])
        d.start()                            # varko on the fresh database and settings
        d.login("ADMIN", "X")                # waits for the main window
        d.key("F2")
        wid = d.wait_window("...::: VARKO - Cadastro de Clientes :::...")
        d.expect(d.top() == wid and d.active() == wid, "register on top with the focus")

Everything is cleaned up on leaving the block, also after a failure; the X server, the
window manager and the program die with the test process even when it is killed. Every
wait polls for its condition with a generous limit (slow machines), never a fixed sleep.

Functions of Desktop (d):
  shop(users)                 fresh database (init-db) with rows of TbCadUso:
                              (Nome, Login, Senha, Acesso); Senha in clear is accepted
  start(*args)                starts varko (--config of the shop, --database d.url, the
                              shop's file unless a road sets it); d.proc
  sql(query, *params)         rows of the shop's SQLite file, read with python's sqlite3
  execute(query, *params)     writes into the shop's file (fixtures only)
  wait(cond, what, timeout)   polls cond() until it is truthy; returns its value
  wait_window(caption)        id of the mapped window with exactly that title
  wait_gone(caption)          waits until no mapped window has that title
  windows()                   ids of the window manager's windows, bottom to top
  title(wid)                  the window's title (_NET_WM_NAME) as the X server holds it
  top(), active()             the topmost managed window, the active one (ids)
  top_title(), active_title() their titles
  wait_top(caption)           waits until that window is on top and active; returns its id
  popups()                    mapped override-redirect windows of varko (menus, drop-downs)
  geometry(wid)               (x, y, width, height) on the screen, frame excluded
  allowed_actions(wid)        _NET_WM_ALLOWED_ACTIONS of a window (e.g. "_NET_WM_ACTION_CLOSE")
  motif_hints(wid)            the window's _MOTIF_WM_HINTS (flags, functions, decorations, ...)
  key(*keys), type(text)      presses keys (xdotool names: "Return", "alt+s", "F2") or types
                              text into whichever window has the focus
  click(wid, x, y)            left click at a point of a window
  pixel(x, y) / pixel_in(wid, x, y)  (r, g, b) painted at a point of the screen / a window
  screenshot(wid)             one window as it is painted now: .pixel(x, y) gives (r, g, b)
                              at a point of the window (the root window's image may lack
                              the contents of some windows)
  wait_exit(timeout)          waits for the program to end; returns its exit status
  running()                   whether the program still runs
  login(login, password)      the login road: waits for the login window, chooses the login,
                              types the password, presses Entrar, waits for the main window
  expect(cond, what)          fails the road with the text what (and the screen's windows)
"""

import ctypes
import os
import select
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

LOGIN = "...::: VARKO - Acesso ao Sistema :::..."
MAIN = "...::: VARKO - Sistema de Ordem de Serviço :::..."

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # PR_SET_PDEATHSIG: the child is killed when the test process ends, however it ends.
    _libc.prctl(1, signal.SIGKILL)


class RoadFailure(AssertionError):
    pass


class Desktop:
    def __init__(self, varko, size="1280x1024"):
        self.varko = os.path.abspath(varko)
        self.size = size
        self.work = tempfile.mkdtemp(prefix="varko-desktop-")
        self.proc = None
        self._children = []
        self.db = os.path.join(self.work, "shop.db")
        self.config = os.path.join(self.work, "varko.ini")
        self.url = "sqlite:" + self.db  # what start() opens; a server's URL in its place
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        self.env = dict(os.environ)
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                        XDG_DATA_HOME=os.path.join(self.work, "data"),
                        XDG_RUNTIME_DIR=self.work)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("XAUTHORITY", None)

    # --- X server and window manager -------------------------------------------------------

    def __enter__(self):
        try:
            self._start_x()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and self.display:
            try:
                sys.stderr.write("windows at the failure, bottom to top: %r\n"
                                 % [self.title(w) for w in self.windows()])
            except Exception:
                pass
        self._stop()
        return False

    def _spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, preexec_fn=_die_with_parent, **kw)
        self._children.append(p)
        return p

    def _start_x(self):
        self.display = None
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", self.size + "x24",
                                 "-nolisten", "tcp", "-noreset"],
                                env=self.env, pass_fds=(w,), preexec_fn=_die_with_parent,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._children.append(xvfb)
        os.close(w)
        text = b""
        deadline = time.monotonic() + 60
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                raise RoadFailure("Xvfb gave no display number")
            chunk = os.read(r, 64)
            if not chunk:
                raise RoadFailure("Xvfb ended before giving a display number")
            text += chunk
        os.close(r)
        self.display = ":" + text.decode().strip()
        self.env["DISPLAY"] = self.display
        # openbox with its stock configuration; its own files go to the private home.
        self._spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        self.wait(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self._x(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), "the window manager to start")

    def _stop(self):
        for p in reversed(self._children):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def _x(self, argv):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True)
        return r.stdout if r.returncode == 0 else ""

    # --- the shop and the program ----------------------------------------------------------

    def shop(self, users=(("ADMINISTRADOR", "ADMIN", "X", "AVANÇADO"),)):
        subprocess.run([self.varko, "init-db", "--database", "sqlite:" + self.db], env=self.env,
                       check=True, stdout=subprocess.DEVNULL)
        for name, login, pw, access in users:
            self.execute("INSERT INTO TbCadUso (Nome, Login, Senha, ConfSenha, Acesso) "
                         "VALUES (?, ?, ?, ?, ?)", name, login, pw, pw, access)

    def start(self, *args):
        self.log = open(os.path.join(self.work, "varko.log"), "w")
        self.proc = self._spawn([self.varko, "--config", self.config, "--database",
                                 self.url, *args], stdout=self.log,
                                stderr=subprocess.STDOUT)
        return self.proc

    def sql(self, query, *params):
        c = sqlite3.connect(self.db, timeout=30)
        try:
            return c.execute(query, params).fetchall()
        finally:
            c.close()

    def execute(self, query, *params):
        c = sqlite3.connect(self.db, timeout=30)
        try:
            c.execute(query, params)
            c.commit()
        finally:
            c.close()

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=60):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise RoadFailure("varko did not end")

    # --- waiting and failing ---------------------------------------------------------------

    def wait(self, cond, what, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            v = cond()
            if v:
                return v
            if time.monotonic() > deadline:
                raise RoadFailure("timed out waiting for " + what)
            if self.proc is not None and self.proc.poll() is not None:
                v = cond()
                if v:
                    return v
                raise RoadFailure("varko ended (status %s) while waiting for %s"
                                  % (self.proc.returncode, what))
            time.sleep(0.1)

    def expect(self, cond, what):
        if not cond:
            raise RoadFailure(what)

    # --- windows ---------------------------------------------------------------------------

    def _root_ids(self, prop):
        out = self._x(["xprop", "-root", prop])
        if "#" not in out:
            return []
        return [int(x.strip(), 16) for x in out.split("#", 1)[1].split(",") if x.strip()]

    def windows(self):
        return self._root_ids("_NET_CLIENT_LIST_STACKING")

    def top(self):
        ws = self.windows()
        return ws[-1] if ws else None

    def active(self):
        ids = self._root_ids("_NET_ACTIVE_WINDOW")
        return ids[0] if ids and ids[0] else None

    def title(self, wid):
        if not wid:
            return None
        r = subprocess.run(["xdotool", "getwindowname", str(wid)], env=self.env,
                           capture_output=True)
        return r.stdout.decode("utf-8", "replace").rstrip("\n") if r.returncode == 0 else None

    def top_title(self):
        return self.title(self.top())

    def active_title(self):
        return self.title(self.active())

    def find(self, caption):
        for w in reversed(self.windows()):
            if self.title(w) == caption and self._mapped(w):
                return w
        return None

    def _mapped(self, wid):
        return "IsViewable" in self._x(["xwininfo", "-id", str(wid)])

    def wait_window(self, caption, timeout=60):
        return self.wait(lambda: self.find(caption), "the window %r" % caption, timeout)

    def wait_gone(self, caption, timeout=60):
        self.wait(lambda: self.find(caption) is None, "the window %r to go" % caption, timeout)

    def wait_top(self, caption, timeout=60):
        def on_top():
            w = self.find(caption)
            return w if w and self.top() == w and self.active() == w else None
        try:
            return self.wait(on_top, "the window %r on top with the focus" % caption, timeout)
        except RoadFailure as e:
            raise RoadFailure("%s; top: %r, active: %r"
                              % (e, self.top_title(), self.active_title())) from None

    def popups(self):
        out = self._x(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--class",
                       "varko"])
        result = []
        for line in out.split():
            wid = int(line)
            if "Override Redirect State: yes" in self._x(["xwininfo", "-id", str(wid)]):
                result.append(wid)
        return result

    def geometry(self, wid):
        out = self._x(["xwininfo", "-id", str(wid)])
        v = {}
        for line in out.splitlines():
            k, _, rest = line.strip().partition(":")
            v[k] = rest.strip()
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]),
                int(v["Width"]), int(v["Height"]))

    def allowed_actions(self, wid):
        out = self._x(["xprop", "-id", str(wid), "_NET_WM_ALLOWED_ACTIONS"])
        if "=" not in out:
            return set()
        return {a.strip() for a in out.split("=", 1)[1].split(",") if a.strip()}

    def frame_extents(self, wid):
        # left, right, top, bottom of the frame the window manager draws around the window
        out = self._x(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"])
        if "=" not in out:
            return ()
        return tuple(int(v.strip()) for v in out.split("=", 1)[1].split(","))

    def motif_hints(self, wid):
        out = self._x(["xprop", "-id", str(wid), "_MOTIF_WM_HINTS"])
        if "=" not in out:
            return ()
        return tuple(int(v.strip(), 16) for v in out.split("=", 1)[1].split(","))

    # --- keys and mouse --------------------------------------------------------------------

    def key(self, *keys):
        for k in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", k], env=self.env, check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=self.env, check=True)

    def click(self, wid, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", "--window", str(wid), str(x), str(y),
                        "click", "1"], env=self.env, check=True)

    def drag(self, wid, x, y, dx, dy):
        # press at a point of the window, move by (dx, dy) in four steps, release
        subprocess.run(["xdotool", "mousemove", "--sync", "--window", str(wid), str(x), str(y),
                        "mousedown", "1"], env=self.env, check=True)
        time.sleep(0.3)  # a window manager's move begins once it has the press
        for i in range(1, 5):
            subprocess.run(["xdotool", "mousemove_relative", "--sync", "--", str(dx // 4),
                            str(dy // 4)], env=self.env, check=True)
            time.sleep(0.05)
        subprocess.run(["xdotool", "mouseup", "1"], env=self.env, check=True)

    # --- pixels ----------------------------------------------------------------------------

    def pixel(self, x, y):
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True,
                              capture_output=True).stdout
        return _xwd_pixel(data, x, y)

    def screenshot(self, wid):
        return Screenshot(subprocess.run(["xwd", "-id", str(wid), "-silent"], env=self.env,
                                         check=True, capture_output=True).stdout)

    def pixel_in(self, wid, x, y):
        gx, gy, _, _ = self.geometry(wid)
        return self.pixel(gx + x, gy + y)

    # --- roads -----------------------------------------------------------------------------

    def login(self, login, password):
        w = self.wait_top(LOGIN)
        # The focus starts on Entrar; the login list is two tabs further.
        self.key("Tab", "Tab")
        self.type(login)
        self.key("Return")
        self.type(password)
        self.key("alt+e")
        self.wait_gone(LOGIN)
        return self.wait_top(MAIN)


def _xwd_pixel(data, x, y):
    """The (r, g, b) of a point of an XWD image of a true-colour screen."""
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line = h[7], h[11], h[12]
    masks = h[14:17]
    ncolors = h[19]
    if not (0 <= x < width and 0 <= y < height):
        raise RoadFailure("point %d,%d outside the screen" % (x, y))
    base = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    off = base + y * bytes_per_line + x * step
    raw = data[off:off + step]
    value = int.from_bytes(raw, "little" if byte_order == 0 else "big")
    rgb = []
    for m in masks:
        shift = (m & -m).bit_length() - 1
        rgb.append(((value & m) >> shift) * 255 // (m >> shift))
    return tuple(rgb)


class Screenshot:
    """One XWD image of the screen, read point by point."""

    def __init__(self, data):
        self.data = data

    def pixel(self, x, y):
        return _xwd_pixel(self.data, x, y)


def run(road):
    """Runs road(d) on a fresh desktop; the binary is the script's first argument."""
    if len(sys.argv) < 2:
        sys.exit("usage: %s path/to/varko" % sys.argv[0])
    with Desktop(sys.argv[1]) as d:
        road(d)
    print("ok")
