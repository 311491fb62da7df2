// The octave voices per sample: the optimised engine against the literal
// model, its two lane widths against each other, and the behaviours that
// must hold on their own (silence, sign staircase, ring positions, stability,
// the octaves themselves).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "FilteredControls.h"

using enginetest::bitsOf;
using enginetest::makeProcessor;

namespace
{
using Bank = Algorythm<double, 2>;

// Wraps a two-value array as the engine's frame type, so the engine and the model get the same
// doubles from one source array.
AudioSample<double, 2> frameOf(const std::array<double, 2>& s)
{
    return AudioSample<double, 2> { { s[0], s[1] } };
}

// Something that happens to both engines before a given block.
struct Event
{
    // Which parameter or action the event applies. The fields a to e are read only as far as the
    // kind needs: levels uses all five, the filter and bypass kinds use only a, and restart uses
    // none.
    enum Kind { levels, lowPass, highPass, bypass, restart } kind;
    int block;
    float a = 0, b = 0, c = 0, d = 0, e = 0;
};

// One scenario for the model comparison: sample rate, channel count (1 or 2), engine lane width (2
// or 4), number of 256-frame blocks, and the events fired at block starts.
struct ModelCase
{
    const char* name;
    double rate;
    int channels;
    int lanes;
    int blocks;
    std::vector<Event> events;
};

// Runs a processor's engine, one doAlgo per frame with its block-start
// targets, beside the literal model, and compares every output double.
void expectSameAsModel(const ModelCase& c, bool stabilityRuleInModel = true)
{
    SCOPED_TRACE(c.name);
    constexpr int block = 256;
    // The block size given here must match the block used for restart, because prepareToPlay is
    // called again with the same value.
    auto processor = makeProcessor(c.rate, block, c.channels);
    auto& manager = processor->manager;
    // Forces the lane width under test, so one scenario list can check both the 2-lane and the
    // 4-lane path.
    manager.algo.simdStep = (uint64_t) c.lanes;

    ReferenceEngine model(stabilityRuleInModel);
    // The model takes its targets from the processor's own parameter state, so both start from the
    // same settings before the first block.
    model.setTargets(enginetest::targetsOf(*processor));
    model.prepare(c.rate);

    enginetest::TestSignal signal(c.rate);
    // The current filter choices are kept here because a restart has to hand them back to the
    // model, which is prepared again from scratch.
    int lpfIndex = 0, hpfIndex = 0;
    for (int b = 0; b < c.blocks; ++b)
    {
        // Events are applied at the start of their block, in the order listed, before the targets
        // for that block are read.
        for (const auto& e : c.events)
        {
            if (e.block != b)
                continue;
            switch (e.kind)
            {
                case Event::levels:
                    enginetest::setLevels(*processor, e.a, e.b, e.c, e.d, e.e);
                    break;
                case Event::lowPass:
                    enginetest::set(*processor, "lpfCombo", e.a);
                    lpfIndex = (int) e.a;
                    model.changeLowPass(lpfIndex);
                    break;
                case Event::highPass:
                    enginetest::set(*processor, "hpfCombo", e.a);
                    hpfIndex = (int) e.a;
                    model.changeHighPass(hpfIndex);
                    break;
                case Event::bypass:
                    enginetest::set(*processor, "bp", e.a);
                    break;
                case Event::restart:
                    processor->prepareToPlay(c.rate, block);
                    // After prepareToPlay, the model's choices, targets and preparation are
                    // renewed in the same order as at the start, so both sides begin the next
                    // block from the same state.
                    model.setChoices(lpfIndex, hpfIndex);
                    model.setTargets(enginetest::targetsOf(*processor));
                    model.prepare(c.rate);
                    break;
            }
        }

        // Targets are updated once per block, and the model then reads them back. This is why the
        // engine and the model see the same block-start targets for all 256 frames.
        manager.filteredControls.updateTargets();
        model.setTargets(enginetest::targetsOf(*processor));
        for (int i = 0; i < block; ++i)
        {
            auto s = signal.next();
            // For mono the right input is zeroed before the frame is built. The engine and the
            // model therefore get the same two values, even though only one channel is processed.
            if (c.channels == 1)
                s[1] = 0.0;
            auto frame = frameOf(s);
            const auto out = manager.doAlgo(frame, c.channels);
            const auto expected = model.process(s, c.channels);
            // Compared bit for bit, not by value, so 0.0 against -0.0 or differing NaNs count as
            // mismatches. Only the first mismatch is reported, and the case stops there.
            if (bitsOf(out.channels[0]) != bitsOf(expected[0]) || bitsOf(out.channels[1]) != bitsOf(expected[1]))
            {
                ADD_FAILURE() << "first difference in block " << b << " sample " << i << ": " << out.channels[0]
                              << " " << out.channels[1] << " against " << expected[0] << " " << expected[1];
                return;
            }
        }
    }
    // The expected count starts at two and grows by two for each restart event. For example, the
    // first 48k case has one restart, so it expects 4.
    EXPECT_EQ(model.initPlayCount, 2 + 2 * (int) std::count_if(c.events.begin(), c.events.end(), [](const Event& e)
                                                               { return e.kind == Event::restart; }));
}

// Four scenarios cover rates from 8 kHz to 96 kHz, mono and stereo, level changes, filter
// switches, bypass toggling and a mid-run restart.
std::vector<ModelCase> modelCases(int lanes)
{
    return {
        { "48k stereo, every voice, filters and restart", 48000.0, 2, lanes, 120,
          { { Event::levels, 0, 60, 70, 80, 90, 100 },
            { Event::lowPass, 30, 2 },
            { Event::highPass, 35, 1 },
            { Event::levels, 50, 0, 100, 0, 100, 25 },
            { Event::restart, 70 },
            { Event::lowPass, 90, 1 },
            { Event::highPass, 90, 2 } } },
        { "44.1k mono with bypass", 44100.0, 1, lanes, 60,
          { { Event::bypass, 15, 1 }, { Event::bypass, 30, 0 }, { Event::levels, 40, 30, 100, 100, 100, 100 } } },
        { "8k stereo, 22 kHz low-pass held", 8000.0, 2, lanes, 40, { { Event::levels, 0, 50, 100, 100, 100, 100 } } },
        { "96k stereo", 96000.0, 2, lanes, 50, { { Event::lowPass, 20, 1 } } },
    };
}

TEST(EngineVoicePath, TwoLanesMatchTheLiteralModelToTheBit)
{
    for (const auto& c : modelCases(2))
        expectSameAsModel(c);
}

TEST(EngineVoicePath, FourLanesMatchTheLiteralModelToTheBit)
{
    // The 4-lane path needs AVX2 at run time, so without it the test is skipped rather than
    // failed.
    if (! Bank::wideLanesAvailable())
        GTEST_SKIP() << "no AVX2 here";
    for (const auto& c : modelCases(4))
        expectSameAsModel(c);
}

// From 32 kHz up the stability rule must change nothing: the engine equals
// the bare arithmetic there.
TEST(EngineVoicePath, StabilityRuleLeavesRatesFrom32kUntouched)
{
    for (double rate : { 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // Stereo with two lanes for 24 blocks, all voices at 100 after a first level of 50 at
        // block 0.
        ModelCase c { "", rate, 2, 2, 24, { { Event::levels, 0, 50, 100, 100, 100, 100 } } };
        SCOPED_TRACE(rate);
        // The model runs without its stability rule here. An exact match therefore shows that the
        // engine's rule changes no bit at these rates.
        expectSameAsModel(c, false);
    }
}

// Both lane widths on the same input, full scale and silence included: every
// output bit and every state bit agree.
TEST(EngineVoicePath, TwoAndFourLanesGiveTheSameBits)
{
    if (! Bank::wideLanesAvailable())
        GTEST_SKIP() << "no AVX2 here";

    // Three rates, each in mono and stereo, with two engines built alike that differ only in
    // simdStep.
    for (double rate : { 11025.0, 48000.0, 192000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channel(s)");
            auto narrow = makeProcessor(rate, 512, channels);
            auto wide = makeProcessor(rate, 512, channels);
            narrow->manager.algo.simdStep = 2;
            wide->manager.algo.simdStep = 4;
            for (auto* p : { narrow.get(), wide.get() })
            {
                enginetest::setLevels(*p, 40, 100, 75, 90, 60);
                p->manager.filteredControls.updateTargets();
            }

            enginetest::TestSignal signal(rate, 1.0, 11);
            juce::Random random(3);
            for (int i = 0; i < 12000; ++i)
            {
                std::array<double, 2> s;
                // Four phases of 2000 to 4000 frames: test signal, random full-scale ±1, zeros
                // with a negative-zero right input, then tiny random values near 1e-300 beside a
                // slow sine.
                if (i < 4000)
                    s = signal.next();
                else if (i < 6000)
                    s = { random.nextBool() ? 1.0 : -1.0, random.nextBool() ? 1.0 : -1.0 }; // full scale
                else if (i < 8000)
                    s = { 0.0, -0.0 };
                else
                    s = { 1e-300 * (random.nextDouble() - 0.5), std::sin(i * 0.01) };
                if (channels == 1)
                    s[1] = 0.0;
                auto a = frameOf(s);
                auto b = frameOf(s);
                const auto outA = narrow->manager.doAlgo(a, channels);
                const auto outB = wide->manager.doAlgo(b, channels);
                ASSERT_EQ(bitsOf(outA.channels[0]), bitsOf(outB.channels[0])) << i;
                ASSERT_EQ(bitsOf(outA.channels[1]), bitsOf(outB.channels[1])) << i;
            }
            // Beyond the outputs, the whole raw memory of both channel states must agree, so lane
            // width leaves no trace in hidden state either.
            EXPECT_EQ(std::memcmp(narrow->manager.algo.channelStates, wide->manager.algo.channelStates,
                                  sizeof(ChannelState) * 2),
                      0);
        }
}

// The whole road through processBlock, floats in and out, against the model.
TEST(EngineVoicePath, ProcessBlockMatchesTheModel)
{
    // Denormals are flushed for this thread during the whole test. The model, running on the same
    // thread, computes under the same mode as processBlock.
    juce::ScopedNoDenormals noDenormals;
    constexpr int block = 300;
    auto processor = makeProcessor(48000.0, block);
    enginetest::setLevels(*processor, 45, 80, 65, 70, 55);
    enginetest::set(*processor, "hpfCombo", 1);

    ReferenceEngine model;
    // Low-pass choice 0 and high-pass choice 1 match the processor, whose hpfCombo was set to 1
    // just above.
    model.setChoices(0, 1);
    model.setTargets(enginetest::targetsOf(*processor));
    model.prepare(48000.0);

    enginetest::TestSignal signal(48000.0, 0.8);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        std::vector<float> expected[2];
        // The targets are read at each block start, before processBlock, which updates its own
        // targets when it runs.
        model.setTargets(enginetest::targetsOf(*processor));
        for (int i = 0; i < block; ++i)
        {
            const auto s = signal.next();
            buffer.setSample(0, i, (float) s[0]);
            buffer.setSample(1, i, (float) s[1]);
            const auto out = model.process(s, 2);
            // The model's double output is rounded to float, just as the processor's output is
            // stored in the float buffer, so the comparison is bit for bit.
            expected[0].push_back((float) out[0]);
            expected[1].push_back((float) out[1]);
        }
        // The buffer is processed in place, overwriting the input floats with output for the check
        // below.
        processor->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(bitsOf(buffer.getSample(c, i)), bitsOf(expected[c][(size_t) i]))
                    << "block " << b << " channel " << c << " sample " << i;
    }
}

TEST(EngineVoicePath, SilenceGivesExactSilence)
{
    for (int lanes : { 2, 4 })
    {
        if (lanes == 4 && ! Bank::wideLanesAvailable())
            continue;
        for (double rate : { 8000.0, 48000.0 })
        {
            SCOPED_TRACE(testing::Message() << lanes << " lanes at " << rate);
            auto processor = makeProcessor(rate, 256);
            auto& manager = processor->manager;
            manager.algo.simdStep = (uint64_t) lanes;
            enginetest::setLevels(*processor, 100, 100, 100, 100, 100);
            manager.filteredControls.updateTargets();

            for (int i = 0; i < 6000; ++i)
            {
                AudioSample<double, 2> frame { { 0.0, 0.0 } };
                const auto out = manager.doAlgo(frame, 2);
                // A raw bit pattern of 0 rules out -0.0 as well as any tiny leftover value.
                ASSERT_EQ(bitsOf(out.channels[0]), 0u) << i;
                ASSERT_EQ(bitsOf(out.channels[1]), 0u) << i;
            }
            // After 6000 silent frames, both sign counters and the newest entry of each ring in
            // all 64 bands must still be exactly zero.
            for (const auto& state : manager.algo.channelStates)
                for (int k = 0; k < 64; ++k)
                {
                    EXPECT_EQ(state.counterD[k], 0);
                    EXPECT_EQ(state.counterE[k], 0);
                    for (const auto* ring : { &state.w, &state.yB, &state.yC, &state.yD, &state.yE })
                        EXPECT_EQ(bitsOf(state.latest(*ring, k)), 0u);
                }
        }
    }
}

TEST(EngineVoicePath, VoicesAtZeroGiveNoWetSignal)
{
    auto processor = makeProcessor(48000.0);
    auto& manager = processor->manager;
    auto& slots = manager.filteredControls.slots;
    // The voice slots from m24 to p24 get their current value set directly instead of a target. No
    // fade is left in flight when initPlay runs next.
    for (int s = FilteredControls::m24Slot; s <= FilteredControls::p24Slot; ++s)
        slots[(size_t) s].current = 0.0f;
    manager.algo.initPlay();

    enginetest::TestSignal signal(48000.0, 1.0);
    for (int i = 0; i < 3000; ++i)
    {
        // voicePath gives the wet voices only. The value comparison with 0.0 also accepts -0.0
        // here.
        const auto wet = manager.algo.voicePath(frameOf(signal.next()), 2);
        ASSERT_EQ(wet.channels[0], 0.0) << i;
        ASSERT_EQ(wet.channels[1], 0.0) << i;
    }
}

// The stage D and E multipliers step down by a quarter at every sign change
// of their input, from 0 round -1 back to 0.75: -0.25, -0.5, -0.75, -1, 0.75,
// 0.5, 0.25, 0, -0.25 ...
TEST(EngineVoicePath, SignStepsFollowTheStaircase)
{
    auto processor = makeProcessor(48000.0);
    auto& algo = processor->manager.algo;
    algo.simdStep = 2;
    const auto& state = algo.channelStates[0];

    int stepsD[64] = {}, stepsE[64] = {};
    std::vector<double> seen; // band 20's multiplier after each change
    enginetest::TestSignal signal(48000.0);
    for (int i = 0; i < 20000; ++i)
    {
        // Band 20 is recorded after each of its stage-D sign changes, and every band is checked
        // against the counters after every frame.
        algo.voicePath(frameOf(signal.next()), 2);
        for (int k = 0; k < 64; ++k)
        {
            // signbit detects the change, so a step between 0.0 and -0.0 also counts as a sign
            // change.
            if (std::signbit(state.latest(state.w, k)) != std::signbit(state.previous(state.w, k)))
            {
                ++stepsD[k];
                if (k == 20)
                    seen.push_back(ChannelState::multiplier(state.counterD[k]));
            }
            if (std::signbit(state.latest(state.yD, k)) != std::signbit(state.previous(state.yD, k)))
                ++stepsE[k];

            // s = -steps, wrapped into -4 .. 3.
            const auto expectedS = [](int steps) { return ((4 - steps) % 8 + 8) % 8 - 4; };
            // The counter is that value times 2^61. For example, 5 steps expect 3·2^61. That is
            // one 2^61 step down from -4·2^61 = INT64_MIN under 64-bit wraparound.
            ASSERT_EQ(state.counterD[k], (int64_t) expectedS(stepsD[k]) * ((int64_t) 1 << 61)) << i << " " << k;
            ASSERT_EQ(state.counterE[k], (int64_t) expectedS(stepsE[k]) * ((int64_t) 1 << 61)) << i << " " << k;
            // The stage's input is its source times the multiplier.
            ASSERT_EQ(state.latest(state.xD, k),
                      state.latest(state.w, k) * ChannelState::multiplier(state.counterD[k]));
            ASSERT_EQ(state.latest(state.xE, k),
                      state.latest(state.yD, k) * ChannelState::multiplier(state.counterE[k]));
        }
    }

    const double staircase[] = { -0.25, -0.5, -0.75, -1.0, 0.75, 0.5, 0.25, 0.0, -0.25, -0.5 };
    // Band 20 must change sign at least ten times, or the indexing below would run past the
    // recorded values.
    ASSERT_GE(seen.size(), std::size(staircase));
    for (size_t i = 0; i < std::size(staircase); ++i)
        EXPECT_EQ(seen[i], staircase[i]) << "after change " << i + 1;
    // More than eight changes means each band has gone past a full cycle of the eight counter
    // values at least once.
    for (int k = 0; k < 64; ++k)
        EXPECT_GT(stepsD[k], 8) << k;
}

TEST(EngineVoicePath, MonoLeavesTheRightBankAlone)
{
    auto processor = makeProcessor(48000.0);
    auto& algo = processor->manager.algo;
    enginetest::TestSignal signal(48000.0);
    for (int i = 0; i < 500; ++i)
        algo.voicePath(frameOf(signal.next()), 2);

    // The right channel's state is copied after 500 stereo frames. Mono calls must then leave its
    // rings, counters and phase untouched.
    const ChannelState before = algo.channelStates[1];
    for (int i = 0; i < 500; ++i)
        algo.voicePath(frameOf(signal.next()), 1);
    const auto& after = algo.channelStates[1];
    EXPECT_EQ(std::memcmp(before.w, after.w, sizeof before.w), 0);
    EXPECT_EQ(std::memcmp(before.yE, after.yE, sizeof before.yE), 0);
    EXPECT_EQ(std::memcmp(before.counterD, after.counterD, sizeof before.counterD), 0);
    EXPECT_EQ(before.phase, after.phase);
}

// Every tap reads the frame stored its delay earlier, also where the write
// index comes round from 0 to bufferSize - 1, twice.
TEST(EngineVoicePath, TapsReadTheirDelayAcrossWraps)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE(rate);
        auto processor = makeProcessor(rate);
        auto& algo = processor->manager.algo;
        const uint32_t size = algo.bufferSize;
        // Starting at 3, the index reaches 0 on call n = 3 and again on call n = 3 + size. Both
        // fall inside 2 × size calls, which gives the two wraps checked at the end.
        algo.writeIndex = 3;

        std::vector<double> stored; // value of the frame stored at each call
        int wraps = 0;
        for (uint32_t n = 0; n < 2 * size; ++n)
        {
            const uint32_t before = algo.writeIndex;
            // Values start at 1, so a tap that reads a stored frame can never be taken for the
            // zeros a fresh ring holds.
            const double value = n + 1.0;
            stored.push_back(value);
            algo.voicePath(AudioSample<double, 2> { { value, -value } }, 2);

            if (before == 0)
            {
                ++wraps;
                // The write index counts down, and from 0 it wraps to the last slot.
                ASSERT_EQ(algo.writeIndex, size - 1);
            }
            else
                ASSERT_EQ(algo.writeIndex, before - 1);

            for (int c = 0; c < 2; ++c)
            {
                const auto& state = algo.channelStates[c];
                for (int k = 0; k < 64; ++k)
                {
                    const uint32_t d = algo.tapDelay[k];
                    // On call n a tap with delay d should hold the frame stored on call n - d.
                    // Before d calls have passed it must hold 0. A delay of 0 reads the frame just
                    // written.
                    const double expected = n >= d ? stored[n - d] : 0.0;
                    // The right channel was fed negated values, so a mix-up between channels shows
                    // as a sign error.
                    ASSERT_EQ(state.latest(state.tap, k), c == 0 ? expected : -expected)
                        << "call " << n << " band " << k << " delay " << d;
                }
            }
        }
        EXPECT_EQ(wraps, 2);
    }
}

// Full-scale input keeps every rate's output bounded and free of NaN.
TEST(EngineVoicePath, FullScaleStaysBoundedAtEveryRate)
{
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        auto processor = makeProcessor(rate, 512);
        enginetest::setLevels(*processor, 100, 100, 100, 100, 100);
        auto& manager = processor->manager;
        manager.filteredControls.updateTargets();

        juce::Random random(5);
        double peak = 0.0;
        // One second at each rate, for example 8000 frames at 8 kHz.
        const int length = (int) rate; // one second
        for (int i = 0; i < length; ++i)
        {
            // Square waves at a few pitches with full-scale clicks in between.
            const double t = i / rate;
            std::array<double, 2> s { std::sin(2 * 3.141592653589793 * 110.0 * t) >= 0 ? 1.0 : -1.0,
                                      std::sin(2 * 3.141592653589793 * 1234.5 * t) >= 0 ? 1.0 : -1.0 };
            // For the first 50 of every 997 frames, the squares are replaced by random ±1 clicks
            // on each channel.
            if (i % 997 < 50)
                s = { random.nextBool() ? 1.0 : -1.0, random.nextBool() ? 1.0 : -1.0 };
            auto frame = frameOf(s);
            const auto out = manager.doAlgo(frame, 2);
            for (double v : out.channels)
            {
                ASSERT_TRUE(std::isfinite(v)) << i;
                peak = std::max(peak, std::abs(v));
            }
        }
        // The output of each rate stays under 200 in magnitude.
        EXPECT_LT(peak, 200.0);
    }
}

// The bare arithmetic does run away at 8 kHz: the rule is what keeps the
// engine bounded there.
TEST(EngineVoicePath, WithoutTheRuleLowRatesRunAway)
{
    ReferenceEngine bare(false);
    bare.setTargets({ 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    bare.prepare(8000.0);
    double peak = 0.0;
    // The loop stops early once the output is non-finite or passes 1e6, since the divergence is
    // already shown.
    for (int i = 0; i < 8000 && std::isfinite(peak) && peak < 1e6; ++i)
    {
        const auto out = bare.process({ i % 40 < 20 ? 1.0 : -1.0, i % 7 < 3 ? 1.0 : -1.0 }, 2);
        peak = std::max(peak, std::abs(out[0]));
        // std::max ignores a NaN, because comparisons with it are false. A non-finite output has
        // to be turned into infinity by hand here.
        if (! std::isfinite(out[0]))
            peak = INFINITY;
    }
    EXPECT_TRUE(! std::isfinite(peak) || peak >= 1e6) << peak;
}

// Power at one frequency of an already windowed signal.
double goertzelPower(const std::vector<double>& x, double freq, double rate)
{
    // Goertzel recurrence: coef = 2cos(2πf/rate). The returned expression is the squared magnitude
    // of the single-bin response at f.
    const double coef = 2.0 * std::cos(2.0 * 3.141592653589793 * freq / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x)
    {
        const double s0 = v + coef * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coef * s1 * s2;
}

struct OctaveCase
{
    const char* voice;
    double ratio;
};

// One voice soloed on a steady 440 Hz sine at 48 kHz: its strongest component
// sits at the voice's octave.
TEST(EngineVoicePath, EachVoiceSoundsItsOctave)
{
    // Each voice name with the factor of its pitch relative to the input, so p12 at 440 Hz is
    // expected at 880 Hz.
    const OctaveCase cases[] = { { "p12", 2.0 }, { "p24", 4.0 }, { "m12", 0.5 }, { "m24", 0.25 } };
    constexpr double rate = 48000.0;
    constexpr double input = 440.0;
    constexpr int block = 480;

    juce::ScopedNoDenormals noDenormals;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.voice);
        auto processor = makeProcessor(rate, block);
        // All five levels go to 0 first, and then only the voice under test is raised to 100.
        enginetest::setLevels(*processor, 0, 0, 0, 0, 0);
        enginetest::set(*processor, c.voice, 100);

        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        std::vector<double> tail;
        // 150 blocks of 480 frames make 72000 frames, or 1.5 s. Blocks 100 to 149 give the
        // 24000-frame tail that is analysed.
        const int blocks = 150; // 1.5 s: fades and filters settle in the first second
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                // Phase runs on from the absolute frame index b × block + i, so the sine has no
                // seam between blocks.
                const auto v = (float) (0.5 * std::sin(2.0 * 3.141592653589793 * input * (b * block + i) / rate));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            processor->processBlock(buffer, midi);
            if (b >= 100)
                tail.insert(tail.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        // Hann window.
        for (size_t i = 0; i < tail.size(); ++i)
            tail[i] *= 0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * (double) i / (double) (tail.size() - 1));

        // Scan 50 Hz to 4 kHz in steps of an eighth of a tone, plus the octaves themselves.
        std::vector<double> candidates;
        // A ratio of 2^(1/48) gives 48 steps per octave, starting at 50 Hz and stopping below 4
        // kHz.
        for (double f = 50.0; f < 4000.0; f *= std::pow(2.0, 1.0 / 48.0))
            candidates.push_back(f);
        // The exact octaves are added, so the right answer is itself a candidate and not only a
        // nearby grid point.
        for (double r : { 0.25, 0.5, 2.0, 4.0 })
            candidates.push_back(input * r);

        double best = 0.0, bestPower = -1.0;
        for (double f : candidates)
        {
            const double p = goertzelPower(tail, f, rate);
            if (p > bestPower)
            {
                bestPower = p;
                best = f;
            }
        }
        // Allows 1% around the expected octave. For example, p24 must peak within 1760 ± 17.6 Hz.
        EXPECT_NEAR(best, input * c.ratio, input * c.ratio * 0.01);
        // If the output were silent, all powers would be 0 and the first candidate, 50 Hz, would
        // win by default. This check makes such silence its own failure.
        EXPECT_GT(bestPower, 0.0);
    }
}
} // namespace
