// Starting a follow-on program: a command line that names a program starts it; one that
// names nothing, or whose quote never ends, starts nothing. A started program is
// followed until it ends.
#include <string>

#include "platform/exec.h"
#include "platform/windows.h"
#include "tests/contract/driver.h"

using namespace contract;

namespace {

using Exec = ContractTest;

TEST_F(Exec, ProgramStarts) { EXPECT_GT(WinExec(StartableProgram(), SW_SHOWNORMAL), 31); }

CONTRACT_TEST_F(Exec, MissingProgramIsNotStarted, TellMissingProgram) {
    EXPECT_LE(WinExec("velmora-no-such-program --now", SW_SHOWNORMAL), 31);
}

TEST_F(Exec, StartedProgramCountsAsRunningUntilItEnds) {
    char name[64] = "x";
    EXPECT_EQ(GetRunningPrograms(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    ASSERT_GT(WinExec(BriefProgram(), SW_SHOWNORMAL), 31);
    EXPECT_EQ(GetRunningPrograms(name, sizeof name), 1);
    // Named by its file name and its process: "sleep (pid 42)".
    EXPECT_EQ(std::string(name).rfind("sleep (", 0), 0u) << name;
    AwaitProgramsEnd();
    EXPECT_EQ(GetRunningPrograms(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
}

TEST_F(Exec, LineWithoutAProgramStartsNothing) {
    for (const char* line : {"", "   ", "\t", "pppd 'call velmora", "pppd \"call"}) {
        SCOPED_TRACE(line);
        EXPECT_LE(WinExec(line, SW_SHOWNORMAL), 31);
    }
}

}   // namespace
