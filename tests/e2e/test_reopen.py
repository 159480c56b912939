"""The hang-up after the follow-on programs: Quit opens the port again by its name, and
the hang-up goes to the device the call was made on, whatever COM1 leads to by then; the
final close gives that device back the settings it had before the dialer ran, HUPCL
among them."""

import os
import termios

import harness
from harness import DialerTest

CALL = harness.SESSION + """\
[Host]
Name=Reopen test host
Phone=555-1234
[Execute]
Program0=touch "{marker}"
"""


class ReopenTest(DialerTest):
    def handed_over(self):
        """The simulator, a line of the test's own on it, and the dialer once its call
        stands and the program of [Execute] has run."""
        modem = self.start_modem(harness.BBS_MODEM)
        line = self.open_line(modem)
        marker = self.dir / "marker"
        dialer = self.start_dialer(self.write_file("reopen.ini", CALL.format(marker=marker)))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait("the program of [Execute]", marker.exists)
        self.wait_clock(window)
        return modem, line, dialer, window

    def com1_link(self):
        return self.dir / "config" / "velmora" / "dosdevices" / "com1"

    def quit_and_check_the_call_hung_up(self, modem, dialer, window, now):
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        log = self.wait_event(modem, "hang up")
        self.assert_hangup(log, log.rx.find(b"ATDT555-1234\r\n"))
        said = self.dialer_output()
        self.assertIn(f"velmora-dialer: COM1 now leads to {now}, another device than at the "
                      f"start: {modem.slave}, the device the call was made on, is opened "
                      f"again, and {now} is left alone\n", said)

    def test_quit_hangs_up_the_device_of_the_call_when_com1_leads_elsewhere(self):
        # Before, Quit sent "+++" and "ATH" to the device COM1 led to by then, and the
        # modem of the call stayed online.
        modem, _, dialer, window = self.handed_over()
        other, other_slave = os.openpty()
        self.addCleanup(os.close, other)
        self.addCleanup(os.close, other_slave)
        os.set_blocking(other, False)
        other_path = os.ttyname(other_slave)
        link = self.com1_link()
        temp = link.with_name("com1.new")
        os.symlink(other_path, temp)
        os.replace(temp, link)

        self.quit_and_check_the_call_hung_up(modem, dialer, window, other_path)
        try:
            reached = os.read(other, 4096)
        except BlockingIOError:
            reached = b""
        self.assertEqual(reached, b"", "the other device got the hang-up")

    def test_quit_hangs_up_the_device_of_the_call_when_the_com1_link_is_gone(self):
        # Without its link COM1 is /dev/ttyS0, which the dialer must not touch.
        modem, _, dialer, window = self.handed_over()
        self.com1_link().unlink()
        self.quit_and_check_the_call_hung_up(modem, dialer, window, "/dev/ttyS0")

    def test_the_final_close_gives_the_device_back_its_hupcl(self):
        # The close before the program leaves HUPCL off, and the port reopened for the
        # hang-up finds it so. Before, the final close gave back what the reopen had
        # found, and the device kept HUPCL off after the dialer had ended: the next
        # program to open it (minicom, pppd) then left the line up at its close.
        modem = self.start_modem(harness.BBS_MODEM)
        line = self.open_line(modem)
        settings = line.settings()
        settings[2] |= termios.HUPCL
        line.set_settings(settings)
        before = line.settings()
        marker = self.dir / "marker"
        dialer = self.start_dialer(self.write_file("reopen.ini", CALL.format(marker=marker)))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait("the program of [Execute]", marker.exists)
        self.assertFalse(line.settings()[2] & termios.HUPCL,
                         "HUPCL stays off while the programs hold the port")
        self.wait_clock(window)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_hangup(self.wait_event(modem, "hang up"), 0)
        self.assertEqual(line.settings(), before)


if __name__ == "__main__":
    harness.main()
