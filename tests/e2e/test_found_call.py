"""A call found standing at the start, on the line double's modem lines: an earlier run
that was killed after the hand-over left the modem online, carrier (DCD) on. The next run
ends that call by dropping DTR before it wakes the modem, and says so once. Before, its
"ATZ" went to the host as data, and the modem never answered. A modem that holds carrier
on (AT&C0) is held up by the DTR drop alone."""

import signal

import harness
from harness import DialerTest

CALL = harness.SESSION + """\
[Host]
Name=Found call host
Phone=555-1234
"""

NOTE = ("velmora-dialer: carrier (DCD) was on at the start: the modem on COM1 ({slave}) was "
        "still in a call that an earlier run or another program left up; it was ended by "
        "dropping DTR\n")


class FoundCallTest(DialerTest):
    def setUp(self):
        super().setUp()
        self.use_line_double()

    def test_a_call_left_up_is_ended_before_the_wake(self):
        modem = self.start_modem(harness.BBS_MODEM)
        marker = self.dir / "marker"
        first = self.start_dialer(self.write_file(
            "handed.ini", CALL + f"[Execute]\nProgram0=touch {marker}\n"))
        self.wait("the program of [Execute]", marker.exists)
        # Killed after the hand-over: nothing hangs up, and the modem stays online.
        first.send_signal(signal.SIGKILL)
        first.wait()
        log = modem.read_log()
        carrier = [text for _, text in log.events if text.startswith("dcd ")]
        self.assertEqual(carrier[-1:], ["dcd on"], log.events)
        self.assertNotIn("hang up", [text for _, text in log.events])
        sent_before, events_before = len(log.rx.data), len(log.events)
        (self.dir / "dialer.out").write_text("")

        second = self.start_dialer(self.write_file("found.ini", CALL))
        window = self.wait_window(second, harness.STATUS_WINDOW)
        self.wait_clock(window)
        log = modem.read_log()
        events = [text for _, text in log.events[events_before:]]
        self.assertEqual(events[:4], ["dtr low", "hang up", "dcd off", "dtr high"], events)
        hung_up = log.events[events_before + 1][0]
        rx = log.rx
        wake = rx.find(b"ATZ\r\n", sent_before)
        self.assertEqual(wake, sent_before, rx.data[sent_before:])
        self.assertGreater(rx.ms_at(wake), hung_up, "ATZ went out before the call was ended")
        self.assertIn("online", events[4:], events)   # the new call
        self.quit(window)
        self.assertEqual(self.wait_exit(second), 0)
        said = self.dialer_output()
        self.assertEqual(said.count("carrier (DCD) was on at the start"), 1, said)
        self.assertIn(NOTE.format(slave=modem.slave), said)

    def test_a_modem_that_holds_carrier_on_costs_the_dtr_drop_alone(self):
        modem = self.start_modem(harness.BBS_MODEM.replace("[Modem]\n", "[Modem]\nDcdMode=0\n", 1))
        dialer = self.start_dialer(self.write_file("held.ini", CALL))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_clock(window)
        log = modem.read_log()
        low, high = log.event_times("dtr low")[0], log.event_times("dtr high")[1]
        opened = log.event_times("dtr high")[0]
        wake = log.rx.ms_at(log.rx.find(b"ATZ\r\n"))
        # One tick of 500 ms low, then the wake at once; the whole delay is that tick.
        self.assertTrue(300 <= high - low <= 1500, f"DTR low from {low} to {high} ms")
        self.assertLessEqual(wake - high, 300, f"DTR up at {high} ms, ATZ at {wake} ms")
        self.assertLessEqual(wake - opened, 2500, f"opened at {opened} ms, ATZ at {wake} ms")
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertNotIn("carrier (DCD) was on", self.dialer_output())


if __name__ == "__main__":
    harness.main()
