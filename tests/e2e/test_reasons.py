"""The one line on standard error beside each "Trouble" box, naming what failed and why,
which the box shows below its own text; the line that stays when the redials run out and
the window goes; the exit status that says the run failed; and the waits that would go on
in silence saying, once, what they wait for."""

import fcntl
import os
import select
import time
import grp
import pwd
from pathlib import Path

import harness
from harness import DialerTest


SESSION = harness.SESSION + """\
MaxRetry=2
[Host]
Name=Reasons test host
Phone=555-0000
"""


class ReasonsTest(DialerTest):
    def start_as_nobody(self, *args):
        """The dialer as nobody: tests run as root, who may open any device."""
        for path in (self.dir, self.dir / "config", self.dir / "config" / "velmora",
                     self.dir / "config" / "velmora" / "dosdevices"):
            if path.exists():
                os.chmod(path, 0o755)
        return self.start_dialer(*args, user=pwd.getpwnam("nobody"), cwd="/")

    def test_each_trouble_box_has_its_reason(self):
        modem = self.start_modem(harness.BUSY_MODEM)
        links = self.dir / "config" / "velmora" / "dosdevices"
        slave = modem.slave
        # The group that may open the device; root's own devices are for dialout.
        gid = os.stat(slave).st_gid
        device_group = grp.getgrgid(gid).gr_name if gid != 0 else "dialout"

        def no_argument():
            return [], "no session file given — usage: velmora-dialer PATH-TO-SESSION-FILE"

        def missing_session_file():
            path = self.dir / "no such session.ini"
            return [path], f"session file {path}: No such file or directory"

        def folder_as_session_file():
            path = self.dir / "sessions"
            path.mkdir(exist_ok=True)
            return [path], f"session file {path}: is a directory"

        def missing_device():
            (links / "com2").symlink_to(self.dir / "no-such-device")
            path = self.write_file("com2.ini", SESSION.replace("Port=COM1", "Port=COM2"))
            return [path], (f"COM2 ({self.dir / 'no-such-device'}): No such file or directory"
                            f" — check the COM2 link in {links}")

        def busy_device():
            line = self.open_line(modem)
            fcntl.flock(line.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            self.addCleanup(fcntl.flock, line.fd, fcntl.LOCK_UN)
            # This test holds the flock, and is named as the checker names it.
            name = Path("/proc/self/comm").read_text().strip()
            return ([self.write_file("busy.ini", SESSION)],
                    f"COM1 ({slave}): Device or resource busy — held by {name} (pid {os.getpid()})")

        def refused_settings():
            path = self.write_file("parity.ini", SESSION.replace("[Modem]", "Parity=7\n[Modem]"))
            return [path], (f"COM1 ({slave}): parity 7 or stop bits 0 cannot be set — check"
                            " Parity and StopBits in [Comm]")

        def device_not_ours():
            return ([self.write_file("nobody.ini", SESSION)],
                    f"COM1 ({slave}): Permission denied — is your user in the {device_group} group?")

        # The busy line stays held to the end, hence last.
        for case in (no_argument, missing_session_file, folder_as_session_file, missing_device,
                     refused_settings, device_not_ours, busy_device):
            with self.subTest(case.__name__):
                (self.dir / "dialer.out").unlink(missing_ok=True)
                args, reason = case()
                start = self.start_as_nobody if case is device_not_ours else self.start_dialer
                dialer = start(*args)
                box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
                self.assertEqual(harness.windows_of(dialer.pid, harness.STATUS_WINDOW), [])
                # The box shows the reason below its text, for people to look at.
                harness.screenshot(f"trouble-reason-{case.__name__.replace('_', '-')}.png", box)
                harness.press_key(box, "Return")
                self.assertEqual(self.wait_exit(dialer), 1)
                self.assertEqual(self.said(), [f"velmora-dialer: {reason}"])

    def test_giving_up_after_the_last_redial_says_why(self):
        modem = self.start_modem(harness.BUSY_MODEM)
        dialer = self.start_dialer(self.write_file("busy.ini", SESSION))
        self.wait_window(dialer, harness.STATUS_WINDOW)
        # Nothing is pressed: the third BUSY uses up MaxRetry=2 and the window goes.
        self.assertEqual(self.wait_exit(dialer, timeout=40), 1)
        self.assertEqual(modem.read_log().rx.count(b"ATDT555-0000\r\n"), 3)
        self.assertEqual(self.said(), ["velmora-dialer: gave up after 3 dials: BUSY"])


    def test_a_silent_modem_is_named_once_and_quit_still_ends_well(self):
        master, path = self.start_silent_line()
        trace = self.dir / "trace.log"
        self.env["VELMORA_TRACE"] = str(trace)
        dialer = self.start_dialer(self.write_file("silent.ini", SESSION))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        note = (f"no answer from the modem on COM1 ({path}) after 10 tries: is it switched on,"
                " connected, at 19200 bit/s?")
        # The eleventh "ATZ" goes out 25.5 s after the window opened.
        self.wait("the note on the silent modem",
                  lambda: f"velmora-dialer: {note}" in self.said(), timeout=40)
        self.assertEqual(self.said(), [f"velmora-dialer: {note}"])
        # Said once: five more tries later it is still the one line.
        def sent():
            data = b""
            while select.select([master], [], [], 0)[0]:
                data += os.read(master, 4096)
            return data
        sent()
        deadline = time.monotonic() + 20
        tries = 0
        while tries < 5 and time.monotonic() < deadline:
            tries += sent().count(b"ATZ")
            time.sleep(harness.POLL)
        self.assertGreaterEqual(tries, 5)
        self.assertEqual(self.said(), [f"velmora-dialer: {note}"])
        traced = [line.split(" ", 2)[1:] for line in trace.read_text().splitlines()]
        self.assertEqual([details for event, *details in traced if event == "note"], [[note]])
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

    def test_an_empty_ok_text_is_named_at_the_first_try(self):
        modem = self.start_modem(harness.BUSY_MODEM)
        dialer = self.start_dialer(self.write_file("ok.ini", SESSION.replace("OK=OK", "OK=")))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        note = ("velmora-dialer: OK in the session file's [Modem] section is empty, so no answer"
                " of the modem is taken as OK and the initialisation repeats until Quit: set OK"
                " to the modem's answer to Init, usually OK")
        self.wait("the note on the empty OK", lambda: self.said() == [note])
        # The initialisation goes on as before, and says nothing more.
        self.wait_sent(modem, b"ATE0V1\r\n", count=3)
        self.assertEqual(self.said(), [note])
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

    def test_the_first_dial_timeout_says_that_redials_go_on(self):
        modem = self.start_modem(harness.MODEM + "[Dial]\nDefault=NONE\n")
        dialer = self.start_dialer(self.write_file(
            "timeout.ini", SESSION.replace("MaxRetry=2", "MaxRetry=2\nDial timeout=2")))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_sent(modem, b"ATDT555-0000\r\n", count=3, timeout=30)
        self.assertEqual(self.said(), [
            "velmora-dialer: no result from the modem within 2 s of dialling 555-0000 (Dial"
            " timeout in [Modem]): dialling again; a redial after a timeout uses up no retry, so"
            " this goes on until Quit — is the number right, and the modem on the telephone"
            " line?"])
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)


if __name__ == "__main__":
    harness.main()
