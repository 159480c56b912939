// What a SIGKILL during the status window's close does to the session file, and what the
// close costs. A child makes closes over and over (the position and the statistics, as
// tests/unit/close_writes.h gives them); it is killed after a random pause of up to 3 ms,
// and the file is checked: damaged (a line lost or cut), a group written half by one
// close and half by another, groups of different closes, a temporary file left beside
// the file, and one still there after the next close. Then the mean time of a close
// without kills. Usage: profile_crash_bench [KILLS] (600 by default); with --one-close it
// makes a single close and nothing else, for counting its system calls with strace.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/unit/close_writes.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Leftovers(const fs::path& dir) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        n += entry.path().filename() != "session.ini";
    return n;
}

}   // namespace

int main(int argc, char** argv) {
    std::string pattern = (fs::temp_directory_path() / "velmora-crash-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    const std::string path = (dir / "session.ini").string();
    std::ofstream(path, std::ios::binary) << close_writes::INITIAL;

    if (argc > 1 && std::strcmp(argv[1], "--one-close") == 0) {
        bool ok = close_writes::Close(path.c_str());
        fs::remove_all(dir);
        return ok ? 0 : 1;
    }
    const int kills = argc > 1 ? std::atoi(argv[1]) : 600;

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    int damaged = 0, halfGroups = 0, mixed = 0, leftBehind = 0, leftAfterNext = 0;
    for (int round = 0; round < kills; ++round) {
        int ready[2];
        if (::pipe(ready) != 0) return 1;
        pid_t child = ::fork();
        if (child == 0) {
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < until) close_writes::Close(path.c_str());
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        if (::read(ready[0], &byte, 1) != 1) return 1;
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        close_writes::Outcome outcome = close_writes::Check(ReadText(path));
        damaged += outcome.damaged;
        halfGroups += outcome.halfGroups > 0;
        mixed += outcome.mixed;
        leftBehind += Leftovers(dir) > 0;
        if (outcome.damaged) std::ofstream(path, std::ios::binary) << close_writes::INITIAL;
        close_writes::Close(path.c_str());
        leftAfterNext += Leftovers(dir) > 0;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "session.ini") fs::remove(entry.path());
    }
    std::printf("kills during closes:                   %d\n", kills);
    std::printf("damaged file:                          %d\n", damaged);
    std::printf("a group half written:                  %d\n", halfGroups);
    std::printf("groups of different closes:            %d\n", mixed);
    std::printf("temporary file left by the kill:       %d\n", leftBehind);
    std::printf("temporary file left after next close:  %d\n", leftAfterNext);

    constexpr int CLOSES = 200;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < CLOSES; ++i) close_writes::Close(path.c_str());
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    std::printf("one close, mean of %d:                %.2f ms\n", CLOSES, spent.count() / CLOSES);
    fs::remove_all(dir);
    return 0;
}
