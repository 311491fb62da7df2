#pragma once

// The factory presets as listed for the packed archive: folder, name, byte
// count and values, and each file's text built from them. The tests compare
// the archive and the unpacked files against this, never against the archive.

#include <array>
#include <string>
#include <vector>

namespace testsupport
{
struct FactoryPreset
{
    const char* folder;
    const char* name;
    size_t bytes;
    // "value" of bp, dry, hpfCombo, lpfCombo, m12, m24, p12, p24, ramdomBtn;
    // the file has no child at all when monoInState is null.
    std::array<const char*, 9> values;
    const char* monoInState;

    std::string entryName() const { return std::string(folder) + "/" + name + ".VornidePreset"; }

    std::string text() const
    {
        static const char* const ids[] = { "bp", "dry", "hpfCombo", "lpfCombo", "m12", "m24", "p12", "p24", "ramdomBtn" };
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VornideIdentifier>\r\n";
        if (monoInState != nullptr)
        {
            for (size_t i = 0; i < values.size(); ++i)
                t += std::string("  <PARAM id=\"") + ids[i] + "\" value=\"" + values[i] + "\"/>\r\n";
            t += std::string("  <monoIn monoInState=\"") + monoInState + "\"/>\r\n";
        }
        return t + "</VornideIdentifier>\r\n";
    }
};

// In archive order.
inline const std::vector<FactoryPreset> factoryPresets = {
    { "Factory", "Bright Organ", 430, { "0.0", "0.0", "0.0", "0.0", "75.0", "50.0", "75.0", "50.0", "0.0" }, "1" },
    { "Factory", "Classic Suboctave", 428, { "0.0", "67.0", "0.0", "0.0", "67.0", "0.0", "0.0", "0.0", "0.0" }, "1" },
    { "Factory", "Default", 85, {}, nullptr },
    { "Factory", "Fat Organ", 431, { "0.0", "50.0", "0.0", "1.0", "33.0", "67.0", "33.0", "67.0", "0.0" }, "1" },
    { "Factory", "For Bass Solo", 431, { "0.0", "67.0", "1.0", "1.0", "100.0", "33.0", "33.0", "0.0", "0.0" }, "1" },
    { "Factory", "Gentle  2Up 2Sub", 429, { "0.0", "67.0", "1.0", "1.0", "0.0", "57.0", "0.0", "57.0", "0.0" }, "1" },
    { "Factory", "Let It Doom", 431, { "0.0", "67.0", "0.0", "2.0", "50.0", "67.0", "33.0", "15.0", "0.0" }, "1" },
    { "Factory", "Melodic Whistler", 430, { "0.0", "0.0", "1.0", "1.0", "0.0", "0.0", "100.0", "100.0", "0.0" }, "1" },
    { "Factory", "Rich Midrange", 431, { "0.0", "67.0", "2.0", "1.0", "20.0", "20.0", "33.0", "20.0", "0.0" }, "1" },
    { "Factory", "Twelve-String Guitar", 428, { "0.0", "75.0", "0.0", "2.0", "0.0", "0.0", "75.0", "0.0", "0.0" }, "1" },
    { "Factory", "Underworld Monsters", 428, { "0.0", "0.0", "0.0", "0.0", "82.0", "82.0", "0.0", "0.0", "0.0" }, "1" },
    { "Quellmar", "Delicate 12-Strings", 441,
      { "0.0", "50.0", "0.0", "2.0", "0.0", "0.0", "16.65999984741211", "0.0", "0.0" }, "0" },
    { "Quellmar", "Put Me Before OD", 455,
      { "0.0", "50.0", "2.0", "1.0", "60.22999954223633", "0.0", "11.34999942779541", "0.0", "0.0" }, "0" },
    { "Quellmar", "Synthorgan", 467,
      { "0.0", "0.0", "1.0", "1.0", "35.7599983215332", "0.0", "60.64999771118164", "14.10999965667725", "0.0" }, "0" },
};
} // namespace testsupport
