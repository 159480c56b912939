"""Desktop notifications: what a user who started the dialer from the menu or the file
manager would otherwise never learn (the redials used up, a modem that never answers, an
empty OK, a refused password, a program of [Execute] that cannot be started) reaches the
desktop's notification service, once, beside the line on standard error; a reason that a
box shows is not told again; and a session without a notification service, or with one
that never answers, changes nothing for the dialer.

Each test has a session bus of its own and, where it wants one, a notification service of
its own (desktop_bus.py), which records each Notify call."""

import signal
import time

import harness
from desktop_bus import BusTest

APP = "Velmora Dialer"
ICON = "velmora-dialer"

BUSY_SESSION = harness.SESSION + """\
MaxRetry=1
[Host]
Name=Notify test host
Phone=555-0000
"""

CONNECT_MODEM = harness.MODEM + """\
[Dial]
ConnectDelay=300
Number0=5551234
Result0=CONNECT 33600
"""

LAUNCH_SESSION = harness.SESSION + """\
[Host]
Name=Notify test host
Phone=555-1234
[Execute]
Program0=/nonexistent/prog --now
Program1=touch "{marker}"
"""


class NotifyTest(BusTest):
    def notes_told(self):
        """The notifications but the hand-over's, which says that the call stands."""
        return [n for n in self.told() if not n["body"].startswith("Connected to ")]

    def assert_told_once(self, body, handed_over=False):
        """Exactly one notification, with body, under the program's name and icon, beside
        the hand-over's when the call was handed_over."""
        self.wait("the notification", lambda: self.notes_told())
        time.sleep(0.3)   # one more would have come by now
        told = self.notes_told()
        self.assertEqual(told, [{"app": APP, "icon": ICON, "summary": APP, "body": body,
                                 "entry": "velmora-dialer"}])
        self.assertEqual(len(self.told()) - len(told), 1 if handed_over else 0)
        self.assertIn(f"velmora-dialer: {body}", self.said())
        return told

    def test_redials_used_up(self):
        # Before: the window went after the last BUSY and nobody off a terminal knew why.
        self.start_service()
        modem = self.start_modem(harness.BUSY_MODEM)
        dialer = self.start_dialer(self.write_file("busy.ini", BUSY_SESSION))
        self.wait_window(dialer, harness.STATUS_WINDOW)
        self.assertEqual(self.wait_exit(dialer, timeout=40), 1)
        self.assertEqual(modem.read_log().rx.count(b"ATDT555-0000\r\n"), 2)
        self.assert_told_once("gave up after 2 dials: BUSY")

    def test_modem_that_never_answers(self):
        _, path = self.start_silent_line()
        self.start_service()
        dialer = self.start_dialer(self.write_file("silent.ini", BUSY_SESSION))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        # The eleventh "ATZ" goes out 25.5 s after the window opened.
        self.wait("the note on the silent modem", lambda: self.told(), timeout=45)
        self.assert_told_once(f"no answer from the modem on COM1 ({path}) after"
                              " 10 tries: is it switched on, connected, at 19200 bit/s?")
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

    def test_empty_ok_text(self):
        self.start_service()
        modem = self.start_modem(harness.BUSY_MODEM)
        dialer = self.start_dialer(self.write_file("ok.ini",
                                                   BUSY_SESSION.replace("OK=OK", "OK=")))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.assert_told_once("OK in the session file's [Modem] section is empty, so no answer"
                              " of the modem is taken as OK and the initialisation repeats"
                              " until Quit: set OK to the modem's answer to Init, usually OK")
        # Said once: the initialisation goes on and tells nothing more.
        self.wait_sent(modem, b"ATE0V1\r\n", count=3)
        self.assertEqual(len(self.told()), 1)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

    def test_refused_password(self):
        # Before: the same blank prompt came back 2 s later, with no word of the refusal.
        self.start_service()
        modem = self.start_modem(harness.LOGIN_MODEM)
        marker = self.dir / "marker"
        dialer = self.start_dialer(self.write_file(
            "login.ini", harness.LOGIN_SESSION.format(marker=marker)))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        harness.type_text(prompt, "wrongpass")
        harness.press_key(prompt, "Return")
        self.wait_gone(dialer, harness.PROMPT_WINDOW)
        self.assert_told_once('login step 2: the host refused the answer ("incorrect", Wrong1'
                              ' in [Login]); the script goes on at step 1')
        # The prompt is back; the right password gets the call through.
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        harness.type_text(prompt, "secret")
        harness.press_key(prompt, "Return")
        self.wait("the program of [Execute]", marker.exists)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertEqual(len(modem.read_log().event_times("host: refused, step 0")), 1)
        self.assertEqual(len(self.notes_told()), 1)
        self.assertEqual(len(self.told()), 2)   # and the hand-over's
        self.assertNotIn("wrongpass", self.notes.read_text())

    def test_program_that_cannot_be_started(self):
        # Before: the trace alone said "not found", and the run ended with status 0.
        self.start_service()
        self.start_modem(CONNECT_MODEM)
        marker = self.dir / "marker"
        dialer = self.start_dialer(self.write_file(
            "launch.ini", LAUNCH_SESSION.format(marker=marker)))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        # The next key is started as if the first had been.
        self.wait("Program1", marker.exists)
        self.assert_told_once("Program0 in [Execute] could not be started: its program was not"
                              " found, or may not be run — check the name, and PATH",
                              handed_over=True)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 1)

    def test_reason_a_box_shows_is_not_told(self):
        self.start_service()
        dialer = self.start_dialer(self.dir / "no such session.ini")
        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        harness.press_key(box, "Return")
        self.assertEqual(self.wait_exit(dialer), 1)
        self.assertEqual(len(self.said()), 1)
        time.sleep(0.3)
        self.assertEqual(self.told(), [])

    def test_no_service_or_one_that_never_answers_changes_nothing(self):
        def no_service():
            pass

        def no_session_bus():
            self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.dir / 'no-bus'}"

        def service_that_never_answers():
            self.start_service()
            self.service.send_signal(signal.SIGSTOP)

        modem = self.start_modem(harness.BUSY_MODEM)
        session = self.write_file("busy.ini", BUSY_SESSION)
        took = {}
        for case in (no_service, no_session_bus, service_that_never_answers):
            with self.subTest(case.__name__):
                (self.dir / "dialer.out").unlink(missing_ok=True)
                self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
                case()
                start = time.monotonic()
                dialer = self.start_dialer(session)
                self.wait_window(dialer, harness.STATUS_WINDOW)
                self.assertEqual(self.wait_exit(dialer, timeout=40), 1)
                took[case] = time.monotonic() - start
                self.assertEqual(self.said(), ["velmora-dialer: gave up after 2 dials: BUSY"])
        # The dials take about 6 s whatever the desktop does; a service that never answers
        # adds the wait at the end (2 s at most), never the wait of its call (5 s).
        self.assertLess(took[no_session_bus], took[no_service] + 1.5)
        self.assertLess(took[service_that_never_answers], took[no_service] + 3.0)
        self.assertEqual(modem.read_log().rx.count(b"ATDT555-0000\r\n"), 6)
        self.assertEqual(self.told(), [])

if __name__ == "__main__":
    harness.main()
