#pragma once

#include <cstddef>
#include <memory>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "StateLayout.h"

// Checks of a stored state before JUCE's readers see it, and the bounds on
// what the processor writes. The processor never writes what these refuse; a
// block holding it is damaged and is ignored, as JUCE's XML and number
// readers would otherwise overrun, hang, exhaust the stack, or read it as
// another state than the one saved. The XML text itself: XmlGuard.
class StateCheck
{
public:
    // The most XML text a state block that the processor writes may hold.
    // The largest preset that the preset reader takes grows at most six
    // times when JUCE writes it back (a '"' in a single-quoted attribute
    // becomes "&quot;"), and the processor adds up to a few kilobytes of
    // its own (most of them a preset name and folder of the longest file
    // names): this leaves room for both. A restore from which the processor
    // could come to write more (mostBytesWritten) is ignored, so a stored
    // state always fits the settings file.
    static constexpr std::size_t maxStateBytes = 400 * 1024;

    // The longest text that the standalone shell stores such a block as:
    // the byte count, ".", then six bits per character.
    static constexpr std::size_t maxStoredStateChars = 7 + (8 * (maxStateBytes + 9) + 5) / 6;

    // The longest text that JUCE writes for a parameter's value, a float
    // written as a double: 22 characters, such as "0.00001235530089616077"
    // just above 1.0e-5; room for a sign and one more.
    static constexpr int maxValueChars = 24;

    // The XML of a state block as setStateInformation may restore it, or
    // nothing when the block is damaged or the processor would write more
    // than maxStateBytes from it (mostBytesWritten, with the values of its
    // own fields: it keeps those whose child the state lacks, and writes
    // them with it). A new processor's fields are all shorter than the
    // longest.
    static std::unique_ptr<juce::XmlElement> trustedXml(const void* data, int sizeInBytes,
                                                        const StateLayout::Values& kept);
    static std::unique_ptr<juce::XmlElement> trustedXml(const void* data, int sizeInBytes);

    // The most bytes of XML text that the processor writes (one line, as
    // the state block holds it) after restoring the XML, whatever is done
    // then short of another restore or a preset load: every parameter's
    // value and field may change, within what the program writes there (a
    // field up to its longest in StateLayout). One serialization of the
    // tree that the restore makes, its fields set by the processor's own
    // writer.
    static std::size_t mostBytesWritten(const juce::XmlElement& xml, const StateLayout::Values& kept);

    // The tree with each child of its root holding only the attributes that
    // the program reads there, where it also writes some: those of its own
    // children (StateLayout::children), and "id" and "value" in one that
    // names a parameter. Anything else there is read by no one and would
    // only take the place that the program's own attributes need. A child
    // that the preset writer leaves out (isLeftOutOfPresets) never names a
    // parameter: its "id" goes, so a load never sets what its saved file
    // does not hold.
    static juce::ValueTree withOnlyWhatIsRead(juce::ValueTree tree);

    // How the tags begin whose lines the preset writer leaves out, in the
    // order it removes them.
    static constexpr const char* tagsLeftOutOfPresets[] = { "editor", "preset", "settings" };

    // Whether the preset writer leaves out an element of this tag: it begins
    // as one of tagsLeftOutOfPresets.
    static bool isLeftOutOfPresets(const juce::String& tag);

    // The block's text passes XmlGuard::holdsReadableXml. Reads only the
    // bytes that JUCE takes as text.
    static bool holdsReadableText(const void* data, int sizeInBytes);

    // A number too long for JUCE's readers in an attribute that is read as
    // one, or one that an int field would take as an int of ten digits
    // below zero, which the processor would write back as a number too long.
    // Linear in the size of the tree.
    static bool holdsWhatJuceMisreads(const juce::XmlElement& root);

    // A "nan" value counts as missing, so its parameter takes its default.
    static juce::ValueTree withoutNanValues(juce::ValueTree tree);

    // Decodes JUCE's memory-block text (the byte count, ".", six bits per
    // character), as the standalone shell stores a state, once the count is
    // one that the text can hold. False when it is not, or the text is not
    // of that form.
    static bool decodeStoredBlock(const juce::String& text, juce::MemoryBlock& block);
};
