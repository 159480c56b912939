"""Start-up: the "Trouble" boxes that keep the status window from appearing, and the
status window at its remembered position, which a close saves again."""

import signal

import harness
from harness import DialerTest

SESSION = harness.SESSION + """\
[Host]
Name=Startup test host
Phone=555-0100
[Window]
XPosition=37
YPosition=61
"""

# The number gets no answer at all, so the dialer stays in its dial state.
SILENT_MODEM = harness.MODEM + """\
[Dial]
Default=NONE
"""


class StartupTest(DialerTest):
    def test_trouble_box_and_no_status_window(self):
        def no_argument():
            return []

        def missing_file():
            return [self.dir / "no such session.ini"]

        def port_that_cannot_open():
            links = self.dir / "config" / "velmora" / "dosdevices"
            links.mkdir(parents=True, exist_ok=True)
            (links / "com1").symlink_to(self.dir / "no-such-device")
            return [self.write_file("port.ini", SESSION)]

        for case in (no_argument, missing_file, port_that_cannot_open):
            with self.subTest(case.__name__):
                args = case()
                session = args[0] if args and args[0].exists() else None
                before = session.read_bytes() if session else None

                dialer = self.start_dialer(*args)
                box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
                self.assertEqual(len(harness.windows_of(dialer.pid, harness.TROUBLE_WINDOW,
                                                        visible=True)), 1)
                self.assertEqual(harness.windows_of(dialer.pid, harness.STATUS_WINDOW), [])
                harness.screenshot(f"trouble-{case.__name__.replace('_', '-')}.png", box)

                harness.press_key(box, "Return")
                self.assertEqual(self.wait_exit(dialer), 1)
                if session:
                    self.assertEqual(session.read_bytes(), before,
                                     "a failed start must not write the session file")

    def test_window_opens_where_it_was_and_close_saves_its_place(self):
        modem = self.start_modem(SILENT_MODEM)
        session = self.write_file("my sessions/dial up.ini", SESSION)
        day = harness.today()

        # The path's words as separate arguments: the dialer joins them with blanks.
        dialer = self.start_dialer(*str(session).split(" "))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.assertEqual(harness.window_geometry(window)[:2], (37, 61))
        # Moved as a user would move it; the close keeps the place it has then.
        harness.xdotool("windowmove", "--sync", window, 200, 150)
        self.assertEqual(harness.window_geometry(window)[:2], (200, 150))

        self.wait_sent(modem, b"ATDT555-0100\r\n")
        # The day of this start is kept at once.
        self.assertIn(harness.session_keys(session).get(("month", "last")),
                      {str(day), str(harness.today())})
        harness.screenshot("status-window.png", window)
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)

        keys = harness.session_keys(session)
        self.assertEqual((keys.get(("window", "xposition")), keys.get(("window", "yposition"))),
                         ("200", "150"))
        self.assertIn(keys.get(("month", "last")), {str(day), str(harness.today())})
        self.assertEqual(keys[("host", "name")], "Startup test host")


if __name__ == "__main__":
    harness.main()
