"""velmora-probe beside a call of the dialer's: once the call is handed over, the port is
free (the dialer has let it go, no program of [Execute] holds it) and the call stands all
the same. The probe calls the device in a call and writes nothing into it; once the
dialer has hung up and ended, its mark is gone and the probe finds the modem again."""

import subprocess

import harness
from harness import DialerTest

SESSION = harness.SESSION + """\
[Host]
Name=Probe test host
Phone=5551234
[Execute]
"""


class ProbeBesideACallTest(DialerTest):
    def probe(self, modem):
        return subprocess.run([harness.binary("VELMORA_PROBE"), "--wait", "300", modem.slave],
                              env=self.env, capture_output=True, text=True, timeout=60)

    def test_the_probe_sends_nothing_into_a_handed_over_call(self):
        modem, dialer, window = self.hand_over("probe.ini", SESSION)

        # Before, the probe opened the free port and wrote AT at every speed into the call.
        sent = modem.read_log().rx.data
        probed = self.probe(modem)
        self.assertEqual(probed.returncode, 1, probed.stderr)
        self.assertEqual(probed.stderr,
                         f"velmora-probe: {modem.slave}: in a call (a call of velmora-dialer "
                         f"(pid {dialer.pid})), nothing sent\n")
        self.assertEqual(probed.stdout, "")
        self.assertEqual(modem.read_log().rx.data, sent)

        self.quit(window)
        self.assertEqual(self.wait_exit(dialer), 0)
        self.wait_event(modem, "hang up")
        probed = self.probe(modem)
        self.assertEqual(probed.returncode, 0, probed.stderr)
        self.assertIn(f"velmora-probe: {modem.slave}: modem at ", probed.stderr)


if __name__ == "__main__":
    harness.main()
