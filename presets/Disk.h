#pragma once

#include <juce_core/juce_core.h>

// The preset folders: the root "VORNIDE" in the user's application-data
// folder, "User" for the user's own presets and "Factory" beside further
// folders of predefined presets. The paths stay empty until the first
// initDiskAndDirs. Message thread only.
class Disk
{
public:
    // Sets the three paths, creates the folders that are missing, unpacks the
    // whole packed archive when "Factory" is missing, and otherwise restores
    // "Factory/Default" when it is missing. Reports nothing.
    void initDiskAndDirs();

    juce::String rootDir;
    juce::String userDir;
    juce::String factoryDir;
};
