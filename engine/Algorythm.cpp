#include "Algorythm.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "FilterBankFrame.h"
#include "Manager.h"

namespace
{
constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * pi;

// Per set: frequency multiplier and Q multiplier.
struct SetShape
{
    double m;
    double c;
};

constexpr SetShape setShapes[Algorythm<double, 2>::numSets] = {
    { 1.0, 1.0 },                // A: band split
    { 2.0, 1.0 / std::numbers::sqrt2 }, // B: one octave up
    { 4.0, 0.5 },                // C: two octaves up
    { 0.5, 0.3 },                // D: one octave down
    { 0.25, 1.0 },               // E: two octaves down
};

constexpr std::align_val_t delayAlignment { 64 };

int choiceIndex(juce::RangedAudioParameter& param)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&param))
        return choice->getIndex();
    return juce::roundToInt(param.convertFrom0to1(param.getValue()));
}

// Sets a filter from its choice. Read again afterwards: a choice that changed
// meanwhile on another thread was either seen here or is written by its own
// listener call after ours, so the filter never keeps a stale cut-off.
template <typename Filter, typename Frequency>
void applyChoice(Filter& filter, juce::RangedAudioParameter* param, Frequency frequencyFor, double sr)
{
    if (param == nullptr)
    {
        filter.setFrequency(frequencyFor(0), sr);
        return;
    }

    // Bounded, as this may run on the audio thread; a choice that keeps
    // changing is set by its own listener calls anyway.
    for (int round = 0; round < 8; ++round)
    {
        const int index = choiceIndex(*param);
        filter.setFrequency(frequencyFor(index), sr);
        if (choiceIndex(*param) == index)
            return;
    }
}
} // namespace

Algorythm<double, 2>::Algorythm(Manager& owner) : manager(&owner), bands(BandTable::rows)
{
    registry.registerClient(&mem);
    registry.registerClient(&hpf);
    registry.registerClient(&lpf);
    simdStep = wideLanesAvailable() ? 4 : 2;
}

Algorythm<double, 2>::~Algorythm()
{
    ::operator delete[](delayBuffer, delayAlignment);
    delayBuffer = nullptr;
}

bool Algorythm<double, 2>::wideLanesAvailable() noexcept
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

void Algorythm<double, 2>::initPlay()
{
    const double sr = static_cast<double>(manager->sampleRate);

    deriveOddBands();
    computeCoefSets(sr);

    for (auto& state : channelStates)
        state.clear();

    const double ratio = static_cast<double>(manager->srRatio);
    for (int k = 0; k < numBands; ++k)
        tapDelay[k] = static_cast<uint32_t>(bands[(size_t) k].delayAt48k * ratio);

    hpf.reset();
    lpf.reset();
    registry.applySampleRate(manager->sampleRate);
    // After the clients' round, which recomputes the filters from their
    // current cut-off: the choices are read last.
    chooseFilters(sr);

    prepareDelayMemory();
    notReady = false;
}

void Algorythm<double, 2>::deriveOddBands() noexcept
{
    // Each odd band fills the gap between the -3 dB edges of its neighbours,
    // less eps on each side.
    for (size_t j = 1; j <= 61; j += 2)
    {
        const BandSpec& lower = bands[j - 1];
        const BandSpec& upper = bands[j + 1];

        const double bwL = lower.freq / lower.q;
        const double eL = bwL * 0.5 + std::sqrt(bwL * bwL * 0.25 + lower.freq * lower.freq);
        const double bwU = upper.freq / upper.q;
        const double eU = std::sqrt(bwU * bwU * 0.25 + upper.freq * upper.freq) - bwU * 0.5;
        const double gap = (eU - eL) - 2.0 * eps;
        const double qm = ((eL + eU) * 0.5) / gap;

        bands[j].freq = (eL + eU) / (2.0 * std::sqrt(1.0 / (qm * 4.0 * qm) + 1.0));
        bands[j].q = bands[j].freq / gap;
    }
}

void Algorythm<double, 2>::computeCoefSets(double sr) noexcept
{
    for (int s = 0; s < numSets; ++s)
    {
        const SetShape& shape = setShapes[s];
        bool aboveNyquist[numBands];

        for (int k = 0; k < numBands; ++k)
        {
            const double f = bands[(size_t) k].freq;
            const double q = bands[(size_t) k].q;
            const double w = f * twoPi * shape.m / sr;
            const double alpha = std::sin(w) / (2.0 * q * shape.c);
            const double b0 = alpha / (1.0 + alpha);

            double* staged = coefStaging[s][k];
            staged[0] = b0;
            staged[1] = 0.0;
            staged[2] = -b0;
            staged[3] = -2.0 * std::cos(w) / (1.0 + alpha);
            staged[4] = (1.0 - alpha) / (1.0 + alpha);
            aboveNyquist[k] = w >= pi;
        }

        // A band centred at or above the Nyquist frequency has sin w <= 0 and
        // a2 >= 1: it would ring up without bound, so it is left silent. Only
        // rates below about 13.6 kHz have such bands.
        CoefSet& set = coefSets[s];
        for (int k = CoefSet::firstBand[s]; k <= CoefSet::lastBand[s]; ++k)
        {
            const double* staged = coefStaging[s][k];
            const bool silent = aboveNyquist[k];
            set.b0[k] = silent ? 0.0 : staged[0];
            set.b2[k] = silent ? 0.0 : staged[2];
            set.negA1[k] = silent ? 0.0 : -staged[3];
            set.negA2[k] = silent ? 0.0 : -staged[4];
        }
    }
}

void Algorythm<double, 2>::chooseFilters(double sr) noexcept
{
    auto& controls = manager->filteredControls;
    applyChoice(hpf, controls.hpfParam, highPassFrequencyForChoice, sr);
    applyChoice(lpf, controls.lpfParam, lowPassFrequencyForChoice, sr);
}

void Algorythm<double, 2>::prepareDelayMemory()
{
    const uint32_t size = delayRegistry->allocCursor;
    const size_t count = 2 * static_cast<size_t>(size);

    if (delayBuffer != nullptr && size == bufferSize)
    {
        // The rebuild at the bottom of a restart fade runs on the audio thread,
        // where the size cannot have changed: clear, do not reallocate.
        std::fill_n(delayBuffer, count, 0.0);
    }
    else
    {
        auto* fresh = static_cast<double*>(::operator new[](count * sizeof(double), delayAlignment));
        std::fill_n(fresh, count, 0.0);
        double* previous = delayBuffer;
        delayBuffer = fresh;
        ::operator delete[](previous, delayAlignment);
    }

    bufferSize = size;
    writeIndex = size - 1;
}

AudioSample<double, 2> Algorythm<double, 2>::voicePath(const AudioSample<double, 2>& frame, int numChannels)
{
    writeIndex = (writeIndex == 0 ? bufferSize : writeIndex) - 1;
    uint32_t base = writeIndex + mem.spanStart;
    if (base >= bufferSize)
        base -= bufferSize;
    double* stored = delayBuffer + 2 * static_cast<size_t>(base);
    stored[0] = frame.channels[0];
    stored[1] = frame.channels[1];

    // Positions move down one frame per sample, so a tap of delay d reads the
    // frame stored d samples ago.
    for (size_t k = 0; k < numBands; ++k)
    {
        const uint32_t pos = base + tapDelay[k];
        tapIndex[k] = 2 * (pos >= bufferSize ? pos - bufferSize : pos);
    }

    FilterBankFrame bank { delayBuffer, tapIndex, coefSets, channelStates, numChannels >= 2, {} };
    if (simdStep == 4 && wideLanesAvailable())
        runFilterBankAvx2(bank);
    else
        runFilterBankSse2(bank);

    // The voices' make-up gains, part of the engine's design: rectifying,
    // stepping and band-passing lose level, and these bring each voice at the
    // default knob setting near the input's level (0.2 to 1.1 times it for
    // notes from 110 Hz to 1 kHz). B's is the double one unit in the last
    // place above 2.8, as the engine was tuned.
    const auto& slots = manager->filteredControls.slots;
    const double gB = levelCurve(slots[FilteredControls::p12Slot].current) * 2.8000000000000003;
    const double gC = levelCurve(slots[FilteredControls::p24Slot].current) * 5.068;
    const double gD = levelCurve(slots[FilteredControls::m12Slot].current) * 3.6375;
    const double gE = levelCurve(slots[FilteredControls::m24Slot].current) * 20.51;

    double mix[2];
    for (int c = 0; c < 2; ++c)
    {
        const double* sums = bank.sums[c];
        mix[c] = sums[3] * gE + (sums[2] * gD + (sums[0] * gB + sums[1] * gC));
    }

    lpf.process(mix);
    hpf.process(mix);
    return { { mix[0], mix[1] } };
}
