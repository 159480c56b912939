"""Another program holding the session file's lock during a call: the window goes on
answering, the settings are read as the file stands, and the close saves the call once
the lock is let go."""

import fcntl
import os
import sys
import time

import harness
from harness import DialerTest

# The host refuses every password, so the login script goes round for as long as the call
# stands, reading its keys from the file at every step.
MODEM = harness.LOGIN_MODEM

SESSION = harness.SESSION + """\
[Host]
Name=Session lock test host
Phone=555-1234
[Login]
Expect0=login:
Respond0=guest
Expect1=Password:
Respond1=wrong
Expect2=Welcome
Wrong1=incorrect
"""

EPISODES = 3
HELD = 3.0        # seconds each episode holds the lock, more than a call's read ever waits
LONGEST_GAP = 2.0   # the clock ticks every second; a read that waits for the lock stops it


class SessionLockTest(DialerTest):
    def clock_changes(self, window, seconds):
        """The times at which the window's title changed over the next seconds."""
        changes, last = [], harness.window_name(window)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            name = harness.window_name(window)
            if name != last:
                changes.append(time.monotonic())
                last = name
            time.sleep(harness.POLL)
        return changes

    def test_a_lock_held_during_the_call_leaves_the_window_answering(self):
        # Before, the first read of each episode waited for the holder up to 5 s with the
        # window frozen (the title's clock stood still as long), once per episode.
        modem = self.start_modem(MODEM)
        session = self.write_file("sessionlock.ini", SESSION)
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_clock(window, 1)
        self.wait_sent(modem, b"wrong\r", count=1)   # the script goes round

        gaps, answers = [], []
        for episode in range(EPISODES):
            answered = modem.read_log().rx.count(b"guest\r")
            started = time.monotonic()
            holder = os.open(session, os.O_RDONLY)   # another program's lock on the file
            try:
                fcntl.flock(holder, fcntl.LOCK_EX)
                changes = self.clock_changes(window, HELD)
                if episode == 0:
                    harness.screenshot("sessionlock-held.png", window)
            finally:
                os.close(holder)
            times = [started] + changes + [time.monotonic()]
            gaps.append(max(b - a for a, b in zip(times, times[1:])))
            answers.append(modem.read_log().rx.count(b"guest\r") - answered)
            time.sleep(0.5)
        print("longest stop of the window's clock in each lock episode: "
              + ", ".join(f"{gap:.2f} s" for gap in gaps), file=sys.stderr)
        self.assertLess(max(gaps), LONGEST_GAP, gaps)
        # Read as the file stands: the script's answers from the file went on.
        self.assertTrue(all(answers), answers)

        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertEqual(harness.session_keys(session).get(("total", "calls")), "1")


if __name__ == "__main__":
    harness.main()
