"""The settings of the dial and the line in the session editor (velmora-directory --edit),
set with the keys alone: the parity on the modem's page, the redial limit and the dial
timeout on the host's; the save writes those keys and keeps every other byte of the
file."""

import subprocess

import harness
from test_directory import DirectoryTest

SESSION = """\
; the old host, 7E1 by hand
[Comm]
Port=COM1
Parity=2
[Modem]
Init=ATE0V1
OK=OK
MaxRetry=-1
[Host]
Name=Old BBS
Phone=555-1234
"""


class EditorSettings(DirectoryTest):
    def test_the_dials_and_the_lines_settings_are_set_by_keys_and_saved_alone(self):
        path = self.write_file("old.ini", SESSION)
        with open(self.dir / "edit.out", "ab") as out:
            process = subprocess.Popen([harness.binary("VELMORA_DIRECTORY"), "--edit", path],
                                       stdout=out, stderr=subprocess.STDOUT, env=self.env,
                                       cwd=self.dir)
        self.addCleanup(self.stop_directory, process)
        window = self.wait_window(process, rf"^{path.name} — Edit session$", visible=True)
        # The modem's page: the parity one up from even, to odd.
        harness.press_key(window, "alt+r")
        harness.press_key(window, "Up")
        # The host's page: the redial limit below 0 typed anew, the dial timeout the file
        # does not give typed in.
        harness.press_key(window, "ctrl+Next")
        harness.press_key(window, "alt+r")
        harness.press_key(window, "ctrl+a")
        harness.type_text(window, "3")
        harness.press_key(window, "alt+t")
        harness.press_key(window, "ctrl+a")
        harness.type_text(window, "90")
        harness.screenshot("editor-settings-host.png", window)
        harness.press_key(window, "Return")
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual(
            path.read_text(),
            SESSION.replace("Parity=2", "Parity=1").replace(
                "MaxRetry=-1\n", "MaxRetry=3\nDial timeout=90\n"))


if __name__ == "__main__":
    harness.main()
