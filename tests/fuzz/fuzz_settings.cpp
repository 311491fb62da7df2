// Takes arbitrary bytes as the standalone shell's settings file, or as one
// value stored in a healthy one, and runs the start-up check on them. Where
// the check lets the file through, does with it what JUCE's shell does: reads
// it as the user's and the common settings, parses the audio setup, reads the
// input muting and the window position, restores the stored state; at quit
// stores the window's place, the audio setup, the muting and the state
// again, and saves the file, which parses every value as XML. Nothing may
// crash or hang (libFuzzer's -timeout); the input stays muted unless the
// file says "0"; and the next start must take the file that the save wrote
// as it stands, with the same values.
//
// The first byte chooses, modulo 11: 0 for a whole file; otherwise one of
// the shell's keys, stored as an attribute value (escaped) or as the content
// of its element (as it stands, as JUCE stores a value that parses as XML).
// The first byte divided by 11 pads the file up to near its bounds, from
// small inputs: below 18 not at all (a padded file takes a hundred times as
// long); otherwise the next byte is a filler, the two after it
// (little-endian, times 16) how many bytes below the bound on the file's
// size it ends, and the padding is, by the quotient less 18 modulo 3, a
// value that the shell never reads holding the filler, elements up to near
// the bound on them, or the rest of the input (the file or the value)
// repeated. A quotient of 21 or more quits after a change of devices and of
// the state file's folder, with the shell's values at their largest.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "Afx.h"
#include "ByteReader.h"
#include "FuzzSupport.h"
#include "Processor.h"
#include "SettingsCheck.h"
#include "StandaloneApp.h"
#include "XmlEscape.h"

namespace
{
using testsupport::escaped;

const char* const keys[] = { "audioSetup", "shouldMuteInput", "filterState", "lastStateFile", "windowX" };
constexpr int numKeys = static_cast<int>(sizeof keys / sizeof keys[0]);
constexpr int forms = 2 * numKeys + 1;
constexpr int firstPadding = 18;

// One processor for the whole run; before each input it gets the state of a
// new processor back.
AfxProcessor* processor = nullptr;
juce::MemoryBlock pristine;
juce::String pristineText;
juce::File settingsFile;

[[noreturn]] void fail(const char* what, const juce::File& file)
{
    std::fprintf(stderr, "fuzz_settings: %s\n%s\n", what, file.loadFileAsString().toRawUTF8());
    std::abort();
}

// A healthy file as the shell writes it, with the fuzzed value in place of
// its key's.
std::string settingsHolding(const char* key, const std::string& value, bool asElement)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    const auto add = [&](const std::string& name, const std::string& line) {
        if (name != key)
            text += line;
    };
    add("filterState", "  <VALUE name=\"filterState\" val=\"" + pristineText.toStdString() + "\"/>\n");
    add("audioSetup", "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n  </VALUE>\n");
    add("shouldMuteInput", "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n");
    text += asElement ? "  <VALUE name=\"" + std::string(key) + "\">" + value + "</VALUE>\n"
                      : "  <VALUE name=\"" + std::string(key) + "\" val=\"" + escaped(value) + "\"/>\n";
    return text + "</PROPERTIES>\n";
}

// The folder holds the settings file and the damaged copies of this input.
void clearFolder()
{
    for (const auto& entry : settingsFile.getParentDirectory().findChildFiles(juce::File::findFiles, false))
        entry.deleteFile();
}

// The size that a padded file ends at: the distance below the bound.
std::size_t paddedSize(std::size_t distance)
{
    return SettingsCheck::maxSettingsBytes - std::min(distance, SettingsCheck::maxSettingsBytes);
}

// JUCE's reader is quadratic in the entities of one value: a file of them up
// to the bound takes it seconds, and under the sanitizers, four reads of it
// take minutes. The repeats stop at this many.
constexpr std::size_t maxRepeatedEntities = 4096;

// The chunk repeated, but for the entities in it (as it stands in the file)
// no more than maxRepeatedEntities.
std::string repeated(const std::string& chunk, std::size_t times, const std::string& asInFile)
{
    if (const auto entities = static_cast<std::size_t>(std::count(asInFile.begin(), asInFile.end(), '&')); entities > 0)
        times = std::min(times, maxRepeatedEntities / entities);
    std::string text;
    text.reserve(chunk.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += chunk;
    return text;
}

// The file with padding before its closing tag (at its end when it has
// none): a value that the shell never reads, holding the filler up to the
// size, or that many elements up to near the bound on them, as values or
// within one.
std::string paddedFile(const std::string& text, int kind, uint8_t filler, std::size_t distance)
{
    auto at = text.rfind("</PROPERTIES>");
    if (at == std::string::npos)
        at = text.size();
    std::string padding;
    if (kind == 0)
    {
        const std::string open = "<VALUE name=\"padding\" val=\"", close = "\"/>";
        const auto used = text.size() + open.size() + close.size();
        if (paddedSize(distance) > used)
            padding = open + std::string(paddedSize(distance) - used, static_cast<char>(filler)) + close;
    }
    else
    {
        // The healthy file's root, values and device setup, near enough.
        const int count = SettingsCheck::maxSettingsElements - 5 - static_cast<int>(distance / 16 % 32);
        const bool within = filler % 2 != 0;
        padding = within ? "<VALUE name=\"padding\"><p>" : "";
        for (int i = 0; i < count - (within ? 2 : 0); ++i)
            padding += within ? "<e/>" : "<VALUE name=\"p" + std::to_string(i) + "\" val=\"\"/>";
        if (within)
            padding += "</p></VALUE>";
    }
    return text.substr(0, at) + padding + text.substr(at);
}

int midiInputsIn(const juce::XmlElement* setup)
{
    int count = 0;
    if (setup != nullptr && setup->hasTagName("DEVICESETUP"))
        for (const auto* input : setup->getChildWithTagNameIterator("MIDIINPUT"))
            count += input != nullptr ? 1 : 0;
    return count;
}

// A value as the save writes it and the next start reads it back: JUCE
// stores one that parses as XML as that element, and reads it back on one
// line.
juce::String asReadBack(const juce::String& value)
{
    if (const auto xml = juce::parseXML(value))
        return xml->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return value;
}

// What the holder and the window do with the settings when they start, and
// when they quit. The window stores its place, here at its longest. The
// device manager stores the setup it was handed (a copy when the device does
// not open, nothing when it is no device setup) or, after a change of
// devices, a new one, here at its largest with the stored MIDI inputs
// (which JUCE keeps); the state file's folder is then at its longest too.
void runShell(juce::PropertiesFile& settings, bool changed)
{
    const auto setup = settings.getXmlValue("audioSetup");

    const bool muted = settings.getBoolValue("shouldMuteInput", true);
    if (! muted && settings.getValue("shouldMuteInput") != "0")
        fail("the input was un-muted by a value other than 0", settingsFile);

    settings.getIntValue("windowX", -100);
    settings.getIntValue("windowY", -100);

    juce::MemoryBlock data;
    if (data.fromBase64Encoding(settings.getValue("filterState")) && data.getSize() > 0)
        processor->setStateInformation(data.getData(), static_cast<int>(data.getSize()));

    settings.setValue("windowX", std::numeric_limits<int>::min());
    settings.setValue("windowY", std::numeric_limits<int>::min());
    if (changed)
    {
        // Only the stored MIDI inputs: the check leaves room for a session's
        // newly enabled ones, which the next session would find and enable
        // again, not add.
        // JUCE lists the enabled inputs first, then the stored ones it did
        // not find.
        auto fresh = juce::parseXML(SettingsCheck::largestValueWritten("audioSetup", settings.getValue("audioSetup")));
        for (int extra = midiInputsIn(fresh.get()) - midiInputsIn(setup.get()); extra > 0; --extra)
            fresh->removeChildElement(fresh->getFirstChildElement(), true);
        settings.setValue("audioSetup", fresh.get());
        settings.setValue("lastStateFile", SettingsCheck::largestValueWritten("lastStateFile", {}));
    }
    else
        settings.setValue("audioSetup", setup != nullptr && setup->hasTagName("DEVICESETUP") ? setup.get() : nullptr);
    settings.setValue("shouldMuteInput", muted);

    juce::MemoryBlock saved;
    processor->getStateInformation(saved);
    settings.setValue("filterState", saved.toBase64Encoding());
    settings.setNeedsToBeSaved(true);
    if (! settings.save())
        fail("the settings could not be saved", settingsFile);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    processor = new AfxProcessor();
    processor->getStateInformation(pristine);
    pristineText = pristine.toBase64Encoding();
    settingsFile = StandaloneApp::settingsOptions().getDefaultFile();
    if (! settingsFile.getParentDirectory().createDirectory())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return -1;

    juce::Random::getSystemRandom().setSeed(0x5eed);
    processor->setStateInformation(pristine.getData(), static_cast<int>(pristine.getSize()));
    clearFolder();

    ByteReader reader(data, size);
    const auto first = reader.u8();
    const int choice = static_cast<int>(first % forms);
    const bool padded = static_cast<int>(first / forms) >= firstPadding;
    const int kind = (static_cast<int>(first / forms) - firstPadding) % 3;
    const bool changed = static_cast<int>(first / forms) >= firstPadding + 3;
    uint8_t filler = 0;
    std::size_t distance = 0;
    if (padded)
    {
        filler = static_cast<uint8_t>(reader.u8());
        distance = 16 * static_cast<std::size_t>(reader.u16());
    }
    const std::string rest(reinterpret_cast<const char*>(reader.current()), reader.remaining());

    // Repeated, the rest is the file or the value, up to the size.
    std::string text;
    if (choice == 0)
        text = padded && kind == 2 && ! rest.empty() ? repeated(rest, paddedSize(distance) / rest.size(), rest) : rest;
    else
    {
        const char* key = keys[(choice - 1) % numKeys];
        const bool asElement = choice > numKeys;
        auto value = rest;
        const auto base = settingsHolding(key, {}, asElement).size();
        const auto asInFile = asElement ? rest : escaped(rest);
        if (padded && kind == 2 && ! asInFile.empty() && paddedSize(distance) > base)
            value = repeated(rest, (paddedSize(distance) - base) / asInFile.size(), asInFile);
        text = settingsHolding(key, value, asElement);
    }
    if (padded && kind != 2)
        text = paddedFile(text, kind, filler, distance);
    if (! settingsFile.replaceWithData(text.data(), text.size()))
        fail("cannot write the settings file", {});

    juce::StringPairArray saved;
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters(StandaloneApp::settingsOptions());
        const auto check = SettingsCheck::setAsideDamagedSettings(properties);
        if (! check.readable)
            fail("a damaged file could not be set aside", settingsFile);
        runShell(*properties.getUserSettings(), changed);
        saved = properties.getUserSettings()->getAllProperties();
    }

    // What the shell wrote is what the next start reads, value for value.
    juce::ApplicationProperties next;
    next.setStorageParameters(StandaloneApp::settingsOptions());
    if (SettingsCheck::setAsideDamagedSettings(next).damaged)
        fail("the next start sets aside what the shell wrote", settingsFile);
    const auto& read = next.getUserSettings()->getAllProperties();
    if (read.size() != saved.size())
        fail("the next start reads another number of values than the shell wrote", settingsFile);
    for (const auto& key : saved.getAllKeys())
        if (! read.containsKey(key) || read[key] != asReadBack(saved[key]))
            fail(("the next start reads another value of " + key + " than the shell wrote").toRawUTF8(), settingsFile);
    return 0;
}
