#pragma once

#include <cstddef>

#include <juce_data_structures/juce_data_structures.h>

// The check of the standalone shell's settings file before JUCE's shell reads
// it: what the shell will write during the session, the repairs of stored
// values, the order in which values are given up when the file would outgrow
// its bounds, and the setting aside of a damaged file.
class SettingsCheck
{
public:
    // The largest settings file that JUCE's reader is handed. Its reader is
    // quadratic in the entities of one attribute value: a file of 1 MiB of
    // them takes up to a second and a half, and the shell reads the file
    // twice; 8 MiB take most of a minute. The program writes far less: the
    // largest state, after loading the largest preset the preset reader
    // takes, needs at most eight bytes of stored text for each of the
    // preset's bytes.
    static constexpr std::size_t maxSettingsBytes = 1024 * 1024;

    // The most elements a settings file that JUCE's reader is handed may
    // hold. JUCE stores each value by a search of those before it, and the
    // shell reads the file twice: a file of tens of thousands of values takes
    // many seconds. The program writes six values and an audio setup of a
    // few elements.
    static constexpr int maxSettingsElements = 1024;

    // What the start-up check did with the settings file.
    struct SetAside
    {
        // Damage was found: the file, or a stored value in it.
        bool damaged = false;
        // Where the damaged file, or a copy of it, now lies; a default File
        // when nothing was damaged or it could not be kept.
        juce::File copy;
        // False when the file must not be read (not a regular file, too
        // large, unreadable, or text that JUCE's reader must not be handed)
        // and could not be moved out of the way, or when a damaged file
        // could not be copied aside in full: the shell must then neither
        // read nor write it, and the file stays as it is.
        bool readable = true;
        // The errno of a copy aside that failed; 0 otherwise.
        int copyError = 0;
    };

    // Sets damage in the settings file aside before JUCE's shell reads it. A
    // path that is not a regular file (a FIFO, a device, a folder, or a link
    // to one), a file larger than maxSettingsBytes, one that cannot be read,
    // and text that JUCE's XML reader must not be handed (or that it would
    // read too slowly, or as JUCE's binary form) are moved aside, never
    // opened by JUCE. A file that JUCE finds invalid, and one holding a
    // stored value that the shell must not be handed, are copied aside; the
    // damaged values are then emptied ("shouldMuteInput" is set to muted).
    // So are the values that would make the file that the shell writes
    // during the session exceed the bounds above, once its own values are
    // in (see largestValueWritten): first the values that the shell never
    // reads (removed), then its own that outgrow what it writes itself:
    // "lastStateFile", the window position, "audioSetup", "filterState".
    // The copy goes beside the file as "<name>.damaged", written in full and
    // synced before any value is changed, with the file's permission bits;
    // when it cannot be, nothing is changed and the file is reported
    // unreadable. A copy or a file set aside never replaces anything: when
    // the name is taken, it goes under the next free one, "<name>(2).damaged"
    // and so on. First, what a copy cut short left in the file's folder goes
    // (see FileInPlace::removeLeftoversIn: the program's own temporary names,
    // regular files only).
    static SetAside setAsideDamagedSettings(juce::ApplicationProperties& properties);

    // The largest text that the program itself may store under a key during
    // a session, given the stored one: the window position at its longest,
    // the input muted, the largest state the processor writes, the longest
    // path, and the device setup that JUCE's device manager writes after a
    // change of devices (which keeps the stored MIDI inputs it cannot find).
    // The stored text for the keys that the program never writes.
    static juce::String largestValueWritten(const juce::String& key, const juce::String& stored);
};
