// What the close after the hand-over pays to learn whether any program has the call's
// device open: UsersOf reads every process's descriptors in /proc (and, for a
// pseudo-terminal, looks for the holder of its master). Run on the machine's own /proc,
// with a pseudo-terminal of the bench's own that nobody else has open, and again with
// `extra` processes of its own holding it (their names are read too). Reported: the time
// of one look, and the processes /proc listed.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/port_holders.h"

namespace fs = std::filesystem;

namespace {

double Processes() {
    double n = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) ++n;
    }
    return n;
}

void UsersOfALine(benchmark::State& state) {
    int master = -1, slave = -1;
    char path[128];
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) std::abort();
    std::vector<pid_t> holders;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const pid_t child = fork();
        if (child == 0) {
            close(master);   // not the line's far end: a user of it
            pause();         // holds the inherited slave until killed
            _exit(0);
        }
        holders.push_back(child);
    }
    size_t found = 0;
    for (auto _ : state) found = common::UsersOf("/proc", path).size();
    state.counters["processes"] = Processes();
    state.counters["users"] = static_cast<double>(found);
    for (pid_t child : holders) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(master);
    close(slave);
}
BENCHMARK(UsersOfALine)->ArgName("extra")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
