// Simulated program start: a record of the command lines. A line starts a program when
// it splits into words as the desktop build splits it; nothing is looked up on PATH, so
// every named program counts as found unless a test has said it is missing.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/common/exec_words.h"
#include "platform/common/trace_log.h"
#include "platform/exec.h"
#include "platform/sim/exec.h"
#include "platform/sim/records.h"
#include "platform/sim/sim.h"

namespace {
std::vector<std::string>& Started() {
    static std::vector<std::string> list;
    return list;
}
std::vector<std::string>& Missing() {
    static std::vector<std::string> programs;
    return programs;
}
}   // namespace

namespace sim {
std::vector<std::string> StartedPrograms() { return Started(); }
void SetProgramMissing(const std::string& program) { Missing().push_back(program); }
namespace internal {
void ResetExec() {
    Started().clear();
    Missing().clear();
}
}   // namespace internal
}   // namespace sim

UINT WinExec(const char* commandLine, UINT) {
    constexpr UINT STARTED = 33;
    constexpr UINT NO_START = 0;
    constexpr UINT NOT_FOUND = 2;
    if (commandLine == nullptr) {
        common::TraceExec(commandLine, NO_START);
        return NO_START;
    }
    std::optional<std::vector<std::string>> words = common::SplitCommandWords(commandLine);
    if (!words || words->empty()) {
        sim::internal::Note(sim::Rec::Ignored, 0, "start of an empty or unterminated command line",
                            commandLine);
        common::TraceExec(commandLine, NO_START);
        return NO_START;
    }
    if (std::find(Missing().begin(), Missing().end(), words->front()) != Missing().end()) {
        sim::internal::Note(sim::Rec::Ignored, 0, "start of a program that is not there",
                            commandLine);
        common::TraceExec(commandLine, NOT_FOUND);
        return NOT_FOUND;
    }
    Started().push_back(commandLine);
    sim::internal::Note(sim::Rec::Started, 0, commandLine);
    common::TraceExec(commandLine, STARTED);
    return STARTED;
}
