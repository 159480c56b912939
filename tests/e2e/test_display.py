"""The display going away: when the X server dies under a standing call, the toolkit ends
the dialer with status 1, and before it does the close's bookkeeping still runs: the
call's statistics are written and the device hang-up line is sent. The window's position
is not written, as there is no window left to ask.

Each case kills an X server, so each brings a second Xvfb of its own (harness.start_xvfb)
for the dialer, beside the display the harness gives every test."""

import os
import signal
from pathlib import Path

import harness
from harness import DialerTest

MODEM = harness.BBS_MODEM + """\
Prompt0="Password: "
Expect0=secret
Welcome="Welcome to Test BBS\\r\\n"
"""

SESSION = harness.SESSION + """\
[Host]
Name=Display test host
Phone=555-1234
"""

# The port is held while the login script runs: a text that never comes keeps it waiting.
WAITING = SESSION + """\
[Login]
Expect0=Never sent
"""

# No Respond0: the prompt asks for the password and stays open.
PROMPTING = SESSION + """\
[Login]
Expect0=Password:
"""


def socket_of(display):
    return Path("/tmp/.X11-unix/X" + display.lstrip(":"))


def socket_id(display):
    try:
        st = socket_of(display).stat()
        return (st.st_dev, st.st_ino)
    except OSError:
        return None


def remove_leftovers(display, made):
    """A server killed outright leaves its socket behind. Only the socket this test's
    server made is removed: by then another server may have taken the number."""
    if made is not None and socket_id(display) == made:
        try:
            socket_of(display).unlink()
        except OSError:
            pass


class DisplayLossTest(DialerTest):
    def setUp(self):
        super().setUp()
        self.server, self.display = harness.start_xvfb("1024x768x24")
        self.socket = socket_id(self.display)
        display = self.display
        self.addCleanup(self._stop_server)
        # The harness's xdotool calls go to the display of this process's environment.
        os.environ["DISPLAY"] = self.env["DISPLAY"] = display

    def _stop_server(self):
        if self.server.poll() is None:
            self.server.kill()
        self.server.wait()
        remove_leftovers(self.display, self.socket)

    def lose_display(self, dialer):
        self.server.send_signal(signal.SIGKILL)
        self.server.wait()
        return self.wait_exit(dialer)

    def assert_bookkeeping(self, session, modem, counted_at_least):
        keys = harness.session_keys(session)
        self.assertEqual(keys.get(("month", "calls")), "1")
        self.assertEqual(keys.get(("total", "calls")), "1")
        self.assertGreaterEqual(harness.elapsed_seconds(keys, "total"), counted_at_least)
        self.assertNotIn(("window", "xposition"), keys)
        self.assertNotIn(("window", "yposition"), keys)
        # Only the device hang-up line: the hang-up state's dialogue never ran.
        rx = self.wait_sent(modem, b"+++ATH\r\n").rx
        self.assertTrue(rx.data.endswith(b"+++ATH\r\n"), rx.data[-40:])
        self.assertEqual(rx.count(b"+++"), 1)

    def test_standing_call_is_counted_and_hung_up(self):
        modem = self.start_modem(MODEM)
        session = self.write_file("waiting.ini", WAITING)
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        shown = self.wait_clock(window, 2)
        self.assertEqual(self.lose_display(dialer), 1)
        self.assert_bookkeeping(session, modem, shown)
        self.assertIn("X11 connection broke", (self.dir / "dialer.out").read_text())

    def test_open_prompt_ends_with_the_program(self):
        modem = self.start_modem(MODEM)
        session = self.write_file("prompting.ini", PROMPTING)
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        shown = self.wait_clock(window, 1)
        self.assertEqual(self.lose_display(dialer), 1)
        self.assert_bookkeeping(session, modem, shown)


if __name__ == "__main__":
    harness.main()
