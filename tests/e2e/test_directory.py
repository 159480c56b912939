"""The dialing directory, velmora-directory, as a user meets it: a first start with an
empty home says what to do; the sessions of its folder, and a file opened with the dialer
elsewhere, are listed with their statistics, sorted and filtered; Dial runs the dialer
against the simulator and the row shows how it ended and why, also after a restart; a
file changed, made or removed on disk changes the list; Delete moves the file to the
trash after asking; tagged rows are dialled in turn until one answers, and Escape
ends the queue with the dialer's Quit. Driven with keys (xdotool), read through the accessibility bus
(accessibility.py), as a screen reader reads it."""

import csv
import os
import re
import resource
import signal
import subprocess
import time
from pathlib import Path

import accessibility
import harness
from harness import DialerTest

DIRECTORY_WINDOW = r"^Velmora Dialing Directory$"
DELETE_BOX = r"^Delete session$"
HISTORY_WINDOW = r"^History of "
EXPORT_CHOOSER = r"^Export the history$"
STATE_CHECKED = 4    # AT-SPI's state numbers
STATE_FOCUSED = 12
STATE_SENSITIVE = 24
STATE_SHOWING = 25

MODEM = harness.DIAL_MODEM

# The directory's columns, by the headers a screen reader says (accessibility.Node.table).
HOST, NUMBER, PORT = "Host", "Number", "Port"
MONTH_CALLS, MONTH_TIME = "Month calls", "Month time"
TOTAL_CALLS, TOTAL_TIME = "All calls", "All time"
LAST_CALL, LAST_RUN = "Last call", "Last run"
QUEUE = "Queue"
COLUMNS = (HOST, NUMBER, PORT, MONTH_CALLS, MONTH_TIME, TOTAL_CALLS, TOTAL_TIME, LAST_CALL,
           LAST_RUN)
STATISTICS = (MONTH_CALLS, MONTH_TIME, TOTAL_CALLS, TOTAL_TIME)
# The history's columns.
STARTED, ENDED, OUTCOME, CALL_TIME = "Started", "Ended", "Outcome", "Call time"
# The editor's list of serial ports.
PORT_NAME, PORT_KNOWN = "Port", "What is known"


def session(name, phone="555-1234", stats="", extra=""):
    return harness.SESSION + f"""\
MaxRetry=1
[Host]
Name={name}
Phone={phone}
[Login]
; The host never asks, so a call stays up until Quit.
Expect0=login:
{extra}{stats}"""


def cells(row, *headers):
    """A row's texts in those columns, in that order."""
    return [row[header] for header in headers]


def statistics(month_calls, month, total_calls, total):
    return (f"[Month]\nLast=1\nCalls={month_calls}\nHours={month[0]}\nMinutes={month[1]}\n"
            f"Seconds={month[2]}\n[Total]\nCalls={total_calls}\nHours={total[0]}\n"
            f"Minutes={total[1]}\nSeconds={total[2]}\n")


class DirectoryTest(DialerTest):
    """A home folder of the test's own, empty, with the sessions folder the directory
    makes in it, and the accessibility bus of the test process's session bus, which the
    directory joins."""

    def setUp(self):
        super().setUp()
        self.home = self.dir / "home"
        self.home.mkdir()
        self.env["HOME"] = str(self.home)
        self.env.pop("XDG_DATA_HOME", None)
        self.sessions = self.home / ".local/share/velmora/sessions"
        # The directory starts the dialer found beside it or on PATH.
        dialer = Path(harness.binary("VELMORA_DIALER")).parent
        self.env["PATH"] = f"{dialer}{os.pathsep}{self.env.get('PATH', '')}"
        # The editor's port search looks at an empty /dev of the test's own, so that it
        # finds the simulator through its COM link and sends nothing to the machine's
        # own serial ports.
        devices = self.dir / "dev"
        devices.mkdir()
        self.env["VELMORA_DEVICE_ROOT"] = str(devices)
        self.bus = accessibility.Bus()

    def start_directory(self, *args, program=None):
        """The directory (or a copy of it at program), once its window shows and it is
        on the accessibility bus: (process, window, its accessible root)."""
        out = self.dir / "directory.out"
        program = program or harness.binary("VELMORA_DIRECTORY")
        with open(out, "ab") as stdout:
            process = subprocess.Popen([program, *map(str, args)],
                                       stdout=stdout, stderr=subprocess.STDOUT,
                                       env=self.bus.env(self.env), cwd=self.dir)
        self.addCleanup(self.stop_directory, process)
        window = self.wait_window(process, DIRECTORY_WINDOW, visible=True)
        root = self.wait("the directory on the accessibility bus",
                         lambda: self.bus.application("velmora-directory"))
        return process, window, root

    def edit(self, path):
        """An editor of path alone (--edit), once its window shows: (process, window)."""
        with open(self.dir / "edit.out", "ab") as out:
            process = subprocess.Popen([harness.binary("VELMORA_DIRECTORY"), "--edit", path],
                                       stdout=out, stderr=subprocess.STDOUT,
                                       env=self.bus.env(self.env), cwd=self.dir)
        self.addCleanup(self.stop_directory, process)
        return process, self.wait_window(process, rf"^{re.escape(path.name)} — Edit session$",
                                         visible=True)

    def stop_directory(self, process):
        for child in self.children_of(process):
            os.kill(child, signal.SIGTERM)
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=10)

    @staticmethod
    def children_of(process):
        try:
            text = Path(f"/proc/{process.pid}/task/{process.pid}/children").read_text()
        except OSError:
            return []
        return [int(pid) for pid in text.split()]

    def rows(self, root):
        return root.find("table", "^Sessions$").table()

    def dialer_window(self, process):
        """The status window of the dialer the directory has started."""
        dialer = self.wait("the dialer started by the directory",
                           lambda: self.children_of(process))[0]
        return self.wait("the dialer's status window",
                         lambda: harness.windows_of(dialer, harness.STATUS_WINDOW,
                                                    visible=True))[0]

    def wait_rows(self, root, what, predicate):
        """The table's rows once predicate(rows) holds."""
        def shown():
            try:
                rows = self.rows(root)
            except LookupError:   # a cell made anew while it was read
                return None
            return rows if predicate(rows) else None
        try:
            return self.wait(what, shown)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the table shows {self.rows(root)}") from None

    def row_of(self, rows, host):
        return next(row for row in rows if row[HOST] == host)


class FirstStart(DirectoryTest):
    def test_an_empty_home_shows_what_to_do(self):
        process, window, root = self.start_directory()
        text = root.find("label", "^No sessions yet")
        self.assertIsNotNone(text, "no text in place of the empty list")
        self.assertIn(STATE_SHOWING, text.states())
        self.assertIn("Press New (Ctrl+N)", text.name())
        self.assertIn("~/.local/share/velmora/sessions", text.name())
        # The first thing to press has the keyboard's focus.
        harness.focus(window)
        new = root.find("push button", "^New session$")
        self.assertIn(STATE_FOCUSED, new.states())
        # The sessions folder is there, private, and nothing else was written.
        self.assertTrue(self.sessions.is_dir())
        self.assertEqual(self.sessions.stat().st_mode & 0o777, 0o700)
        self.assertEqual(list(self.sessions.iterdir()), [])
        # Every control has a name a screen reader can say.
        unnamed = [n.role() for n in root.find_all()
                   if n.role() in ("push button", "check box", "text", "table", "label",
                                   "tool bar", "menu bar") and not n.name()]
        self.assertEqual(unnamed, [])
        harness.screenshot("directory-empty.png", window)


class Listing(DirectoryTest):
    def test_sessions_are_listed_with_their_statistics_sorted_and_filtered(self):
        self.sessions.mkdir(parents=True)
        (self.sessions / "work.ini").write_text(
            session("Work", "555-0101", statistics(3, (1, 2, 3), 70000, (123, 4, 5))))
        (self.sessions / "bbs.ini").write_text(session("Retro BBS", "555-0102"))
        # Read as the dialer reads it: a Port cut to 5 characters, a long name to 79.
        (self.sessions / "long.ini").write_text(
            session("L" * 100, "555-0103").replace("Port=COM1", "Port=COM10:"))
        # Not a session file of the folder: a name without .ini.
        (self.sessions / "notes.txt").write_text("[Host]\nName=Notes\n")
        # A file the dialer opened elsewhere (from the file manager) is listed too.
        elsewhere = self.write_file("downloads/provider.ini", session("Provider", "555-0104"))
        state = self.dir / "state/velmora"
        state.mkdir(parents=True)
        (state / "last-session").write_text(f"{elsewhere}\n")

        _, window, root = self.start_directory()
        rows = self.wait_rows(root, "four rows read", lambda rows: len(rows) == 4 and
                              all(row[NUMBER] for row in rows))
        self.assertEqual([cells(r, *COLUMNS) for r in rows], [
            ["L" * 79, "555-0103", "COM10", "0", "00:00:00", "0", "00:00:00", "", ""],
            ["Provider", "555-0104", "COM1", "0", "00:00:00", "0", "00:00:00", "", ""],
            ["Retro BBS", "555-0102", "COM1", "0", "00:00:00", "0", "00:00:00", "", ""],
            # Calls wrap in 16 bits as the dialer reads them.
            ["Work", "555-0101", "COM1", "3", "01:02:03", "4464", "123:04:05", "", ""],
        ])
        self.assertIsNotNone(root.find("label", "^4 sessions$"))
        harness.screenshot("directory-list.png", window)

        # The filter keeps the rows that hold its text, whatever the case.
        harness.press_key(window, "ctrl+f")
        harness.type_text(window, "bbs")
        self.wait_rows(root, "the filtered rows",
                       lambda rows: [r[HOST] for r in rows] == ["Retro BBS"])
        self.wait("the count of the rows shown",
                  lambda: root.find("label", "^1 of 4 sessions$"))
        harness.press_key(window, "ctrl+a", "BackSpace")
        self.wait_rows(root, "all rows again", lambda rows: len(rows) == 4)


class Adding(DirectoryTest):
    def test_a_file_added_is_listed_and_kept_until_removed_from_the_list(self):
        added = self.write_file("my sessions/provider.ini", session("Provider", "555-0104"))
        process, window, root = self.start_directory()
        harness.press_key(window, "ctrl+o")
        chooser = self.wait_window(process, r"^Add session files$", visible=True)
        harness.type_text(chooser, str(added))
        harness.press_key(chooser, "Return")
        self.wait_rows(root, "the added file's row",
                       lambda rows: [cells(r, HOST, NUMBER) for r in rows] ==
                       [["Provider", "555-0104"]])
        # Kept: a new start lists it again.
        self.stop_directory(process)
        process, window, root = self.start_directory()
        self.wait_rows(root, "the added file listed again",
                       lambda rows: [r[HOST] for r in rows] == ["Provider"])
        # Removed from the list through the Session menu: the file stays, and so it is
        # not listed again.
        harness.press_key(window, "alt+s")
        harness.press_key(window, "r")
        self.wait("the list empty", lambda: root.find("label", "^No sessions yet"))
        self.assertTrue(added.exists())
        self.stop_directory(process)
        _, _, root = self.start_directory()
        label = self.wait("the empty list's text", lambda: root.find("label", "^No sessions yet"))
        self.assertIn(STATE_SHOWING, label.states())

class Dialling(DirectoryTest):
    def test_dial_shows_the_outcome_and_the_last_reason_and_keeps_them(self):
        modem = self.start_modem(MODEM)
        self.sessions.mkdir(parents=True)
        busy = self.sessions / "busy.ini"
        busy.write_text(session("Amiga Underground BBS", "555-0000"))
        call = self.sessions / "call.ini"
        call.write_text(session("Office dial-in", "555-1234"))

        process, window, root = self.start_directory()
        self.wait_rows(root, "two rows", lambda rows: len(rows) == 2 and rows[0][NUMBER])
        # The first row is the current one: Enter dials it. The number is busy twice and
        # the dialer gives up, which its window never says once it has gone.
        harness.press_key(window, "Return")
        self.wait_rows(root, "the busy host dialling",
                       lambda rows: rows[0][LAST_RUN].startswith("Dialling 555-0000") or
                       rows[0][LAST_RUN].startswith("Failed"))
        rows = self.wait_rows(root, "the busy host's outcome",
                              lambda rows: rows[0][LAST_RUN].startswith("Failed"))
        # In words; the exit status is only in the tooltip.
        self.assertEqual(rows[0][LAST_RUN], "Failed: gave up after 2 dials: BUSY")
        self.assertRegex(rows[0][LAST_CALL], r"\d")
        self.assertEqual(modem.read_log().rx.count(b"ATDT555-0000\r\n"), 2)

        # The second: a call that connects, hung up with Quit in the dialer's window; the
        # row then shows the call counted, as the dialer wrote it into the file.
        harness.press_key(window, "Down", "Return")
        # The row says what the dialer does: the host never asks, so the login waits.
        self.wait_rows(root, "the call host logging in",
                       lambda rows: rows[1][LAST_RUN] == "Logging in, step 1")
        status = self.dialer_window(process)
        self.wait_clock(status)
        harness.screenshot("directory-dialling.png", window)
        self.quit(status)
        rows = self.wait_rows(root, "the call's outcome and statistics",
                              lambda rows: rows[1][LAST_RUN] == "Ended" and
                              rows[1][MONTH_CALLS] == "1")
        self.assertEqual(rows[1][TOTAL_CALLS], "1")
        self.assertEqual(harness.session_keys(call)[("total", "calls")], "1")
        harness.screenshot("directory-outcomes.png", window)

        # The outcomes are kept: a new start of the directory shows them again.
        self.stop_directory(process)
        _, _, root = self.start_directory()
        rows = self.wait_rows(root, "the kept outcomes",
                              lambda rows: len(rows) == 2 and rows[0][LAST_RUN])
        self.assertEqual([r[LAST_RUN] for r in rows],
                         ["Failed: gave up after 2 dials: BUSY", "Ended"])

    def test_a_dialer_that_cannot_start_is_said_in_the_row(self):
        self.sessions.mkdir(parents=True)
        (self.sessions / "a.ini").write_text(session("Host"))
        # No dialer beside the directory's copy, none on PATH.
        folder = self.dir / "bin"
        folder.mkdir()
        copy = folder / "velmora-directory"
        copy.write_bytes(Path(harness.binary("VELMORA_DIRECTORY")).read_bytes())
        copy.chmod(0o755)
        # Nor one installed on the machine (a package test's may be, for a while).
        self.env["PATH"] = str(folder)
        _, window, root = self.start_directory(program=copy)
        self.wait_rows(root, "the row read", lambda rows: rows and rows[0][NUMBER])
        harness.press_key(window, "Return")
        rows = self.wait_rows(root, "the row's outcome", lambda rows: rows[0][LAST_RUN])
        self.assertEqual(rows[0][LAST_RUN], "Not started: velmora-dialer is neither beside "
                                            "velmora-directory nor on PATH")


class History(DirectoryTest):
    def dial_and_quit(self, process, window, root):
        """Dials the first row's session, which connects, and hangs up with Quit once
        the call has stood a second."""
        harness.press_key(window, "Return")
        # The row says what the call does: the host never asks, so the login waits.
        self.wait_rows(root, "the call logging in",
                       lambda rows: rows[0][LAST_RUN] == "Logging in, step 1")
        status = self.dialer_window(process)
        self.wait_clock(status)
        self.quit(status)
        self.wait_rows(root, "the call ended", lambda rows: rows[0][LAST_RUN] == "Ended")

    def runs_kept(self):
        """How many runs the state folder's histories hold (a line each, after the line
        that names the session)."""
        folder = self.dir / "state/velmora/history"
        files = list(folder.iterdir()) if folder.is_dir() else []
        return sum(max(0, len(f.read_text().splitlines()) - 1) for f in files)

    def history_rows(self, process, window, root):
        harness.press_key(window, "ctrl+h")
        dialog = self.wait_window(process, HISTORY_WINDOW, visible=True)
        runs = self.wait("the history on the accessibility bus",
                         lambda: root.find("table", "^Runs$"))
        rows = self.wait("the three runs",
                         lambda: (rows := runs.table()) and len(rows) == 3 and rows)
        return dialog, rows

    def test_the_history_after_three_runs_is_shown_kept_and_exported(self):
        modem = self.start_modem(MODEM)
        self.sessions.mkdir(parents=True)
        call = self.sessions / "office.ini"
        call.write_text(session("Office dial-in", "555-1234"))
        process, window, root = self.start_directory()
        self.wait_rows(root, "the row read", lambda rows: rows and rows[0][NUMBER])

        # Two calls that connect, then the number is busy: the dialer gives up. Each run
        # is kept once the file has been read again after it, which gives its call time.
        self.dial_and_quit(process, window, root)
        self.wait("the first run kept", lambda: self.runs_kept() == 1)
        self.dial_and_quit(process, window, root)
        self.wait("the second run kept", lambda: self.runs_kept() == 2)
        call.write_text(session("Office dial-in", "555-0000"))
        self.wait_rows(root, "the busy number read", lambda rows: rows[0][NUMBER] == "555-0000")
        harness.press_key(window, "Return")
        rows = self.wait_rows(root, "the busy run's outcome",
                              lambda rows: rows[0][LAST_RUN].startswith("Failed"))
        self.assertEqual(modem.read_log().rx.count(b"ATDT555-0000\r\n"), 2)
        self.assertRegex(rows[0][LAST_CALL], r"\d")

        # The history, newest first: the start and end of each run, the outcome with the
        # dialer's reason, the call's time as the dialer counted it.
        dialog, runs = self.history_rows(process, window, root)
        harness.screenshot("directory-history.png", dialog)
        self.assertEqual([r[OUTCOME] for r in runs],
                         ["Failed: gave up after 2 dials: BUSY", "Ended", "Ended"])
        self.assertEqual(runs[0][CALL_TIME], "00:00:00")
        for run in runs[1:]:
            self.assertRegex(run[CALL_TIME], r"^\d\d:\d\d:\d\d$")
            self.assertNotEqual(run[CALL_TIME], "00:00:00")
        for run in runs:
            self.assertRegex(run[STARTED], r"\d\d:\d\d:\d\d$")
            self.assertRegex(run[ENDED], r"\d\d:\d\d:\d\d$")
        self.assertIsNotNone(root.find("label", r"^3 runs, the newest first\.$"))
        # Every control of the dialog has a name a screen reader can say, and the keys
        # reach them: the table has the focus, Export has its Alt key, Escape closes.
        node = root.find("dialog", "^History$")
        unnamed = [n.role() for n in node.find_all()
                   if n.role() in ("push button", "table", "label") and not n.name()]
        self.assertEqual(unnamed, [])
        self.assertIn(STATE_FOCUSED, root.find("table", "^Runs$").states())
        # Not in the session file: that is the dialer's.
        self.assertNotIn("BUSY", call.read_text())

        # Exported as CSV, oldest first, through the file chooser.
        exported = self.dir / "office history.csv"
        harness.press_key(dialog, "alt+e")
        chooser = self.wait_window(process, EXPORT_CHOOSER, visible=True)
        harness.press_key(chooser, "ctrl+a")
        harness.type_text(chooser, str(exported))
        harness.press_key(chooser, "Return")
        self.wait("the exported file", exported.exists)
        with open(exported, newline="", encoding="utf-8") as file:
            table = list(csv.reader(file))
        self.assertEqual(table[0], ["Started", "Ended", "Outcome", "Reason", "Exit status",
                                    "Call time"])
        self.assertEqual([row[2:5] for row in table[1:]],
                         [["Ended", "", "0"], ["Ended", "", "0"],
                          ["Failed", "gave up after 2 dials: BUSY", "1"]])
        self.assertEqual([row[5] for row in table[1:]], [r[CALL_TIME] for r in reversed(runs)])
        self.assertTrue(exported.read_bytes().endswith(b"\r\n"))
        harness.press_key(dialog, "Escape")
        self.wait_gone(process, HISTORY_WINDOW)

        # Kept in the state folder: a new start shows the same history.
        self.stop_directory(process)
        process, window, root = self.start_directory()
        self.wait_rows(root, "the row read again", lambda rows: rows and rows[0][NUMBER])
        _, again = self.history_rows(process, window, root)
        self.assertEqual(again, runs)
        self.assertTrue(any((self.dir / "state/velmora/history").iterdir()))


class Duplicating(DirectoryTest):
    def test_a_session_and_its_duplicate_are_told_apart_by_their_files(self):
        self.sessions.mkdir(parents=True)
        (self.sessions / "bbs.ini").write_text(
            session("Retro BBS", "555-0102", statistics(3, (0, 5, 0), 7, (1, 0, 0))))
        (self.sessions / "work.ini").write_text(session("Work", "555-0101"))
        _, window, root = self.start_directory()
        self.wait_rows(root, "two rows", lambda rows: len(rows) == 2 and rows[0][NUMBER])
        # The first row (Retro BBS) is the current one; Duplicate copies it and the copy
        # is selected.
        harness.press_key(window, "ctrl+d")
        rows = self.wait_rows(root, "the duplicate's row",
                              lambda rows: len(rows) == 3 and all(r[NUMBER] for r in rows))
        self.assertEqual([cells(r, HOST, NUMBER, TOTAL_CALLS) for r in rows], [
            ["Retro BBS (bbs.ini)", "555-0102", "7"],
            ["Retro BBS (bbs copy.ini)", "555-0102", "0"],
            ["Work", "555-0101", "0"],
        ])
        harness.screenshot("directory-duplicate.png", window)
        # Renamed in its file, the copy is a host of its own, and both rows say only
        # the host.
        copy = self.sessions / "bbs copy.ini"
        copy.write_text(copy.read_text().replace("Name=Retro BBS", "Name=Retro BBS 2"))
        self.wait_rows(root, "the hosts alone",
                       lambda rows: [r[HOST] for r in rows] == ["Retro BBS", "Retro BBS 2",
                                                                 "Work"])


class Queue(DirectoryTest):
    """The dial queue on one modem: a busy host, one that answers and one that is never
    reached, tagged with Space in an order of the user's own."""

    def start_queue(self, busy_retries):
        modem = self.start_modem(MODEM)
        self.sessions.mkdir(parents=True)
        (self.sessions / "busy.ini").write_text(
            session("Amiga Underground BBS", "555-0000").replace(
                "MaxRetry=1", f"MaxRetry={busy_retries}"))
        (self.sessions / "answers.ini").write_text(session("Office dial-in", "555-1234"))
        (self.sessions / "never.ini").write_text(session("Never reached BBS", "555-9999"))
        process, window, root = self.start_directory()
        self.wait_rows(root, "three rows", lambda rows: len(rows) == 3 and
                       all(row[NUMBER] for row in rows))
        # Sorted by host: Amiga, Never, Office. Tagged: Amiga, Office, Never.
        harness.press_key(window, "ctrl+Home", "space", "Down", "Down", "space", "Up", "space")
        rows = self.wait_rows(root, "the places of the queue",
                              lambda rows: [row[QUEUE] for row in rows] == ["1", "3", "2"])
        self.assertEqual([row[HOST] for row in rows],
                         ["Amiga Underground BBS", "Never reached BBS", "Office dial-in"])
        harness.press_key(window, "ctrl+Return")
        return modem, process, window, root

    def test_the_queue_dials_in_turn_and_ends_at_the_first_call(self):
        modem, process, window, root = self.start_queue(busy_retries=1)
        self.wait_rows(root, "the busy host dialled first",
                       lambda rows: rows[0][QUEUE] == "1, dialling" or
                       rows[0][LAST_RUN].startswith("Failed"))
        harness.screenshot("directory-queue-dialling.png", window)
        # The row says what the standing call does (the host never asks, so the login
        # waits); the row's state and the queue's places are two changes of the model: the
        # call ends the queue, so no entry dials once both have come.
        rows = self.wait_rows(root, "the second entry's call standing, the queue ended",
                              lambda rows: rows[2][LAST_RUN] == "Logging in, step 1" and
                              not any("dialling" in row[QUEUE] for row in rows))
        self.assertTrue(rows[0][LAST_RUN].startswith("Failed"), rows[0])
        self.assertTrue(rows[0][LAST_RUN].endswith("gave up after 2 dials: BUSY"), rows[0])
        # The third was never dialled.
        self.assertEqual([row[QUEUE] for row in rows], ["1", "3", "2"])
        self.assertEqual(rows[1][LAST_RUN], "")
        # The whole screen: the directory and the dialer's window of the call.
        harness.screenshot("directory-queue.png")
        sent = modem.read_log().rx.data
        self.assertEqual(sent.count(b"ATDT555-0000\r\n"), 2)
        self.assertEqual(sent.count(b"ATDT555-1234\r\n"), 1)
        self.assertNotIn(b"555-9999", sent)
        # One modem: one dialer at a time.
        self.assertEqual(len(self.children_of(process)), 1)

        # Escape now leaves the call alone: it ends with the dialer's own Quit.
        harness.press_key(window, "Escape")
        dialer = self.children_of(process)[0]
        status = self.wait("the dialer's status window",
                           lambda: harness.windows_of(dialer, harness.STATUS_WINDOW,
                                                      visible=True))[0]
        self.wait_clock(status)
        self.assertEqual(self.rows(root)[2][LAST_RUN], "Logging in, step 1")
        self.quit(status)
        rows = self.wait_rows(root, "the call's end", lambda rows: rows[2][LAST_RUN] == "Ended")
        self.assertNotIn(b"555-9999", modem.read_log().rx.data)
        self.assertEqual(rows[2][MONTH_CALLS], "1")

    def test_escape_ends_the_queue_with_the_dialers_quit(self):
        modem, process, window, root = self.start_queue(busy_retries=20)
        self.wait_rows(root, "the busy host dialling",
                       lambda rows: rows[0][QUEUE] == "1, dialling")
        self.wait_sent(modem, b"ATDT555-0000\r\n", count=2)
        dialer = self.children_of(process)[0]
        harness.press_key(window, "Escape")
        rows = self.wait_rows(root, "the run ended by its close",
                              lambda rows: rows[0][LAST_RUN] == "Ended")
        self.assertEqual([row[QUEUE] for row in rows], ["1", "3", "2"])
        self.wait("the dialer gone", lambda: not Path(f"/proc/{dialer}").exists())
        # The status window's own Quit, through the bus: the attempt ended with two
        # spaces, as its button ends one; and no other entry ran.
        self.assertEqual(self.children_of(process), [])
        sent = modem.read_log().rx.data
        self.assertGreater(sent.rfind(b"  \r\n"), sent.rfind(b"ATDT555-0000\r\n"), sent)
        self.assertNotIn(b"555-1234", sent)
        self.assertNotIn(b"555-9999", sent)


class Following(DirectoryTest):
    def test_rows_follow_the_files_on_disk(self):
        self.sessions.mkdir(parents=True)
        first = self.sessions / "first.ini"
        first.write_text(session("First host"))
        _, window, root = self.start_directory()
        self.wait_rows(root, "one row", lambda rows: [r[HOST] for r in rows] == ["First host"])

        # Replaced by a rename, as the dialer's writer does it.
        new = self.sessions / ".first.ini.new"
        new.write_text(session("First host", stats=statistics(2, (0, 5, 0), 9, (2, 0, 0))))
        os.replace(new, first)
        self.wait_rows(root, "the statistics of the replaced file",
                       lambda rows: cells(rows[0], *STATISTICS) ==
                       ["2", "00:05:00", "9", "02:00:00"])
        # Written in place, as an editor does.
        with open(first, "r+") as file:
            text = file.read().replace("First host", "Renamed host")
            file.seek(0)
            file.write(text)
            file.truncate()
        self.wait_rows(root, "the name written in place",
                       lambda rows: [r[HOST] for r in rows] == ["Renamed host"])
        # A file made in the folder and one removed.
        (self.sessions / "second.ini").write_text(session("Second host"))
        self.wait_rows(root, "the new file's row",
                       lambda rows: [r[HOST] for r in rows] == ["Renamed host", "Second host"])
        first.unlink()
        self.wait_rows(root, "the removed file's row gone",
                       lambda rows: [r[HOST] for r in rows] == ["Second host"])


def sanitized(program):
    """Whether the program is the sanitizer build's, whose shadow memory alone takes more
    address space than any limit a desktop would set."""
    return b"libasan.so" in Path(program).read_bytes()


class HugeFile(DirectoryTest):
    def test_a_sparse_file_of_4_gb_is_listed_too_large_and_the_window_answers(self):
        self.sessions.mkdir(parents=True)
        (self.sessions / "kept.ini").write_text(session("Kept host"))
        huge = self.sessions / "huge.ini"
        huge.write_text(session("Huge host"))
        os.truncate(huge, 4 << 30)
        program = harness.binary("VELMORA_DIRECTORY")
        limit = None if sanitized(program) else 3 << 30

        def limited():
            if limit:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        out = self.dir / "directory.out"
        with open(out, "ab") as stdout:
            process = subprocess.Popen([program], stdout=stdout, stderr=subprocess.STDOUT,
                                       env=self.bus.env(self.env), cwd=self.dir,
                                       preexec_fn=limited)
        self.addCleanup(self.stop_directory, process)
        window = self.wait_window(process, DIRECTORY_WINDOW, visible=True)
        root = self.wait("the directory on the accessibility bus",
                         lambda: self.bus.application("velmora-directory"))
        rows = self.wait_rows(root, "both rows, the huge one with its reason",
                              lambda rows: len(rows) == 2 and rows[1][NUMBER] and
                              "larger" in rows[0][LAST_RUN])
        self.assertEqual(rows[0][HOST], "huge")
        self.assertEqual(rows[0][LAST_RUN], "The file cannot be read: it is larger than 1 MiB, "
                                     "more than any session file holds.")
        # The window answers: the filter takes keys and the rows follow it.
        harness.press_key(window, "ctrl+f")
        harness.type_text(window, "kept")
        self.wait_rows(root, "the filtered rows", lambda rows: [r[HOST] for r in rows] ==
                       ["Kept host"])
        self.assertIsNone(process.poll())
        self.assertEqual(huge.stat().st_size, 4 << 30)


class Deleting(DirectoryTest):
    def test_delete_asks_and_moves_the_file_to_the_trash(self):
        self.sessions.mkdir(parents=True)
        doomed = self.sessions / "doomed.ini"
        doomed.write_text(session("Doomed host"))
        (self.sessions / "kept.ini").write_text(session("Kept host"))
        process, window, root = self.start_directory()
        self.wait_rows(root, "two rows", lambda rows: len(rows) == 2 and rows[0][NUMBER])

        # Delete asks first; Escape keeps the file.
        harness.press_key(window, "Delete")
        box = self.wait_window(process, DELETE_BOX, visible=True)
        harness.screenshot("directory-delete.png", box)
        harness.press_key(box, "Escape")
        self.wait_gone(process, DELETE_BOX)
        self.assertTrue(doomed.exists())

        harness.press_key(window, "Delete")
        box = self.wait_window(process, DELETE_BOX, visible=True)
        harness.press_key(box, "alt+t")
        self.wait_rows(root, "the deleted row gone",
                       lambda rows: [r[HOST] for r in rows] == ["Kept host"])
        trash = self.home / ".local/share/Trash"
        self.assertFalse(doomed.exists())
        self.assertEqual((trash / "files/doomed.ini").read_text(), session("Doomed host"))
        info = (trash / "info/doomed.ini.trashinfo").read_text()
        self.assertIn(f"Path={doomed}", info)


class EditAlone(DirectoryTest):
    def test_edit_opens_the_editor_alone_and_a_missing_file_is_said(self):
        path = self.write_file("elsewhere/host.ini", session("Host to edit"))
        out = self.dir / "edit.out"
        with open(out, "wb") as stdout:
            process = subprocess.Popen([harness.binary("VELMORA_DIRECTORY"), "--edit", path],
                                       stdout=stdout, stderr=subprocess.STDOUT,
                                       env=self.bus.env(self.env), cwd=self.dir)
        self.addCleanup(self.stop_directory, process)
        editor = self.wait_window(process, r"^host\.ini — Edit session$", visible=True)
        self.assertEqual(harness.windows_of(process.pid, DIRECTORY_WINDOW), [])
        harness.screenshot("directory-edit-alone.png", editor)
        # Closed without a change: the program ends, the file as it was.
        harness.press_key(editor, "Escape")
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual(path.read_text(), session("Host to edit"))

        missing = subprocess.run([harness.binary("VELMORA_DIRECTORY"), "--edit", "none.ini"],
                                 capture_output=True, text=True, env=self.env, cwd=self.dir,
                                 timeout=harness.TIMEOUT)
        self.assertEqual(missing.returncode, 1)
        self.assertIn(f"velmora-directory: {self.dir}/none.ini: no such session file\n",
                      missing.stderr)

    def test_edit_says_a_path_with_escapes_as_text_and_names_what_is_no_file(self):
        def refused(path):
            done = subprocess.run([harness.binary("VELMORA_DIRECTORY"), "--edit", path],
                                  capture_output=True, env=self.env, cwd=self.dir,
                                  timeout=harness.TIMEOUT)
            self.assertEqual(done.returncode, 1)
            return done.stderr.decode()

        # An escape sequence in the name would colour the terminal, or retitle it.
        said = refused("\x1b[31mred\x1b]0;owned\x07.ini")
        self.assertNotIn("\x1b", said)
        self.assertIn(f"velmora-directory: {self.dir}/\\x1B[31mred\\x1B]0;owned\\x07.ini: "
                      "no such session file\n", said)
        pipe = self.dir / "pipe.ini"
        os.mkfifo(pipe)
        self.assertIn(f"velmora-directory: {pipe}: it is a named pipe (FIFO), not a session "
                      "file\n", refused(pipe))


# The terminal the editor's "a terminal on the call" starts: a stand-in that notes its
# command line, as x-terminal-emulator would be given it.
STAND_IN_TERMINAL = """\
#!/bin/sh
printf '%s\\n' "$*" > "{marker}"
"""


class FirstCall(DirectoryTest):
    """From the menu to a first call, as a new user makes it: the menu's command, New,
    the simulator's modem from the port list, a name, the number and a user name, "a
    user name and a password" and "a terminal on the call", Save, Dial, the password.
    Every key press and click besides the typed texts is counted."""

    def test_from_the_menu_to_a_first_call(self):
        modem = self.start_modem(harness.LOGIN_MODEM)
        marker = self.dir / "terminal-started"
        folder = self.dir / "bin"
        folder.mkdir()
        terminal = folder / "x-terminal-emulator"
        terminal.write_text(STAND_IN_TERMINAL.format(marker=marker))
        terminal.chmod(0o755)
        self.env["PATH"] = f"{folder}{os.pathsep}{self.env['PATH']}"
        actions = []

        def act(what):
            actions.append(what)

        process, window, root = self.start_directory()
        act("start the menu's command")
        harness.press_key(window, "Return")
        act("New (Enter on the focused New Session)")
        editor = self.wait_window(process, r"^New session$", visible=True)
        dialog = self.wait("the editor on the accessibility bus",
                           lambda: root.find("dialog", "^Session editor$"))
        ports = dialog.find("tree table", "^Serial ports$") or dialog.find("tree", "^Serial ports$")
        self.assertIsNotNone(ports, [(n.role(), n.name()) for n in dialog.find_all()])

        def modem_row():
            try:
                rows = ports.table()
            except LookupError:
                return None
            return next((i for i, row in enumerate(rows)
                         if row[PORT_NAME].startswith("COM1") and
                            row[PORT_KNOWN].startswith("modem:")), None)
        self.wait("the simulator's modem in the port list",
                  lambda: (r := modem_row()) is not None and (r,))
        harness.screenshot("first-call-ports.png", editor)
        # The editor chooses the first modem that answers for a new session: the user
        # sees it chosen in the list and takes it with Next.
        harness.press_key(editor, "Return")
        act("the modem the list has chosen, Next (Enter)")
        harness.type_text(editor, "Test BBS")
        harness.press_key(editor, "Tab")
        act("Tab to the number")
        harness.type_text(editor, "555-1234")
        harness.press_key(editor, "Return")
        act("Next (Enter)")
        harness.press_key(editor, "alt+u")
        act("a user name and a password")
        # The choice is pressed as a click is, a moment later: the user name's field
        # takes clicks once it has been enabled by it.
        user = dialog.find("text", "^User name$")
        self.wait("the user name's field enabled", lambda: STATE_SENSITIVE in user.states())
        user.click()
        act("click into the user name")
        harness.type_text(editor, "guest")
        harness.screenshot("first-call-login.png", editor)
        harness.press_key(editor, "Return")
        act("Next (Enter)")
        harness.press_key(editor, "alt+t")
        act("a terminal on the call")
        terminal_choice = dialog.find("radio button", "^a terminal on the call$")
        self.wait("the terminal chosen", lambda: STATE_CHECKED in terminal_choice.states())
        harness.screenshot("first-call-programs.png", editor)
        harness.press_key(editor, "Return")
        act("Save (Enter)")
        self.wait_gone(process, r"^New session$")

        # The new session is listed and selected: Enter dials it.
        saved = self.sessions / "Test BBS.ini"
        self.wait_rows(root, "the new session's row",
                       lambda rows: [cells(r, HOST, NUMBER, PORT) for r in rows] ==
                       [["Test BBS", "555-1234", "COM1"]])
        harness.press_key(window, "Return")
        act("Dial (Enter)")
        dialer = self.wait("the dialer started by the directory",
                           lambda: self.children_of(process))[0]
        # The host asks for the password, and the dialer asks the user.
        prompt = self.wait_window(harness.ByPid(dialer), harness.PROMPT_WINDOW, visible=True)
        harness.type_text(prompt, "secret")
        harness.press_key(prompt, "Return")
        act("OK on the password (Enter)")
        log = self.wait_event(modem, "host: welcome")
        self.wait("the terminal on the call", marker.exists)
        self.assertIn("picocom", marker.read_text())

        script = log.rx.data[log.rx.find(b"ATDT555-1234\r\n"):]
        self.assertTrue(script.startswith(b"ATDT555-1234\r\n" b"guest\r\n" b"secret\r\n"), script)
        self.assertNotIn(b"secret", saved.read_bytes())
        self.wait("the dialer's status window",
                  lambda: harness.windows_of(dialer, harness.STATUS_WINDOW))
        harness.screenshot("first-call-directory.png", window)
        print(f"\nuser actions besides the typed texts: {len(actions)}: " + "; ".join(actions))
        self.assertLessEqual(len(actions), 12)

        # And back to the hang-up, from the directory: the status window went out of
        # sight at the hand-over.
        hang_up = []
        self.wait_rows(root, "the call standing in the row",
                       lambda rows: rows[0][LAST_RUN].startswith("Programs running"))
        # press_key gives the directory's window the focus first, as the user's click
        # on it does.
        hang_up.append("back to the directory's window (a click on it)")
        start = len(modem.read_log().rx.data)
        harness.press_key(window, "ctrl+shift+h")
        hang_up.append("Hang Up (Ctrl+Shift+H)")
        self.wait_rows(root, "the call's outcome", lambda rows: rows[0][LAST_RUN] ==
                       "Ended — the host's last words: Welcome to Test BBS")
        self.assert_hangup(self.wait_sent(modem, b"+++ATH\r\n"), start)
        print(f"\nuser actions to the hang-up: {len(hang_up)}: " + "; ".join(hang_up))
        self.assertLessEqual(len(hang_up), 2)


# A dialer that only notes the file it was given, beside a copy of the directory.
NOTING_DIALER = """\
#!/bin/sh
printf '%s\\n' "$1" > "{marker}"
"""


class ScreenReader(DirectoryTest):
    def test_dial_calls_the_row_a_screen_reader_selected(self):
        self.sessions.mkdir(parents=True)
        (self.sessions / "first.ini").write_text(session("First host", "555-0101"))
        second = self.sessions / "second.ini"
        second.write_text(session("Second host", "555-0102"))
        folder = self.dir / "bin"
        folder.mkdir()
        copy = folder / "velmora-directory"
        copy.write_bytes(Path(harness.binary("VELMORA_DIRECTORY")).read_bytes())
        copy.chmod(0o755)
        marker = self.dir / "dialled"
        dialer = folder / "velmora-dialer"
        dialer.write_text(NOTING_DIALER.format(marker=marker))
        dialer.chmod(0o755)

        _, window, root = self.start_directory(program=copy)
        rows = self.wait_rows(root, "both rows read", lambda rows: len(rows) == 2 and
                              all(row[NUMBER] for row in rows))
        self.assertEqual([r[HOST] for r in rows], ["First host", "Second host"])
        # The first row is the current one; the screen reader selects the second and
        # presses Dial, moving neither the focus nor the current row itself.
        root.find("table", "^Sessions$").select_row(1)
        dial = self.wait("the Dial button enabled",
                         lambda: next((b for b in root.find_all("push button", "^Dial$")
                                       if STATE_SENSITIVE in b.states()), None))
        dial.do_action()
        self.wait("the dialer started", marker.exists)
        self.assertEqual(marker.read_text(), f"{second}\n")
        harness.screenshot("directory-screen-reader.png", window)


class OpenFolder(DirectoryTest):
    """Open the Sessions Folder on a desktop that has no file manager and no browser:
    the desktop's opener (xdg-open) finds nothing to show the folder with."""

    def setUp(self):
        super().setUp()
        nothing = self.dir / "no-applications"
        nothing.mkdir()
        self.env["XDG_DATA_DIRS"] = str(nothing)
        self.env["BROWSER"] = "no-browser-on-this-desktop"
        for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                     "GNOME_DESKTOP_SESSION_ID"):
            self.env.pop(name, None)

    def test_no_file_manager_is_said_with_the_folders_path(self):
        process, window, root = self.start_directory()
        harness.press_key(window, "ctrl+shift+o")
        box = self.wait_window(process, r"^Open the Sessions Folder$", visible=True)
        harness.screenshot("directory-no-file-manager.png", box)
        self.wait("the box on the accessibility bus",
                  lambda: root.find("label", "^No file manager opened"))
        path = self.wait("the folder's path in the box",
                         lambda: root.find("label", f"^{re.escape(str(self.sessions))}$"))
        self.assertIn(STATE_SHOWING, path.states())
        self.assertTrue(self.sessions.is_dir())
        harness.press_key(box, "Return")
        self.wait_gone(process, r"^Open the Sessions Folder$")

    def test_a_file_manager_that_opens_it_is_left_to_show_it(self):
        folder = self.dir / "bin"
        folder.mkdir()
        marker = self.dir / "opened"
        opener = folder / "xdg-open"
        opener.write_text(NOTING_DIALER.format(marker=marker))
        opener.chmod(0o755)
        self.env["PATH"] = f"{folder}{os.pathsep}{self.env['PATH']}"
        process, window, _ = self.start_directory()
        harness.press_key(window, "ctrl+shift+o")
        self.wait("the opener started", marker.exists)
        self.assertIn(marker.read_text().strip(), (str(self.sessions), self.sessions.as_uri()))
        # Nothing is said once the opener has ended well (a moment after its note).
        time.sleep(1)
        self.assertEqual(harness.windows_of(process.pid, r"^Open the Sessions Folder$"), [])


if __name__ == "__main__":
    harness.main()
