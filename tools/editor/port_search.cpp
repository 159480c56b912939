#include "tools/editor/port_search.h"

#include <QMetaObject>

#include <cerrno>
#include <cstring>

#include "platform/common/port_advice.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string FirstLine(const std::vector<std::string>& lines) {
    return lines.empty() ? std::string() : lines.front();
}

}   // namespace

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

PortSearch::PortSearch(QObject* parent) : QObject(parent) {}

PortSearch::~PortSearch() {
    search_.reset();
    pool_.waitForDone();
}

probe::Roots PortSearch::SearchRoots() {
    probe::Roots roots;
    const QByteArray dev = qgetenv("VELMORA_DEVICE_ROOT");
    if (!dev.isEmpty() && dev.startsWith('/')) roots.dev = dev.toStdString();
    return roots;
}

void PortSearch::Start(const probe::Roots& roots, int waitMs) {
    Stop();
    // A search started over ends on a thread of the pool, not in the window's.
    if (search_) pool_.start([old = std::move(search_)]() mutable { old.reset(); });
    const int generation = ++generation_;
    stopped_ = false;
    ports_.clear();
    // Listing alone looks at every COM name of every device: off the window's thread too.
    running_ = 1;
    pool_.start([this, roots, waitMs, generation] {
        std::vector<probe::Device> devices = probe::FindDevices(roots);
        QMetaObject::invokeMethod(
            this, [this, devices, waitMs, generation] { Probe(generation, devices, waitMs); },
            Qt::QueuedConnection);
    });
}

void PortSearch::Probe(int generation, const std::vector<probe::Device>& devices, int waitMs) {
    if (generation != generation_) return;
    for (const probe::Device& d : devices) {
        PortState p;
        p.device = d;
        p.summary = tr("looking…");
        ports_.push_back(std::move(p));
    }
    running_ = stopped_ ? 0 : static_cast<int>(ports_.size());
    emit Listed(static_cast<int>(ports_.size()));
    if (running_ == 0) {
        for (PortState& p : ports_) {
            p.kind = PortState::Kind::Stopped;
            p.summary = tr("not looked at (stopped)");
        }
        emit Finished(stopped_);
        return;
    }
    probe::ProbeOptions options;
    options.waitMs = waitMs;
    search_ = std::make_shared<probe::Search>(
        devices, options, [this, devices, generation](size_t row, const probe::Found& found) {
            PortState state = DescribePort(devices[row], found);
            QMetaObject::invokeMethod(
                this,
                [this, generation, row = static_cast<int>(row), state] {
                    Done(generation, row, state);
                },
                Qt::QueuedConnection);
        });
}

void PortSearch::Stop() {
    if (!Running()) return;
    stopped_ = true;
    if (search_) search_->Stop();
}

void PortSearch::Done(int generation, int row, PortState state) {
    if (generation != generation_) return;   // of a search started over since
    ports_[static_cast<size_t>(row)] = std::move(state);
    --running_;
    emit Updated(row);
    if (running_ == 0) emit Finished(stopped_);
}
