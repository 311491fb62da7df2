#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Algorythm.h"
#include "AudioSample.h"
#include "Disk.h"
#include "FilteredControls.h"
#include "RestartFader.h"

class AfxProcessor;

// Owner and driver of the octave engine: smooths the controls, crossfades
// bypass and restarts, mixes the dry signal with the voices, one frame a call.
class alignas(32) Manager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit Manager(AfxProcessor* processor);
    ~Manager() override = default;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    void listenToParameters();
    void prepareEngine();
    AudioSample<double, 2> doAlgo(AudioSample<double, 2>& frame, int numChannels);

    AfxProcessor* afxProcessor;
    float sampleRate = 0.0f;
    float srRatio = 0.0f;
    Disk disk;
    RestartFader restartFader { *this };
    Algorythm<double, 2> algo { *this };
    FilteredControls filteredControls;
    float wetRamp = 0.0f;
};
