"""The Debian package, as a user gets it: CPack makes the .deb from the build folder, the
package's own metadata is checked, then it is installed with dpkg, used from outside the
tree with the build folder on no path, and purged again, so the machine is left as it
was. Needs root and dpkg; skipped (status 77) otherwise, and when a velmora-dialer
package is already installed, which this test must not replace. Runs of this test from
other build folders on the same machine wait for each other (a lock in /run/lock), so
that one run's purge never pulls the package from under another.

Environment: VELMORA_BUILD (the build folder), VELMORA_CPACK, VELMORA_VERSION,
VELMORA_PROGRAMS.
"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = Path(os.environ["VELMORA_BUILD"])
CPACK = os.environ["VELMORA_CPACK"]
VERSION = os.environ["VELMORA_VERSION"]
PROGRAMS = Path(os.environ["VELMORA_PROGRAMS"]).read_text().split()
PACKAGE = "velmora-dialer"
SKIP_CODE = 77
# What the system needs, found where it looks: no build folder, no tree.
CLEAN_ENV = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "HOME": "/root"}


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def content_type(folder):
    """The type the desktop gives a session file, from the system's MIME database."""
    path = Path(folder) / "dial.ini"
    path.write_text("[Comm]\nPort=COM1\n[Host]\nPhone=555-1234\n")
    info = run(["gio", "info", "-a", "standard::content-type", str(path)],
               env=dict(CLEAN_ENV, HOME=folder, XDG_DATA_HOME=f"{folder}/share"))
    for line in info.stdout.splitlines():
        if "standard::content-type:" in line:
            return line.split(":", 3)[-1].strip()
    return info.stderr


def skip_reason():
    if os.geteuid() != 0:
        return "not root: installing a package needs root"
    for name in ("dpkg", "dpkg-deb", "dpkg-shlibdeps", "readelf", "lintian", "gio"):
        if shutil.which(name) is None:
            return f"{name} is missing (scripts/setup.sh installs it)"
    status = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE])
    if status.returncode == 0 and "not-installed" not in status.stdout:
        return f"a {PACKAGE} package is installed here already; left alone"
    return None


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="velmora-deb-")
        out = Path(cls.temp.name)
        result = run([CPACK, "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"),
                      "-B", str(out / "cpack")])
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n" + result.stdout + result.stderr)
        debs = list((out / "cpack").glob("*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.tree = out / "tree"
        run(["dpkg-deb", "-x", str(cls.deb), str(cls.tree)]).check_returncode()

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", str(self.deb), name]).stdout.strip()

    def test_control_fields_and_dependencies_from_the_libraries(self):
        self.assertEqual(self.deb.name, f"{PACKAGE}_{VERSION}_{self.field('Architecture')}.deb")
        self.assertEqual(self.field("Package"), PACKAGE)
        self.assertEqual(self.field("Version"), VERSION)
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        for library_package in ("libc6", "libqt6widgets6", "libqt6core6", "libstdc++6"):
            self.assertIn(library_package, depends)
        self.assertTrue(all("gtest" not in d and "benchmark" not in d for d in depends), depends)

    def test_recommends_what_the_editors_terminal_line_runs(self):
        """The editor writes "x-terminal-emulator -e picocom ..." for a BBS: both are
        recommended, and lrzsz for picocom's file transfers, so that the line it writes
        runs on the machine the package lands on. The virtual x-terminal-emulator comes after a real package (xterm), as
        Debian's policy asks. Before, neither was named."""
        # The editor's line, as it makes it.
        program_page = Path(__file__).resolve().parents[2] / "tools/editor/program_page.cpp"
        self.assertIn('"x-terminal-emulator -e picocom ', program_page.read_text())
        recommends = self.field("Recommends")
        groups = [[a.split()[0] for a in g.split("|")] for g in recommends.split(", ")
                  if recommends]
        self.assertIn(["picocom"], groups)
        # picocom's keys for a file transfer (C-a C-s, C-a C-r) run lrzsz's sz and rz.
        self.assertIn(["lrzsz"], groups)
        terminal = [g for g in groups if "x-terminal-emulator" in g]
        self.assertEqual(len(terminal), 1, groups)
        self.assertEqual(terminal[0][0], "xterm")
        self.assertEqual(self.field("Suggests"), "ppp")

    def test_lintian_finds_no_error_or_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", str(self.deb)], env=CLEAN_ENV)
        tags = [l for l in result.stdout.splitlines() if l[:2] in ("E:", "W:")]
        self.assertEqual((result.returncode, tags), (0, []), result.stdout + result.stderr)

    def test_binaries_stripped_and_free_of_the_build_tree(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                binary = self.tree / "usr/bin" / program
                sections = run(["readelf", "-S", "-W", str(binary)]).stdout
                self.assertNotIn(".debug_info", sections)
                self.assertNotIn(".symtab", sections)
                dynamic = run(["readelf", "-d", "-W", str(binary)]).stdout
                self.assertNotIn("RPATH", dynamic)
                self.assertNotIn("RUNPATH", dynamic)

    def test_installed_with_dpkg_works_from_outside_the_tree(self):
        with tempfile.TemporaryDirectory() as home:
            before = content_type(home)   # text/plain on Debian 12
        install = run(["dpkg", "-i", str(self.deb)], env=CLEAN_ENV)
        try:
            self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
            with tempfile.TemporaryDirectory() as elsewhere:
                result = run(["/usr/bin/velmora-dialer", "--version"], cwd=elsewhere, env=CLEAN_ENV)
                self.assertEqual((result.returncode, result.stdout), (0, f"velmora-dialer {VERSION}\n"),
                                 result.stderr)
            for path in [
                "/usr/share/applications/velmora-dialer.desktop",
                "/usr/share/applications/velmora-directory.desktop",
                "/usr/share/applications/velmora-session-editor.desktop",
                "/usr/share/metainfo/org.velmora.directory.metainfo.xml",
                "/usr/share/mime/packages/velmora-dialer.xml",
                "/usr/share/icons/hicolor/48x48/apps/velmora-dialer.png",
                "/usr/share/icons/hicolor/scalable/apps/velmora-dialer.svg",
                "/usr/share/metainfo/org.velmora.dialer.metainfo.xml",
                "/usr/share/man/man5/velmora-session.5.gz",
                "/usr/share/doc/velmora-dialer/copyright",
                "/usr/share/doc/velmora-dialer/changelog.gz",
            ] + [f"/usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]:
                with self.subTest(path=path):
                    self.assertTrue(Path(path).is_file(), f"{path} not installed")
            with tempfile.TemporaryDirectory() as elsewhere:
                result = run(["/usr/bin/velmora-directory", "--version"], cwd=elsewhere,
                             env=CLEAN_ENV)
                self.assertEqual((result.returncode, result.stdout),
                                 (0, f"velmora-directory {VERSION}\n"), result.stderr)
            listed = run(["dpkg", "-L", PACKAGE]).stdout.split()
            self.assertIn("/usr/bin/velmora-dialer", listed)
            found = run(["man", "-w", "velmora-dialer"], env=CLEAN_ENV)
            self.assertEqual(found.stdout.strip(), "/usr/share/man/man1/velmora-dialer.1.gz")
            # shared-mime-info's trigger has taken the session file's type in: no script
            # of the package's own does that.
            with tempfile.TemporaryDirectory() as home:
                self.assertEqual(content_type(home), "application/x-velmora-session")
        finally:
            purge = run(["dpkg", "--purge", PACKAGE], env=CLEAN_ENV)
        self.assertEqual(purge.returncode, 0, purge.stdout + purge.stderr)
        with tempfile.TemporaryDirectory() as home:
            self.assertEqual(content_type(home), before, "the purge's trigger takes it out")
        self.assertFalse(Path("/usr/bin/velmora-dialer").exists())
        self.assertFalse(Path("/usr/share/doc/velmora-dialer").exists())


def hold_machine_lock():
    """Blocks until no other run of this test on the machine holds the package."""
    folder = Path("/run/lock") if Path("/run/lock").is_dir() else Path(tempfile.gettempdir())
    handle = open(folder / "velmora-dialer-deb-check.lock", "w")
    fcntl.flock(handle, fcntl.LOCK_EX)
    return handle


if __name__ == "__main__":
    lock = hold_machine_lock() if os.geteuid() == 0 else None
    reason = skip_reason()
    if reason is not None:
        print(f"Debian package test skipped: {reason}", file=sys.stderr)
        sys.exit(SKIP_CODE)
    unittest.main(verbosity=2)
