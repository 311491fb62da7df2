// Takes arbitrary bytes as the standalone shell's settings file, or as one
// value stored in a healthy one, and runs the start-up check on them. Where
// the check lets the file through, does with it what JUCE's shell does: reads
// it as the user's and the common settings, parses the audio setup, reads the
// input muting and the window position, restores the stored state, stores
// the state again and saves the file, which parses every value as XML.
// Nothing may crash or hang (libFuzzer's -timeout); the input stays muted
// unless the file says "0"; and the file that the save writes must pass the
// next start's check as it stands.
//
// The first byte chooses: 0 for a whole file; otherwise one of the shell's
// keys, stored as an attribute value (escaped) or as the content of its
// element (as it stands, as JUCE stores a value that parses as XML).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Afx.h"
#include "FuzzSupport.h"
#include "Processor.h"
#include "StandaloneApp.h"

namespace
{
const char* const keys[] = { "audioSetup", "shouldMuteInput", "filterState", "lastStateFile", "windowX" };
constexpr int numKeys = static_cast<int>(sizeof keys / sizeof keys[0]);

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

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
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

// What the holder does with the settings when it starts, and when it quits.
void runShell(juce::PropertiesFile& settings)
{
    settings.getXmlValue("audioSetup");

    const bool muted = settings.getBoolValue("shouldMuteInput", true);
    if (! muted && settings.getValue("shouldMuteInput") != "0")
        fail("the input was un-muted by a value other than 0", settingsFile);

    settings.getIntValue("windowX", -100);
    settings.getIntValue("windowY", -100);

    juce::MemoryBlock data;
    if (data.fromBase64Encoding(settings.getValue("filterState")) && data.getSize() > 0)
        processor->setStateInformation(data.getData(), static_cast<int>(data.getSize()));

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

    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int choice = data[0] % (2 * numKeys + 1);
    const auto text = choice == 0 ? rest : settingsHolding(keys[(choice - 1) % numKeys], rest, choice > numKeys);
    if (! settingsFile.replaceWithData(text.data(), text.size()))
        fail("cannot write the settings file", {});

    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters(StandaloneApp::settingsOptions());
        const auto check = StandaloneApp::setAsideDamagedSettings(properties);
        if (! check.readable)
            fail("a damaged file could not be moved aside", settingsFile);
        runShell(*properties.getUserSettings());
    }

    // What the shell wrote is what the next start reads.
    juce::ApplicationProperties next;
    next.setStorageParameters(StandaloneApp::settingsOptions());
    if (StandaloneApp::setAsideDamagedSettings(next).damaged)
        fail("the next start sets aside what the shell wrote", settingsFile);
    return 0;
}
