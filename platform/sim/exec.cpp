// Simulated program start: a record of the command lines. A line starts a program when
// it splits into words as the desktop build splits it; nothing is looked up on PATH, so
// every named program counts as found unless a test has said it is missing. A started
// program runs until the test ends it, or makes it fail at once (FailStartedProgram), as
// the desktop's watch tells it.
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
ProgramFailedProc g_failed = nullptr;
int16_t g_calls = 0;                   // WinExec calls since WatchStartedPrograms
std::vector<int16_t>& StartCalls() {   // the call of each start
    static std::vector<int16_t> calls;
    return calls;
}
}   // namespace

namespace sim {
void FailStartedProgram(size_t index, const std::string& how) {
    if (g_failed != nullptr && index < StartCalls().size())
        g_failed(StartCalls()[index], how.c_str());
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
    g_calls = 0;
    StartCalls().clear();
}
}   // namespace internal
}   // namespace sim

int16_t GetRunningPrograms(char* buffer, int16_t size) {
    std::string first = Running().empty() ? "" : Running().front() + " (simulated)";
    wsprintf(buffer, size, "%s", first.c_str());
    return static_cast<int16_t>(std::min<size_t>(Running().size(), INT16_MAX));
}

void WatchStartedPrograms(ProgramFailedProc failed) {
    g_failed = failed;
    g_calls = 0;
    StartCalls().clear();
}

UINT WinExec(const char* commandLine, UINT) {
    constexpr UINT STARTED = 33;
    constexpr UINT NO_START = 0;
    if (g_calls < INT16_MAX) ++g_calls;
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
    Started().push_back(commandLine);
    StartCalls().push_back(g_calls);
    Running().push_back(words->front().substr(words->front().rfind('/') + 1));
    sim::internal::Note(sim::Rec::Started, 0, commandLine);
    common::TraceExec(commandLine, STARTED);
    return STARTED;
}
