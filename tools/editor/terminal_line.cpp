/*
 * Puts a charset filter into a terminal command line, and finds the charset of a given line by
 * building each candidate and comparing, without parsing.
 */
#include "tools/editor/terminal_line.h"

namespace {

// What the terminal runs follows this; the filter goes in front of picocom.
constexpr char TERMINAL_RUNS[] = "x-terminal-emulator -e ";

// Utf8 stays first: a line without the terminal prefix is the same for all three, and the first
// match wins.
constexpr charset::HostCharset CHARSETS[] = {
    charset::HostCharset::Utf8, charset::HostCharset::Cp437, charset::HostCharset::Latin1};

}   // namespace

std::string CharsetTerminalLine(const std::string& utf8Line, charset::HostCharset host) {
    const std::string prefix = TERMINAL_RUNS;
    if (host == charset::HostCharset::Utf8 || utf8Line.compare(0, prefix.size(), prefix) != 0)
        return utf8Line;
    // "x-terminal-emulator -e picocom" becomes "x-terminal-emulator -e velmora-charset", the
    // charset's name, then "picocom".
    return prefix + "velmora-charset " + charset::HostCharsetName(host) + " " +
           utf8Line.substr(prefix.size());
}

std::optional<charset::HostCharset> TerminalLineCharset(const std::string& programLine,
                                                        const std::string& utf8Line) {
    for (charset::HostCharset host : CHARSETS)
        if (programLine == CharsetTerminalLine(utf8Line, host)) return host;
    return std::nullopt;
}
