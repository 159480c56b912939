// What the benchmarks of the port searches share: the modem simulator started on a
// pseudo-terminal (examples/modemsim.ini, which answers 150 ms after each command), and
// the figures' arithmetic. The including target defines VELMORA_MODEMSIM_TOOL and
// VELMORA_EXAMPLES_DIR.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The simulator on a pseudo-terminal linked at `link`; its pid once it says it is ready.
inline pid_t StartModem(const std::string& link) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ready[1], STDOUT_FILENO);
        ::close(ready[0]);
        ::execl(VELMORA_MODEMSIM_TOOL, VELMORA_MODEMSIM_TOOL, "--config",
                VELMORA_EXAMPLES_DIR "/modemsim.ini", "--link", link.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(ready[1]);
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') {}
    ::close(ready[0]);
    return pid;
}

}   // namespace bench
