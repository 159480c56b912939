"""Call statistics: two connected calls in a row are counted and timed in the session
file, and the running call time is shown in the window title."""

import harness
from harness import DialerTest

# The slow connect leaves the title without a clock long enough to be seen.
MODEM = harness.MODEM + """\
[Dial]
ConnectDelay=1000
Number0=5551234
Result0=CONNECT 33600
"""

SESSION = harness.SESSION + """\
[Host]
Name=Stats test host
Phone=555-1234
"""


class StatsTest(DialerTest):
    def call(self, session):
        """One call: waits until the title shows the call time, then quits."""
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.assertEqual(harness.window_name(window), "Velmora Dialer ")   # not connected yet
        shown = self.wait_clock(window, 2)
        # The clock runs on while the call stands.
        self.wait_clock(window, shown + 2)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

    def test_two_calls_are_counted_and_timed(self):
        modem = self.start_modem(MODEM)
        session = self.write_file("stats.ini", SESSION)
        self.call(session)
        self.call(session)

        keys = harness.session_keys(session)
        self.assertEqual(keys.get(("month", "calls")), "2")
        self.assertEqual(keys.get(("total", "calls")), "2")
        counted = harness.elapsed_seconds(keys, "total")
        self.assertEqual(harness.elapsed_seconds(keys, "month"), counted)

        # Measured at the simulator: from its going online to the closing line of each
        # call. The dialer's clock starts on the tick after CONNECT (up to 0.5 s later)
        # and counts whole seconds, so it may show up to about 1.5 s less per call; a
        # late timer may cost it a little more, never add.
        log = modem.read_log()
        online = log.event_times("online")
        self.assertEqual(len(online), 2)
        closes, start = [], 0
        for _ in online:
            start, (_, _, close) = self.assert_hangup(log, start, last=len(closes) == 1)
            closes.append(close)
        measured = sum(close - on for on, close in zip(online, closes)) / 1000
        self.assertTrue(measured - 2 * 2.0 <= counted <= measured + 0.5,
                        f"counted {counted} s, measured {measured:.1f} s for both calls")


if __name__ == "__main__":
    harness.main()
