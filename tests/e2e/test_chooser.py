"""The way in from the application menu: "--choose" alone opens the desktop's file dialog
for the session file, in the folder of the last session used; the dialer then runs as if
started with the chosen file, and Cancel ends it with status 0. "--choose PATH", what the
desktop entry's "Open with" gives, opens PATH at once."""

import signal

import harness
from harness import DialerTest

CHOOSER = r"^Velmora Dialer: open a session file$"

# The numbers get no answer at all, so the dialer stays in its dial state, and the number
# it dials tells which session file it runs on.
SILENT_MODEM = harness.MODEM + """\
[Dial]
Default=NONE
"""


def session(phone):
    return harness.SESSION + f"""\
[Host]
Name=Chooser test host
Phone={phone}
"""


class ChooserTest(DialerTest):
    def setUp(self):
        super().setUp()
        self.state = self.dir / "state" / "velmora" / "last-session"

    def run_until_dialling(self, modem, dialer, phone):
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_sent(modem, f"ATDT{phone}\r\n".encode())
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)
        return window

    def test_cancel_ends_with_status_0(self):
        last = self.write_file("dial-up/provider.ini", session("555-0100"))
        self.write_file("dial-up/bbs.ini", session("555-0100"))
        self.state.parent.mkdir(parents=True)
        self.state.write_text(f"{last}\n")
        dialer = self.start_dialer("--choose")
        chooser = self.wait_window(dialer, CHOOSER, visible=True)
        harness.screenshot("chooser.png", chooser)
        self.assertEqual(harness.windows_of(dialer.pid, harness.STATUS_WINDOW), [])
        harness.press_key(chooser, "Escape")
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertEqual(self.state.read_text(), f"{last}\n")

    def test_chosen_file_runs_and_the_next_chooser_starts_in_its_folder(self):
        modem = self.start_modem(SILENT_MODEM)
        first = self.write_file("my sessions/first one.ini", session("555-0101"))
        self.write_file("my sessions/second.ini", session("555-0102"))

        # Started with a file: it becomes the last session used.
        self.run_until_dialling(modem, self.start_dialer(first), "555-0101")
        self.assertEqual(self.state.read_text(), f"{first}\n")

        # The chooser opens in that folder: the bare name is enough.
        dialer = self.start_dialer("--choose")
        chooser = self.wait_window(dialer, CHOOSER, visible=True)
        harness.type_text(chooser, "second.ini")
        harness.press_key(chooser, "Return")
        self.run_until_dialling(modem, dialer, "555-0102")
        self.assertEqual(self.state.read_text(), f"{first.parent / 'second.ini'}\n")

    def test_option_with_a_path_or_a_file_of_that_name_opens_the_file(self):
        modem = self.start_modem(SILENT_MODEM)
        blanks = self.write_file("with  two blanks/a b.ini", session("555-0103"))
        self.write_file("--choose", session("555-0104"))
        self.write_file("--choose x.ini", session("555-0105"))
        cases = [
            (["--choose", blanks], "555-0103"),    # the desktop entry's %f
            (["--choose"], "555-0104"),            # a file of that name is here
            (["--choose", "x.ini"], "555-0105"),   # so is one of the whole line's name
        ]
        for args, phone in cases:
            with self.subTest(args=args):
                dialer = self.start_dialer(*args)
                self.run_until_dialling(modem, dialer, phone)
                self.assertEqual(harness.windows_of(dialer.pid, CHOOSER), [])


if __name__ == "__main__":
    harness.main()
