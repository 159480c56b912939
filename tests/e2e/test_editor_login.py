"""The session editor's "a user name and a password" login, made in the editor as a user
makes it, against a host that refuses the first password: the editor's ready choice of
what the host shows after a good login is waited for after the password, so the host's
refusal sends the script back to the user name and the dialer asks for the password
again, rather than handing a refused login to the programs in silence."""

import harness
from test_directory import DirectoryTest


class EditorLogin(DirectoryTest):
    def test_a_refused_password_of_the_editors_login_is_asked_again(self):
        modem = self.start_modem(harness.LOGIN_MODEM)
        marker = self.dir / "marker"
        path = self.write_file("host.ini", harness.SESSION + (
            "[Host]\nName=Login test host\nPhone=555-1234\n"
            f"[Execute]\nProgram0=touch \"{marker}\"\n"))
        process, editor = self.edit(path)
        root = self.wait("the editor on the accessibility bus",
                         lambda: self.bus.application("velmora-directory"))
        dialog = self.wait("the editor's dialog", lambda: root.find("dialog", "^Session editor$"))
        dialog.find("list item", "^The login$").click()
        usual = self.wait("the login page", lambda: dialog.find("radio button",
                                                                  "^a user name and a password$"))
        usual.click()
        user = dialog.find("text", "^User name$")
        self.wait("the user name's field shown", lambda: 24 in user.states())   # sensitive
        user.click()
        harness.type_text(editor, "guest")
        # What this host shows after a good login, from the ready choices: Down in the
        # field takes the first, "Welcome", as the greeting of a BBS.
        choices = dialog.find("combo box", "^Prompt after the login$")
        self.assertIsNotNone(choices, [(n.role(), n.name()) for n in dialog.find_all()])
        dialog.find("text", "^Prompt after the login$").click()
        harness.press_key(editor, "Down")
        harness.screenshot("editor-login-after-a-good-login.png", editor)
        dialog.find("push button", "^Save$").click()
        self.assertEqual(self.wait_exit(process), 0)
        saved = path.read_text()
        self.assertIn("Expect2=Welcome\n", saved)
        self.assertIn("Wrong1=incorrect\n", saved)

        dialer = self.start_dialer(path)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        harness.type_text(prompt, "wrongpass")
        harness.press_key(prompt, "Return")
        self.wait_gone(dialer, harness.PROMPT_WINDOW)
        # Refused: the script is back at the user name, and the password is asked again.
        self.wait_sent(modem, b"guest\r\n", count=2)
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        self.assertFalse(marker.exists(), "the programs wait for a good login")
        harness.type_text(prompt, "secret")
        harness.press_key(prompt, "Return")
        self.wait_gone(dialer, harness.PROMPT_WINDOW)
        # The greeting has no answer in the file: the dialer asks for it; OK alone sends
        # an empty line.
        self.wait_event(modem, "host: welcome")
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        harness.press_key(prompt, "Return")
        self.wait("the program of [Execute]", marker.exists)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

        log = modem.read_log()
        dialled = log.rx.find(b"ATDT555-1234\r\n")
        script = log.rx.data[dialled + len(b"ATDT555-1234\r\n"):log.rx.find(b"+++", dialled)]
        self.assertEqual(script, b"guest\r\n" b"wrongpass\r\n" b"guest\r\n" b"secret\r\n" b"\r\n")
        self.assertEqual(len(log.event_times("host: refused, step 0")), 1)


if __name__ == "__main__":
    harness.main()
