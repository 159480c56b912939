"""The BBS example (examples/bbs.ini) against the simulator's BBS (examples/modemsim.ini):
once the call stands, the dialer starts the example's terminal command line. A stand-in
x-terminal-emulator on PATH records its words and holds the port as picocom does (a
flock on the device), until the test lets it go.

After the launch the port is the terminal's: a close sends nothing to it, and Quit
cannot take it back while the terminal holds it; once the terminal has let go, Quit
hangs the call up.

The same with the real programs: xterm as x-terminal-emulator, and picocom in it, which
opens the port once the dialer has let it go; the test logs in to the BBS through the
terminal's keys, leaves picocom with the call still up, and Quit hangs it up.

A BBS's own screen and file: the simulator's BBS sends a CP437 art screen in ANSI
colours and then a file by ZMODEM (its host side runs sz). A stand-in terminal runs the
example's command line in a pseudo-terminal of its own, as a terminal emulator does,
records what reaches its screen and types what the test gives it: the box drawing
arrives as its UTF-8 through velmora-charset, picocom's own lines keep their line ends,
and picocom's C-a C-r receives the file whole, through rz, beside the picocom it
started."""

import os
import shlex
import shutil
import signal
import sys
import termios
import time
from pathlib import Path

import harness
from harness import DialerTest

EXAMPLE = harness.SOURCE_ROOT / "examples" / "bbs.ini"
SIMULATOR = harness.SOURCE_ROOT / "examples" / "modemsim.ini"

# Records its words (NUL-separated), takes the lock on the device that is its last word,
# and holds it until the file "release" beside its record appears.
STAND_IN = """\
#!{python}
import fcntl, os, pathlib, sys, time
record = pathlib.Path(os.environ["VELMORA_TEST_TERMINAL"])
fd = os.open(sys.argv[-1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
record.with_suffix(".new").write_bytes(b"\\0".join(os.fsencode(a) for a in sys.argv[1:]))
record.with_suffix(".new").rename(record)
deadline = time.monotonic() + 60
while not (record.parent / "release").exists() and time.monotonic() < deadline:
    time.sleep(0.05)
os.close(fd)
(record.parent / "released").touch()
"""


def program0(text):
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key.strip().lower() == "program0":
            return value.strip()
    raise AssertionError("no Program0")


class BbsExampleTest(DialerTest):
    def setUp(self):
        super().setUp()
        bin_dir = self.dir / "bin"
        bin_dir.mkdir()
        terminal = bin_dir / "x-terminal-emulator"
        terminal.write_text(STAND_IN.format(python=sys.executable))
        terminal.chmod(0o755)
        self.record = self.dir / "terminal" / "words"
        self.record.parent.mkdir()
        self.addCleanup((self.record.parent / "release").touch)
        self.env["PATH"] = f"{bin_dir}:{self.env['PATH']}"
        self.env["VELMORA_TEST_TERMINAL"] = str(self.record)
        self.env["VELMORA_TRACE"] = str(self.dir / "trace.log")
        self._outputs.append(self.dir / "trace.log")

    def start_call(self):
        """The example with the simulator's line in place of its device; returns the
        modem, the session, the dialer and its status window once the terminal runs."""
        text = EXAMPLE.read_text()
        words = shlex.split(program0(text))
        self.assertEqual(words[:7], ["x-terminal-emulator", "-e", "velmora-charset", "CP437",
                                     "picocom", "--noreset", "-b"])
        modem = self.start_modem(SIMULATOR.read_text())
        session = self.write_file("bbs.ini", text.replace(words[-1], modem.slave))
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        recorded = self.wait("the terminal's start", lambda: self.record.exists() and
                             self.record.read_bytes().split(b"\0"))
        self.assertEqual([w.decode() for w in recorded], words[1:-1] + [modem.slave])
        return modem, session, dialer, window

    def trace_events(self):
        return [line.split(" ", 1)[1] for line in
                (self.dir / "trace.log").read_text().splitlines() if " " in line]

    def test_close_after_the_launch_sends_nothing(self):
        modem, session, dialer, window = self.start_call()
        self.wait_clock(window, 1)
        sent = modem.read_log().rx.data
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)
        # The statistics count the call; the port, and the call, are the terminal's.
        keys = harness.session_keys(session)
        self.assertEqual(keys.get(("total", "calls")), "1")
        self.assertEqual(modem.read_log().rx.data, sent)
        self.assertNotIn(b"+++", sent)
        self.assertEqual([e for e in modem.read_log().events if "hang up" in e[1]], [])

    def test_quit_takes_the_port_back_once_the_terminal_lets_go(self):
        modem, session, dialer, window = self.start_call()
        self.quit(window)
        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        harness.press_key(box, "Return")
        self.wait("the status Hang up failed!",
                  lambda: "status Hang up failed!" in self.trace_events())
        self.assertNotIn(b"+++", modem.read_log().rx.data)

        (self.record.parent / "release").touch()
        self.wait("the terminal's end", (self.record.parent / "released").exists)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_hangup(modem.read_log(), 0)
        self.assertEqual(harness.session_keys(session).get(("total", "calls")), "1")


# The BBS's screen: a double box in yellow around its name, and the four shades.
ART = (b"\x1b[1;33m\xc9" + b"\xcd" * 14 + b"\xbb\r\n"
       b"\xba\x1b[0;36m Velmora BBS \x1b[1;33m\xba\r\n"
       b"\xc8" + b"\xcd" * 14 + b"\xbc\x1b[0m\r\n"
       b"\xb0\xb1\xb2\xdb\r\n")


def config_text(data):
    """Bytes as the simulator's texts write them: \\xNN for each byte but letters,
    digits and blanks."""
    return "".join(chr(b) if chr(b).isalnum() or b == 0x20 else f"\\x{b:02x}" for b in data)


def put_charset_tool(bin_dir):
    """velmora-charset on PATH, as the package installs it beside the dialer."""
    (bin_dir / "velmora-charset").symlink_to(harness.binary("VELMORA_CHARSET"))


def opens_nothing(process, fd):
    """True for an O_PATH descriptor, which opens no device: the dialer keeps one on the
    node of a line it has let go."""
    flags = next(line for line in (process / "fdinfo" / fd.name).read_text().splitlines()
                 if line.startswith("flags:"))
    return bool(int(flags.split()[1], 8) & os.O_PATH)


def holders(device):
    """{pid: command name} of the processes that have the device open."""
    device = os.path.realpath(device)
    found = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fds = list((entry / "fd").iterdir())
            if any(os.path.realpath(fd) == device and not opens_nothing(entry, fd)
                   for fd in fds):
                found[int(entry.name)] = (entry / "comm").read_text().strip()
        except OSError:     # gone meanwhile
            continue
    return found


def parent_of(pid):
    stat = Path(f"/proc/{pid}/stat").read_text()
    return int(stat.rsplit(")", 1)[1].split()[1])


def window_above(pid):
    """The visible window of the nearest process above pid that has one (the terminal
    that runs velmora-charset, which runs picocom)."""
    for _ in range(3):
        pid = parent_of(pid)
        window = next(iter(harness.windows_of(pid, ".", visible=True)), None)
        if window:
            return window
    return None


def in_raw_mode(pid):
    """True once the terminal on the process's standard input reads without line
    editing, as picocom sets it when it is ready to pass keys on."""
    try:
        fd = os.open(f"/proc/{pid}/fd/0", os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return False
    try:
        return not termios.tcgetattr(fd)[3] & termios.ICANON
    finally:
        os.close(fd)


class BbsInTerminalTest(DialerTest):
    """The example's command line as it is, with xterm as the desktop's terminal (a link
    on PATH, whatever the machine's x-terminal-emulator is)."""

    def setUp(self):
        super().setUp()
        programs = {name: shutil.which(name) for name in ("xterm", "picocom")}
        missing = [name for name, path in programs.items() if not path]
        self.assertFalse(missing, f"{missing} not installed (scripts/setup.sh installs them)")
        bin_dir = self.dir / "bin"
        bin_dir.mkdir()
        (bin_dir / "x-terminal-emulator").symlink_to(programs["xterm"])
        put_charset_tool(bin_dir)
        self.env["PATH"] = f"{bin_dir}:{self.env['PATH']}"

    def test_picocom_talks_over_the_call_and_quit_hangs_it_up(self):
        text = EXAMPLE.read_text()
        device = shlex.split(program0(text))[-1]
        # The BBS greets with its CP437 art, for the screenshot of a UTF-8 xterm with a
        # font that has the box drawing.
        self.env["LC_ALL"] = "C.UTF-8"
        resources = self.write_file("xterm.ad", "XTerm*faceName: Monospace\nXTerm*faceSize: 11\n")
        self.env["XENVIRONMENT"] = str(resources)
        modem = self.start_modem(SIMULATOR.read_text().replace(
            'Welcome="', f'Welcome="{config_text(ART)}'))
        session = self.write_file("bbs.ini", text.replace(device, modem.slave))
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)

        # picocom gets the port (it gives up at once if another holds its lock), and the
        # dialer has let it go.
        picocom = self.wait("picocom on the line", lambda: next(
            (pid for pid, name in holders(modem.slave).items() if name == "picocom"), None))
        self.assertNotIn(dialer.pid, holders(modem.slave))
        self.wait("picocom ready for keys", lambda: in_raw_mode(picocom))
        terminal = self.wait("the terminal's window", lambda: window_above(picocom))

        # The BBS asked for the login before picocom was there; the answers go to it.
        for typed, answer in ((b"guest", b"Password: "), (b"secret", b"Welcome to Velmora BBS")):
            harness.type_text(terminal, typed.decode())
            harness.press_key(terminal, "Return")
            self.wait(f"the BBS's {answer!r}",
                      lambda: modem.read_log().tx.count(answer) >= 1)
        harness.screenshot("bbs-picocom.png", terminal)
        sent = modem.read_log().rx
        self.assertIn(b"guest\rsecret\r", sent.data)

        # Leaving picocom leaves the call up; Quit then takes the port back and hangs up.
        harness.press_key(terminal, "ctrl+a", "ctrl+x")
        self.wait("picocom's end", lambda: not Path(f"/proc/{picocom}").exists())
        self.assertEqual([e for e in modem.read_log().events if "hang up" in e[1]], [])
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_hangup(modem.read_log(), len(sent.data))
        self.assertEqual(harness.session_keys(session).get(("total", "calls")), "1")


# A terminal emulator as far as the programs in it can tell: "-e PROGRAM ARGS..." runs in
# a pseudo-terminal of its own, with a UTF-8 locale, in the folder "downloads" beside the
# record. What the program writes to its terminal (the screen) is appended to the record;
# what the test writes into the FIFO "keys" there is typed. It answers the question of
# where the cursor is (picocom's prompts ask it).
PTY_TERMINAL = """\
#!{python}
import os, pathlib, pty, select, sys
record = pathlib.Path(os.environ["VELMORA_TEST_TERMINAL"])
command = sys.argv[sys.argv.index("-e") + 1:]
keys = os.open(record.parent / "keys", os.O_RDWR | os.O_NONBLOCK)
pid, screen = pty.fork()
if pid == 0:
    os.chdir(record.parent / "downloads")
    os.environ["LANG"] = "C.UTF-8"
    os.execvp(command[0], command)
with open(record, "ab", buffering=0) as out:
    while True:
        ready, _, _ = select.select([screen, keys], [], [])
        if keys in ready:
            os.write(screen, os.read(keys, 4096))
        if screen in ready:
            try:
                data = os.read(screen, 4096)
            except OSError:
                break
            if not data:
                break
            out.write(data)
            if b"\\x1b[6n" in data:   # where the cursor is, as a terminal answers it
                os.write(screen, b"\\x1b[24;1R")
os.waitpid(pid, 0)
(record.parent / "ended").touch()
"""

class BbsScreenAndFileTest(DialerTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(shutil.which("picocom") and shutil.which("rz") and shutil.which("sz"),
                        "picocom and lrzsz not installed (scripts/setup.sh installs them)")
        bin_dir = self.dir / "bin"
        bin_dir.mkdir()
        terminal = bin_dir / "x-terminal-emulator"
        terminal.write_text(PTY_TERMINAL.format(python=sys.executable))
        terminal.chmod(0o755)
        put_charset_tool(bin_dir)
        self.screen = self.dir / "terminal" / "screen"
        (self.dir / "terminal" / "downloads").mkdir(parents=True)
        os.mkfifo(self.dir / "terminal" / "keys")
        self.env["PATH"] = f"{bin_dir}:{self.env['PATH']}"
        self.env["VELMORA_TEST_TERMINAL"] = str(self.screen)
        self._outputs.append(self.screen)

    def type_keys(self, keys):
        with open(self.dir / "terminal" / "keys", "wb", buffering=0) as fifo:
            fifo.write(keys)

    def test_the_art_arrives_as_utf8_and_the_zmodem_file_whole(self):
        # Every byte value, ZMODEM's own control characters among them, in 20 KB.
        sent = self.dir / "files" / "NEWFILES.ZIP"
        sent.parent.mkdir()
        sent.write_bytes(bytes(range(256)) * 16 + os.urandom(16 * 1024))
        simulator = SIMULATOR.read_text().replace(
            'Welcome="Welcome to Velmora BBS\\r\\n"',
            f'Welcome="{config_text(ART)}"\nSendFile={sent}')
        self.assertIn("SendFile=", simulator)
        modem = self.start_modem(simulator)
        text = EXAMPLE.read_text()
        device = shlex.split(program0(text))[-1]
        session = self.write_file("bbs.ini", text.replace(device, modem.slave))
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)

        picocom = self.wait("picocom on the line", lambda: next(
            (pid for pid, name in holders(modem.slave).items() if name == "picocom"), None))
        self.wait("picocom ready for keys", lambda: in_raw_mode(picocom))
        for typed, answer in ((b"guest\r", b"Password: "), (b"secret\r", ART)):
            self.type_keys(typed)
            self.wait(f"the BBS's {answer!r}", lambda: answer in modem.read_log().tx.data)
        # The keys went to the host as they were typed.
        self.assertIn(b"guest\rsecret\r", modem.read_log().rx.data)

        # The box drawing and the shades as the desktop's terminal shows them, the ANSI
        # colours untouched; no CP437 byte of them left.
        art = ART.decode("cp437").encode("utf-8")
        self.wait("the art on the screen", lambda: art in self.screen.read_bytes())
        self.assertIn("╔══".encode(), art)
        # picocom's banner, written before it made its terminal raw, has the line ends
        # that terminal gave it then: no staircase.
        self.assertIn(b"\r\nbaudrate is    : 19200\r\n", self.screen.read_bytes())

        # The host's sz has started; picocom's C-a C-r runs rz, Enter takes no arguments.
        self.wait("the host's sz", lambda: any(e.startswith("sz ") for _, e in
                                                modem.read_log().events))
        self.type_keys(b"\x01\x12")
        self.wait("picocom's question", lambda: b"*** file: " in self.screen.read_bytes())
        self.type_keys(b"\r")
        self.wait("the end of the transfer", lambda: "sz ended: status 0" in
                  [e for _, e in modem.read_log().events], timeout=60)
        received = self.dir / "terminal" / "downloads" / sent.name
        self.wait("the file received", lambda: received.exists() and
                  received.stat().st_size == sent.stat().st_size)
        self.assertEqual(received.read_bytes(), sent.read_bytes())

        # Leaving picocom leaves the call up, and Quit hangs it up.
        self.type_keys(b"\x01\x18")
        self.wait("the terminal's end", (self.dir / "terminal" / "ended").exists)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertEqual(harness.session_keys(session).get(("total", "calls")), "1")


if __name__ == "__main__":
    harness.main()
