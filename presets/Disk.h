#pragma once

#include <juce_core/juce_core.h>

// The preset folders: the root "VORNIDE" in the user's application-data
// folder, "User" for the user's own presets and "Factory" beside further
// folders of predefined presets. The paths stay empty until the first
// initDiskAndDirs. Message thread only.
class Disk
{
public:
    // Sets the three paths, creates the folders that are missing, removes
    // the temporary files and folders that a save or an unpack cut short left
    // in the root and its folders, unpacks the whole packed archive when
    // "Factory" is missing, and otherwise restores "Factory/Default" when
    // nothing is under its name. No preset file is ever left empty or
    // partly written: a full unpack makes "Factory" only once every file is
    // in place, so one that fails (a full disk) is tried again by the next
    // call. A failure is said on stderr, once while it stays the same.
    void initDiskAndDirs();

    juce::String rootDir;
    juce::String userDir;
    juce::String factoryDir;

private:
    juce::String lastFailureTold;
};
