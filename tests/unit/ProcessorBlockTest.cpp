// processBlock and prepareToPlay: what reaches the engine, what is written
// back, and what is left alone.

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "ReferenceEngine.h"

using namespace testsupport;

namespace
{
// Lets a test give the processor layouts that it would refuse itself, such as
// a main output bus with no channels.
class AnyLayoutProcessor : public AfxProcessor
{
public:
    // Accepting every layout lets setBusesLayout succeed where AfxProcessor would refuse, so a
    // test can reach a disabled output bus.
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
};

// One input and one output bus; because the ASSERT sits in a void helper, a refused layout ends
// only this helper, and the calling test goes on with the old layout.
void setLayout(AfxProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    ASSERT_TRUE(processor.setBusesLayout(layout));
}

// Each channel gets its own sine, with frequency scaled by channel index and an offset of -0.1 per
// channel, so channels never match; i + 1 keeps sample 0 off zero, e.g. channel 0 starts at 0.8 *
// sin(0.05), about 0.04.
juce::AudioBuffer<float> patternBuffer(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, 0.8f * std::sin(0.05f * static_cast<float>(i + 1) * static_cast<float>(c + 1)) - 0.1f * c);
    return buffer;
}

// Exact float comparison over a's length; b must have at least as many samples, and both must have
// the channel.
bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample(channel, i) != b.getSample(channel, i))
            return false;
    return true;
}

// Slot targets in the order of filteredControls.slots, which the empty-block test gives as bp,
// dry, m24, m12, p12, p24.
std::vector<float> targetsOf(AfxProcessor& processor)
{
    std::vector<float> targets;
    for (const auto& slot : processor.manager.filteredControls.slots)
        targets.push_back(slot.target);
    return targets;
}

// The floating-point mode is held for the whole test, and the one empty MIDI buffer is passed to
// every processBlock.
class ProcessorBlock : public ::testing::Test
{
protected:
    ScopedFpMode fpMode;
    juce::MidiBuffer midi;
};
} // namespace

// Before any preparation the engine gives back exactly what it was given, so
// the output shows the frame that processBlock built.
TEST_F(ProcessorBlock, MonoSwitchMixesOnlyInTheStandaloneApp)
{
    struct Case
    {
        const char* what;
        bool standalone, monoOn;
        int busChannels;
        float left, right;
        float expectLeft, expectRight; // expectRight for a mono bus: the untouched second buffer channel
    };
    // Stereo with the switch on averages both sides: (0.5 + 0.25) / 2 = 0.375; a mono bus halves
    // its one channel, 0.5 to 0.25, and leaves 0.7 beyond the bus; in the plugin, and with the
    // switch off, the input passes as it is.
    const Case cases[] = {
        { "standalone stereo, switch on", true, true, 2, 0.5f, 0.25f, 0.375f, 0.375f },
        { "standalone stereo, switch off", true, false, 2, 0.5f, 0.25f, 0.5f, 0.25f },
        { "plugin stereo, switch on", false, true, 2, 0.5f, 0.25f, 0.5f, 0.25f },
        { "standalone mono bus, switch on halves", true, true, 1, 0.5f, 0.7f, 0.25f, 0.7f },
        { "standalone mono bus, switch off", true, false, 1, 0.5f, 0.7f, 0.5f, 0.7f },
        { "plugin mono bus, switch on", false, true, 1, 0.5f, 0.7f, 0.5f, 0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Held in an optional so only standalone cases create the app, which goes when the
        // iteration ends; the check after the loop relies on that.
        std::optional<ScopedStandaloneApp> standalone;
        if (c.standalone)
            standalone.emplace();
        ASSERT_EQ(juce::JUCEApplicationBase::isStandaloneApp(), c.standalone);

        AfxProcessor processor;
        const auto set = c.busChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        setLayout(processor, set, set);
        processor.monoInput = c.monoOn;

        // Three constant samples per channel, so every sample must equal the expected value.
        juce::AudioBuffer<float> buffer(2, 3);
        for (int i = 0; i < 3; ++i)
        {
            buffer.setSample(0, i, c.left);
            buffer.setSample(1, i, c.right);
        }
        processor.processBlock(buffer, midi);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(buffer.getSample(0, i), c.expectLeft) << i;
            EXPECT_EQ(buffer.getSample(1, i), c.expectRight) << i;
        }
    }
    EXPECT_FALSE(juce::JUCEApplicationBase::isStandaloneApp());
}

// Compared with the literal model of the engine, to the bit, on stereo and
// one-channel buses, in blocks of uneven sizes through the whole fade-in.
TEST_F(ProcessorBlock, PreparedBlocksFollowTheEngineModel)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels);
        AfxProcessor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        setLayout(processor, set, set);
        setPlain(processor, "dry", 80.0f);
        setPlain(processor, "p12", 30.0f);
        // The rate is set before prepareToPlay because prepare reads the current rate, not its
        // argument.
        processor.setRateAndBufferSizeDetails(44100.0, 256);
        processor.prepareToPlay(44100.0, 256);

        // The model gets the processor's own targets and rate, and carries its state across blocks
        // just as the processor does.
        ReferenceEngine model;
        model.setTargets(targetsFor(processor));
        model.prepare(44100.0);

        // Sizes below, at and above the prepared 256, up to 3000, so the fade-in crosses block
        // boundaries of every kind.
        for (int block : { 1, 255, 256, 700, 1024, 3000 })
        {
            // A second channel in the buffer even for the one-channel bus:
            // it lies beyond the bus and must come back untouched.
            auto buffer = patternBuffer(2, block);
            const auto input = buffer;
            processor.processBlock(buffer, midi);
            for (int i = 0; i < block; ++i)
            {
                // For the one-channel bus the model's right input is 0, and only its left output
                // is compared.
                const double right = channels == 2 ? input.getSample(1, i) : 0.0;
                const auto expected = model.process({ input.getSample(0, i), right }, channels);
                ASSERT_EQ(buffer.getSample(0, i), static_cast<float>(expected[0])) << "block " << block << " sample " << i;
                ASSERT_EQ(buffer.getSample(1, i), channels == 2 ? static_cast<float>(expected[1]) : input.getSample(1, i))
                    << "block " << block << " sample " << i;
            }
        }
        // After all blocks the fader's restartState is 1, the value the disabled-bus and
        // empty-block tests also expect.
        EXPECT_EQ(processor.manager.restartFader.restartState.load(), 1);
    }
}

TEST_F(ProcessorBlock, OutputBusWithoutChannelsLeavesBufferAndTargetsAlone)
{
    AnyLayoutProcessor processor;
    setLayout(processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled());
    ASSERT_EQ(processor.getMainBusNumOutputChannels(), 0);
    processor.setRateAndBufferSizeDetails(48000.0, 64);
    processor.prepareToPlay(48000.0, 64);
    // Set after prepare and before the targets are read, so equal targets afterwards show that
    // processBlock did not take these values into the slots.
    setPlain(processor, "dry", 25.0f);
    setPlain(processor, "bp", 1.0f);

    const auto targetsBefore = targetsOf(processor);
    auto buffer = patternBuffer(2, 64);
    const auto input = buffer;
    processor.processBlock(buffer, midi);

    EXPECT_TRUE(sameSamples(buffer, input, 0));
    EXPECT_TRUE(sameSamples(buffer, input, 1));
    EXPECT_EQ(targetsOf(processor), targetsBefore);
    EXPECT_EQ(processor.manager.restartFader.restartState.load(), 1);
    // With no output channels the wet ramp never moves off 0.
    EXPECT_EQ(processor.manager.wetRamp, 0.0f);
}

TEST_F(ProcessorBlock, EmptyBlockOnlyUpdatesTargets)
{
    AfxProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 64);
    processor.prepareToPlay(48000.0, 64);
    // Defaults after prepare: bp at 0, every other slot at 0.5.
    EXPECT_EQ(targetsOf(processor), (std::vector<float> { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }));

    setPlain(processor, "bp", 1.0f);
    setPlain(processor, "dry", 25.0f);
    setPlain(processor, "m24", 10.0f);
    setPlain(processor, "m12", 20.0f);
    setPlain(processor, "p12", 30.0f);
    setPlain(processor, "p24", 100.0f);

    // A zero-sample buffer: targets take the plain values over 100 (dry 25 gives 0.25, p24 100
    // gives 1.0, bp 1 gives 1.0), but nothing is smoothed.
    juce::AudioBuffer<float> buffer(2, 0);
    processor.processBlock(buffer, midi);

    // Slot order: bp, dry, m24, m12, p12, p24.
    EXPECT_EQ(targetsOf(processor), (std::vector<float> { 1.0f, 0.25f, 0.1f, 0.2f, 0.3f, 1.0f }));
    const auto& manager = processor.manager;
    // No samples ran, so no slot's current value stepped toward its target.
    for (const auto& slot : manager.filteredControls.slots)
        EXPECT_EQ(slot.current, 0.0f);
    EXPECT_EQ(manager.wetRamp, 0.0f);
    EXPECT_EQ(manager.restartFader.restartState.load(), 1);
    // The restart request is still pending, as prepareToPlay left it, and the fade level stays at
    // 0.
    EXPECT_EQ(manager.restartFader.restartRequest.load(), 1);
    EXPECT_EQ(manager.restartFader.fadeLevel, 0.0f);
}

TEST_F(ProcessorBlock, ChannelsBeyondTheSecondAndMidiAreUntouched)
{
    AfxProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);

    // Events on two MIDI channels at positions 3 and 100; the processor takes no MIDI, so they
    // must come back unchanged.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 100), 100);
    const auto midiBefore = midi;

    // Four rounds, so blocks after the first, with engine state carried over, must also leave
    // channels 2 to 4 alone.
    for (int round = 0; round < 4; ++round)
    {
        auto buffer = patternBuffer(5, 512);
        const auto input = buffer;
        processor.processBlock(buffer, midi);
        for (int c = 2; c < 5; ++c)
            EXPECT_TRUE(sameSamples(buffer, input, c)) << "channel " << c;
        // The first two channels are the engine's: after the first sample
        // the fade-in has begun, so they differ from the input.
        EXPECT_FALSE(sameSamples(buffer, input, 0));
    }

    // Compared event by event: position, length and every byte.
    ASSERT_EQ(midi.getNumEvents(), midiBefore.getNumEvents());
    auto a = midi.cbegin();
    for (const auto event : midiBefore)
    {
        const auto other = *a++;
        EXPECT_EQ(other.samplePosition, event.samplePosition);
        ASSERT_EQ(other.numBytes, event.numBytes);
        EXPECT_EQ(std::memcmp(other.data, event.data, (size_t) event.numBytes), 0);
    }
}

TEST_F(ProcessorBlock, ProcessBlockTurnsDenormalsOffForTheThread)
{
    AfxProcessor processor;
    // Denormal support is switched back on first, so the check after the call shows processBlock
    // itself turned it off; no prepareToPlay is needed.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(false);
    ASSERT_FALSE(juce::FloatVectorOperations::areDenormalsDisabled());
    auto buffer = patternBuffer(2, 8);
    processor.processBlock(buffer, midi);
    EXPECT_TRUE(juce::FloatVectorOperations::areDenormalsDisabled());
}

TEST(ProcessorPrepare, UsesTheCurrentSampleRateNotTheArgument)
{
    struct Case
    {
        double current;
        double argument;
        float expectedRate;
    };
    // The current rate wins over the argument; 8000 is kept, while 7999 and 0 fall back to 48000,
    // and srRatio is the rate over 48000, e.g. 44100 gives 0.91875.
    const Case cases[] = {
        { 48000.0, 96000.0, 48000.0f },
        { 44100.0, 48000.0, 44100.0f },
        { 96000.0, 44100.0, 96000.0f },
        { 8000.0, 48000.0, 8000.0f },
        { 7999.0, 7999.0, 48000.0f }, // below 8 kHz: taken as 48 kHz, not as 8 kHz
        { 0.0, 44100.0, 48000.0f },   // no device
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.current);
        AfxProcessor processor;
        processor.setRateAndBufferSizeDetails(c.current, 256);
        processor.prepareToPlay(c.argument, 256);
        EXPECT_EQ(processor.manager.sampleRate, c.expectedRate);
        EXPECT_EQ(processor.manager.srRatio, c.expectedRate / 48000.0f);
        // Every case leaves the engine ready with a restart requested.
        EXPECT_FALSE(processor.manager.algo.notReady);
        EXPECT_EQ(processor.manager.restartFader.restartRequest.load(), 1);
    }
}

TEST(ProcessorPrepare, ReleaseResourcesKeepsTheEngineReady)
{
    AfxProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    // Releasing keeps the rate and the ready flag, so playback can resume without another prepare.
    processor.releaseResources();
    EXPECT_FALSE(processor.manager.algo.notReady);
    EXPECT_EQ(processor.manager.sampleRate, 48000.0f);
}
