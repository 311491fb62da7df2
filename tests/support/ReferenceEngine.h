#pragma once

// A slow, literal model of the octave engine for tests: one band, one channel
// and one operation at a time, three-deep histories rotated by pointers, the
// sign-step counters as 64-bit integers, positions taken modulo the buffer
// size in 64 bits. It shares no code with the engine but the band table's
// stored rows. The optimised engine must match it to the bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class ReferenceEngine
{
public:
    static constexpr int numBands = 64;
    enum Slot { bpSlot = 0, drySlot, m24Slot, m12Slot, p12Slot, p24Slot, numSlots };

    // stabilityRule: silence bands centred at or above Nyquist and hold the
    // low-pass cut-off at 11/16 of the rate. Without it the model is the bare
    // arithmetic, which runs away at low rates.
    explicit ReferenceEngine(bool stabilityRule = true);

    // The processor's prepareToPlay with a device rate: targets, then the
    // engine's preparation (bank built at once, restart requested).
    void prepare(double deviceRate);

    // What a block start reads: normalised values of bp, dry, m24, m12, p12, p24.
    void setTargets(const std::array<float, numSlots>& values)
    {
        for (size_t i = 0; i < numSlots; ++i)
            slots[i].target = values[i];
    }
    // The choice indices the bank reads when it is built.
    void setChoices(int lpfIndex, int hpfIndex) { lpfChoice = lpfIndex; hpfChoice = hpfIndex; }
    // A filter choice changed while running: the listener's retune.
    void changeLowPass(int index);
    void changeHighPass(int index);

    // One call of doAlgo.
    std::array<double, 2> process(const std::array<double, 2>& frame, int numChannels);

    // Only the voice path, with the four levels (m24, m12, p12, p24) given as
    // smoothed values. initPlay must have run.
    std::array<double, 2> voicePath(const std::array<double, 2>& frame, int numChannels,
                                    const std::array<float, 4>& levels);

    void initPlay();

    // Built state, for comparisons.
    struct Band { double freq, q, delayAt48k; };
    struct Coefs { double b0[numBands], b2[numBands], negA1[numBands], negA2[numBands]; };
    std::array<Band, numBands> bands {};
    std::array<Coefs, 5> sets {};
    std::array<uint32_t, numBands> tapDelay {};
    uint32_t spanStart = 0, spanLength = 0, bufferSize = 0, writeIndex = 0;
    float sampleRate = 0.0f, srRatio = 0.0f;
    double hpfFreq = 0.0, hpfTarget = 0.0, hpfCur = 0.0, hpfSmooth = 0.013004668342324832;
    double lpfFreq = 0.0, lpfG = 0.5;
    int initPlayCount = 0;

    // Channel state after the last call, for comparisons.
    double stageAOutput(int channel, int band) const { return ch[channel].w.cur()[band]; }
    double stageDOutput(int channel, int band) const { return ch[channel].outD.cur()[band]; }
    int64_t counterD(int channel, int band) const { return ch[channel].countD[band]; }
    int64_t counterE(int channel, int band) const { return ch[channel].countE[band]; }

private:
    // Three arrays reached through current, previous and the one before.
    struct History
    {
        double data[3][numBands] {};
        double* p[3] { data[0], data[1], data[2] };
        double* cur() { return p[0]; }
        const double* cur() const { return p[0]; }
        double* prev() { return p[1]; }
        double* prev2() { return p[2]; }
        void reset();
        void rotate();
    };

    struct Channel
    {
        History tap, midA, w, inB, outB, inC, outC, inD, outD, inE, outE;
        int64_t countD[numBands] {};
        int64_t countE[numBands] {};
        void reset();
        void rotate();
    };

    struct ControlSlot { float target = 0.0f, current = 0.0f; };

    static double level(float v);
    static double biquad(const Coefs& s, int k, double x, double x2, double y1, double y2);
    double lowPassG(double freq, double sr) const;
    void setHighPass(double freq, double sr);

    bool rule;
    int lpfChoice = 0, hpfChoice = 0;
    std::vector<double> delay;
    Channel ch[2];
    double hpfState[2] {}, lpfLp[2] {}, lpfBp[2] {};
    bool notReady = true;
    ControlSlot slots[numSlots];
    float wetRamp = 0.0f, fadeLevel = 0.0f;
    int restartRequest = 0, restartState = 1;
};
