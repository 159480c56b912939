// Bytes per second through the response matcher with all five dial slots loaded, on the
// simulated line (the port layer's own cost is measured by comm_bench).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/sim/sim.h"
#include "serial/line.h"
#include "serial/port.h"
#include "session/session.h"

namespace {

class Silent : public sim::Peer {
public:
    void Received(int64_t, std::string_view) override {}
    std::string TakeOutput(int64_t) override { return {}; }
    int64_t NextEventMs() const override { return INT64_MAX; }
};

// hostLines: after the connection, where the matcher also keeps the host's last lines
// for the hand-over (a BBS's screens are long lines full of colour sequences).
void MatchFiveSlots(benchmark::State& state, bool hostLines) {
    sim::Reset();
    Port = {};
    Line = {};
    if (hostLines) {
        KeepHostLines();
        HideInHostLines("hunter22");
    }
    sim::AddPort("COM1", std::make_shared<Silent>());
    char path[] = "/tmp/velmora-bench-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    if (!CheckSessionFile(path) || !SetupPort()) {
        state.SkipWithError("no port");
        return;
    }
    const char* slots[] = {"BUSY", "NO DIAL TONE", "NO CARRIER", "ERROR", "CONNECT"};
    const auto count = static_cast<int16_t>(std::size(slots));
    static_assert(std::size(slots) <= RESPONSE_SLOTS);
    for (int16_t i = 0; i < count; ++i) std::strcpy(Line.ResponseSlots[i], slots[i]);
    // Modem chatter that comes close to every text without completing one.
    std::string chunk;
    while (chunk.size() < 8000)
        chunk += hostLines ? "\x1b[1;33mBUS NO DIAL TON \x1b[0mNO CARRIE ERRO CONNEC RING "
                           : "\r\nBUS NO DIAL TON NO CARRIE ERRO CONNEC RING\r\n";
    for (auto _ : state) {
        sim::Arrive("COM1", chunk);
        benchmark::DoNotOptimize(MatchResponses(count));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(chunk.size()));
    ClosePort();
    std::remove(path);
}
void BM_MatchResponsesFiveSlots(benchmark::State& state) { MatchFiveSlots(state, false); }
BENCHMARK(BM_MatchResponsesFiveSlots);

void BM_MatchResponsesKeepingHostLines(benchmark::State& state) { MatchFiveSlots(state, true); }
BENCHMARK(BM_MatchResponsesKeepingHostLines);

}   // namespace

BENCHMARK_MAIN();
