// The terminal on the call for a host whose character set is not the desktop's: the
// editor's terminal line ("x-terminal-emulator -e picocom ...") with picocom run under
// velmora-charset, which turns what the host sends (a BBS's CP437 box drawing) into the
// UTF-8 of the desktop's terminal and leaves the keys and file transfers alone.
//
//   x-terminal-emulator -e velmora-charset CP437 picocom --noreset -b 19200 -f h /dev/ttyS0
//
// A host that sends UTF-8 gets the line as it was, without velmora-charset, so the
// lines written before the question was asked read as a UTF-8 host's.
#pragma once

#include <optional>
#include <string>

#include "tools/charset/host_charset.h"

// The terminal line (a UTF-8 host's) for a host of the charset.
std::string CharsetTerminalLine(const std::string& utf8Line, charset::HostCharset host);
// The host's charset when programLine is the terminal line of one of them; none when it
// is another line.
std::optional<charset::HostCharset> TerminalLineCharset(const std::string& programLine,
                                                        const std::string& utf8Line);
