// Renders a WAV file through a new processor, offline, for tests and
// benchmarks: the processor sees the file's own sample rate and blocks of a
// chosen size, exactly as a device callback would hand them over.

#include <cmath>
#include <filesystem>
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

// Passes reads through and remembers one that got fewer bytes than it asked
// for: in a WAV file's sample data, that is data that the header claims and
// the file does not hold, which JUCE's reader would give as silence.
class ShortReadWatch : public juce::InputStream
{
public:
    explicit ShortReadWatch(std::unique_ptr<juce::InputStream> stream) : source(std::move(stream)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 position) override { return source->setPosition(position); }

    int read(void* destination, int bytes) override
    {
        const int got = source->read(destination, bytes);
        shortRead = shortRead || got < bytes;
        return got;
    }

    bool shortRead = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

// An existing output must be a regular file: the tool writes a new file and
// moves it into its place, which would delete a folder, a FIFO, a device or a
// symbolic link (and replace a device as root).
juce::String checkOutput(const juce::File& output)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(output.getFullPathName().toStdString(), error);
    const auto type = status.type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular)
        return {};
    if (error)
        return "cannot look at " + output.getFullPathName() + ": " + juce::String(error.message());

    using Type = std::filesystem::file_type;
    const char* what = type == Type::directory                              ? "a folder"
                       : type == Type::symlink                              ? "a symbolic link"
                       : type == Type::fifo                                 ? "a FIFO"
                       : type == Type::block || type == Type::character ? "a device"
                       : type == Type::socket                               ? "a socket"
                                                                            : "something else";
    return "refusing to replace " + output.getFullPathName() + ": it is " + what + ", not a regular file";
}

// Sample formats that JUCE's WAV reader reads as they are; with any other
// (7 or 12 bits, or float data in 16 bits) it reads silence or noise.
bool readsSamplesAsTheyAre(const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    return reader.usesFloatingPointData ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

juce::String checkInput(juce::AudioFormatReader& reader, ShortReadWatch& watch, const RenderOptions& options)
{
    const auto path = options.input.getFullPathName();
    const auto channels = static_cast<int>(reader.numChannels);
    if (! readsSamplesAsTheyAre(reader))
        return path + ": " + juce::String(reader.bitsPerSample) + "-bit " + (reader.usesFloatingPointData ? "float" : "PCM")
               + " samples cannot be read; use 8, 16, 24 or 32-bit PCM or 32-bit float";
    if (reader.lengthInSamples <= 0)
        return path + " holds no audio frames";
    if (channels > options.channels)
        return path + " has " + juce::String(channels) + " channels; the engine processes "
               + (options.channels == 1 ? "one with --channels 1" : "one or two");

    // The last frame that the header claims must be in the file.
    juce::AudioBuffer<float> last(options.channels, 1);
    watch.shortRead = false;
    if (! reader.read(&last, 0, 1, reader.lengthInSamples - 1, true, true) || watch.shortRead)
        return path + ": the header claims " + juce::String(reader.lengthInSamples)
               + " frames, more than the file holds";
    return {};
}

juce::String render(const RenderOptions& options)
{
    if (auto error = checkOutput(options.output); error.isNotEmpty())
        return error;

    auto input = options.input.createInputStream();
    if (input == nullptr)
        return "cannot read audio file: " + options.input.getFullPathName();
    // The reader owns the stream, and deletes it itself when it cannot read it.
    auto* watch = new ShortReadWatch(std::move(input));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(watch, true));
    if (reader == nullptr || reader->getFormatName() != wav.getFormatName())
        return "cannot read audio file: " + options.input.getFullPathName() + " is not a WAV file that can be read";
    if (auto error = checkInput(*reader, *watch, options); error.isNotEmpty())
        return error;

    const auto fileChannels = static_cast<int>(reader->numChannels);
    const auto length = reader->lengthInSamples;
    const double sampleRate = reader->sampleRate;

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
    // Below 8000 Hz the engine works at 48000 Hz, as it does on a device.
    if (const double engineRate = processor->manager.sampleRate; engineRate != sampleRate)
        std::cerr << "vornide-render: the input is at " << sampleRate << " Hz; the engine ran at " << engineRate
                  << " Hz" << std::endl;

    juce::TemporaryFile temp(options.output);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            return "cannot write: " + options.output.getFullPathName();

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
        if (watch->shortRead)
            return options.input.getFullPathName() + " ended while it was read";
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
