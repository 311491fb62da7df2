/*
 * Computes an effect sample by sample in double precision: a delay memory feeds one tap per band,
 * each band passes through stages A to E of band-pass sections, and the summed stages are weighted
 * by four level values, then low-passed, high-passed and mixed with the dry input. prepare fixes
 * the rate and requests a restart. process smooths the parameter slots, runs the bypass ramp and
 * the fade-out, rebuild, fade-in cycle, then calls voicePath. initPlay rebuilds the band layout,
 * coefficients, histories, tap delays, filter state and a zeroed delay memory, and must run before
 * voicePath reads them.
 */
#include "ReferenceEngine.h"

#include <cmath>

#include "BandTable.h"

// With stabilityRule false, lowPassG never clamps and initPlay never silences bands near the
// Nyquist limit.
ReferenceEngine::ReferenceEngine(bool stabilityRule) : rule(stabilityRule)
{
    for (int k = 0; k < numBands; ++k)
    {
        const auto& row = BandTable::rows[(size_t) k];
        bands[(size_t) k] = { row.freq, row.q, row.delayAt48k };
    }
}

void ReferenceEngine::History::reset()
{
    for (auto& row : data)
        for (auto& v : row)
            v = 0.0;
    p[0] = data[0];
    p[1] = data[1];
    p[2] = data[2];
}

// Only the pointers move: the row two samples old becomes the current row and is overwritten on
// the next sample, so no values are copied.
void ReferenceEngine::History::rotate()
{
    double* oldest = p[2];
    p[2] = p[1];
    p[1] = p[0];
    p[0] = oldest;
}

void ReferenceEngine::Channel::reset()
{
    for (auto* h : { &tap, &midA, &w, &inB, &outB, &inC, &outC, &inD, &outD, &inE, &outE })
        h->reset();
    // With the counters at zero, stages D and E get zero input until the first sign change.
    for (int k = 0; k < numBands; ++k)
        countD[k] = countE[k] = 0;
}

void ReferenceEngine::Channel::rotate()
{
    for (auto* h : { &tap, &midA, &w, &inB, &outB, &inC, &outC, &inD, &outD, &inE, &outE })
        h->rotate();
}

double ReferenceEngine::level(float v)
{
    // Computes (6 - 4v)·v² with every step rounded to float: 0 gives 0, 0.5 gives 1 and 1 gives 2.
    float vv = v * v;
    float four = 4.0f * v;
    float slope = 6.0f - four;
    float product = slope * vv;
    return (double) product;
}

double ReferenceEngine::biquad(const Coefs& s, int k, double x, double x2, double y1, double y2)
{
    // A band-pass section with no b1 term and b2 = -b0, so only the input two samples back is
    // needed; a set left at zero returns 0.
    double y = s.b0[k] * x;
    y = y + s.b2[k] * x2;
    y = y + s.negA1[k] * y1;
    y = y + s.negA2[k] * y2;
    return y;
}

double ReferenceEngine::lowPassG(double freq, double sr) const
{
    double f = freq;
    // At 22050 Hz the limit is 15159.375 Hz, so the 22000 Hz choice is clamped; at 48000 Hz the
    // 33000 Hz limit lets it through.
    if (rule && f > 0.6875 * sr)
        f = 0.6875 * sr;
    // The frequency is quartered here, while voicePath runs its low-pass four rounds per sample on
    // the same input.
    return ((f * 0.25) * 6.283185307179586) / sr;
}

void ReferenceEngine::setHighPass(double freq, double sr)
{
    hpfFreq = freq;
    hpfSmooth = 1.0 - std::exp(-628.3185307179587 / sr);
    // hpfCur glides toward this one-pole coefficient by hpfSmooth per sample; 300 Hz at 48000 Hz
    // gives about 0.0385.
    hpfTarget = 1.0 - std::exp((freq * (-6.283185307179586)) / sr);
}

void ReferenceEngine::changeHighPass(int index)
{
    setHighPass(index == 2 ? 300.0 : index == 1 ? 100.0 : 5.0, (double) sampleRate);
}

void ReferenceEngine::changeLowPass(int index)
{
    // Indices 2 and 1 pick the lower cutoffs; any other index, out-of-range ones included, gives
    // 22000 Hz.
    lpfFreq = index == 2 ? 3400.0 : index == 1 ? 2560.0 : 22000.0;
    lpfG = lowPassG(lpfFreq, (double) sampleRate);
}

void ReferenceEngine::prepare(double deviceRate)
{
    float r = (float) deviceRate;
    // Rates below 8000 Hz, zero included, fall back to 48000; srRatio then scales the tap delays,
    // for example by 2 at 96000 Hz.
    sampleRate = r < 8000.0f ? 48000.0f : r;
    srRatio = sampleRate / 48000.0f;
    initPlay();
    // The request makes process fade out, run initPlay again and fade back in.
    restartRequest = 1;
}

void ReferenceEngine::initPlay()
{
    ++initPlayCount;
    const double sr = (double) sampleRate;

    // 1. Odd bands from their neighbours.
    const double eps = 0.0001;
    for (int j = 1; j <= 61; j += 2)
    {
        // Only odd bands are written, and only from their even neighbours, so repeated initPlay
        // calls give the same layout.
        const Band L = bands[(size_t) j - 1];
        const Band U = bands[(size_t) j + 1];
        double bwL = L.freq / L.q;
        // eL is the upper edge of the lower band and eU the lower edge of the upper band, each
        // from the band's centre and bandwidth.
        double eL = bwL * 0.5 + std::sqrt(bwL * bwL * 0.25 + L.freq * L.freq);
        double bwU = U.freq / U.q;
        double eU = std::sqrt(bwU * bwU * 0.25 + U.freq * U.freq) - bwU * 0.5;
        double gap = (eU - eL) - 2 * eps;
        double Qm = ((eL + eU) * 0.5) / gap;
        bands[(size_t) j].freq = (eL + eU) / (2 * std::sqrt(1 / (Qm * 4 * Qm) + 1));
        // q = freq / gap makes the new band's bandwidth equal to the gap between the neighbours'
        // edges less eps on each side.
        bands[(size_t) j].q = bands[(size_t) j].freq / gap;
    }

    // 2. Coefficient sets.
    const double m[5] = { 1, 2, 4, 0.5, 0.25 };
    const double c[5] = { 1, 0.7071067811865475, 0.5, 0.3, 1 };
    const int first[5] = { 0, 0, 0, 0, 1 };
    const int last[5] = { 63, 59, 44, 63, 56 };
    for (int s = 0; s < 5; ++s)
    {
        Coefs& set = sets[(size_t) s];
        // Bands outside first..last keep these zero coefficients and therefore output 0.
        set = Coefs {};
        for (int k = first[s]; k <= last[s]; ++k)
        {
            double f = bands[(size_t) k].freq;
            double q = bands[(size_t) k].q;
            double w = f * 6.283185307179586 * m[s] / sr;
            double alpha = std::sin(w) / (2 * q * c[s]);
            double b0 = alpha / (1 + alpha);
            double b2 = -b0;
            double a1 = -2 * std::cos(w) / (1 + alpha);
            double a2 = (1 - alpha) / (1 + alpha);
            // With the rule, set 1 at 48000 Hz silences every band of 12000 Hz or more, since
            // doubled it reaches the 24000 Hz limit.
            if (rule && f * m[s] >= sr / 2)
                continue; // left silent
            set.b0[k] = b0;
            set.b2[k] = b2;
            set.negA1[k] = -a1;
            set.negA2[k] = -a2;
        }
    }

    // 3. Histories.
    ch[0].reset();
    ch[1].reset();

    // 4. Tap delays.
    for (int k = 0; k < numBands; ++k)
        tapDelay[(size_t) k] = (uint32_t) (bands[(size_t) k].delayAt48k * (double) srRatio);

    // 5, 6. Output filters.
    hpfState[0] = hpfState[1] = 0;
    setHighPass(hpfChoice == 2 ? 300.0 : hpfChoice == 1 ? 100.0 : 5.0, sr);
    lpfLp[0] = lpfLp[1] = lpfBp[0] = lpfBp[1] = 0;
    changeLowPass(lpfChoice);

    // 7. The delay memory's span.
    uint32_t cursor = 1;
    spanStart = cursor;
    float product = sampleRate * 600.0f;
    float quotient = product / 48000.0f;
    // At 48000 Hz the span is 600 frames; at 44100 Hz 551.25 rounds up to 552, making bufferSize
    // 554.
    spanLength = (uint32_t) std::ceil(quotient);
    cursor = spanStart + spanLength + 1;

    // 8. A fresh, zero-filled delay memory.
    bufferSize = cursor;
    // Two doubles per frame, left then right, at 2 * position and the slot after it.
    delay.assign(2 * (size_t) bufferSize, 0.0);
    writeIndex = bufferSize - 1;

    notReady = false;
}

std::array<double, 2> ReferenceEngine::voicePath(const std::array<double, 2>& frame, int numChannels,
                                                 const std::array<float, 4>& levels)
{
    // 1. Delay write; after 0 the index goes on at bufferSize - 1.
    if (writeIndex == 0)
        writeIndex = bufferSize - 1;
    else
        writeIndex = writeIndex - 1;
    uint64_t wpos = ((uint64_t) writeIndex + (uint64_t) spanStart) % bufferSize;
    delay[2 * wpos] = frame[0];
    delay[2 * wpos + 1] = frame[1];

    // 2. Taps, both channels.
    for (int k = 0; k < numBands; ++k)
    {
        uint32_t sum32 = tapDelay[(size_t) k] + spanStart;
        // Positions run downward, so reading tapDelay places above the write position gets the
        // frame written tapDelay samples earlier.
        uint64_t pos = ((uint64_t) sum32 + (uint64_t) writeIndex) % bufferSize;
        ch[0].tap.cur()[k] = delay[2 * pos];
        ch[1].tap.cur()[k] = delay[2 * pos + 1];
    }

    // 3. Channel count.
    int nc = numChannels >= 2 ? 2 : 1;

    double sumB[2] = { 0, 0 }, sumC[2] = { 0, 0 }, sumD[2] = { 0, 0 }, sumE[2] = { 0, 0 };
    // For mono input only ch[0] is filtered, so channel 1's sums stay 0 and its wet output comes
    // from the output filters' state alone.
    for (int c = 0; c < nc; ++c)
    {
        Channel& s = ch[c];
        double evenB = 0, oddB = 0, evenC = 0, oddC = 0, evenD = 0, oddD = 0, evenE = 0, oddE = 0;
        for (int k = 0; k < numBands; ++k)
        {
            // 4. Stage A, two sections.
            s.midA.cur()[k] = biquad(sets[0], k, s.tap.cur()[k], s.tap.prev2()[k], s.midA.prev()[k], s.midA.prev2()[k]);
            s.w.cur()[k] = biquad(sets[0], k, s.midA.cur()[k], s.midA.prev2()[k], s.w.prev()[k], s.w.prev2()[k]);
            double w = s.w.cur()[k];

            // 5. Stage B.
            s.inB.cur()[k] = std::fabs(w);
            double yB = biquad(sets[1], k, s.inB.cur()[k], s.inB.prev2()[k], s.outB.prev()[k], s.outB.prev2()[k]);
            s.outB.cur()[k] = yB;

            // 6. Stage C.
            s.inC.cur()[k] = std::fabs(yB);
            double yC = biquad(sets[2], k, s.inC.cur()[k], s.inC.prev2()[k], s.outC.prev()[k], s.outC.prev2()[k]);
            s.outC.cur()[k] = yC;

            // 7. Stage D.
            if (std::signbit(w) != std::signbit(s.w.prev()[k]))
                s.countD[k] = (int64_t) ((uint64_t) s.countD[k] - ((uint64_t) 1 << 61));
            double multD = (double) s.countD[k] * 1.0842021724855044e-19;
            s.inD.cur()[k] = w * multD;
            double yD = biquad(sets[3], k, s.inD.cur()[k], s.inD.prev2()[k], s.outD.prev()[k], s.outD.prev2()[k]);
            s.outD.cur()[k] = yD;

            // 8. Stage E.
            if (std::signbit(yD) != std::signbit(s.outD.prev()[k]))
                s.countE[k] = (int64_t) ((uint64_t) s.countE[k] - ((uint64_t) 1 << 61));
            double multE = (double) s.countE[k] * 1.0842021724855044e-19;
            s.inE.cur()[k] = yD * multE;
            double yE = biquad(sets[4], k, s.inE.cur()[k], s.inE.prev2()[k], s.outE.prev()[k], s.outE.prev2()[k]);
            s.outE.cur()[k] = yE;

            // Summing even and odd bands apart and then adding odd to even fixes the order of
            // floating-point additions.
            if (k % 2 == 0)
            {
                evenB += yB; evenC += yC; evenD += yD; evenE += yE;
            }
            else
            {
                oddB += yB; oddC += yC; oddD += yD; oddE += yE;
            }
        }
        sumB[c] = oddB + evenB;
        sumC[c] = oddC + evenC;
        sumD[c] = oddD + evenD;
        sumE[c] = oddE + evenE;
    }

    // 10, 11. Gains and mix.
    double gB = level(levels[2]) * 2.8000000000000003;
    double gC = level(levels[3]) * 5.068;
    double gD = level(levels[1]) * 3.6375;
    double gE = level(levels[0]) * 20.51;
    double mix[2];
    for (int c = 0; c < 2; ++c)
        mix[c] = sumE[c] * gE + (sumD[c] * gD + (sumB[c] * gB + sumC[c] * gC));

    // 12. Low-pass, four rounds on the held input.
    double lowOut[2];
    for (int c = 0; c < 2; ++c)
    {
        double lp = lpfLp[c], bp = lpfBp[c];
        // k is the float 0.6 widened to double, not the double 0.6.
        const double k = (double) 0.6f;
        for (int i = 0; i < 4; ++i)
        {
            lp = lpfG * bp + lp;
            double hp = (mix[c] - k * bp) - lp;
            bp = lpfG * hp + bp;
        }
        lpfLp[c] = lp;
        lpfBp[c] = bp;
        lowOut[c] = lp;
    }

    // 13. High-pass.
    hpfCur = (hpfTarget - hpfCur) * hpfSmooth + hpfCur;
    std::array<double, 2> wet {};
    for (int c = 0; c < 2; ++c)
    {
        hpfState[c] = hpfCur * (lowOut[c] - hpfState[c]) + hpfState[c];
        wet[(size_t) c] = lowOut[c] - hpfState[c];
    }

    // 9. History shift of the processed channels.
    for (int c = 0; c < nc; ++c)
        ch[c].rotate();

    // The rotation above runs after every stage has read this sample's previous rows, so the next
    // call sees them shifted by one.
    return wet;
}

std::array<double, 2> ReferenceEngine::process(const std::array<double, 2>& frame, int numChannels)
{
    // Each slot moves about 0.52 percent of the way to its target per sample.
    for (auto& s : slots)
        s.current = (s.target - s.current) * 0.005222320556640625f + s.current;

    // With bp above 0.5 the wet ramp falls by 0.001 per sample, going from 1 to 0 in about 1000
    // samples.
    if (slots[bpSlot].current > 0.5f)
    {
        wetRamp -= 0.001f;
        if (wetRamp < 0.0f)
            wetRamp = 0.0f;
    }
    else
    {
        wetRamp += 0.001f;
        if (wetRamp > 1.0f)
            wetRamp = 1.0f;
    }

    // State 1 takes up a request by starting the fade-out (2); the request clears only once the
    // fade-in that follows has ended (4), after which state 1 holds at full level.
    if (restartRequest == 1)
    {
        if (restartState == 1)
            restartState = 2;
        else if (restartState == 4)
        {
            restartState = 1;
            restartRequest = 0;
        }
    }
    if (restartState == 0)
    {
        fadeLevel += 0.001f;
        if (fadeLevel > 1.0f)
        {
            fadeLevel = 1.0f;
            restartState = 4;
        }
    }
    else if (restartState == 2)
    {
        fadeLevel -= 0.001f;
        if (fadeLevel < 0.0f)
        {
            fadeLevel = 0.0f;
            restartState = 0;
            // The engine is rebuilt while fully faded out, then state 0 fades it back in.
            initPlay();
        }
    }

    // The fade is squared, so halfway through a fade the wet share is a quarter of wetRamp.
    double g = ((double) wetRamp * (double) fadeLevel) * (double) fadeLevel;

    std::array<double, 2> result { 0.0, 0.0 };
    // Until initPlay has run, the result stays zero and the output is the input frame scaled by 1
    // - g.
    if (! notReady)
    {
        auto wet = voicePath(frame, numChannels,
                             { slots[m24Slot].current, slots[m12Slot].current, slots[p12Slot].current, slots[p24Slot].current });
        for (int c = 0; c < 2; ++c)
            result[(size_t) c] = level(slots[drySlot].current) * frame[(size_t) c] + wet[(size_t) c];
    }

    std::array<double, 2> out {};
    for (int c = 0; c < 2; ++c)
        out[(size_t) c] = g * result[(size_t) c] + (1 - g) * frame[(size_t) c];
    return out;
}
