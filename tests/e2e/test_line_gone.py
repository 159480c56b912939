"""A line that dies mid-call: the simulator killed while the login script waits, so that
the far side of its pseudo-terminal closes. The dialer ends the call as a failed hang-up
at once: a box and standard error say why, the status reads "Hang up failed!", and the
run ends with status 1; the call clock runs on to the close, which nothing else stops.
Before, the status stayed "Running script - step 2", the login step's 60 s note blamed
the host's text; and then for a while the clock stopped at the loss, so that the
statistics lost the time up to the close."""

import re
import signal

import harness
from harness import DialerTest

SESSION = harness.SESSION + """\
[Host]
Name=Line gone host
Phone=555-1234
[Login]
Expect0=login:
Respond0=guest
; The host asks for a password instead: step 2 waits with the port open.
Expect1=Passphrase:
Respond1=secret
"""


class LineGoneTest(DialerTest):
    def test_a_line_that_dies_mid_call_ends_the_call(self):
        trace = self.dir / "trace.log"
        self.env["VELMORA_TRACE"] = str(trace)
        modem = self.start_modem(harness.LOGIN_MODEM)
        session = self.write_file("gone.ini", SESSION)
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait("the login's step 2",
                  lambda: "status Running script - step 2" in trace.read_text())
        at_death = self.wait_clock(window, at_least=2)
        modem.process.send_signal(signal.SIGKILL)
        modem.process.wait()

        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True, timeout=5)
        harness.screenshot("line-gone.png", box)
        shown = harness.CLOCK_TITLE.match(harness.window_name(window))
        noticed_at = int(shown[2]) * 60 + int(shown[3])
        self.assertLessEqual(noticed_at - at_death, 1, "the loss was noticed late")
        harness.press_key(box, "Return")
        self.wait("the status Hang up failed!",
                  lambda: "status Hang up failed!" in trace.read_text())
        # The clock goes on: the title counts past the moment of the loss.
        later = self.wait_clock(window, at_least=noticed_at + 2)

        dialer.terminate()   # the close, as the window manager asks it
        self.assertEqual(self.wait_exit(dialer), 1)
        keys = harness.session_keys(session)
        self.assertGreaterEqual(harness.elapsed_seconds(keys, "total"), later)
        self.assertEqual(keys.get(("total", "calls")), "1")
        said = self.dialer_output()
        went = re.search(rf"velmora-dialer: The line on COM1 \({re.escape(modem.slave)}\) went "
                         r"away after 00:(\d\d):(\d\d) of the call: the device reported a "
                         r"hang-up\.", said)
        self.assertIsNotNone(went, said)
        self.assertIn(int(went[1]) * 60 + int(went[2]), (at_death, at_death + 1))
        self.assertNotIn("has waited", said)
        # Said once, by the box: no note of the device's going follows it.
        self.assertNotIn(f"velmora-dialer: the modem on COM1 ({modem.slave}) has gone: "
                         "unplugged?\n", said)


if __name__ == "__main__":
    harness.main()
