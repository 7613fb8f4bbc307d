"""The Windows installer under Wine, as a Windows user meets it: a fresh
prefix (Wine's menu builder off, so nothing reaches the Linux desktop), a
silent install into the default folder and into a Chinese folder with
spaces, what it installed and registered read back, the installed program
and Explorer's entry run, and a silent uninstall that leaves the user's files
and registry as they were before.

    KESTROVA_INSTALLER=...-setup.exe KESTROVA_ZIP=....zip KESTROVA_WORK=folder \
        python3 tests/windows/installer_test.py
"""

import hashlib
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "display"))
from desktop import wait_until  # noqa: E402
from wine_desktop_test import WineDesktop  # noqa: E402

INSTALLER = pathlib.Path(os.environ["KESTROVA_INSTALLER"])
ZIP = pathlib.Path(os.environ["KESTROVA_ZIP"])
WORK = pathlib.Path(os.environ["KESTROVA_WORK"])
VERSION = "1.1.0.0"
VERB = "用 Kestrova 更名"
UNINSTALL = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova"
FOLDER_VERB = r"HKEY_CURRENT_USER\Software\Classes\Directory\shell\Kestrova"
BACKGROUND_VERB = r"HKEY_CURRENT_USER\Software\Classes\Directory\Background\shell\Kestrova"


def pe_machine(data):
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<H", data, header + 4)[0]


def shortcut_working_folder(data):
    """The working folder a .lnk file starts its program in (MS-SHLLINK)."""
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:  # HasLinkInfo
        at += struct.unpack_from("<I", data, at)[0]
    unicode = flags & 0x80
    # NAME_STRING, RELATIVE_PATH, then WORKING_DIR, each when its flag is set.
    for bit in (0x4, 0x8, 0x10):
        if not flags & bit:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        size = count * (2 if unicode else 1)
        text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "mbcs")
        if bit == 0x10:
            # Wine's shortcuts count a NUL at the end too.
            return text.rstrip("\0")
        at += 2 + size
    return None


def parse_reg(text):
    """A `reg export` file as {key: {value name: value text}}."""
    keys = {}
    key = None
    pending = ""
    for line in text.splitlines():
        if pending:
            line = pending + line.lstrip()
            pending = ""
        if line.endswith("\\"):
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            keys[key] = {}
        elif key is not None and "=" in line:
            name, value = line.split("=", 1)
            keys[key][name] = value
    return keys


# What Wine's display driver writes again, with the time, whenever a program
# of the prefix starts its display (the display adapters' and monitors'
# classes, their devices): Wine's own, whoever starts.
WINE_DISPLAY_KEYS = (
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Class\{4D36E968-E325-11CE-BFC1-08002BE10318}",
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Class\{4D36E96E-E325-11CE-BFC1-08002BE10318}",
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\DISPLAY",
    r"HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\VIDEO",
)


def changed_keys(before, after):
    """The keys added, removed or changed between two exports, each with how,
    Wine's display keys aside."""
    keys = sorted(k for k in set(before) | set(after) if not k.startswith(WINE_DISPLAY_KEYS))
    return [(k, before.get(k), after.get(k)) for k in keys if before.get(k) != after.get(k)]


def reg_string(text):
    """A REG_SZ value of an export, unquoted."""
    assert text.startswith('"') and text.endswith('"'), text
    return text[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def split_command(command):
    """A command line as CreateProcess reads it: the program, quoted, then the rest."""
    assert command.startswith('"'), command
    program, rest = command[1:].split('"', 1)
    return program, rest.strip()


class Prefix:
    """A fresh Wine prefix of its own, with a home whose Pictures it links."""

    def __init__(self, name):
        self.root = WORK / name
        shutil.rmtree(self.root, ignore_errors=True)
        self.home = self.root / "home"
        (self.home / "Pictures").mkdir(parents=True)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "WINEPREFIX": str(self.root / "wine"),
            "WINEDEBUG": "-all",
            # No menu entries or file types on the Linux side, no Mono or Gecko.
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree,mshtml=",
            # Wine carries names to the disk in this locale's encoding.
            "LANG": "C.UTF-8",
        }
        self.run(["wineboot", "--init"])
        # Windows always has the user's font key; Wine makes it when a
        # program of the prefix first draws text, whichever program it is.
        self.run(["wine", "reg", "add", r"HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts",
                  "/f"])
        self.drive_c = self.root / "wine" / "drive_c"
        self.user = self.drive_c / "users" / os.environ.get("USER", "root")
        if not self.user.exists():
            self.user = next(p for p in (self.drive_c / "users").iterdir() if p.name != "Public")

    def run(self, command, check=True):
        done = subprocess.run(command, env=self.env, capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL)
        # Whatever the command left running (an uninstaller's copy of itself) ends first.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)
        if check and done.returncode != 0:
            raise AssertionError(f"{command} failed ({done.returncode}): {done.stderr!r}")
        return done

    def windows_path(self, path):
        relative = pathlib.Path(path).relative_to(self.drive_c)
        return "C:\\" + "\\".join(relative.parts)

    def unix_path(self, windows_path):
        assert windows_path[:3].upper() == "C:\\", windows_path
        return self.drive_c.joinpath(*windows_path[3:].split("\\"))

    def registry(self, root):
        """An export of HKCU or HKLM, read as UTF-8 whatever the console's code page."""
        out = self.root / f"{root}.reg"
        self.run(["wine", "reg", "export", root, self.windows_path_of_export(out), "/y"])
        text = subprocess.run(["iconv", "-f", "UTF-16", "-t", "UTF-8", str(out)],
                              capture_output=True, check=True).stdout.decode()
        out.unlink()
        return parse_reg(text)

    def windows_path_of_export(self, path):
        return "Z:" + str(path).replace("/", "\\")

    def files(self):
        """Every entry of drive C:, with what it holds, Wine's own folder and
        the temporary folders and the journal aside."""
        skip = {self.drive_c / "windows", self.user / "AppData" / "Local" / "Temp",
                self.user / "Temp", self.user / "AppData" / "Local" / "Kestrova"}
        entries = {}
        for folder, folders, names in os.walk(self.drive_c):
            folder = pathlib.Path(folder)
            folders[:] = [f for f in folders if folder / f not in skip]
            for name in folders + names:
                path = folder / name
                key = str(path.relative_to(self.drive_c))
                if path.is_symlink():
                    entries[key] = "link:" + os.readlink(path)
                elif path.is_dir():
                    entries[key] = "folder"
                else:
                    entries[key] = "file:" + hashlib.sha256(path.read_bytes()).hexdigest()
        return entries


class InstallerTest(unittest.TestCase):
    maxDiff = None

    def test_the_installer_is_64_bit_and_asks_for_no_elevation(self):
        data = INSTALLER.read_bytes()
        self.assertEqual(pe_machine(data), 0x8664)
        start = data.find(b"<assembly")
        manifest = data[start:data.find(b"</assembly>", start)]
        self.assertIn(b'requestedExecutionLevel level="asInvoker"', manifest)
        self.assertNotIn(b"requireAdministrator", manifest)
        self.assertNotIn(b"highestAvailable", manifest)

    def test_a_silent_install_into_the_default_folder(self):
        self.install_use_and_uninstall("default", None)

    def test_a_silent_install_into_a_chinese_folder_with_spaces(self):
        self.install_use_and_uninstall("chinese", "工具 目录")

    def install_use_and_uninstall(self, name, parent):
        prefix = Prefix(name)
        if parent:
            # The user's own folder, made before; the install goes below it.
            (prefix.drive_c / parent).mkdir()
            folder = f"C:\\{parent}\\Kestrova"
            options = ["/S"] + ("/D=" + folder).split(" ")  # /D= comes last, unquoted
        else:
            folder = prefix.windows_path(prefix.user / "AppData" / "Local" / "Programs" / "Kestrova")
            options = ["/S"]
        files_before = prefix.files()
        user_before = prefix.registry("HKCU")
        machine_before = prefix.registry("HKLM")

        prefix.run(["wine", str(INSTALLER)] + options)

        installed = prefix.unix_path(folder)
        self.check_files(prefix, installed, files_before)
        self.check_registry(prefix.registry("HKCU"), user_before, folder, installed)
        self.assertEqual(changed_keys(machine_before, prefix.registry("HKLM")), [],
                         "the install wrote to HKLM")
        shortcut = (prefix.user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" /
                    "Programs" / "Kestrova.lnk")
        self.assertEqual(shortcut_working_folder(shortcut.read_bytes()),
                         prefix.windows_path(prefix.user / "Pictures"))

        # The installed program finds its libraries beside it.
        version = prefix.run(["wine", str(installed / "kestrova.exe"), "--version"])
        self.assertEqual(version.stdout.decode(), f"Kestrova {VERSION}\r\n")
        self.check_explorer_entry(prefix, FOLDER_VERB, "%1")
        self.check_explorer_entry(prefix, BACKGROUND_VERB, "%V")

        user_installed = prefix.registry("HKCU")
        # Wine itself fills in its display's devices under HKLM when a window
        # first opens; what the uninstall does is compared with just before it.
        machine_before = prefix.registry("HKLM")
        quiet = reg_string(user_installed[UNINSTALL]["\"QuietUninstallString\""])
        program, arguments = split_command(quiet)
        prefix.run(["wine", program] + arguments.split())

        self.assertFalse(installed.exists())
        self.assertEqual(prefix.files(), files_before)
        self.assertEqual(changed_keys(user_before, prefix.registry("HKCU")), [])
        self.assertEqual(changed_keys(machine_before, prefix.registry("HKLM")), [],
                         "the uninstall wrote to HKLM")

    def check_files(self, prefix, installed, files_before):
        with zipfile.ZipFile(ZIP) as archive:
            top = f"kestrova-{VERSION}-win64/"
            packed = {i.filename[len(top):]: archive.read(i) for i in archive.infolist()
                      if not i.is_dir()}
        found = {str(p.relative_to(installed)).replace(os.sep, "/"): p.read_bytes()
                 for p in installed.rglob("*") if p.is_file()}
        self.assertIn("uninstall.exe", found)
        del found["uninstall.exe"]
        self.assertEqual(sorted(found), sorted(packed))
        for name, content in packed.items():
            self.assertEqual(found[name], content, f"{name} differs from the zip's")
        # Nothing else was made: the install's folder, the shortcut.
        made = set(prefix.files()) - set(files_before)
        inside = str(installed.relative_to(prefix.drive_c))
        others = sorted(p for p in made if p != inside and not p.startswith(inside + os.sep))
        programs = str((prefix.user / "AppData" / "Local" / "Programs").relative_to(prefix.drive_c))
        start_menu = (prefix.user / "AppData" / "Roaming" / "Microsoft" / "Windows" /
                      "Start Menu" / "Programs" / "Kestrova.lnk")
        expected = [str(start_menu.relative_to(prefix.drive_c))]
        if inside.startswith(programs + os.sep):
            expected.append(programs)
        self.assertEqual(others, sorted(expected))

    def check_registry(self, after, before, folder, installed):
        program = folder + "\\kestrova.exe"
        self.assertEqual(after.get(FOLDER_VERB), {"@": f'"{VERB}"', '"Icon"': f'"{_esc(program)}"'})
        self.assertEqual(after.get(FOLDER_VERB + "\\command"),
                         {"@": '"' + _esc(f'"{program}" "%1"') + '"'})
        self.assertEqual(after.get(BACKGROUND_VERB),
                         {"@": f'"{VERB}"', '"Icon"': f'"{_esc(program)}"'})
        self.assertEqual(after.get(BACKGROUND_VERB + "\\command"),
                         {"@": '"' + _esc(f'"{program}" "%V"') + '"'})
        entry = after.get(UNINSTALL, {})
        size = sum(p.stat().st_size for p in installed.rglob("*") if p.is_file())
        self.assertEqual({k: v for k, v in entry.items() if k != '"EstimatedSize"'}, {
            '"DisplayName"': '"Kestrova"',
            '"DisplayVersion"': f'"{VERSION}"',
            '"Publisher"': '"The Kestrova developers"',
            '"DisplayIcon"': f'"{_esc(program)}"',
            '"InstallLocation"': f'"{_esc(folder)}"',
            '"UninstallString"': '"' + _esc(f'"{folder}\\uninstall.exe"') + '"',
            '"QuietUninstallString"': '"' + _esc(f'"{folder}\\uninstall.exe" /S') + '"',
            '"NoModify"': "dword:00000001",
            '"NoRepair"': "dword:00000001",
        })
        estimated = int(entry['"EstimatedSize"'].removeprefix("dword:"), 16)
        # In KiB; the uninstaller itself is not counted.
        self.assertLess(abs(estimated - size // 1024), size // 1024 // 10)
        # Only these keys were added, and the keys above them that were not there.
        ours = (FOLDER_VERB, BACKGROUND_VERB, UNINSTALL)
        added = [k for k in after if k not in before]
        self.assertEqual([k for k in added if not any(
            k.startswith(key) or key.startswith(k + "\\") for key in ours)], [])
        self.assertEqual({k: v for k, v in after.items() if k in before},
                         {k: v for k, v in before.items() if k in after})

    def check_explorer_entry(self, prefix, verb, placeholder):
        """The entry's command, run as Explorer runs it on a folder, opens the
        window on that folder: "txt" typed and Esc rename its files."""
        command = reg_string(prefix.registry("HKCU")[verb + "\\command"]["@"])
        program, arguments = split_command(command)
        self.assertEqual(arguments, f'"{placeholder}"')

        class ExplorerStarted(WineDesktop):
            def __init__(self, files):
                os.environ["KESTROVA_WIN_PROGRAM"] = program
                super().__init__(files)

            def command(self):
                folder = "Z:" + str(self.folder).replace("/", "\\")
                return ["wine", self.program, folder]

            def start_program(self, *extra):
                # Elsewhere than the folder, so that only the argument names it.
                return self._spawn(self.command(), cwd=self.root, stdout=self.log,
                                   stderr=subprocess.STDOUT, env=self._program_env())

        os.environ["WINEPREFIX"] = prefix.env["WINEPREFIX"]
        os.environ["WINEDLLOVERRIDES"] = prefix.env["WINEDLLOVERRIDES"]
        with ExplorerStarted(["a.txt", "b.txt", "c.md"]) as desk:
            desk.type("txt")
            desk.keys("Escape")
            wait_until(lambda: desk.names() == ["aaa-000.txt", "aaa-001.txt", "c.md"],
                       "the renames in the folder Explorer gave")
        subprocess.run(["wineserver", "-w"], env=prefix.env, timeout=60)


def _esc(text):
    """A string as `reg export` writes it between its quotes."""
    return text.replace("\\", "\\\\").replace('"', '\\"')


if __name__ == "__main__":
    unittest.main()
