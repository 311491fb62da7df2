#include "SettingsCheck.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "FileInPlace.h"
#include "RegularFile.h"
#include "StateCheck.h"
#include "XmlGuard.h"

namespace
{
const juce::String stateKey = "filterState";
const juce::String muteKey = "shouldMuteInput";
const juce::String setupKey = "audioSetup";
const juce::String pathKey = "lastStateFile";

// The keys that the shell reads and writes, the least missed first: the
// order in which their values are given up when the file would outgrow its
// bounds.
const char* const ownKeys[] = { "lastStateFile", "windowX", "windowY", "audioSetup", "filterState", "shouldMuteInput" };

bool isOwnKey(const juce::String& key)
{
    return std::any_of(std::begin(ownKeys), std::end(ownKeys), [&](const char* own) { return key == own; });
}

// A device setup as JUCE's device manager writes it once the musician has
// picked devices, at its largest: names of the device type, the devices and
// the MIDI output as long as the system gives them, masks for as many
// channels, as many enabled MIDI inputs, each name in the character that
// JUCE writes as the longest reference ("&#1048573;").
constexpr int maxDeviceNameChars = 128;
constexpr int maxDeviceChannels = 256;
constexpr int maxEnabledMidiInputs = 16;

// A stored state that the processor would restore; JUCE's holder would
// otherwise decode it without a look at its byte count, and drop it when the
// processor ignores it, and the next save would then overwrite it.
bool holdsTrustedState(const juce::String& text)
{
    juce::MemoryBlock block;
    return StateCheck::decodeStoredBlock(text, block)
           && StateCheck::trustedXml(block.getData(), static_cast<int>(block.getSize())) != nullptr;
}

// The file's text as JUCE's reader takes it: UTF-16 when it starts with
// that byte order mark, otherwise its bytes as they stand, after any UTF-8
// byte order mark. JUCE tries its binary forms first, whose values a walk of
// text cannot see, and the compressed one may unpack to any size; the
// program writes neither.
bool holdsReadableSettings(const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto size = bytes.getSize();
    if (size >= 4 && (std::memcmp(data, "PROP", 4) == 0 || std::memcmp(data, "CPRP", 4) == 0))
        return false;

    XmlGuard::Shape shape;
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data)))
        shape = XmlGuard::shapeOf(juce::String::createStringFromData(data, static_cast<int>(size)).toStdString());
    else
    {
        const size_t start = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(data) ? 3 : 0;
        shape = XmlGuard::shapeOf(std::string_view(data + start, size - start));
    }
    // JUCE reads a value stored as an element by writing it out on one line.
    return shape.readable && ! shape.elementAfterText && shape.elements <= SettingsCheck::maxSettingsElements;
}

// A stored value as the shell may be handed it: the value itself when it is
// one the shell can take, otherwise what takes its place. JUCE parses every
// value as XML when it saves the file, and writes one that parses as
// elements two levels down in the file, which are read back by a
// single-line writer that crashes on an element after text.
juce::String repairedValue(const juce::String& key, const juce::String& value)
{
    // The shell writes "0" or "1"; it reads any other text as a number, most
    // as 0, which would un-mute the input and could feed the speakers back
    // into it.
    if (key == muteKey)
        return value == "0" || value == "1" ? value : juce::String("1");
    const auto shape = XmlGuard::shapeOf(value.toStdString(), XmlGuard::maxDepth - 2);
    if (! shape.readable || shape.elementAfterText)
        return {};
    // The processor never writes a longer one.
    if (key == stateKey && value.isNotEmpty()
        && (static_cast<std::size_t>(value.length()) > StateCheck::maxStoredStateChars || ! holdsTrustedState(value)))
        return {};
    return value;
}

// What a stored value adds to the file that JUCE's save writes: its bytes and
// its elements.
struct Footprint
{
    std::size_t bytes = 0;
    int elements = 0;
};

Footprint larger(Footprint a, Footprint b)
{
    return { std::max(a.bytes, b.bytes), std::max(a.elements, b.elements) };
}

int elementsIn(const juce::XmlElement& element)
{
    int count = 1;
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            count += elementsIn(*child);
    return count;
}

std::size_t writtenBytes(const juce::XmlElement& document)
{
    juce::MemoryOutputStream out;
    document.writeTo(out, {});
    return out.getDataSize();
}

// What the document adds around its values: the declaration, the root's tags
// and the line ends. JUCE's writer gives the number: a second value adds only
// itself.
std::size_t documentBytes()
{
    static const std::size_t bytes = [] {
        juce::XmlElement one("PROPERTIES"), two("PROPERTIES");
        one.createNewChildElement("VALUE");
        two.createNewChildElement("VALUE");
        two.createNewChildElement("VALUE");
        return 2 * writtenBytes(one) - writtenBytes(two);
    }();
    return bytes;
}

// The value as PropertiesFile::saveAsXml writes it, measured with JUCE's own
// writer: as elements below its VALUE when it parses as XML (indented, which
// may make it grow), otherwise as an escaped attribute (up to six bytes for
// one).
Footprint footprintOf(const juce::String& key, const juce::String& value)
{
    juce::XmlElement document("PROPERTIES");
    auto* element = document.createNewChildElement("VALUE");
    element->setAttribute("name", key);
    if (auto child = juce::parseXML(value))
        element->addChildElement(child.release());
    else
        element->setAttribute("val", value);
    return { writtenBytes(document) - documentBytes(), elementsIn(*element) };
}

// What the largest value that the program writes under one of its keys
// takes. Worked out once: only the device setup's depends on the stored
// value, and only through the MIDI inputs that it holds.
Footprint largestWritten(const juce::String& key, const juce::String& stored)
{
    static const auto constant = [] {
        std::map<juce::String, Footprint> footprints;
        for (const char* own : ownKeys)
            footprints[own] = footprintOf(own, SettingsCheck::largestValueWritten(own, {}));
        return footprints;
    }();
    if (key == setupKey && stored.contains("MIDIINPUT"))
        return footprintOf(key, SettingsCheck::largestValueWritten(key, stored));
    return constant.at(key);
}

// The most that a key takes in any file that the shell writes during the
// session: its own values at the larger of the stored and the largest it
// writes itself, the others as they stand.
Footprint mostWritten(const juce::String& key, const juce::String& value)
{
    const auto stored = footprintOf(key, value);
    return isOwnKey(key) ? larger(stored, largestWritten(key, value)) : stored;
}

// Leaves out of the values what would make a file that the shell writes
// during the session (at quit, or after a change) larger than the next start
// takes: when they would, first every value that the shell never reads, then
// those of its own that outgrow what it writes itself, in the order of
// ownKeys, until the rest fits. True when anything was left out.
bool leaveOutWhatOutgrowsTheBounds(juce::StringPairArray& values)
{
    std::map<juce::String, Footprint> footprints;
    for (const char* key : ownKeys)
        footprints[key] = mostWritten(key, values[key]);
    for (const auto& key : values.getAllKeys())
        if (! isOwnKey(key))
            footprints[key] = footprintOf(key, values[key]);

    const auto fits = [&] {
        Footprint total { documentBytes(), 1 };
        for (const auto& entry : footprints)
        {
            total.bytes += entry.second.bytes;
            total.elements += entry.second.elements;
        }
        return total.bytes <= SettingsCheck::maxSettingsBytes && total.elements <= SettingsCheck::maxSettingsElements;
    };
    if (fits())
        return false;

    for (const auto& key : juce::StringArray(values.getAllKeys()))
        if (! isOwnKey(key))
        {
            values.remove(juce::StringRef(key));
            footprints.erase(key);
        }
    for (const char* key : ownKeys)
    {
        if (fits())
            break;
        const auto emptied = mostWritten(key, {});
        if (values[key].isNotEmpty()
            && (emptied.bytes < footprints[key].bytes || emptied.elements < footprints[key].elements))
        {
            values.set(key, {});
            footprints[key] = emptied;
        }
    }
    // The program's own values at their largest fit the bounds by themselves.
    jassert(fits());
    return true;
}

// The name wanted; a name taken goes to the next free one, numbered.
juce::File damagedCopyOf(const juce::File& settings)
{
    return juce::File(settings.getFullPathName() + ".damaged");
}

// Renamed, never copied: JUCE's move falls back on a copy, which would open
// the file, and a FIFO would then block.
juce::File moveAside(const juce::File& settings)
{
    return FileInPlace::renameToFreeName(settings, damagedCopyOf(settings)).file;
}

} // namespace

SettingsCheck::SetAside SettingsCheck::setAsideDamagedSettings(juce::ApplicationProperties& properties)
{
    const auto file = properties.getStorageParameters().getDefaultFile();
    // What a copy aside that was cut short left.
    FileInPlace::removeLeftoversIn(file.getParentDirectory(), FileInPlace::Kinds::files);
    // A link that leads nowhere counts as missing here as it does for JUCE,
    // which then writes a new file in its place.
    const auto contents = RegularFile::read(file, maxSettingsBytes);
    if (contents.status == RegularFile::Status::missing)
        return {};

    // What JUCE must not open, or whose text its reader must not be handed,
    // is moved out of its way.
    if (contents.status != RegularFile::Status::ok || ! holdsReadableSettings(contents.bytes))
    {
        const auto moved = moveAside(file);
        return { true, moved, moved != juce::File() };
    }

    auto* settings = properties.getUserSettings();
    const auto stored = settings->getAllProperties();
    auto values = stored;
    bool damaged = ! settings->isValidFile();
    for (const auto& key : stored.getAllKeys())
        if (const auto repaired = repairedValue(key, stored[key]); repaired != stored[key])
        {
            values.set(key, repaired);
            damaged = true;
        }
    damaged = leaveOutWhatOutgrowsTheBounds(values) || damaged;
    if (! damaged)
        return {};

    // The bytes that were checked, not the file read again; in full, or the
    // settings stay as they are: a changed value would be saved over the
    // only copy. The copy is as private as the file.
    const auto copy = FileInPlace::writeUnderFreeName(damagedCopyOf(file), contents.bytes.getData(),
                                                      contents.bytes.getSize(), contents.mode);
    if (copy.error != 0)
        return { true, {}, false, copy.error };

    // The shell's own values are emptied, not removed: it reads the same
    // file a second time as the settings common to all users, and falls back
    // on those for a key that the user's settings lack. It never reads the
    // others.
    for (const auto& key : stored.getAllKeys())
        if (! values.containsKey(key))
            settings->removeValue(key);
        else if (values[key] != stored[key])
            settings->setValue(key, values[key]);
    return { true, copy.file, true };
}

juce::String SettingsCheck::largestValueWritten(const juce::String& key, const juce::String& stored)
{
    if (key == "windowX" || key == "windowY")
        return juce::String(std::numeric_limits<int>::min());
    if (key == muteKey)
        return "1";
    // The stored block's characters are all ones that JUCE writes as they are.
    if (key == stateKey)
        return juce::String::repeatedString("A", static_cast<int>(StateCheck::maxStoredStateChars));
    if (key == pathKey)
        return juce::String::repeatedString("\"", PATH_MAX);
    if (key != setupKey)
        return stored;

    // AudioDeviceManager::updateXml, which also keeps the MIDI inputs of the
    // stored setup that it does not find.
    const auto name = juce::String::repeatedString(juce::String::charToString(0xffffd), maxDeviceNameChars);
    juce::XmlElement setup("DEVICESETUP");
    for (const char* attribute : { "deviceType", "audioOutputDeviceName", "audioInputDeviceName" })
        setup.setAttribute(attribute, name);
    setup.setAttribute("audioDeviceRate", std::numeric_limits<double>::lowest());
    setup.setAttribute("audioDeviceBufferSize", std::numeric_limits<int>::min());
    const auto channels = juce::String::repeatedString("1", maxDeviceChannels);
    setup.setAttribute("audioDeviceInChans", channels);
    setup.setAttribute("audioDeviceOutChans", channels);
    const auto addMidiInput = [&](const juce::String& inputName, const juce::String& identifier) {
        auto* input = setup.createNewChildElement("MIDIINPUT");
        input->setAttribute("name", inputName);
        input->setAttribute("identifier", identifier);
    };
    for (int i = 0; i < maxEnabledMidiInputs; ++i)
        addMidiInput(name, name);
    if (const auto storedSetup = juce::parseXML(stored); storedSetup != nullptr && storedSetup->hasTagName("DEVICESETUP"))
        for (const auto* input : storedSetup->getChildWithTagNameIterator("MIDIINPUT"))
            addMidiInput(input->getStringAttribute("name"), input->getStringAttribute("identifier"));
    setup.setAttribute("defaultMidiOutput", name);
    setup.setAttribute("defaultMidiOutputDevice", name);
    return setup.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
