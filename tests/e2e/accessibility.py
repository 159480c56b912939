"""What a screen reader sees of a Qt program, for the end-to-end tests: the program's
accessible objects on the AT-SPI bus (their roles, names, table cells and actions), read
with gdbus (libglib2.0-bin), so that no Python binding of AT-SPI is needed.

The accessibility bus is the one behind the session bus that the harness gives each test
process (at-spi-bus-launcher starts it on demand, in the process's own XDG_RUNTIME_DIR),
so it is that process's alone. A program started with env()
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON) joins it.
"""

import ast
import os
import re
import subprocess

import harness

_OBJECT = re.compile(r"\('([^']*)', (?:objectpath )?'([^']*)'\)")
_ROOT = "/org/a11y/atspi/accessible/root"


def _text(value):
    """A string of gdbus's GVariant output ('x' or "x", with escapes) as Python's."""
    match = re.search(r"""('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")""", value)
    return ast.literal_eval(match.group(1)) if match else ""


class Node:
    """One accessible object: the bus name of its program and its path."""

    def __init__(self, bus, dest, path):
        self.bus, self.dest, self.path = bus, dest, path

    def __repr__(self):
        return f"<{self.role()} {self.name()!r}>"

    def _call(self, interface_method, *args):
        return self.bus.call(self.dest, self.path, interface_method, *args)

    def _property(self, interface, name):
        return self._call("org.freedesktop.DBus.Properties.Get", interface, name)

    def name(self):
        return _text(self._property("org.a11y.atspi.Accessible", "Name"))

    def role(self):
        return _text(self._call("org.a11y.atspi.Accessible.GetRoleName"))

    def children(self):
        out = self._call("org.a11y.atspi.Accessible.GetChildren")
        return [Node(self.bus, d, p) for d, p in _OBJECT.findall(out)]

    def find_all(self, role=None, name=None, skip=("table", "menu bar")):
        """Every object below this one (this one included) of that role and with a name
        that matches the regular expression; the cells of tables and the menus are not
        gone through unless role asks for them."""
        found, todo = [], [self]
        while todo:
            node = todo.pop(0)
            try:
                node_role = node.role()
                if (role is None or node_role == role) and \
                        (name is None or re.search(name, node.name())):
                    found.append(node)
                if node_role not in skip or node_role == role:
                    todo.extend(node.children())
            except LookupError:   # gone while the tree was gone through (a cell made anew)
                continue
        return found

    def find(self, role=None, name=None):
        nodes = self.find_all(role, name)
        return nodes[0] if nodes else None

    def extents(self):
        """(x, y, width, height) on the screen."""
        out = self._call("org.a11y.atspi.Component.GetExtents", "0")
        return tuple(int(n) for n in re.findall(r"-?\d+", out)[:4])

    def click(self):
        """A click of the mouse in the middle of the object, as a user's."""
        x, y, width, height = self.extents()
        harness.xdotool("mousemove", "--sync", x + width // 2, y + height // 2)
        harness.xdotool("click", 1)

    def do_action(self, index=0):
        """The object's action (a button's press) done as a screen reader does it."""
        self._call("org.a11y.atspi.Action.DoAction", str(index))

    def select_row(self, row):
        """A table's row selected as a screen reader selects it: through the table's own
        selection, which moves no keyboard focus and no current row."""
        out = self._call("org.a11y.atspi.Table.AddRowSelection", str(row))
        if "true" not in out:
            raise LookupError(f"row {row} not selected: {out.strip()}")

    def press(self):
        """The object's first action (a button's Press), as a screen reader gives it: no
        mouse or keyboard of a display is needed, so it works on Wayland too."""
        self._call("org.a11y.atspi.Action.DoAction", "0")

    def cell(self, row, column):
        """A table's cell (also a tree's, for one of Qt's tree views)."""
        out = self._call("org.a11y.atspi.Table.GetAccessibleAt", str(row), str(column))
        dest, path = _OBJECT.findall(out)[0]
        return Node(self.bus, dest, path)

    def states(self):
        """The object's states as the numbers of AT-SPI's state enumeration."""
        out = self._call("org.a11y.atspi.Accessible.GetState")
        words = [int(w) for w in re.findall(r"\b\d+\b", out.split("[", 1)[1])]
        return {bit + 32 * i for i, word in enumerate(words) for bit in range(32)
                if word & (1 << bit)}

    def _count(self, what):
        return int(re.search(r"\d+", self._property("org.a11y.atspi.Table", what)).group())

    def headers(self):
        """A table's column headers, as a screen reader says them, from left to right."""
        return [_text(self._call("org.a11y.atspi.Table.GetColumnDescription", str(column)))
                for column in range(self._count("NColumns"))]

    def table(self):
        """A table's rows in the order the table shows them, each a dict of its cells'
        texts by their column's header, so that a test names the column it reads and
        does not depend on where the column stands."""
        headers = self.headers()
        assert len(set(headers)) == len(headers), f"columns of one header: {headers}"
        return [{header: self.cell(row, column).name() for column, header in enumerate(headers)}
                for row in range(self._count("NRows"))]


class Bus:
    """The accessibility bus behind the test process's own session bus (the harness's
    own_desktop gives each test process one), which at-spi-bus-launcher starts on the
    first request."""

    def __init__(self):
        self.session = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        self._address = None
        # The launcher puts its bus's socket in its XDG_RUNTIME_DIR: the process's own,
        # not the one the session bus was started with, which other tests share.
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self._gdbus("--address", self.session, "--dest", "org.freedesktop.DBus",
                    "--object-path", "/org/freedesktop/DBus", "--method",
                    "org.freedesktop.DBus.UpdateActivationEnvironment",
                    f"{{'XDG_RUNTIME_DIR': {runtime!r}, 'HOME': {os.environ['HOME']!r}}}")

    @staticmethod
    def env(env):
        """env for a program that is to join the accessibility bus."""
        return dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    def address(self):
        if self._address is None:
            out = self._gdbus("--address", self.session, "--dest", "org.a11y.Bus",
                              "--object-path", "/org/a11y/bus", "--method",
                              "org.a11y.Bus.GetAddress")
            self._address = _text(out)
        return self._address

    def _gdbus(self, *args):
        done = subprocess.run(["gdbus", "call", *args], capture_output=True, text=True,
                              timeout=harness.TIMEOUT)
        if done.returncode != 0:
            raise LookupError(done.stderr.strip())
        return done.stdout

    def call(self, dest, path, method, *args):
        return self._gdbus("--address", self.address(), "--dest", dest, "--object-path", path,
                           "--method", method, *args)

    def application(self, name):
        """The root object of the program whose accessible name is name, or None."""
        out = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.ListNames")
        for dest in re.findall(r"'(:[0-9.]+)'", out):
            root = Node(self, dest, _ROOT)
            try:
                if root.name() == name:
                    return root
            except LookupError:   # a name that went, or that is no program
                continue
        return None
