#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// The preset folders: the root "VORNIDE" in the user's application-data
// folder, "User" for the user's own presets and "Factory" beside further
// folders of predefined presets. The paths stay empty until the first
// initDiskAndDirs. Message thread only.
class Disk
{
public:
    // Sets the three paths, creates the folders that are missing, removes
    // what a save or an unpack that was cut short left in the root and its
    // folders (leftovers old enough that no running instance can still be
    // writing them; folders that are links are not entered), unpacks the
    // whole packed archive when "Factory" is missing, and otherwise restores
    // "Factory/Default" when nothing is under its name. No preset file is
    // ever left empty or partly written, and "Factory" only ever appears
    // whole: an unpack stages it in a folder of its own that becomes
    // "Factory" only once this unpack wrote every file into it, so one that
    // fails (a full disk, its folder removed meanwhile) is tried again by the
    // next call, and one that finds "Factory" made meanwhile by another
    // instance drops its copy. Several instances may run this at once. A
    // failure, the root's or "User"'s that cannot be made included, is said
    // on stderr, once while it stays the same.
    void initDiskAndDirs();

    juce::String rootDir;
    juce::String userDir;
    juce::String factoryDir;

    // Called after each entry of a full unpack is in place, with the folder
    // it stages "Factory" in. Empty in the program: a test acts here as
    // another instance or program would meanwhile.
    std::function<void(const juce::File& staging)> afterEachUnpackedEntry;

private:
    juce::String lastFailureTold;
    // "User"'s failure is told apart: the rest of the set-up goes on after it.
    juce::String lastUserFailureTold;
};
