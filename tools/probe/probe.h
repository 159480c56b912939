// velmora-probe: finds the modem. For each serial device it takes the device's UUCP lock
// and opens the device the way the dialer does (exclusively: a flock that other dialers
// and terminal programs respect, and TIOCEXCL), skips one that is busy or whose lock
// another live program holds, and tries "AT" at the usual speeds from the fastest to the
// slowest, each for a short time (ProbeOptions::waitMs). A device that answers OK is
// asked for its identity (ATI, ATI3; a few short lines of each are kept) and given init
// strings until one is accepted, the first with &D2 and &C1; an ATZ at the end puts the
// modem back to its stored settings. The device's own settings, its speed exactly
// (also one without a Bnnn constant), are restored, and the exclusive hold and the lock
// released, before it is closed. Nothing is ever dialled.
//
// A device that is in a call is sent nothing: one on which the dialer's call stands (its
// mark, platform/common/call_mark.h, also while the follow-on programs have the port) is
// not even opened, and one whose carrier (DCD) is on when it is opened is closed again
// at once, without a hang-up.
//
// The devices looked at without arguments: /dev/ttyS* that have a UART (sysfs gives its
// type, so nothing is opened to find out), /dev/ttyUSB*, /dev/ttyACM*, the links of
// /dev/serial/by-id, and the comN links of the dialer's dosdevices folder. One device
// reached by several names is probed once.
//
// What it found is written as a session file skeleton: the port under the name the
// dialer will use (a COM name where one maps to the device; otherwise the first free COM
// number and the one command that makes the link), the speed, the init string, the OK
// text and the standard result texts, with the defaults taken from the key table.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace probe {

// The speeds tried, fastest first.
extern const std::vector<unsigned> SPEEDS;

struct Device {
    std::string path;     // what is opened: the canonical path
    std::string stable;   // a name that survives a replug (by-id link), else the path
    std::string com;      // "COMn" when a COM name already maps to it, else empty
};

// Where the devices are looked for; the defaults are the real machine. The dosdevices
// folder is the dialer's own (platform/common/com_names.h).
struct Roots {
    std::string dev = "/dev";
    std::string sysTty = "/sys/class/tty";
};

// The serial devices of the machine, in the order above, each once.
std::vector<Device> FindDevices(const Roots& roots = {});

// A device named on the command line: a COM name or another port name as the dialer
// takes them ("COM3", "ttyUSB0"), or a path.
Device NamedDevice(const std::string& name, const Roots& roots = {});

struct ProbeOptions {
    int waitMs = 500;   // per speed, and per command once the speed is known
    // Set from another thread to end the probe early (within about CANCEL_LOOK_MS): the
    // device is put back as it was found and the result is Stopped.
    const std::atomic<bool>* cancel = nullptr;
};

constexpr int CANCEL_LOOK_MS = 50;

struct Found {
    enum class Status { Modem, Silent, Busy, InCall, Failed, Stopped } status = Status::Failed;
    std::string why;   // Busy, InCall, Failed: what happened
    int error = 0;     // Failed: the errno of the open that failed, 0 for another failure
    // Busy: the programs that hold it, "picocom (pid 42)"; InCall: the dialer whose call
    // stands on it, empty when only the carrier says so.
    std::string heldBy;
    unsigned speed = 0;
    std::vector<std::string> ati;    // the lines of the answer to ATI
    std::vector<std::string> ati3;   // and to ATI3
    std::string init;                // the init string it accepted; empty if none
};

Found ProbeDevice(const Device& device, const ProbeOptions& options);

// The session file skeleton for a modem found on device (lines ending in '\n'), with
// comments: what was found and, for a device without a COM name, the one command that
// maps it.
std::string Skeleton(const Device& device, const Found& found, const Roots& roots = {});

// The keys of the skeleton, in its order, for a modem found and reached as port.
struct SkeletonKey {
    std::string section;
    std::string key;
    std::string value;
};
std::vector<SkeletonKey> SkeletonKeys(const std::string& port, const Found& found);

// The COM name the skeleton gives the device: its own, or the first free number.
std::string SkeletonPort(const Device& device, const Roots& roots = {});

// The first COM number with no link in the dosdevices folder whose ttyS device is not a
// real port (missing, or without a UART).
unsigned FreeComNumber(const Roots& roots = {});

}   // namespace probe
