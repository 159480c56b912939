"""Shared helpers of the end-to-end tests.

Each test runs the real velmora-dialer on an X display of its own against
velmora-modemsim on a pseudo-terminal. The process of a test gets a private desktop the
first time a DialerTest starts (or when main() runs), and nothing of it is shared with
other tests running at the same time: an Xvfb on a display number the server picks itself
(-displayfd), a D-Bus session bus of its own (dbus-daemon), and a folder with its
XDG_RUNTIME_DIR (mode 0700), HOME, XDG_CACHE_HOME and XDG_DATA_HOME; DISPLAY,
DBUS_SESSION_BUS_ADDRESS and these are set in os.environ, which every test's env copies.
e2e.cmake registers each test method as a ctest test of its own, so ctest runs them side
by side. A test that cannot get its display fails; it never skips.

Each test also gets a private XDG_CONFIG_HOME, XDG_STATE_HOME and lock folder in its
temporary directory, so COM1 there is the simulator's line, and no mapping, last session
or lock of the user's or of another test is touched. No test uses a network port. The
dialer is driven with xdotool; what it sent is read back from the simulator's log, and
the session file with a small parser of our own rather than configparser, which reads INI
files differently from the dialer.

The binaries come from the environment (VELMORA_DIALER, VELMORA_MODEMSIM; e2e.cmake sets
them), and so does what LD_PRELOAD needs for the line double of tests/linedouble
(VELMORA_LINEDOUBLE_PRELOAD), which a test asks for with use_line_double. Screenshots go
to $VELMORA_ARTIFACTS, else to build/artifacts of this tree; a wait that times out leaves
a screenshot of the whole screen there.

Every wait polls against a deadline; nothing sleeps for a fixed long time.
"""

import atexit
import ctypes
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE_ROOT = HERE.parent.parent
TIMEOUT = 20.0          # generous, for the sanitizer build on a loaded machine
POLL = 0.05

STATUS_WINDOW = r"^Velmora Dialer( |$)"
PROMPT_WINDOW = r"^Prompt$"
TROUBLE_WINDOW = r"^Trouble$"
CLOCK_TITLE = re.compile(r"^Velmora Dialer (\d\d):(\d\d):(\d\d)$")

# Where the buttons sit in their dialogs, as fractions of the dialog's size: the centres
# of "&Quit" (126, 42, 96 x 12 in the 226 x 57 status window) and of "OK" (4, 20,
# 100 x 14 in the 108 x 36 prompt). Dialog units scale with the font, fractions do not.
QUIT_BUTTON = ((126 + 48) / 226, (42 + 6) / 57)
OK_BUTTON = ((4 + 50) / 108, (20 + 7) / 36)

# The start of every test's session file: the simulator as COM1, and its "Modem"
# section, which a test may go on with before its own sections.
SESSION = """\
[Comm]
Port=COM1
[Modem]
Init=ATE0V1
OK=OK
"""

# The simulator's modem, as the tests' session files expect it. Each test adds its
# numbers and its host.
MODEM = """\
[Modem]
Echo=1
Verbose=1
AnswerDelay=50
GuardTime=1000
EscapeWithoutGuard=1
"""

# The modem with a host behind 555-1234: it connects and the Test BBS greets the caller.
# Each test adds the host's prompts.
BBS_MODEM = MODEM + """\
[Dial]
ConnectDelay=300
Number0=5551234
Result0=CONNECT 33600
[Host]
Banner="\\r\\nTest BBS\\r\\n"
"""

# A modem that connects to 5551234 after 300 ms, finds 5550000 busy and any other
# number without carrier, as the dial and directory tests dial it.
DIAL_MODEM = MODEM + """\
[Dial]
ConnectDelay=300
Default=NO CARRIER
Number0=5551234
Result0=CONNECT 33600
Number1=5550000
Result1=BUSY
"""

# A modem that finds 5550000 busy after 300 ms, for the tests of what the dialer says
# when the redials run out.
BUSY_MODEM = MODEM + """\
[Dial]
ConnectDelay=300
Number0=5550000
Result0=BUSY
"""

# The Test BBS's login, as the login and trace tests call it: the user name from the
# file, the password typed (both masked by default), a refusal that sends the script
# back to step 0, and the menu after the welcome.
LOGIN_MODEM = BBS_MODEM + """\
Prompt0="login: "
Expect0=guest
Prompt1="Password: "
Expect1=secret
Refusal="Login incorrect\\r\\n"
Welcome="Welcome to Test BBS\\r\\n"
"""

LOGIN_SESSION = SESSION + """\
[Host]
Name=Login test host
Phone=555-1234
[Login]
Expect0=login:
Respond0=guest
; No Respond1: asked for, masked.
Expect1=Password:
Wrong1=incorrect
Expect2=Welcome
Respond2=menu
[Execute]
Program0=touch "{marker}"
"""


def main():
    """Runs the tests of the calling file (or those named on its command line) on the
    process's own desktop."""
    own_desktop()
    holder = hold_display()
    try:
        unittest.main(verbosity=2)
    finally:
        holder.terminate()
        holder.wait()
        holder.stdout.close()


def hold_display():
    """Keeps a connection to the X server open while the tests run. An X server that
    resets itself when its last client leaves drops a client that connects during the
    reset (the dialer then ends with "could not connect to display"); between one test's
    dialer and the next, and between xdotool calls, the display would often be without
    clients. The servers of start_xvfb do not reset, but DISPLAY may name another. The
    holder is an xdotool that has answered a query, so its connection is set up, and then
    sleeps; it ends by itself at the latest when a test's ctest timeout has long run out.
    If it was itself dropped by a reset, it is started again."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        holder = subprocess.Popen(["xdotool", "getdisplaygeometry", "sleep", "300"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True)
        if holder.stdout.readline().strip():
            return holder
        holder.wait()
        holder.stdout.close()
        if time.monotonic() >= deadline:
            raise RuntimeError(f"cannot connect to the X display {os.environ['DISPLAY']}")
        time.sleep(POLL)


# --- the test's own desktop ----------------------------------------------------------

def _ends_with_this_process():
    """For a server's preexec_fn: the kernel kills it when the test's process ends, also
    when that is killed outright (a ctest timeout), so no server outlives its test."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _announced_line(read_end, server, what):
    """The first line a server writes to the pipe it was given, once it is complete."""
    line = b""
    deadline = time.monotonic() + TIMEOUT
    with os.fdopen(read_end, "rb", buffering=0) as announced:
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([announced], [], [], POLL)
            if ready:
                piece = announced.read(256)
                if not piece:
                    break
                line += piece
    if not line.endswith(b"\n"):
        server.kill()
        server.wait()
        raise RuntimeError(f"{what} did not start (ended with {server.returncode})")
    return line.decode().strip()


def start_xvfb(screen="1280x1024x24"):
    """A private Xvfb on a display number it picks itself (-displayfd: the server takes the
    first free one and handles stale locks), once it takes clients. Returns the server's
    process and its display (":N"); the caller stops the server. -noreset: a server that
    resets when its last client leaves drops clients that connect meanwhile."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                   screen, "-nolisten", "tcp", "-noreset"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  pass_fds=(write_end,), preexec_fn=_ends_with_this_process)
    except FileNotFoundError:
        os.close(read_end)
        raise RuntimeError("Xvfb is not installed (scripts/setup.sh installs it)") from None
    finally:
        os.close(write_end)
    number = _announced_line(read_end, server, "Xvfb")
    display = ":" + number
    deadline = time.monotonic() + TIMEOUT
    while server.poll() is None and time.monotonic() < deadline:
        if subprocess.run(["xdpyinfo", "-display", display], capture_output=True,
                          timeout=TIMEOUT).returncode == 0:
            return server, display
        time.sleep(POLL)
    server.kill()
    server.wait()
    raise RuntimeError(f"the private Xvfb on {display} took no clients")


def start_session_bus(folder, config_file=None):
    """A D-Bus session bus of its own on a socket in folder, with the session bus's
    configuration or config_file's. Returns the daemon's process and the bus's address;
    the caller stops the daemon."""
    read_end, write_end = os.pipe()
    config = f"--config-file={config_file}" if config_file else "--session"
    try:
        daemon = subprocess.Popen(["dbus-daemon", config, "--nofork", "--nopidfile",
                                   f"--address=unix:path={folder}/bus",
                                   f"--print-address={write_end}"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  pass_fds=(write_end,), preexec_fn=_ends_with_this_process)
    except FileNotFoundError:
        os.close(read_end)
        raise RuntimeError("dbus-daemon is not installed (scripts/setup.sh installs it)") \
            from None
    finally:
        os.close(write_end)
    return daemon, _announced_line(read_end, daemon, "dbus-daemon")


class ByPid:
    """A process known only by its id (another program's child), for the waits on its
    windows: it runs while /proc has it; then ended() says how it ended."""

    def __init__(self, pid, ended=lambda: 0):
        self.pid = pid
        self._ended = ended

    def poll(self):
        return None if Path(f"/proc/{self.pid}").exists() else self._ended()

    @property
    def returncode(self):
        return self.poll()


_desktop = None


def own_desktop():
    """Gives this process its own X display, session bus, runtime, home, cache and data
    folders, in os.environ, once; they go when the process ends. A display or bus that
    cannot be had raises: the test fails."""
    global _desktop
    if _desktop is not None:
        return
    folder = tempfile.TemporaryDirectory(prefix="velmora-desktop-")
    root = Path(folder.name)
    processes = []

    def stop():
        # SIGTERM: Xvfb then takes its lock and socket in /tmp with it.
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
            process.wait()
        folder.cleanup()
    atexit.register(stop)
    _desktop = stop
    runtime = root / "runtime"
    runtime.mkdir(mode=0o700)
    for name in ("home", "cache", "data"):
        (root / name).mkdir()
    server, display = start_xvfb()
    processes.append(server)
    bus, address = start_session_bus(runtime)
    processes.append(bus)
    for variable in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "DBUS_SESSION_BUS_PID"):
        os.environ.pop(variable, None)
    os.environ.update(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=address,
                      XDG_RUNTIME_DIR=str(runtime), HOME=str(root / "home"),
                      XDG_CACHE_HOME=str(root / "cache"), XDG_DATA_HOME=str(root / "data"))


def binary(variable):
    path = os.environ.get(variable, "")
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError(f"{variable} must name the built program (got {path!r})")
    return path


def artifacts_dir():
    path = Path(os.environ.get("VELMORA_ARTIFACTS") or SOURCE_ROOT / "build" / "artifacts")
    path.mkdir(parents=True, exist_ok=True)
    return path


def wait_for(what, predicate, timeout=TIMEOUT):
    """Polls predicate until it gives a true value, and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL)


def today():
    return time.localtime().tm_mday


# --- X windows, through xdotool ------------------------------------------------------

def xdotool(*args, check=True):
    done = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                          timeout=TIMEOUT)
    if check and done.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(map(str, args))}: {done.stderr.strip()}")
    return done.stdout


def windows_of(pid, pattern, visible=False):
    """Ids of the windows of process pid whose name matches the regular expression (Qt
    sets _NET_WM_PID, so windows of other programs never count)."""
    flags = ["--onlyvisible"] if visible else []
    out = xdotool("search", "--all", *flags, "--pid", pid, "--name", pattern, check=False)
    return [int(w) for w in out.split()]


def window_name(window):
    return xdotool("getwindowname", window).rstrip("\n")


def window_geometry(window):
    """(x, y, width, height) on the screen. There is no window manager on the test
    display, hence no frame: this is the window itself."""
    out = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def screen_size():
    width, height = xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def is_viewable(window):
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True,
                         timeout=TIMEOUT).stdout
    return "IsViewable" in out


def _grab(window, target):
    return subprocess.run(["import", "-window", str(window), target], check=True,
                          capture_output=True, timeout=TIMEOUT).stdout


def screenshot(name, window="root"):
    """Keeps a PNG of a window (default: the whole screen) among the artifacts, taken
    once two grabs in a row show the same pixels, so that keys just typed are drawn."""
    path = artifacts_dir() / name
    pixels = None
    for _ in range(20):
        previous, pixels = pixels, _grab(window, "rgb:-")
        if pixels == previous:
            break
        time.sleep(POLL)
    _grab(window, str(path))
    return path


def focus(window):
    # No window manager, so no activation: the input focus is set directly, and XTEST
    # keys then go to the window's focused widget. A minimised window may have been
    # unmapped by whoever handles minimising; it is mapped again first.
    if not is_viewable(window):
        xdotool("windowmap", "--sync", window)
    xdotool("windowfocus", "--sync", window)


def press_key(window, *keys):
    focus(window)
    xdotool("key", "--clearmodifiers", *keys)


def type_text(window, text):
    focus(window)
    xdotool("type", "--clearmodifiers", "--delay", 40, text)


def click(window, where):
    """Clicks at a point given as fractions of the window's width and height."""
    if not is_viewable(window):
        xdotool("windowmap", "--sync", window)
    _, _, width, height = window_geometry(window)
    x, y = round(width * where[0]), round(height * where[1])
    xdotool("mousemove", "--sync", "--window", window, x, y)
    xdotool("click", 1)


# --- the simulator's log -------------------------------------------------------------

_ESCAPE = re.compile(rb"\\(\\|r|n|x[0-9a-fA-F]{2})")
_CONTROL = {b"\\": b"\\", b"r": b"\r", b"n": b"\n"}


def _unescape(text):
    return _ESCAPE.sub(lambda m: _CONTROL.get(m.group(1)) or bytes([int(m.group(1)[1:], 16)]),
                       text)


class Stream:
    """The bytes of the RX lines of the log, joined in order, with the time of each
    read: ms_at(offset) is the time, in ms since the simulator's start, of the read that
    carried the byte at offset."""

    def __init__(self, records):
        self.data = b"".join(chunk for _, chunk in records)
        self._starts = []
        offset = 0
        for ms, chunk in records:
            self._starts.append((offset, ms))
            offset += len(chunk)

    def ms_at(self, offset):
        if not 0 <= offset < len(self.data):
            raise IndexError(offset)
        ms = None
        for start, t in self._starts:
            if start > offset:
                break
            ms = t
        return ms

    def find(self, text, start=0):
        return self.data.find(text, start)

    def count(self, text):
        return self.data.count(text)


class ModemLog:
    """The simulator's log: rx, what the dialer sent, tx, what the simulator sent, and
    events, the modem's own account of what it did, as (ms, text)."""

    def __init__(self, path):
        rx, tx, self.events = [], [], []
        if path.exists():
            for line in path.read_bytes().split(b"\n"):
                parts = line.split(b" ", 2)
                if len(parts) < 3:
                    continue
                kind, ms, rest = parts[0], int(parts[1]), parts[2]
                if kind == b"RX":
                    rx.append((ms, _unescape(rest)))
                elif kind == b"TX":
                    tx.append((ms, _unescape(rest)))
                elif kind == b"EV":
                    self.events.append((ms, rest.decode(errors="replace")))
        self.rx = Stream(rx)
        self.tx = Stream(tx)

    def event_times(self, text):
        return [ms for ms, event in self.events if event == text]


# --- the session file ----------------------------------------------------------------

def session_keys(path):
    """{(section, key): value} of an INI file, names in lower case since the dialer
    matches them without regard to case; values trimmed; the first of a key wins."""
    keys = {}
    section = ""
    for raw in Path(path).read_text(encoding="latin-1").splitlines():
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and "]" in line:
            section = line[1:line.index("]")].strip().lower()
        elif "=" in line:
            key, value = line.split("=", 1)
            keys.setdefault((section, key.strip().lower()), value.strip())
    return keys


def elapsed_seconds(keys, section):
    """The Hours, Minutes and Seconds of a section as seconds."""
    get = lambda key: int(keys.get((section, key), "0"))
    return get("hours") * 3600 + get("minutes") * 60 + get("seconds")


# --- the serial line -----------------------------------------------------------------

class Line:
    """A descriptor of our own on the simulator's line, to look at what the dialer does
    to it. Opened before the dialer takes the port: TIOCEXCL then refuses further opens
    to anyone but root."""

    def __init__(self, slave):
        self.fd = os.open(slave, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def close(self):
        os.close(self.fd)

    def settings(self):
        return termios.tcgetattr(self.fd)

    def set_settings(self, settings):
        termios.tcsetattr(self.fd, termios.TCSANOW, settings)

    def locked(self):
        """True while a program holds the lock that the dialer takes on its port."""
        try:
            fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return True
        fcntl.flock(self.fd, fcntl.LOCK_UN)
        return False


# --- the test base -------------------------------------------------------------------

class Modem:
    """A running velmora-modemsim: slave is its line's path, log the path of its log."""

    def __init__(self, process, log, slave):
        self.process = process
        self.log = log
        self.slave = slave

    def read_log(self):
        return ModemLog(self.log)


class DialerTest(unittest.TestCase):
    """A temporary directory with its own XDG_CONFIG_HOME for each test, and the
    processes the test starts, all stopped at its end. When a test fails, the dialer's
    output and the simulator's log are printed. The first test of a process gives the
    process its own desktop (own_desktop)."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        own_desktop()

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="velmora-e2e-")
        self.dir = Path(self._tmp.name)
        self.env = dict(os.environ)
        self.env["XDG_CONFIG_HOME"] = str(self.dir / "config")
        # The last session used is kept there; the user's own stays untouched.
        self.env["XDG_STATE_HOME"] = str(self.dir / "state")
        self.env["QT_QPA_PLATFORM"] = "xcb"
        # The UUCP locks of the ports go to the test's own lock folder, whatever the
        # machine's /run/lock lets the user do.
        self.env["VELMORA_LOCK_DIR"] = str(self.dir / "lock")
        # Qt and fontconfig keep caches until exit, which LeakSanitizer would report and
        # turn into a non-zero exit status in the sanitizer build.
        asan = self.env.get("ASAN_OPTIONS", "")
        if "detect_leaks" not in asan:
            self.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        (self.dir / "config").mkdir()
        (self.dir / "lock").mkdir()
        self._outputs = []
        self._preload = None

    def use_line_double(self):
        """Gives the simulator's line modem lines and a CP210x-like rate readback: the
        dialer gets the line double preloaded, and both share its file. Call it before
        start_modem."""
        preload = os.environ.get("VELMORA_LINEDOUBLE_PRELOAD", "")
        if not preload:
            raise RuntimeError("VELMORA_LINEDOUBLE_PRELOAD must name the line double")
        self.env["VELMORA_LINEDOUBLE"] = str(self.dir / "lines")
        self._preload = preload

    def run(self, result=None):
        if result is None:
            return super().run(result)
        failed_before = len(result.failures) + len(result.errors)
        try:
            return super().run(result)
        finally:
            if len(result.failures) + len(result.errors) > failed_before:
                for path in self._outputs:
                    if path.exists():
                        sys.stderr.write(f"----- {path.name}\n"
                                         f"{path.read_text(errors='replace')}\n")
            if hasattr(self, "_tmp"):
                self._tmp.cleanup()

    def _stop(self, process, name):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                sys.stderr.write(f"{name} did not end on SIGTERM; killed\n")

    def start_silent_line(self):
        """COM1 is a pseudo-terminal that nobody answers on: a modem switched off.
        Returns its master's descriptor and the terminal's path."""
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        links = self.dir / "config" / "velmora" / "dosdevices"
        links.mkdir(parents=True, exist_ok=True)
        path = os.ttyname(slave)
        (links / "com1").symlink_to(path)
        return master, path

    def write_file(self, name, text):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="latin-1")
        return path

    def start_modem(self, config_text, com=1, link=None):
        """Starts the simulator as COM<com> (or on a symlink at the path link, as a
        device's name that goes when the simulator ends) and returns once its line is
        there (and its modem lines, with use_line_double)."""
        config = self.write_file("modemsim.ini", config_text)
        log = self.dir / "modemsim.log"
        out = self.dir / "modemsim.out"
        self._outputs += [out, log]
        with open(out, "wb") as stdout:
            process = subprocess.Popen(
                [binary("VELMORA_MODEMSIM"), "--config", config,
                 *(["--link", link] if link else ["--com", str(com)]), "--log", log],
                stdout=stdout, stderr=subprocess.STDOUT, env=self.env)
        self.addCleanup(self._stop, process, "velmora-modemsim")

        def ready():
            if process.poll() is not None:
                raise AssertionError(f"velmora-modemsim ended with {process.returncode}: "
                                     + out.read_text(errors="replace"))
            text = out.read_text(errors="replace")
            return text.split("\n", 1)[0] if "\n" in text else None
        return Modem(process, log, wait_for("the simulator's line", ready))

    def open_line(self, modem):
        line = Line(modem.slave)
        self.addCleanup(line.close)
        return line

    def dialer_output(self):
        """What the dialer has written on standard output and standard error so far."""
        return (self.dir / "dialer.out").read_text(errors="replace")

    def said(self):
        """The dialer's own lines on standard error (Qt may add warnings of its own)."""
        return [line for line in self.dialer_output().splitlines()
                if line.startswith("velmora-dialer:")]

    def start_dialer(self, *args, user=None, cwd=None, file_size_limit=None):
        """The dialer on args, in the test's folder unless cwd says otherwise; user: a pwd
        entry to run it as instead of root, with that user's group alone (and a copy of
        the program that this user can reach); file_size_limit: bytes no file it writes
        may pass (ulimit -f), with SIGXFSZ at its default as a shell leaves it."""
        out = self.dir / "dialer.out"
        if out not in self._outputs:
            self._outputs.append(out)
        program, env, as_user = binary("VELMORA_DIALER"), self.env, {}
        if self._preload:
            env = dict(env, LD_PRELOAD=self._preload)
        if user is not None:
            program, env = self._reachable_for_another_user(program, env)
            as_user = {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []}
        if file_size_limit is not None:
            limit = (file_size_limit, file_size_limit)
            as_user["preexec_fn"] = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, limit)
        with open(out, "ab") as stdout:
            process = subprocess.Popen([program, *map(str, args)],
                                       stdout=stdout, stderr=subprocess.STDOUT,
                                       env=env, cwd=cwd or self.dir, **as_user)
        self.addCleanup(self._stop, process, "velmora-dialer")
        return process

    def _reachable_for_another_user(self, program, env):
        """A copy of the program, and of the sanitizers' suppression files, in a folder of
        the test's own that any user may enter: the build tree may lie in a folder that
        only its owner can enter (a clone in root's home, a home folder of mode 0700).
        Returns the copy's path and env changed to name the copies."""
        folder = self.dir / "for-other-users"
        folder.mkdir(exist_ok=True)
        for path in (self.dir, folder):
            os.chmod(path, 0o755)
        copy = folder / Path(program).name
        if not copy.exists():
            shutil.copy2(program, copy)
        os.chmod(copy, 0o755)
        env = dict(env)
        for variable in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            options = env.get(variable)
            if not options:
                continue
            parts = []
            for option in options.split(":"):
                name, _, value = option.partition("=")
                if name == "suppressions" and value:
                    kept = folder / f"{variable.lower()}-{Path(value).name}"
                    shutil.copyfile(value, kept)
                    os.chmod(kept, 0o644)
                    option = f"suppressions={kept}"
                parts.append(option)
            env[variable] = ":".join(parts)
        return str(copy), env

    def wait(self, what, predicate, timeout=TIMEOUT):
        """wait_for, with a screenshot of the screen when it times out."""
        try:
            return wait_for(what, predicate, timeout)
        except AssertionError:
            self.failure_screenshot()
            raise

    def wait_window(self, process, pattern, visible=False, timeout=TIMEOUT):
        """Id of the first window of the process whose name matches pattern."""
        def found():
            if process.poll() is not None:
                raise AssertionError(f"the dialer ended with {process.returncode} before "
                                     f"a window {pattern!r} appeared")
            ids = windows_of(process.pid, pattern, visible)
            return ids[0] if ids else None
        return self.wait(f"a window named {pattern!r}", found, timeout)

    def wait_gone(self, process, pattern, timeout=TIMEOUT):
        self.wait(f"no visible window {pattern!r}",
                   lambda: not windows_of(process.pid, pattern, visible=True), timeout)

    def start_window_manager(self):
        """openbox on the test's display: it has no taskbar, so a minimised window is
        out of sight with no way back but the dialer's own."""
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self._stop, wm, "openbox")
        self.wait("the window manager", lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
            env=self.env).stdout)

    def window_state(self, window):
        """"iconic" or "normal", as the window manager has it (WM_STATE)."""
        out = subprocess.run(["xprop", "-id", str(window), "WM_STATE"], capture_output=True,
                             text=True, env=self.env).stdout
        return "iconic" if "Iconic" in out else "normal" if "Normal" in out else out.strip()

    def wait_clock(self, window, at_least=1, timeout=TIMEOUT):
        """The call time in the status window's title, in seconds, once it shows at
        least at_least seconds."""
        def shown():
            m = CLOCK_TITLE.match(window_name(window))
            seconds = int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3]) if m else -1
            return seconds if seconds >= at_least else None
        return self.wait(f"a call time of {at_least} s in the title", shown, timeout)

    def hand_over(self, name, session_text, modem_text=BBS_MODEM):
        """The simulator on modem_text and the dialer on session_text, written to name,
        once its call stands and the programs of [Execute] have been started (the trace
        says when): the simulator, the dialer and its status window."""
        trace = self.dir / "trace.log"
        self._outputs.append(trace)
        self.env["VELMORA_TRACE"] = str(trace)
        modem = self.start_modem(modem_text)
        dialer = self.start_dialer(self.write_file(name, session_text))
        window = self.wait_window(dialer, STATUS_WINDOW)
        self.wait("the hand-over", lambda: trace.exists() and
                  "status Executing programs." in trace.read_text(errors="replace"))
        self.wait_clock(window, 1)
        return modem, dialer, window

    def wait_sent(self, modem, text, count=1, timeout=TIMEOUT):
        """The simulator's log, once the dialer has sent text count times."""
        def seen():
            log = modem.read_log()
            return log if log.rx.count(text) >= count else None
        return self.wait(f"{text!r} sent {count} time(s)", seen, timeout)

    def wait_event(self, modem, text, count=1, timeout=TIMEOUT):
        """The simulator's log, once it has logged the event text count times."""
        def seen():
            log = modem.read_log()
            return log if len(log.event_times(text)) >= count else None
        return self.wait(f"the event {text!r} {count} time(s)", seen, timeout)

    def wait_exit(self, process, timeout=TIMEOUT):
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.failure_screenshot()
            raise AssertionError(f"the dialer did not end within {timeout:.0f} s")

    def failure_screenshot(self):
        try:
            screenshot(f"failed-{self.id()}.png")
        except Exception:   # a missing screenshot must not hide the failure itself
            pass

    def quit(self, window, by="key"):
        """Presses "&Quit". It is the only control that takes the focus, so space on the
        focused status window presses it, also while the window is minimised; by="mouse"
        clicks it instead."""
        if by == "mouse":
            click(window, QUIT_BUTTON)
        else:
            press_key(window, "space")

    def assert_hangup(self, log, start, last=True):
        """A connected call's hang-up at the first "+++" at or after offset start of
        what the dialer sent: the escape without line end, the hang-up command after the
        pause of seven ticks, then the closing line (and, if last, nothing after it).
        Returns the offset after it and the times of the three in ms."""
        rx = log.rx
        escape = rx.find(b"+++", start)
        self.assertGreaterEqual(escape, 0, f"no escape after {rx.data[:start]!r}")
        sequence = b"+++" b"ATH\r\n" b"+++ATH\r\n"
        end = escape + len(sequence)
        self.assertEqual(rx.data[escape:] if last else rx.data[escape:end], sequence)
        times = rx.ms_at(escape), rx.ms_at(escape + 3), rx.ms_at(escape + 8)
        # 3.5 s, with room for a loaded machine's late timers.
        self.assertTrue(3000 <= times[1] - times[0] <= 5000,
                        f"escape at {times[0]} ms, hang-up command at {times[1]} ms")
        self.assertLessEqual(times[2] - times[1], 1500, "the close came late")
        return end, times
