// Starting the follow-on programs. The command line is split into words as a shell
// splits words and quotes ('...', "...", backslash), but no shell runs it: nothing is
// expanded or executed beyond the named program, which is searched on PATH. The program
// starts detached, with this program's environment and working directory; nothing waits
// for it and no zombie is left. The result is above 31 when the start was begun, and 31
// or below when the line names no program (empty, blank, an unterminated quote) or the
// program cannot be found.
//
// Beyond the platform's calls, for the close that decides whether to hang up: the started
// programs are followed until they end, and GetRunningPrograms says how many of them
// still run and names the first of them ("pppd (pid 4242)"), cut to size - 1 characters.
// A program that has left a process of its own behind (a daemon) has ended.
//
// Once the program has asked for it (WatchStartedPrograms), a started program that ends
// within EXEC_WATCH_MS of its start with a failure (a status other than 0, or a signal)
// is told to the function it gave, on the window's thread, with the number of its
// WinExec call since the asking (1 for the first, started or not) and how it ended ("exited with status 127"): a terminal that has no display, a missing
// program after -e, picocom refusing the port. The start is still not waited for: the
// watch is a process of its own.
//
//   desktop    fork and exec (platform/desktop/exec.cpp)
//   simulated  a record of the command lines (platform/sim/exec.cpp)
#pragma once

#include "platform/types.h"

// The result when the program cannot be found or executed.
constexpr UINT EXEC_NOT_FOUND = 2;

// How long a started program is watched for an early failure.
constexpr int EXEC_WATCH_MS = 5000;

UINT WinExec(const char* commandLine, UINT show);
using ProgramFailedProc = void (*)(int16_t call, const char* how);
void WatchStartedPrograms(ProgramFailedProc failed);
int16_t GetRunningPrograms(char* buffer, int16_t size);
