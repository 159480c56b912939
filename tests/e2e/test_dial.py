"""Dialling: a call that connects and is hung up with "&Quit", and a busy number that
makes the dialer give up by itself."""

import harness
from harness import DialerTest

MODEM = harness.DIAL_MODEM

SESSION = harness.SESSION + """\
MaxRetry=1
[Host]
Name=Dial test host
Phone={phone}
[Login]
; The host never asks, so the call stays in the login script with the port open.
Expect0=login:
"""


class DialTest(DialerTest):
    def test_quit_escapes_waits_and_hangs_up(self):
        modem = self.start_modem(MODEM)
        dialer = self.start_dialer(self.write_file("dial.ini", SESSION.format(phone="555-1234")))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_clock(window)

        # Escape does not close the status window; "&Quit" does.
        harness.press_key(window, "Escape")
        self.quit(window, by="mouse")
        self.assertEqual(self.wait_exit(dialer), 0)

        log = modem.read_log()
        dialled = log.rx.find(b"ATDT555-1234\r\n")
        self.assertGreaterEqual(dialled, 0)
        self.assertEqual(log.rx.count(b"ATDT"), 1)
        self.assert_hangup(log, dialled)
        # The simulator took the "+++" as an escape with its guard times, so the ATH
        # really hung the call up.
        self.assertTrue(log.event_times("escape: command mode, call up"))
        self.assertTrue(log.event_times("hang up"))

    def test_busy_number_gives_up_after_the_retries(self):
        modem = self.start_modem(MODEM)
        session = self.write_file("dial.ini", SESSION.format(phone="555-0000"))
        dialer = self.start_dialer(session)
        self.wait_window(dialer, harness.STATUS_WINDOW)

        # Nothing is pressed: the second BUSY uses up MaxRetry=1 and ends the program, on
        # a failure.
        self.assertEqual(self.wait_exit(dialer), 1)
        rx = modem.read_log().rx
        self.assertEqual(rx.count(b"ATDT555-0000\r\n"), 2)
        last_dial = rx.data.rindex(b"ATDT555-0000\r\n")
        self.assertEqual(rx.data[last_dial:], b"ATDT555-0000\r\n" b"  \r\n" b"+++ATH\r\n")
        keys = harness.session_keys(session)
        self.assertEqual(keys.get(("total", "calls")), "0")


if __name__ == "__main__":
    harness.main()
