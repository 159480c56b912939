#include "platform/desktop/comm_gone.h"

#include <QTimer>

#include <chrono>
#include <map>
#include <memory>

#include "platform/desktop/comm_devices.h"
#include "platform/reason.h"

namespace desktop {
namespace {

// Never destroyed: a close may run from an exit handler, after the statics made since its
// registration are gone.
std::map<std::string, std::unique_ptr<QTimer>>& Watches() {
    static auto* watches = new std::map<std::string, std::unique_ptr<QTimer>>;
    return *watches;
}

void LookAtNode(const std::string& key) {
    const KnownDevice* known = FindKnownDevice(key);
    if (known != nullptr && NodeStands(*known)) return;
    if (known != nullptr) {
        ReportNote(ModemGone(known->label).c_str());
        MarkRunFailed();
    }
    // Said once: a gone node never comes back. Not deleted from inside its own signal.
    if (auto it = Watches().find(key); it != Watches().end()) {
        it->second.release()->deleteLater();
        Watches().erase(it);
    }
}

}   // namespace

void WatchWhileLetGo(const std::string& key) {
    if (Watches().count(key) != 0) return;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(std::chrono::milliseconds(NODE_LOOK_MS));
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [key] { LookAtNode(key); });
    timer->start();
    Watches().emplace(key, std::move(timer));
}

void StopWatching(const std::string& key) { Watches().erase(key); }

void StopEveryWatch() { Watches().clear(); }

std::string ModemGone(const std::string& label) {
    return "the modem on " + label + " has gone: unplugged?";
}

}   // namespace desktop
