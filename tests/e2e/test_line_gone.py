"""A line that dies mid-call: the simulator killed while the login script waits, so that
the far side of its pseudo-terminal closes. The dialer ends the call as a failed hang-up
at once: the call time stops, a box and standard error say why, the status reads "Hang
up failed!", and the run ends with status 1. Before, the status stayed "Running script -
step 2", the clock ran on, the login step's 60 s note blamed the host's text, and the
close saved the call time up to the close."""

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
        stopped_at = int(shown[2]) * 60 + int(shown[3])
        self.assertLessEqual(stopped_at - at_death, 1, "the clock ran on after the line died")
        harness.press_key(box, "Return")
        self.wait("the status Hang up failed!",
                  lambda: "status Hang up failed!" in trace.read_text())
        # The clock has stopped: the title keeps its time.
        self.assertRaises(AssertionError, harness.wait_for, "the clock to go on",
                          lambda: harness.window_name(window) != f"Velmora Dialer 00:"
                          f"{stopped_at // 60:02}:{stopped_at % 60:02}", timeout=2.5)

        dialer.terminate()   # the close, as the window manager asks it
        self.assertEqual(self.wait_exit(dialer), 1)
        keys = harness.session_keys(session)
        self.assertEqual(harness.elapsed_seconds(keys, "total"), stopped_at)
        self.assertEqual(keys.get(("total", "calls")), "1")
        said = self.dialer_output()
        self.assertIn(f"velmora-dialer: The line on COM1 ({modem.slave}) went away after "
                      f"00:{stopped_at // 60:02}:{stopped_at % 60:02} of the call: the device "
                      f"reported a hang-up.", said)
        self.assertNotIn("has waited", said)


if __name__ == "__main__":
    harness.main()
