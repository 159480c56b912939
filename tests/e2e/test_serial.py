"""The serial line: held exclusively while the dialer runs, hung up with the session's
closing line and given back with its settings when the window closes."""

import fcntl
import signal
import struct
import termios

import harness
from harness import DialerTest

SESSION = """\
[Comm]
Port=COM1
Speed=19200
[Modem]
Init=ATE0V1
OK=OK
[Host]
Name=Serial test host
Phone=555-0199
"""

# The number gets no answer at all: the call never connects.
SILENT_MODEM = harness.MODEM + """\
[Dial]
Default=NONE
"""


def line_rates(fd):
    """The line's input and output rates in bits per second, as the kernel's termios2
    (TCGETS2) gives them: four flags, the line discipline, 19 characters, two rates."""
    layout = "4IB19s2I"
    tcgets2 = 0x80000000 | (struct.calcsize(layout) << 16) | (ord("T") << 8) | 0x2A
    fields = struct.unpack(layout, fcntl.ioctl(fd, tcgets2, bytes(struct.calcsize(layout))))
    return fields[-2], fields[-1]


class SerialTest(DialerTest):
    def test_close_before_a_connection_hangs_up_and_releases_the_line(self):
        modem = self.start_modem(SILENT_MODEM)
        line = self.open_line(modem)
        # HUPCL on, as a line may be found: the dialer turns it off while it runs.
        settings_before = line.settings()
        settings_before[2] |= termios.HUPCL
        line.set_settings(settings_before)
        self.assertEqual(line.settings(), settings_before)
        dialer = self.start_dialer(self.write_file("serial.ini", SESSION))
        self.wait_window(dialer, harness.STATUS_WINDOW)
        dialled = self.wait_sent(modem, b"ATDT555-0199\r\n").rx.find(b"ATDT555-0199\r\n")
        self.assertTrue(line.locked(),
                        "the dialer must hold its port exclusively")

        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)

        rx = modem.read_log().rx
        # The close sends the session's device hang-up line and nothing else: no "  "
        # CR LF, which only the hang-up state sends.
        self.assertEqual(rx.data[dialled:], b"ATDT555-0199\r\n" b"+++ATH\r\n")
        self.assertFalse(line.locked())
        # Given back as found, HUPCL included: this close ends the program, which drops
        # DTR before it (the close that hands the line to other programs keeps HUPCL off).
        self.assertEqual(line.settings(), settings_before)

    def test_rates_without_a_termios_constant_are_set(self):
        modem = self.start_modem(SILENT_MODEM)
        line = self.open_line(modem)
        # 76800 does not fit the 16-bit key; what is left of it, 11264, stands for it.
        for calls, (key, rate) in enumerate((("14400", 14400), ("76800", 76800)), 1):
            with self.subTest(speed=key):
                session = self.write_file("speed.ini", SESSION.replace("Speed=19200",
                                                                        "Speed=" + key))
                dialer = self.start_dialer(session)
                self.wait_window(dialer, harness.STATUS_WINDOW)
                self.wait_sent(modem, b"ATDT555-0199\r\n", count=calls)
                self.assertEqual(line_rates(line.fd), (rate, rate))
                dialer.send_signal(signal.SIGTERM)
                self.assertEqual(self.wait_exit(dialer), 0)

    def test_second_dialer_cannot_take_the_line(self):
        modem = self.start_modem(SILENT_MODEM)
        line = self.open_line(modem)
        session = self.write_file("serial.ini", SESSION)
        first = self.start_dialer(session)
        self.wait_window(first, harness.STATUS_WINDOW)
        dialled = self.wait_sent(modem, b"ATDT555-0199\r\n").rx.find(b"ATDT555-0199\r\n")
        settings = line.settings()

        second = self.start_dialer(session)
        box = self.wait_window(second, harness.TROUBLE_WINDOW, visible=True)
        self.assertEqual(harness.windows_of(second.pid, harness.STATUS_WINDOW), [])
        harness.press_key(box, "Return")
        self.assertEqual(self.wait_exit(second), 1)

        # The first one keeps its line as it had set it up, and ends as usual.
        self.assertEqual(line.settings(), settings)
        self.assertIsNone(first.poll())
        first.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(first), 0)
        self.assertEqual(modem.read_log().rx.data[dialled:], b"ATDT555-0199\r\n" b"+++ATH\r\n")


if __name__ == "__main__":
    harness.main()
