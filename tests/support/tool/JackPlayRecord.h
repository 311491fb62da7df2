#pragma once

#include "WavFile.h"

// Plays audio into JACK ports while recording other ports, sample-aligned.
// Two clients in this process: "vornide-testplay" with one output per played
// channel, and "vornide-testrec", whose first inputs take the player's own
// outputs and whose further inputs take the recorded ports. So a recording
// holds what was really sent next to what came back, on one time line; a
// client in between shows up as a lag between the two.
class JackPlayRecord
{
public:
    struct Options
    {
        juce::StringArray playTo;     // one port per played channel
        juce::StringArray recordFrom; // ports to record
        double tailSeconds = 0.5;     // recorded after the last played frame
        double timeoutSeconds = 30.0;
    };

    // Fills recording with the played channels and then the recorded ports,
    // all as long as the played audio plus the tail.
    static juce::String run(const WavFile::Audio& play, const Options& options, WavFile::Audio& recording,
                            int& xruns);
};
