"""Another program on the dialer's port, as the user meets it: minicom's UUCP lock of a
device in a folder of /dev (LCK..pts_4 for /dev/pts/4, where pppd and cu write LCK..4)
keeps the dialer off the port, the dialer takes both names itself, and a port that
picocom holds with its flock() is refused with picocom named, as velmora-check names it."""

import os
import pty
import subprocess
from pathlib import Path

import harness
from harness import DialerTest

SESSION = harness.SESSION + """\
[Host]
Name=Holder test host
Phone=5551234
"""


def fhs(pid):
    """A lock's text as minicom writes it: the pid in ten characters, newline."""
    return f"{pid:10d}\n"


class HoldersTest(DialerTest):
    def lock_names(self, modem):
        """The two lock files of the simulator's line, /dev/pts/N: LCK..N and LCK..pts_N."""
        below_dev = Path(modem.slave).relative_to("/dev")
        return (self.dir / "lock" / f"LCK..{below_dev.name}",
                self.dir / "lock" / f"LCK..{str(below_dev).replace('/', '_')}")

    def refused(self, dialer, screenshot):
        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        self.assertEqual(harness.windows_of(dialer.pid, harness.STATUS_WINDOW), [])
        harness.screenshot(screenshot, box)
        harness.press_key(box, "Return")
        self.assertEqual(self.wait_exit(dialer), 1)
        return self.dialer_output()

    def test_minicoms_lock_name_keeps_the_port_closed_and_both_names_are_taken(self):
        modem = self.start_modem(harness.BBS_MODEM)
        by_last, by_path = self.lock_names(modem)
        self.assertTrue(by_path.name.startswith("LCK..pts_"), by_path)
        session = self.write_file("holders.ini", SESSION)

        # minicom on the line: before, the dialer looked at LCK..N only and talked to
        # the modem at the same time.
        minicom = subprocess.Popen(["sleep", "60"])
        self.addCleanup(minicom.kill)
        by_path.write_text(fhs(minicom.pid))
        said = self.refused(self.start_dialer(session), "trouble-reason-minicom-lock.png")
        self.assertIn(f"velmora-dialer: COM1 ({modem.slave}): in use by sleep (process "
                      f"{minicom.pid}, lock {by_path}) — end that program or wait until it "
                      "has finished", said)
        self.assertEqual(by_path.read_text(), fhs(minicom.pid), "another's lock stays")
        self.assertFalse(by_last.exists(), "all or none")
        self.assertEqual(modem.read_log().rx.data, b"", "the port was not even opened")

        # Once minicom has gone, the dialer holds the port under both names, so that
        # minicom and cu alike see it taken, and gives both back at the end.
        minicom.kill()
        minicom.wait()
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_sent(modem, b"ATDT5551234\r\n")
        for lock in (by_last, by_path):
            with self.subTest(lock=lock.name):
                self.assertEqual(lock.read_text(), fhs(dialer.pid))
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertEqual(sorted(p.name for p in (self.dir / "lock").iterdir()), [])

    def test_a_port_picocom_holds_names_picocom(self):
        modem = self.start_modem(harness.MODEM)
        # picocom wants a terminal of its own, and locks the port with flock(). A signal
        # makes it end its whole process group, so it gets a session of its own.
        master, terminal = pty.openpty()
        self.addCleanup(os.close, master)
        picocom = subprocess.Popen(["picocom", "--quiet", "--noreset", modem.slave],
                                   stdin=terminal, stdout=terminal, stderr=terminal,
                                   env=self.env, start_new_session=True)
        os.close(terminal)
        self.addCleanup(self._stop, picocom, "picocom")
        line = self.open_line(modem)
        self.wait("picocom's flock", line.locked)
        said = self.refused(self.start_dialer(self.write_file("busy.ini", SESSION)),
                            "trouble-reason-picocom.png")
        self.assertIn(f"velmora-dialer: COM1 ({modem.slave}): Device or resource busy — held "
                      f"by picocom (pid {picocom.pid})", said)


if __name__ == "__main__":
    harness.main()
