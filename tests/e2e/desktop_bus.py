"""A session bus of the test's own, a stand-in notification service on it, and a client of
the dialer's call on the bus (org.velmora.dialer.Call), for the tests of what the dialer
tells the desktop and what the desktop can tell it.

The bus has a configuration of the test's, which starts nothing on demand. The service is
this file run with --serve: it records each Notify call as a line of JSON and, with
--actions, offers actions and emits ActionInvoked when the test asks it to (its method
org.velmora.test.Notifications.Invoke). The client is this file run with --get, --watch
or --call, under the system's python, which has Debian's D-Bus bindings."""

import json
import os
import signal
import subprocess
import sys
import harness
from harness import DialerTest

BUS_CONFIG = """\
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">{others}
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

CALL_OBJECT = "/org/velmora/dialer"
CALL_INTERFACE = "org.velmora.dialer.Call"


def call_name(pid):
    return f"org.velmora.dialer.p{pid}"


def serve(log_path, actions):
    """The notification service of the tests: records each Notify and answers it."""
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Notifications(dbus.service.Object):
        count = 0

        @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
        def GetCapabilities(self):
            return ["body", "actions"] if actions else ["body"]

        @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
        def GetServerInformation(self):
            return ("e2e", "Velmora tests", "1", "1.2")

        @dbus.service.method("org.freedesktop.Notifications",
                             in_signature="susssasa{sv}i", out_signature="u")
        def Notify(self, app, replaces, icon, summary, body, actions_, hints, timeout):
            Notifications.count += 1
            record = {"app": str(app), "icon": str(icon), "summary": str(summary),
                      "body": str(body), "entry": str(hints.get("desktop-entry", ""))}
            if actions_:
                record["actions"] = [str(a) for a in actions_]
                record["id"] = Notifications.count
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")
            return dbus.UInt32(Notifications.count)

        @dbus.service.method("org.freedesktop.Notifications", in_signature="u")
        def CloseNotification(self, number):
            pass

        @dbus.service.signal("org.freedesktop.Notifications", signature="us")
        def ActionInvoked(self, number, key):
            pass

        @dbus.service.method("org.velmora.test.Notifications", in_signature="us")
        def Invoke(self, number, key):
            self.ActionInvoked(dbus.UInt32(number), key)

    name = dbus.service.BusName("org.freedesktop.Notifications", bus)
    Notifications(bus, "/org/freedesktop/Notifications")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


def _plain(value):
    import dbus
    if isinstance(value, (dbus.Array, list)):
        return [_plain(v) for v in value]
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32,
                          dbus.UInt64, dbus.Byte)):
        return int(value)
    return value


def client(command, *args):
    """--get NAME: the call's properties as JSON; --call NAME METHOD: "ok" or the error's
    name; --watch LOG: each PropertiesChanged of a call, as a line of JSON."""
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if command == "--get":
        call = bus.get_object(args[0], CALL_OBJECT)
        values = call.GetAll(CALL_INTERFACE, dbus_interface="org.freedesktop.DBus.Properties")
        print(json.dumps({str(k): _plain(v) for k, v in values.items()}))
    elif command == "--call":
        call = bus.get_object(args[0], CALL_OBJECT)
        try:
            getattr(call, args[1])(dbus_interface=CALL_INTERFACE)
            print("ok")
        except dbus.DBusException as e:
            print(e.get_dbus_name())
    elif command == "--watch":
        from gi.repository import GLib

        def changed(interface, values, _invalidated):
            if interface != CALL_INTERFACE:
                return
            with open(args[0], "a", encoding="utf-8") as log:
                log.write(json.dumps({str(k): _plain(v) for k, v in values.items()}) + "\n")
        bus.add_signal_receiver(changed, "PropertiesChanged",
                                "org.freedesktop.DBus.Properties", path=CALL_OBJECT)
        print("ready", flush=True)
        GLib.MainLoop().run()


def service_python():
    """An interpreter with the D-Bus bindings (python3-dbus, python3-gi): the system's,
    which has Debian's packages, where the tests run under another."""
    for python in dict.fromkeys(["/usr/bin/python3", sys.executable]):
        if os.path.exists(python) and subprocess.run(
                [python, "-c", "import dbus, dbus.mainloop.glib, gi.repository.GLib"],
                stderr=subprocess.DEVNULL).returncode == 0:
            return python
    raise AssertionError("no python3 with the dbus and gi modules (python3-dbus, python3-gi)")


class BusTest(DialerTest):
    """A DialerTest with a session bus of its own, a notification service to start on it
    and the client of the dialer's call. With OTHER_USERS the bus lets every user connect,
    as a session bus never does unless configured to."""

    OTHER_USERS = False

    def setUp(self):
        super().setUp()
        folder = self.dir / "bus"
        folder.mkdir()
        others = '\n    <allow user="*"/>' if self.OTHER_USERS else ""
        if self.OTHER_USERS:
            for path in (self.dir, folder):
                os.chmod(path, 0o755)
        config = self.write_file("bus.conf", BUS_CONFIG.format(folder=folder, others=others))
        bus, self.bus_address = harness.start_session_bus(folder, config)
        self.addCleanup(self._end, bus)
        self.assertTrue(self.bus_address, "dbus-daemon gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.notes = self.dir / "notifications.jsonl"
        self.service = None

    @staticmethod
    def _end(process):
        if process.poll() is None:
            process.send_signal(signal.SIGCONT)
            process.terminate()
        process.wait()
        if process.stdout:
            process.stdout.close()

    def start_service(self, actions=False):
        """The notification service on the test's bus; returns once it has its name."""
        self.service = subprocess.Popen(
            [service_python(), __file__, "--serve", str(self.notes),
             *(["--actions"] if actions else [])],
            stdout=subprocess.PIPE, env=dict(self.env, PYTHONDONTWRITEBYTECODE="1"), text=True)
        self.addCleanup(self._end, self.service)
        self.assertEqual(self.service.stdout.readline().strip(), "ready")

    def told(self):
        if not self.notes.exists():
            return []
        return [json.loads(line) for line in self.notes.read_text().splitlines()]

    def wait_told(self, count):
        return self.wait(f"{count} notification(s)",
                         lambda: self.told() if len(self.told()) >= count else None)

    def invoke_action(self, number, key):
        """The service says that the user chose the notification's action key."""
        subprocess.run(["gdbus", "call", "--session", "--dest",
                        "org.freedesktop.Notifications", "--object-path",
                        "/org/freedesktop/Notifications", "--method",
                        "org.velmora.test.Notifications.Invoke", str(number), key],
                       env=self.env, check=True, capture_output=True, timeout=harness.TIMEOUT)

    # --- the dialer's call on the bus

    def watch_call(self):
        return CallClient(self).watch()

    def offered(self, dialer):
        return CallClient(self).offered(dialer)

    def wait_offered(self, dialer, what, predicate):
        return CallClient(self).wait_offered(dialer, what, predicate)

    def command(self, dialer, method):
        return CallClient(self).command(dialer, method)


class CallClient:
    """The dialer's call on the session bus of a test's env, as a client sees it."""

    def __init__(self, test):
        self.test = test

    def _run(self, *args):
        return subprocess.run([service_python(), __file__, *map(str, args)],
                              env=dict(self.test.env, PYTHONDONTWRITEBYTECODE="1"),
                              capture_output=True, text=True, timeout=harness.TIMEOUT)

    def watch(self):
        """Starts recording the calls' PropertiesChanged; returns the reader of the
        changes so far, a list of dicts."""
        log = self.test.dir / "changes.jsonl"
        watcher = subprocess.Popen([service_python(), __file__, "--watch", str(log)],
                                   stdout=subprocess.PIPE, text=True,
                                   env=dict(self.test.env, PYTHONDONTWRITEBYTECODE="1"))
        self.test.addCleanup(BusTest._end, watcher)
        self.test.assertEqual(watcher.stdout.readline().strip(), "ready")
        return lambda: ([json.loads(line) for line in log.read_text().splitlines()]
                        if log.exists() else [])

    def offered(self, dialer):
        """The call's properties now; None while the dialer has no name on the bus."""
        done = self._run("--get", call_name(dialer.pid))
        return json.loads(done.stdout) if done.returncode == 0 else None

    def wait_offered(self, dialer, what, predicate):
        def seen():
            values = self.offered(dialer)
            return values if values is not None and predicate(values) else None
        return self.test.wait(what, seen)

    def command(self, dialer, method):
        """Show or Quit over the bus: "ok" or the error's name."""
        return self._run("--call", call_name(dialer.pid), method).stdout.strip()


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--serve":
        serve(sys.argv[2], "--actions" in sys.argv[3:])
    else:
        client(*sys.argv[1:])
