"""The login script: answers from the session file, answers typed into the prompt,
a refused password that sends the script back, the launch of the follow-on program, and
the hang-up after the launch."""

import harness
from harness import DialerTest

MODEM = harness.LOGIN_MODEM
SESSION = harness.LOGIN_SESSION


class LoginTest(DialerTest):
    def test_refused_password_is_asked_again_then_the_program_starts(self):
        modem = self.start_modem(MODEM)
        marker = self.dir / "marker"
        session = self.write_file("login.ini", SESSION.format(marker=marker))
        dialer = self.start_dialer(session)
        window = self.wait_window(dialer, harness.STATUS_WINDOW)

        # The first answer is refused; it is confirmed with Enter in the edit field.
        # Escape before it does nothing: the prompt closes only through "OK".
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        x, y, width, height = harness.window_geometry(prompt)
        screen_width, screen_height = harness.screen_size()
        self.assertEqual((x, y), ((screen_width - width) // 2, (screen_height - height) // 2),
                         "the prompt is centred on the screen")
        harness.press_key(prompt, "Escape")
        harness.type_text(prompt, "wrongpass")
        harness.screenshot("prompt-masked.png", prompt)
        harness.press_key(prompt, "Return")
        self.wait_gone(dialer, harness.PROMPT_WINDOW)

        # The host asks for the user name again, the file answers it, and the prompt is
        # back; this answer is confirmed with a click on "OK".
        self.wait_sent(modem, b"guest\r\n", count=2)
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        harness.type_text(prompt, "secret")
        harness.click(prompt, harness.OK_BUTTON)

        self.wait("the program of [Execute]", marker.exists)
        self.assertIsNone(dialer.poll())
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

        log = modem.read_log()
        dialled = log.rx.find(b"ATDT555-1234\r\n")
        self.assertGreaterEqual(dialled, 0)
        script = log.rx.data[dialled + len(b"ATDT555-1234\r\n"):log.rx.find(b"+++", dialled)]
        self.assertEqual(script, b"guest\r\n" b"wrongpass\r\n" b"guest\r\n" b"secret\r\n"
                                 b"menu\r\n")
        # The host refused the first password and took the second.
        self.assertEqual(len(log.event_times("host: refused, step 0")), 1)
        self.assertEqual(len(log.event_times("host: welcome")), 1)
        self.assert_hangup(log, dialled)

        stored = session.read_bytes()
        self.assertNotIn(b"wrongpass", stored)
        self.assertNotIn(b"secret", stored)


if __name__ == "__main__":
    harness.main()
