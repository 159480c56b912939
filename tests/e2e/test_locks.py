"""The UUCP locks of the other serial programs (wvdial, minicom, cu, pppd's "lock"): a
live one keeps the dialer off the port, and the dialer's own lock is given back before
the programs of [Execute] start and taken again for the hang-up."""

import os
import subprocess
from pathlib import Path

import harness
from harness import DialerTest

SESSION = harness.SESSION + """\
[Host]
Name=Lock test host
Phone=5551234
[Login]
Expect0=
[Execute]
Program0=sh -c 'ls -A "{locks}" > "{listing}"'
"""


def fhs(pid):
    """A lock's text as the other programs write it: the pid in ten characters, newline."""
    return f"{pid:10d}\n"


class LocksTest(DialerTest):
    def lock_file(self, modem):
        return self.dir / "lock" / ("LCK.." + Path(modem.slave).name)

    def test_a_live_lock_of_another_program_keeps_the_port_closed(self):
        modem = self.start_modem(harness.BBS_MODEM)
        holder = subprocess.Popen(["sleep", "60"])
        self.addCleanup(holder.kill)
        lock = self.lock_file(modem)
        lock.write_text(fhs(holder.pid))
        dialer = self.start_dialer(self.write_file("locks.ini", SESSION.format(
            locks=self.dir / "lock", listing=self.dir / "listing")))
        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        self.assertEqual(harness.windows_of(dialer.pid, harness.STATUS_WINDOW), [])
        # The box shows the lock's holder below its text, for people to look at.
        harness.screenshot("trouble-reason-uucp-lock.png", box)
        harness.press_key(box, "Return")
        self.assertEqual(self.wait_exit(dialer), 1, "a Trouble box that ends the run")
        said = self.dialer_output()
        self.assertIn(f": in use by sleep (process {holder.pid}, lock {lock})", said)
        self.assertEqual(lock.read_text(), fhs(holder.pid), "another's lock stays")
        self.assertEqual(modem.read_log().rx.data, b"", "the port was not even opened")

    def test_the_own_lock_is_given_back_for_the_programs_and_taken_for_the_hangup(self):
        modem = self.start_modem(harness.BBS_MODEM)
        lock = self.lock_file(modem)
        # A stale lock, whose process is gone, is removed.
        gone = subprocess.Popen(["true"])
        gone.wait()
        lock.write_text(fhs(gone.pid))
        listing = self.dir / "listing"
        dialer = self.start_dialer(self.write_file("locks.ini", SESSION.format(
            locks=self.dir / "lock", listing=listing)))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_sent(modem, b"ATDT5551234\r\n")
        self.assertEqual(lock.read_text(), fhs(dialer.pid))

        self.wait("the program of [Execute]", lambda: listing.exists() and
                  listing.stat().st_size == 0 and not lock.exists())
        self.quit(window)
        # The hang-up opens the port again: the lock is the dialer's again until the end.
        self.wait_sent(modem, b"+++")
        self.assertEqual(lock.read_text(), fhs(dialer.pid))
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertFalse(lock.exists())


if __name__ == "__main__":
    harness.main()
