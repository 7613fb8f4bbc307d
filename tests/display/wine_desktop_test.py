"""The Windows build on a real X server under a window manager, run by Wine
and driven by real keys and clicks: the zip's kestrova.exe as a user starts it.
Wine has no accessibility bridge, so what the Linux lane reads from the
accessibility tree is read here from the folder, the window titles and the
pixels. The cases share one Wine prefix (WINEPREFIX), so they take turns:
its session holds one "Kestrova" mutex.

    KESTROVA_WIN_PROGRAM=.../kestrova.exe WINEPREFIX=... python3 tests/display/wine_desktop_test.py
"""

import os
import statistics
import time
import unittest

from desktop import Desktop, contrast, luminance, wait_until

MAIN = "Kestrova V1.1"
HELP = "帮助说明"
ERROR = "Error"
FILES = ["a.txt", "b.txt", "c.txt"]
RENAMED = ["aaa-000.txt", "aaa-001.txt", "aaa-002.txt"]


class WineDesktop(Desktop):
    """The Linux lane's desktop, with the program started by Wine."""

    window_class = "kestrova.exe"
    # Wine starts a program slowly while the suite runs beside it.
    start_timeout = 40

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
        # The zip's program needs nothing else: no WINEPATH to the build's Qt.
        env.pop("WINEPATH", None)
        for name in ("WINEPREFIX", "WINEDLLOVERRIDES"):
            if name in os.environ:
                env[name] = os.environ[name]
        env["WINEDEBUG"] = "-all"
        # Wine carries names to the disk in this locale's encoding.
        env["LANG"] = "C.UTF-8"
        return env



def windows_path(path):
    """A path as a Windows program is given it: the Unix root is drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


class StartedMinimised(WineDesktop):
    """The program started in the task bar on the folder, as a shortcut set to
    "Run: Minimized" starts it (`start /min`). Wine minimizes that window
    itself, so it knows the window is minimized and can restore it."""

    def command(self):
        if hasattr(self, "app"):
            return super().command()  # a second copy, started as usual
        return ["wine", "start", "/min", "/unix", self.program, windows_path(self.folder)]

    def wait_for_main_window(self):
        def in_the_task_bar():
            for window in self._run(["xdotool", "search", "--class", self.window_class],
                                    check=False).split():
                if (self._run(["xdotool", "getwindowname", window], check=False).strip() == MAIN
                        and "Iconic" in self._run(["xprop", "-id", window, "WM_STATE"],
                                                  check=False)):
                    return window
            return None
        return wait_until(in_the_task_bar, "the main window in the task bar",
                          timeout=self.start_timeout)


class WineDesktopTest(unittest.TestCase):
    @staticmethod
    def contents(desk):
        return {p.name: p.read_bytes() for p in desk.folder.iterdir()}

    @staticmethod
    def back_to_main(desk):
        wait_until(lambda: desk.active_title() == MAIN, "the main window back")

    def assert_names_stay(self, desk, names):
        # Nothing must happen; give a run the time it would take to show.
        time.sleep(0.5)
        self.assertEqual(desk.names(), sorted(names))

    def test_a_run_by_keys_renames_chinese_names(self):
        names = ["照片一.txt", "照片二.txt", "旅行-😀.txt", "说明.md"]
        with WineDesktop(names) as desk:
            before = self.contents(desk)
            desk.type("txt")
            desk.keys("Escape")
            wait_until(lambda: sum(n.startswith("aaa-") for n in desk.names()) == 3,
                       "the three renames")
            after = self.contents(desk)
            self.assertEqual(sorted(after),
                             ["aaa-000.txt", "aaa-001.txt", "aaa-002.txt", "说明.md"])
            # Each file kept what it held.
            self.assertEqual(sorted(after.values()), sorted(before.values()))

    def refuse(self, desk, identifier=None, typed="txt"):
        """Types the settings, starts the run, answers the error box, and
        checks that nothing on the disk changed."""
        before = self.contents(desk)
        desk.type(typed)
        if identifier is not None:
            desk.keys("Tab")  # to the identifier box, its text selected
            desk.type(identifier)
        desk.keys("Escape")
        desk.window(ERROR)
        wait_until(lambda: desk.active_title() == ERROR, "the error box's focus")
        desk.keys("Return")
        self.back_to_main(desk)
        self.assertEqual(self.contents(desk), before)

    def test_each_name_windows_refuses_is_refused_with_the_identifier_to_change(self):
        for what, identifier in (("a character Windows refuses", "a?b"),
                                 ("a control character", "a\tb"),
                                 ("a device's name", "CON.")):
            if "\t" in identifier:
                continue  # a typed Tab moves the focus; the offscreen suite pastes it
            with self.subTest(what), WineDesktop(FILES) as desk:
                self.refuse(desk, identifier=identifier)
                # The focus is in the identifier box with its text selected:
                # what is typed replaces it.
                desk.type("B-")
                desk.keys("Escape")
                desk.wait_for_names(["B-000.txt", "B-001.txt", "B-002.txt"])

    def test_a_name_ending_in_a_space_is_refused_and_its_look_alike_renamed_exactly(self):
        with WineDesktop(["a.txt", "a.txt "]) as desk:
            before = self.contents(desk)
            self.refuse(desk, typed="txt ")
            # The extension is what ends the name so: the focus is in its box,
            # its text selected, and what is typed replaces it.
            desk.type("txt")
            desk.keys("Escape")
            wait_until(lambda: "aaa-000.txt" in desk.names(), "the rename")
            self.assertEqual(self.contents(desk),
                             {"aaa-000.txt": before["a.txt"], "a.txt ": before["a.txt "]})

    def test_esc_in_the_open_drive_list_only_closes_it(self):
        with WineDesktop(FILES) as desk:
            desk.type("txt")
            # From the extension box on to the drive list: the identifier box,
            # the radio pair, two check boxes, the folder box, the drive list.
            desk.keys(*["Tab"] * 6)
            windows = len(desk.windows())
            desk.keys("alt+Down")
            wait_until(lambda: len(desk.windows()) > windows, "the drive list to open")
            desk.keys("Escape")
            wait_until(lambda: len(desk.windows()) == windows, "the drive list to close")
            self.assert_names_stay(desk, FILES)
            # With no list open the same Esc starts the run.
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)

    def test_help_is_modal_keeps_the_main_window_as_it_looks_and_gives_the_focus_back(self):
        with WineDesktop(FILES) as desk:
            mx, my, mw, mh = desk.geometry(desk.main)
            before = desk.screenshot(desk.main)
            desk.keys("Escape")  # the start button is disabled: Esc opens help
            help_window = desk.window(HELP)
            wait_until(lambda: desk.active_title() == HELP, "help to take the focus")
            hx, hy, hw, hh = desk.geometry(help_window)
            after = desk.screenshot(desk.main)

            def hidden(x, y):
                # The extension box's caret and frame go with the focus; help
                # and its frame cover the rest.
                in_box = 344 + 120 <= x < 344 + 245 and 32 + 20 <= y < 32 + 58
                under_help = hx - 10 <= mx + x < hx + hw + 10 and hy - 40 <= my + y < hy + hh + 10
                return in_box or under_help

            changed = [(x, y) for y in range(0, mh, 2) for x in range(0, mw, 2)
                       if not hidden(x, y) and before.getpixel((x, y)) != after.getpixel((x, y))]
            self.assertEqual(changed, [], "the main window changed its look under help")
            # Keys sent to the main window do nothing while help is open.
            desk.click(mw - 40, 80)
            wait_until(lambda: desk.active_title() == HELP, "help to keep the focus")
            desk.keys("alt+F4")
            self.back_to_main(desk)
            desk.type("txt")
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)

    def test_ctrl_z_undoes_the_last_run(self):
        with WineDesktop(FILES) as desk:
            desk.type("txt")
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)
            desk.settle()
            desk.keys("ctrl+z")
            desk.window("Kestrova")
            desk.keys("Return")
            desk.wait_for_names(FILES)
            self.back_to_main(desk)

    def test_start_max_opens_the_window_maximised(self):
        """What a shortcut's "Run: Maximized" asks for, as `start /max` does."""

        class StartedMaximised(WineDesktop):
            def command(self):
                return ["wine", "start", "/max", "/unix", self.program]

        with StartedMaximised(FILES) as desk:
            state = desk.property(desk.main, "_NET_WM_STATE")
            self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
            self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state)

    def test_a_second_copy_warns_and_ends(self):
        with WineDesktop(FILES) as desk:
            second = desk.start_program()
            desk.window("警告!")
            wait_until(lambda: desk.active_title() == "警告!", "the warning's focus")
            desk.keys("Return")
            wait_until(lambda: second.poll() is not None, "the second copy to end")
            self.assertEqual(second.returncode, 0)
            self.assertIsNone(desk.app.poll(), "the first copy ended")
            self.assertIn(desk.main, desk.windows())

    def answer_a_second_copy(self, desk):
        """Starts a second copy on a file, as "Open with" in Explorer does,
        answers its warning and waits for it to end."""
        second = desk.start_program(windows_path(desk.folder / "a.txt"))
        desk.window("警告!", timeout=desk.start_timeout)
        wait_until(lambda: desk.active_title() == "警告!", "the warning's focus")
        desk.keys("Return")
        wait_until(lambda: second.poll() is not None, "the second copy to end")
        self.assertEqual(second.returncode, 0)

    def test_a_second_copy_brings_the_first_back_from_the_task_bar(self):
        with StartedMinimised(FILES) as desk:
            self.answer_a_second_copy(desk)
            wait_until(lambda: desk.active_title() == MAIN, "the first copy's window forward")
            self.assertNotIn("_NET_WM_STATE_HIDDEN", desk.property(desk.main, "_NET_WM_STATE"))
            self.assertEqual(desk.stacking()[-1], int(desk.main), "the window is not on top")
            # It takes the keys, and the file given to the second copy was not
            # passed on: the extension box was empty.
            desk.type("txt")
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)

    # Only the raise is checked here, not that the window becomes the active
    # one. Wine 8 moves the Windows foreground to it (GetForegroundWindow in
    # the session returns it), but never asks the window manager to activate
    # a window the manager manages: its X11 driver sets the X focus only for
    # unmanaged windows. So the other window keeps the focus and the keys,
    # whatever the program calls; only Windows itself can show the activation
    # from behind another window. (A window that the window manager minimized,
    # as xdotool's windowminimize does, Wine 8 does not know to be minimized
    # at all: IsIconic is false, so nothing restores it. The case above has
    # the minimized window that Wine made itself.)
    def test_a_second_copy_raises_the_first_above_another_window(self):
        with WineDesktop(FILES) as desk:
            desk._spawn(["xmessage", "-geometry", "1000x700+0+0", "another program"])
            wait_until(lambda: desk.active_title() == "xmessage", "the other window's focus")
            self.assertNotEqual(desk.stacking()[-1], int(desk.main), "the window is on top already")
            self.answer_a_second_copy(desk)
            wait_until(lambda: desk.stacking()[-1] == int(desk.main), "the first copy's window on top")
            self.assertNotIn("_NET_WM_STATE_HIDDEN", desk.property(desk.main, "_NET_WM_STATE"))
            self.assertIsNone(desk.app.poll(), "the first copy ended")

    def test_ctrl_z_with_nothing_to_undo_says_so(self):
        with WineDesktop(FILES) as desk:
            desk.keys("ctrl+z")
            desk.window("Kestrova")
            wait_until(lambda: desk.active_title() == "Kestrova", "the notice's focus")
            desk.keys("Return")
            self.back_to_main(desk)
            # The focus is back in the extension box: typing there chooses files.
            desk.type("txt")
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)

    def test_every_line_of_the_help_text_shows(self):
        with WineDesktop() as desk:
            desk.keys("Escape")
            help_window = desk.window(HELP)
            wait_until(lambda: desk.active_title() == HELP, "help to take the focus")
            desk.settle()
            picture = desk.screenshot(help_window)
            # The text box: 443 x 241 at the window's top left, money green.
            # The last line, "2003-3-29", is the only one with all its ink
            # right of the middle.
            def ink(y, xs):
                return any(luminance(picture.getpixel((x, y))) < 150 for x in xs)

            rows = [y for y in range(0, 241) if ink(y, range(221, 436))
                    and not ink(y, range(4, 221))]
            last = [y for y in rows if y > 150]
            self.assertGreaterEqual(len(last), 5, f"the last line is cut: ink at rows {last}")
            self.assertLess(last[-1], 239, "the last line touches the box's edge")

    def test_text_is_drawn_black_at_full_contrast(self):
        # The Song face's bitmap strikes: every ink pixel the text's own colour.
        # Antialiased, its strokes a pixel wide come out light grey.
        with WineDesktop(FILES) as desk:
            desk.type("txt")  # the count label counts three
            picture = desk.screenshot(desk.main)
            for name, box in BLACK_TEXTS:
                with self.subTest(name):
                    ground, lums = ink(picture, box)
                    self.assertGreater(len(lums), 40, f"no text in {box}")
                    self.assertGreater(ink_contrast(picture, box), FULL_CONTRAST)

            desk.keys("Escape")
            desk.wait_for_names(RENAMED)
            desk.settle()
            desk.keys("ctrl+z")
            question = desk.window("Kestrova")
            wait_until(lambda: desk.active_title() == "Kestrova", "the question's focus")
            desk.settle()
            picture = desk.screenshot(question)
            # The question's line, right of its icon, above its buttons: each
            # glyph, the count among them ("撤销上次更名吗？3 个文件将改回原名。").
            glyphs = glyph_boxes(picture, (45, 4, picture.width - 4, picture.height - 45))
            self.assertGreaterEqual(len(glyphs), 15, "the question's line")
            for box in glyphs:
                with self.subTest("the undo question", glyph=box):
                    self.assertGreater(ink_contrast(picture, box), FULL_CONTRAST)
            desk.keys("Escape")  # 否: the names stay
            self.back_to_main(desk)
            self.assertEqual(desk.names(), RENAMED)

            desk.keys("Escape")  # the start button is disabled: Esc opens help
            help_window = desk.window(HELP)
            wait_until(lambda: desk.active_title() == HELP, "help to take the focus")
            desk.settle()
            picture = desk.screenshot(help_window)
            # Inside the OK button, 51 x 25 at (376, 252).
            ok = (378, 254, 425, 275)
            self.assertGreater(len(ink(picture, ok)[1]), 15, "no text on the OK button")
            self.assertGreater(ink_contrast(picture, ok), FULL_CONTRAST)

    def test_the_colon_ending_a_label_is_drawn(self):
        # Qt's FreeType engine, chosen by the program's qt.conf, draws each
        # strike whole. Through GDI, Qt cuts a strike to its outline's box:
        # the text stays black, but the colons after the labels vanish.
        with WineDesktop(FILES) as desk:
            picture = desk.screenshot(desk.main)
            for name, box in BLACK_TEXTS:
                if not name.endswith("："):
                    continue
                with self.subTest(name):
                    glyphs = glyph_boxes(picture, box)
                    self.assertGreater(len(glyphs), 1, f"no text in {box}")
                    dots = ink_rows(picture, glyphs[-1])
                    self.assertEqual(len(dots), 2, f"the last glyph's ink rows {dots}")
                    for top, bottom in dots:
                        self.assertLessEqual(bottom - top, 3, f"not a dot: rows {top}-{bottom}")


# Texts drawn black (the count label blue) on the light palette, boxes inside
# the main window: (name, (left, top, right, bottom)); the buttons' inside,
# clear of their frames.
BLACK_TEXTS = [
    ("the count label", (353, 43, 580, 57)),
    ("待更改文件的扩展名：", (353, 64, 472, 82)),
    ("标示符：", (370, 116, 425, 134)),
    ("设定序号宽度", (388, 205, 466, 221)),
    ("开始更名", (358, 276, 420, 297)),
    ("帮 助", (435, 276, 497, 297)),
    ("退 出", (513, 276, 575, 297)),
]
# What full contrast is: the guidelines' enhanced level, 7:1. Black on the
# palette's face is 19.8, the blue 8.1; antialiased, the Song face's thin
# strokes at 12 pixels reach 1.3 to 3.3.
FULL_CONTRAST = 7.0


def ink(picture, box):
    """The ground's luminance in a box of the picture (its median: text
    covers less than half of it) and the luminances of the text's ink,
    lightest last."""
    left, top, right, bottom = box
    lums = [luminance(picture.getpixel((x, y))) for y in range(top, bottom)
            for x in range(left, right)]
    ground = statistics.median(lums)
    return ground, sorted(lum for lum in lums if lum < ground - 40)


def ink_contrast(picture, box):
    """The contrast of a box's text with its ground, taken at the lighter
    quarter of the ink, so that text drawn partly faint fails."""
    ground, lums = ink(picture, box)
    return contrast(ground, lums[len(lums) * 3 // 4]) if lums else 0.0


def glyph_boxes(picture, box):
    """The boxes of the columns of ink in a line of text, left to right: one
    glyph each, or a few that touch."""
    left, top, right, bottom = box
    ground, _ = ink(picture, box)
    inked = [x for x in range(left, right)
             if any(luminance(picture.getpixel((x, y))) < ground - 40 for y in range(top, bottom))]
    runs = []
    for x in inked:
        if runs and x == runs[-1][1]:
            runs[-1][1] = x + 1
        else:
            runs.append([x, x + 1])
    return [(start, top, end, bottom) for start, end in runs]


def ink_rows(picture, box):
    """The runs of rows with ink in a box of the picture, top to bottom, as
    (first, past the last)."""
    left, top, right, bottom = box
    ground, _ = ink(picture, box)
    runs = []
    for y in range(top, bottom):
        if not any(luminance(picture.getpixel((x, y))) < ground - 40 for x in range(left, right)):
            continue
        if runs and y == runs[-1][1]:
            runs[-1][1] = y + 1
        else:
            runs.append([y, y + 1])
    return [tuple(run) for run in runs]


if __name__ == "__main__":
    unittest.main()
