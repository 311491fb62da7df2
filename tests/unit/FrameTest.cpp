// The engine frame: control smoothing, bypass crossfade, restart fade, dry
// level and the final mix, driven one frame at a time through doAlgo.

#include <gtest/gtest.h>

#include "FilteredControls.h"
#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "ReferenceEngine.h"

using namespace testsupport;

namespace
{
using Frame = AudioSample<double, 2>;

Frame frameOf(double left, double right)
{
    Frame f;
    f.channels = { left, right };
    return f;
}

// A processor whose four voice levels are 0 from the start, so their smoothed
// values stay exactly 0 and the output is the dry path and the fades alone.
class EngineFrame : public ::testing::Test
{
protected:
    // The rate is set here but prepareToPlay is not called, so tests can check the engine before
    // it is prepared and choose when the first restart begins.
    EngineFrame()
    {
        for (const auto* id : { "m24", "m12", "p12", "p24" })
            setPlain(processor, id, 0.0f);
        processor.setRateAndBufferSizeDetails(48000.0, 64);
    }

    Manager& manager() { return processor.manager; }
    // Slots are indexed in the order bp, dry, m24, m12, p12, p24, as ConstructionValues checks
    // against the parameter tree.
    ControlSlot& slot(int index) { return manager().filteredControls.slots[(size_t) index]; }
    // The restart state as the tests observe it: 1 when steady, 2 while fading out, 0 at the
    // bottom and through the fade-in, and 4 for the one sample after the fade-in ends.
    int state() { return manager().restartFader.restartState.load(); }
    int request() { return manager().restartFader.restartRequest.load(); }
    float fade() { return manager().restartFader.fadeLevel; }

    void prepare() { processor.prepareToPlay(48000.0, 64); }

    // Pushes the new parameter value into the smoother targets at once, so the next doAlgo call
    // already smooths towards it.
    void setAndUpdate(const char* id, float value)
    {
        setPlain(processor, id, value);
        manager().filteredControls.updateTargets();
    }

    // Runs one frame through doAlgo and returns its output; the defaults feed a stereo frame of 1
    // and -0.5.
    Frame step(double left = 1.0, double right = -0.5, int numChannels = 2)
    {
        auto frame = frameOf(left, right);
        return manager().doAlgo(frame, numChannels);
    }

    // Advances the engine by the given number of frames with the default input, discarding every
    // output.
    void run(int samples)
    {
        for (int i = 0; i < samples; ++i)
            step();
    }

    // Prepared, both fades finished, every smoother settled.
    void reachSteadyState()
    {
        // 5000 frames at 48 kHz cover the 1000-frame fade-in that follows the first prepare and
        // the dry smoother's settling, which takes about 2286 frames; each ASSERT stops the test
        // if one of them has not finished.
        prepare();
        run(5000);
        ASSERT_EQ(state(), 1);
        ASSERT_EQ(request(), 0);
        ASSERT_EQ(fade(), 1.0f);
        ASSERT_EQ(manager().wetRamp, 1.0f);
    }

    AfxProcessor processor;
};
} // namespace

// Exact equality is used, so each point must come out of levelCurve with no rounding: the curve
// rises from 0 through unity at 0.5 to 2 at the top.
TEST(LevelCurve, KnownPoints)
{
    const struct
    {
        float v;
        double gain;
    } points[] = { { 0.0f, 0.0 }, { 0.25f, 0.3125 }, { 0.5f, 1.0 }, { 0.75f, 1.6875 }, { 1.0f, 2.0 } };
    for (const auto& p : points)
        EXPECT_EQ(levelCurve(p.v), p.gain) << p.v;

    // Where the smoothers settle: the default knob is a hair below unity,
    // the top is exactly 2.
    EXPECT_EQ(static_cast<float>(levelCurve(0.49999717f)), 0.99999154f);
    // In double the settled default stays below 1, so a steady output at the default dry level is
    // slightly smaller than its input, as DefaultDryGivesTheInputTimesTheSettledCurve expects.
    EXPECT_NE(levelCurve(0.49999717f), 1.0);
    EXPECT_EQ(levelCurve(0.99999434f), 2.0);
}

// Before prepareToPlay the rate, rate ratio, wet ramp and fade are all 0, no restart is requested,
// the fader sits in steady state 1 and the algorithm is marked not ready.
TEST_F(EngineFrame, ConstructionValues)
{
    const auto& m = manager();
    EXPECT_EQ(m.afxProcessor, &processor);
    EXPECT_EQ(m.sampleRate, 0.0f);
    EXPECT_EQ(m.srRatio, 0.0f);
    EXPECT_EQ(m.wetRamp, 0.0f);
    EXPECT_EQ(m.restartFader.manager, &m);
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(fade(), 0.0f);
    EXPECT_TRUE(m.algo.notReady);
    EXPECT_EQ(alignof(Manager), 32u);

    const auto& controls = m.filteredControls;
    EXPECT_EQ(controls.apvts, &processor.apvts);
    EXPECT_EQ(controls.afxProcessor, &processor);
    const char* slotIds[] = { "bp", "dry", "m24", "m12", "p12", "p24" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(controls.slots[(size_t) i].param, processor.apvts.getParameter(slotIds[i])) << slotIds[i];
        // Every slot starts with the same smoothing coefficient and at 0 for both current and
        // target, so smoothing starts from silence until targets are read.
        EXPECT_EQ(controls.slots[(size_t) i].coef, 0.005222320556640625f);
        EXPECT_EQ(controls.slots[(size_t) i].current, 0.0f);
        EXPECT_EQ(controls.slots[(size_t) i].target, 0.0f);
    }
    EXPECT_EQ(controls.lpfParam, processor.apvts.getParameter("lpfCombo"));
    EXPECT_EQ(controls.hpfParam, processor.apvts.getParameter("hpfCombo"));
}

// Targets hold normalised values, so a plain 60 on p24 reads as 0.6 and a bypass of 1 reads as 1.
TEST_F(EngineFrame, UpdateTargetsReadsNormalisedValuesInSlotOrder)
{
    setPlain(processor, "bp", 1.0f);
    setPlain(processor, "dry", 10.0f);
    setPlain(processor, "m24", 20.0f);
    setPlain(processor, "m12", 30.0f);
    setPlain(processor, "p12", 40.0f);
    setPlain(processor, "p24", 60.0f);
    manager().filteredControls.updateTargets();
    const float expected[] = { 1.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(slot(i).target, expected[i]) << i;
}

// Each case resets presetChanged first, so a marker of 1 proves that this one change set it; only
// bp leaves it at 0.
TEST_F(EngineFrame, ListensToEveryParameterButBypass)
{
    struct Case
    {
        const char* id;
        float value;
        int marker;
    };
    const Case cases[] = { { "bp", 1.0f, 0 },     { "dry", 20.0f, 1 },      { "m24", 30.0f, 1 },
                           { "m12", 30.0f, 1 },   { "p12", 30.0f, 1 },      { "p24", 30.0f, 1 },
                           { "ramdomBtn", 1.0f, 1 }, { "lpfCombo", 1.0f, 1 }, { "hpfCombo", 2.0f, 1 } };
    for (const auto& c : cases)
    {
        processor.presetChanged = 0;
        setPlain(processor, c.id, c.value);
        EXPECT_EQ(processor.presetChanged, c.marker) << c.id;
    }
}

// Unprepared, doAlgo returns each input exactly for 3000 frames, yet the wet ramp still reaches 1
// and the fader stays steady.
TEST_F(EngineFrame, DoAlgoBeforePrepareReturnsTheInput)
{
    for (int i = 0; i < 3000; ++i)
    {
        const auto out = step(0.3 + i * 1e-4, -0.7);
        ASSERT_EQ(out.channels[0], 0.3 + i * 1e-4) << i;
        ASSERT_EQ(out.channels[1], -0.7) << i;
    }
    EXPECT_TRUE(manager().algo.notReady);
    EXPECT_EQ(manager().wetRamp, 1.0f);
    EXPECT_EQ(state(), 1);
}

TEST_F(EngineFrame, FirstSampleAfterPrepareIsTheInputAndTheBankIsRebuiltAtOnce)
{
    // The voices at their defaults: at g = 0 nothing of the processed path shows.
    for (const auto* id : { "m24", "m12", "p12", "p24" })
        setPlain(processor, id, 50.0f);
    // prepareToPlay clears notReady and raises the restart request, while the state stays 1 until
    // doAlgo acts on the request.
    prepare();
    EXPECT_FALSE(manager().algo.notReady);
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(state(), 1);

    const auto out = step(0.625, -0.375);
    EXPECT_EQ(out.channels[0], 0.625);
    EXPECT_EQ(out.channels[1], -0.375);

    // Straight from steady through fading out to the bottom, where the bank
    // is initialised the second time: the fade-in starts from 0.
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(fade(), 0.0f);
    EXPECT_EQ(request(), 1);
}

// The same count of 2286 frames is expected at 44.1, 48 and 96 kHz, so the smoothing coefficient
// must not depend on the sample rate.
TEST_F(EngineFrame, SmoothersSettleAfterTheSameNumberOfSamplesAtEveryRate)
{
    struct Case
    {
        double rate;
        float dry;
        float settled;
    };
    const Case cases[] = { { 48000.0, 50.0f, 0.49999717f }, { 44100.0, 50.0f, 0.49999717f },
                           { 96000.0, 50.0f, 0.49999717f }, { 48000.0, 100.0f, 0.99999434f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rate) + " " + juce::String(c.dry));
        AfxProcessor p;
        setPlain(p, "dry", c.dry);
        p.setRateAndBufferSizeDetails(c.rate, 64);
        p.prepareToPlay(c.rate, 64);
        p.manager.filteredControls.updateTargets();
        auto& dry = p.manager.filteredControls.slots[FilteredControls::drySlot];

        // firstUnchanged records the first frame whose smoothing step leaves current unchanged in
        // float; from then on every frame must hold the settled value exactly.
        int firstUnchanged = 0;
        float previous = dry.current;
        for (int n = 1; n <= 6000; ++n)
        {
            auto frame = frameOf(0.5, 0.5);
            p.manager.doAlgo(frame, 2);
            if (dry.current == previous && firstUnchanged == 0)
                firstUnchanged = n;
            if (firstUnchanged != 0)
            {
                ASSERT_EQ(dry.current, c.settled) << n;
            }
            previous = dry.current;
        }
        // The settling count is checked only for the default dry level; at 100 only the final
        // value is checked.
        if (c.dry == 50.0f)
        {
            EXPECT_EQ(firstUnchanged, 2286);
        }
        EXPECT_EQ(dry.current, c.settled);
    }
}

TEST_F(EngineFrame, DefaultDryGivesTheInputTimesTheSettledCurve)
{
    reachSteadyState();
    // The float settled gain widened to double, so each output must be exactly that gain times the
    // input.
    const double gain = static_cast<double>(0.99999154f);
    const double inputs[][2] = { { 1.0, -1.0 }, { 0.123456789, 0.5 }, { -0.75, 1e-3 }, { 0.0, 0.25 } };
    for (const auto& in : inputs)
    {
        const auto out = step(in[0], in[1]);
        EXPECT_EQ(out.channels[0], gain * in[0]);
        EXPECT_EQ(out.channels[1], gain * in[1]);
    }
}

TEST_F(EngineFrame, FullDryGivesTwiceTheInput)
{
    setPlain(processor, "dry", 100.0f);
    reachSteadyState();
    const auto out = step(0.3, -0.4);
    // levelCurve gives exactly 2 at this settled value, so both outputs are exact doubles of the
    // inputs.
    EXPECT_EQ(out.channels[0], 0.6);
    EXPECT_EQ(out.channels[1], -0.8);
}

TEST_F(EngineFrame, NoLevelsGiveSilenceWhileActiveAndTheInputWhileBypassed)
{
    setPlain(processor, "dry", 0.0f);
    reachSteadyState();
    auto out = step(0.7, -0.2);
    EXPECT_EQ(out.channels[0], 0.0);
    EXPECT_EQ(out.channels[1], 0.0);

    setAndUpdate("bp", 1.0f);
    // 132 frames until the smoothed switch passes 0.5, then 1001 ramp steps, as
    // BypassCrossfadeTimings measures; after that the bypassed input passes unchanged.
    run(133 + 1001);
    out = step(0.7, -0.2);
    EXPECT_EQ(out.channels[0], 0.7);
    EXPECT_EQ(out.channels[1], -0.2);
}

TEST_F(EngineFrame, DryTurnedDownDecaysToSilenceOnlyOnceTheCurveUnderflows)
{
    reachSteadyState();
    setAndUpdate("dry", 0.0f);
    // The dry smoother approaches 0 without reaching it, so after 5000 frames the output is tiny
    // but nonzero; only after another 10000 does the curve value reach 0.
    run(5000);
    // Still decaying: tiny, but not silent.
    EXPECT_NE(step(0.5, 0.5).channels[0], 0.0);
    run(10000);
    const auto out = step(0.5, 0.5);
    EXPECT_EQ(out.channels[0], 0.0);
    EXPECT_EQ(out.channels[1], 0.0);
}

TEST_F(EngineFrame, BypassCrossfadeTimings)
{
    // With no levels the processed path is 0, so for an input of 1 the
    // output is 1 - g.
    setPlain(processor, "dry", 0.0f);
    reachSteadyState();

    struct Case
    {
        float bp;
        double startG, endG;
    };
    // The second case comes back from bypass, so the same 132-frame wait and 1001-step ramp must
    // hold in both directions.
    for (const auto& c : { Case { 1.0f, 1.0, 0.0 }, Case { 0.0f, 0.0, 1.0 } })
    {
        SCOPED_TRACE(c.bp);
        setAndUpdate("bp", c.bp);
        std::vector<double> g;
        for (int n = 1; n <= 3000; ++n)
            g.push_back(1.0 - step(1.0, 1.0).channels[0]);

        // Until the smoothed switch passes 0.5 nothing moves.
        for (int n = 1; n <= 132; ++n)
            ASSERT_EQ(g[(size_t) n - 1], c.startG) << n;
        // From the 133rd sample the ramp moves by 0.001 per sample...
        const double sign = c.endG < c.startG ? -1.0 : 1.0;
        EXPECT_NEAR(g[132], c.startG + sign * 0.001, 1e-6);
        // Every step from frame 134 to 1132 is 0.001 and none lands on the end value early, so the
        // ramp neither skips nor stalls.
        for (int n = 134; n <= 132 + 1000; ++n)
        {
            ASSERT_NEAR(g[(size_t) n - 1] - g[(size_t) n - 2], sign * 0.001, 1e-6) << n;
            ASSERT_NE(g[(size_t) n - 1], c.endG) << n;
        }
        // ...and is at its end after 1001 steps, for good.
        for (int n = 132 + 1001; n <= 3000; ++n)
            ASSERT_EQ(g[(size_t) n - 1], c.endG) << n;
    }

    // While bypassed the filter bank keeps running: no restart is pending.
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(request(), 0);
}

TEST_F(EngineFrame, SecondPrepareWhileSteadyFadesOutOnceAndBackIn)
{
    setPlain(processor, "dry", 0.0f);
    reachSteadyState();
    prepare();
    EXPECT_EQ(request(), 1);

    std::vector<int> states;
    std::vector<double> outputs;
    for (int n = 1; n <= 6000; ++n)
    {
        outputs.push_back(step(1.0, 1.0).channels[0]);
        states.push_back(state());
    }

    // States 2 for frames 1 to 1000: the fade-out lasts exactly 1000 frames before frame 1001
    // reaches the bottom.
    for (int n = 1; n <= 1000; ++n)
        ASSERT_EQ(states[(size_t) n - 1], 2) << n;
    // The bottom of the fade-out: the processed path is gone, the input passes.
    EXPECT_EQ(states[1000], 0);
    EXPECT_EQ(outputs[1000], 1.0);
    for (int n = 1002; n <= 2001; ++n)
        ASSERT_EQ(states[(size_t) n - 1], 0) << n;
    EXPECT_EQ(states[2001], 4);
    EXPECT_EQ(states[2002], 1);
    for (int n = 2003; n <= 6000; ++n)
        ASSERT_EQ(states[(size_t) n - 1], 1) << n;
    EXPECT_EQ(request(), 0);
    EXPECT_EQ(fade(), 1.0f);
    // The fade enters squared: halfway up the fade-in g = 0.5^2 (to float steps).
    EXPECT_NEAR(1.0 - outputs[1500], 0.25, 0.002);
    // With dry at 0 and the fade back at 1, the processed path is all that remains, and with the
    // voices off it is silent.
    EXPECT_EQ(outputs[5999], 0.0);
}

TEST_F(EngineFrame, PrepareDuringTheFadeInStartsNoSecondFadeOut)
{
    // Before sample 1500 the fade is coming in (state 0); before sample 2003
    // it has just come in (state 4).
    for (int when : { 1500, 2003 })
    {
        SCOPED_TRACE(when);
        AfxProcessor p;
        p.setRateAndBufferSizeDetails(48000.0, 64);
        p.prepareToPlay(48000.0, 64);
        auto& fader = p.manager.restartFader;
        for (int n = 1; n <= 5000; ++n)
        {
            auto frame = frameOf(0.5, 0.5);
            p.manager.doAlgo(frame, 2);
        }
        p.prepareToPlay(48000.0, 64);

        bool fadedOutAgain = false;
        for (int n = 1; n <= 8000; ++n)
        {
            if (n == when)
            {
                ASSERT_NE(fader.restartState.load(), 1);
                ASSERT_NE(fader.restartState.load(), 2);
                // A third prepare is made in state 0 or 4; the loop then checks that the fader
                // never returns to state 2 and ends steady with the request cleared.
                p.prepareToPlay(48000.0, 64);
            }
            auto frame = frameOf(0.5, 0.5);
            p.manager.doAlgo(frame, 2);
            if (n > when && fader.restartState.load() == 2)
                fadedOutAgain = true;
        }
        EXPECT_FALSE(fadedOutAgain);
        EXPECT_EQ(fader.restartState.load(), 1);
        EXPECT_EQ(fader.restartRequest.load(), 0);
        EXPECT_EQ(fader.fadeLevel, 1.0f);
    }
}

TEST_F(EngineFrame, FewerThanTwoChannelsStillComputeBothOutputs)
{
    // With the voices off, the right output does not depend on the channel count.
    setPlain(processor, "dry", 75.0f);
    // The fixture processor runs with two channels, while one and none are built the same way and
    // run with one and with no channels.
    prepare();
    AfxProcessor one, none;
    for (auto* p : { &one, &none })
    {
        for (const auto* id : { "m24", "m12", "p12", "p24" })
            setPlain(*p, id, 0.0f);
        setPlain(*p, "dry", 75.0f);
        p->setRateAndBufferSizeDetails(48000.0, 64);
        p->prepareToPlay(48000.0, 64);
    }

    for (int n = 0; n < 4000; ++n)
    {
        const double l = std::sin(n * 0.01), r = 0.5 * std::cos(n * 0.013);
        auto f2 = frameOf(l, r), f1 = f2, f0 = f2;
        const auto out2 = manager().doAlgo(f2, 2);
        const auto out1 = one.manager.doAlgo(f1, 1);
        const auto out0 = none.manager.doAlgo(f0, 0);
        ASSERT_EQ(out1.channels, out2.channels) << n;
        ASSERT_EQ(out0.channels, out2.channels) << n;
        // Past 2500 frames the dry smoother has moved well above unity, so matching outputs cannot
        // come from passing the right input through unchanged.
        if (n > 2500)
        {
            ASSERT_NE(out2.channels[1], r) << n;
        }
    }

    // With the voices on, each channel count gives what the model gives for it.
    for (int channels : { 0, 1, 2 })
    {
        SCOPED_TRACE(channels);
        AfxProcessor p;
        p.setRateAndBufferSizeDetails(48000.0, 64);
        p.prepareToPlay(48000.0, 64);
        ReferenceEngine model;
        // The model gets the same targets the processor will smooth towards, so exact equality per
        // frame can be expected.
        model.setTargets(targetsFor(p));
        model.prepare(48000.0);
        for (int n = 0; n < 3000; ++n)
        {
            const double l = std::sin(n * 0.01), r = 0.5 * std::cos(n * 0.013);
            auto frame = frameOf(l, r);
            const auto out = p.manager.doAlgo(frame, channels);
            const auto expected = model.process({ l, r }, channels);
            ASSERT_EQ(out.channels[0], expected[0]) << n;
            ASSERT_EQ(out.channels[1], expected[1]) << n;
        }
    }
}

TEST_F(EngineFrame, InputFrameIsLeftUnchanged)
{
    // Every level at its default, so the voice path runs too.
    for (const auto* id : { "m24", "m12", "p12", "p24" })
        setPlain(processor, id, 50.0f);
    prepare();
    manager().filteredControls.updateTargets();
    for (int n = 0; n < 3000; ++n)
    {
        const auto original = frameOf(std::sin(n * 0.02), -0.25);
        auto frame = original;
        // n % 3 cycles the channel count through 0, 1 and 2, and the frame passed in must come
        // back unchanged while the result is returned separately.
        manager().doAlgo(frame, n % 3);
        ASSERT_EQ(frame.channels, original.channels) << n;
    }
}
