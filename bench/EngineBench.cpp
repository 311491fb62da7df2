// Cost of the octave engine: one stereo frame of Manager::doAlgo at 48 kHz
// with the dry signal and all four voices on (every level at 50, past the
// restart fade), for each lane width; and whole blocks through processBlock.
// The time column is nanoseconds per frame for BM_DoAlgo (channels:2 is the
// stereo figure; channels:1 runs the bank on the left channel only).
// On a shared machine the cores differ a lot: pin the run to a quiet one
// (taskset -c N) and take the median of repetitions.

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Processor.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A second of a plucked-string-like stereo signal with some noise.
std::vector<AudioSample<double, 2>> makeInput()
{
    std::vector<AudioSample<double, 2>> frames((size_t) rate);
    juce::Random random(1);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const double t = (double) i / rate;
        const double decay = std::exp(-3.0 * std::fmod(t, 0.5));
        const double left = decay * (0.5 * std::sin(2.0 * M_PI * 110.0 * t) + 0.25 * std::sin(2.0 * M_PI * 330.7 * t));
        const double right = decay * (0.5 * std::sin(2.0 * M_PI * 146.8 * t) + 0.2 * std::sin(2.0 * M_PI * 587.3 * t));
        frames[i].channels[0] = (float) (left + 0.01 * (random.nextDouble() - 0.5));
        frames[i].channels[1] = (float) (right + 0.01 * (random.nextDouble() - 0.5));
    }
    return frames;
}

std::unique_ptr<AfxProcessor> makeRunningProcessor(uint64_t lanes, const std::vector<AudioSample<double, 2>>& input)
{
    auto processor = std::make_unique<AfxProcessor>();
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);
    processor->manager.algo.simdStep = lanes;

    // Levels at their default 50; run past the restart fade and the smoothing.
    auto& manager = processor->manager;
    manager.filteredControls.updateTargets();
    for (int i = 0; i < 8000; ++i)
    {
        auto frame = input[(size_t) i];
        manager.doAlgo(frame, 2);
    }
    return processor;
}

bool lanesUnavailable(benchmark::State& state, uint64_t lanes)
{
    if (lanes == 4 && ! Algorythm<double, 2>::wideLanesAvailable())
    {
        state.SkipWithError("this processor has no AVX2");
        return true;
    }
    return false;
}

void BM_DoAlgo(benchmark::State& state)
{
    const auto lanes = (uint64_t) state.range(0);
    const int channels = (int) state.range(1);
    if (lanesUnavailable(state, lanes))
        return;

    const auto input = makeInput();
    auto processor = makeRunningProcessor(lanes, input);
    auto& manager = processor->manager;

    size_t i = 0;
    for (auto _ : state)
    {
        auto frame = input[i];
        auto out = manager.doAlgo(frame, channels);
        benchmark::DoNotOptimize(out);
        if (++i == input.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    // How many times faster than real time one core runs the engine.
    state.counters["realtime_x"] = benchmark::Counter((double) state.iterations() / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoAlgo)->ArgNames({ "lanes", "channels" })->Args({ 2, 2 })->Args({ 4, 2 })->Args({ 2, 1 })->Args({ 4, 1 });

void BM_ProcessBlock(benchmark::State& state)
{
    const auto lanes = (uint64_t) state.range(0);
    if (lanesUnavailable(state, lanes))
        return;

    const auto input = makeInput();
    auto processor = makeRunningProcessor(lanes, input);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    size_t pos = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < blockSize; ++i, pos = (pos + 1) % input.size())
        {
            buffer.setSample(0, i, (float) input[pos].channels[0]);
            buffer.setSample(1, i, (float) input[pos].channels[1]);
        }
        state.ResumeTiming();
        processor->processBlock(buffer, midi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["realtime_x"] =
        benchmark::Counter((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessBlock)->ArgName("lanes")->Arg(2)->Arg(4);
} // namespace
