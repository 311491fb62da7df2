// The message thread restores states and flips the mono switch while the
// audio thread is inside processBlock. Run under ThreadSanitizer in CI.

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"

using namespace testsupport;

TEST(Threading, StateRestoreAndMonoSwitchWhileAudioRuns)
{
    ScopedStandaloneApp standalone; // the mono switch acts only in the application
    AfxProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 128);
    processor.prepareToPlay(48000.0, 128);

    // Two states that differ in every parameter and field, the random switch included.
    setPlain(processor, "dry", 10.0f);
    setPlain(processor, "lpfCombo", 2.0f);
    processor.monoInput = true;
    processor.editorWidth = 700;
    const auto stateA = stateOf(processor);
    setPlain(processor, "ramdomBtn", 1.0f);
    setPlain(processor, "bp", 1.0f);
    setPlain(processor, "hpfCombo", 1.0f);
    processor.monoInput = false;
    processor.editorWidth = 512;
    const auto stateB = stateOf(processor);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            int n = 0;
            while (! stop.load())
            {
                for (int i = 0; i < 128; ++i, ++n)
                {
                    buffer.setSample(0, i, 0.5f * std::sin(0.01f * static_cast<float>(n)));
                    buffer.setSample(1, i, 0.25f);
                }
                processor.processBlock(buffer, midi);
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite(buffer.getSample(0, i)) || ! std::isfinite(buffer.getSample(1, i)))
                        allFinite = false;
                blocks.fetch_add(1);
            }
        });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int restores = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 50)
    {
        for (int k = 0; k < 20; ++k)
            processor.monoInput = ! processor.monoInput.load();
        restoreFrom(processor, (restores % 2 == 0) ? stateA : stateB);
        ++restores;
        stateOf(processor);
    }
    stop = true;
    audio.join();

    EXPECT_GT(restores, 10);
    EXPECT_GT(blocks.load(), 50);
    EXPECT_TRUE(allFinite.load());
    // The last restore decides the fields.
    const bool lastWasA = (restores - 1) % 2 == 0;
    EXPECT_EQ(processor.monoInput.load(), lastWasA);
    EXPECT_EQ(processor.editorWidth, lastWasA ? 700 : 512);
}
