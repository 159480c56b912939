// Simulated call offer: each change of what is offered is a record (sim::Rec::Offered),
// the hand-over's notification one of its own (sim::Rec::CallStands), and the bus's two
// commands are the test's to give (sim::ShowOverBus, sim::QuitOverBus), with the
// desktop's rules: Show restores the window, Quit is its quit command and is refused
// while the window is disabled.
#include "platform/call_bus.h"

#include <map>
#include <string>

#include "platform/sim/call_bus.h"
#include "platform/sim/records.h"
#include "platform/sim/sim.h"

namespace {

struct Offered {
    HWND window = nullptr;
    UINT quitCommand = 0;
    std::map<std::string, std::string> values;
    std::string failures;
};
Offered& TheOffer() {
    static Offered offer;
    return offer;
}

void Set(const char* name, const std::string& value) {
    auto& values = TheOffer().values;
    auto found = values.find(name);
    if (found != values.end() && found->second == value) return;
    values[name] = value;
    sim::internal::Note(sim::Rec::Offered, 0, name, value);
}

}   // namespace

namespace sim {
std::string Offer(const std::string& property) {
    auto& values = TheOffer().values;
    auto found = values.find(property);
    return found != values.end() ? found->second : std::string();
}
bool ShowOverBus() {
    if (TheOffer().window == nullptr || FindDialog("#1") != TheOffer().window) return false;
    Restore(TheOffer().window);
    return true;
}
bool QuitOverBus() {
    HWND window = TheOffer().window;
    if (window == nullptr || FindDialog("#1") != window || !IsEnabled(window)) return false;
    Deliver(window, WM_COMMAND, TheOffer().quitCommand, 0);
    return true;
}
namespace internal {
void ResetCallOffer() { TheOffer() = {}; }
}   // namespace internal
}   // namespace sim

void OfferCall(HWND window, UINT quitCommand, const char* sessionPath) {
    TheOffer().window = window;
    TheOffer().quitCommand = quitCommand;
    Set("Session", sessionPath != nullptr ? sessionPath : "");
    Set("State", CallPhaseWord(CALL_WAKING));
}

void OfferCallHost(const char* name, const char* number) {
    Set("Host", name);
    Set("Number", number);
}

void OfferCallPhase(int16_t phase, int16_t step, int16_t retriesLeft) {
    Set("State", CallPhaseWord(phase));
    Set("Step", std::to_string(step));
    Set("RetriesLeft", std::to_string(retriesLeft));
}

void OfferCallSeconds(int32_t seconds) { Set("CallSeconds", std::to_string(seconds)); }

void OfferLastWords(const char* text) { Set("LastWords", text); }

void OfferProgramFailure(const char* text) {
    std::string& failures = TheOffer().failures;
    if (!failures.empty()) failures += '\n';
    failures += text;
    Set("ProgramFailures", failures);
}

void TellCallStands(const char* body) { sim::internal::Note(sim::Rec::CallStands, 0, body); }

void FinishCallOffer(int) {}
