// The search for the modem, off the window's thread: the serial devices of the machine
// as velmora-probe finds them, and every one of them looked at at once by the probe's
// search (tools/probe/search.h), the engine velmora-probe runs too. What is known of
// each port (absent, not permitted, held by another program and by which, in a call and
// so sent nothing, a modem that answered, silent) is said as soon as it is known; the
// results come back to the window's thread as queued signals. Stop() ends the probes
// within a moment, each port put back as it was found; the destructor stops and waits.
//
// The folder searched in place of /dev can be set for tests (VELMORA_DEVICE_ROOT).
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <vector>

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
    void Finished(bool stopped);

private:
    void Probe(int generation, const std::vector<probe::Device>& devices, int waitMs);
    void Done(int generation, int row, PortState state);

    QThreadPool pool_;   // the listing, and the end of a search that was started over
    std::shared_ptr<probe::Search> search_;
    std::vector<PortState> ports_;
    int running_ = 0;
    int generation_ = 0;
    bool stopped_ = false;
};

// What the probe found of a port, in the words the list shows.
PortState DescribePort(const probe::Device& device, const probe::Found& found);
// The probe of one port, described.
PortState LookAtPort(const probe::Device& device, const probe::ProbeOptions& options);
