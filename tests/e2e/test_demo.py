"""The demo of the README (scripts/demo.sh) as a user without a desktop runs it: on its
own private Xvfb it opens the dialing directory on the demo session, dials the row with
Enter, answers the password prompt, quits the dialer and leaves its three screenshots.
It runs the programs of this build (VELMORA_DEMO_BUILD: no set-up, no build), keeps the
screenshots and the simulator's log in the test's own folder (VELMORA_DEMO_ARTIFACTS),
and its private folders, UUCP locks and temporary files in the test's folder too."""

import os
import signal
import subprocess
import sys
from pathlib import Path

import harness

SCRIPT = harness.SOURCE_ROOT / "scripts" / "demo.sh"
# The demo waits up to 30 s for each window, 3 s in the call and 10 s for the hang-up;
# a loaded machine takes longer. Below the ctest timeout of an end-to-end test.
DEMO_TIMEOUT = 100
SCREENSHOTS = ("demo-directory.png", "demo.png", "demo-directory-after.png")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def build_tree():
    """The build tree the programs given to the tests come from, such as build/normal:
    the demo finds each of them there at its place."""
    dialer = Path(harness.binary("VELMORA_DIALER"))
    tree = dialer.parents[2]
    for variable, place in (("VELMORA_DIALER", "platform/desktop/velmora-dialer"),
                            ("VELMORA_MODEMSIM", "tools/modemsim/velmora-modemsim"),
                            ("VELMORA_DIRECTORY", "tools/directory/velmora-directory")):
        if Path(harness.binary(variable)).resolve() != (tree / place).resolve():
            raise RuntimeError(f"{variable} is not {place} of the build tree {tree}")
    return tree


class DemoTest(harness.DialerTest):
    def run_demo(self):
        """Runs the demo headless to its end, and returns its exit status and output."""
        env = dict(self.env, VELMORA_DEMO_BUILD=str(build_tree()),
                   VELMORA_DEMO_ARTIFACTS=str(self.artifacts), TMPDIR=str(self.dir))
        # No desktop: the demo starts its own Xvfb and drives the programs itself.
        for variable in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"):
            env.pop(variable, None)
        out = self.dir / "demo.out"
        self._outputs.append(out)
        with open(out, "wb") as stdout:
            demo = subprocess.Popen(["bash", str(SCRIPT)], stdout=stdout,
                                    stderr=subprocess.STDOUT, env=env, cwd=self.dir,
                                    start_new_session=True)
        try:
            status = demo.wait(timeout=DEMO_TIMEOUT)
        except subprocess.TimeoutExpired:
            # SIGTERM: the demo's own clean-up stops its Xvfb, simulator and directory.
            os.killpg(demo.pid, signal.SIGTERM)
            try:
                demo.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(demo.pid, signal.SIGKILL)
                demo.wait()
            raise AssertionError(f"the demo did not end within {DEMO_TIMEOUT} s")
        return status, out.read_text(errors="replace")

    def setUp(self):
        super().setUp()
        self.artifacts = self.dir / "artifacts"
        self._outputs.append(self.artifacts / "demo-modemsim.log")

    def test_headless_demo_dials_logs_in_hangs_up_and_leaves_its_screenshots(self):
        status, output = self.run_demo()
        self.assertEqual(status, 0, output)
        self.assertIn("no desktop here; running on a private Xvfb", output)

        for name in SCREENSHOTS:
            with self.subTest(screenshot=name):
                path = self.artifacts / name
                self.assertTrue(path.is_file(), f"no {name}")
                data = path.read_bytes()
                self.assertGreater(len(data), len(PNG_SIGNATURE), f"{name} is empty")
                self.assertEqual(data[:len(PNG_SIGNATURE)], PNG_SIGNATURE,
                                 f"{name} is not a PNG")

        log_path = self.artifacts / "demo-modemsim.log"
        self.assertTrue(log_path.is_file(), "the simulator's log was not kept")
        log = harness.ModemLog(log_path)
        dialled = log.rx.find(b"ATDT555-1234\r\n")
        self.assertGreaterEqual(dialled, 0, f"no dial in {log.rx.data!r}")
        self.assertEqual(log.rx.count(b"ATDT"), 1, "dialled more than once")
        # The password typed at the prompt, and the login's answer after the welcome.
        self.assertEqual(len(log.event_times("host: welcome")), 1, log.events)
        self.assertIn(b"menu", log.rx.data[dialled:])
        # Quit: the escape, the hang-up command and the closing line, nothing after.
        self.assert_hangup(log, dialled)
        self.assertTrue(log.event_times("hang up"), log.events)

        # The demo ends on what the session file says of the month: one call made.
        self.assertIn("[Month]", output)


# Starts the private Xvfb of the scripts, and once the servers that lost a display to
# another have had time to end, says which display it got if its own server is the one
# there (the number, the server's id); "none" if it got no server.
OWN_XVFB = """
. "$1"
unset DISPLAY WAYLAND_DISPLAY
start_private_xvfb >/dev/null 2>&1 || { echo none; exit 0; }
sleep 1
if kill -0 "$VELMORA_XVFB_PID" 2>/dev/null && xdpyinfo >/dev/null 2>&1; then
  echo "$DISPLAY $VELMORA_XVFB_PID"
else
  echo "not its own server on $DISPLAY"
fi
kill "$VELMORA_XVFB_PID" 2>/dev/null || true
"""


class PrivateXvfbTest(harness.DialerTest):
    def test_scripts_started_together_each_get_a_server_of_their_own(self):
        # Demos and benchmarks of other trees run at the same time on the machine.
        starts = [subprocess.Popen(["bash", "-c", OWN_XVFB, "xvfb",
                                    str(harness.SOURCE_ROOT / "scripts" / "xvfb.sh")],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True, env=dict(self.env, TMPDIR=str(self.dir)))
                  for _ in range(6)]
        got = []
        for start in starts:
            out, _ = start.communicate(timeout=harness.TIMEOUT * 2)
            got.append(out.strip())
        for each in got:
            self.assertRegex(each, r"^:\d+ \d+$", got)
        displays = [each.split()[0] for each in got]
        self.assertEqual(len(set(displays)), len(displays), got)


if __name__ == "__main__":
    harness.main()
