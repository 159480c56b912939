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
//   desktop    fork and exec (platform/desktop/exec.cpp)
//   simulated  a record of the command lines (platform/sim/exec.cpp)
#pragma once

#include "platform/types.h"

// The result when the program cannot be found or executed.
constexpr UINT EXEC_NOT_FOUND = 2;

UINT WinExec(const char* commandLine, UINT show);
int16_t GetRunningPrograms(char* buffer, int16_t size);
