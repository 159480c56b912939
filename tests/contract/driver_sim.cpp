// The contract driver of the simulated build: virtual time, the simulated line with a
// peer that the test speaks for, and the records of the windows.
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include "platform/notify.h"
#include "platform/sim/sim.h"
#include "tests/contract/driver.h"

namespace contract {
namespace {

// The device on the line: what the program wrote, and bytes that fall due at once.
class LinePeer final : public sim::Peer {
public:
    void Received(int64_t, std::string_view bytes) override {
        if (reading) received.append(bytes);
    }
    std::string TakeOutput(int64_t) override { return std::exchange(due, {}); }
    int64_t NextEventMs() const override { return due.empty() ? INT64_MAX : sim::Now(); }

    std::string received;
    std::string due;
    bool reading = true;
};

constexpr const char* PORT = "COM7";
std::shared_ptr<LinePeer> g_peer;
size_t g_serviceSince = SIZE_MAX;   // the first record that the notification service saw

}   // namespace

// What this build cannot do, and why: the tests that need it are not registered here. A
// constant, as it is read before main.
constexpr struct {
    Ability ability;
    const char* reason;
} CANNOT_DO[] = {
    {Ability::TellMissingProgram,
     "the simulated build starts no process and looks nothing up on PATH, so every named "
     "program counts as started"},
};

const char* CannotDo(Ability ability) {
    for (const auto& gap : CANNOT_DO)
        if (gap.ability == ability) return gap.reason;
    return nullptr;
}

void StartTest() {
    sim::Reset();
    g_peer.reset();
    g_serviceSince = SIZE_MAX;
    // Boxes stay open until the test dismisses them, as on the desktop.
    sim::SetMessageBoxDelay(INT32_MAX);
}

void FinishTest() {
    for (int16_t id = 0; id < 16; ++id) CloseComm(id);
    sim::Reset();
    g_peer.reset();
}

int64_t NowMs() { return sim::Now(); }
int64_t LatenessMs() { return 0; }
void After(int64_t ms, std::function<void()> action) {
    sim::At(sim::Now() + ms, std::move(action));
}
void LetTimePass(int64_t ms) { sim::RunFor(ms); }

void PressButton(HWND dialog, int id) { sim::PressButton(dialog, id); }
void PressEnter(HWND dialog) { sim::PressEnter(dialog); }
void PressEscape(HWND dialog) { sim::PressEscape(dialog); }
void TypeText(HWND dialog, int id, const std::string& text) { sim::TypeText(dialog, id, text); }
void RequestClose(HWND dialog) { sim::RequestClose(dialog); }
std::string ShownText(HWND dialog, int id) { return sim::DisplayedText(dialog, id); }
std::string ShownTitle(HWND dialog) { return sim::Title(dialog); }
std::string AccessibleName(HWND dialog, int id) { return sim::AccessibleName(dialog, id); }
bool TakesInput(HWND dialog) { return sim::IsEnabled(dialog); }

namespace {
// The newest box's record; a box that is still open is the newest one.
const sim::Record* LastBox() {
    const sim::Record* last = nullptr;
    for (const sim::Record& r : sim::Records())
        if (r.kind == sim::Rec::MessageBox) last = &r;
    return last;
}
}   // namespace

bool MessageBoxOpen() { return sim::MessageBoxIsOpen(); }
std::string MessageBoxText() { return LastBox() ? LastBox()->text : std::string(); }
std::string MessageBoxCaption() {
    if (!LastBox()) return {};
    std::string caption = LastBox()->detail;
    const std::string owned = " (owned)";
    if (caption.size() >= owned.size() &&
        caption.compare(caption.size() - owned.size(), owned.size(), owned) == 0)
        caption.resize(caption.size() - owned.size());
    return caption;
}
std::string MessageBoxReason() { return LastBox() ? LastBox()->reason : std::string(); }
void DismissMessageBox() { sim::DismissMessageBox(); }

std::string AttachPeer() {
    g_peer = std::make_shared<LinePeer>();
    sim::AddPort(PORT, g_peer);
    return PORT;
}
void PeerSend(const std::string& bytes) { g_peer->due += bytes; }
std::string PeerReceived() { return std::exchange(g_peer->received, {}); }
void PeerStopsReading() {
    g_peer->reading = false;
    sim::SetWriteAccepts(0);
}
void PeerReadsAgain() {
    g_peer->reading = true;
    sim::SetWriteAccepts(-1);
}
void PeerGoesAway() { sim::DropLine(PORT); }
void PortHeldElsewhere() { sim::HoldPort(PORT, "another program"); }

bool CallMarkedOnPeersPort() {
    bool marked = false;
    for (const sim::Record& r : sim::Records())
        if (r.kind == sim::Rec::CallMark) marked = r.text == "stands";
    return marked;
}

int16_t ExpectedDayOfMonth() {
    sim::SetToday(23);
    return 23;
}

const char* StartableProgram() { return "pppd call velmora"; }

const char* BriefProgram() { return "/usr/bin/sleep 0.3"; }

void AwaitProgramsEnd() { sim::EndStartedPrograms(); }

}   // namespace contract

// The simulated build starts the program through RunWinMain; the suites run no program.
int16_t WinMain(HINSTANCE, HINSTANCE, const char*, int16_t) { return 0; }

namespace contract {

// The simulated build records every notification; the service "shows" those recorded
// since it came.
void ProvideNotificationService() { g_serviceSince = sim::Records().size(); }

std::vector<Notification> NotificationsShown(size_t) {
    std::vector<Notification> shown;
    const std::vector<sim::Record>& records = sim::Records();
    for (size_t i = g_serviceSince; i < records.size(); ++i)
        if (const sim::Record& r = records[i]; r.kind == sim::Rec::Notified)
            shown.push_back({NOTIFY_APP_NAME, NOTIFY_APP_ICON, r.detail, r.text});
    return shown;
}

}   // namespace contract
