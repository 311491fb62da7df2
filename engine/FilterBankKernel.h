#pragma once

// The per-sample work of the filter bank over all 64 bands, written once for
// any lane width. Included only by FilterBankSse2.cpp and FilterBankAvx2.cpp,
// each with its own lane type. Everything here has internal linkage on
// purpose: each includer compiles its own copy for its own instruction set,
// and the linker must never pick the AVX2 copy for the two-lane path.
//
// Every lane does the same IEEE operations in the same order whatever the
// width, so the widths agree to the bit. The one place where the width could
// show is the band sums: each is kept as an even and an odd partial sum in
// band order, so a step of four bands adds its low pair, then its high pair.
//
// A lane type L provides: V (a vector of doubles), width, load, store, add,
// sub, mul, abs, gatherTaps, signStep and accumulate.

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
// rings' slots are given for this step of bands; y1 receives y[n-1].
template <class L>
inline typename L::V stepDown(const StageCoefs<L>& c, int64_t* counter, double* x2Slot, const double* y1Slot,
                              double* y2Slot, typename L::V in, typename L::V inBefore, typename L::V& y1) noexcept
{
    const auto m = L::signStep(counter, in, inBefore);
    const auto x = L::mul(in, m);
    const auto x2 = L::load(x2Slot);
    L::store(x2Slot, x);
    y1 = L::load(y1Slot);
    const auto y = biquad<L>(c, x, x2, y1, L::load(y2Slot));
    L::store(y2Slot, y);
    return y;
}

template <class L, size_t numChannels>
inline void runBank(FilterBankFrame& f) noexcept
{
    using V = typename L::V;
    constexpr size_t width = L::width;
    constexpr size_t numBands = ChannelState::numBands;

    const CoefSet& setA = f.coefSets[0];
    const CoefSet& setB = f.coefSets[1];
    const CoefSet& setC = f.coefSets[2];
    const CoefSet& setD = f.coefSets[3];
    const CoefSet& setE = f.coefSets[4];

    ChannelState* st[numChannels];
    uint32_t older[numChannels]; // slot of n-2, takes n
    uint32_t last[numChannels];  // slot of n-1
    __m128d sums[numChannels][4];
    for (size_t c = 0; c < numChannels; ++c)
    {
        st[c] = f.states + c;
        older[c] = st[c]->phase;
        last[c] = older[c] ^ 1u;
        for (auto& s : sums[c])
            s = _mm_setzero_pd();
    }

    for (size_t k = 0; k < numBands; k += width)
    {
        // Positions move down one frame per sample, so a tap of delay d reads
        // the frame stored d samples ago.
        const double* frames[width];
        for (size_t j = 0; j < width; ++j)
        {
            uint32_t pos = f.readBase + f.tapDelay[k + j];
            if (pos >= f.bufferSize)
                pos -= f.bufferSize;
            frames[j] = f.delayBuffer + 2 * static_cast<size_t>(pos);
        }
        V taps[2];
        L::gatherTaps(frames, taps[0], taps[1]);

        // Stage A: two sections of the band split.
        V w[numChannels], w1[numChannels], w2[numChannels];
        {
            const auto cA = loadStage<L>(setA, k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                const V tap2 = L::load(&s.tap[older[c]][k]);
                L::store(&s.tap[older[c]][k], taps[c]);
                const V mid1 = L::load(&s.mid[last[c]][k]);
                const V mid2 = L::load(&s.mid[older[c]][k]);
                const V mid = biquad<L>(cA, taps[c], tap2, mid1, mid2);
                L::store(&s.mid[older[c]][k], mid);
                w1[c] = L::load(&s.w[last[c]][k]);
                w2[c] = L::load(&s.w[older[c]][k]);
                w[c] = biquad<L>(cA, mid, mid2, w1[c], w2[c]);
                L::store(&s.w[older[c]][k], w[c]);
            }
        }

        // Stage B: one octave up from the rectified band signal.
        V yB[numChannels], yB2[numChannels];
        {
            const auto cB = loadStage<L>(setB, k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                const V y1 = L::load(&s.yB[last[c]][k]);
                yB2[c] = L::load(&s.yB[older[c]][k]);
                yB[c] = biquad<L>(cB, L::abs(w[c]), L::abs(w2[c]), y1, yB2[c]);
                L::store(&s.yB[older[c]][k], yB[c]);
                L::accumulate(sums[c][0], yB[c]);
            }
        }

        // Stage C: two octaves up, rectifying stage B.
        {
            const auto cC = loadStage<L>(setC, k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                const V y1 = L::load(&s.yC[last[c]][k]);
                const V y2 = L::load(&s.yC[older[c]][k]);
                const V yC = biquad<L>(cC, L::abs(yB[c]), L::abs(yB2[c]), y1, y2);
                L::store(&s.yC[older[c]][k], yC);
                L::accumulate(sums[c][1], yC);
            }
        }

        // Stage D: one octave down, the band signal times its sign staircase.
        V yD[numChannels], yD1[numChannels];
        {
            const auto cD = loadStage<L>(setD, k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                yD[c] = stepDown<L>(cD, &s.counterD[k], &s.xD[older[c]][k], &s.yD[last[c]][k], &s.yD[older[c]][k],
                                    w[c], w1[c], yD1[c]);
                L::accumulate(sums[c][2], yD[c]);
            }
        }

        // Stage E: two octaves down, the same on stage D.
        {
            const auto cE = loadStage<L>(setE, k);
            for (size_t c = 0; c < numChannels; ++c)
            {
                ChannelState& s = *st[c];
                V yE1;
                const V yE = stepDown<L>(cE, &s.counterE[k], &s.xE[older[c]][k], &s.yE[last[c]][k],
                                         &s.yE[older[c]][k], yD[c], yD1[c], yE1);
                L::accumulate(sums[c][3], yE);
            }
        }
    }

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

template <class L>
inline void runBankFor(FilterBankFrame& f) noexcept
{
    if (f.stereo)
        runBank<L, 2>(f);
    else
        runBank<L, 1>(f);
}
} // namespace
