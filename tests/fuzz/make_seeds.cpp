// Writes the seed corpus of the fuzz targets: states saved by the real
// processor (some edited the ways a damaged or foreign file would be), render
// cases that cover the rate table, odd rates, tiny and huge blocks, both bus
// widths and every kind of event, preset files: the packed factory presets
// and presets that the program saves, and settings: a whole file as the
// shell writes it, a value of each of the shell's keys, and files padded up
// to the settings bounds.
//
//   make_seeds <corpus folder>   (writes <folder>/fuzz_state, <folder>/fuzz_render,
//                                 <folder>/fuzz_preset and <folder>/fuzz_settings)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BinaryData.h"
#include "FuzzSupport.h"
#include "PresetFile.h"
#include "Processor.h"

namespace
{
void write(const juce::File& file, const void* data, size_t size)
{
    if (! file.replaceWithData(data, size))
    {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        std::exit(1);
    }
}

juce::MemoryBlock saveState(AfxProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void writeXml(const juce::File& file, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    write(file, block.getData(), block.getSize());
}

void writeStateSeeds(const juce::File& dir)
{
    AfxProcessor fresh;
    const auto pristine = saveState(fresh);
    write(dir.getChildFile("default"), pristine.getData(), pristine.getSize());

    AfxProcessor edited;
    const float values[9] = { 1.0f, 0.0f, 0.25f, 1.0f, 0.75f, 0.3333f, 1.0f, 0.5f, 1.0f };
    for (int i = 0; i < 9; ++i)
        edited.getParameters()[i]->setValueNotifyingHost(values[i]);
    edited.monoInput.store(true);
    edited.presetName = "Fat & \"low\" <bass> 'one'";
    edited.presetSubdir = "User";
    edited.editorWidth = 768;
    edited.editorHeight = 384;
    const auto editedBlock = saveState(edited);
    write(dir.getChildFile("edited"), editedBlock.getData(), editedBlock.getSize());

    auto xml = juce::AudioProcessor::getXmlFromBinary(editedBlock.getData(), static_cast<int>(editedBlock.getSize()));

    // The root tag in other letters' case restores like the exact tag.
    auto lowerCase = std::make_unique<juce::XmlElement>(*xml);
    lowerCase->setTagName("vornideidentifier");
    writeXml(dir.getChildFile("lower-case-root"), *lowerCase);

    // A foreign root restores nothing.
    auto foreign = std::make_unique<juce::XmlElement>(*xml);
    foreign->setTagName("SomeOtherPlugin");
    writeXml(dir.getChildFile("foreign-root"), *foreign);

    // No "preset" child, an "editor" without sizes, a "PARAM" without value.
    auto sparse = std::make_unique<juce::XmlElement>(*xml);
    sparse->removeChildElement(sparse->getChildByName("preset"), true);
    sparse->getChildByName("editor")->removeAllAttributes();
    sparse->getChildByAttribute("id", "dry")->removeAttribute("value");
    writeXml(dir.getChildFile("sparse"), *sparse);

    // A truncated block: the length field promises more than there is.
    write(dir.getChildFile("truncated"), editedBlock.getData(), editedBlock.getSize() / 2);
}

void writePresetSeeds(const juce::File& dir)
{
    juce::MemoryInputStream stream(BinaryData::presets_zip, static_cast<size_t>(BinaryData::presets_zipSize), false);
    juce::ZipFile zip(stream);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto entryName = zip.getEntry(i)->filename;
        const std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        if (entryName.endsWithChar('/') || in == nullptr)
            continue;
        juce::MemoryBlock content;
        in->readIntoMemoryBlock(content);
        const auto name = entryName.upToLastOccurrenceOf(".", false, false).replaceCharacters(" /", "--").toLowerCase();
        write(dir.getChildFile(name), content.getData(), content.getSize());
    }

    // A long preset name leaves the continuation line of its element.
    AfxProcessor saved;
    saved.getParameters()[3]->setValueNotifyingHost(0.25f);
    saved.presetName = "A preset name long enough to wrap its attributes";
    saved.presetSubdir = "User";
    saved.monoInput.store(true);
    juce::MemoryBlock ignored;
    saved.getStateInformation(ignored);
    const auto text = PresetFile::textOf(saved.apvts.state);
    write(dir.getChildFile("saved-long-name"), text.data(), text.size());

    // What a hand-edited file may look like: no declaration, LF line ends, a
    // comment, text and CDATA between elements, a foreign root and a child
    // that names no parameter.
    const std::string edited = "<!-- edited -->\n<Other>\n  text <PARAM id='m24' value='12.5'/>\n"
                               "  <![CDATA[x]]><PARAM id=\"hpfCombo\"/>\n  <settings a=\"b\"/>\n</Other>\n";
    write(dir.getChildFile("edited-form"), edited.data(), edited.size());
}

// The first byte picks what fuzz_settings makes of the rest: 0 a whole
// settings file; 1 to 5 the value of "audioSetup", "shouldMuteInput",
// "filterState", "lastStateFile" or "windowX" as an attribute; 6 to 10 the
// same as the content of its element.
void writeSettingsSeed(const juce::File& file, uint8_t choice, const juce::String& rest)
{
    juce::MemoryBlock bytes(&choice, 1);
    bytes.append(rest.toRawUTF8(), rest.getNumBytesAsUTF8());
    write(file, bytes.getData(), bytes.getSize());
}

// The same, padded up to near the bounds of the settings file (see
// fuzz_settings): 0 a value of the filler, 1 elements, 2 the rest repeated;
// 3 more for a quit after a change of devices. The file ends `below` bytes
// under the bound on its size (a multiple of 16).
void writePaddedSettingsSeed(const juce::File& file, uint8_t choice, uint8_t padding, char filler, std::size_t below,
                             const juce::String& rest)
{
    const uint8_t head[] = { static_cast<uint8_t>(choice + 11 * (18 + padding)), static_cast<uint8_t>(filler),
                             static_cast<uint8_t>(below / 16), static_cast<uint8_t>(below / 16 >> 8) };
    juce::MemoryBlock bytes(head, sizeof head);
    bytes.append(rest.toRawUTF8(), rest.getNumBytesAsUTF8());
    write(file, bytes.getData(), bytes.getSize());
}

void writeSettingsSeeds(const juce::File& dir)
{
    AfxProcessor edited;
    edited.getParameters()[3]->setValueNotifyingHost(0.25f);
    edited.presetName = "Fat & \"low\"";
    const auto state = saveState(edited).toBase64Encoding();
    const juce::String setup = "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                               "audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\"/>";
    const juce::String path = "/home/player/R&B <live>.state";

    // The whole file, as JUCE writes it.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto settingsFile = home.getChildFile("seed.settings");
    {
        juce::PropertiesFile settings(settingsFile, juce::PropertiesFile::Options());
        settings.setValue("filterState", state);
        settings.setValue("audioSetup", juce::parseXML(setup).get());
        settings.setValue("shouldMuteInput", false);
        settings.setValue("windowX", 120);
        settings.setValue("windowY", 80);
        settings.setValue("lastStateFile", path);
        if (! settings.save())
            std::exit(1);
    }
    writeSettingsSeed(dir.getChildFile("whole-file"), 0, settingsFile.loadFileAsString());

    writeSettingsSeed(dir.getChildFile("audio-setup"), 1, setup);
    writeSettingsSeed(dir.getChildFile("mute"), 2, "0");
    writeSettingsSeed(dir.getChildFile("state"), 3, state);
    writeSettingsSeed(dir.getChildFile("last-state-file"), 4, path);
    writeSettingsSeed(dir.getChildFile("window-x"), 5, "-120");
    writeSettingsSeed(dir.getChildFile("audio-setup-element"), 6, setup);

    // Files that the check takes and that the shell wrote beyond its bounds
    // at quit: exactly the largest file and as many elements as a file may
    // hold, neither with a window position yet; a value of raw '>', which
    // JUCE writes as "&gt;"; a path repeated up to near the bound; the
    // largest file after a change of devices.
    writePaddedSettingsSeed(dir.getChildFile("regress-largest-file"), 2, 0, 'x', 0, "1");
    writePaddedSettingsSeed(dir.getChildFile("regress-most-elements"), 2, 1, 0, 0, "1");
    writePaddedSettingsSeed(dir.getChildFile("regress-raw-greater-than"), 2, 0, '>', 1024 * 1024 - 300 * 1024, "1");
    writePaddedSettingsSeed(dir.getChildFile("path-repeated"), 4, 2, 0, 4096, path + "/");
    writePaddedSettingsSeed(dir.getChildFile("largest-file-devices-changed"), 1, 3, 'x', 0, setup);
}

struct RenderSeed
{
    const char* name;
    uint8_t rateSelector;
    uint32_t oddRate;
    uint16_t blockField;
    uint8_t flags;
    uint8_t parameters[9];
    std::vector<uint8_t> events; // count, then triples
    int frames;
    double frequency;
};

void writeRenderSeeds(const juce::File& dir)
{
    // Parameter bytes: bp, m24, m12, dry, p12, p24, ramdomBtn, lpfCombo, hpfCombo (value / 255).
    const std::vector<RenderSeed> seeds {
        { "48k-defaults", 7, 0, 255, 0, { 0, 128, 128, 128, 128, 128, 0, 0, 0 }, { 0 }, 1500, 110.0 },
        { "44k1-block-4096-mono-out", 6, 0, 4095, 0x01, { 0, 255, 255, 128, 255, 255, 0, 128, 128 },
          { 2, 0, 10, 0, 1, 9, 0 }, 1200, 82.41 },
        { "96k-block-511-restarts", 9, 0, 510, 0x04, { 0, 200, 100, 50, 150, 250, 0, 255, 255 },
          { 3, 1, 10, 0, 2, 11, 6, 3, 3, 255 }, 1800, 440.0 },
        { "192k-bypass-top-levels", 11, 0, 63, 0x02, { 255, 255, 255, 255, 255, 255, 0, 0, 0 },
          { 1, 4, 0, 0 }, 1500, 196.0 },
        { "odd-rate-block-7-randomize", 200, 98765, 6, 0x18, { 0, 128, 128, 128, 128, 128, 0, 128, 0 },
          { 2, 3, 6, 255, 9, 6, 0 }, 1400, 146.83 },
        { "22050-block-1", 3, 0, 0, 0x00, { 0, 128, 128, 128, 128, 128, 0, 255, 0 }, { 0 }, 600, 55.0 },
        { "below-8000-falls-back", 255, 40000, 127, 0x00, { 0, 128, 128, 128, 128, 128, 0, 0, 255 }, { 0 }, 1000, 329.63 },
        { "8000-lpf-off-top-levels", 0, 0, 63, 0x0c, { 0, 255, 255, 255, 255, 255, 0, 0, 0 }, { 0 }, 1500, 82.41 },
        { "11025-hot-block-3", 1, 0, 2, 0x04, { 0, 200, 255, 64, 255, 200, 0, 0, 128 }, { 1, 5, 11, 1 }, 1500, 196.0 },
    };

    for (const auto& seed : seeds)
    {
        std::vector<uint8_t> bytes { seed.rateSelector, static_cast<uint8_t>(seed.oddRate), static_cast<uint8_t>(seed.oddRate >> 8),
                                     static_cast<uint8_t>(seed.oddRate >> 16), static_cast<uint8_t>(seed.blockField),
                                     static_cast<uint8_t>(seed.blockField >> 8), seed.flags };
        bytes.insert(bytes.end(), seed.parameters, seed.parameters + 9);
        bytes.insert(bytes.end(), seed.events.begin(), seed.events.end());
        for (int i = 0; i < seed.frames; ++i)
        {
            // A plucked note on the left, its fifth on the right.
            const double envelope = std::exp(-3.0 * i / seed.frames);
            const double t = i / 48000.0;
            for (const double f : { seed.frequency, seed.frequency * 1.5 })
            {
                const auto v = static_cast<int16_t>(std::lround(20000.0 * envelope * std::sin(6.283185307179586 * f * t)));
                bytes.push_back(static_cast<uint8_t>(v & 0xff));
                bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
            }
        }
        write(dir.getChildFile(seed.name), bytes.data(), bytes.size());
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    const juce::File root = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    fuzzsupport::initialise();
    // The randomizer runs when "ramdomBtn" changes: the same seeds every time.
    juce::Random::getSystemRandom().setSeed(0x5eed);
    const auto stateDir = root.getChildFile("fuzz_state");
    const auto renderDir = root.getChildFile("fuzz_render");
    const auto presetDir = root.getChildFile("fuzz_preset");
    const auto settingsDir = root.getChildFile("fuzz_settings");
    if (! stateDir.createDirectory() || ! renderDir.createDirectory() || ! presetDir.createDirectory()
        || ! settingsDir.createDirectory())
        return 1;
    writeStateSeeds(stateDir);
    writeRenderSeeds(renderDir);
    writePresetSeeds(presetDir);
    writeSettingsSeeds(settingsDir);
    return 0;
}
