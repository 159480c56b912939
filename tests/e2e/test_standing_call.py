"""The standing call in view: each running dialer offers its call on the session bus
(org.velmora.dialer.p<PID>, /org/velmora/dialer, org.velmora.dialer.Call), the state it
offers follows the call from the wake-up to the end, with a PropertiesChanged at each
change, and its Show and Quit are the status window's: Show brings the minimised window
back (on X under a window manager without a taskbar, openbox), Quit hangs up with the
texts and timings of the window's button. At the hand-over one notification says that
the call stands, with the host's last words, and the actions Show and Hang up where the
service offers actions. A program of [Execute] that fails at once is said, and offered.

Screenshots of each new window state and notification go to build/artifacts/."""

import json
import pwd
import re
import subprocess
import time

import desktop_bus
import harness
from desktop_bus import BusTest

HOST = "Standing test host"

# The Test BBS's login: a refusal sends the caller back to "login: ".
MODEM = harness.LOGIN_MODEM

CALLING = harness.SESSION + f"""\
MaxRetry=3
[Host]
Name={HOST}
Phone=555-1234
[Login]
Expect0=login:
Respond0=guest
Expect1=Password:
"""

# The login with fixed answers, and a program that holds the call.
SESSION = CALLING + """\
Respond1=secret
Expect2=Welcome
Respond2=menu
[Execute]
Program0=sleep 60
"""

# The editor's "a user name and a password" login: nothing waits for what the host says
# after the password, so the script cannot tell a refusal.
UNTOLD_REFUSAL = CALLING + """\
[Execute]
Program0=sleep 60
"""


def keep_notification(name, told):
    """The notifications as the service got them, among the artifacts: the stand-in
    service shows nothing to take a screenshot of."""
    (harness.artifacts_dir() / name).write_text(json.dumps(told, indent=2, ensure_ascii=False))


class StandingCallTest(BusTest):
    def handed_over(self, session_text, modem_text=MODEM):
        modem = self.start_modem(modem_text)
        dialer = self.start_dialer(self.write_file("standing.ini", session_text))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_offered(dialer, "the hand-over on the bus",
                          lambda v: v["State"] == "programs")
        return modem, dialer, window

    def test_state_follows_the_call_and_quit_hangs_up_as_the_button(self):
        changes = self.watch_call()
        modem, dialer, window = self.handed_over(SESSION)
        offered = self.wait_offered(dialer, "the call's seconds ticking",
                                    lambda v: v["CallSeconds"] >= 2)
        self.assertEqual((offered["Host"], offered["Number"], offered["Pid"]),
                         (HOST, "555-1234", dialer.pid))
        self.assertTrue(offered["Session"].endswith("standing.ini"), offered["Session"])
        self.assertEqual((offered["Step"], offered["RetriesLeft"]), (0, -1))
        start = len(modem.read_log().rx.data)
        self.assertEqual(self.command(dialer, "Quit"), "ok")
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_hangup(self.wait_sent(modem, b"+++ATH\r\n"), start)
        time.sleep(0.3)
        seen = changes()
        states = [c["State"] for c in seen if "State" in c]
        self.assertEqual(states, ["initialising", "dialling", "connected", "logging-in",
                                  "programs", "hanging-up", "ended"])
        steps = [c["Step"] for c in seen if "Step" in c]
        self.assertEqual(steps, [0, 1, 2, 3, 0])
        # The dial offers the retries it has: MaxRetry before any failure.
        self.assertIn({"RetriesLeft": 3}, seen)
        seconds = [c["CallSeconds"] for c in seen if "CallSeconds" in c]
        self.assertGreaterEqual(len(seconds), 2)
        self.assertEqual(seconds, sorted(seconds))

    def test_show_and_hang_up_from_the_hand_overs_notification(self):
        self.start_window_manager()
        self.start_service(actions=True)
        modem, dialer, window = self.handed_over(SESSION)
        told = self.wait_told(1)
        self.assertEqual(told, [{"app": "Velmora Dialer", "icon": "velmora-dialer",
                                 "summary": "Velmora Dialer", "entry": "velmora-dialer",
                                 "body": f"Connected to {HOST}: the call is up\n"
                                         "the host's last words: Welcome to Test BBS",
                                 "actions": ["default", "Show", "show", "Show",
                                             "hang-up", "Hang up"],
                                 "id": 1}])
        keep_notification("standing-call-notification.json", told)
        # Minimised as before, and out of sight: openbox has no taskbar.
        self.wait("the window minimised", lambda: self.window_state(window) == "iconic")
        self.assertFalse(harness.is_viewable(window))
        harness.screenshot("standing-call-minimised.png")
        self.invoke_action(1, "show")
        self.wait("the window shown", lambda: self.window_state(window) == "normal" and
                  harness.is_viewable(window))
        harness.screenshot("standing-call-shown.png")
        start = len(modem.read_log().rx.data)
        self.invoke_action(1, "hang-up")
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assert_hangup(self.wait_sent(modem, b"+++ATH\r\n"), start)
        self.assertEqual(len(self.told()), 1)

    def test_show_over_the_bus_restores_the_window(self):
        self.start_window_manager()
        modem, dialer, window = self.handed_over(SESSION)
        self.wait("the window minimised", lambda: self.window_state(window) == "iconic")
        self.assertEqual(self.command(dialer, "Show"), "ok")
        self.wait("the window shown", lambda: self.window_state(window) == "normal" and
                  harness.is_viewable(window))
        # Shown twice: nothing changes, and the call goes on.
        self.assertEqual(self.command(dialer, "Show"), "ok")
        self.assertEqual(self.window_state(window), "normal")
        self.assertIsNone(dialer.poll())
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

    def test_without_actions_the_notification_says_it_alone(self):
        self.start_service(actions=False)
        _, dialer, window = self.handed_over(SESSION)
        told = self.wait_told(1)
        self.assertNotIn("actions", told[0])
        self.assertTrue(told[0]["body"].startswith(f"Connected to {HOST}: the call is up"))
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

    def test_refusal_the_script_cannot_tell_is_the_hosts_last_words(self):
        self.start_service(actions=True)
        modem = self.start_modem(MODEM)
        dialer = self.start_dialer(self.write_file("refused.ini", UNTOLD_REFUSAL))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        # While the prompt waits, the window's Quit cannot be pressed, nor given by the bus.
        self.assertEqual(self.command(dialer, "Quit"), "org.velmora.dialer.Error.Busy")
        self.assertEqual(self.offered(dialer)["State"], "logging-in")
        harness.type_text(prompt, "wrongpass")
        harness.press_key(prompt, "Return")
        offered = self.wait_offered(dialer, "the hand-over", lambda v: v["State"] == "programs")
        self.assertEqual(offered["LastWords"], "Login incorrect")
        told = self.wait_told(1)
        self.assertEqual(told[0]["body"], f"Connected to {HOST}: the call is up\n"
                                          "the host's last words: Login incorrect")
        keep_notification("standing-call-refused-notification.json", told)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertNotIn("wrongpass", self.notes.read_text())


    def test_program_that_fails_at_once_is_said_told_and_offered(self):
        # Before: a terminal that could not start left the dialer minimised on "Executing
        # programs." with nothing said anywhere.
        self.start_service()
        terminal = self.write_file("stand-in-terminal",
                                   "#!/bin/sh\necho \"$0: cannot open display\" >&2\nexit 1\n")
        terminal.chmod(0o755)
        session = SESSION.replace("Program0=sleep 60",
                                  f"Program0={terminal} -e picocom /dev/ttyS0\n"
                                  "Program1=sleep 60")
        _, dialer, window = self.handed_over(session)
        note = ("Program0 in [Execute] failed at once: it exited with status 1 within 5 s of"
                " its start — run its line in a terminal to see why")
        offered = self.wait_offered(dialer, "the failure on the bus",
                                    lambda v: v["ProgramFailures"])
        self.assertEqual(offered["ProgramFailures"], ["Program0: exited with status 1"])
        self.wait("the note", lambda: f"velmora-dialer: {note}" in self.said())
        told = self.wait("its notification",
                         lambda: [n for n in self.told() if n["body"] == note])
        self.assertEqual(len(told), 1)
        keep_notification("standing-call-program-failed-notification.json", told)
        # The program that runs on is not said.
        time.sleep(0.5)
        self.assertEqual([line for line in self.said() if "failed at once" in line],
                         [f"velmora-dialer: {note}"])
        self.quit(window)
        self.wait_exit(dialer)


class OtherUserTest(BusTest):
    OTHER_USERS = True

    def as_nobody(self, method):
        """The method called by another user (nobody), with gdbus: its error's name, or
        "ok"."""
        nobody = pwd.getpwnam("nobody")
        done = subprocess.run(
            ["gdbus", "call", "--session", "--dest", desktop_bus.call_name(self.dialer.pid),
             "--object-path", desktop_bus.CALL_OBJECT, "--method",
             f"{desktop_bus.CALL_INTERFACE}.{method}"],
            env=dict(self.env, HOME="/"), capture_output=True, text=True, user=nobody.pw_uid,
            group=nobody.pw_gid, extra_groups=[], timeout=harness.TIMEOUT)
        if done.returncode == 0:
            return "ok"
        match = re.search(r"GDBus\.Error:([\w.]+)", done.stderr)
        return match[1] if match else done.stderr.strip()

    def test_commands_of_another_user_are_refused(self):
        # A bus that lets another user in (the session bus never does by itself) still
        # gets no command obeyed for that user.
        modem = self.start_modem(MODEM)
        self.dialer = self.start_dialer(self.write_file("standing.ini", SESSION))
        self.wait_window(self.dialer, harness.STATUS_WINDOW)
        self.wait_offered(self.dialer, "the hand-over", lambda v: v["State"] == "programs")
        start = len(modem.read_log().rx.data)
        for method in ("Quit", "Show"):
            with self.subTest(method):
                self.assertEqual(self.as_nobody(method), "org.freedesktop.DBus.Error.AccessDenied")
        time.sleep(1)
        self.assertIsNone(self.dialer.poll())
        self.assertEqual(modem.read_log().rx.data[start:], b"")
        self.assertEqual(self.offered(self.dialer)["State"], "programs")
        self.assertEqual(self.command(self.dialer, "Quit"), "ok")
        self.assertEqual(self.wait_exit(self.dialer), 0)


if __name__ == "__main__":
    harness.main()
