// The search for the modem, off the window's thread: the serial devices of the machine
// as velmora-probe finds them, and every one of them looked at at once by the probe's
// search (tools/probe/search.h), the engine velmora-probe runs too. What is known of
// each port (absent, not permitted, held by another program and by which, in a call and
// so sent nothing, a modem that answered, silent) is said as soon as it is known; the
// results come back to the window's thread as queued signals. Stop() ends the probes
// within a moment, each port put back as it was found; the destructor stops and waits.
//
// Once listed, the list follows the machine (device_watch.h): a device unplugged since is
// said to be absent (MachineChanged: what is judged of the port is judged again), one
// plugged in is added (Appeared) and looked at, and one plugged in again is looked at
// again; no Search again is needed.
//
// The folder searched in place of /dev can be set for tests (VELMORA_DEVICE_ROOT).
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <vector>

#include "tools/editor/device_watch.h"
#include "tools/probe/probe.h"
#include "tools/probe/search.h"

struct PortState {
    enum class Kind {
        Searching,
        Absent,
        NoPermission,
        Held,
        InCall,
        Modem,
        Silent,
        Failed,
        Stopped
    };
    probe::Device device;
    Kind kind = Kind::Searching;
    QString summary;   // one line for the list: "modem: Velmora modemsim 33600, 115200 bit/s"
    QString detail;    // what it means and what to do about it
    probe::Found found;
};

class PortSearch : public QObject {
    Q_OBJECT
public:
    explicit PortSearch(QObject* parent = nullptr);
    ~PortSearch() override;

    // The roots searched: the machine's, or VELMORA_DEVICE_ROOT's folder for /dev.
    static probe::Roots SearchRoots();

    // Lists the devices (Listed), then probes them all (Updated for each, Finished at
    // the end). A search already running is stopped first.
    void Start(const probe::Roots& roots = SearchRoots(), int waitMs = 500);
    void Stop();
    bool Running() const { return running_ > 0; }
    const std::vector<PortState>& Ports() const { return ports_; }
    // The device of a row has a COM name now (a link just made).
    void Named(int row, const std::string& com) {
        ports_.at(static_cast<size_t>(row)).device.com = com;
    }

signals:
    void Listed(int count);
    void Updated(int row);
    // A device plugged in since the listing: its row, the last, is being looked at.
    void Appeared(int row);
    // The machine's devices changed since the listing (a row went absent, came back or
    // was added).
    void MachineChanged();
    void Finished(bool stopped);

private:
    void Probe(int generation, const std::vector<probe::Device>& devices);
    // Looks at these rows anew: what an earlier probe of one of them says comes too late.
    void ProbeRows(const std::vector<int>& rows);
    void Relist();
    void Follow(int generation, const std::vector<probe::Device>& devices);
    void Done(int generation, int row, int serial, PortState state);

    QThreadPool pool_;   // the listings, and the end of a search that was started over
    std::vector<std::shared_ptr<probe::Search>> searches_;
    std::vector<PortState> ports_;
    std::vector<int> serials_;   // each row's probes, counted
    std::vector<bool> gone_;     // the row's device was unplugged after the listing
    DeviceWatch watch_;
    probe::Roots roots_;
    int waitMs_ = 500;
    bool listed_ = false;   // the first listing is in: changes are followed
    bool relisting_ = false;
    bool relistAgain_ = false;   // a change came while a listing ran
    int running_ = 0;
    int generation_ = 0;
    bool stopped_ = false;
};

// What the probe found of a port, in the words the list shows.
PortState DescribePort(const probe::Device& device, const probe::Found& found);
// The probe of one port, described.
PortState LookAtPort(const probe::Device& device, const probe::ProbeOptions& options);
