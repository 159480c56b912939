// Starting the follow-on programs. The command line is split into words as a shell
// splits words and quotes ('...', "...", backslash), but no shell runs it: nothing is
// expanded or executed beyond the named program, which is searched on PATH. The program
// starts detached, with this program's environment and working directory; nothing waits
// for it and no zombie is left. The result is above 31 when the start was begun, and 31
// or below when the line names no program (empty, blank, an unterminated quote) or the
// program cannot be found.
//
//   desktop    fork and exec (platform/desktop/exec.cpp)
//   simulated  a record of the command lines (platform/sim/exec.cpp)
#pragma once

#include "platform/types.h"

UINT WinExec(const char* commandLine, UINT show);
