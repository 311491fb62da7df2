/*
 * Moves a whole WAV file into a WavFile::Audio buffer and back again, returning an empty string on
 * success or a message naming the file.
 */
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

juce::String WavFile::read(const juce::File& file, Audio& audio)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return "cannot open: " + file.getFullPathName();

    // The reader takes the stream, and deletes it itself when it cannot read it.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return "cannot read WAV file: " + file.getFullPathName();

    const auto channels = static_cast<int>(reader->numChannels);
    const auto length = reader->lengthInSamples;
    // AudioBuffer sizes are ints, so longer files are refused instead of cut short; a file with no
    // samples is accepted.
    if (channels < 1 || length < 0 || length > std::numeric_limits<int>::max() || reader->sampleRate <= 0.0)
        return "unusable WAV file: " + file.getFullPathName();

    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize(channels, static_cast<int>(length));
    if (! reader->read(&audio.samples, 0, static_cast<int>(length), 0, true, true))
        return "read error in " + file.getFullPathName();
    return {};
}

juce::String WavFile::write(const juce::File& file, const Audio& audio)
{
    // JUCE's createOutputStream writes after any existing contents, so the old file is deleted
    // first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return "cannot write: " + file.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), audio.sampleRate, static_cast<unsigned int>(audio.samples.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return "cannot write a WAV file with " + juce::String(audio.samples.getNumChannels()) + " channels";
    // Released only once the writer exists; if creating the writer fails, the unique_ptr still
    // deletes the stream.
    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer(audio.samples, 0, audio.samples.getNumSamples()) || ! writer->flush())
        return "write error in " + file.getFullPathName();
    return {};
}
