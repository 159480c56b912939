"""The dialogue trace of VELMORA_TRACE: a whole call as the user sees it in the file, the
typed password nowhere in it, and a trace file that is stuck (a FIFO nobody reads,
/dev/full) costing the call nothing."""

import fcntl
import os
import re
import stat

import harness
from harness import DialerTest

MODEM = harness.BBS_MODEM + """\
Prompt0="login: "
Expect0=guest
Prompt1="Password: "
Expect1=hunter22
Welcome="Welcome to Test BBS\\r\\n"
"""

SESSION = harness.SESSION + """\
MaxRetry=4
[Host]
Name=Trace test host
Phone=555-1234
[Login]
Expect0=login:
Respond0=guest
; The user name is no secret here; the password is asked for and masked.
Secret0=0
Expect1=Password:
; A Respond of the file that would be masked if asked for is masked too.
Expect2=Welcome
Respond2=menu
[Execute]
Program0=touch "{marker}"
"""

# A call that stands, waiting in the login script for a text the host never sends.
PLAIN_SESSION = harness.SESSION + """\
[Host]
Name=Trace test host
Phone=555-1234
[Login]
Expect0=never sent
"""

LINE = re.compile(r"^(\d+) (\S+)(?: (.*))?$")

F_SETPIPE_SZ = 1031


def read_trace(path):
    """[(ms, event, details)] of a trace file; every line must have the form."""
    events = []
    for line in path.read_text(encoding="latin-1").splitlines():
        m = LINE.match(line)
        if not m:
            raise AssertionError(f"not a trace line: {line!r}")
        events.append((int(m[1]), m[2], m[3] or ""))
    return events


class TraceTest(DialerTest):
    def assert_in_order(self, events, expected):
        """Each (event, details) of expected occurs in events, in this order."""
        at = 0
        for want in expected:
            for i in range(at, len(events)):
                if events[i][1:] == want:
                    at = i + 1
                    break
            else:
                self.fail(f"{want!r} not traced after {events[at - 1] if at else 'start'};"
                          f" trace: {events}")

    @staticmethod
    def pending_before_last_commit(events):
        """How many writes the trace calls pending between the last two commits."""
        commits = [i for i, (_, event, _) in enumerate(events) if event == "commit"]
        start = commits[-2] if len(commits) > 1 else 0
        end = commits[-1] if commits else 0
        return sum(1 for _, event, details in events[start:end]
                   if event == "write" and details.endswith(" pending"))

    def start_traced_call(self, modem_config, session_template):
        """The simulator and the dialer on a session whose [Execute] touches a marker,
        with the trace in a file: (modem, marker, trace, dialer, status window)."""
        modem = self.start_modem(modem_config)
        marker = self.dir / "marker"
        session = self.write_file("trace.ini", session_template.format(marker=marker))
        trace = self.dir / "trace.log"
        self._outputs.append(trace)
        self.env["VELMORA_TRACE"] = str(trace)
        dialer = self.start_dialer(session)
        return modem, marker, trace, dialer, self.wait_window(dialer, harness.STATUS_WINDOW)

    def test_whole_call_is_traced_without_the_password(self):
        modem, marker, trace, dialer, window = self.start_traced_call(MODEM, SESSION)

        prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
        harness.type_text(prompt, "hunter22")
        harness.press_key(prompt, "Return")
        self.wait("the program of [Execute]", marker.exists)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)

        raw = trace.read_bytes()
        self.assertNotIn(b"hunter22", raw)
        self.assertEqual(stat.S_IMODE(trace.stat().st_mode), 0o600)
        events = read_trace(trace)
        times = [ms for ms, _, _ in events]
        self.assertEqual(times, sorted(times))
        self.assert_in_order(events, [
            ("open", f"COM1 ({modem.slave})"),
            ("settings", "19200 bit/s, 8N1, RTS/CTS, XON/XOFF out"),
            ("write", f"[Month] Last={harness.today()} pending"),
            ("commit", "1 write ok"),
            ("retries", "N/A"),
            ("status", "Detecting modem..."),
            ("sent", "ATZ"),
            ("sent", "\\r\\n"),
            ("countdown", "2"),
            ("status", "Initializing modem..."),
            ("sent", "ATE0V1"),
            ("retries", "4"),
            ("status", "Dialing..."),
            ("sent", "ATDT555-1234"),
            ("countdown", "60"),
            ("status", "Connected!"),
            ("status", "Running script - step 1"),
            ("sent", "guest"),
            ("status", "Running script - step 2"),
            ("sent", "***"),
            ("sent", "\\r\\n"),
            ("status", "Running script - step 3"),
            ("sent", "***"),
            ("status", "Executing programs."),
            ("close", f"COM1 ({modem.slave})"),
            ("exec", f'"touch" "{marker}" -> 33 started'),
            ("status", "Hanging up..."),
            ("open", f"COM1 ({modem.slave})"),
            ("sent", "+++"),
            ("countdown", "3"),
            ("countdown", "2"),
            ("sent", "ATH"),
            ("write", "[Month] Calls=1 pending"),
            ("commit", f"{self.pending_before_last_commit(events)} writes ok"),
            ("sent", "+++ATH"),
            ("close", f"COM1 ({modem.slave})"),
            ("trace", "end"),
        ])
        received = "".join(details for _, event, details in events if event == "received")
        self.assertIn("\\r\\nOK\\r\\n", received)
        self.assertIn("CONNECT 33600\\r\\n", received)
        self.assertIn("login: ", received)
        self.assertIn("Password: ", received)
        # Gathered per read: an answer that came at once is one line, not one per byte.
        self.assertTrue(any("\\r\\nOK\\r\\n" in details
                            for _, event, details in events if event == "received"))
        # Nothing goes to standard error without a failure.
        said = (self.dir / "dialer.out").read_text(errors="replace")
        self.assertNotIn("velmora-dialer:", said)

    def test_the_hosts_words_after_masked_answers_are_shown(self):
        """The BBS does not echo: its prompt after the masked user name and its refusal
        after the masked password are what explains a failed login, and are shown."""
        modem, marker, trace, dialer, window = self.start_traced_call(
            harness.LOGIN_MODEM, harness.LOGIN_SESSION)
        for answer in ("wrongpass", "secret"):
            prompt = self.wait_window(dialer, harness.PROMPT_WINDOW, visible=True)
            harness.type_text(prompt, answer)
            harness.press_key(prompt, "Return")
            self.wait_gone(dialer, harness.PROMPT_WINDOW)
        self.wait("the program of [Execute]", marker.exists)
        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.assertEqual(len(modem.read_log().event_times("host: refused, step 0")), 1)

        raw = trace.read_bytes()
        for answer in (b"guest", b"wrongpass", b"secret", b"menu"):
            self.assertNotIn(answer, raw)
        events = read_trace(trace)
        sent = [i for i, (_, event, details) in enumerate(events)
                if event == "sent" and details == "***"]
        self.assertEqual(len(sent), 5, events)   # guest, wrongpass, guest, secret, menu

        def received_between(start, end):
            return "".join(details for _, event, details in events[start:end]
                           if event == "received")

        self.assertIn("Password: ", received_between(sent[0], sent[1]))
        self.assertIn("Login incorrect\\r\\nlogin: ", received_between(sent[1], sent[2]))
        self.assertIn("Password: ", received_between(sent[2], sent[3]))
        self.assertIn("Welcome to Test BBS\\r\\n", received_between(sent[3], sent[4]))

    def test_stuck_trace_does_not_slow_the_call(self):
        def fifo_nobody_reads():
            path = self.dir / "trace.fifo"
            os.mkfifo(path)
            reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, reader)
            # Full before the dialer starts: every write of its trace would wait.
            writer = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, writer)
            fcntl.fcntl(writer, F_SETPIPE_SZ, 4096)
            try:
                while True:
                    os.write(writer, b"x" * 4096)
            except BlockingIOError:
                pass
            return path

        def full_disk():
            return "/dev/full"

        modem = self.start_modem(MODEM)
        for case in (fifo_nobody_reads, full_disk):
            with self.subTest(case.__name__):
                self.env["VELMORA_TRACE"] = str(case())
                dialer = self.start_dialer(self.write_file("plain.ini", PLAIN_SESSION))
                window = self.wait_window(dialer, harness.STATUS_WINDOW)
                self.wait_clock(window, at_least=2)
                self.quit(window)
                self.assertEqual(self.wait_exit(dialer), 0)
                log = modem.read_log()
                # The escape, the 3.5 s pause and the hang-up keep their timing.
                self.assert_hangup(log, log.rx.data.rfind(b"ATDT555-1234\r\n"))


if __name__ == "__main__":
    harness.main()
