// velmora-probe on the layout that made it slow: 32 pseudo-terminals that never answer,
// named first, and the modem simulator (examples/modemsim.ini, which answers 150 ms after
// each command) last. Each run starts the probe on the 33 devices and reads what it
// writes: the time from the start to the modem's session file on standard output (the
// modem reported), to its progress line on standard error (which keeps the devices'
// order, so it waits for the silent ports before it), and to the probe's end. Usage:
// probe_bench [RUNS] (default 5; the median and the worst are printed).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/simulated_modem.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Median;
using bench::Ms;
using bench::StartModem;

struct Run {
    double modemMs = -1;   // the modem's session file on standard output
    double lineMs = -1;    // the modem's line on standard error
    double endMs = -1;     // the probe's exit
};

Run ProbeOnce(const std::vector<std::string>& devices, const std::string& modem) {
    int out[2], err[2];
    Run run;
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(err, O_CLOEXEC) != 0) return run;
    const Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(VELMORA_PROBE_TOOL)};
        for (const std::string& d : devices) argv.push_back(const_cast<char*>(d.c_str()));
        argv.push_back(nullptr);
        ::execv(VELMORA_PROBE_TOOL, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    const std::string line = modem + ": modem at";
    std::string said;
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0 && ::poll(ends, 2, -1) > 0) {
        for (pollfd& end : ends) {
            if (end.fd < 0 || end.revents == 0) continue;
            ssize_t n = ::read(end.fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(end.fd);
                end.fd = -1;
                --open;
                continue;
            }
            if (&end == &ends[0]) {
                if (run.modemMs < 0) run.modemMs = Ms(Clock::now() - start);
                continue;
            }
            said.append(buffer, static_cast<size_t>(n));
            if (run.lineMs < 0 && said.find(line) != std::string::npos)
                run.lineMs = Ms(Clock::now() - start);
        }
    }
    ::waitpid(pid, nullptr, 0);
    run.endMs = Ms(Clock::now() - start);
    return run;
}

}   // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char tmpl[] = "/tmp/velmora-probe-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    const fs::path dir = tmpl;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    fs::create_directories(dir / "lock");
    fs::create_directories(dir / "runtime");
    ::setenv("VELMORA_LOCK_DIR", (dir / "lock").c_str(), 1);

    std::vector<int> fds;
    std::vector<std::string> devices;
    for (int i = 0; i < 32; ++i) {
        int master, slave;
        char name[128];
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        fds.push_back(master);
        fds.push_back(slave);
        devices.push_back(name);
    }
    const std::string link = (dir / "modem").string();
    pid_t sim = StartModem(link);
    if (sim < 0) return 1;
    devices.push_back(link);
    char real[4096];
    const std::string modem = ::realpath(link.c_str(), real) ? real : link;

    std::vector<double> modemAt, lineAt, endAt;
    for (int i = 0; i < runs; ++i) {
        Run r = ProbeOnce(devices, modem);
        modemAt.push_back(r.modemMs);
        lineAt.push_back(r.lineMs);
        endAt.push_back(r.endMs);
    }
    std::printf("velmora-probe, 32 silent ports and then one modem (%d runs):\n", runs);
    std::printf("  modem reported after  median %8.1f ms, worst %8.1f ms (goal < 1500 ms)\n",
                Median(modemAt), *std::max_element(modemAt.begin(), modemAt.end()));
    std::printf(
        "  its progress line     median %8.1f ms, worst %8.1f ms (after the ports before it)\n",
        Median(lineAt), *std::max_element(lineAt.begin(), lineAt.end()));
    std::printf("  probe ended after     median %8.1f ms, worst %8.1f ms\n", Median(endAt),
                *std::max_element(endAt.begin(), endAt.end()));
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    for (int fd : fds) ::close(fd);
    fs::remove_all(dir);
    return 0;
}
