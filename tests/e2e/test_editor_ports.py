"""The session editor's list of serial ports follows the machine while it is open: a
modem plugged in after the search is listed with what it answered, and one unplugged is
shown absent. The search looks at a /dev of the test's own (VELMORA_DEVICE_ROOT), where
the test plugs in the simulator's line as a USB modem's name."""

import os

import harness
from test_directory import PORT_KNOWN, PORT_NAME, DirectoryTest, session

IDENTITY = "Velmora modemsim 33600"


class EditorPorts(DirectoryTest):
    def test_a_modem_plugged_in_and_unplugged_after_the_search_is_shown(self):
        devices = self.dir / "dev"
        # A line that answers nothing, there from the start: its row tells the search
        # has ended.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        (devices / "ttyUSB0").symlink_to(os.ttyname(slave))
        process, _ = self.edit(self.write_file("host.ini", session("Host")))
        root = self.wait("the editor on the accessibility bus",
                         lambda: self.bus.application("velmora-directory"))
        ports = self.wait("the list of serial ports",
                          lambda: root.find("tree table", "^Serial ports$") or
                          root.find("tree", "^Serial ports$"))

        def known(device):
            """What the list says of the device, or None while it is not listed."""
            try:
                rows = ports.table()
            except LookupError:   # a row made anew while it was read
                return None
            return next((row[PORT_KNOWN] for row in rows if device in row[PORT_NAME]), None)

        def shown(what, device, predicate):
            try:
                return self.wait(what, lambda: (text := known(device)) is not None and
                                 predicate(text) and text)
            except AssertionError as failure:
                raise AssertionError(f"{failure}; the list shows {ports.table()}") from None

        shown("the search's end", "ttyUSB0", lambda text: text != "looking…")
        # The simulator's link goes when it ends, as a USB modem's name goes when it is
        # unplugged.
        modem = self.start_modem(f"[Modem]\nIdentity={IDENTITY}\n", link=devices / "ttyACM0")
        self.assertEqual(shown("the modem plugged in after the search", "ttyACM0",
                               lambda text: text.startswith("modem:")),
                         f"modem: {IDENTITY}, 115200 bit/s")
        self.assertEqual(known("ttyUSB0"), "no answer")
        self._stop(modem.process, "velmora-modemsim")
        self.assertFalse((devices / "ttyACM0").is_symlink(), "the simulator left its link")
        shown("the modem unplugged", "ttyACM0", lambda text: text.startswith("absent"))
        harness.screenshot("editor-ports-unplugged.png")
        self.assertEqual(known("ttyACM0"), "absent (unplugged)")
        self.assertIsNone(process.poll())


if __name__ == "__main__":
    harness.main()
