"""The program on a real X server under a window manager, driven by real keys
and clicks: what only a real display shows (popups, focus between windows,
stacking, themes). Each case starts a desktop of its own.

    KESTROVA_PROGRAM=build/dev/src/kestrova python3 tests/display/desktop_test.py
"""

import os
import pathlib
import time
import unittest

from desktop import Desktop, contrast, luminance, wait_until

FILES = ["a.txt", "b.txt", "c.txt"]
RENAMED = ["aaa-000.txt", "aaa-001.txt", "aaa-002.txt"]
MAIN = "Kestrova V1.1"
HELP = "帮助说明"

# A dark desktop theme as the KDE desktop writes it; Qt reads it by itself.
DARK_THEME = """\
[Colors:Window]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
[Colors:View]
BackgroundNormal=27,30,32
ForegroundNormal=239,240,241
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=239,240,241
"""


# A run of LONG files, each rename slowed down, lasts a few seconds: long
# enough to act on the window while it holds the program's thread.
LONG = [f"f{i:02}.txt" for i in range(40)]
LONG_RENAMED = [f"aaa-{i:03}.txt" for i in range(40)]
RENAME_DELAY_US = 150_000


class RealDesktop(unittest.TestCase):
    def assert_names_stay(self, desk, names):
        # Nothing must happen; give a run the time it would take to show.
        time.sleep(0.5)
        self.assertEqual(desk.names(), sorted(names))

    # -- a long run or undo holds the program's thread ---------------------------

    @staticmethod
    def renamed(desk):
        return sum(name.startswith("aaa-") for name in desk.names())

    def start_long_run(self, desk):
        desk.type("txt")
        desk.keys("Escape")
        wait_until(lambda: self.renamed(desk) > 0, "the run's first rename")

    def assert_run_going(self, desk, what):
        self.assertLess(self.renamed(desk), len(LONG),
                        f"the run was over before {what}: too short to tell anything")

    @staticmethod
    def wait_for_long_run(desk):
        wait_until(lambda: desk.names() == LONG_RENAMED, "every file's new name", timeout=30)

    @staticmethod
    def ask_to_undo(desk):
        # The last rename is on the disk before the window has read the folder
        # again, and a key it gets meanwhile is discarded: the question comes
        # once a Ctrl+Z reaches the window at rest.
        def asked():
            desk.keys("ctrl+z")
            try:
                return desk.window("Kestrova", timeout=2)
            except AssertionError:
                return None
        wait_until(asked, "the undo's question", timeout=30)

    def start_long_undo(self, desk):
        self.start_long_run(desk)
        self.wait_for_long_run(desk)
        self.ask_to_undo(desk)
        desk.keys("Return")
        wait_until(lambda: self.renamed(desk) < len(LONG), "the undo's first rename")

    def assert_undo_going(self, desk, what):
        self.assertGreater(self.renamed(desk), 0,
                           f"the undo was over before {what}: too short to tell anything")

    def text_of(self, desk, name):
        return desk.find(name, role="text").queryText().getText(0, -1)

    def test_keys_typed_during_a_long_run_are_discarded(self):
        with Desktop(LONG, rename_delay_us=RENAME_DELAY_US) as desk:
            windows = len(desk.windows())
            self.start_long_run(desk)
            # Into the extension box, which keeps the focus; Tab and Return
            # would move on and start whatever has the focus then.
            desk.type("x")
            desk.keys("Tab", "Tab", "Return")
            desk.type("yz")
            self.assert_run_going(desk, "the keys were typed")
            self.wait_for_long_run(desk)
            # Whatever was still queued would be applied now.
            desk.settle()
            self.assertEqual(self.text_of(desk, "待更改文件的扩展名"), "")
            self.assertEqual(self.text_of(desk, "标示符"), "aaa-")
            desk.find("该工作目录中含（*.）文件：0 个", role="label")
            self.assertEqual(len(desk.windows()), windows, "a window opened")
            self.assertEqual(desk.active_title(), MAIN)
            self.assertEqual(desk.names(), LONG_RENAMED)
            # Keys reach the window again once the run is over.
            desk.type("txt")
            wait_until(lambda: self.text_of(desk, "待更改文件的扩展名") == "txt", "the typed text")

    def test_the_window_answers_the_window_managers_ping_during_a_long_run(self):
        with Desktop(LONG, rename_delay_us=RENAME_DELAY_US) as desk:
            self.assertIn("_NET_WM_PING", desk.protocols(desk.main))
            self.assertLess(desk.ping(desk.main), 1.0, "no answer when idle")
            self.start_long_run(desk)
            for _ in range(3):
                self.assertLess(desk.ping(desk.main), 1.0)
                self.assert_run_going(desk, "the ping's answer")
                time.sleep(0.2)
            self.wait_for_long_run(desk)

    def test_the_window_repaints_when_uncovered_during_a_long_run(self):
        with Desktop(LONG, rename_delay_us=RENAME_DELAY_US) as desk:
            desk.type("txt")
            # What changes during the run on its own: the bar, and the
            # extension box, whose caret blinks.
            skipped = [desk.extents("更名进度"), desk.extents("待更改文件的扩展名")]
            mx, my, mw, mh = desk.geometry(desk.main)

            def shown(x, y):
                return not any(bx - 3 <= mx + x < bx + bw + 3 and by - 3 <= my + y < by + bh + 3
                               for bx, by, bw, bh in skipped)

            points = [(x, y) for y in range(0, mh, 2) for x in range(0, mw, 2) if shown(x, y)]
            before = desk.screenshot(desk.main)
            desk.keys("Escape")
            wait_until(lambda: self.renamed(desk) > 0, "the run's first rename")

            def differing(picture):
                return [p for p in points if picture.getpixel(p) != before.getpixel(p)]

            with desk.covered((mx, my, mw, mh)):
                wait_until(lambda: desk.screenshot(desk.main).getpixel(points[0])[:3]
                           == (255, 0, 255), "the cover over the window")
            # Uncovered: drawn again as it was, not left black or as the cover.
            try:
                picture = wait_until(lambda: (lambda p: p if not differing(p) else None)(
                    desk.screenshot(desk.main)), "the uncovered window repainted", timeout=3)
            except AssertionError:
                picture = desk.screenshot(desk.main)
                self.fail(f"{len(differing(picture))} pixels not repainted, first at "
                          f"{differing(picture)[:3]}")
            self.assert_run_going(desk, "the repaint was seen")
            self.assertGreater(max(luminance(picture.getpixel(p)) for p in points), 100)
            self.wait_for_long_run(desk)

    def test_the_close_button_is_refused_during_a_long_run_and_works_after(self):
        with Desktop(LONG, rename_delay_us=RENAME_DELAY_US) as desk:
            self.assertIn("WM_DELETE_WINDOW", desk.protocols(desk.main))
            self.start_long_run(desk)
            desk.ask_to_close(desk.main)  # as a window manager sends it
            desk.keys("alt+F4")  # the window manager's own close
            self.assert_run_going(desk, "the close requests were sent")
            self.wait_for_long_run(desk)
            desk.settle()
            self.assertIn(desk.main, desk.windows())
            self.assertIsNone(desk.app.poll(), "the program ended")
            desk.keys("alt+F4")
            wait_until(lambda: desk.app.poll() is not None, "the program to end")
            self.assertEqual(desk.app.returncode, 0)
            self.assertEqual(desk.names(), LONG_RENAMED)

    def test_a_long_undo_stays_alive_and_takes_no_input(self):
        with Desktop(LONG, rename_delay_us=RENAME_DELAY_US) as desk:
            windows = len(desk.windows())
            self.start_long_undo(desk)
            self.assertLess(desk.ping(desk.main), 1.0)
            desk.type("x")
            desk.keys("alt+F4")
            self.assert_undo_going(desk, "the ping, the keys and the close")
            wait_until(lambda: desk.names() == LONG, "the undo's end", timeout=30)
            desk.settle()
            self.assertIn(desk.main, desk.windows())
            self.assertEqual(len(desk.windows()), windows, "a window opened")
            self.assertEqual(self.text_of(desk, "待更改文件的扩展名"), "")
            self.assertEqual(desk.active_title(), MAIN)

    def test_esc_that_closes_a_popup_only_closes_it(self):
        with Desktop(FILES) as desk:
            desk.type("txt")
            popups = [
                ("the volume list, opened by a click", lambda: desk.click_on(role="combo box")),
                ("the volume list, opened by Alt+Down", lambda: desk.keys("alt+Down")),
                ("an edit box's context menu", lambda: desk.click_on("标示符", button=3)),
            ]
            windows = len(desk.windows())
            for what, open_popup in popups:
                with self.subTest(what):
                    open_popup()
                    wait_until(lambda: len(desk.windows()) > windows, f"{what} to open")
                    desk.keys("Escape")
                    wait_until(lambda: len(desk.windows()) == windows, f"{what} to close")
                    self.assert_names_stay(desk, FILES)
            # With no popup open the same Esc starts the run.
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)

    def test_typing_after_help_closes_reaches_the_box_that_had_the_focus(self):
        closers = [
            # By its place in the help window, as the accessibility bus of a
            # desktop started after the first in one process is not this one's.
            ("its OK button", lambda desk: desk.click(401, 264, window=desk.window(HELP))),
            ("Enter on its OK button", lambda desk: desk.keys("Tab", "Return")),
            ("the title bar's close", lambda desk: desk.keys("alt+F4")),
        ]
        for how, close in closers:
            with self.subTest(how), Desktop(FILES) as desk:
                desk.keys("Escape")  # the start button is disabled: Esc opens help
                desk.window(HELP)
                wait_until(lambda: desk.active_title() == HELP, "help to take the focus")
                close(desk)
                wait_until(lambda: desk.active_title() == MAIN, "the main window back")
                desk.type("txt")
                desk.keys("Escape")
                desk.wait_for_names(RENAMED)

    def test_typing_after_a_refusal_replaces_the_setting_to_change(self):
        with self.subTest("the identifier, after a conflict"), Desktop(["aaa-000.txt"]) as desk:
            desk.type("txt")
            desk.keys("Escape")
            desk.window("Error")
            desk.keys("Return")
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            desk.type("B-")
            desk.keys("Escape")
            desk.wait_for_names(["B-000.txt"])

        with self.subTest("the identifier, after a name that would hide"), Desktop(FILES) as desk:
            desk.type("txt")
            desk.keys("Tab")  # to the identifier box, its text selected
            desk.type(".")
            desk.keys("Escape")
            desk.window("Error")
            desk.keys("Return")
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            self.assertEqual(desk.names(), FILES)
            desk.type("B-")
            desk.keys("Escape")
            desk.wait_for_names(["B-000.txt", "B-001.txt", "B-002.txt"])

        with self.subTest("the width, after its refusal"), Desktop(["a.txt"]) as desk:
            desk.type("txt")
            # To the width's check box, tick it, on to the width box.
            desk.keys("Tab", "Tab", "Tab", "space", "Tab", "Tab")
            desk.type("300")
            desk.keys("Escape")
            desk.window("Error")
            desk.keys("Return")
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            desk.type("4")
            desk.keys("Escape")
            desk.wait_for_names(["aaa-0000.txt"])

    def test_ctrl_z_undoes_the_last_run_after_asking(self):
        with Desktop(FILES) as desk:
            desk.type("txt")
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)
            # The extension box has the focus, its history emptied by the run.
            self.ask_to_undo(desk)
            # Esc answers the question; the window's own Esc (help) stays out.
            desk.keys("Escape")
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            self.assert_names_stay(desk, RENAMED)
            self.ask_to_undo(desk)
            desk.keys("Return")
            desk.wait_for_names(FILES)
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            # Undone: not offered again; the window says there is nothing.
            desk.keys("ctrl+z")
            desk.find("这个文件夹中没有可撤销的更名。")
            desk.keys("Return")
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            self.assertEqual(desk.names(), FILES)

    def test_ctrl_z_with_nothing_to_undo_says_so_and_gives_the_focus_back(self):
        with Desktop(FILES) as desk:
            desk.keys("ctrl+z")
            notice = desk.window("Kestrova")
            wait_until(lambda: desk.active_title() == "Kestrova", "the notice's focus")
            desk.find("这个文件夹中没有可撤销的更名。")
            desk.keys("Escape")
            wait_until(lambda: notice not in desk.windows(), "the notice to close")
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            # Typing reaches the extension box, which had the focus before.
            desk.type("txt")
            box = desk.find("待更改文件的扩展名", role="text").queryText()
            wait_until(lambda: box.getText(0, -1) == "txt", "the typed extension")
            self.assert_names_stay(desk, FILES)

    def test_a_second_copy_brings_the_first_forward_after_its_warning(self):
        with Desktop(FILES) as desk:
            desk._run(["xdotool", "windowminimize", desk.main])
            wait_until(lambda: "_NET_WM_STATE_HIDDEN" in desk.property(desk.main, "_NET_WM_STATE"),
                       "the main window in the task bar")
            # As a file manager's "Open with" starts it, on a file.
            second = desk.start_program(str(desk.folder / "a.txt"))
            desk.window("警告!")
            wait_until(lambda: desk.active_title() == "警告!", "the warning's focus")
            desk.keys("Return")
            wait_until(lambda: second.poll() is not None, "the second copy to end")
            self.assertEqual(second.returncode, 0)
            wait_until(lambda: desk.active_title() == MAIN, "the first copy's window forward")
            self.assertNotIn("_NET_WM_STATE_HIDDEN", desk.property(desk.main, "_NET_WM_STATE"))
            self.assertEqual(desk.stacking()[-1], int(desk.main), "the window is not on top")
            self.assertIsNone(desk.app.poll(), "the first copy ended")
            # The path given to the second copy is not passed on.
            self.assertEqual(self.text_of(desk, "待更改文件的扩展名"), "")

    def test_ctrl_z_in_an_edit_box_with_typing_undoes_the_typing_only(self):
        with Desktop(FILES) as desk:
            desk.type("txt")
            desk.keys("Escape")
            desk.wait_for_names(RENAMED)
            desk.type("tx")
            box = desk.find("待更改文件的扩展名", role="text").queryText()
            wait_until(lambda: box.getText(0, -1) == "tx", "the typed text")
            desk.keys("ctrl+z")
            wait_until(lambda: box.getText(0, -1) == "", "the typing undone")
            self.assertEqual(desk.active_title(), MAIN)
            self.assert_names_stay(desk, RENAMED)

    def test_tab_and_shift_tab_follow_the_tab_order(self):
        # From the extension box, which has the focus at start; the start
        # button and the width and start boxes are disabled.
        cycle = [
            ("text", "标示符"),
            ("radio button", "标示符前置"),
            ("check box", "设定序号宽度"),
            ("check box", "设定起始序号"),
            ("text", "当前工作目录"),
            # On Linux a combo box is named by its entry, and labelled by its label.
            ("combo box", "/ []"),
            ("list", "文件夹"),
            ("push button", "刷新当前工作目录"),
            ("list", "文件列表"),
            ("push button", "帮助"),
            ("push button", "退出"),
            ("text", "待更改文件的扩展名"),
        ]
        with Desktop(FILES) as desk:
            self.assertEqual(desk.focused(), cycle[-1])
            for expected in cycle:
                desk.keys("Tab")
                self.assertEqual(desk.focused(), expected)
            for expected in reversed(cycle[:-1]):
                desk.keys("shift+Tab")
                self.assertEqual(desk.focused(), expected)
            # The radio pair is one tab stop, the selected button, both ways.
            desk.keys("Tab", "Right")
            self.assertEqual(desk.focused(), ("radio button", "标示符后置"))
            desk.keys("shift+Tab")
            self.assertEqual(desk.focused(), ("text", "标示符"))
            desk.keys("Tab")
            self.assertEqual(desk.focused(), ("radio button", "标示符后置"))
            desk.keys("Tab")
            self.assertEqual(desk.focused(), ("check box", "设定序号宽度"))
            self.assertEqual(desk.names(), FILES)

    def test_help_keeps_the_main_window_as_it_looks_and_stays_above_it(self):
        with Desktop(FILES) as desk:
            # The extension box's focus frame and caret go with the focus.
            ex, ey, ew, eh = desk.extents("待更改文件的扩展名")
            mx, my, _, _ = desk.geometry(desk.main)
            before = desk.screenshot(desk.main)
            desk.keys("Escape")
            help_window = desk.window(HELP)
            wait_until(lambda: desk.active_title() == HELP, "help to take the focus")
            hx, hy, hw, hh = desk.geometry(help_window)
            after = desk.screenshot(desk.main)

            def hidden(x, y):
                in_box = ex - 3 <= mx + x < ex + ew + 3 and ey - 3 <= my + y < ey + eh + 3
                # The help window and its frame, generously.
                under_help = hx - 10 <= mx + x < hx + hw + 10 and hy - 40 <= my + y < hy + hh + 10
                return in_box or under_help

            changed = [(x, y) for y in range(before.height) for x in range(before.width)
                       if not hidden(x, y) and before.getpixel((x, y)) != after.getpixel((x, y))]
            self.assertEqual(len(changed), 0, f"pixels changed, first at {changed[:3]}")

            # A click on the part of the main window that shows leaves help
            # above it and hands the keys back to help.
            desk.click(before.width - 40, 80)
            wait_until(lambda: desk.active_title() == HELP, "help to keep the focus")
            self.assertEqual(desk.stacking()[-1], int(help_window))
            self.assertEqual(desk.names(), FILES)

    def test_qt_texts_are_chinese(self):
        with Desktop() as desk:
            # With the text selected, cut, copy and delete can be taken.
            desk.click_on("标示符")
            desk.keys("ctrl+a")
            desk.click_on("标示符", button=3)
            changes = desk.focus_changes(lambda: desk.keys(*["Down"] * 6))
            items = [name for role, name in changes if role == "menu item"]
            self.assertTrue(any(item.startswith("复制") for item in items), changes)
            # Each item in Chinese, its mnemonic letter aside.
            untranslated = [item for item in items if not any("\u4e00" <= c <= "\u9fff" for c in item)]
            self.assertEqual(untranslated, [], items)
            desk.keys("Escape")

    def test_a_dark_desktop_theme_leaves_every_text_readable(self):
        config = {"kdeglobals": DARK_THEME}
        env = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5"}
        with Desktop(FILES, env=env, config=config) as desk:
            picture = desk.screenshot()
            texts = ["当前工作目录：", "改变当前工作目录", "待更改文件的扩展名：", "新文件名标示符部分设定",
                     "标示符：", "标示符前置", "新文件名序号部分设定", "设定序号宽度", "a.txt",
                     "刷新当前工作目录", "帮助"]
            for name in texts:
                with self.subTest(name):
                    x, y, w, h = desk.extents(name)
                    pixels = [picture.getpixel((px, py)) for py in range(y, y + h)
                              for px in range(x, x + w)]
                    darkest = min(map(luminance, pixels))
                    lightest = max(map(luminance, pixels))
                    # Dark text on a light ground, as the layout's colours expect.
                    self.assertGreater(lightest, 200)
                    self.assertGreater(contrast(lightest, darkest), 3.0)

    def test_a_screen_reader_meets_every_control_by_a_name_of_its_own(self):
        # (role, name) of every control a reader stops at; the volume selector
        # is named by its entry on Linux and labelled by the label above it.
        main_rows = [
            ("label", "当前工作目录："), ("text", "当前工作目录"),
            ("label", "改变当前工作目录"), ("combo box", "/ []"), ("list", "驱动器列表"),
            ("list", "文件夹"), ("progress bar", "更名进度"),
            ("push button", "刷新当前工作目录"), ("list", "文件列表"),
            ("label", "该工作目录中含（*.）文件：0 个"), ("label", "待更改文件的扩展名："),
            ("push button", "开始更名"), ("push button", "帮助"), ("push button", "退出"),
            ("text", "待更改文件的扩展名"), ("panel", "新文件名标示符部分设定"),
            ("label", "标示符："), ("text", "标示符"), ("radio button", "标示符前置"),
            ("radio button", "标示符后置"), ("panel", "新文件名序号部分设定"),
            ("check box", "设定序号宽度"), ("check box", "设定起始序号"), ("text", "序号宽度"),
            ("text", "起始序号"),
        ]
        help_rows = [
            ("text", "使用说明"), ("image", "Kestrova 图标"),
            ("image", "Kestrova 开发组 设计制作 · 欢迎使用，敬请指正"), ("label", "Kestrova V1.1"),
            ("label", "免费软件"), ("label", "https://kestrova.example.org/"), ("push button", "OK"),
        ]
        named_roles = {"text", "list", "combo box", "progress bar", "push button", "radio button",
                       "check box", "image", "panel"}
        with Desktop(["a.txt"]) as desk:
            desk.keys("Escape")  # help, so that both windows are shown
            desk.window(HELP)
            windows = [node for node in desk.accessible_app() if node is not None]
            for title, rows in ((MAIN, main_rows), (HELP, help_rows)):
                with self.subTest(title):
                    window = next(w for w in windows if w.name == title)
                    seen = [(n.getRoleName(), n.name) for n in desk.accessibles(window)
                            if n.getRoleName() in named_roles | {"label"}]
                    self.assertEqual(seen, rows)
                    unnamed = [role for role, name in seen if role in named_roles and not name]
                    self.assertEqual(unnamed, [])
                    names = [name for _, name in seen]
                    self.assertEqual(len(names), len(set(names)), "two controls share a name")
            extension = desk.find("待更改文件的扩展名", role="text")
            self.assertIn("4 个字节", extension.description)
            combo = desk.find(role="combo box")
            labels = [r.getTarget(0).name for r in combo.getRelationSet()
                      if r.getNTargets() and "LABELLED_BY" in str(r.getRelationType())]
            self.assertEqual(labels, ["改变当前工作目录"])

            # The count is announced after a keystroke, the bar during a run.
            desk.keys("Tab", "Return")  # closes help
            wait_until(lambda: desk.active_title() == MAIN, "the main window back")
            changes = desk.events("object:property-change:accessible-name",
                                  lambda: desk.type("txt"))
            self.assertIn(("label", "该工作目录中含（*.txt）文件：1 个"), [c[:2] for c in changes])
            changes = desk.events(["object:property-change:accessible-value",
                                   "object:value-changed"], lambda: desk.keys("Escape"))
            self.assertIn("progress bar", [role for role, _, _ in changes])
            desk.wait_for_names(["aaa-000.txt"])

    def test_the_folder_tree_and_the_file_list_work_by_keys(self):
        with Desktop(["a.txt", "b.txt"]) as desk:
            folder = desk.find("当前工作目录", role="text").queryText()
            self.assertTrue(folder.getText(0, -1).endswith("/照片"))
            # From the extension box to the tree: back past the buttons and the list.
            desk.keys(*["shift+Tab"] * 5)
            self.assertEqual(desk.focused(), ("list", "文件夹"))
            desk.keys("Up", "Return")
            wait_until(lambda: not folder.getText(0, -1).endswith("/照片"), "the parent folder")
            self.assertEqual(desk.focused(), ("text", "待更改文件的扩展名"))
            desk.keys("shift+Tab", "shift+Tab", "shift+Tab")
            self.assertEqual(desk.focused(), ("list", "文件列表"))

    def test_the_window_class_names_the_desktop_entry(self):
        entry = pathlib.Path(os.environ["KESTROVA_DESKTOP_ENTRY"]).read_text()
        wm_class = dict(line.split("=", 1) for line in entry.splitlines()
                        if "=" in line)["StartupWMClass"]
        with Desktop() as desk:
            line = desk.property(desk.main, "WM_CLASS")
            self.assertEqual(line.split("=", 1)[1].split(",")[1].strip().strip('"'), wm_class)


if __name__ == "__main__":
    unittest.main()
