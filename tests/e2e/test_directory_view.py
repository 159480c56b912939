"""How the dialing directory's window shows itself to a user of the keyboard and of a
screen reader: a column grows to fit a text made longer on disk while the directory runs,
as it fits the texts of a first start; Tab goes round every control of the window; the
current row is framed while the list has the keyboard's focus, and drawn paler without
it. Read through the accessibility bus (accessibility.py), driven with keys (xdotool)."""

import subprocess

import harness
from test_directory import (DirectoryTest, HOST, LAST_RUN, STATE_FOCUSED, STATE_SENSITIVE,
                            STATE_SHOWING, session)

SHORT_NAME = "Busy"
# Wider than a column before its first fit, narrower than the widest a fit gives.
LONG_NAME = "Busy Bulletin Board System"
UNFITTED_WIDTH = 100   # QHeaderView's default section size
STATE_SELECTED = 23   # AT-SPI's state number


class Pixels:
    """The screen's pixels within extents (x, y, width, height), as RGB: the colours of
    the middle and of the top edge of a cell."""

    def __init__(self, extents):
        x, y, self.width, height = extents
        self.data = subprocess.run(
            ["import", "-window", "root", "-crop", f"{self.width}x{height}+{x}+{y}",
             "-depth", "8", "rgb:-"], check=True, capture_output=True,
            timeout=harness.TIMEOUT).stdout

    def __eq__(self, other):
        return self.data == other.data

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.data[offset:offset + 3])

    def middle(self):
        return self.at(self.width // 2, len(self.data) // (6 * self.width))

    def edge(self):
        return self.at(self.width // 2, 0)


def settled(what, extents):
    """The pixels within extents once two grabs in a row are alike: drawn to the end."""
    return harness.wait_for(what, lambda: (first := Pixels(extents)) == Pixels(extents) and
                            first)


class ViewTest(DirectoryTest):
    def start_on(self, *hosts):
        """The directory on one session file per host name, once every row is read:
        (process, window, its accessible root, the list)."""
        self.sessions.mkdir(parents=True, exist_ok=True)
        for index, host in enumerate(hosts):
            (self.sessions / f"host{index}.ini").write_text(session(host))
        process, window, root = self.start_directory()
        self.wait_rows(root, "every row", lambda rows: [r[HOST] for r in rows] == list(hosts))
        return process, window, root, root.find("table", "^Sessions$")


class ColumnWidth(ViewTest):
    def host_width(self, table):
        """The width of the host's column, as its first cell's extents give it."""
        try:
            return table.cell(0, table.headers().index(HOST)).extents()[2]
        except LookupError:   # a cell made anew while it was read
            return None

    def test_a_name_made_longer_on_disk_widens_its_column_as_a_first_start_would(self):
        process, _, root, table = self.start_on(SHORT_NAME)
        before = self.wait("the host's column", lambda: self.host_width(table))
        (self.sessions / "host0.ini").write_text(session(LONG_NAME))
        self.wait_rows(root, "the longer name", lambda rows: rows[0][HOST] == LONG_NAME)
        grown = self.wait("the host's column grown to the longer name",
                          lambda: (w := self.host_width(table)) and
                          w > max(before, UNFITTED_WIDTH) and w)
        # The width a directory started on the longer name gives its column at once.
        self.stop_directory(process)
        _, _, _, fresh = self.start_on(LONG_NAME)
        try:
            self.wait("a first start's width alike", lambda: self.host_width(fresh) == grown)
        except AssertionError:
            raise AssertionError(f"{grown} wide after the change, {self.host_width(fresh)} "
                                 "at a first start") from None


class KeyboardFocus(ViewTest):
    def controls(self, root):
        """Every control of the window a user can press or type into: the toolbar's
        buttons that are enabled and shown, the filter and the list."""
        toolbar = root.find("tool bar")
        self.assertIsNotNone(toolbar, "no toolbar")
        buttons = [node for node in toolbar.find_all()
                   if node.role() in ("push button", "toggle button") and
                   {STATE_SENSITIVE, STATE_SHOWING} <= node.states()]
        self.assertGreaterEqual(len(buttons), 3, buttons)
        return buttons + [root.find("text", "^Filter$"), root.find("table", "^Sessions$")]

    @staticmethod
    def focused(controls):
        """The one control with the keyboard's focus, or None."""
        with_focus = [node for node in controls if STATE_FOCUSED in node.states()]
        return with_focus[0] if len(with_focus) == 1 else None

    def test_tab_goes_round_the_toolbars_buttons_the_filter_and_the_list(self):
        _, window, root, table = self.start_on("First host", "Second host")
        controls = self.controls(root)
        harness.focus(window)
        start = self.wait("a control with the focus", lambda: self.focused(controls))
        self.assertEqual(start.path, table.path, "the list has no focus at the start")
        reached = [start]
        for _ in range(2 * len(controls)):
            harness.press_key(window, "Tab")
            previous = reached[-1]
            now = self.wait(f"the focus moved on from {previous} by Tab",
                            lambda: (node := self.focused(controls)) and
                            node.path != previous.path and node)
            if now.path == start.path:
                break
            reached.append(now)
        else:
            self.fail(f"Tab never came back to the list: {reached}")
        self.assertEqual(sorted(repr(node) for node in reached),
                         sorted(repr(node) for node in controls))

    def test_the_current_row_is_framed_with_the_focus_and_paler_without(self):
        _, window, root, table = self.start_on("First host", "Second host")
        filter_ = root.find("text", "^Filter$")
        harness.focus(window)
        # As the window opens, before any key: the list has the focus.
        self.wait("the list with the focus", lambda: STATE_FOCUSED in table.states())
        # The last run's cell of the selected row, empty for a session never dialled:
        # its middle shows the row's fill, its top edge the frame.
        column = table.headers().index(LAST_RUN)
        cell = self.wait("a selected row", lambda: next(
            (c for c in (table.cell(row, column) for row in range(2))
             if STATE_SELECTED in c.states()), None))
        self.assertEqual(cell.name(), "")
        harness.screenshot("directory-list-focused.png", window)
        with_focus = settled("the list drawn with the focus", cell.extents())
        harness.press_key(window, "alt+i")
        self.wait("the filter with the focus", lambda: STATE_FOCUSED in filter_.states())
        self.assertNotIn(STATE_FOCUSED, table.states())
        without = self.wait("the row drawn anew without the focus", lambda: (
            p := Pixels(cell.extents())).middle() != with_focus.middle() and p)
        self.assertNotEqual(with_focus.edge(), with_focus.middle(),
                            "no frame about the row while the list has the focus")
        self.assertEqual(without.edge(), without.middle(),
                         "a frame about the row of a list without the focus")

if __name__ == "__main__":
    harness.main()
