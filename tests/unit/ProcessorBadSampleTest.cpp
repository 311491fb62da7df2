// A single NaN or infinity in the input, as a driver glitch or a broken
// upstream plugin delivers it: the processor takes it as silence, so nothing
// of it stays in the engine, active or bypassed.

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
constexpr int rate = 48000;
constexpr int blockSize = 256;
constexpr int length = 3 * rate / 4;
constexpr int badAt = 20000;

// A note on both channels, different on each.
juce::AudioBuffer<float> noteBuffer()
{
    juce::AudioBuffer<float> buffer(2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        buffer.setSample(0, i, static_cast<float>(0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
        buffer.setSample(1, i, static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 330.0 * t)));
    }
    return buffer;
}

struct RenderSetup
{
    bool bypass;
    int busChannels;
    bool monoSwitch; // in the standalone application
};

// Runs the whole input through a new processor, block by block, in place.
void render(const RenderSetup& setup, juce::AudioBuffer<float>& audio)
{
    std::optional<ScopedStandaloneApp> standalone;
    if (setup.monoSwitch)
        standalone.emplace();

    AfxProcessor processor;
    const auto set = setup.busChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    ASSERT_TRUE(processor.setBusesLayout(layout));
    setPlain(processor, "bp", setup.bypass ? 1.0f : 0.0f);
    processor.monoInput = setup.monoSwitch;
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min(blockSize, length - start);
        juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock(block, midi);
    }
}
} // namespace

// The output with the bad sample is, to the bit, the output with a 0 there:
// finite throughout, and not silenced after it.
TEST(ProcessorBadSample, NonFiniteInputIsTakenAsSilence)
{
    ScopedFpMode fpMode;
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    const RenderSetup setups[] = {
        { false, 2, false }, { true, 2, false }, { false, 1, false }, { false, 2, true }, { true, 1, true },
    };

    for (const auto& setup : setups)
    {
        for (int channel : { 0, 1 })
        {
            for (float bad : badValues)
            {
                SCOPED_TRACE(testing::Message() << "bypass " << setup.bypass << ", bus " << setup.busChannels
                                                << ", mono switch " << setup.monoSwitch << ", channel " << channel
                                                << ", value " << bad);
                auto withBad = noteBuffer();
                withBad.setSample(channel, badAt, bad);
                auto withZero = noteBuffer();
                withZero.setSample(channel, badAt, 0.0f);

                render(setup, withBad);
                render(setup, withZero);

                const int processed = setup.busChannels;
                for (int c = 0; c < processed; ++c)
                {
                    for (int i = 0; i < length; ++i)
                    {
                        ASSERT_TRUE(std::isfinite(withBad.getSample(c, i))) << "channel " << c << ", sample " << i;
                        ASSERT_EQ(withBad.getSample(c, i), withZero.getSample(c, i)) << "channel " << c << ", sample " << i;
                    }
                    // Still sounding long after the bad sample.
                    EXPECT_GT(withBad.getMagnitude(c, length - rate / 10, rate / 10), 0.1f) << "channel " << c;
                }
            }
        }
    }
}

// Bypassed, the output is the input everywhere but at the bad sample, which
// comes out as silence; the crossfade at the start is over by sample 300.
TEST(ProcessorBadSample, BypassedOutputIsTheInputElsewhere)
{
    ScopedFpMode fpMode;
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(bad);
        const auto input = noteBuffer();
        auto audio = input;
        audio.setSample(0, badAt, bad);
        audio.setSample(1, badAt + 1, -bad);
        render({ true, 2, false }, audio);

        for (int c = 0; c < 2; ++c)
        {
            const int at = badAt + c;
            for (int i = 300; i < length; ++i)
            {
                const float expected = i == at ? 0.0f : input.getSample(c, i);
                ASSERT_EQ(audio.getSample(c, i), expected) << "channel " << c << ", sample " << i;
            }
        }
    }
}

// A level that is no number, from whatever path it might come, never reaches
// the engine: the output is to the bit the output of the levels kept as they
// were.
TEST(ProcessorBadSample, ALevelThatIsNoNumberKeepsTheLastOne)
{
    ScopedFpMode fpMode;
    // Two levels set, then, halfway, set to the given normalised value, if any.
    const auto renderWith = [](std::optional<float> laterLevel)
    {
        AfxProcessor processor;
        setPlain(processor, "dry", 30.0f);
        setPlain(processor, "m12", 70.0f);
        processor.setRateAndBufferSizeDetails(rate, blockSize);
        processor.prepareToPlay(rate, blockSize);
        auto audio = noteBuffer();
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            if (start == badAt - badAt % blockSize && laterLevel)
                for (const char* id : { "dry", "m12" })
                    processor.apvts.getParameter(id)->setValueNotifyingHost(*laterLevel);
            juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), 2, start, std::min(blockSize, length - start));
            processor.processBlock(block, midi);
        }
        return audio;
    };

    const auto kept = renderWith(std::numeric_limits<float>::quiet_NaN());
    const auto reference = renderWith(std::nullopt);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            ASSERT_TRUE(std::isfinite(kept.getSample(c, i))) << "channel " << c << ", sample " << i;
            ASSERT_EQ(kept.getSample(c, i), reference.getSample(c, i)) << "channel " << c << ", sample " << i;
        }
}
