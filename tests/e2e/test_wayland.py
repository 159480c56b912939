"""The dialer as a native Wayland client (QT_QPA_PLATFORM=wayland), under weston's
headless compositor on a private socket. A Wayland client can neither place its window
nor learn where it is: the close keeps the position remembered in the session file as
it was. When the compositor goes away under a standing call, the close's bookkeeping
still runs, as when an X server goes away: the statistics are written, the device
hang-up line is sent, and the dialer ends with status 1.

The bus's Show brings the minimised window back there too (mapped afresh: a Wayland
client cannot undo its minimising), as the compositor's screenshots show, and its Quit
hangs up as the window's button does.

No X display is used; the dialer is ended with SIGTERM, by killing the compositor, or
with the bus's Quit. weston runs with its pixman renderer and --debug, so that its
screenshooter can take what it shows."""

import glob
import shutil
import signal
import socket
import subprocess
import time

import desktop_bus
import harness
from harness import DialerTest

MODEM = harness.BBS_MODEM + """\
Prompt0="Password: "
Expect0=secret
"""

CALLING = harness.SESSION + """\
[Host]
Name=Wayland test host
Phone=555-1234
[Login]
"""

# The login script waits for a text that never comes, so the call stands.
SESSION = CALLING + "Expect0=Never sent\n"

WINDOW = """\
[Window]
XPosition=100
YPosition=120
"""
PLACED = SESSION + WINDOW

# No Respond0: the prompt asks for the password and stays open.
PROMPTING = CALLING + "Expect0=Password:\n" + WINDOW


# The login with fixed answers, then the hand-over: the call stands with the window
# minimised.
HANDED_OVER = CALLING + """\
Expect0=Password:
Respond0=secret
[Execute]
Program0=sleep 60
"""


def wayland_plugin():
    return any(glob.glob(pattern) for pattern in (
        "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so",
        "/usr/lib/qt6/plugins/platforms/libqwayland-*.so"))


def answers(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        try:
            s.connect(str(path))
            return True
        except OSError:
            return False


class WaylandDesktop(DialerTest):
    """A test's own weston, and no X display: the programs are native Wayland clients."""

    def setUp(self):
        super().setUp()
        self.assertTrue(shutil.which("weston") and wayland_plugin(),
                        "weston or Qt's Wayland plugin missing (scripts/setup.sh installs both)")
        self.runtime = self.dir / "runtime"
        self.runtime.mkdir(mode=0o700)
        for variable in ("DISPLAY", "WAYLAND_SOCKET"):
            self.env.pop(variable, None)
        self.env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY="velmora-test",
                        XDG_RUNTIME_DIR=str(self.runtime))
        # Under the sanitizers, the whole stack of each allocation: Mesa's EGL set-up, which
        # Qt's Wayland plugin runs, goes through a driver that is unloaded before the leak
        # check, and the short stacks of the fast unwinder then name no library that the
        # suppressions (tests/lsan.supp) could match.
        if "ASAN_OPTIONS" in self.env:
            self.env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        self.compositor = None
        self.addCleanup(self._stop_compositor)
        self.start_compositor()

    def start_compositor(self):
        """weston on the socket of WAYLAND_DISPLAY, once it takes clients. A socket left
        by a killed one is taken over: weston removes it with its lock."""
        self._stop_compositor()
        with open(self.dir / "weston.out", "ab") as log:
            self.compositor = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--no-config", "--idle-time=0",
                 "--debug", "--use-pixman",
                 f"--socket={self.env['WAYLAND_DISPLAY']}"],
                stdout=log, stderr=subprocess.STDOUT, env=self.env)
        if self.dir / "weston.out" not in self._outputs:
            self._outputs.append(self.dir / "weston.out")
        socket_path = self.runtime / self.env["WAYLAND_DISPLAY"]
        self.wait("the compositor's socket",
                  lambda: self.compositor.poll() is None and answers(socket_path))

    def _stop_compositor(self):
        if self.compositor is None:
            return
        if self.compositor.poll() is None:
            self.compositor.terminate()
            try:
                self.compositor.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.compositor.kill()
        self.compositor.wait()

    def failure_screenshot(self):
        pass   # no X display to take one of

    def compositor_screenshot(self, name):
        """What the compositor shows, as a PNG among the artifacts (weston's screenshooter,
        which --debug allows)."""
        folder = self.dir / "shots"
        folder.mkdir(exist_ok=True)
        for old in folder.glob("*.png"):
            old.unlink()
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env, check=True,
                       capture_output=True, timeout=harness.TIMEOUT)
        shot = next(folder.glob("*.png"))
        kept = harness.artifacts_dir() / name
        shutil.copyfile(shot, kept)
        return kept.read_bytes()


class WaylandTest(WaylandDesktop):
    def standing_call(self, text):
        modem = self.start_modem(MODEM)
        session = self.write_file("wayland.ini", text)
        trace = self.dir / "trace.log"
        trace.unlink(missing_ok=True)
        self.env["VELMORA_TRACE"] = str(trace)
        dialer = self.start_dialer(session)
        self.wait("the call", lambda: dialer.poll() is None and
                  modem.read_log().event_times("online"))
        # The host's prompt has come, so a script that asks has its prompt open.
        self.wait("the host's prompt", lambda: trace.exists() and
                  "Password: " in trace.read_text(errors="replace"))
        # Two ticks of the call clock, so that the call has time to count.
        time.sleep(2.2)
        self.assertIsNone(dialer.poll(), "the dialer ended during the call")
        return modem, session, dialer

    def assert_counted_and_hung_up(self, session, modem):
        keys = harness.session_keys(session)
        self.assertEqual(keys.get(("month", "calls")), "1")
        self.assertEqual(keys.get(("total", "calls")), "1")
        self.assertGreaterEqual(harness.elapsed_seconds(keys, "total"), 1)
        rx = self.wait_sent(modem, b"+++ATH\r\n").rx
        self.assertTrue(rx.data.endswith(b"+++ATH\r\n"), rx.data[-40:])
        return keys

    def test_close_keeps_the_remembered_position(self):
        # Qt reports the window at (-3, -30) there, its decoration's corner: that was
        # written back before.
        for name, text, position in [
            ("remembered", PLACED, ("100", "120")),
            ("none yet", SESSION, ("0", "0")),
        ]:
            with self.subTest(session=name):
                modem, session, dialer = self.standing_call(text)
                dialer.send_signal(signal.SIGTERM)
                self.wait_exit(dialer)
                keys = self.assert_counted_and_hung_up(session, modem)
                self.assertEqual((keys.get(("window", "xposition")),
                                  keys.get(("window", "yposition"))), position)
                self._stop(modem.process, "velmora-modemsim")

    def test_compositor_gone_counts_the_call_and_hangs_up(self):
        for name, text in [("waiting in the script", PLACED), ("prompt open", PROMPTING)]:
            with self.subTest(case=name):
                if self.compositor.poll() is not None:
                    self.start_compositor()
                modem, session, dialer = self.standing_call(text)
                self.compositor.send_signal(signal.SIGKILL)
                self.compositor.wait()
                self.assertEqual(self.wait_exit(dialer), 1)
                keys = self.assert_counted_and_hung_up(session, modem)
                # Only the device hang-up line: the hang-up state's dialogue never ran.
                self.assertEqual(modem.read_log().rx.count(b"+++"), 1)
                self.assertEqual((keys.get(("window", "xposition")),
                                  keys.get(("window", "yposition"))), ("100", "120"))
                out = self.dir / "dialer.out"
                said = out.read_text(errors="replace")
                self.assertEqual(said.count("The Wayland connection"), 1, said)
                out.unlink()
                self._stop(modem.process, "velmora-modemsim")


    def test_show_and_hang_up_over_the_bus(self):
        modem = self.start_modem(MODEM)
        dialer = self.start_dialer(self.write_file("wayland.ini", HANDED_OVER))
        client = desktop_bus.CallClient(self)
        client.wait_offered(dialer, "the hand-over", lambda v: v["State"] == "programs")
        time.sleep(1)
        minimised = self.compositor_screenshot("wayland-call-minimised.png")
        self.assertEqual(client.command(dialer, "Show"), "ok")
        time.sleep(1)
        shown = self.compositor_screenshot("wayland-call-shown.png")
        self.assertNotEqual(minimised, shown, "Show changed nothing on the screen")
        start = len(modem.read_log().rx.data)
        self.assertEqual(client.command(dialer, "Quit"), "ok")
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_hangup(self.wait_sent(modem, b"+++ATH\r\n"), start)


if __name__ == "__main__":
    harness.main()
