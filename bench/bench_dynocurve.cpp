// Cost of computing a dyno curve against the number of raw samples (10 Hz, evenly spaced): the
// fit window around each sample holds a handful of samples, so the work should grow in
// proportion to the samples. Google Benchmark fits the growth (the "BigO" line) and reports the
// time per sample; the baseline is one plain pass over the same samples, so the ratio of the
// two says how much a sample costs beyond touching it.
//
// At 100 000 samples one computation allocates several MB afresh; on a virtual machine the first
// touch of those pages can cost more than the sums. To see the computation alone, keep freed
// memory in the heap: MALLOC_MMAP_THRESHOLD_=4294967296 MALLOC_TRIM_THRESHOLD_=4294967296.
#include "store/DynoCurve.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Repeated wide-open pulls from 1600 to 4400 rpm at 200 rpm/s in a 30 km/h per 1000 rpm gear,
// with epoch times in whole milliseconds as the poll loop stamps them.
std::vector<KLDynoRawSample> samples(int n)
{
    std::vector<KLDynoRawSample> out;
    out.reserve(size_t(n));
    const qint64 baseMs = 1'700'000'000'000;
    for (int k = 0; k < n; ++k) {
        const double rpm = 1600 + (k % 140) * 20;
        out.push_back({double(baseMs + qint64(k) * 100) / 1000.0, rpm, 30 * rpm / 1000 / 3.6});
    }
    return out;
}

void BM_DynoCurve(benchmark::State &state)
{
    const auto raw = samples(int(state.range(0)));
    const KLDynoParams params;
    for (auto _ : state) {
        KLDynoCurve::Result result = KLDynoCurve::compute(raw, params);
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
    state.counters["ns/sample"] = benchmark::Counter(double(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_Baseline_OnePass(benchmark::State &state)
{
    const auto raw = samples(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const auto &s : raw)
            sum += s.t + s.rpm + s.speedMs;
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_Baseline_OnePass)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();
BENCHMARK(BM_DynoCurve)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();
BENCHMARK_MAIN();
