// velmora-probe [--wait MS] [DEVICE...]: finds the modem and writes a session file
// skeleton for it. Progress, one line per device, goes to standard error; the skeletons
// go to standard output. Exit status: 0 when a modem was found, 1 when none was, 2 for a
// usage error; SIGINT, SIGTERM and SIGHUP end it as they would, once every device is
// back as it was found.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/printable.h"
#include "tools/probe/probe.h"
#include "tools/probe/search.h"

namespace {

const char USAGE[] =
    "usage: velmora-probe [--wait MS] [DEVICE...]\n"
    "  DEVICE: a path (/dev/ttyUSB0) or a port name as the dialer takes it (COM3, ttyS0);\n"
    "  without one, the serial devices of this machine are probed.\n"
    "  --wait MS: how long to wait for an answer at each speed (default 500).\n";

}   // namespace

int main(int argc, char** argv) {
    // Standard error or output a pipe whose reader has gone: the writes fail, the probe
    // goes on and puts every device back as it found it; so too when the output is a file
    // past the file-size limit (ulimit -f), where the write fails with EFBIG.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    probe::ProbeOptions options;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--wait") {
            char* end = nullptr;
            long ms = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : -1;
            if (end == nullptr || *end != '\0' || ms < 1 || ms > 60000) {
                std::fputs(USAGE, stderr);
                return 2;
            }
            options.waitMs = static_cast<int>(ms);
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fputs(USAGE, stderr);
            return 2;
        }
        names.push_back(arg);
    }

    std::vector<probe::Device> devices;
    for (const std::string& name : names) devices.push_back(probe::NamedDevice(name));
    if (names.empty()) devices = probe::FindDevices();
    if (devices.empty()) std::fputs("velmora-probe: no serial devices found\n", stderr);

    // Ctrl-C, the terminal's hang-up or a kill would leave every device being probed in
    // the probe's settings, at its speed and without its hang-up on close, and the
    // locks behind: the signal stops the search first. A thread of its own takes it, so
    // it is blocked before the search's threads start, which keep that mask.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    // Every device is probed at once. Its progress line goes to standard error in the
    // order of the list, as soon as it and those before it are known; a modem's session
    // file goes to standard output as soon as that modem is known, so that a modem named
    // after silent ports is reported when it answers, not when the last silent port has
    // had its whole wait at every speed.
    std::mutex written;
    int found = 0;
    probe::Search search(devices, options, [&](size_t index, const probe::Found& f) {
        if (f.status != probe::Found::Status::Modem) return;
        const std::string skeleton = probe::Skeleton(devices.at(index), f);
        std::lock_guard<std::mutex> hold(written);
        if (found++) std::fputs("\n", stdout);
        std::fputs(skeleton.c_str(), stdout);
        std::fflush(stdout);
    });
    std::atomic<bool> reported{false};
    int caught = 0;
    std::thread watcher([&] {
        int signal = 0;
        if (sigwait(&ending, &signal) == 0 && !reported) {
            caught = signal;
            search.Stop();
        }
    });
    for (size_t i = 0; i < search.size(); ++i) {
        const probe::Device& d = search.device(i);
        std::fprintf(stderr, "velmora-probe: %s: ", common::Printable(d.path).c_str());
        std::fflush(stderr);
        probe::Found f = search.Await(i);
        switch (f.status) {
        case probe::Found::Status::Modem:
            std::fprintf(stderr, "modem at %u bit/s\n", f.speed);
            break;
        case probe::Found::Status::Silent:
            std::fprintf(stderr, "no answer at %u to %u bit/s\n", probe::SPEEDS.front(),
                         probe::SPEEDS.back());
            break;
        case probe::Found::Status::Busy:
            std::fprintf(stderr, "busy (%s), skipped\n", common::Printable(f.why).c_str());
            break;
        case probe::Found::Status::InCall:
            std::fprintf(stderr, "in a call (%s), nothing sent\n",
                         common::Printable(f.why).c_str());
            break;
        case probe::Found::Status::Failed:
        case probe::Found::Status::Stopped:
            std::fprintf(stderr, "cannot be probed: %s\n", common::Printable(f.why).c_str());
            break;
        }
    }
    reported = true;
    pthread_kill(watcher.native_handle(), SIGTERM);   // ends its wait, if it still waits
    watcher.join();
    if (caught) {
        std::fflush(nullptr);
        std::signal(caught, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        ::raise(caught);
    }
    // Each modem's session file was written before its result could be awaited.
    return found ? 0 : 1;
}
