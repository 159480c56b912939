"""The command lines of the manual pages' EXAMPLES, run as a user runs them: typed one
after another into a shell, in a home folder of the test's own, with the examples folder
of the package (a copy of examples/ in place of /usr/share/doc/velmora-dialer/examples)
and the built programs on PATH. The demo must log in with the password "secret", hang up
on Quit, end with status 0 and keep its statistics in the copy of demo.ini, leaving the
examples folder as it was. Before, velmora-dialer(1)'s example ran demo.ini in place
under /usr/share/doc, where the close cannot save: a box, and status 1."""

import os
import re
import shutil
import signal
import subprocess
from pathlib import Path

import harness
from harness import DialerTest

MAN = harness.SOURCE_ROOT / "packaging" / "man"
DOC = "/usr/share/doc/velmora-dialer/examples"


def roff_text(line):
    """A line of a page's source as the page shows it."""
    for escape, text in (("\\-", "-"), ("\\(aq", "'"), ("\\e", "\\"), ("\\~", " ")):
        line = line.replace(escape, text)
    return line


def example_blocks(page):
    """The blocks of lines (.nf/.fi, .EX/.EE) of the page's EXAMPLES section."""
    blocks, block, inside = [], None, False
    for line in (MAN / page).read_text().splitlines():
        if line.startswith(".SH"):
            inside = line.strip() in (".SH EXAMPLES", ".SH EXAMPLE")
            continue
        if not inside:
            continue
        if line in (".nf", ".EX"):
            block = []
        elif line in (".fi", ".EE"):
            blocks.append(block)
            block = None
        elif block is not None and not line.startswith("."):
            block.append(roff_text(line))
    return blocks


def demo_commands(page):
    """The page's one block that runs the demo: the simulator and the dialer."""
    found = [b for b in example_blocks(page)
             if any(re.match(r"velmora-dialer ", l) for l in b)
             and any(l.startswith("velmora-modemsim ") for l in b)]
    if len(found) != 1:
        raise AssertionError(f"{page}: {len(found)} blocks run the demo")
    return found[0]


def processes_of_session(sid, name):
    """The pids of the processes called name in the session sid."""
    pids = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if comm == name and int(fields[3]) == sid:
            pids.append(int(entry.name))
    return pids


class ManExamplesTest(DialerTest):
    def setUp(self):
        super().setUp()
        self.home = self.dir / "home"
        self.home.mkdir()
        (self.dir / "tmp").mkdir()
        self.doc = self.dir / "doc" / "examples"
        shutil.copytree(harness.SOURCE_ROOT / "examples", self.doc)
        bin_dir = self.dir / "bin"
        bin_dir.mkdir()
        for variable, name in (("VELMORA_DIALER", "velmora-dialer"),
                               ("VELMORA_MODEMSIM", "velmora-modemsim")):
            (bin_dir / name).symlink_to(harness.binary(variable))
        self.env.update(HOME=str(self.home), PATH=f"{bin_dir}:{self.env['PATH']}",
                        VELMORA_TRACE=str(self.dir / "trace.log"))
        self._outputs.append(self.dir / "trace.log")

    def run_as_typed(self, lines):
        """The lines typed into a shell; after one that starts a program in the
        background, the user waits until it is ready. Returns the shell and the dialer."""
        out = self.dir / "shell.out"
        self._outputs.append(out)
        with open(out, "wb") as output:
            shell = subprocess.Popen(["bash"], stdin=subprocess.PIPE, stdout=output,
                                     stderr=subprocess.STDOUT, cwd=self.home, env=self.env,
                                     start_new_session=True)
        self.addCleanup(self.end_session, shell)
        link = self.dir / "config" / "velmora" / "dosdevices" / "com1"
        for line in lines:
            line = line.replace("/tmp/", f"{self.dir}/tmp/").replace(DOC, str(self.doc))
            shell.stdin.write(line.encode() + b"\n")
            shell.stdin.flush()
            if line.rstrip().endswith("&"):
                self.wait("the simulator's COM1", link.exists)
        shell.stdin.close()
        shell.stdin = None
        dialer = self.wait("the dialer", lambda: processes_of_session(shell.pid,
                                                                     "velmora-dialer"))
        return shell, dialer[0]

    def end_session(self, shell):
        try:
            os.killpg(shell.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        shell.wait(timeout=10)

    def call_the_demo(self, shell, dialer_pid):
        # wait_window takes a process; the dialer is the shell's child.
        dialer = harness.ByPid(dialer_pid, ended=shell.poll)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True, timeout=40)
        harness.type_text(prompt, "secret")
        harness.press_key(prompt, "Return")
        # Logged in: the script has ended and the programs (none here) are started.
        trace = self.dir / "trace.log"
        self.wait("the end of the login", lambda: trace.exists() and
                  "status Executing programs." in trace.read_text(errors="replace"),
                  timeout=30)
        self.quit(window)
        self.assertEqual(shell.wait(timeout=harness.TIMEOUT), 0, "the dialer's status")

    def assert_saved_in(self, copy):
        self.assertEqual(harness.session_keys(copy)[("total", "calls")], "1")
        self.assertEqual((self.doc / "demo.ini").read_bytes(),
                         (harness.SOURCE_ROOT / "examples" / "demo.ini").read_bytes(),
                         "the examples folder is left as it is")

    def test_the_dialers_page(self):
        shell, dialer = self.run_as_typed(demo_commands("velmora-dialer.1"))
        self.call_the_demo(shell, dialer)
        self.assert_saved_in(self.home / "demo.ini")

    def test_the_simulators_page(self):
        shell, dialer = self.run_as_typed(demo_commands("velmora-modemsim.1"))
        self.call_the_demo(shell, dialer)
        self.assert_saved_in(self.dir / "tmp" / "demo.ini")
        self.assertIn(b"ATDT555-1234", (self.dir / "tmp" / "sim.log").read_bytes())


if __name__ == "__main__":
    harness.main()
