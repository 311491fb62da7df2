#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Whole-file WAV reading and 32-bit float writing for the test tool.
namespace WavFile
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

juce::String read(const juce::File& file, Audio& audio);
juce::String write(const juce::File& file, const Audio& audio);
} // namespace WavFile
