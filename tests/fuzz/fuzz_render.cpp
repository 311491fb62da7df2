// Renders a short piece of audio through a new processor with parameter
// values, parameter changes, restarts, sample rate and block size all taken
// from the input. Every output sample must be finite and within
// kMaxOutputGain times the loudest input sample so far.
//
// Input layout (missing bytes read as 0):
//   rate selector (1): below 192 picks a common rate, otherwise the rate is
//                      the next field / 8, from 0 to 192000 Hz in 1/8 Hz steps
//   odd rate (3)
//   block size (2):    1 + value % 4096
//   flags (1):         bit 0 mono output bus, bit 1 mono-input switch,
//                      bits 2-3 silent tail of 256 << n frames,
//                      bits 4-7 input attenuation of 2^-n
//   parameters (9):    normalised value / 255, in the processor's order
//   event count (1):   value % 8, then per event (3): block index, target
//                      (value % 12: 0-8 a parameter, 9 the mono-input switch,
//                      10 prepare again, 11 prepare at the common rate chosen
//                      by the event's value), value
//   audio:             the rest, stereo frames of two signed 16-bit samples

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ByteReader.h"
#include "FuzzSupport.h"
#include "OutputBound.h"
#include "Processor.h"

namespace
{
constexpr double kCommonRates[] = { 8000.0,  11025.0, 16000.0, 22050.0, 24000.0,  32000.0,
                                    44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr uint32_t kNumCommonRates = sizeof(kCommonRates) / sizeof(kCommonRates[0]);

struct Event
{
    uint32_t block;
    uint32_t target;
    uint32_t value;
};

// VORNIDE_FUZZ_LOW_RATES=1 keeps every rate between 8000 and 24000 Hz, where
// the band filters and the low-pass come closest to their limits.
bool lowRatesOnly = false;

double foldToLowRates(double rate)
{
    return 8000.0 + std::fmod(rate, 16000.0);
}

[[noreturn]] void fail(const char* what, double rate, int blockSize, int64_t frame, int channel, double value, double peak)
{
    std::fprintf(stderr, "fuzz_render: %s at %.3f Hz, block size %d, frame %" PRId64 ", channel %d: %.9g (input peak %.9g)\n",
                 what, rate, blockSize, frame, channel, value, peak);
    std::abort();
}

void prepare(AfxProcessor& processor, double rate, int blockSize)
{
    processor.releaseResources();
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    const char* low = std::getenv("VORNIDE_FUZZ_LOW_RATES");
    lowRatesOnly = low != nullptr && low[0] == '1';
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);

    const uint32_t rateSelector = in.u8();
    const uint32_t oddRate = in.u24();
    double rate = rateSelector < 192 ? kCommonRates[rateSelector % kNumCommonRates]
                                     : static_cast<double>(oddRate % (192000u * 8u + 1u)) / 8.0;
    if (lowRatesOnly)
        rate = foldToLowRates(rate);
    const int blockSize = 1 + static_cast<int>(in.u16() % 4096u);
    const uint32_t flags = in.u8();
    const bool monoOut = (flags & 1u) != 0;
    const bool monoInput = (flags & 2u) != 0;
    const int64_t tailFrames = int64_t { 256 } << ((flags >> 2) & 3u);
    const float inputGain = std::ldexp(1.0f, -static_cast<int>((flags >> 4) & 15u));

    float parameterValues[9];
    for (auto& value : parameterValues)
        value = static_cast<float>(in.u8()) / 255.0f;

    std::vector<Event> events(in.u8() % 8u);
    for (auto& event : events)
        event = { in.u8(), in.u8() % 12u, in.u8() };

    const int64_t inputFrames = static_cast<int64_t>(in.remaining() / 4);
    const uint8_t* audio = in.current();

    // The randomizer draws from JUCE's shared generator: seed it so that every
    // input replays exactly.
    juce::Random::getSystemRandom().setSeed(0x5eed);

    auto processor = std::make_unique<AfxProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(monoOut ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (! processor->setBusesLayout(layout))
        std::abort();

    auto& parameters = processor->getParameters();
    if (parameters.size() != 9)
        std::abort();
    for (int i = 0; i < 9; ++i)
        parameters[i]->setValueNotifyingHost(parameterValues[i]);
    processor->monoInput.store(monoInput);
    prepare(*processor, rate, blockSize);

    const int outChannels = monoOut ? 1 : 2;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::AudioBuffer<float> input(2, blockSize);
    juce::MidiBuffer midi;
    double inputPeak = 0.0;
    const int64_t totalFrames = inputFrames + tailFrames;

    for (int64_t start = 0, blockIndex = 0; start < totalFrames; start += blockSize, ++blockIndex)
    {
        for (const auto& event : events)
        {
            if (event.block != static_cast<uint32_t>(blockIndex))
                continue;
            if (event.target < 9)
                parameters[static_cast<int>(event.target)]->setValueNotifyingHost(static_cast<float>(event.value) / 255.0f);
            else if (event.target == 9)
                processor->monoInput.store(! processor->monoInput.load());
            else if (event.target == 10)
                prepare(*processor, rate, blockSize);
            else
            {
                rate = kCommonRates[event.value % kNumCommonRates];
                if (lowRatesOnly)
                    rate = foldToLowRates(rate);
                prepare(*processor, rate, blockSize);
            }
        }

        const int n = static_cast<int>(std::min<int64_t>(blockSize, totalFrames - start));
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const int64_t frame = start + i;
            for (int c = 0; c < 2; ++c)
            {
                float x = 0.0f;
                if (frame < inputFrames)
                {
                    const uint8_t* p = audio + frame * 4 + c * 2;
                    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
                    x = static_cast<float>(sample) / 32768.0f * inputGain;
                }
                buffer.setSample(c, i, x);
                input.setSample(c, i, x);
                inputPeak = std::max(inputPeak, static_cast<double>(std::abs(x)));
            }
        }

        processor->processBlock(buffer, midi);

        const double limit = kMaxOutputGain * inputPeak;
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const double y = buffer.getSample(c, i);
                if (c >= outChannels)
                {
                    if (buffer.getSample(c, i) != input.getSample(c, i))
                        fail("channel beyond the output bus changed", rate, blockSize, start + i, c, y, inputPeak);
                    continue;
                }
                if (! std::isfinite(y))
                    fail("non-finite output", rate, blockSize, start + i, c, y, inputPeak);
                if (std::abs(y) > limit)
                    fail("output beyond the bound", rate, blockSize, start + i, c, y, inputPeak);
            }
        }
    }
    return 0;
}
