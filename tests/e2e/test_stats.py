"""Call statistics: two connected calls in a row are counted and timed in the session
file, and the running call time is shown in the window title; a close that finds the
file locked waits for it with the window there, and one that cannot write says so."""

import fcntl
import os
import time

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

    def test_close_waits_for_a_lock_that_is_let_go(self):
        # Before, the close waited 5 s with the window frozen and then lost the call.
        modem = self.start_modem(MODEM)
        session = self.write_file("stats.ini", SESSION)
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_clock(window, 1)
        holder = os.open(session, os.O_RDONLY)   # another program's lock on the file
        try:
            fcntl.flock(holder, fcntl.LOCK_EX)
            self.quit(window)
            self.wait_sent(modem, b"+++ATH\r\n")   # hung up at the close
            time.sleep(2)
            self.assertIsNone(dialer.poll())
            self.assertTrue(harness.windows_of(dialer.pid, harness.STATUS_WINDOW, visible=True))
            harness.screenshot("stats-waiting-for-the-lock.png", window)
        finally:
            os.close(holder)
        self.assertEqual(self.wait_exit(dialer), 0)
        keys = harness.session_keys(session)
        self.assertEqual(keys.get(("total", "calls")), "1")
        self.assertEqual(self.said(), [])

    def test_utf16_file_is_refused_once_and_the_close_says_so(self):
        # Before, the refused file stayed locked by the dialer itself: the window came
        # after 5 s, the close took 5.5 s more, and the refusal was said twice.
        self.start_modem(MODEM)
        session = self.dir / "utf16.ini"
        session.write_bytes(SESSION.replace("\n", "\r\n").encode("utf-16"))
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.quit(window)   # the user's close shows the box; a signal's does not
        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        harness.screenshot("stats-not-saved.png", box)
        harness.press_key(box, "Return")
        self.assertEqual(self.wait_exit(dialer), 1)
        said = self.said()
        self.assertEqual(len(said), 2, said)
        self.assertIn(f"{session} is UTF-16 text", said[0])
        self.assertEqual(said[1], f"velmora-dialer: The call statistics could not be saved to "
                                  f"{session}: it is UTF-16 text, which this program cannot "
                                  f"write")

    def test_close_past_the_file_size_limit_says_so(self):
        # Before, SIGXFSZ killed the dialer at its first write: no window, no hang-up, the
        # call unsaved and no word. A padded file, so that the limit leaves the output room.
        self.start_modem(MODEM)
        text = SESSION + "".join(f"; padding {i:05}\n" for i in range(1000))
        session = self.write_file("limited.ini", text)
        size = session.stat().st_size
        dialer = self.start_dialer(session, file_size_limit=size)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.quit(window)   # the user's close shows the box
        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        harness.press_key(box, "Return")
        self.assertEqual(self.wait_exit(dialer), 1)
        self.assertEqual(self.said(), [f"velmora-dialer: The call statistics could not be "
                                       f"saved to {session}: File too large"])
        self.assertEqual(session.read_text(), text)   # the old file whole


if __name__ == "__main__":
    harness.main()
