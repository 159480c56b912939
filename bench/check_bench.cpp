// velmora-check as a user runs it, a whole process each time, beside a cat of the same
// file: on the examples (the median of many runs, and the ratio to cat's), and on large
// files: a login script of 64 KB and of 1 MiB of [Login] keys (the largest file the tools
// read), one line of nearly 1 MiB as a section name, an unknown key and a value, 1 MiB of
// empty lines, and a file of 10 MB, refused from its size (the time, the peak memory of
// the process, and the finding, cut). Usage: check_bench [VELMORA-CHECK
// [LIMIT-SECONDS]]; another binary can be given to measure an older build, and a run
// that passes the limit (60 s unless given) is stopped and reported as such.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/session_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t g_child = 0;
void StopChild(int) { ::kill(g_child, SIGKILL); }

struct Run {
    double seconds = 0;
    long peakKb = 0;   // the child's largest resident set
    bool stopped = false;
};

// One run of argv with standard output to `out`; stopped with SIGKILL after limit seconds.
Run Start(const std::vector<std::string>& argv, const std::string& out, double limit) {
    auto begin = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    // The limit is kept by a timer, so that the wait itself is a plain blocking one.
    g_child = child;
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(limit);
    timer.it_value.tv_usec =
        static_cast<suseconds_t>((limit - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    Run run;
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {}
    timer = {};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    run.stopped = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    run.peakKb = usage.ru_maxrss;
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string FirstFinding(const std::string& out, const std::string& word) {
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.find(word) == std::string::npos) continue;
        size_t colon = line.find(": ");
        if (colon != std::string::npos) line = line.substr(colon + 2);
        return line.size() > 150 ? line.substr(0, 150) + "..." : line;
    }
    return "(none)";
}

void Report(const char* what, const Run& r, const std::string& finding) {
    if (r.stopped)
        std::printf("%-34s stopped after %.1f s (peak %ld MB so far)\n", what, r.seconds,
                    r.peakKb / 1024);
    else
        std::printf("%-34s %8.3f s  peak %5ld MB\n", what, r.seconds, r.peakKb / 1024);
    if (!finding.empty()) std::printf("%-34s %s\n", "", finding.c_str());
}

}   // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string tool = argc > 1 ? argv[1] : VELMORA_CHECK_TOOL;
    struct sigaction stop {};
    stop.sa_handler = StopChild;
    ::sigaction(SIGALRM, &stop, nullptr);   // no SA_RESTART: the wait ends with EINTR
    const double limit = argc > 2 ? std::atof(argv[2]) : 60;
    std::string pattern = (fs::temp_directory_path() / "velmora-check-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    const std::string out = (dir / "out.txt").string();
    const std::string cat = "/bin/cat";

    std::printf("== the examples: median of 200 runs, process start included\n");
    for (const char* name : {"demo.ini", "pppd.ini", "bbs.ini"}) {
        std::string file = std::string(VELMORA_EXAMPLES_DIR) + "/" + name;
        std::vector<double> checks, cats;
        for (int i = 0; i < 200; ++i) {
            checks.push_back(Start({tool, file}, out, limit).seconds);
            cats.push_back(Start({cat, file}, out, limit).seconds);
        }
        double c = Median(checks), k = Median(cats);
        std::printf("%-12s velmora-check %6.2f ms  cat %6.2f ms  ratio %.2f\n", name, c * 1000,
                    k * 1000, c / k);
    }

    std::printf("== large files\n");
    // Each file is made and let go of before its run: a child's peak memory counts what the
    // benchmark held when it forked.
    auto write = [&](const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string head = "[Comm]\nPort=COM1\n[Modem]\nOK=OK\n";
    for (size_t size : {size_t(64) << 10, LARGEST_SESSION_FILE}) {
        std::string path;
        {
            std::string text = head + "[Login]\n";
            for (int n = 0;; ++n) {
                const std::string step = "Expect" + std::to_string(n) + "=text" +
                                         std::to_string(n) + "\nRespond" + std::to_string(n) +
                                         "=answer\n";
                if (text.size() + step.size() > size) break;
                text += step;
            }
            path = write("login.ini", text);
        }
        std::string what = std::to_string(size >> 10) + " KB of [Login] keys";
        Run r = Start({tool, path}, out, limit);
        Run c = Start({cat, path}, out, limit);
        Report(what.c_str(), r, "");
        std::printf("%-34s %8.3f s  (cat)\n", "", c.seconds);
    }
    struct Probe {
        const char* what;
        std::string before, after;   // the file filled up with `fill` to `size`
        char fill;
        const char* word;
        size_t size = LARGEST_SESSION_FILE;
    };
    const Probe probes[] = {
        {"a 1 MiB section name", head + "[", "]\nKey=1\n", 'x', "section"},
        {"a 1 MiB unknown key", head, "=1\n", 'x', "unknown key"},
        {"a 1 MiB value", head + "[Login]\nExpect0=login:\nRespond0=", "\n", 'x', "characters"},
        {"1 MiB of empty lines", head, "", '\n', "note"},
        {"a 10 MB file", head, "", '\n', "larger than", size_t(10) << 20},
    };
    for (const Probe& p : probes) {
        const size_t fill = p.size - p.before.size() - p.after.size();
        std::string path = write("probe.ini", p.before + std::string(fill, p.fill) + p.after);
        Run r = Start({tool, path}, out, limit);
        Report(p.what, r, r.stopped ? "" : FirstFinding(out, p.word));
    }
    fs::remove_all(dir);
    return 0;
}
