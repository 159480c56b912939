// The status window's close as the profile layer sees it, for the crash test and the crash
// benchmark: the writes of the position and the statistics in one batch, the statistics
// re-read inside it as the close does, and a check of what a killed close left behind.
//
// Close number n writes every key of every group as a function of n, and n is one more
// than the total calls it reads, so each group of a file shows which close wrote it.
// YPosition is three digits longer after an even close than after an odd one, so the
// file shrinks at every other close: what an in-place rewrite must cut without a kill
// ever leaving the old file's last bytes behind the new text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/profile.h"
#include "tests/common/forked_child.h"

namespace close_writes {

inline const char* const INITIAL =
    "; session file under test\n"
    "[Comm]\n"
    "Port=COM1:\n"
    "Speed=19200\n"
    "\n"
    "[Window]\n"
    "XPosition=0\n"
    "YPosition=0\n"
    "\n"
    "[Month]\n"
    "Last=1\n"
    "Calls=0\n"
    "Hours=0\n"
    "Minutes=0\n"
    "Seconds=0\n"
    "[Total]\n"
    "Calls=0\n"
    "Hours=0\n"
    "Minutes=0\n"
    "Seconds=0\n";

struct Key {
    const char* section;
    const char* key;
    int (*value)(int n);
};
// In the order of the close: the position, then the statistics.
inline const Key KEYS[] = {
    {"Window", "XPosition", [](int n) { return n; }},
    {"Window", "YPosition", [](int n) { return n % 2 ? -n : n * 1000; }},
    {"Total", "Hours", [](int n) { return n / 60; }},
    {"Total", "Minutes", [](int n) { return n % 60; }},
    {"Total", "Seconds", [](int n) { return n * 7 % 60; }},
    {"Month", "Hours", [](int n) { return n / 30; }},
    {"Month", "Minutes", [](int n) { return n * 11 % 60; }},
    {"Month", "Seconds", [](int n) { return n * 13 % 60; }},
    {"Total", "Calls", [](int n) { return n; }},
    {"Month", "Calls", [](int n) { return n; }},
};

// The in-place rewrite: a file that its user may write, in a folder that takes no new
// file from that user. InPlaceFolder() makes the folder so; a process that makes closes
// there calls BecomeInPlaceWriter() first, which drops root (who may make files in any
// folder) to nobody. False when a step fails.
inline bool InPlaceFolder(const std::string& dir, const std::string& path) {
    return ::chmod(path.c_str(), 0666) == 0 && ::chmod(dir.c_str(), 0555) == 0;
}
inline bool BecomeInPlaceWriter() { return ::geteuid() != 0 || BecomeNobody(); }

// One close; false when a write of it failed.
inline bool Close(const char* path) {
    ProfileBatch batch(path);
    int n = static_cast<int16_t>(GetPrivateProfileInt("Total", "Calls", 0, path)) + 1;
    bool ok = true;
    for (const Key& k : KEYS) {
        std::string value = std::to_string(k.value(n));
        ok = WritePrivateProfileString(k.section, k.key, value.c_str(), path) && ok;
    }
    return batch.Commit() && ok;
}

struct Outcome {
    bool damaged = false;   // a line that is not the initial file's, with a number for a value
    int halfGroups = 0;     // groups whose keys were written by different closes
    bool mixed = false;     // groups written by different closes
    bool padded = false;    // an in-place rewrite's padding left at the end (a kill before
                            // its cut), which a reader skips
};

inline Outcome Check(const std::string& text) {
    Outcome out;
    std::vector<std::string> want, got;
    auto split = [](const std::string& s, std::vector<std::string>& lines) {
        size_t start = 0;
        for (size_t lf; (lf = s.find('\n', start)) != std::string::npos; start = lf + 1)
            lines.push_back(s.substr(start, lf - start));
        if (start < s.size()) lines.push_back(s.substr(start));
    };
    split(INITIAL, want);
    split(text, got);
    // The padding of an in-place rewrite: blank lines, or one comment of blanks.
    auto isPadding = [](const std::string& line) {
        return line.empty() || (line[0] == ';' && line.find_first_not_of(' ', 1) == line.npos);
    };
    while (got.size() > want.size() && isPadding(got.back())) {
        got.pop_back();
        out.padded = true;
    }
    if (text.empty() || text.back() != '\n' || want.size() != got.size()) {
        out.damaged = true;
        return out;
    }
    // Every line in its place, the written keys with a number for a value.
    std::string section;
    std::map<std::pair<std::string, std::string>, long> values;
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i].starts_with('[')) section = want[i].substr(1, want[i].size() - 2);
        size_t eq = want[i].find('=');
        std::string name = eq == std::string::npos ? std::string() : want[i].substr(0, eq);
        bool written = false;
        for (const Key& k : KEYS) written = written || (section == k.section && name == k.key);
        if (!written) {
            out.damaged = out.damaged || got[i] != want[i];
            continue;
        }
        std::string digits = got[i].compare(0, eq + 1, want[i], 0, eq + 1) == 0
                                 ? got[i].substr(eq + 1)
                                 : std::string();
        char* end = nullptr;
        long value = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0') {
            out.damaged = true;
            continue;
        }
        values[{section, name}] = value;
    }
    if (out.damaged) return out;
    // XPosition and Calls name the close that wrote their group; the other keys of the
    // group must be what that close wrote.
    long first = -1;
    for (const auto& [group, naming] : {std::pair<std::string, std::string>{"Window", "XPosition"},
                                        {"Total", "Calls"},
                                        {"Month", "Calls"}}) {
        long n = values[{group, naming}];
        for (const Key& k : KEYS)
            if (group == k.section && values[{group, k.key}] != k.value(static_cast<int>(n))) {
                ++out.halfGroups;
                break;
            }
        if (first >= 0 && n != first) out.mixed = true;
        first = n;
    }
    return out;
}

}   // namespace close_writes
