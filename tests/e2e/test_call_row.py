"""A running row of the directory follows its call from the dialer itself, over the
session bus: dialling with the number and the retries left, logging in with the step,
the programs running with the call's time ticking, hanging up; and after the call, how it
ended, with what the host said last and a follow-on program that failed. Show brings the
minimised status window back (openbox: no taskbar, so no other way back), Hang up is the
status window's own Quit, Escape cancels a dial but never a call handed over. A line that
dies mid-call and a hang-up the modem did not take are never "Ended". Without a session
bus the row is the process's, and Hang up still ends the call. Screenshots of each state of the row go to build/artifacts/."""

import os
import signal
import subprocess
import time
from pathlib import Path

import harness
import test_wayland
from test_directory import DirectoryTest, HOST, LAST_RUN

HOST_NAME = "Call row host"
# The modem dials for 3 s before it connects: time to see the dial in the row.
SLOW_MODEM = harness.LOGIN_MODEM.replace("ConnectDelay=300", "ConnectDelay=3000")


def calling(login, execute="Program0=sleep 60\n", name=HOST_NAME):
    return harness.SESSION + f"""\
MaxRetry=3
[Host]
Name={name}
Phone=555-1234
[Login]
{login}[Execute]
{execute}"""


# The login with fixed answers, the host's welcome waited for.
GOOD_LOGIN = "Expect0=login:\nRespond0=guest\nExpect1=Password:\nRespond1=secret\n" \
             "Expect2=Welcome\nRespond2=menu\n"
# The editor's "a user name and a password": the password asked, nothing waited for
# after it, so that a refusal cannot be told by the script.
ASKED_PASSWORD = "Expect0=login:\nRespond0=guest\nExpect1=Password:\n"
# The host never sends this: the script waits at its first step.
NEVER_ASKED = "Expect0=Never sent\n"


class CallRowTest(DirectoryTest):
    def dial(self, session_text, modem_text=SLOW_MODEM):
        """The session listed alone and dialled with Enter: (modem, directory process,
        its window, its accessible root, the dialer's pid)."""
        modem = self.start_modem(modem_text)
        self.sessions.mkdir(parents=True)
        (self.sessions / "call.ini").write_text(session_text)
        process, window, root = self.start_directory()
        self.wait_rows(root, "the row read", lambda rows: len(rows) == 1 and rows[0][HOST])
        harness.press_key(window, "Return")
        dialer = self.wait("the dialer started by the directory",
                           lambda: self.children_of(process))[0]
        return modem, process, window, root, dialer

    def row_says(self, root, what, predicate):
        return self.wait_rows(root, what, lambda rows: predicate(rows[0][LAST_RUN]))[0][LAST_RUN]

    def status_window(self, dialer):
        return self.wait("the dialer's status window",
                         lambda: harness.windows_of(dialer, harness.STATUS_WINDOW))[0]

    def wait_ended(self, dialer):
        self.wait("the dialer's end", lambda: not Path(f"/proc/{dialer}").exists() or
                  Path(f"/proc/{dialer}/stat").read_text().split()[2] == "Z")


class FollowingTheCall(CallRowTest):
    def test_row_follows_the_call_show_restores_and_hang_up_is_the_quit_button(self):
        self.start_window_manager()
        modem, process, window, root, dialer = self.dial(calling(GOOD_LOGIN))
        self.row_says(root, "the dial with its number and retries",
                      lambda text: text == "Dialling 555-1234, 3 retries left")
        harness.screenshot("call-row-dialling.png", window)
        text = self.row_says(root, "the call handed to its programs",
                             lambda text: text.startswith("Programs running, call time "))
        self.assertTrue(text.endswith(" — the host's last words: Welcome to Test BBS"), text)
        first = text
        # The time ticks, as the dialer offers it, with nothing polled.
        ticked = self.row_says(root, "the call's time ticking", lambda text: text != first and
                               text.startswith("Programs running, call time 00:00:0"))
        harness.screenshot("call-row-programs-running.png", window)
        self.assertNotEqual(ticked, first)

        # The status window went out of sight at the hand-over; Show brings it back.
        status = self.status_window(dialer)
        self.wait("the status window minimised", lambda: self.window_state(status) == "iconic")
        harness.press_key(window, "ctrl+shift+s")
        self.wait("the status window shown", lambda: self.window_state(status) == "normal"
                  and harness.is_viewable(status))
        harness.screenshot("call-row-shown.png")

        # Hang up: the escape, the pause and ATH of the window's own Quit.
        start = len(modem.read_log().rx.data)
        harness.press_key(window, "ctrl+shift+h")
        text = self.row_says(root, "the call's end", lambda text: text.startswith("Ended"))
        self.assertEqual(text, "Ended — the host's last words: Welcome to Test BBS")
        self.assert_hangup(modem.read_log(), start)
        harness.screenshot("call-row-ended.png", window)

    def test_escape_cancels_a_dial(self):
        modem, process, window, root, dialer = self.dial(
            calling(GOOD_LOGIN), SLOW_MODEM.replace("ConnectDelay=3000", "ConnectDelay=60000"))
        self.row_says(root, "the dial", lambda text: text.startswith("Dialling 555-1234"))
        harness.press_key(window, "Escape")
        self.assertEqual(self.row_says(root, "the dial's end", lambda t: t.startswith("Ended")),
                         "Ended")
        # No call was made, and none is counted.
        self.assertIn(harness.session_keys(self.sessions / "call.ini").get(("total", "calls")),
                      (None, "0"))

    def test_escape_leaves_a_call_handed_over(self):
        modem, process, window, root, dialer = self.dial(calling(GOOD_LOGIN), harness.LOGIN_MODEM)
        self.row_says(root, "the call handed over", lambda t: t.startswith("Programs running"))
        start = len(modem.read_log().rx.data)
        harness.press_key(window, "Escape")
        time.sleep(1.5)
        self.assertTrue(self.rows(root)[0][LAST_RUN].startswith("Programs running"))
        self.assertTrue(Path(f"/proc/{dialer}").exists())
        self.assertEqual(modem.read_log().rx.data[start:], b"")
        harness.press_key(window, "ctrl+shift+h")
        self.row_says(root, "the call's end", lambda t: t.startswith("Ended"))

    def test_hang_up_while_the_password_is_asked_is_refused_as_the_button_is(self):
        self.start_window_manager()
        _, process, window, root, dialer = self.dial(calling(ASKED_PASSWORD),
                                                     harness.LOGIN_MODEM)
        prompt = self.wait_window(harness.ByPid(dialer), harness.PROMPT_WINDOW, visible=True)
        self.row_says(root, "the login's step", lambda text: text == "Logging in, step 2")
        harness.screenshot("call-row-logging-in.png", window)
        harness.press_key(window, "ctrl+shift+h")
        time.sleep(1)
        self.assertTrue(Path(f"/proc/{dialer}").exists())
        # Refused as the window's button is while the prompt waits, and said why.
        status_bar = root.find("status bar")
        self.wait("the refusal said", lambda: "waits for an answer in its prompt; answer it, "
                  "then Quit" in status_bar.name())
        harness.screenshot("call-row-hang-up-refused.png", window)
        harness.type_text(prompt, "secret")
        harness.press_key(prompt, "Return")
        self.row_says(root, "the hand-over", lambda t: t.startswith("Programs running"))
        harness.press_key(window, "ctrl+shift+h")
        self.row_says(root, "the call's end", lambda t: t.startswith("Ended"))


class FailuresInTheRow(CallRowTest):
    def test_a_refusal_and_a_program_that_failed_stay_in_the_row(self):
        self.start_window_manager()
        terminal = self.write_file("stand-in-terminal",
                                   "#!/bin/sh\necho \"$0: cannot open display\" >&2\nexit 1\n")
        terminal.chmod(0o755)
        modem, process, window, root, dialer = self.dial(
            calling(ASKED_PASSWORD, f"Program0={terminal} -e picocom /dev/ttyS0\n"
                                    "Program1=sleep 60\n"), harness.LOGIN_MODEM)
        prompt = self.wait_window(harness.ByPid(dialer), harness.PROMPT_WINDOW, visible=True)
        harness.type_text(prompt, "wrongpass")
        harness.press_key(prompt, "Return")
        told = " — the host's last words: Login incorrect — Program0: exited with status 1"
        text = self.row_says(root, "the refusal and the failed program",
                             lambda text: text.endswith(told))
        self.assertTrue(text.startswith("Programs running, call time "), text)
        harness.screenshot("call-row-refused-and-program-failed.png", window)
        harness.press_key(window, "ctrl+shift+h")
        # The dialer's note on the program is its last reason, which names the program.
        self.assertEqual(self.row_says(root, "the call's end", lambda t: t.startswith("Ended")),
                         "Ended: Program0 in [Execute] failed at once: it exited with status 1 "
                         "within 5 s of its start — run its line in a terminal to see why — "
                         "the host's last words: Login incorrect")
        self.assertNotIn("wrongpass", self.rows(root)[0][LAST_RUN])

    def test_a_line_that_dies_mid_call_is_never_ended(self):
        self.start_window_manager()
        modem, process, window, root, dialer = self.dial(calling(NEVER_ASKED),
                                                         harness.LOGIN_MODEM)
        self.row_says(root, "the login's first step", lambda t: t == "Logging in, step 1")
        modem.process.send_signal(signal.SIGKILL)
        modem.process.wait()
        box = self.wait_window(harness.ByPid(dialer), harness.TROUBLE_WINDOW, visible=True)
        harness.press_key(box, "Return")
        self.row_says(root, "the failed hang-up", lambda t: t == "Hang up failed!")
        harness.screenshot("call-row-hang-up-failed.png", window)
        # The window's close, as the window manager asks it.
        os.kill(dialer, signal.SIGTERM)
        text = self.row_says(root, "the run's end", lambda t: t.startswith("Failed"))
        self.assertFalse(text.startswith("Ended"), text)
        self.assertTrue(text.startswith("Failed: "), text)
        harness.screenshot("call-row-line-gone.png", window)


    def test_a_hang_up_the_modem_did_not_take_is_never_ended(self):
        # The modem's guard time is longer than the dialer's pause: it takes the escape
        # and "ATH" as data for the host, and answers nothing.
        modem_text = harness.LOGIN_MODEM.replace("GuardTime=1000", "GuardTime=10000") \
            .replace("EscapeWithoutGuard=1", "EscapeWithoutGuard=0")
        self.start_window_manager()
        modem, process, window, root, dialer = self.dial(calling(GOOD_LOGIN), modem_text)
        self.row_says(root, "the call handed over", lambda t: t.startswith("Programs running"))
        harness.press_key(window, "ctrl+shift+h")
        text = self.row_says(root, "the run's end", lambda t: t.startswith(("Ended", "Failed")))
        self.assertEqual(text, f"Failed: the modem on COM1 ({modem.slave}) may "
                               "still be online: it answered the hang-up command (ATH) with "
                               "neither OK nor NO CARRIER; DTR is dropped, which ends the call "
                               "on a modem set to AT&D2 — the host's last words: Welcome to "
                               "Test BBS")
        self.assertFalse(modem.read_log().event_times("hang up"))
        harness.screenshot("call-row-hang-up-not-taken.png", window)


class DirectoryOnWayland(test_wayland.WaylandDesktop, CallRowTest):
    """The directory and the dialer as native Wayland clients under weston; the
    directory's buttons pressed through the accessibility bus, as a screen reader does."""

    def test_show_and_hang_up_from_the_directory(self):
        modem = self.start_modem(harness.LOGIN_MODEM)
        self.sessions.mkdir(parents=True)
        (self.sessions / "call.ini").write_text(calling(GOOD_LOGIN))
        with open(self.dir / "directory.out", "ab") as out:
            process = subprocess.Popen([harness.binary("VELMORA_DIRECTORY")],
                                       stdout=out, stderr=subprocess.STDOUT,
                                       env=self.bus.env(self.env), cwd=self.dir)
        self.addCleanup(self.stop_directory, process)
        root = self.wait("the directory on the accessibility bus",
                         lambda: self.bus.application("velmora-directory"))
        self.wait_rows(root, "the row read", lambda rows: len(rows) == 1 and rows[0][HOST])
        root.find("push button", "^Dial$").press()
        dialer = self.wait("the dialer", lambda: self.children_of(process))[0]
        self.row_says(root, "the call handed over", lambda t: t.startswith("Programs running"))
        time.sleep(1)
        minimised = self.compositor_screenshot("wayland-call-row-minimised.png")
        root.find("push button", "^Show the Call$").press()
        time.sleep(1)
        shown = self.compositor_screenshot("wayland-call-row-shown.png")
        self.assertNotEqual(minimised, shown, "Show changed nothing on the screen")
        start = len(modem.read_log().rx.data)
        root.find("push button", "^Hang Up$").press()
        self.assertEqual(self.row_says(root, "the call's end", lambda t: t.startswith("Ended")),
                         "Ended — the host's last words: Welcome to Test BBS")
        self.assert_hangup(self.wait_sent(modem, b"+++ATH\r\n"), start)
        self.wait_ended(dialer)


# A dialer that finds no session bus: the directory's own stays, for its accessibility.
NO_BUS_DIALER = """\
#!/bin/sh
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="{runtime}"
exec "{dialer}" "$@"
"""


class WithoutABus(CallRowTest):
    @staticmethod
    def holds_line(pid, slave):
        """Whether the process has the line open for reading or writing (the dialer keeps
        an O_PATH descriptor on the device node, which opens nothing, through the call)."""
        line = os.path.realpath(slave)
        for fd in Path(f"/proc/{pid}/fd").iterdir():
            try:
                if os.path.realpath(fd) != line:
                    continue
                info = Path(f"/proc/{pid}/fdinfo/{fd.name}").read_text()
            except OSError:
                continue
            flags = int(info.split("flags:")[1].split()[0], 8)
            if not flags & os.O_PATH:
                return True
        return False

    def test_the_row_is_the_processs_and_hang_up_still_ends_the_call(self):
        folder = self.dir / "bin"
        folder.mkdir()
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        copy = folder / "velmora-directory"
        copy.write_bytes(Path(harness.binary("VELMORA_DIRECTORY")).read_bytes())
        copy.chmod(0o755)
        dialer = folder / "velmora-dialer"
        dialer.write_text(NO_BUS_DIALER.format(runtime=runtime,
                                               dialer=harness.binary("VELMORA_DIALER")))
        dialer.chmod(0o755)
        modem = self.start_modem(SLOW_MODEM)
        self.sessions.mkdir(parents=True)
        # A follow-on program that has ended by the hang-up: the window's close, which is
        # all a dialer without a bus can be asked for, leaves a call to a program that
        # still runs (test_close), and hangs up one that nobody has.
        (self.sessions / "call.ini").write_text(calling(GOOD_LOGIN, "Program0=true\n"))
        process, window, root = self.start_directory(program=copy)
        self.wait_rows(root, "the row read", lambda rows: len(rows) == 1 and rows[0][HOST])
        harness.press_key(window, "Return")
        pid = self.wait("the dialer", lambda: self.children_of(process))[0]
        self.wait_event(modem, "host: welcome")
        # The hand-over: the dialer lets go of the line for the programs (a loaded machine
        # can take longer than a tick or two for it).
        self.wait("the hand-over", lambda: not self.holds_line(pid, modem.slave))
        time.sleep(1)
        # Nothing but what the process and the call's mark tell (the mark lies in the
        # dialer's own runtime folder here, which the directory does not look in).
        self.assertIn(self.rows(root)[0][LAST_RUN], ("Dialling…", "Connected"))
        start = len(modem.read_log().rx.data)
        harness.press_key(window, "ctrl+shift+h")
        text = self.row_says(root, "the call's end",
                             lambda t: t not in ("Dialling…", "Connected"))
        self.assertTrue(text.startswith("Ended"), text)
        self.assertIn(b"ATH", modem.read_log().rx.data[start:], text)
        self.assertFalse(Path(f"/proc/{pid}/stat").exists())


if __name__ == "__main__":
    harness.main()
