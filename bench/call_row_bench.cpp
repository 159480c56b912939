// A standing call's tick in the directory: once a second the dialer offers the call's
// seconds, and the running row's text is made anew and set in the table, behind the sort
// proxy the window sorts by the last run. Timed for a table of 20, 1,000 and 10,000 rows,
// so that a tick is seen to cost the same whatever the number of sessions (no re-sort or
// re-read of the other rows).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStringList>

#include "tools/directory/call_row.h"
#include "tools/directory/session_list_model.h"

namespace {

void StandingCallTick(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    SessionListModel model;
    QStringList paths;
    for (int i = 0; i < rows; ++i)
        paths << QStringLiteral("/home/user/sessions/host-%1.ini").arg(i);
    model.Add(paths);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    proxy.setDynamicSortFilter(true);
    proxy.sort(SessionListModel::LAST_RUN, Qt::DescendingOrder);
    const QString running = paths.at(rows / 2);
    DialerCall::State call;
    call.state = QStringLiteral("programs");
    call.lastWords = QStringLiteral("Welcome to Test BBS");
    for (auto _ : state) {
        ++call.callSeconds;
        model.SetOutcome(running, RunningOutcome(CallText(call)));
    }
    benchmark::DoNotOptimize(proxy.rowCount());
}
BENCHMARK(StandingCallTick)->Arg(20)->Arg(1000)->Arg(10000);

}   // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
