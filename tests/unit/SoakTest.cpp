// Audio runs on its own thread, as under JUCE's player, while the message
// thread changes every parameter, restores states saved by another processor,
// presses the randomizer, flips the mono switch and restarts the engine. The
// output must stay finite and bounded, and each block must be processed well
// inside the time it lasts. The short form is a threading test (it is what
// ThreadSanitizer runs); the long form renders minutes of audio in the normal
// build and prints the worst ratio of processing time to block duration.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "../fuzz/OutputBound.h"
#include "Afx.h"
#include "Processor.h"

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
#else
constexpr bool kInstrumented = false;
#endif

constexpr double kRate = 48000.0;

struct Segment
{
    int blockSize;
    double seconds;
};

struct BlockStats
{
    int blockSize = 0;
    int64_t blocks = 0;
    double worstWallRatio = 0.0;
    double worstCpuRatio = 0.0;
    double cpuRatioSum = 0.0;
    int64_t cpuOverHalf = 0;
    double cpuRatioP999 = 0.0;
    double outputPeak = 0.0;
    int64_t nonFinite = 0;
    int64_t beyondBound = 0;
};

double threadCpuSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1.0e-9;
}

// One second of a plucked low E with its octave and a fifth on the right,
// looped; a fresh pluck every half second keeps the band filters busy.
std::vector<float> makeInput(int channel)
{
    std::vector<float> signal(static_cast<size_t>(kRate));
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = std::exp(-4.0 * std::fmod(t, 0.5));
        const double tone = channel == 0 ? 0.6 * std::sin(twoPi * 82.41 * t) + 0.3 * std::sin(twoPi * 164.81 * t)
                                         : 0.5 * std::sin(twoPi * 123.47 * t) + 0.4 * std::sin(twoPi * 329.63 * t);
        signal[i] = static_cast<float>(envelope * tone);
    }
    return signal;
}

// States written by a second processor instance, as the shell's "Load a saved
// state..." and its settings file hand them over.
std::vector<juce::MemoryBlock> makeStatePool()
{
    std::vector<juce::MemoryBlock> pool;
    AfxProcessor other;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
    {
        for (auto* parameter : other.getParameters())
            parameter->setValueNotifyingHost(unit(rng));
        other.monoInput.store((i & 1) != 0);
        other.presetName = "Soak " + juce::String(i);
        other.editorWidth = 400 + 20 * i;
        pool.emplace_back();
        other.getStateInformation(pool.back());
    }
    return pool;
}

class Storm
{
public:
    explicit Storm(AfxProcessor& p) : processor(p), pool(makeStatePool()) {}

    // One change as the message thread makes it; returns the number of restarts.
    int step()
    {
        auto& parameters = processor.getParameters();
        switch (rng() % 16)
        {
            case 0:
            case 1:
            {
                const auto& state = pool[rng() % pool.size()];
                processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                break;
            }
            case 2:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation(saved);
                break;
            }
            case 3:
                processor.manager.filteredControls.randomizeKnobs();
                break;
            case 4:
                processor.monoInput.store(! processor.monoInput.load());
                break;
            case 5:
                // A device restart: JUCE's player prepares under the callback lock.
                if (rng() % 64 == 0)
                {
                    const juce::ScopedLock lock(processor.getCallbackLock());
                    processor.prepareToPlay(kRate, processor.getBlockSize());
                    return 1;
                }
                break;
            default:
                parameters[static_cast<int>(rng() % static_cast<unsigned>(parameters.size()))]->setValueNotifyingHost(unit(rng));
                break;
        }
        if (rng() % 4 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
        return 0;
    }

private:
    AfxProcessor& processor;
    std::vector<juce::MemoryBlock> pool;
    std::mt19937 rng { 1234 };
    std::uniform_real_distribution<float> unit { 0.0f, 1.0f };
};

struct SoakResult
{
    std::vector<BlockStats> stats;
    int64_t stormSteps = 0;
    int restarts = 0;
};

SoakResult runSoak(AfxProcessor& processor, const std::vector<Segment>& segments)
{
    const auto left = makeInput(0);
    const auto right = makeInput(1);
    double inputPeak = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        inputPeak = std::max({ inputPeak, std::abs(static_cast<double>(left[i])), std::abs(static_cast<double>(right[i])) });
    const double bound = kMaxOutputGain * inputPeak;

    SoakResult result;
    result.stats.resize(segments.size());
    Storm storm(processor);

    std::atomic<int> segmentToRun { -1 };
    std::atomic<int> segmentsDone { 0 };

    std::thread audio(
        [&]
        {
            juce::MidiBuffer midi;
            size_t readPos = 0;
            for (size_t s = 0; s < segments.size(); ++s)
            {
                while (segmentToRun.load() != static_cast<int>(s))
                    std::this_thread::yield();

                const int blockSize = segments[s].blockSize;
                const double budget = blockSize / kRate;
                auto& st = result.stats[s];
                st.blockSize = blockSize;
                juce::AudioBuffer<float> buffer(2, blockSize);
                const auto totalBlocks = static_cast<int64_t>(segments[s].seconds * kRate / blockSize);
                std::vector<double> cpuRatios;
                cpuRatios.reserve(static_cast<size_t>(totalBlocks));

                for (int64_t b = 0; b < totalBlocks; ++b)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        buffer.setSample(0, i, left[readPos]);
                        buffer.setSample(1, i, right[readPos]);
                        readPos = (readPos + 1) % left.size();
                    }

                    double wall = 0.0;
                    double cpu = 0.0;
                    {
                        const juce::ScopedLock lock(processor.getCallbackLock());
                        const auto wall0 = std::chrono::steady_clock::now();
                        const double cpu0 = threadCpuSeconds();
                        processor.processBlock(buffer, midi);
                        cpu = threadCpuSeconds() - cpu0;
                        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
                    }

                    ++st.blocks;
                    st.worstWallRatio = std::max(st.worstWallRatio, wall / budget);
                    st.worstCpuRatio = std::max(st.worstCpuRatio, cpu / budget);
                    st.cpuRatioSum += cpu / budget;
                    cpuRatios.push_back(cpu / budget);
                    if (cpu / budget > 0.5)
                        ++st.cpuOverHalf;

                    for (int c = 0; c < 2; ++c)
                    {
                        const float* out = buffer.getReadPointer(c);
                        for (int i = 0; i < blockSize; ++i)
                        {
                            const float y = out[i];
                            if (! std::isfinite(y))
                                ++st.nonFinite;
                            else if (std::abs(y) > bound)
                                ++st.beyondBound;
                            else
                                st.outputPeak = std::max(st.outputPeak, static_cast<double>(std::abs(y)));
                        }
                    }
                }
                if (! cpuRatios.empty())
                {
                    const auto rank = cpuRatios.begin() + static_cast<std::ptrdiff_t>(cpuRatios.size() * 999 / 1000);
                    std::nth_element(cpuRatios.begin(), rank, cpuRatios.end());
                    st.cpuRatioP999 = *rank;
                }
                segmentsDone.store(static_cast<int>(s) + 1);
            }
        });

    for (size_t s = 0; s < segments.size(); ++s)
    {
        {
            const juce::ScopedLock lock(processor.getCallbackLock());
            processor.setRateAndBufferSizeDetails(kRate, segments[s].blockSize);
            processor.prepareToPlay(kRate, segments[s].blockSize);
        }
        segmentToRun.store(static_cast<int>(s));
        while (segmentsDone.load() <= static_cast<int>(s))
        {
            result.restarts += storm.step();
            ++result.stormSteps;
        }
    }
    audio.join();
    return result;
}

void printStats(const char* title, const SoakResult& result)
{
    std::printf("%s: %lld message-thread changes, %d extra restarts\n", title,
                static_cast<long long>(result.stormSteps), result.restarts);
    std::printf("  block  blocks    worst wall/budget  worst cpu/budget  99.9%% cpu/budget  mean cpu/budget  blocks cpu>0.5  output peak\n");
    double worstWall = 0.0;
    double worstCpu = 0.0;
    for (const auto& st : result.stats)
    {
        std::printf("  %5d  %8lld  %17.4f  %16.4f  %16.4f  %15.4f  %14lld  %11.4f\n", st.blockSize,
                    static_cast<long long>(st.blocks), st.worstWallRatio, st.worstCpuRatio, st.cpuRatioP999,
                    st.blocks > 0 ? st.cpuRatioSum / static_cast<double>(st.blocks) : 0.0,
                    static_cast<long long>(st.cpuOverHalf), st.outputPeak);
        worstWall = std::max(worstWall, st.worstWallRatio);
        worstCpu = std::max(worstCpu, st.worstCpuRatio);
    }
    std::printf("  worst ratio of processing time to block duration: %.4f (thread CPU time), %.4f (wall clock)\n",
                worstCpu, worstWall);
    std::fflush(stdout);
}

void expectSaneOutput(const SoakResult& result)
{
    for (const auto& st : result.stats)
    {
        EXPECT_GT(st.blocks, 0) << "block size " << st.blockSize;
        EXPECT_EQ(st.nonFinite, 0) << "block size " << st.blockSize;
        EXPECT_EQ(st.beyondBound, 0) << "block size " << st.blockSize;
    }
    EXPECT_GT(result.stormSteps, 100);
}

// After the storm the processor must still be whole: one restart runs its
// fade to the end and clears its request, and bypass gives the input back to
// the bit.
void expectRecovers(AfxProcessor& processor)
{
    constexpr int blockSize = 64;
    processor.setRateAndBufferSizeDetails(kRate, blockSize);
    processor.prepareToPlay(kRate, blockSize);
    processor.getParameters()[0]->setValueNotifyingHost(1.0f); // "bp"
    ASSERT_EQ(processor.getParameters()[0]->getName(64), Afx::Params::boolBpScreenName);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
    bool exact = true;
    for (int block = 0; block < 100; ++block)
    {
        juce::AudioBuffer<float> input(2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample(c, i, sample(rng));
        buffer.makeCopyOf(input);
        processor.processBlock(buffer, midi);
        // Past the smoothing of "bp" (133 samples) and the 1001-sample ramp.
        if (block * blockSize >= 1200)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    exact = exact && buffer.getSample(c, i) == input.getSample(c, i);
    }
    EXPECT_TRUE(exact) << "bypassed output differs from the input";
    EXPECT_EQ(processor.manager.restartFader.restartRequest.load(), 0);
    EXPECT_EQ(processor.manager.restartFader.restartState.load(), RestartFader::steady);
}
} // namespace

TEST(Threading, RenderingSurvivesParameterAndStateStorm)
{
    AfxProcessor processor;
    const std::vector<Segment> segments { { 1, 0.5 }, { 7, 0.5 }, { 64, 1.0 }, { 511, 1.0 }, { 4096, 2.0 } };
    const auto result = runSoak(processor, segments);
    printStats("short soak", result);
    expectSaneOutput(result);
    expectRecovers(processor);
}

TEST(Soak, MinutesOfAudioAtEveryBlockSizeStayInBudget)
{
    // Four minutes of audio; a sanitizer build renders a twentieth of it and
    // does not judge time.
    const double scale = kInstrumented ? 0.05 : 1.0;
    std::vector<Segment> segments { { 1, 20 },   { 2, 20 },   { 3, 20 },    { 7, 25 },   { 64, 30 },
                                    { 256, 30 }, { 511, 30 }, { 1024, 30 }, { 4096, 35 } };
    for (auto& segment : segments)
        segment.seconds *= scale;

    AfxProcessor processor;
    const auto result = runSoak(processor, segments);
    printStats("soak", result);
    expectSaneOutput(result);
    expectRecovers(processor);

    if (kInstrumented)
        return;

    for (const auto& st : result.stats)
    {
        // The processor's own time, not the scheduler's; and no single worst
        // block, which on a shared machine measures the machine (a virtual
        // CPU taken away mid-block still counts as the thread's time). The
        // structural worst block is timed on its own below.
        const double mean = st.cpuRatioSum / static_cast<double>(st.blocks);
        EXPECT_LT(mean, 0.25) << "block size " << st.blockSize;
        if (st.blockSize >= 64)
        {
            EXPECT_LT(st.cpuRatioP999, 0.5) << "block size " << st.blockSize;
        }
    }
}

// The costliest block the engine ever has is the one in which a restart fade
// reaches its bottom and the filter bank is rebuilt on the audio thread. Its
// time, the least of several tries so that the machine's noise drops out,
// must fit well inside the block at every block size.
TEST(Soak, RebuildBlockFitsItsBudget)
{
    if (kInstrumented)
        GTEST_SKIP() << "timing means nothing under a sanitizer";

    std::printf("  block  rebuild block time (us)  ratio to block duration\n");
    for (const int blockSize : { 1, 2, 3, 7, 16, 32, 64, 256, 511, 1024, 4096 })
    {
        AfxProcessor processor;
        processor.setRateAndBufferSizeDetails(kRate, blockSize);
        processor.prepareToPlay(kRate, blockSize);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto left = makeInput(0);
        size_t readPos = 0;
        const auto render = [&]
        {
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample(0, i, left[readPos]);
                buffer.setSample(1, i, left[readPos]);
                readPos = (readPos + 1) % left.size();
            }
            const auto t0 = std::chrono::steady_clock::now();
            processor.processBlock(buffer, midi);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };

        double best = 1.0e9;
        int rebuilds = 0;
        for (int attempt = 0; attempt < 15; ++attempt)
        {
            // Settle, then restart as a device does, and find the block in
            // which the fade-out ends and the bank is rebuilt.
            for (int n = 0; n < 4000; n += blockSize)
                render();
            ASSERT_EQ(processor.manager.restartFader.restartState.load(), RestartFader::steady);
            processor.prepareToPlay(kRate, blockSize);
            for (int n = 0; n < 4000; n += blockSize)
            {
                const int before = processor.manager.restartFader.restartState.load();
                const double seconds = render();
                const int after = processor.manager.restartFader.restartState.load();
                if ((before == RestartFader::steady || before == RestartFader::fadingOut) && after != RestartFader::fadingOut)
                {
                    best = std::min(best, seconds);
                    ++rebuilds;
                    break;
                }
            }
        }
        ASSERT_EQ(rebuilds, 15) << "block size " << blockSize;

        const double ratio = best / (blockSize / kRate);
        std::printf("  %5d  %23.2f  %23.4f\n", blockSize, best * 1.0e6, ratio);
        // A block of one frame lasts 21 us, hardly more than the rebuild
        // itself: there it must fit, elsewhere take under half the block.
        EXPECT_LT(ratio, blockSize == 1 ? 1.0 : 0.5) << "block size " << blockSize;
    }
    std::fflush(stdout);
}
