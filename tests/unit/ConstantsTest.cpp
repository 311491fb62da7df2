// Names that saved states and preset files carry, and the embedded pictures.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "Afx.h"

// Each name below is written into saved states or preset files, so a changed value would no longer
// match states and files already written with it.
TEST(Constants, NamesWrittenIntoFiles)
{
    EXPECT_EQ(JUCE_IDENT, "VornideIdentifier");
    // The exact length rules out any extra characters that a comparison of the text might not
    // catch.
    EXPECT_EQ(JUCE_IDENT.size(), 17u);
    // The text must be a valid identifier and come back unchanged through juce::Identifier.
    EXPECT_EQ(juce::Identifier(juce::String(JUCE_IDENT)).toString(), "VornideIdentifier");
    EXPECT_EQ(DAW_PLUGIN_NAME, "Vornide 1.0");
    EXPECT_EQ(VERSION_STRING, "1.0");
    EXPECT_EQ(PATH_DELIMITER, "/");

    EXPECT_EQ(Afx::PRESET_EXT, ".VornidePreset");
    EXPECT_EQ(Afx::PRESET_DEFAULT_NAME, "Default");
    EXPECT_EQ(Afx::PRESET_NOTFOUND_NAME, "Untitled");
    EXPECT_EQ(Afx::PRESET_DIR_USER, "User");
    EXPECT_EQ(Afx::PRESET_DIR_FACTORY, "Factory");
}

// Each row pairs a parameter's stored id with its on-screen name; both are pinned, because ids are
// what states store.
TEST(Constants, ParameterIdsAndDisplayNames)
{
    using namespace Afx::Params;
    const struct
    {
        // Reference members bind to the library's own strings, so the table checks those objects
        // rather than copies.
        const juce::String& id;
        const char* expectedId;
        const juce::String& name;
        const char* expectedName;
    } table[] = {
        { boolBpTreeName, "bp", boolBpScreenName, "BYPASS" },
        { potDryTreeName, "dry", potDryScreenName, "DRY" },
        { potM24TreeName, "m24", potM24ScreenName, "-2" },
        { potM12TreeName, "m12", potM12ScreenName, "-1" },
        { potP12TreeName, "p12", potP12ScreenName, "+1" },
        { potP24TreeName, "p24", potP24ScreenName, "+2" },
        { boolRandomTreeName, "ramdomBtn", boolRandomScreenName, "RANDOMIZE" },
        { comboLpfTreeName, "lpfCombo", comboLpfScreenName, "LPF" },
        { comboHpfTreeName, "hpfCombo", comboHpfScreenName, "HPF" },
    };
    for (const auto& row : table)
    {
        EXPECT_EQ(row.id, row.expectedId);
        EXPECT_EQ(row.name, row.expectedName);
    }

    // StringArray equality compares in order, so the position of each choice is pinned as well as
    // its text.
    EXPECT_EQ(lpfComboNames, juce::StringArray({ "OFF", "2560 HZ", "3400 HZ" }));
    EXPECT_EQ(hpfComboNames, juce::StringArray({ "OFF", "100 HZ", "300 HZ" }));
}

namespace
{
// An embedded picture: its bytes, byte count, expected pixel size, and whether it carries an alpha
// channel.
struct Picture
{
    const char* name;
    const char* data;
    int size;
    int width, height;
    bool alpha;
};

// Reads four bytes most significant first, the byte order PNG uses for its integers.
juce::uint32 bigEndian32(const unsigned char* p)
{
    return (juce::uint32(p[0]) << 24) | (juce::uint32(p[1]) << 16) | (juce::uint32(p[2]) << 8) | juce::uint32(p[3]);
}
} // namespace

TEST(Constants, PicturesArePngsOfTheirSizeAndLayout)
{
    using namespace Afx::Gfx;
    const Picture pictures[] = {
        { "background", imgBackgroundPng, BinaryData::background_pngSize, 512, 512, false },
        { "knobs", imgKnobsPng, BinaryData::knobs_pngSize, 120, 12120, true },
        { "bypass off", imgBypassOffPng, BinaryData::bypass_off_pngSize, 84, 20, false },
        { "bypass on", imgBypassOnPng, BinaryData::bypass_on_pngSize, 84, 20, false },
        { "mono off", imgMonoOffPng, BinaryData::mono_off_pngSize, 84, 20, false },
        { "mono on", imgMonoOnPng, BinaryData::mono_on_pngSize, 84, 20, false },
        { "random off", imgRandomOffPng, BinaryData::random_off_pngSize, 32, 32, true },
        { "random on", imgRandomOnPng, BinaryData::random_on_pngSize, 32, 32, true },
        { "preset save off", imgPresetSaveOffPng, BinaryData::preset_save_off_pngSize, 30, 32, false },
        { "preset save on", imgPresetSaveOnPng, BinaryData::preset_save_on_pngSize, 30, 32, false },
    };

    for (const auto& pic : pictures)
    {
        SCOPED_TRACE(pic.name);
        ASSERT_NE(pic.data, nullptr);
        // The signature (8), chunk length (4), chunk type (4), IHDR data (13) and CRC (4) make 33
        // bytes, so every field read below lies inside the data.
        ASSERT_GT(pic.size, 33);
        const auto* bytes = reinterpret_cast<const unsigned char*>(pic.data);

        // Signature, then the IHDR chunk first: 13 bytes of width, height,
        // bit depth, colour type, compression, filter and interlace.
        const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        EXPECT_EQ(std::memcmp(bytes, signature, 8), 0);
        // The IHDR data length is always 13 in PNG.
        EXPECT_EQ(bigEndian32(bytes + 8), 13u);
        EXPECT_EQ(std::memcmp(bytes + 12, "IHDR", 4), 0);
        EXPECT_EQ(bigEndian32(bytes + 16), (juce::uint32) pic.width);
        EXPECT_EQ(bigEndian32(bytes + 20), (juce::uint32) pic.height);
        EXPECT_EQ(bytes[24], 8) << "bits per channel";
        // In PNG, colour type 6 is RGB with alpha and 2 is RGB without it.
        EXPECT_EQ(bytes[25], pic.alpha ? 6 : 2) << "colour type";
        // Compression method and filter method must both be 0, the only values PNG defines.
        EXPECT_EQ(bytes[26], 0);
        EXPECT_EQ(bytes[27], 0);
        EXPECT_EQ(bytes[28], 0) << "interlacing";

        juce::PNGImageFormat png;
        juce::MemoryInputStream stream(pic.data, (size_t) pic.size, false);
        // The check must agree with the header checks above: JUCE's own PNG reader must accept the
        // data.
        EXPECT_TRUE(png.canUnderstand(stream));

        const auto image = juce::ImageCache::getFromMemory(pic.data, pic.size);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), pic.width);
        EXPECT_EQ(image.getHeight(), pic.height);
        // A decoded picture with alpha must come out as ARGB and one without as RGB, matching the
        // colour type above.
        EXPECT_EQ(image.getFormat(), pic.alpha ? juce::Image::ARGB : juce::Image::RGB);
    }
}
