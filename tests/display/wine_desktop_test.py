"""The Windows build on a real X server under a window manager, run by Wine
and driven by real keys and clicks: the zip's kestrova.exe as a user starts it.
Wine has no accessibility bridge, so what the Linux lane reads from the
accessibility tree is read here from the folder, the window titles and the
pixels. The cases share one Wine prefix (WINEPREFIX), so they take turns:
its session holds one "Kestrova" mutex.

    KESTROVA_WIN_PROGRAM=.../kestrova.exe WINEPREFIX=... python3 tests/display/wine_desktop_test.py
"""

import os
import time
import unittest

from desktop import Desktop, wait_until

MAIN = "Kestrova V1.1"
HELP = "帮助说明"
ERROR = "Error"
FILES = ["a.txt", "b.txt", "c.txt"]
RENAMED = ["aaa-000.txt", "aaa-001.txt", "aaa-002.txt"]


class WineDesktop(Desktop):
    """The Linux lane's desktop, with the program started by Wine."""

    window_class = "kestrova.exe"

    def __init__(self, files=()):
        super().__init__(files)
        self.program = os.environ["KESTROVA_WIN_PROGRAM"]

    def command(self):
        return ["wine", self.program]

    def _program_env(self):
        env = dict(self.env)
        # Qt for Windows draws through Wine, not through an X platform of its own.
        for name in ("QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            env.pop(name, None)
        for name in ("WINEPREFIX", "WINEPATH", "WINEDLLOVERRIDES"):
            if name in os.environ:
                env[name] = os.environ[name]
        env["WINEDEBUG"] = "-all"
        # Wine carries names to the disk in this locale's encoding.
        env["LANG"] = "C.UTF-8"
        return env

    def client(self, window=None):
        """(x, y, w, h) of a window's inside on the screen."""
        return self.geometry(window or self.main)


class WineDesktopTest(unittest.TestCase):
    def contents(self, desk):
        return {p.name: p.read_bytes() for p in desk.folder.iterdir()}

    def back_to_main(self, desk):
        wait_until(lambda: desk.active_title() == MAIN, "the main window back")

    def test_a_run_by_keys_renames_chinese_names(self):
        names = ["照片一.txt", "照片二.txt", "旅行-😀.txt", "说明.md"]
        with WineDesktop(names) as desk:
            before = self.contents(desk)
            desk.type("txt")
            desk.keys("Escape")
            wait_until(lambda: sum(n.startswith("aaa-") for n in desk.names()) == 3,
                       "the three renames")
            after = self.contents(desk)
            self.assertEqual(sorted(after), ["aaa-000.txt", "aaa-001.txt", "aaa-002.txt", "说明.md"])
            # Each file kept what it held.
            self.assertEqual(sorted(after.values()), sorted(before.values()))

    def refused(self, desk, keys_before, identifier=None, typed="txt"):
        """Types the settings, starts the run, and answers the error box."""
        before = self.contents(desk)
        desk.type(typed)
        if identifier is not None:
            desk.keys("Tab")  # the identifier box, its text selected
            desk.type(identifier)
        desk.keys("Escape")
        desk.window(ERROR)
        wait_until(lambda: desk.active_title() == ERROR, "the error box's focus")
        desk.keys("Return")
        self.back_to_main(desk)
        self.assertEqual(self.contents(desk), before)

    def test_each_name_windows_refuses_is_refused_and_the_identifier_is_to_change(self):
        for what, identifier in (("a character Windows refuses", "a?b"),
                                 ("a device's name", "CON.")):
            with self.subTest(what), WineDesktop(FILES) as desk:
                self.refused(desk, (), identifier=identifier)
                # The focus is in the identifier box, its text selected.
                desk.type("B-")
                desk.keys("Escape")
                desk.wait_for_names(["B-000.txt", "B-001.txt", "B-002.txt"])

    def test_a_name_ending_in_a_space_is_refused_and_its_look_alike_renamed_exactly(self):
        with WineDesktop() as desk:
            (desk.folder / "a.txt").write_bytes(b"A")
            (desk.folder / "a.txt ").write_bytes(b"B")
            desk.keys("F5")
            # The refresh button lists the folder again.
            desk.click(*self.refresh_button(desk))
            self.refused(desk, (), typed="txt ")
            # Into the extension box again: a click there lists the folder anew.
            desk.click(*self.extension_box(desk))
            desk.type("txt")
            desk.keys("Escape")
            wait_until(lambda: "aaa-000.txt" in desk.names(), "the rename")
            self.assertEqual(self.contents(desk), {"aaa-000.txt": b"A", "a.txt ": b"B"})

    @staticmethod
    def refresh_button(desk):
        # Panel4 at (162, 32), the button at (15, 9) in it, 148 x 35.
        return (162 + 15 + 74, 32 + 9 + 17)

    @staticmethod
    def extension_box(desk):
        # Panel5 at (344, 32); the box right of its label.
        return (344 + 140, 32 + 36)


if __name__ == "__main__":
    unittest.main()
