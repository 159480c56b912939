"""Another program's .ini opened through "--choose PATH", as the file manager opens a file
with the dialer: a file that is not a session file beyond doubt gets a question box
before anything touches it, and No leaves it as it was, with the port never opened.
Before, an unrelated .ini opened so woke the modem and got [Month], [Window] and [Total]
written into it; then one with a section of the dialer's name still did (an ordinary INI
with a [Host] section, the simulator's own modemsim.ini). The example sessions open with
no question. A plain path is the user's own choice and runs as always."""

import os
import signal

import harness
from harness import DialerTest

QUESTION = r"^Open as a session file\?$"

# A Perl module's ParserDetails.ini: an INI file, but no session file.
NOT_A_SESSION = b"[XML::SAX::PurePerl]\nhttp://xml.org/sax/features/namespaces = 1\n"

EXAMPLES = harness.SOURCE_ROOT / "examples"

# INI files with sections of the dialer's names that are no session files all the same.
LOOK_ALIKES = {
    "database.ini": b"[Host]\nName=db.example.org\nPort=5432\n",
    "modemsim.ini": (EXAMPLES / "modemsim.ini").read_bytes(),
}


class SessionTypeTest(DialerTest):
    def setUp(self):
        super().setUp()
        self.path = self.dir / "ParserDetails.ini"
        self.path.write_bytes(NOT_A_SESSION)
        os.utime(self.path, (1_000_000_000, 1_000_000_000))
        self.state = self.dir / "state" / "velmora" / "last-session"

    def assert_untouched(self):
        self.assertEqual(self.path.read_bytes(), NOT_A_SESSION)
        self.assertEqual(self.path.stat().st_mtime, 1_000_000_000)

    def test_no_leaves_the_file_and_the_port_alone(self):
        modem = self.start_modem(harness.MODEM)
        dialer = self.start_dialer("--choose", self.path)
        question = self.wait_window(dialer, QUESTION, visible=True)
        harness.screenshot("not-a-session-file.png", question)
        self.assertEqual(harness.windows_of(dialer.pid, harness.STATUS_WINDOW), [])
        harness.press_key(question, "Escape")
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_untouched()
        self.assertEqual(modem.read_log().rx.data, b"", "the port was not even opened")
        self.assertEqual(list((self.dir / "lock").iterdir()), [])
        self.assertFalse(self.state.exists(), "not kept as the last session")

    def test_an_ini_with_the_dialers_section_names_is_asked_about(self):
        modem = self.start_modem(harness.MODEM)
        for name, content in LOOK_ALIKES.items():
            with self.subTest(file=name):
                path = self.dir / name
                path.write_bytes(content)
                dialer = self.start_dialer("--choose", path)
                question = self.wait_window(dialer, QUESTION, visible=True)
                self.assertEqual(harness.windows_of(dialer.pid, harness.STATUS_WINDOW), [])
                harness.press_key(question, "Escape")
                self.assertEqual(self.wait_exit(dialer), 0)
                self.assertEqual(path.read_bytes(), content)
        self.assertEqual(modem.read_log().rx.data, b"", "the port was not even opened")

    def test_the_example_sessions_open_without_a_question(self):
        modem = self.start_modem(harness.MODEM)
        sessions = sorted(p for p in EXAMPLES.glob("*.ini") if p.name not in LOOK_ALIKES)
        self.assertGreaterEqual(len(sessions), 3)
        for count, example in enumerate(sessions, start=1):
            with self.subTest(file=example.name):
                path = self.dir / example.name
                path.write_bytes(example.read_bytes())
                dialer = self.start_dialer("--choose", path)
                self.wait_window(dialer, harness.STATUS_WINDOW)
                self.wait_sent(modem, b"ATZ\r\n", count=count)
                self.assertEqual(harness.windows_of(dialer.pid, QUESTION), [])
                dialer.send_signal(signal.SIGTERM)
                self.assertEqual(self.wait_exit(dialer), 0)

    def test_a_file_picked_in_the_dialog_is_asked_about_too(self):
        self.state.parent.mkdir(parents=True)
        self.state.write_text(f"{self.path}\n")   # the dialog opens in its folder
        dialer = self.start_dialer("--choose")
        chooser = self.wait_window(dialer, r"^Velmora Dialer: open a session file$",
                                   visible=True)
        harness.type_text(chooser, self.path.name)
        harness.press_key(chooser, "Return")
        question = self.wait_window(dialer, QUESTION, visible=True)
        harness.press_key(question, "Escape")
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_untouched()

    def test_dial_anyway_runs_on_it_and_a_plain_path_asks_nothing(self):
        modem = self.start_modem(harness.MODEM)
        dialer = self.start_dialer("--choose", self.path)
        question = self.wait_window(dialer, QUESTION, visible=True)
        harness.press_key(question, "alt+d")
        self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_sent(modem, b"ATZ\r\n")
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertEqual(self.state.read_text(), f"{self.path}\n")

        dialer = self.start_dialer(self.path)
        self.wait_window(dialer, harness.STATUS_WINDOW)
        self.assertEqual(harness.windows_of(dialer.pid, QUESTION), [])
        self.wait_sent(modem, b"ATZ\r\n", count=2)
        dialer.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(dialer), 0)


if __name__ == "__main__":
    harness.main()
