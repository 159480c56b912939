// What receiving costs the termios port layer: a peer thread writes 1 MiB into the
// master of a pseudo-terminal in chunks, the layer reads it through the event loop, and a
// consumer drains it with ReadComm, either one byte per call as the program's matcher
// does or in blocks. Reported: bytes per second, and read() calls and notifier
// activations per byte received.
#include <pty.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm.h"
#include "platform/desktop/comm.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t TOTAL = 1 << 20;

struct Line {
    Line() {
        char path[128];
        if (openpty(&master, &slave, path, nullptr, nullptr) != 0) std::abort();
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        config = pattern;
        fs::create_directories(config / "velmora" / "dosdevices");
        fs::create_symlink(path, config / "velmora" / "dosdevices" / "com7");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        id = OpenComm("COM7", 8192, 1024);
        DCB dcb{};
        dcb.Id = static_cast<BYTE>(id);
        dcb.BaudRate = 49664;   // 115200; a pseudo-terminal does not pace by speed anyway
        dcb.ByteSize = 8;
        dcb.fBinary = 1;
        if (id < 0 || SetCommState(&dcb) != 0) std::abort();
    }
    ~Line() {
        CloseComm(id);
        close(master);
        close(slave);
        fs::remove_all(config);
    }
    int master = -1, slave = -1;
    int16_t id = -1;
    fs::path config;
};

void Receive(benchmark::State& state) {
    const size_t chunk = static_cast<size_t>(state.range(0));
    const int16_t readSize = static_cast<int16_t>(state.range(1));
    Line line;
    std::vector<char> data(TOTAL, 'x');
    std::vector<char> sink(static_cast<size_t>(readSize));

    for (auto _ : state) {
        std::thread peer([&] {
            for (size_t done = 0; done < TOTAL;) {
                ssize_t n = write(line.master, data.data() + done, std::min(chunk, TOTAL - done));
                if (n <= 0) std::abort();
                done += static_cast<size_t>(n);
            }
        });
        size_t received = 0;
        while (received < TOTAL) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            int16_t n;
            while ((n = ReadComm(line.id, sink.data(), readSize)) > 0)
                received += static_cast<size_t>(n);
        }
        peer.join();
    }
    const desktop::PortCounters counters = *desktop::Counters(line.id);
    state.SetBytesProcessed(static_cast<int64_t>(counters.bytesRead));
    state.counters["reads/byte"] =
        static_cast<double>(counters.reads) / static_cast<double>(counters.bytesRead);
    state.counters["wakeups/byte"] =
        static_cast<double>(counters.readActivations) / static_cast<double>(counters.bytesRead);
    state.counters["bytes/read"] =
        static_cast<double>(counters.bytesRead) / static_cast<double>(counters.reads);
}

// {peer's chunk, ReadComm size}
BENCHMARK(Receive)
    ->ArgNames({"chunk", "readcomm"})
    ->Args({16, 1})
    ->Args({256, 1})
    ->Args({4096, 1})
    ->Args({4096, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}   // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);   // the port layer's notifiers need its event loop
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
