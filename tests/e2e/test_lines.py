"""The dialer on a line with modem lines: the simulator's pseudo-terminal with the line
double of tests/linedouble preloaded into the dialer, which gives it DTR, RTS, DCD, DSR,
CTS and RI and the rate readback of a CP210x-like USB adapter (a CP2104). The simulator
is a modem set with &D2: DTR low hangs up, and it says NO CARRIER."""

import signal
import termios

import harness
from harness import DialerTest

CALL = harness.SESSION + """\
[Host]
Name=Lines test host
Phone=555-1234
"""

SESSION = CALL + """\
[Login]
; The host never asks, so the call stays in the login script with the port open.
Expect0=login:
"""

NO_CARRIER = b"\r\nNO CARRIER\r\n"


class LinesTest(DialerTest):
    def setUp(self):
        super().setUp()
        self.use_line_double()

    def connected_call(self, session_text):
        """The dialer on session_text, once its call has stood for a second."""
        modem = self.start_modem(harness.BBS_MODEM)
        dialer = self.start_dialer(self.write_file("lines.ini", session_text))
        window = self.wait_window(dialer, f"{harness.STATUS_WINDOW}|{harness.TROUBLE_WINDOW}")
        self.assertRegex(harness.window_name(window), harness.STATUS_WINDOW,
                         (self.dir / "dialer.out").read_text(errors="replace"))
        self.wait_clock(window)
        return modem, dialer, window

    def test_the_final_close_ends_a_standing_call_through_dtr_alone(self):
        # No closing hang-up line: only the line end of the empty text goes out, as data
        # to the host, and the DTR drop has to end the call.
        modem, dialer, _ = self.connected_call(SESSION + "[Device]\nHangup=\n")
        log = modem.read_log()
        self.assertLess(log.event_times("dtr high")[0], log.event_times("online")[0])

        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)
        log = self.wait_event(modem, "hang up")
        rx = log.rx.data
        self.assertEqual(rx[rx.find(b"ATDT555-1234\r\n"):], b"ATDT555-1234\r\n" b"\r\n")
        events = [text for _, text in log.events]
        online = events.index("online")
        self.assertEqual(events[online + 1:online + 5],
                         ["dcd on", "dtr low", "hang up", "dcd off"], events)
        self.assertFalse(log.event_times("escape: command mode, call up"))
        self.assertTrue(log.tx.data.endswith(NO_CARRIER), log.tx.data)

    def test_the_call_outlives_the_close_before_the_follow_on_programs(self):
        # The line comes with HUPCL, as a serial port does; the dialer turns it off while
        # it holds the line, so the close before the program of [Execute] leaves DTR up.
        modem = self.start_modem(harness.BBS_MODEM)
        line = self.open_line(modem)
        settings = line.settings()
        settings[2] |= termios.HUPCL
        line.set_settings(settings)
        marker = self.dir / "marker"
        session = CALL + f"[Execute]\nProgram0=touch {marker}\n"
        dialer = self.start_dialer(self.write_file("lines.ini", session))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait("the program of [Execute]", marker.exists)
        self.wait_clock(window, at_least=2)
        self.assertFalse(modem.read_log().event_times("dtr low"))

        # "&Quit" opens the line again and hangs up through the modem's command mode;
        # the final close drops DTR after that, and gives the line back the HUPCL it came
        # with, so that its last close drops RTS too.
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        log = self.wait_event(modem, "rts low")
        events = [text for _, text in log.events]
        online = events.index("online")
        self.assertEqual(events[online + 1:], ["dcd on", "escape: command mode, call up",
                                               "hang up", "dcd off", "dtr low", "rts low"],
                         events)
        self.assert_hangup(log, log.rx.find(b"ATDT555-1234\r\n"))

    def test_115200_on_the_cp210x_line_connects(self):
        # The adapter takes 115384 bit/s for 115200, 0.16 % off, as two UARTs agree on;
        # the trace says what it took.
        trace = self.dir / "trace.log"
        self._outputs.append(trace)
        self.env["VELMORA_TRACE"] = str(trace)
        session = SESSION.replace("Port=COM1", "Port=COM1\nSpeed=115200")
        modem, dialer, window = self.connected_call(session)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        log = modem.read_log()
        self.assert_hangup(log, log.rx.find(b"ATDT555-1234\r\n"))
        settings = [line.split(" ", 2)[2] for line in trace.read_text().splitlines()
                    if line.split(" ")[1:2] == ["settings"]]
        self.assertEqual(settings[0].split(",")[0], "115384 bit/s", settings)

    def test_cts_held_low_stalls_the_output_and_the_window_stays_responsive(self):
        modem = self.start_modem(harness.BBS_MODEM)
        modem.process.send_signal(signal.SIGUSR1)
        self.wait_event(modem, "cts off")
        dialer = self.start_dialer(self.write_file("lines.ini", SESSION))
        window = self.wait_window(dialer, harness.STATUS_WINDOW, visible=True)

        # Flow control by CTS is on (the session's default): nothing reaches the modem
        # while CTS is low, through more than one wake-up of the modem (2 s each).
        self.assertRaises(AssertionError, harness.wait_for, "any byte at the modem",
                          lambda: modem.read_log().rx.data, timeout=4.5)
        self.assertIsNone(dialer.poll())
        harness.screenshot("lines-cts-held.png", window)

        # CTS back: what was held goes out, and the call goes on.
        modem.process.send_signal(signal.SIGUSR2)
        self.wait_clock(window)

        # Held again while the call stands: "&Quit" still closes the window, within the
        # dialer's bounded waits for a stalled line, and with neither the escape nor the
        # hang-up command let through, the DTR drop of the final close ends the call. No
        # answer to the hang-up came, so the run has failed, with a note that the modem
        # may still be online.
        modem.process.send_signal(signal.SIGUSR1)
        self.wait_event(modem, "cts off", count=2)
        sent = len(modem.read_log().rx.data)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 1)
        self.assertIn(f"velmora-dialer: the modem on COM1 ({modem.slave}) may still be online: "
                      "it answered the hang-up command (ATH) with neither OK nor NO CARRIER; "
                      "DTR is dropped, which ends the call on a modem set to AT&D2",
                      self.said())
        log = self.wait_event(modem, "hang up")
        self.assertEqual(log.rx.data[sent:], b"")
        events = [text for _, text in log.events]
        held = len(events) - events[::-1].index("cts off")
        self.assertEqual(events[held:held + 3], ["dtr low", "hang up", "dcd off"], events)


if __name__ == "__main__":
    harness.main()
