"""The dialer as a native Wayland client (QT_QPA_PLATFORM=wayland), under weston's
headless compositor on a private socket. A Wayland client can neither place its window
nor learn where it is: the close keeps the position remembered in the session file as
it was. When the compositor goes away under a standing call, the close's bookkeeping
still runs, as when an X server goes away: the statistics are written, the device
hang-up line is sent, and the dialer ends with status 1.

No X display is used; the dialer is ended with SIGTERM, or by killing the compositor."""

import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

import harness
from harness import DialerTest

MODEM = harness.BBS_MODEM + """\
Prompt0="login: "
Expect0=guest
"""

# The login script waits for a text that never comes, so the call stands.
SESSION = harness.SESSION + """\
[Host]
Name=Wayland test host
Phone=555-1234
[Login]
Expect0=Never sent
"""

PLACED = SESSION + """\
[Window]
XPosition=100
YPosition=120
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


class WaylandTest(DialerTest):
    def setUp(self):
        super().setUp()
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        name = "velmora-test"
        log = open(self.dir / "weston.out", "wb")
        self.addCleanup(log.close)
        self._outputs.append(self.dir / "weston.out")
        self.compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--no-config", "--idle-time=0",
             f"--socket={name}"],
            stdout=log, stderr=subprocess.STDOUT,
            env=dict(self.env, XDG_RUNTIME_DIR=str(runtime)))
        self.addCleanup(self._stop_compositor)
        self.wait("the compositor's socket",
                  lambda: self.compositor.poll() is None and answers(runtime / name))
        for variable in ("DISPLAY", "WAYLAND_SOCKET"):
            self.env.pop(variable, None)
        self.env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=name,
                        XDG_RUNTIME_DIR=str(runtime))

    def _stop_compositor(self):
        if self.compositor.poll() is None:
            self.compositor.terminate()
            try:
                self.compositor.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.compositor.kill()
        self.compositor.wait()

    def failure_screenshot(self):
        pass   # no X display to take one of

    def standing_call(self, text):
        modem = self.start_modem(MODEM)
        session = self.write_file("wayland.ini", text)
        dialer = self.start_dialer(session)
        self.wait("the call", lambda: dialer.poll() is None and
                  modem.read_log().event_times("online"))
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
        modem, session, dialer = self.standing_call(PLACED)
        self.compositor.send_signal(signal.SIGKILL)
        self.compositor.wait()
        self.assertEqual(self.wait_exit(dialer), 1)
        keys = self.assert_counted_and_hung_up(session, modem)
        # Only the device hang-up line: the hang-up state's dialogue never ran.
        self.assertEqual(modem.read_log().rx.count(b"+++"), 1)
        self.assertEqual((keys.get(("window", "xposition")),
                          keys.get(("window", "yposition"))), ("100", "120"))
        said = (self.dir / "dialer.out").read_text(errors="replace")
        self.assertEqual(said.count("The Wayland connection"), 1, said)


if __name__ == "__main__":
    if shutil.which("weston") is None or not wayland_plugin():
        print("weston or Qt's Wayland plugin missing (scripts/setup.sh installs both): "
              "Wayland tests skipped", file=sys.stderr)
        sys.exit(harness.SKIP_CODE)
    unittest.main(verbosity=2)
