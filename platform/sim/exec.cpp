// Simulated program start: a record of the command lines. A line starts a program when
// it splits into words as the desktop build splits it; nothing is looked up on PATH, so
// every named program counts as found unless a test has said it is missing. A started
// program runs until the test ends it; each start has a result of its own (33 for the
// first), by which a failure that the test makes (FailStartedProgram) is told.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/common/exec_words.h"
#include "platform/common/trace_log.h"
#include "platform/exec.h"
#include "platform/sim/exec.h"
#include "platform/sim/records.h"
#include "platform/sim/sim.h"
#include "platform/windows.h"

namespace {
std::vector<std::string>& Started() {
    static std::vector<std::string> list;
    return list;
}
std::vector<std::string>& Missing() {
    static std::vector<std::string> programs;
    return programs;
}
// The names of the started programs that still run, in the order of their start.
std::vector<std::string>& Running() {
    static std::vector<std::string> list;
    return list;
}
constexpr UINT FIRST_STARTED = 33;
ProgramFailedProc g_failed = nullptr;
}   // namespace

namespace sim {
void FailStartedProgram(size_t index, const std::string& how) {
    if (g_failed != nullptr && index < Started().size())
        g_failed(static_cast<UINT>(FIRST_STARTED + index), how.c_str());
}
std::vector<std::string> StartedPrograms() { return Started(); }
void SetProgramMissing(const std::string& program) { Missing().push_back(program); }
void EndStartedPrograms() { Running().clear(); }
namespace internal {
void ResetExec() {
    Started().clear();
    Missing().clear();
    Running().clear();
    g_failed = nullptr;
}
}   // namespace internal
}   // namespace sim

int16_t GetRunningPrograms(char* buffer, int16_t size) {
    std::string first = Running().empty() ? "" : Running().front() + " (simulated)";
    wsprintf(buffer, size, "%s", first.c_str());
    return static_cast<int16_t>(std::min<size_t>(Running().size(), INT16_MAX));
}

void WatchStartedPrograms(ProgramFailedProc failed) { g_failed = failed; }

UINT WinExec(const char* commandLine, UINT) {
    constexpr UINT NO_START = 0;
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
        common::TraceExec(commandLine, EXEC_NOT_FOUND);
        return EXEC_NOT_FOUND;
    }
    const auto started = static_cast<UINT>(FIRST_STARTED + Started().size());
    Started().push_back(commandLine);
    Running().push_back(words->front().substr(words->front().rfind('/') + 1));
    sim::internal::Note(sim::Rec::Started, 0, commandLine);
    common::TraceExec(commandLine, started);
    return started;
}
