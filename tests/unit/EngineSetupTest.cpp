// The filter bank as initPlay builds it: derived bands, coefficient sets,
// tap delays, delay memory and the output filters' settings.

#include <cmath>
#include <complex>
#include <cstring>

#include <gtest/gtest.h>

#include "AudioResonanceFilter.h"
#include "BandTable.h"
#include "EngineTestSupport.h"
#include "FilteredControls.h"

using enginetest::makeProcessor;

namespace
{
using Bank = Algorythm<double, 2>;

// One derived odd row: its index in the 64-band table, and the centre frequency and Q the build
// must reach.
struct DerivedBand
{
    int band;
    double freq;
    double q;
};

// The derived odd rows as the band table documents them.
const DerivedBand derivedBands[] = {
    { 1, 98.971646, 6.36878521 },   { 3, 130.21301, 8.37413988 },   { 5, 161.451647, 10.356563 },
    { 7, 192.707976, 12.3431898 },  { 9, 223.962736, 14.3551467 },  { 11, 255.955189, 14.9268758 },
    { 13, 291.404805, 15.1286868 }, { 15, 331.029617, 15.4218235 }, { 17, 375.170299, 15.7092877 },
    { 19, 424.247066, 15.9991477 }, { 21, 478.702317, 16.2942884 }, { 23, 539.012682, 16.5876277 },
    { 25, 605.694788, 16.8788456 }, { 27, 679.29825, 17.1697065 },  { 29, 760.402155, 17.4655807 },
    { 31, 849.630659, 17.7556698 }, { 33, 947.647282, 18.0495221 }, { 35, 1055.15103, 18.3442621 },
    { 37, 1172.89473, 18.6357125 }, { 39, 1301.67264, 18.9296668 }, { 41, 1442.32526, 19.2224629 },
    { 43, 1595.74378, 19.5167951 }, { 45, 1762.87377, 19.8096381 }, { 47, 1944.71253, 20.1039118 },
    { 49, 2142.31535, 20.397359 },  { 51, 2356.79607, 20.6913336 }, { 53, 2589.32943, 20.9852587 },
    { 55, 2841.15506, 21.2793386 }, { 57, 3113.57731, 21.5734598 }, { 59, 3407.97015, 21.8675922 },
    { 61, 3725.77872, 22.1619064 },
};

TEST(EngineSetup, OddBandsAreDerivedFromTheirNeighbours)
{
    auto processor = makeProcessor(48000.0);
    const auto& bands = processor->manager.algo.bands;

    for (const auto& expected : derivedBands)
    {
        SCOPED_TRACE(expected.band);
        const auto& band = bands[(size_t) expected.band];
        // The tolerance is relative, one part in 10^8, because the expected values carry about
        // nine significant digits.
        EXPECT_NEAR(band.freq, expected.freq, expected.freq * 1e-8);
        EXPECT_NEAR(band.q, expected.q, expected.q * 1e-8);
    }

    // The stored rows, every even one and band 63, are used as they stand.
    for (size_t k = 0; k < 64; ++k)
    {
        // Skips the odd rows 1 to 61, which derivedBands covers, leaving the even rows and row 63.
        if (k % 2 == 1 && k != 63)
            continue;
        EXPECT_EQ(bands[k].freq, BandTable::rows[k].freq) << k;
        EXPECT_EQ(bands[k].q, BandTable::rows[k].q) << k;
    }
    // Delays are taken from the table for all 64 rows, derived ones included.
    for (size_t k = 0; k < 64; ++k)
        EXPECT_EQ(bands[k].delayAt48k, BandTable::rows[k].delayAt48k) << k;
}

TEST(EngineSetup, RebuildingGivesTheSameBank)
{
    auto processor = makeProcessor(44100.0);
    auto& algo = processor->manager.algo;

    // Snapshot of bands, coefficient sets and taps, taken before a second initPlay on the same
    // processor.
    const auto bands = algo.bands;
    CoefSet sets[5];
    std::memcpy(sets, algo.coefSets, sizeof sets);
    uint32_t taps[64];
    std::memcpy(taps, algo.tapDelay, sizeof taps);

    algo.initPlay();

    // memcmp compares bytes, so any difference in a double's bit pattern counts, not only a
    // difference in value.
    EXPECT_EQ(std::memcmp(bands.data(), algo.bands.data(), sizeof(BandSpec) * 64), 0);
    EXPECT_EQ(std::memcmp(sets, algo.coefSets, sizeof sets), 0);
    EXPECT_EQ(std::memcmp(taps, algo.tapDelay, sizeof taps), 0);
}

struct RangeCase
{
    int set;
    int band;
    bool filled;
};

TEST(EngineSetup, EachSetFillsOnlyItsBandRange)
{
    // Each set's first and last filled band, and the one just outside. A and D run 0 to 63, B 0 to
    // 59, C 0 to 44, and E 1 to 56.
    const RangeCase cases[] = {
        { Bank::setA, 0, true },   { Bank::setA, 63, true },  { Bank::setB, 0, true },   { Bank::setB, 59, true },
        { Bank::setB, 60, false }, { Bank::setB, 63, false }, { Bank::setC, 0, true },   { Bank::setC, 44, true },
        { Bank::setC, 45, false }, { Bank::setC, 63, false }, { Bank::setD, 0, true },   { Bank::setD, 63, true },
        { Bank::setE, 0, false },  { Bank::setE, 1, true },   { Bank::setE, 56, true },  { Bank::setE, 57, false },
        { Bank::setE, 63, false },
    };

    auto processor = makeProcessor(48000.0);
    const auto& sets = processor->manager.algo.coefSets;
    for (const auto& c : cases)
    {
        const auto& set = sets[c.set];
        const size_t k = (size_t) c.band;
        SCOPED_TRACE(testing::Message() << "set " << c.set << " band " << c.band);
        // A filled band has all four coefficients non-zero; an empty one has all four zero.
        EXPECT_EQ(set.b0[k] != 0.0, c.filled);
        EXPECT_EQ(set.b2[k] != 0.0, c.filled);
        EXPECT_EQ(set.negA1[k] != 0.0, c.filled);
        EXPECT_EQ(set.negA2[k] != 0.0, c.filled);
    }
}

// Each filled band is a band-pass with 0 dB peak at its centre times the set's
// multiplier, and b2 = -b0.
TEST(EngineSetup, EveryFilledBandPeaksAtUnityOnItsCentre)
{
    // Frequency factor of each set, in coefSets order, applied to the band centre.
    const double multipliers[] = { 1.0, 2.0, 4.0, 0.5, 0.25 };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = makeProcessor(rate);
        const auto& algo = processor->manager.algo;
        int filled = 0;
        for (int s = 0; s < 5; ++s)
        {
            const auto& set = algo.coefSets[s];
            for (size_t k = 0; k < 64; ++k)
            {
                if (set.b0[k] == 0.0)
                    continue;
                ++filled;
                EXPECT_EQ(set.b2[k], -set.b0[k]);
                // w is the set's centre frequency as an angle per sample. z1 is e^(-jw), that is
                // z^-1 on the unit circle, so h is the band's transfer function evaluated at its
                // own centre. Its magnitude must be 1 within 1e-9.
                const double w = 2.0 * 3.141592653589793 * algo.bands[k].freq * multipliers[s] / rate;
                const std::complex<double> z1 = std::polar(1.0, -w);
                const std::complex<double> z2 = z1 * z1;
                const auto h = set.b0[k] * (1.0 - z2) / (1.0 - set.negA1[k] * z1 - set.negA2[k] * z2);
                EXPECT_NEAR(std::abs(h), 1.0, 1e-9) << "rate " << rate << " set " << s << " band " << k;
            }
        }
        // 64 + 60 + 45 + 64 + 56 = 289 filled bands, the full ranges of
        // EachSetFillsOnlyItsBandRange. None is silenced at these rates, which are all above 32
        // kHz.
        EXPECT_EQ(filled, 64 + 60 + 45 + 64 + 56);
    }
}

// Same coefficients, delays and sizes as the literal model, bit for bit.
TEST(EngineSetup, BuildMatchesTheLiteralModel)
{
    // Rates from 8 to 192 kHz, including low rates where some bands lie above Nyquist.
    for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        auto processor = makeProcessor(rate);
        const auto& algo = processor->manager.algo;

        ReferenceEngine reference;
        reference.prepare(rate);

        for (size_t k = 0; k < 64; ++k)
        {
            // bitsOf compares the doubles' bit patterns, so results must agree exactly, not just
            // within rounding.
            EXPECT_EQ(enginetest::bitsOf(algo.bands[k].freq), enginetest::bitsOf(reference.bands[k].freq)) << k;
            EXPECT_EQ(enginetest::bitsOf(algo.bands[k].q), enginetest::bitsOf(reference.bands[k].q)) << k;
            EXPECT_EQ(algo.tapDelay[k], reference.tapDelay[k]) << k;
        }
        // All five coefficient sets are compared as one block of bytes against the reference's.
        EXPECT_EQ(std::memcmp(algo.coefSets, reference.sets.data(), sizeof algo.coefSets), 0);
        EXPECT_EQ(algo.bufferSize, reference.bufferSize);
        EXPECT_EQ(algo.mem.spanStart, reference.spanStart);
        EXPECT_EQ(algo.mem.spanLength, reference.spanLength);
        EXPECT_EQ(enginetest::bitsOf(algo.hpf.targetCoef.load()), enginetest::bitsOf(reference.hpfTarget));
        EXPECT_EQ(enginetest::bitsOf(algo.hpf.smoothCoef.load()), enginetest::bitsOf(reference.hpfSmooth));
        EXPECT_EQ(enginetest::bitsOf(algo.lpf.g.load()), enginetest::bitsOf(reference.lpfG));
    }
}

struct SizeCase
{
    double deviceRate;
    uint32_t spanLength;
    uint32_t bufferSize;
    uint32_t tap12;
    uint32_t tap13;
    uint32_t tap63;
};

// Hand-worked: span = ceil(rate * 600 / 48000); tap = delay * (rate / 48000),
// truncated; a rate under 8000 Hz counts as 48000 Hz.
TEST(EngineSetup, DelayMemoryAndTapsFollowTheRate)
{
    // Worked row: 44100 × 600 / 48000 = 551.25, rounded up to 552. In every row bufferSize is two
    // more than the span, so 554 here. The 4000 and 0 rows fall under 8000 Hz and so get the 48
    // kHz figures.
    const SizeCase cases[] = {
        { 8000.0, 100, 102, 4, 10, 96 },       { 11025.0, 138, 140, 6, 13, 133 },
        { 22050.0, 276, 278, 12, 27, 266 },    { 44100.0, 552, 554, 24, 55, 533 },
        { 48000.0, 600, 602, 27, 60, 580 },    { 96000.0, 1200, 1202, 54, 120, 1161 },
        { 192000.0, 2400, 2402, 108, 240, 2322 }, { 4000.0, 600, 602, 27, 60, 580 },
        { 0.0, 600, 602, 27, 60, 580 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deviceRate);
        auto processor = makeProcessor(c.deviceRate);
        const auto& algo = processor->manager.algo;

        // makeProcessor leaves the bank prepared, whatever the rate.
        EXPECT_FALSE(algo.notReady);
        EXPECT_EQ(algo.mem.spanStart, 1u);
        EXPECT_EQ(algo.mem.spanLength, c.spanLength);
        // The registry's allocation cursor ends exactly at bufferSize, and writing starts at the
        // last slot, bufferSize - 1.
        EXPECT_EQ(algo.registry.allocCursor, c.bufferSize);
        EXPECT_EQ(algo.bufferSize, c.bufferSize);
        EXPECT_EQ(algo.writeIndex, c.bufferSize - 1);
        // Bands 0 to 11 have no tap delay at any rate.
        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ(algo.tapDelay[k], 0u) << k;
        EXPECT_EQ(algo.tapDelay[12], c.tap12);
        EXPECT_EQ(algo.tapDelay[13], c.tap13);
        EXPECT_EQ(algo.tapDelay[63], c.tap63);
        // Every tap stays inside the span.
        for (size_t k = 0; k < 64; ++k)
            EXPECT_LT(algo.tapDelay[k], c.spanLength) << k;
    }
}

TEST(EngineSetup, RegistryHoldsTheThreeClientsInOrder)
{
    // Constructed but never prepared: the bank is not ready and has no delay memory yet.
    auto processor = std::make_unique<AfxProcessor>();
    auto& algo = processor->manager.algo;

    EXPECT_TRUE(algo.notReady);
    EXPECT_EQ(algo.delayBuffer, nullptr);
    // Three clients, registered as mem, hpf, lpf, with the slot after them still null. The cursor
    // starts at 1 before anything is allocated.
    EXPECT_EQ(algo.registry.clientCount, 3u);
    EXPECT_EQ(algo.registry.allocCursor, 1u);
    EXPECT_EQ(algo.registry.clients[0], &algo.mem);
    EXPECT_EQ(algo.registry.clients[1], &algo.hpf);
    EXPECT_EQ(algo.registry.clients[2], &algo.lpf);
    EXPECT_EQ(algo.registry.clients[3], nullptr);
    EXPECT_EQ(algo.delayRegistry, &algo.registry);
    // 0.6000000238418579 is the float 0.6f widened to double.
    EXPECT_EQ(algo.lpf.k, 0.6000000238418579);
    // The construction value equals 1 - e^(-2π·100/48000). Here 2π·100/48000 ≈ 0.0130900, and 1 -
    // e^-0.0130900 ≈ 0.0130047, the same formula the listener tests check for smoothCoef.
    EXPECT_EQ(algo.hpf.smoothCoef.load(), 0.013004668342324832);

    // The 48 kHz construction value is what the formula gives there.
    algo.hpf.applySampleRate(48000.0f);
    EXPECT_EQ(algo.hpf.smoothCoef.load(), 0.013004668342324832);
}

struct ChoiceCase
{
    int lpfIndex;
    int hpfIndex;
    double lowPass;
    double highPass;
};

// Choice index to frequency: low-pass 0, 1, 2 give 22000, 2560, 3400 Hz, and high-pass 0, 1, 2
// give 5, 100, 300 Hz. The mixed rows show the two choices are read independently.
const ChoiceCase choiceCases[] = {
    { 0, 0, 22000.0, 5.0 },
    { 1, 1, 2560.0, 100.0 },
    { 2, 2, 3400.0, 300.0 },
    { 2, 0, 3400.0, 5.0 },
    { 0, 1, 22000.0, 100.0 },
};

// The bank reads the choices when it is built.
TEST(EngineSetup, OutputFiltersFollowTheChoicesWhenBuilt)
{
    for (const auto& c : choiceCases)
    {
        SCOPED_TRACE(testing::Message() << "lpf " << c.lpfIndex << " hpf " << c.hpfIndex);
        // A fresh, unprepared processor per case, so the choices are set before any bank exists.
        auto processor = std::make_unique<AfxProcessor>();
        enginetest::set(*processor, "lpfCombo", (float) c.lpfIndex);
        enginetest::set(*processor, "hpfCombo", (float) c.hpfIndex);
        processor->setRateAndBufferSizeDetails(48000.0, 256);
        processor->prepareToPlay(48000.0, 256);

        const auto& algo = processor->manager.algo;
        EXPECT_EQ(algo.lpf.freq.load(), c.lowPass);
        EXPECT_EQ(algo.hpf.freq.load(), c.highPass);
        // g = 2 pi (f / 4) / rate; the high-pass target 1 - e^(-2 pi f / rate).
        EXPECT_NEAR(algo.lpf.g.load(), 2.0 * 3.141592653589793 * c.lowPass / 4.0 / 48000.0, 1e-12);
        // Worked: high-pass choice 1 at 48 kHz gives 1 - e^(-2π·100/48000) ≈ 0.0130047. Low-pass
        // choice 2 gives g = 2π·850/48000 ≈ 0.11127.
        EXPECT_NEAR(algo.hpf.targetCoef.load(), 1.0 - std::exp(-2.0 * 3.141592653589793 * c.highPass / 48000.0),
                    1e-12);
    }
}

TEST(EngineSetup, HighPassGlidesUpFromZeroAfterTheFirstBuild)
{
    auto processor = makeProcessor(48000.0);
    auto& hpf = processor->manager.algo.hpf;
    // 0.000654 is 1 - e^(-2π·5/48000) ≈ 0.0006543, the 5 Hz high-pass.
    EXPECT_NEAR(hpf.targetCoef.load(), 0.000654, 0.0000005);
    // The glide starts at zero, so the high-pass comes in gradually after the first build.
    EXPECT_EQ(hpf.curCoef, 0.0);

    double x[2] = { 1.0, -1.0 };
    hpf.process(x);
    // One sample in, the gain is 1 - smoothCoef × targetCoef, about 1 - 0.0130 × 0.000654 ≈
    // 0.9999915 at 48 kHz. The second channel shows the same gain with its sign.
    const double expectedGain = 1.0 - hpf.smoothCoef.load() * hpf.targetCoef.load();
    EXPECT_DOUBLE_EQ(x[0], expectedGain);
    EXPECT_DOUBLE_EQ(x[1], -expectedGain);

    // A rebuild keeps the glide where it is.
    const double glide = hpf.curCoef;
    // Calling initPlay again must keep curCoef while the filter state in lpState is cleared.
    processor->manager.algo.initPlay();
    EXPECT_EQ(hpf.curCoef, glide);
    EXPECT_EQ(hpf.lpState[0], 0.0);
}

TEST(EngineSetup, OutputFiltersSettleAsLowAndHighPass)
{
    auto processor = makeProcessor(48000.0);
    auto& algo = processor->manager.algo;
    // highOut starts at 1, so the test can only pass if the loop really drove it to zero.
    double lowOut = 0.0, highOut = 1.0;
    // One second of constant 0.25: the low-pass must pass this DC unchanged and the high-pass must
    // remove it.
    for (int i = 0; i < 48000; ++i)
    {
        double x[2] = { 0.25, 0.25 };
        algo.lpf.process(x);
        lowOut = x[0];
        double y[2] = { 0.25, 0.25 };
        algo.hpf.process(y);
        highOut = y[0];
    }
    EXPECT_NEAR(lowOut, 0.25, 1e-12);
    EXPECT_NEAR(highOut, 0.0, 1e-6);
}

// The rebuild at the bottom of a restart fade reuses the memory it has and
// clears it.
TEST(EngineSetup, RestartReusesAndClearsTheDelayMemory)
{
    auto processor = makeProcessor(48000.0);
    auto& manager = processor->manager;
    auto& algo = manager.algo;
    manager.filteredControls.updateTargets();

    enginetest::TestSignal signal(48000.0);
    // 4000 frames of test signal fill the delay memory, 2 × 602 = 1204 doubles at 48 kHz. Over
    // 1000 of them must be non-zero before the restart.
    for (int i = 0; i < 4000; ++i)
    {
        auto s = signal.next();
        AudioSample<double, 2> frame { { s[0], s[1] } };
        manager.doAlgo(frame, 2);
    }
    const double* memory = algo.delayBuffer;
    int nonZero = 0;
    for (size_t i = 0; i < 2 * algo.bufferSize; ++i)
        nonZero += memory[i] != 0.0;
    ASSERT_GT(nonZero, 1000);

    // Requesting a restart starts a fade. The rebuild runs at the fade's bottom, after which the
    // state is fadingIn.
    manager.restartFader.restartRequest.store(1);
    // Fade out until the rebuild has happened.
    int calls = 0;
    while (manager.restartFader.restartState.load() != RestartFader::fadingIn)
    {
        auto s = signal.next();
        AudioSample<double, 2> frame { { s[0], s[1] } };
        manager.doAlgo(frame, 2);
        // Caps the loop at 1100 calls, so a fade that never turns fails instead of hanging.
        ASSERT_LT(++calls, 1100);
    }

    // Same pointer: the rebuild at the same rate kept the existing memory.
    EXPECT_EQ(algo.delayBuffer, memory);
    EXPECT_EQ(algo.bufferSize, 602u);
    // The rebuilding call stored its own frame in the cleared memory; nothing else is left.
    nonZero = 0;
    for (size_t i = 0; i < 2 * algo.bufferSize; ++i)
        nonZero += memory[i] != 0.0;
    // At most two non-zero values remain: the frame written by the rebuilding call.
    EXPECT_LE(nonZero, 2);
    // Writing restarts at 601, which is bufferSize - 1, and that call's frame moved it one lower.
    EXPECT_EQ(algo.writeIndex, 601u - 1u);
}

TEST(EngineSetup, NewRateGetsNewMemory)
{
    auto processor = makeProcessor(48000.0);
    // A new rate through a full prepare: the span doubles to 1200, bufferSize becomes 1202, and
    // all 2 × 1202 values start at zero.
    processor->setRateAndBufferSizeDetails(96000.0, 512);
    processor->prepareToPlay(96000.0, 512);
    const auto& algo = processor->manager.algo;
    EXPECT_EQ(algo.bufferSize, 1202u);
    // ASSERT stops at the first non-zero value instead of reporting thousands.
    for (size_t i = 0; i < 2 * algo.bufferSize; ++i)
        ASSERT_EQ(algo.delayBuffer[i], 0.0) << i;
}

// Below 32 kHz the 22 kHz low-pass is held at 11/16 of the rate; from 32 kHz
// up its coefficient is the plain formula's.
TEST(EngineSetup, LowPassCutoffIsHeldBelowItsStabilityLimit)
{
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        // plain is 2π·(f/4)/rate with no cap applied.
        const double plain = 22000.0 * 0.25 * 6.283185307179586 / rate;
        const double g = AudioResonanceFilter<double, 2>::coefficientFor(22000.0, rate);
        // At 32 kHz the two agree: 22000 is exactly 11/16 of 32000, so plain = 0.6875·π/2 ≈
        // 1.0799, the same constant every lower rate is held to. The stability bound, -0.6 + √4.36
        // ≈ 1.488 less a 0.3 margin, is 1.188.
        if (rate >= 32000.0)
            EXPECT_EQ(enginetest::bitsOf(g), enginetest::bitsOf(plain));
        else
            EXPECT_NEAR(g, 0.6875 * 3.141592653589793 / 2.0, 1e-12);
        // Stable while g < -k + sqrt(k^2 + 4) with k = 0.6.
        EXPECT_LT(g, -0.6 + std::sqrt(0.36 + 4.0) - 0.3);
        // The other two choices are never touched.
        for (double f : { 2560.0, 3400.0 })
            EXPECT_EQ(enginetest::bitsOf(AudioResonanceFilter<double, 2>::coefficientFor(f, rate)),
                      enginetest::bitsOf(f * 0.25 * 6.283185307179586 / rate));
    }
}

// A band centred at or above Nyquist is silent; none is from 32 kHz up.
TEST(EngineSetup, BandsAboveNyquistAreSilent)
{
    // Set factors and each set's filled band range, as in EachSetFillsOnlyItsBandRange.
    const double multipliers[] = { 1.0, 2.0, 4.0, 0.5, 0.25 };
    const int first[] = { 0, 0, 0, 0, 1 };
    const int last[] = { 63, 59, 44, 63, 56 };
    // Set B's highest centre, 2 x 3407.97 Hz, reaches Nyquist at about 13.6 kHz.
    for (double rate : { 8000.0, 11025.0, 13000.0, 16000.0, 32000.0 })
    {
        auto processor = makeProcessor(rate);
        const auto& algo = processor->manager.algo;
        int silenced = 0;
        for (int s = 0; s < 5; ++s)
            for (int k = first[s]; k <= last[s]; ++k)
            {
                // A band counts as above Nyquist when its centre times the set's factor reaches
                // half the rate.
                const bool aboveNyquist = algo.bands[(size_t) k].freq * multipliers[s] >= rate / 2.0;
                EXPECT_EQ(algo.coefSets[s].b0[k] == 0.0, aboveNyquist) << rate << " set " << s << " band " << k;
                silenced += aboveNyquist;
            }
        // 13700 lies between 13000, where set B's top band is still above Nyquist, and 16000,
        // where the test expects nothing silenced.
        if (rate >= 13700.0)
            EXPECT_EQ(silenced, 0) << rate;
        else
            EXPECT_GT(silenced, 0) << rate;
    }
}
} // namespace
