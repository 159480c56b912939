/*
 * Lists the serial ports, has each one probed in the background and keeps one row per port that
 * says what is known of it. Start lists the devices on a pool thread, Probe turns the list into
 * rows, ProbeRows sets a search on them, and Done puts each result in its row. When the machine's
 * devices change, Relist and Follow compare a new listing with the rows and probe what came or
 * came back. The other threads hand over their results by queued calls, so the rows change only in
 * the object's own thread. A generation number tells one Start from the next, and a serial per row
 * tells one probe of it from the next.
 */
#include "tools/editor/port_search.h"

#include <QMetaObject>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/common/port_advice.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string FirstLine(const std::vector<std::string>& lines) {
    return lines.empty() ? std::string() : lines.front();
}

}   // namespace

// Absence and missing permission are picked out by errno before the switch, so its Failed case
// gets only the remaining errors, with the probe's own reason as the detail.
PortState DescribePort(const probe::Device& device, const probe::Found& found) {
    PortState s;
    s.device = device;
    s.found = found;
    const probe::Found& f = s.found;
    // A device that could not be opened: gone (a COM name's link is the user's to mend;
    // another name went with its device), or not the user's to open.
    if (f.status == probe::Found::Status::Failed && (f.error == ENOENT || f.error == ENOTDIR)) {
        s.kind = PortState::Kind::Absent;
        s.summary = QObject::tr("absent");
        // The file name and the error text come first; a device without a COM name gets only the
        // question whether it is unplugged, one with a COM name the advice for that name.
        s.detail =
            Q(device.stable + ": " + std::strerror(f.error) +
              (device.com.empty() ? std::string(" — unplugged?")
                                  : common::PortAdvice(device.com.c_str(), device.path, f.error)));
        return s;
    }
    if (f.status == probe::Found::Status::Failed && (f.error == EACCES || f.error == EPERM)) {
        s.kind = PortState::Kind::NoPermission;
        s.summary = QObject::tr("no permission");
        s.detail = Q(device.path + ": " + std::strerror(f.error) +
                     common::PortAdvice(device.com.c_str(), device.path, f.error)) +
                   "\n" + QObject::tr("To fix it: %1").arg(Q(common::PermissionFix(device.path)));
        return s;
    }
    switch (f.status) {
    case probe::Found::Status::Modem: {
        s.kind = PortState::Kind::Modem;
        // The first line of the ATI answer names the modem, or that of ATI3 when it is missing or
        // blank: with no ATI lines and "V.90" first in ATI3, the summary says "modem: V.90".
        std::string identity = FirstLine(f.ati).empty() ? FirstLine(f.ati3) : FirstLine(f.ati);
        s.summary = QObject::tr("modem: %1, %2 bit/s")
                        .arg(identity.empty() ? QObject::tr("no identity") : Q(identity))
                        .arg(f.speed);
        s.detail = QObject::tr("Answered at %1 bit/s and took the init string %2.")
                       .arg(f.speed)
                       .arg(f.init.empty() ? QObject::tr("(none; AT will do)") : Q(f.init));
        break;
    }
    case probe::Found::Status::Silent:
        s.kind = PortState::Kind::Silent;
        s.summary = QObject::tr("no answer");
        s.detail = QObject::tr(
                       "Nothing answered AT at %1 to %2 bit/s: no modem, or one "
                       "that is switched off.")
                       .arg(probe::SPEEDS.front())
                       .arg(probe::SPEEDS.back());
        break;
    case probe::Found::Status::Busy: {
        s.kind = PortState::Kind::Held;
        // The programs named as the dialer names them: the UUCP lock's holder, else the
        // flock's, else those that have it open.
        s.summary = QObject::tr("held by %1").arg(Q(f.heldBy));
        s.detail = QObject::tr("In use (%1): end that program or wait until it has finished.")
                       .arg(Q(f.why));
        break;
    }
    case probe::Found::Status::InCall:
        s.kind = PortState::Kind::InCall;
        s.summary = QObject::tr("in a call");
        s.detail = f.heldBy.empty()
                       ? QObject::tr(
                             "Carrier (DCD) is on: the modem is online. Nothing was sent "
                             "to it.")
                       : QObject::tr("A call of %1 stands on it. Nothing was sent to it.")
                             .arg(Q(f.heldBy));
        break;
    case probe::Found::Status::Stopped:
        s.kind = PortState::Kind::Stopped;
        s.summary = QObject::tr("not looked at (stopped)");
        break;
    case probe::Found::Status::Failed:
        s.kind = PortState::Kind::Failed;
        s.summary = QObject::tr("cannot be used");
        s.detail = Q(f.why);
        break;
    }
    return s;
}

PortState LookAtPort(const probe::Device& device, const probe::ProbeOptions& options) {
    return DescribePort(device, probe::ProbeDevice(device, options));
}

PortSearch::PortSearch(QObject* parent) : QObject(parent) {
    connect(&watch_, &DeviceWatch::Changed, this, &PortSearch::Relist);
}

// The pool's tasks hold this object's pointer, so they must have ended before the members go; the
// watch is stopped first so that it asks for no further listing meanwhile.
PortSearch::~PortSearch() {
    watch_.Stop();
    searches_.clear();
    pool_.waitForDone();
}

// Only an absolute path in the variable replaces the device root; an unset, empty or relative one
// leaves the default.
probe::Roots PortSearch::SearchRoots() {
    probe::Roots roots;
    const QByteArray dev = qgetenv("VELMORA_DEVICE_ROOT");
    if (!dev.isEmpty() && dev.startsWith('/')) roots.dev = dev.toStdString();
    return roots;
}

void PortSearch::Start(const probe::Roots& roots, int waitMs) {
    // The old probes are told to stop before they are handed to the pool; this sets stopped_,
    // which is cleared again below for the new search.
    Stop();
    // A search started over ends on a thread of the pool, not in the window's.
    if (!searches_.empty()) pool_.start([old = std::move(searches_)]() mutable { old.clear(); });
    searches_.clear();
    // Queued results of the search before still carry the old number and are dropped on arrival,
    // so they can touch neither the new rows nor the new count in running_.
    const int generation = ++generation_;
    stopped_ = false;
    ports_.clear();
    serials_.clear();
    gone_.clear();
    roots_ = roots;
    waitMs_ = waitMs;
    // A Follow of the old generation returns before it clears relisting_; left set here, the flag
    // would make Relist put off every later change for good.
    listed_ = relisting_ = relistAgain_ = false;
    // Watched from before the listing: a device that comes while it runs is not missed.
    watch_.Watch(roots);
    // Listing alone looks at every COM name of every device: off the window's thread too.
    running_ = 1;
    pool_.start([this, roots, generation] {
        std::vector<probe::Device> devices = probe::FindDevices(roots);
        QMetaObject::invokeMethod(
            this, [this, devices, generation] { Probe(generation, devices); },
            Qt::QueuedConnection);
    });
}

void PortSearch::Probe(int generation, const std::vector<probe::Device>& devices) {
    if (generation != generation_) return;
    for (const probe::Device& d : devices) {
        PortState p;
        p.device = d;
        p.summary = tr("looking…");
        ports_.push_back(std::move(p));
    }
    serials_.assign(ports_.size(), 0);
    gone_.assign(ports_.size(), false);
    listed_ = true;
    running_ = 0;
    // A Stop during the listing finds no search to stop and leaves only this flag, which keeps the
    // probes from being started at all.
    const bool stopped = stopped_;
    // The probes' results are queued behind Listed.
    if (!stopped && !ports_.empty()) {
        std::vector<int> rows(ports_.size());
        for (size_t row = 0; row < rows.size(); ++row) rows[row] = static_cast<int>(row);
        ProbeRows(rows);
    }
    // Sent after ProbeRows has raised running_, so that a slot asking for the progress finds the
    // new probes already counted.
    emit Listed(static_cast<int>(ports_.size()));
    // With no probe started, no Done will come to report the end, so it is reported here: true
    // after a Stop, false when there simply are no ports.
    if (running_ == 0) {
        for (PortState& p : ports_) {
            p.kind = PortState::Kind::Stopped;
            p.summary = tr("not looked at (stopped)");
        }
        emit Finished(stopped);
    }
    // A change that came during the listing was only noted; the flag is cleared before the call
    // because Relist may set it again.
    if (std::exchange(relistAgain_, false)) Relist();
}

// Probes the given rows in one search of their own, beside those that may still be running; the
// rows must already be in ports_ and serials_.
void PortSearch::ProbeRows(const std::vector<int>& rows) {
    std::vector<probe::Device> devices;
    std::vector<int> serials;
    for (int row : rows) {
        devices.push_back(ports_.at(static_cast<size_t>(row)).device);
        // The new serial makes results of earlier probes of the row stale. A first probe has 1;
        // unplugging raises it to 2 and the probe after replugging has 3, so a late result with 1
        // is dropped.
        serials.push_back(++serials_.at(static_cast<size_t>(row)));
    }
    stopped_ = false;
    // Added to, not set, since older probes may be unfinished: with 3 still out and 1 device
    // plugged in, Finished waits for 4 results.
    running_ += static_cast<int>(rows.size());
    probe::ProbeOptions options;
    options.waitMs = waitMs_;
    const int generation = generation_;
    searches_.push_back(std::make_shared<probe::Search>(
        devices, options,
        [this, devices, rows, serials, generation](size_t index, const probe::Found& found) {
            // The index counts within this search, not within the list: for rows 4 and 7, index 1
            // is row 7. Only the captured copies are read here; ports_ is left to Done.
            PortState state = DescribePort(devices[index], found);
            QMetaObject::invokeMethod(
                this,
                [this, generation, row = rows[index], serial = serials[index], state] {
                    Done(generation, row, serial, state);
                },
                Qt::QueuedConnection);
        }));
}

// Only one listing runs at a time. Changes that come before the first list is there, or during a
// listing, fold into a single further one.
void PortSearch::Relist() {
    if (!listed_ || relisting_) {
        relistAgain_ = true;
        return;
    }
    relisting_ = true;
    const int generation = generation_;
    pool_.start([this, roots = roots_, generation] {
        std::vector<probe::Device> devices = probe::FindDevices(roots);
        QMetaObject::invokeMethod(
            this, [this, devices, generation] { Follow(generation, devices); },
            Qt::QueuedConnection);
    });
}

// Rows are never removed or moved, only marked absent or added at the end, because results on
// their way and the signals name a port by its row number.
void PortSearch::Follow(int generation, const std::vector<probe::Device>& devices) {
    if (generation != generation_) return;
    relisting_ = false;
    // A device is known again by its stable name (a USB adapter's by-id link stays, its
    // node may change), else by its path; it stands when what it leads to is there.
    auto stands = [](const probe::Device& d) {
        struct stat node {};
        return ::stat(d.path.c_str(), &node) == 0;
    };
    // Each listed device is given to one row at most; those still unmatched after the rows are the
    // new ones.
    std::vector<bool> matched(devices.size(), false);
    std::vector<int> again, added;
    bool changed = false;
    for (size_t row = 0; row < ports_.size(); ++row) {
        PortState& port = ports_[row];
        // The size stands for "not found", which also ends each loop at its first match and skips
        // the search by path when the stable name has matched.
        size_t found = devices.size();
        for (size_t i = 0; i < devices.size() && found == devices.size(); ++i)
            if (!matched[i] && devices[i].stable == port.device.stable) found = i;
        for (size_t i = 0; i < devices.size() && found == devices.size(); ++i)
            if (!matched[i] && devices[i].path == port.device.path) found = i;
        const bool present = found < devices.size() && stands(devices[found]);
        if (found < devices.size()) matched[found] = true;
        // Two ways to be absent: marked here after an unplugging, or found absent by the probe
        // itself, which leaves gone_ unset.
        const bool absent = gone_[row] || port.kind == PortState::Kind::Absent;
        if (!present && !gone_[row] && port.kind != PortState::Kind::Absent) {
            // What a probe still running on it says comes too late.
            ++serials_[row];
            gone_[row] = true;
            PortState unplugged;
            unplugged.device = port.device;
            unplugged.kind = PortState::Kind::Absent;
            unplugged.summary = tr("absent (unplugged)");
            unplugged.detail =
                tr("%1 is no longer there: it was unplugged after the search. Plugged in "
                   "again, it is looked at again.")
                    .arg(QString::fromStdString(port.device.stable));
            // The device was copied into the new state beforehand, as this overwrites the row it
            // came from.
            port = std::move(unplugged);
            emit Updated(static_cast<int>(row));
            changed = true;
        } else if (present && absent) {
            // Must be cleared before the row is probed again, since Done drops the results of rows
            // marked gone.
            gone_[row] = false;
            // The row's COM name is kept when the new listing has none for the device.
            const std::string com = port.device.com;
            port = PortState{};
            port.device = devices[found];
            if (port.device.com.empty()) port.device.com = com;
            port.summary = tr("looking…");
            emit Updated(static_cast<int>(row));
            again.push_back(static_cast<int>(row));
            changed = true;
        }
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        if (matched[i]) continue;
        PortState port;
        port.device = devices[i];
        port.summary = tr("looking…");
        ports_.push_back(std::move(port));
        serials_.push_back(0);
        gone_.push_back(false);
        const int row = static_cast<int>(ports_.size()) - 1;
        // Sent once all three vectors have the new row, so that a slot can read it at once.
        emit Appeared(row);
        again.push_back(row);
        changed = true;
    }
    if (!again.empty()) ProbeRows(again);
    if (changed) emit MachineChanged();
    if (std::exchange(relistAgain_, false)) Relist();
}

void PortSearch::Stop() {
    if (!Running()) return;
    stopped_ = true;
    for (const auto& search : searches_) search->Stop();
}

void PortSearch::Done(int generation, int row, int serial, PortState state) {
    if (generation != generation_) return;   // of a search started over since
    const size_t r = static_cast<size_t>(row);
    // Counted even when the result is too late to be shown; otherwise running_ would never reach 0
    // after an unplugging and Finished would not be sent.
    --running_;
    // Of a device unplugged, or looked at again, since this probe began: too late.
    if (serial == serials_.at(r) && !gone_.at(r)) {
        ports_[r] = std::move(state);
        emit Updated(row);
    }
    if (running_ == 0) emit Finished(stopped_);
}
