"""A real desktop for one test: an X server, a window manager, a session bus
for the accessibility tree, and the built program in a folder of its own,
driven with real key and mouse events (XTEST, through xdotool).

Everything started here runs in a process group of its own and is ended when
the desktop closes, whatever happened in between.
"""

import contextlib
import ctypes
import itertools
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

TIMEOUT = 10.0  # seconds for anything to happen on the desktop
SCREEN = (1024, 768)
LIFETIME = 100  # seconds a desktop may live; the test's own time limit is longer


def _end_by_exception(signum, frame):
    # Unwinds through `with Desktop()`, which then ends what it started.
    raise TimeoutError(f"signal {signum}: the desktop took too long")


signal.signal(signal.SIGTERM, _end_by_exception)
signal.signal(signal.SIGALRM, _end_by_exception)

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_the_driver():
    # Should the driver itself be killed (SIGKILL from an outer time limit),
    # the kernel ends what it started.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def wait_until(predicate, what, timeout=TIMEOUT):
    """Polls `predicate` until it returns something true; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def luminance(pixel):
    r, g, b = pixel[:3]
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(lighter, darker):
    """The contrast ratio of two luminances (0 to 255), as the web's
    accessibility guidelines count it: 1 for none, 21 for black on white."""
    return (lighter + 12.75) / (darker + 12.75)


class Desktop:
    """Use as `with Desktop(files) as desk:`; see the methods for what a test can do."""

    def __init__(self, files=(), env=None, config=None, rename_delay_us=None):
        """`rename_delay_us`: each rename of the program waits this long, so
        that a run or an undo of a few files lasts long enough to act meanwhile."""
        self.program = os.environ.get("KESTROVA_PROGRAM", "")
        self._files = files
        self._extra_env = env or {}
        self._config = config or {}
        self._rename_delay_us = rename_delay_us
        self._processes = []
        self._x = None

    # -- start and end ---------------------------------------------------------

    def __enter__(self):
        signal.alarm(LIFETIME)
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-desktop-"))
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        # Nothing may interrupt the clean-up itself.
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if self._x is not None:
            self._x.close()
        for process in reversed(self._processes):
            self._end(process)
        if getattr(self, "log", None):
            self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)
        signal.signal(signal.SIGTERM, _end_by_exception)
        return False

    def _spawn(self, command, **kwargs):
        # Nothing started here holds the test's own output open after it ends.
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(command, start_new_session=True,
                                   preexec_fn=_die_with_the_driver, **kwargs)
        self._processes.append(process)
        return process

    @staticmethod
    def _end(process):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=3)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()

    def _start(self):
        self.folder = self.root / "照片"
        self.folder.mkdir()
        for name in self._files:
            (self.folder / name).write_bytes(f"content of {name}\n".encode())
        (self.root / "config").mkdir()
        for name, text in self._config.items():
            (self.root / "config" / name).write_text(text)
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.root),
            "XDG_RUNTIME_DIR": str(runtime),
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "LANG": "zh_CN.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.env.update(self._extra_env)

        # The X server picks a free display and writes its number to us.
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                    pass_fds=[write_end])
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--print-address=1"], stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        # This process reads the accessibility tree from the same buses.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"):
            os.environ[name] = self.env[name]

        self._spawn(["openbox", "--sm-disable"])
        wait_until(lambda: self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                     check=False).find("window id") >= 0,
                   "the window manager")
        self.log = open(self.root / "kestrova.log", "w")
        self.app = self.start_program()
        self.main = self.wait_for_main_window()

    def wait_for_main_window(self):
        """The main window's id, once it is shown and has the focus."""
        main = self.window("Kestrova V1.1", timeout=self.start_timeout)
        wait_until(lambda: self.active_title() == "Kestrova V1.1", "the main window's focus")
        return main

    def start_program(self, *arguments):
        """Starts (another copy of) the program in the folder."""
        return self._spawn(self.command() + list(arguments), cwd=self.folder, stdout=self.log,
                           stderr=subprocess.STDOUT, env=self._program_env())

    def command(self):
        return [self.program]

    # The X class of the program's windows.
    window_class = "Kestrova"
    # Seconds the program may take to show its window.
    start_timeout = TIMEOUT

    def _program_env(self):
        env = dict(self.env)
        if self._rename_delay_us is None:
            return env
        # The slow renames reach the program alone, not the desktop's tools.
        # A sanitizer's runtime must be the first library loaded: it goes
        # before the shim when the program was built with it.
        shim = os.environ.get("KESTROVA_SLOW_RENAME")
        if not shim or not os.path.exists(shim):
            raise RuntimeError("KESTROVA_SLOW_RENAME names no built shim")
        needed = subprocess.run(["ldd", self.program], capture_output=True, text=True).stdout
        runtimes = re.findall(r"=>\s*(\S*libasan\.so[.0-9]*)\s", needed)
        env["LD_PRELOAD"] = ":".join(runtimes[:1] + [shim])
        env["KESTROVA_TEST_RENAME_DELAY_US"] = str(self._rename_delay_us)
        return env

    # -- the X server ------------------------------------------------------------

    def _run(self, command, check=True):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT)
        if check and done.returncode != 0:
            raise AssertionError(f"{command} failed: {done.stderr}")
        return done.stdout

    def window(self, title, timeout=TIMEOUT):
        """The id of the shown window with this title, once it is there."""
        # xdotool's name search does not match UTF-8 titles; compare them here.
        def find():
            for window in self.windows():
                if self._run(["xdotool", "getwindowname", window], check=False).strip() == title:
                    return window
            return None
        return wait_until(find, f"the window {title!r}", timeout=timeout)

    def windows(self):
        """The program's shown X windows, popups (lists, menus) included."""
        return self._run(["xdotool", "search", "--onlyvisible", "--class", self.window_class],
                         check=False).split()

    def active_title(self):
        return self._run(["xdotool", "getactivewindow", "getwindowname"], check=False).strip()

    def geometry(self, window):
        """(x, y, width, height) of a window's inside, in screen pixels."""
        # xwininfo, since xdotool's position is off by the frame under a
        # reparenting window manager.
        out = self._run(["xwininfo", "-id", window])
        values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                               "Width", "Height"))

    def stacking(self):
        """The managed windows from bottom to top."""
        out = self._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()]

    def property(self, window, name):
        return self._run(["xprop", "-id", window, name]).strip()

    def keys(self, *keys):
        """Presses and releases each key (xdotool names: Escape, Tab, shift+Tab, alt+Down)."""
        self._run(["xdotool", "key", "--delay", "40", *keys])
        self.settle()

    def type(self, text):
        self._run(["xdotool", "type", "--delay", "40", text])
        self.settle()

    def click(self, x, y, button=1, window=None):
        """Clicks at a point of a window's inside, the main window's unless told."""
        left, top, _, _ = self.geometry(window or self.main)
        self._run(["xdotool", "mousemove", str(left + x), str(top + y),
                   "click", str(button)])
        self.settle()

    def settle(self):
        # Lets the program take what it was sent; the checks themselves wait
        # for what they expect, so this is only to keep keys in order.
        time.sleep(0.25)

    def screenshot(self, window=None):
        from PIL import ImageGrab
        picture = ImageGrab.grab(xdisplay=self.env["DISPLAY"])
        if window is None:
            return picture
        x, y, w, h = self.geometry(window)
        return picture.crop((x, y, x + w, y + h))

    # -- the X protocol, as a window manager speaks it -------------------------------

    def x(self):
        """A connection of our own to the X server (python3-xlib)."""
        if self._x is None:
            from Xlib import X, display
            self._x = display.Display(self.env["DISPLAY"])
            # A client answers a ping at the root, with one of these masks
            # (Qt with StructureNotify; the redirect is the manager's own).
            self._x.screen().root.change_attributes(
                event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
            self._x.sync()
        return self._x

    def _atom(self, name):
        return self.x().intern_atom(name)

    def protocols(self, window):
        """The names in a window's WM_PROTOCOLS."""
        x = self.x()
        value = x.create_resource_object("window", int(window)).get_full_property(
            self._atom("WM_PROTOCOLS"), 0)
        return [x.get_atom_name(atom) for atom in (value.value if value else [])]

    def _send_protocol(self, window, protocol, *data):
        from Xlib.protocol import event
        x = self.x()
        target = x.create_resource_object("window", int(window))
        message = event.ClientMessage(window=target, client_type=self._atom("WM_PROTOCOLS"),
                                      data=(32, [self._atom(protocol), *data]
                                            + [0] * (4 - len(data))))
        # No mask: the message goes to the window's own client.
        target.send_event(message, event_mask=0)
        x.flush()

    _stamps = itertools.count(0x4b0001)

    def ping(self, window, timeout=TIMEOUT):
        """Pings the window as a window manager does (_NET_WM_PING) and
        returns the seconds until its answer reaches the root window."""
        from Xlib import X
        x = self.x()
        stamp = next(self._stamps)
        wanted = (self._atom("_NET_WM_PING"), stamp, int(window))
        started = time.monotonic()
        self._send_protocol(window, "_NET_WM_PING", stamp, int(window))
        deadline = started + timeout
        while True:
            while x.pending_events():
                event = x.next_event()
                if (event.type == X.ClientMessage
                        and event.client_type == self._atom("WM_PROTOCOLS")
                        and tuple(event.data[1][:3]) == wanted):
                    return time.monotonic() - started
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no answer to the ping within {timeout} s")
            select.select([x.fileno()], [], [], left)

    def ask_to_close(self, window):
        """WM_DELETE_WINDOW, as the window manager sends it for the close button."""
        self._send_protocol(window, "WM_DELETE_WINDOW", 0)

    @contextlib.contextmanager
    def covered(self, box, colour=0xff00ff):
        """A window of one colour above everything over `box` (x, y, w, h on
        the screen) while the block runs; the uncovered windows are exposed
        when it goes."""
        from Xlib import X
        x = self.x()
        screen = x.screen()
        cover = screen.root.create_window(*box, 0, screen.root_depth, X.InputOutput,
                                          X.CopyFromParent, background_pixel=colour,
                                          override_redirect=True)
        cover.map()
        x.sync()
        try:
            yield
        finally:
            cover.destroy()
            x.sync()

    # -- the folder --------------------------------------------------------------

    def names(self):
        return sorted(p.name for p in self.folder.iterdir())

    def wait_for_names(self, expected):
        expected = sorted(expected)
        try:
            wait_until(lambda: self.names() == expected, f"the names {expected}", timeout=5)
        except AssertionError:
            raise AssertionError(f"the folder holds {self.names()}, not {expected}") from None

    # -- the accessibility tree --------------------------------------------------

    def accessible_app(self):
        # The accessibility client binds to the first desktop's bus for the
        # life of the process: one desktop a process where the tree is read.
        import pyatspi

        def find():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "Kestrova":
                    return app
            return None
        return wait_until(find, "the program on the accessibility bus")

    def accessibles(self, root=None):
        """Every object of the program's windows, depth first."""
        stack = [root or self.accessible_app()]
        while stack:
            node = stack.pop()
            yield node
            stack.extend(child for child in reversed(list(node)) if child is not None)

    def find(self, name=None, role=None):
        """The first object of the program with this accessible name and role
        (either may be left out)."""
        def search():
            for node in self.accessibles():
                if name in (None, node.name) and role in (None, node.getRoleName()):
                    return node
            return None
        return wait_until(search, f"a control named {name!r}, role {role!r}")

    def click_on(self, name=None, button=1, role=None):
        """Clicks the middle of the control with this accessible name."""
        import pyatspi
        box = self.find(name, role).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self._run(["xdotool", "mousemove", str(box.x + box.width // 2),
                   str(box.y + box.height // 2), "click", str(button)])
        self.settle()

    def extents(self, name=None, role=None):
        import pyatspi
        box = self.find(name, role).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.x, box.y, box.width, box.height)

    def focus_changes(self, action, seconds=1.5):
        """(role, name) of each control that takes the focus while `action`
        runs, popups included, which the accessibility tree does not list."""
        return [(role, name) for role, name, detail in
                self.events("object:state-changed:focused", action, seconds) if detail]

    def events(self, kinds, action, seconds=1.5):
        """(role, name, detail) of the source of each accessibility event of
        these kinds ("object:state-changed:focused", ...) while `action` runs."""
        import pyatspi
        from gi.repository import GLib
        seen = []

        def on_event(event):
            seen.append((event.source.getRoleName(), event.source.name, event.detail1))

        def act():
            action()
            GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() and False)
            return False

        # However the action fares, the loop ends.
        GLib.timeout_add(int((seconds + TIMEOUT) * 1000), lambda: pyatspi.Registry.stop() and False)
        kinds = [kinds] if isinstance(kinds, str) else list(kinds)
        pyatspi.Registry.registerEventListener(on_event, *kinds)
        GLib.timeout_add(100, act)
        pyatspi.Registry.start()
        pyatspi.Registry.deregisterEventListener(on_event, *kinds)
        return seen

    def focused(self):
        """(role, name) of the control that has the keyboard focus."""
        import pyatspi
        for node in self.accessibles():
            role = node.getRoleName()
            if role in ("list item", "table cell", "tree item"):
                continue
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return (role, node.name)
        return None
