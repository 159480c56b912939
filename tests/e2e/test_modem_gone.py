"""The modem gone during the hand-over, as the user meets it: the modem's pseudo-terminal
closed while the program of [Execute] has the line, and a new pseudo-terminal opened
under the old name, with the old number. The dialer says once, while the program runs,
that the modem has gone, naming the device; Quit then writes nothing to the stranger's
line and says why in its box, and the run has failed. Before, nothing was said until
Quit, which re-opened the new pseudo-terminal as the call's device (same path, same device
number), wrote "+++ATH" into it twice and left it in raw mode; or, with nothing under the
name, blamed the COM1 link.

The line is a pseudo-terminal of a devpts instance of the test's own, so that the next
one opened gets the closed one's number and path whatever other tests open meanwhile;
the test answers on it as a modem that connects at once."""

import fcntl
import os
import select
import struct
import subprocess
import termios
import threading
import time

import harness
from harness import DialerTest

SESSION = harness.SESSION + """\
[Host]
Name=Modem gone host
Phone=555-1234
[Execute]
Program0=touch "{marker}"
"""

TIOCSPTLCK = 0x40045431
TIOCGPTN = 0x80045430


class PrivateLine:
    """A pseudo-terminal of the devpts instance mounted at folder: master and slave
    descriptors, and the slave's path."""

    def __init__(self, folder):
        self.master = os.open(folder / "ptmx", os.O_RDWR | os.O_NOCTTY)
        fcntl.ioctl(self.master, TIOCSPTLCK, struct.pack("i", 0))
        number = struct.unpack("i", fcntl.ioctl(self.master, TIOCGPTN, struct.pack("i", 0)))[0]
        self.path = str(folder / str(number))
        self.slave = os.open(self.path, os.O_RDWR | os.O_NOCTTY)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def answer_as_a_modem(line, stop):
    """OK to every command line, CONNECT to a dial, until stop is set or the line is
    closed."""
    pending = b""
    while not stop.is_set():
        if not select.select([line.master], [], [], 0.1)[0]:
            continue
        try:
            pending += os.read(line.master, 4096)
        except OSError:
            return
        while b"\r" in pending:
            command, pending = pending.split(b"\r", 1)
            reply = b"\r\nCONNECT 33600\r\n" if b"ATD" in command else b"\r\nOK\r\n"
            try:
                os.write(line.master, reply)
            except OSError:
                return


class ModemGoneTest(DialerTest):
    def private_devpts(self):
        folder = self.dir / "pts"
        folder.mkdir()
        subprocess.run(["mount", "-t", "devpts", "-o", "newinstance,ptmxmode=0666,mode=0620",
                        "devpts", str(folder)], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", str(folder)], check=False)
        return folder

    def handed_over_then_gone(self):
        """The call handed over, then the modem's line closed; returns the dialer, its
        window, the folder of the line's devpts and the line's path, once the dialer has
        said that the modem has gone."""
        folder = self.private_devpts()
        line = PrivateLine(folder)
        self.addCleanup(line.close)
        links = self.dir / "config" / "velmora" / "dosdevices"
        links.mkdir(parents=True)
        (links / "com1").symlink_to(line.path)
        stop = threading.Event()
        modem = threading.Thread(target=answer_as_a_modem, args=(line, stop), daemon=True)
        modem.start()
        marker = self.dir / "marker"
        dialer = self.start_dialer(self.write_file("gone.ini", SESSION.format(marker=marker)))
        window = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait("the program of [Execute]", marker.exists)
        self.wait_clock(window)
        stop.set()
        modem.join(timeout=5)
        line.close()
        note = f"the modem on COM1 ({line.path}) has gone: unplugged?"
        self.wait("the note that the modem has gone",
                  lambda: f"velmora-dialer: {note}" in self.said())
        return dialer, window, folder, line.path, note

    def quit_and_refuse(self, dialer, window, screenshot):
        self.quit(window)
        box = self.wait_window(dialer, harness.TROUBLE_WINDOW, visible=True)
        harness.screenshot(screenshot, box)
        harness.press_key(box, "Return")
        self.wait_gone(dialer, harness.TROUBLE_WINDOW)
        dialer.terminate()   # the window's close ends the run
        self.assertEqual(self.wait_exit(dialer), 1)

    def test_a_new_pseudo_terminal_under_the_old_name_gets_nothing(self):
        dialer, window, folder, path, note = self.handed_over_then_gone()
        stranger = PrivateLine(folder)
        self.addCleanup(stranger.close)
        self.assertEqual(stranger.path, path)
        os.set_blocking(stranger.master, False)
        before = termios.tcgetattr(stranger.slave)
        self.quit_and_refuse(dialer, window, "modem-gone-stranger.png")
        time.sleep(0.5)
        try:
            reached = os.read(stranger.master, 4096)
        except BlockingIOError:
            reached = b""
        self.assertEqual(reached, b"", "the stranger's line got the hang-up")
        self.assertEqual(termios.tcgetattr(stranger.slave), before,
                         "the stranger's line was set up")
        said = self.said()
        self.assertEqual(said.count(f"velmora-dialer: {note}"), 1, said)
        refusal = (f"{note} {path} is another device now, and nothing is sent to it. The "
                   "modem may still be online: switch it off to end the call, and close the "
                   "window to end the run")
        self.assertIn(f"velmora-dialer: {refusal}", said)
        self.assertFalse([line for line in said if "link" in line], said)

    def test_nothing_under_the_old_name_blames_no_link(self):
        dialer, window, _, path, note = self.handed_over_then_gone()
        self.assertFalse(os.path.exists(path))
        self.quit_and_refuse(dialer, window, "modem-gone.png")
        said = self.said()
        self.assertEqual(said.count(f"velmora-dialer: {note}"), 1, said)
        self.assertIn(f"velmora-dialer: {note} Nothing is sent to it. The modem may still be "
                      "online: switch it off to end the call, and close the window to end "
                      "the run", said)
        self.assertFalse([line for line in said if "link" in line], said)


if __name__ == "__main__":
    harness.main()
