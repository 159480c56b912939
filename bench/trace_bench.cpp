// The cost of a trace line to the caller, the dialogue's one thread, when the trace file
// is a FIFO that is full and never read: its writer thread is stuck in write() from the
// start, so the lines fill the bounded buffer and are then lost. Both stages are cheap
// and neither waits; the "sent" case includes the escaping of a 20-byte command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/common/trace_log.h"

namespace {

void OpenStuckTrace() {
    static bool done = false;
    if (done) return;
    done = true;
    char dir[] = "/tmp/velmora-trace-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    std::string fifo = std::string(dir) + "/fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0) std::abort();
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);   // kept open, never read
    int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {}
    close(filler);
    common::OpenTrace(fifo.c_str(), nullptr);
    unlink(fifo.c_str());
    rmdir(dir);
    (void)reader;
}

void BM_TraceSentIntoStuckFifo(benchmark::State& state) {
    OpenStuckTrace();
    for (auto _ : state) common::TraceSent("ATDT555-1234;ATM1\r\n");
}
BENCHMARK(BM_TraceSentIntoStuckFifo)->Iterations(200000);

void BM_TraceFieldUnchanged(benchmark::State& state) {
    OpenStuckTrace();
    for (auto _ : state) common::TraceField(1, "Dialing...");
}
BENCHMARK(BM_TraceFieldUnchanged)->Iterations(200000);

}   // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The writer is stuck for good: the exit waits its bound for it, then goes.
    return 0;
}
