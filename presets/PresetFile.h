#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <juce_data_structures/juce_data_structures.h>

// A preset file on disk: the text a save writes, the write itself, and the
// reading of a file back into a tree for the parameter tree. Message thread.
class PresetFile
{
public:
    // The largest preset file the reader takes: the program writes files of
    // a few hundred bytes; a larger one is no preset, and would freeze the
    // window while JUCE's reader works through it.
    static constexpr std::size_t maxBytes = 64 * 1024;

    // What became of a write: the file it was meant for and, when it failed,
    // why, in the system's words.
    struct WriteResult
    {
        juce::File file;
        juce::String failure;

        bool wasOk() const { return failure.isEmpty(); }
    };

    // The file to write for the one chosen in the save dialog, which never
    // adds the extension itself here: the chosen file when its name ends in
    // the preset extension, else the same name with the extension appended.
    static juce::File withPresetExtension(const juce::File& chosen);

    // The state as JUCE writes it as XML (its default format: CR LF line
    // ends, attributes wrapped after 60 bytes), less its editor, preset and
    // settings lines. An element of such a tag that has children is left out
    // whole, so that the text stays one document.
    static std::string textOf(const juce::ValueTree& state);

    // Removes every line that holds "<editor", then every one that holds
    // "<preset", then "<settings" (StateCheck::tagsLeftOutOfPresets), each
    // with its CR LF. Only the first line of a wrapped element holds its
    // tag: its continuation lines stay.
    static std::string withoutEditorPresetAndSettingsLines(std::string text);

    // Writes the text beside the target and puts it in the target's place
    // only once every byte is written and the file closed, so a failure never
    // leaves the target truncated or emptied, nor a half-written file behind.
    // A target that is a symbolic link has the file it leads to replaced (the
    // file the system opens through it, each link read against the real
    // folder it lies in), which keeps its permission bits. Fails, changing
    // nothing, for a text above maxBytes, a folder that cannot be reached or
    // a link that cannot be followed, and a target that exists but is not a
    // regular file or not writable by this process. Past those checks,
    // leftovers of an earlier save cut short beside that file go (see
    // FileInPlace), also when the write itself then fails: that is all a
    // failed write may have changed.
    static WriteResult write(const juce::File& target, const std::string& text);

    // The tree of a preset file, whatever its root tag; nothing when the file
    // is not a regular file (a link to one is fine) of at most maxBytes,
    // cannot be read, does not hold one XML document, or holds what JUCE's
    // readers would misread. Never waits on a FIFO or a device.
    static std::optional<juce::ValueTree> read(const juce::File& file);
};
