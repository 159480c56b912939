// Bytes per second that velmora-charset turns into UTF-8, in the pieces it reads (4 KB):
// a BBS's screen (CP437, half of it box drawing and shades) and a Latin-1 text. A
// 115200 bit/s line brings about 11.5 KB a second.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/charset/host_charset.h"

namespace {

std::string Screen(bool upperHalf) {
    std::string piece;
    for (int i = 0; piece.size() < 4096; ++i)
        piece += static_cast<char>(upperHalf && i % 2 ? 0x80 + i % 128 : 'A' + i % 26);
    return piece.substr(0, 4096);
}

void Convert(benchmark::State& state, charset::HostCharset host) {
    const std::string piece = Screen(true);
    std::string out;
    for (auto _ : state) {
        out.clear();
        charset::AppendUtf8(host, piece, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(piece.size()));
}

void BM_Cp437ScreenToUtf8(benchmark::State& state) { Convert(state, charset::HostCharset::Cp437); }
void BM_Latin1TextToUtf8(benchmark::State& state) { Convert(state, charset::HostCharset::Latin1); }

}   // namespace

BENCHMARK(BM_Cp437ScreenToUtf8);
BENCHMARK(BM_Latin1TextToUtf8);
BENCHMARK_MAIN();
