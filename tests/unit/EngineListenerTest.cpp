// What a listened parameter change does to the engine: the preset mark, the
// output filters retuned at once, the randomizer; and all of it while another
// thread runs audio.

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "AudioResonanceFilter.h"
#include "EngineTestSupport.h"
#include "FilteredControls.h"

using enginetest::makeProcessor;
using enginetest::set;

namespace
{
class HostDisplayCounter : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++updates; }
    int updates = 0;
};

class ChangeCounter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void parameterChanged(const juce::String& id, float) override { changed.add(id); }
    juce::StringArray changed;
};

const char* const levelIds[] = { "dry", "m24", "m12", "p12", "p24" };

TEST(EngineListener, EveryListenedChangeMarksThePresetButBypassDoesNot)
{
    auto processor = makeProcessor(48000.0);
    const std::pair<const char*, float> changes[] = { { "dry", 20 },   { "m24", 70 },      { "m12", 0 },
                                                      { "p12", 100 },  { "p24", 33 },      { "lpfCombo", 1 },
                                                      { "hpfCombo", 2 }, { "ramdomBtn", 1 } };
    for (const auto& [id, value] : changes)
    {
        processor->presetChanged = 0;
        set(*processor, id, value);
        EXPECT_EQ(processor->presetChanged, 1) << id;
    }

    processor->presetChanged = 0;
    set(*processor, "bp", 1);
    EXPECT_EQ(processor->presetChanged, 0);
}

struct RetuneCase
{
    const char* id;
    int index;
    double freq;
};

// A filter choice takes effect at once, from the listener, while the bank is
// running; the high-pass then glides, its current coefficient untouched.
TEST(EngineListener, FilterChoiceRetunesAtOnce)
{
    const RetuneCase cases[] = { { "hpfCombo", 2, 300.0 }, { "hpfCombo", 1, 100.0 }, { "hpfCombo", 0, 5.0 },
                                 { "lpfCombo", 2, 3400.0 }, { "lpfCombo", 1, 2560.0 }, { "lpfCombo", 0, 22000.0 } };
    for (double rate : { 44100.0, 8000.0 })
    {
        auto processor = makeProcessor(rate);
        auto& algo = processor->manager.algo;
        // Run a little so the glide is somewhere.
        for (int i = 0; i < 100; ++i)
        {
            AudioSample<double, 2> frame { { 0.1, 0.1 } };
            processor->manager.doAlgo(frame, 2);
        }

        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << rate << " " << c.id << " " << c.index);
            const double glide = algo.hpf.curCoef;
            set(*processor, c.id, (float) c.index);
            if (std::string(c.id) == "hpfCombo")
            {
                EXPECT_EQ(algo.hpf.freq.load(), c.freq);
                EXPECT_NEAR(algo.hpf.targetCoef.load(), 1.0 - std::exp(-2.0 * 3.141592653589793 * c.freq / rate), 1e-12);
                EXPECT_NEAR(algo.hpf.smoothCoef.load(), 1.0 - std::exp(-2.0 * 3.141592653589793 * 100.0 / rate), 1e-12);
                EXPECT_EQ(algo.hpf.curCoef, glide);
            }
            else
            {
                EXPECT_EQ(algo.lpf.freq.load(), c.freq);
                const double g = AudioResonanceFilter<double, 2>::coefficientFor(c.freq, rate);
                EXPECT_EQ(algo.lpf.g.load(), g);
            }
        }
    }
}

// Before any preparation the choice is kept and applied when the bank is built.
TEST(EngineListener, ChoiceBeforePreparationIsAppliedByTheBuild)
{
    auto processor = std::make_unique<AfxProcessor>();
    set(*processor, "lpfCombo", 2);
    set(*processor, "hpfCombo", 1);
    EXPECT_EQ(processor->manager.algo.lpf.freq.load(), 3400.0);
    EXPECT_EQ(processor->manager.algo.hpf.freq.load(), 100.0);

    processor->setRateAndBufferSizeDetails(48000.0, 128);
    processor->prepareToPlay(48000.0, 128);
    EXPECT_NEAR(processor->manager.algo.lpf.g.load(), 2.0 * 3.141592653589793 * 3400.0 / 4.0 / 48000.0, 1e-12);
    EXPECT_NEAR(processor->manager.algo.hpf.targetCoef.load(), 1.0 - std::exp(-2.0 * 3.141592653589793 * 100.0 / 48000.0),
                1e-12);
}

// Any change of the random button, either way, draws the five levels from
// the shared generator, in the order dry, m24, m12, p12, p24, and tells the
// host once.
TEST(EngineListener, RandomButtonDrawsTheFiveLevelsEitherWay)
{
    auto processor = makeProcessor(48000.0);
    HostDisplayCounter host;
    processor->addListener(&host);
    ChangeCounter counter;
    for (const auto* id : levelIds)
        processor->apvts.addParameterListener(id, &counter);
    processor->apvts.addParameterListener("lpfCombo", &counter);
    processor->apvts.addParameterListener("bp", &counter);

    // The shared generator cannot be seeded: the draws are checked for being
    // fresh values of the levels' grid, in [0, 1], set in the listener's order.
    for (float value : { 1.0f, 0.0f })
    {
        SCOPED_TRACE(value);
        counter.changed.clear();
        const int updatesBefore = host.updates;
        const float bpBefore = processor->apvts.getParameter("bp")->getValue();
        const float lpfBefore = processor->apvts.getParameter("lpfCombo")->getValue();
        float before[5];
        for (size_t i = 0; i < 5; ++i)
            before[i] = processor->apvts.getParameter(levelIds[i])->getValue();

        set(*processor, "ramdomBtn", value);

        int moved = 0;
        for (size_t i = 0; i < 5; ++i)
        {
            const float v = processor->apvts.getParameter(levelIds[i])->getValue();
            EXPECT_GE(v, 0.0f) << levelIds[i];
            EXPECT_LE(v, 1.0f) << levelIds[i];
            moved += v != before[i];
        }
        // Two equal draws on the 0.01 grid are possible, five are not.
        EXPECT_GE(moved, 4);
        EXPECT_EQ(host.updates, updatesBefore + 1);
        // One listener call per level, in the order of the draws, nothing else changed.
        EXPECT_EQ(counter.changed.joinIntoString(","), "dry,m24,m12,p12,p24");
        EXPECT_EQ(processor->apvts.getParameter("bp")->getValue(), bpBefore);
        EXPECT_EQ(processor->apvts.getParameter("lpfCombo")->getValue(), lpfBefore);
    }

    // The editor's button calls the randomizer directly: the same, once.
    counter.changed.clear();
    const int updatesBefore = host.updates;
    processor->manager.filteredControls.randomizeKnobs();
    EXPECT_EQ(host.updates, updatesBefore + 1);
    EXPECT_EQ(counter.changed.size(), 5);

    processor->removeListener(&host);
}

// The new levels reach the engine at the next block and are smoothed there.
TEST(EngineListener, RandomLevelsReachTheEngineAtTheNextBlock)
{
    auto processor = makeProcessor(48000.0, 64);
    auto& slots = processor->manager.filteredControls.slots;
    set(*processor, "ramdomBtn", 1);
    EXPECT_EQ(slots[FilteredControls::drySlot].target, 0.5f);

    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    for (size_t s = FilteredControls::drySlot; s <= FilteredControls::p24Slot; ++s)
        EXPECT_EQ(slots[s].target, slots[s].param->getValue()) << s;
}

// Filter choices and the randomizer driven from one thread while another runs
// blocks, with restarts whose rebuild reads the choices on the audio thread.
// Built for ThreadSanitizer: every value that crosses must be atomic.
TEST(Threading, FilterChoicesAndRandomizerWhileAudioRuns)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    auto processor = makeProcessor(rate, block);
    auto& algo = processor->manager.algo;

    // The control thread goes on until it has made its rounds and the audio
    // thread has run enough blocks (with restarts) beside it; the audio thread
    // runs until the control thread is done. So the two always overlap.
    constexpr int minimumRounds = 200;
    constexpr int minimumBlocks = 120;
    std::atomic<bool> controlRunning { false };
    std::atomic<bool> controlDone { false };
    std::atomic<int> blocks { 0 };
    bool allFinite = true;

    std::thread audio([&]
    {
        while (! controlRunning.load())
            std::this_thread::yield();

        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        enginetest::TestSignal signal(rate);
        for (int b = 0; ! controlDone.load(); ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto s = signal.next();
                buffer.setSample(0, i, (float) s[0]);
                buffer.setSample(1, i, (float) s[1]);
            }
            // A restart every so often: its rebuild reads the choices here.
            if (b % 40 == 0)
                processor->manager.restartFader.restartRequest.store(1);
            processor->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    allFinite = allFinite && std::isfinite(buffer.getSample(c, i));
            blocks.fetch_add(1);
        }
    });

    int rounds = 0;
    int lpfIndex = 0, hpfIndex = 0;
    controlRunning.store(true);
    while (rounds < minimumRounds || blocks.load() < minimumBlocks)
    {
        lpfIndex = rounds % 3;
        hpfIndex = (rounds + 1) % 3;
        set(*processor, "lpfCombo", (float) lpfIndex);
        set(*processor, "hpfCombo", (float) hpfIndex);
        if (rounds % 4 == 0)
            set(*processor, "ramdomBtn", rounds % 8 == 0 ? 1.0f : 0.0f);
        ++rounds;
        std::this_thread::yield();
    }
    controlDone.store(true);
    audio.join();

    EXPECT_TRUE(allFinite);
    EXPECT_GE(blocks.load(), minimumBlocks);
    // Whatever interleaving happened, the filters end on the last choices.
    EXPECT_EQ(algo.lpf.freq.load(), lowPassFrequencyForChoice(lpfIndex));
    EXPECT_EQ(algo.hpf.freq.load(), highPassFrequencyForChoice(hpfIndex));
    const double g = AudioResonanceFilter<double, 2>::coefficientFor(lowPassFrequencyForChoice(lpfIndex), rate);
    EXPECT_EQ(algo.lpf.g.load(), g);
    EXPECT_NEAR(algo.hpf.targetCoef.load(),
                1.0 - std::exp(-2.0 * 3.141592653589793 * highPassFrequencyForChoice(hpfIndex) / rate), 1e-12);
}
} // namespace
