#pragma once

#include <array>
#include <cstdint>

#include "AudioHpf1.h"
#include "AudioResonanceFilter.h"
#include "AudioSample.h"
#include "BandTable.h"
#include "ChannelState.h"
#include "CoefSet.h"
#include "Mem.h"
#include "SampleRateManager.h"

class Manager;

template <typename T, int N>
class Algorythm;

// The octave engine's filter bank: 64 bands split from a delay memory, and per
// band two octaves up (rectify, band-pass) and two down (sign staircase,
// band-pass), mixed and passed through the output low-pass and high-pass.
template <>
class alignas(32) Algorythm<double, 2>
{
public:
    using enum CoefSet::Set;

    explicit Algorythm(Manager& owner);
    ~Algorythm();

    Algorythm(const Algorythm&) = delete;
    Algorythm& operator=(const Algorythm&) = delete;

    // Rebuilds the bank for the manager's sample rate and the current filter
    // choices and restarts it from silence.
    void initPlay();

    // One sample: stores the frame, advances the bank and returns the filtered
    // mix of the four voices. Requires initPlay to have run.
    AudioSample<double, 2> voicePath(const AudioSample<double, 2>& frame, int numChannels);

    // Whether this processor can run four bands per step.
    static bool wideLanesAvailable() noexcept;

    Manager* manager;
    SampleRateManager registry;
    Mem mem { registry };
    double* delayBuffer = nullptr;
    SampleRateManager* delayRegistry = &registry;
    uint32_t bufferSize = 0;
    // Counts down one per sample; after 0 it goes on at bufferSize - 1, so the
    // write position keeps moving by one frame and never jumps.
    uint32_t writeIndex = 0;
    bool notReady = true;
    double eps = 0.0001;
    std::array<BandSpec, numBands> bands;
    double coefStaging[numSets][numBands][5] {};
    // Bands per step of the per-band loops: 4 where AVX2 is there, else 2.
    // Tests set 2 to run the two-lane path; both give the same bits.
    uint64_t simdStep = 2;
    alignas(32) uint32_t tapDelay[numBands] {};
    AudioHpf1<double, 2> hpf;
    AudioResonanceFilter<double, 2> lpf;
    alignas(32) CoefSet coefSets[numSets] {};
    alignas(32) ChannelState channelStates[2] {};
    // Scratch of each sample: where each band's tap lies in delayBuffer.
    alignas(32) uint32_t tapIndex[numBands] {};

private:
    void deriveOddBands() noexcept;
    void computeCoefSets(double sr) noexcept;
    void chooseFilters(double sr) noexcept;
    void prepareDelayMemory();
};
