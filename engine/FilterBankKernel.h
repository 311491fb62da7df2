#pragma once

// The per-sample work of the filter bank over all 64 bands, written once for
// any lane width. Included only by FilterBankSse2.cpp and FilterBankAvx2.cpp,
// each with its own lane type. Everything here has internal linkage on
// purpose: each includer compiles its own copy for its own instruction set,
// and the linker must never pick the AVX2 copy for the two-lane path.
//
// Every lane does the same IEEE operations in the same order whatever the
// width, so the widths agree to the bit. The band sums, an even and an odd
// partial sum each in band order, are formed by one pair-wise loop that both
// widths share.
//
// A lane type L provides: V (a vector of doubles), width, load, store, add,
// mul, abs, gatherTaps and signStep.

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "ChannelState.h"
#include "CoefSet.h"
#include "FilterBankFrame.h"

namespace
{
template <class L>
struct StageCoefs
{
    typename L::V b0, b2, negA1, negA2;
};

template <class L>
inline StageCoefs<L> loadStage(const CoefSet& set, size_t k) noexcept
{
    return { L::load(set.b0 + k), L::load(set.b2 + k), L::load(set.negA1 + k), L::load(set.negA2 + k) };
}

// b0 x[n] + b2 x[n-2] + negA1 y[n-1] + negA2 y[n-2], from left to right.
template <class L>
inline typename L::V biquad(const StageCoefs<L>& c, typename L::V x, typename L::V x2, typename L::V y1,
                            typename L::V y2) noexcept
{
    return L::add(L::add(L::add(L::mul(c.b0, x), L::mul(c.b2, x2)), L::mul(c.negA1, y1)), L::mul(c.negA2, y2));
}

// An octave down: the input times its sign staircase, band-passed. The
// rings' slots are given for this step of bands: x[n-2] and y[n-2] are read
// and replaced by x[n] and y[n].
template <class L>
inline void stepDown(const StageCoefs<L>& c, int64_t* counter, double* x2Slot, const double* y1Slot, double* y2Slot,
                     typename L::V in, typename L::V inBefore) noexcept
{
    const auto m = L::signStep(counter, in, inBefore);
    const auto x = L::mul(in, m);
    const auto x2 = L::load(x2Slot);
    L::store(x2Slot, x);
    L::store(y2Slot, biquad<L>(c, x, x2, L::load(y1Slot), L::load(y2Slot)));
}

// One sample of the bank in three passes over the bands: the split, the
// one-octave stages, the two-octave stages. A step of one pass holds a short
// chain of dependent filters, so the processor overlaps many steps; one pass
// with all six filters of a band in a chain is bound by their latency.
template <class L, size_t numChannels>
struct BankPass
{
    using V = typename L::V;

    FilterBankFrame& f;
    const double* const delay;
    const uint32_t* const tapIndex;
    ChannelState* st[numChannels];
    uint32_t older[numChannels]; // slot of n-2, takes n
    uint32_t last[numChannels];  // slot of n-1

    explicit BankPass(FilterBankFrame& frame) noexcept
        : f(frame), delay(frame.delayBuffer), tapIndex(frame.tapIndex)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            st[c] = f.states + c;
            older[c] = st[c]->phase;
            last[c] = older[c] ^ 1u;
        }
    }

    // Stage A: taps into band signals.
    void split(size_t k) noexcept
    {
        const double* frames[L::width];
        for (size_t j = 0; j < L::width; ++j)
            frames[j] = delay + tapIndex[k + j];
        V taps[2];
        L::gatherTaps(frames, taps[0], taps[1]);

        // Two sections in series.
        {
            const auto cA = loadStage<L>(f.coefSets[CoefSet::setA], k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                const V tap2 = L::load(&s.tap[older[c]][k]);
                L::store(&s.tap[older[c]][k], taps[c]);
                const V mid1 = L::load(&s.mid[last[c]][k]);
                const V mid2 = L::load(&s.mid[older[c]][k]);
                const V mid = biquad<L>(cA, taps[c], tap2, mid1, mid2);
                L::store(&s.mid[older[c]][k], mid);
                const V w1 = L::load(&s.w[last[c]][k]);
                const V w2 = L::load(&s.w[older[c]][k]);
                L::store(&s.wBefore[k], w2);
                L::store(&s.w[older[c]][k], biquad<L>(cA, mid, mid2, w1, w2));
            }
        }
    }

    // Stages B and D from the band signal.
    void firstOctaves(size_t k) noexcept
    {
        V w[numChannels], w1[numChannels], w2[numChannels];
        for (size_t c = 0; c < numChannels; ++c)
        {
            ChannelState& s = *st[c];
            w[c] = L::load(&s.w[older[c]][k]);
            w1[c] = L::load(&s.w[last[c]][k]);
            w2[c] = L::load(&s.wBefore[k]);
        }

        // Stage B: one octave up from the rectified band signal.
        {
            const auto cB = loadStage<L>(f.coefSets[CoefSet::setB], k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                const V y1 = L::load(&s.yB[last[c]][k]);
                const V y2 = L::load(&s.yB[older[c]][k]);
                L::store(&s.yBBefore[k], y2);
                L::store(&s.yB[older[c]][k], biquad<L>(cB, L::abs(w[c]), L::abs(w2[c]), y1, y2));
            }
        }

        // Stage D: one octave down, the band signal times its sign staircase.
        {
            const auto cD = loadStage<L>(f.coefSets[CoefSet::setD], k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                stepDown<L>(cD, &s.counterD[k], &s.xD[older[c]][k], &s.yD[last[c]][k], &s.yD[older[c]][k], w[c],
                            w1[c]);
            }
        }
    }

    // Stage C from B and stage E from D.
    void secondOctaves(size_t k) noexcept
    {
        {
            const auto cC = loadStage<L>(f.coefSets[CoefSet::setC], k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                const V x = L::abs(L::load(&s.yB[older[c]][k]));
                const V x2 = L::abs(L::load(&s.yBBefore[k]));
                const V y1 = L::load(&s.yC[last[c]][k]);
                const V y2 = L::load(&s.yC[older[c]][k]);
                L::store(&s.yC[older[c]][k], biquad<L>(cC, x, x2, y1, y2));
            }
        }

        {
            const auto cE = loadStage<L>(f.coefSets[CoefSet::setE], k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                const V in = L::load(&s.yD[older[c]][k]);
                const V inBefore = L::load(&s.yD[last[c]][k]);
                stepDown<L>(cE, &s.counterE[k], &s.xE[older[c]][k], &s.yE[last[c]][k], &s.yE[older[c]][k], in,
                            inBefore);
            }
        }
    }

    // The sums over the bands of stages B to E, from the outputs just stored:
    // pairs of bands in order, so lane 0 sums the even bands and lane 1 the
    // odd ones; eight independent chains for the processor to overlap.
    void finish() noexcept
    {
        const double* rings[numChannels][4];
        __m128d sums[numChannels][4];
        for (size_t c = 0; c < numChannels; ++c)
        {
            const ChannelState& s = *st[c];
            rings[c][0] = s.yB[older[c]];
            rings[c][1] = s.yC[older[c]];
            rings[c][2] = s.yD[older[c]];
            rings[c][3] = s.yE[older[c]];
            for (auto& sum : sums[c])
                sum = _mm_setzero_pd();
        }

        for (size_t k = 0; k < numBands; k += 2)
            for (size_t c = 0; c < numChannels; ++c)
                for (size_t i = 0; i < 4; ++i)
                    sums[c][i] = _mm_add_pd(sums[c][i], _mm_load_pd(rings[c][i] + k));

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 4; ++i)
                f.sums[c][i] = 0.0;

        for (size_t c = 0; c < numChannels; ++c)
        {
            st[c]->phase = last[c];
            for (size_t i = 0; i < 4; ++i)
            {
                // The odd bands' partial sum plus the even bands'.
                const __m128d s = sums[c][i];
                f.sums[c][i] = _mm_cvtsd_f64(_mm_unpackhi_pd(s, s)) + _mm_cvtsd_f64(s);
            }
        }
    }
};

template <class L, size_t numChannels>
inline void runBank(FilterBankFrame& f) noexcept
{
    BankPass<L, numChannels> pass(f);
    for (size_t k = 0; k < numBands; k += L::width)
        pass.split(k);
    for (size_t k = 0; k < numBands; k += L::width)
        pass.firstOctaves(k);
    for (size_t k = 0; k < numBands; k += L::width)
        pass.secondOctaves(k);
    pass.finish();
}

template <class L>
inline void runBankFor(FilterBankFrame& f) noexcept
{
    if (f.stereo)
        runBank<L, 2>(f);
    else
        runBank<L, 1>(f);
}
} // namespace
