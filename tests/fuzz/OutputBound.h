#pragma once

// How loud the processor's output may be, relative to the peak of its input,
// while every filter of the engine is stable. Everything between input and
// output is linear or positively homogeneous (absolute values, multipliers
// that depend only on signs), so the output peak is bounded by a gain times the
// input peak, composed from the impulse-response l1 norms (the largest gain a
// filter can give any bounded input):
//
// - a constant-peak RBJ band-pass has an l1 norm below 1.34 for every centre
//   frequency below Nyquist and Q >= 1.6 (the lowest Q of the bank: 5.33 x 0.3);
//   the band split is two such sections (1.80), each voice stage one more;
// - per band and voice: +1 |A| through B: 2.41; +2 |B| through C: 3.23;
//   -1 A x [-1, 1] through D: 2.41; -2 D x [-1, 1] through E: 3.23;
// - times band counts (B 60, C 45, D 64, E 56) and top voice gains
//   (2 x 2.8, 2 x 5.068, 2 x 3.6375, 2 x 20.51): 810 + 1474 + 1123 + 7420 = 10827;
// - the four-times iterated state-variable low-pass (k = 0.6) stays below 2.2
//   up to g = 1.3 and below 3.3 up to g = 1.48, just under its stability limit;
//   the one-pole high-pass (input minus a convex smoothing of it) below 2;
// - the dry path adds at most 2, and the bypass and restart crossfades mix
//   the result with the input, which cannot raise the peak.
//
// So 10827 x 3.3 x 2 + 2 < 71500; the bound leaves some room on top. An engine
// that exceeds it has a filter that is not stable at that setting.
inline constexpr double kMaxOutputGain = 1.0e5;
