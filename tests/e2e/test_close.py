"""The close after the hand-over, and a close that a signal asks for. Once the login
script has ended, the port is the programs' of [Execute]; at the close the dialer hangs
the call up as Quit does when nothing holds the line any more, and leaves it to the
program that does (by a lock, or simply by having the line open), naming it on standard
error. A signal's close never waits for a box:
what could not be saved is said on standard error, and the run ends with status 1."""

import fcntl
import os
import signal
import subprocess
import time

import harness
from harness import DialerTest

# The README's first call: no login script, no programs.
SESSION = harness.SESSION + """\
[Host]
Name=Close test host
Phone=555-1234
"""


class CloseTest(DialerTest):
    def handed_over(self, session_text):
        """The dialer on session_text, once its call stands and the programs have been
        started."""
        modem, dialer, _ = self.hand_over("close.ini", session_text)
        return modem, dialer

    def assert_hung_up(self, programs):
        modem, dialer = self.handed_over(SESSION + "[Execute]\n" + programs)
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)
        log = self.wait_event(modem, "hang up")
        self.assert_hangup(log, log.rx.find(b"ATDT555-1234\r\n"))
        self.assertEqual(self.said(), [])
        self.assertEqual(harness.session_keys(self.dir / "close.ini").get(("total", "calls")),
                         "1")

    def test_close_with_no_programs_hangs_up(self):
        # Before, the close sent nothing: exit 0 with the modem online, and the next run's
        # ATZ went to the host as data.
        self.assert_hung_up("")

    def test_close_after_every_program_ended_hangs_up(self):
        self.assert_hung_up("Program0=true\n")

    def assert_left_up(self, programs, note, lock_pid=None, holder=None):
        """The close leaves the call up, with the one note; holder(modem), when given, is
        called once the call has been handed over."""
        modem, dialer = self.handed_over(SESSION + "[Execute]\n" + programs)
        if lock_pid:
            device = os.path.basename(os.path.realpath(modem.slave))
            (self.dir / "lock" / f"LCK..{device}").write_text(f"{lock_pid:10d}\n")
        if holder:
            holder(modem)
        sent = modem.read_log().rx.data
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)
        time.sleep(0.5)
        log = modem.read_log()
        self.assertEqual(log.rx.data, sent)
        self.assertFalse(log.event_times("hang up"))
        said = self.said()
        self.assertEqual(len(said), 1, said)
        self.assertRegex(said[0], note)

    def test_close_leaves_the_call_to_a_started_program_that_still_runs(self):
        self.assert_left_up(
            "Program0=sleep 15\n",
            r"^velmora-dialer: the call stays up on COM1: sleep \(pid \d+\), started from "
            r"\[Execute\], still runs$")

    def test_close_leaves_the_call_to_the_holder_of_the_ports_lock(self):
        holder = subprocess.Popen(["sleep", "60"])
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assert_left_up(
            "", rf"^velmora-dialer: the call stays up on COM1: sleep \(pid {holder.pid}\) "
            r"holds the port$", lock_pid=holder.pid)

    def test_close_leaves_the_call_to_a_program_that_merely_has_the_port_open(self):
        # A program that takes no lock, no flock and no exclusive open (GNU screen, a
        # script's cat) is in the call all the same. Before, the close hung up: "+++" and
        # "ATH" went into that program's session.
        started = []

        def cat_on_the_line(modem):
            cat = subprocess.Popen(["cat", modem.slave], stdout=subprocess.DEVNULL)
            self.addCleanup(cat.wait)
            self.addCleanup(cat.kill)
            self.wait("cat to open the line", lambda: any(
                os.path.realpath(f"/proc/{cat.pid}/fd/{fd}") == os.path.realpath(modem.slave)
                for fd in os.listdir(f"/proc/{cat.pid}/fd")))
            started.append(cat.pid)

        self.assert_left_up(
            "", r"^velmora-dialer: the call stays up on COM1: cat \(pid \d+\) holds the port$",
            holder=cat_on_the_line)
        self.assertIn(f"cat (pid {started[0]})", self.said()[0])

    def test_a_hang_up_the_modem_does_not_take_is_said_and_the_run_fails(self):
        # A modem that ignores the escape (its guard time longer than the dialer's pause)
        # takes "ATH" as data for the host and answers nothing. Before, the run ended with
        # status 0, and the directory's row said "Ended" while the modem was still online.
        modem, dialer, window = self.hand_over(
            "ignored.ini", SESSION,
            harness.BBS_MODEM.replace("GuardTime=1000", "GuardTime=10000")
            .replace("EscapeWithoutGuard=1", "EscapeWithoutGuard=0"))
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 1)
        log = modem.read_log()
        self.assert_hangup(log, log.rx.find(b"ATDT555-1234\r\n"))
        self.assertFalse(log.event_times("hang up"), "the simulator hung up after all")
        self.assertEqual(self.said(), [
            f"velmora-dialer: the modem on COM1 ({modem.slave}) may still be online: it "
            "answered the hang-up command (ATH) with neither OK nor NO CARRIER; DTR is "
            "dropped, which ends the call on a modem set to AT&D2"])
        self.assertEqual(harness.session_keys(self.dir / "ignored.ini").get(("total", "calls")),
                         "1")

    def unsaved(self, session):
        return (f"velmora-dialer: The call statistics could not be saved to {session}: "
                f"it is UTF-16 text, which this program cannot write")

    def test_signal_close_that_cannot_save_ends_at_once_without_a_box(self):
        # Before, SIGTERM put up the box and the process stayed until someone pressed OK;
        # a second SIGTERM was ignored. The modem knows no number: no call.
        self.start_modem(harness.MODEM)
        session = self.dir / "utf16.ini"
        session.write_bytes(SESSION.replace("\n", "\r\n").encode("utf-16"))
        dialer = self.start_dialer(session)
        self.wait_window(dialer, harness.STATUS_WINDOW)
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer, timeout=5), 1)
        self.assertEqual(harness.windows_of(dialer.pid, harness.TROUBLE_WINDOW), [])
        self.assertEqual(self.said()[-1], self.unsaved(session))

    def test_second_signal_during_the_lock_wait_ends_it(self):
        modem = self.start_modem(harness.BBS_MODEM)
        # The host never asks: the call stays in the login script with the port open.
        session = self.write_file("locked.ini", SESSION + "[Login]\nExpect0=login:\n")
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_clock(window, 1)
        holder = os.open(session, os.O_RDONLY)   # another program's lock on the file
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX)
        dialer.send_signal(signal.SIGTERM)
        # The wait for the lock stays: the line is hung up, the window waits.
        self.wait_sent(modem, b"+++ATH\r\n")
        time.sleep(1.5)
        self.assertIsNone(dialer.poll())
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer, timeout=5), 1)
        self.assertEqual(self.said(), [f"velmora-dialer: The call statistics could not be "
                                       f"saved to {session}: it is locked by another program"])

    def test_users_quit_shows_the_box_and_a_signal_ends_it(self):
        self.start_modem(harness.MODEM)
        session = self.dir / "utf16.ini"
        session.write_bytes(SESSION.replace("\n", "\r\n").encode("utf-16"))
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.quit(window)
        self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        time.sleep(1)
        self.assertIsNone(dialer.poll())   # waiting for the user's OK
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer, timeout=5), 1)
        self.assertEqual(self.said()[-1], self.unsaved(session))


if __name__ == "__main__":
    harness.main()
