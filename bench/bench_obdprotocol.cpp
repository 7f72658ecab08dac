// Cost of turning one adapter answer into an engine speed: payload extraction plus the rpm
// formula, on a single-frame answer and on a three-frame answer (the rpm decoder rejects the
// latter's payload, so that case measures the multi-frame assembly). The answer exchange itself
// takes milliseconds on the adapter; this should stay far below that.
#include "link/ObdProtocol.h"

#include <benchmark/benchmark.h>

namespace {

const QString kSingleFrame = QStringLiteral("7E804410C1AF8AAAAAA\r\r");
const QString kThreeFrames = QStringLiteral("7E8101362F18730334C\r7E82139303630323242\r7E822202020202020AA\r\r");

void runOnce(benchmark::State &state, const QString &answer)
{
    for (auto _ : state) {
        KLObdProtocol::Bytes payload = KLObdProtocol::extractIsoTpPayload(answer);
        std::optional<double> rpm = KLObdProtocol::decodeRpm(answer);
        benchmark::DoNotOptimize(payload);
        benchmark::DoNotOptimize(rpm);
    }
}

void BM_ExtractAndRpm_SingleFrame(benchmark::State &state) { runOnce(state, kSingleFrame); }
void BM_ExtractAndRpm_ThreeFrames(benchmark::State &state) { runOnce(state, kThreeFrames); }

// Baseline in the same run: copying the answer text, the least any decoder has to touch.
void BM_Baseline_CopyAnswer(benchmark::State &state)
{
    for (auto _ : state) {
        QString copy = kSingleFrame;
        copy.detach();
        benchmark::DoNotOptimize(copy);
    }
}

} // namespace

BENCHMARK(BM_Baseline_CopyAnswer);
BENCHMARK(BM_ExtractAndRpm_SingleFrame);
BENCHMARK(BM_ExtractAndRpm_ThreeFrames);

BENCHMARK_MAIN();
