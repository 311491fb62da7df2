// Renders a WAV file through a new processor, offline, for tests and
// benchmarks: the processor sees the file's own sample rate and blocks of a
// chosen size, exactly as a device callback would hand them over.

#include <cmath>
#include <iostream>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "Processor.h"
#include "RenderOptions.h"

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "vornide-render: " << message << std::endl;
    return 1;
}

juce::String applySettings(AfxProcessor& processor, const RenderOptions& options)
{
    for (const auto& [id, value] : options.settings)
    {
        auto* param = processor.apvts.getParameter(id);
        if (param == nullptr)
            return "unknown parameter id: " + id;
        const auto& range = param->getNormalisableRange();
        if (value < range.start || value > range.end)
            return "value for " + id + " must lie between " + juce::String(range.start) + " and "
                   + juce::String(range.end) + ", got " + juce::String(value);
        if (param->isDiscrete() && value != std::floor(value))
            return "value for " + id + " must be a whole number, got " + juce::String(value);
        param->setValueNotifyingHost(param->convertTo0to1(value));
    }
    return {};
}

juce::String render(const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.input));
    if (reader == nullptr)
        return "cannot read audio file: " + options.input.getFullPathName();

    const auto fileChannels = static_cast<int>(reader->numChannels);
    const auto length = reader->lengthInSamples;
    const double sampleRate = reader->sampleRate;
    if (fileChannels < 1 || length < 0 || sampleRate <= 0.0)
        return "unusable audio file: " + options.input.getFullPathName();

    auto processor = std::make_unique<AfxProcessor>();
    const auto set = options.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (! processor->setBusesLayout(layout))
        return "the processor refused the bus layout";

    if (auto error = applySettings(*processor, options); error.isNotEmpty())
        return error;

    processor->setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor->prepareToPlay(sampleRate, options.blockSize);

    juce::TemporaryFile temp(options.output);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            return "cannot write: " + options.output.getFullPathName();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(fileChannels), 32, {}, 0));
        if (writer == nullptr)
            return "cannot write a WAV file with " + juce::String(fileChannels) + " channels";
        stream.release(); // the writer owns it now

        const int bufferChannels = juce::jmax(fileChannels, options.channels);
        juce::AudioBuffer<float> buffer(bufferChannels, options.blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 pos = 0; pos < length; pos += options.blockSize)
        {
            const int n = static_cast<int>(juce::jmin<juce::int64>(options.blockSize, length - pos));
            buffer.setSize(bufferChannels, n, false, false, true);
            buffer.clear();
            if (! reader->read(&buffer, 0, n, pos, true, true))
                return "read error in " + options.input.getFullPathName();
            processor->processBlock(buffer, midi);
            if (! writer->writeFromAudioSampleBuffer(buffer, 0, n))
                return "write error in " + options.output.getFullPathName();
        }

        processor->releaseResources();
        if (! writer->flush())
            return "write error in " + options.output.getFullPathName();
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return "cannot write: " + options.output.getFullPathName();
    return {};
}
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    RenderOptions options;
    if (auto error = RenderOptions::parse(args, options); error.isNotEmpty())
        return fail(error);

    juce::ScopedJuceInitialiser_GUI juce;
    if (auto error = render(options); error.isNotEmpty())
        return fail(error);
    return 0;
}
