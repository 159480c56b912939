#include <string>
#include <vector>

#include "platform/exec.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_internal.h"

namespace {
std::vector<std::string>& Started() {
    static std::vector<std::string> list;
    return list;
}
}   // namespace

namespace sim {
std::vector<std::string> StartedPrograms() { return Started(); }
namespace internal {
void ResetExec() { Started().clear(); }
}   // namespace internal
}   // namespace sim

UINT WinExec(const char* commandLine, UINT) {
    Started().push_back(commandLine);
    sim::internal::Note(sim::Rec::Started, 0, commandLine);
    return 33;
}
