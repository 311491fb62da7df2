// Compiled with -mavx2 and called only where the processor has AVX2. What it
// includes defines no function outside this file's own unnamed namespace
// (ChannelState's helpers are defined out of line for that), so the linker
// has no AVX2 copy of a shared inline function to pick for other callers.

#include <cstdint>
#include <immintrin.h>

#include "FilterBankKernel.h"

namespace
{
// Four bands per step; same operations per lane as the two-lane build.
struct Lanes4
{
    using V = __m256d;
    static constexpr size_t width = 4;

    static V load(const double* p) noexcept { return _mm256_load_pd(p); }
    static void store(double* p, V v) noexcept { _mm256_store_pd(p, v); }
    static V add(V a, V b) noexcept { return _mm256_add_pd(a, b); }
    static V mul(V a, V b) noexcept { return _mm256_mul_pd(a, b); }
    static V abs(V a) noexcept { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }

    static void gatherTaps(const double* const (&frames)[width], V& left, V& right) noexcept
    {
        // (L0 R0 L2 R2) and (L1 R1 L3 R3) interleave into (L0 L1 L2 L3), (R0 R1 R2 R3).
        const V even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(frames[0])), _mm_load_pd(frames[2]), 1);
        const V odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(frames[1])), _mm_load_pd(frames[3]), 1);
        left = _mm256_unpacklo_pd(even, odd);
        right = _mm256_unpackhi_pd(even, odd);
    }

    // See the two-lane build.
    static V signStep(int64_t* counter, V now, V before) noexcept
    {
        const __m256i signBit = _mm256_set1_epi64x(INT64_MIN);
        const __m256i changed =
            _mm256_and_si256(_mm256_xor_si256(_mm256_castpd_si256(now), _mm256_castpd_si256(before)), signBit);
        auto* slot = reinterpret_cast<__m256i*>(counter);
        const __m256i next = _mm256_sub_epi64(_mm256_load_si256(slot), _mm256_srli_epi64(changed, 2));
        _mm256_store_si256(slot, next);
        const __m256i offset = _mm256_srli_epi64(_mm256_xor_si256(next, signBit), 61);
        const V scaled = _mm256_castsi256_pd(_mm256_or_si256(offset, _mm256_set1_epi64x(0x4310000000000000)));
        return _mm256_sub_pd(scaled, _mm256_set1_pd(0x1p50 + 1.0));
    }
};
} // namespace

void runFilterBankAvx2(FilterBankFrame& frame) noexcept
{
    runBankFor<Lanes4>(frame);
}
