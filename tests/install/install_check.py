"""The installed tree: `cmake --install` of the build folder into a temporary prefix, then
what a desktop, man and a user find there.

Every program the tree builds (VELMORA_PROGRAMS: a file listing each velmora-* executable
target, one a line) must be installed and have a manual page; the desktop entry and the
AppStream metadata must validate, every manual page must render without a warning, and
the installed dialer must answer --help and --version, and refuse to start without a
display, all with no display at all.

Environment: VELMORA_BUILD (the build folder), VELMORA_DIALER (the built dialer),
VELMORA_PROGRAMS, VELMORA_VERSION.
"""

import itertools
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = Path(os.environ["VELMORA_BUILD"])
SOURCE = Path(__file__).resolve().parent.parent.parent
PROGRAMS = Path(os.environ["VELMORA_PROGRAMS"]).read_text().split()
VERSION = os.environ["VELMORA_VERSION"]
NO_DISPLAY = ("velmora-dialer: cannot open a display "
              "(DISPLAY/WAYLAND_DISPLAY unset or unreachable)\n")


def without_display(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kwargs)


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        raise AssertionError(f"{name} is missing: install {package} (scripts/setup.sh)")
    return path


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="velmora-install-")
        cls.prefix = Path(cls.temp.name) / "usr"
        result = run(["cmake", "--install", str(BUILD), "--prefix", str(cls.prefix)])
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.share = cls.prefix / "share"
        cls.dialer = cls.prefix / "bin" / "velmora-dialer"

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_every_program_has_its_binary_and_manual_page(self):
        self.assertIn("velmora-dialer", PROGRAMS)
        for program in PROGRAMS:
            with self.subTest(program=program):
                binary = self.prefix / "bin" / program
                self.assertTrue(os.access(binary, os.X_OK), f"{binary} is not installed")
                self.assertTrue((self.share / "man/man1" / f"{program}.1.gz").is_file())
        installed = sorted(p.name for p in (self.prefix / "bin").iterdir())
        self.assertEqual(installed, sorted(PROGRAMS), "bin/ holds exactly the programs")

    def test_data_files_are_where_the_desktop_looks(self):
        expected = [
            "applications/velmora-dialer.desktop",
            "mime/packages/velmora-dialer.xml",
            "metainfo/org.velmora.dialer.metainfo.xml",
            "icons/hicolor/scalable/apps/velmora-dialer.svg",
            "man/man5/velmora-session.5.gz",
            "doc/velmora-dialer/copyright",
            "doc/velmora-dialer/changelog.gz",
            "doc/velmora-dialer/README.md",
            "doc/velmora-dialer/serial-port.md",
            "doc/velmora-dialer/examples/demo.ini",
            "doc/velmora-dialer/examples/pppd.ini",
            "doc/velmora-dialer/examples/bbs.ini",
            "doc/velmora-dialer/examples/modemsim.ini",
            "doc/velmora-dialer/examples/60-velmora-modem.rules",
        ]
        for relative in expected:
            with self.subTest(file=relative):
                self.assertTrue((self.share / relative).is_file(), f"share/{relative} missing")
        for size in (32, 48, 64, 128):
            with self.subTest(size=size):
                png = (self.share / f"icons/hicolor/{size}x{size}/apps/velmora-dialer.png").read_bytes()
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", png[16:24]), (size, size))
        svg = (self.share / "icons/hicolor/scalable/apps/velmora-dialer.svg").read_text()
        self.assertIn('viewBox="0 0 32 32"', svg)

    def test_desktop_entry_opens_a_session_file_with_the_dialer(self):
        entry = self.share / "applications/velmora-dialer.desktop"
        result = run([tool("desktop-file-validate", "desktop-file-utils"), str(entry)])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        lines = entry.read_text().splitlines()
        # A file given opens at once; none (the menu) opens the chooser.
        self.assertIn("Exec=velmora-dialer --choose %f", lines)
        self.assertIn("Icon=velmora-dialer", lines)
        categories = next(l for l in lines if l.startswith("Categories=")).split("=", 1)[1]
        self.assertTrue({"Network", "Dialup"} <= set(categories.split(";")))

    def test_a_session_file_is_offered_to_the_dialer_and_no_other_ini_file(self):
        """What a file manager on a stock Debian 12 desktop asks: the databases built for
        the installed tree as the packages' triggers build them, and only this tree's and
        the system's data in the search path (no user's choices), with a text editor
        installed. A session file is told by its content, and only where the content
        makes it one beyond doubt, so that another program's .ini keeps its editor:
        before, the dialer claimed every .ini, and opening a Perl module's
        ParserDetails.ini woke the modem and wrote [Month], [Window] and [Total] into it;
        then any .ini with one of the dialer's five section names, as an ordinary INI
        with a [Host] section and the simulator's own modemsim.ini. The rule's edge (its
        first 4 KB) is the database's too."""
        mime = self.share / "mime"
        gio, xdg_mime = tool("gio", "libglib2.0-bin"), tool("xdg-mime", "xdg-utils")
        session, ini = "application/x-velmora-session", "application/x-wine-extension-ini"
        with tempfile.TemporaryDirectory() as home:
            home = Path(home)
            system = home / "system"
            (system / "applications").mkdir(parents=True)
            (system / "applications" / "editor.desktop").write_text(
                "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=true %f\n"
                "MimeType=text/plain;\n")
            env = self.desktop_env(home, system)
            for command in ([tool("update-mime-database", "shared-mime-info"), str(mime)],
                            [tool("update-desktop-database", "desktop-file-utils"),
                             str(self.share / "applications")],
                            [tool("update-desktop-database", "desktop-file-utils"),
                             str(system / "applications")]):
                result = run(command, env=env)
                self.assertEqual((result.returncode, result.stderr), (0, ""), command)

            examples = self.share / "doc/velmora-dialer/examples"
            files = {path.name: (path.read_bytes(), ini if path.name == "modemsim.ini" else session)
                     for path in sorted(examples.glob("*.ini"))}
            self.assertGreaterEqual(len(files), 4)
            files["probed.ini"] = (self.probe_output(), session)
            files["DIAL UP.INI"] = (b"[Comm]\nPort=COM1\n[Host]\nPhone=555-1234\n", session)
            files["dialled-once.ini"] = (
                b"[Month]\r\nLast=3\r\nCalls=0\r\nHours=0\r\nMinutes=0\r\nSeconds=0\r\n"
                b"[Total]\r\nCalls=0\r\nHours=0\r\nMinutes=0\r\nSeconds=0\r\n", session)
            for section in ("Comm", "Modem", "Host", "Login", "Execute"):
                files[f"only-{section}.ini"] = (f"; mine\r\n[{section.lower()}]\r\n".encode(), ini)
            files["database.ini"] = (b"[Host]\nName=db.example.org\nPort=5432\n", ini)
            files["ParserDetails.ini"] = (
                b"[XML::SAX::PurePerl]\nhttp://xml.org/sax/features/namespaces = 1\n", ini)
            files["system.ini"] = (b"[boot]\nshell=explorer.exe\n; [Comm] in a comment\n", ini)
            # The last mark of a session ending at the 4096th byte, then at the 4097th.
            for end, kind in ((4096, session), (4097, ini)):
                head, mark = b"[Host]\nPhone=1\n;", b"\n[Modem]"
                files[f"edge-{end}.ini"] = (
                    head + b"x" * (end - len(head) - len(mark)) + mark + b"\nInit=ATZ\n", kind)
            files["notes.txt"] = (b"[Comm]\nPort=COM1\n[Host]\nPhone=555-1234\n", "text/plain")
            for name, (content, kind) in files.items():
                path = home / name
                path.write_bytes(content)
                with self.subTest(file=name):
                    info = run([gio, "info", "-a", "standard::content-type", str(path)], env=env)
                    self.assertIn(f"standard::content-type: {kind}\n", info.stdout, info.stderr)
                    found = run([xdg_mime, "query", "filetype", str(path)], env=env)
                    self.assertEqual(found.stdout.strip(), kind, found.stderr)

            for kind, default in ((session, "velmora-dialer.desktop"), (ini, "editor.desktop")):
                with self.subTest(default_for=kind):
                    offered = run([gio, "mime", kind], env=env)
                    self.assertIn(f"Default application for “{kind}”: {default}",
                                  offered.stdout, offered.stderr)
            # xdg-mime names only an application that claims the type itself.
            found = run([xdg_mime, "query", "default", session], env=env)
            self.assertEqual(found.stdout.strip(), "velmora-dialer.desktop", found.stderr)
            found = run([xdg_mime, "query", "default", ini], env=env)
            self.assertNotIn("velmora-dialer", found.stdout, found.stderr)
            # The dialer is not even offered for another .ini; the editor still is for a
            # session file, which stays text.
            self.assertNotIn("velmora-dialer.desktop", run([gio, "mime", ini], env=env).stdout)
            self.assertIn("editor.desktop", run([gio, "mime", session], env=env).stdout)
            parents = (mime / "subclasses").read_text().splitlines()
            self.assertIn(f"{session} {ini}", parents)
            self.assertIn(f"{ini} text/plain", parents)
        entry = (self.share / "applications/velmora-dialer.desktop").read_text().splitlines()
        self.assertIn(f"MimeType={session};", entry)

    def probe_output(self):
        """What the installed velmora-probe writes for the installed simulator's modem."""
        with tempfile.TemporaryDirectory() as folder:
            link = Path(folder) / "modem"
            simulator = subprocess.Popen(
                [self.prefix / "bin/velmora-modemsim", "--config",
                 self.share / "doc/velmora-dialer/examples/modemsim.ini", "--link", link],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                env=dict(os.environ, XDG_CONFIG_HOME=folder))
            try:
                simulator.stdout.readline()   # its line is there
                probed = subprocess.run(
                    [self.prefix / "bin/velmora-probe", "--wait", "300", link],
                    capture_output=True, timeout=60,
                    env=dict(os.environ, XDG_CONFIG_HOME=folder, VELMORA_LOCK_DIR=folder))
            finally:
                simulator.terminate()
                simulator.wait()
                simulator.stdout.close()
        self.assertEqual(probed.returncode, 0, probed.stderr)
        self.assertIn(b"\n[Comm]\n", probed.stdout)
        return probed.stdout

    def desktop_env(self, home, *data_dirs):
        """A stock GNOME desktop's environment for a user with the home folder home, who
        has the installed tree's programs and data, then data_dirs', then the system's."""
        return dict(os.environ, HOME=str(home), XDG_DATA_HOME=f"{home}/share",
                    XDG_CONFIG_HOME=f"{home}/config", XDG_CONFIG_DIRS=f"{home}/etc",
                    XDG_DATA_DIRS=":".join([str(self.share), *map(str, data_dirs), "/usr/share"]),
                    XDG_CURRENT_DESKTOP="GNOME",
                    PATH=f"{self.prefix / 'bin'}:{os.environ['PATH']}")

    def validated_metainfo(self, name, desktop_id):
        """The text of the installed metainfo file name, once appstreamcli finds it valid
        and it names its launcher and this version's release."""
        metainfo = self.share / "metainfo" / name
        result = run([tool("appstreamcli", "appstream"), "validate", "--no-net", str(metainfo)])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        text = metainfo.read_text()
        self.assertIn(f'<launchable type="desktop-id">{desktop_id}</launchable>', text)
        self.assertIn(f'<release version="{VERSION}"', text)
        return text

    def test_metainfo_validates(self):
        text = self.validated_metainfo("org.velmora.dialer.metainfo.xml", "velmora-dialer.desktop")
        self.assertIn("<screenshot", text)

    def test_manual_pages_render_without_warnings(self):
        man = tool("man", "man-db")
        tool("groff", "groff")
        pages = sorted((self.share / "man").glob("man*/*.gz"))
        self.assertGreaterEqual(len(pages), len(PROGRAMS) + 1)
        for page in pages:
            with self.subTest(page=page.name):
                result = run([man, "--warnings=w", "-l", str(page)],
                             env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                name = page.name.split(".")[0]
                self.assertIn(name.upper(), result.stdout.splitlines()[0].replace("\u2010", "-"))

    def test_help_and_version_need_no_display(self):
        cases = [
            (["--help"], "usage: velmora-dialer SESSION-FILE\n"),
            (["-h"], "usage: velmora-dialer SESSION-FILE\n"),
            (["--version"], f"velmora-dialer {VERSION}\n"),
        ]
        with tempfile.TemporaryDirectory() as cwd:
            for args, start in cases:
                with self.subTest(args=args):
                    result = run([str(self.dialer), *args], cwd=cwd, env=without_display())
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith(start), result.stdout)
                    self.assertEqual(result.stderr, "")
            result = run([str(self.dialer), "--version"], cwd=cwd, env=without_display())
            self.assertEqual(result.stdout, f"velmora-dialer {VERSION}\n")

    def test_the_menu_starts_the_directory_and_session_files_offer_the_editor(self):
        applications = self.share / "applications"
        entries = {name: (applications / name).read_text().splitlines()
                   for name in ("velmora-directory.desktop", "velmora-session-editor.desktop",
                                "velmora-dialer.desktop")}
        for name in entries:
            with self.subTest(entry=name):
                result = run([tool("desktop-file-validate", "desktop-file-utils"),
                              str(applications / name)])
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        directory = entries["velmora-directory.desktop"]
        self.assertIn("Exec=velmora-directory", directory)
        self.assertFalse(any(l.startswith(("NoDisplay", "MimeType")) for l in directory))
        # The dialer's entry still opens session files, from the file manager only.
        self.assertIn("NoDisplay=true", entries["velmora-dialer.desktop"])
        self.assertIn("Exec=velmora-dialer --choose %f", entries["velmora-dialer.desktop"])
        editor = entries["velmora-session-editor.desktop"]
        self.assertIn("Exec=velmora-directory --edit %f", editor)
        self.assertIn("NoDisplay=true", editor)
        mime = lambda lines: next(l for l in lines if l.startswith("MimeType="))
        self.assertEqual(mime(editor), mime(entries["velmora-dialer.desktop"]))

        # What the file manager offers for a session file: the dialer first, the editor
        # beside it.
        gio = tool("gio", "libglib2.0-bin")
        with tempfile.TemporaryDirectory() as home:
            env = self.desktop_env(home)
            for command in ([tool("update-mime-database", "shared-mime-info"), str(self.share / "mime")],
                            [tool("update-desktop-database", "desktop-file-utils"), str(applications)]):
                self.assertEqual(run(command, env=env).returncode, 0, command)
            kind = mime(editor).split("=", 1)[1].split(";")[0]
            offered = run([gio, "mime", kind], env=env).stdout
            self.assertIn(f"Default application for “{kind}”: velmora-dialer.desktop", offered)
            registered = offered.split("Registered applications:", 1)[1]
            self.assertIn("velmora-session-editor.desktop", registered)
            self.assertNotIn("velmora-directory.desktop", registered)

    def test_directory_metainfo_validates_with_its_screenshots(self):
        text = self.validated_metainfo("org.velmora.directory.metainfo.xml",
                                       "velmora-directory.desktop")
        self.assertIn("<binary>velmora-directory</binary>", text)
        # Each screenshot is a PNG of the tree, where the home page serves it from.
        images = re.findall(r"<image>[^<]*/raw/main/([^<]+)</image>", text)
        self.assertGreaterEqual(len(images), 1)
        for image in images:
            with self.subTest(image=image):
                self.assertEqual((SOURCE / image).read_bytes()[:8], b"\x89PNG\r\n\x1a\n")

    def test_directory_help_and_version_need_no_display(self):
        directory = self.prefix / "bin" / "velmora-directory"
        with tempfile.TemporaryDirectory() as cwd:
            for args, start in ((["--help"], "Usage: "), (["--version"], f"velmora-directory {VERSION}\n")):
                with self.subTest(args=args):
                    result = run([str(directory), *args], cwd=cwd, env=without_display())
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith(start), result.stdout)
                    self.assertIn("velmora-directory", result.stdout)


class WithoutDisplay(unittest.TestCase):
    """The dialer without a usable display: one line, status 1, the session untouched.
    The built binary, as the installed one is the same."""

    def setUp(self):
        self.dialer = Path(os.environ["VELMORA_DIALER"])
        self.temp = tempfile.TemporaryDirectory()
        self.cwd = Path(self.temp.name)
        self.session = self.cwd / "dial.ini"
        self.session.write_bytes(b"[Comm]\r\nPort=COM1\r\n[Month]\r\nLast=31\r\n")
        os.utime(self.session, (1_000_000_000, 1_000_000_000))

    def tearDown(self):
        self.temp.cleanup()

    def test_no_display_ends_with_one_line_and_leaves_the_session_alone(self):
        runtime = self.cwd / "runtime"
        runtime.mkdir()
        cases = [
            ("nothing set", {}),
            ("X display without a server", {"DISPLAY": ":239"}),
            ("Wayland socket that is not there", {"WAYLAND_DISPLAY": "wayland-9",
                                                   "XDG_RUNTIME_DIR": str(runtime)}),
            ("Wayland asked for, none there", {"QT_QPA_PLATFORM": "wayland", "DISPLAY": ":239"}),
            # The socket check cannot judge a remote display: Qt fails, and its fatal
            # message becomes the same line.
            ("remote X display that refuses", {"DISPLAY": "127.0.0.1:239"}),
        ]
        # No last session is kept either: the state folder is never made.
        state = {"XDG_STATE_HOME": str(self.cwd / "state")}
        for (name, env), args in itertools.product(cases, ([str(self.session)], ["--choose"])):
            with self.subTest(case=name, args=args):
                result = run([str(self.dialer), *args], cwd=self.cwd,
                             env=without_display(**env, **state))
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, "", NO_DISPLAY))
                self.assertEqual(self.session.read_bytes(),
                                 b"[Comm]\r\nPort=COM1\r\n[Month]\r\nLast=31\r\n")
                self.assertEqual(self.session.stat().st_mtime, 1_000_000_000)
                self.assertEqual(sorted(p.name for p in self.cwd.iterdir()),
                                 ["dial.ini", "runtime"])

    def test_a_trace_asked_for_has_the_start_and_the_end(self):
        # The program ends without running its exit handlers; the trace is written first.
        trace = self.cwd / "trace.log"
        cases = [("nothing set", {}), ("remote X display that refuses", {"DISPLAY": "127.0.0.1:239"})]
        for name, env in cases:
            with self.subTest(case=name):
                trace.unlink(missing_ok=True)
                result = run([str(self.dialer), str(self.session)], cwd=self.cwd,
                             env=without_display(VELMORA_TRACE=str(trace), **env))
                self.assertEqual((result.returncode, result.stderr), (1, NO_DISPLAY))
                events = [line.split(" ", 1)[1] for line in trace.read_text().splitlines()]
                self.assertEqual(events, [f"start {self.session}", "trace end"])

    def test_options_only_when_the_whole_line_is_one_and_no_such_file_exists(self):
        (self.cwd / "--help").write_text("[Comm]\n")
        cases = [
            ["--help"],                  # a session file of that name is here
            ["--version", "x"],          # the joined line is "--version x"
            ["--Help"],
            ["-h "],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run([str(self.dialer), *args], cwd=self.cwd, env=without_display())
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, "", NO_DISPLAY))
        self.assertEqual((self.cwd / "--help").read_text(), "[Comm]\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
