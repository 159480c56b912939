// The checks that follow the reading of the file, one file each, every one of them on
// the keys as the dialer reads them (file_keys.h):
//
//   CheckValues     values.cpp    texts the dialer cuts, numbers that are not what they
//                                 look like, line settings the port set-up refuses
//   CheckPort       port.cpp      where Port leads, and whether the dialer can open it
//   CheckModem      modem.cpp     the modem dialogue's waits: OK, the dial command and
//                                 its timeout
//   CheckScript     script.cpp    the login script as a graph of steps
//   CheckPrograms   programs.cpp  the programs of [Execute]
#pragma once

#include "tools/check/check.h"
#include "tools/check/file_keys.h"
#include "tools/check/findings.h"

namespace check {

void CheckValues(const FileKeys& keys, Findings& findings);
void CheckPort(const FileKeys& keys, const Environment& env, Findings& findings);
void CheckModem(const FileKeys& keys, Findings& findings);
void CheckScript(const FileKeys& keys, Findings& findings);
void CheckPrograms(const FileKeys& keys, const Environment& env, Findings& findings);

}   // namespace check
