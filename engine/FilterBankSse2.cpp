#include <cstdint>
#include <emmintrin.h>

#include "FilterBankKernel.h"

namespace
{
// Two bands per step; SSE2 is part of every x86-64.
struct Lanes2
{
    using V = __m128d;
    static constexpr size_t width = 2;

    static V load(const double* p) noexcept { return _mm_load_pd(p); }
    static void store(double* p, V v) noexcept { _mm_store_pd(p, v); }
    static V add(V a, V b) noexcept { return _mm_add_pd(a, b); }
    static V mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
    static V abs(V a) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }

    static void gatherTaps(const double* const (&frames)[width], V& left, V& right) noexcept
    {
        const V a = _mm_load_pd(frames[0]);
        const V b = _mm_load_pd(frames[1]);
        left = _mm_unpacklo_pd(a, b);
        right = _mm_unpackhi_pd(a, b);
    }

    // Steps the counters down by 2^61 where the sign bits of now and before
    // differ (+0 and -0 differ too) and returns counter * 2^-63. There is no
    // int64-to-double instruction: s + 4 (0 to 7) is put into the low bits of
    // 2^50 (bits 0x4310000000000000), where one unit is 0.25, which gives
    // 2^50 + (s + 4) / 4; taking 2^50 + 1 away leaves s / 4.
    static V signStep(int64_t* counter, V now, V before) noexcept
    {
        const __m128i signBit = _mm_set1_epi64x(INT64_MIN);
        const __m128i changed =
            _mm_and_si128(_mm_xor_si128(_mm_castpd_si128(now), _mm_castpd_si128(before)), signBit);
        auto* slot = reinterpret_cast<__m128i*>(counter);
        const __m128i next = _mm_sub_epi64(_mm_load_si128(slot), _mm_srli_epi64(changed, 2));
        _mm_store_si128(slot, next);
        const __m128i offset = _mm_srli_epi64(_mm_xor_si128(next, signBit), 61);
        const V scaled = _mm_castsi128_pd(_mm_or_si128(offset, _mm_set1_epi64x(0x4310000000000000)));
        return _mm_sub_pd(scaled, _mm_set1_pd(0x1p50 + 1.0));
    }
};
} // namespace

void runFilterBankSse2(FilterBankFrame& frame) noexcept
{
    runBankFor<Lanes2>(frame);
}
