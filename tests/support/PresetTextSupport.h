#pragma once

// Preset file texts for the tests, built by hand as the file format lays
// them out, and the regular expressions that the writer must match.

#include <array>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace testsupport
{
inline const std::string presetDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// The nine "PARAM" lines of a state the parameter tree built itself.
inline std::string paramLines(const std::array<const char*, 9>& values)
{
    static const char* const ids[] = { "bp", "dry", "hpfCombo", "lpfCombo", "m12", "m24", "p12", "p24", "ramdomBtn" };
    std::string lines;
    for (size_t i = 0; i < values.size(); ++i)
        lines += std::string("  <PARAM id=\"") + ids[i] + "\" value=\"" + values[i] + "\"/>\r\n";
    return lines;
}

inline const std::array<const char*, 9> defaultValues { "0.0", "50.0", "0.0", "0.0", "50.0", "50.0", "50.0", "50.0", "0.0" };

inline std::string presetText(const std::string& children)
{
    return presetDeclaration + "<VornideIdentifier>\r\n" + children + "</VornideIdentifier>\r\n";
}

// The text and a comment after it, of exactly the given size in all (at
// least 7 bytes more than the text).
inline std::string padded(const std::string& text, size_t bytes)
{
    return text + "<!--" + std::string(bytes - text.size() - 7, 'x') + "-->";
}

inline std::string contentOf(const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData(block))
        return "<unreadable>";
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

inline void writeBytes(const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size())) << file.getFullPathName();
    // JUCE deletes the file for no bytes.
    if (bytes.empty())
    {
        ASSERT_TRUE(file.create().wasOk()) << file.getFullPathName();
    }
}

// The regular-expression removals that the writer's line removal must
// match, byte for byte.
inline std::string byRegex(std::string text)
{
    for (const auto* pattern : { R"(.*<editor.*\r\n)", R"(.*<preset.*\r\n)", R"(.*<settings.*\r\n)" })
        text = std::regex_replace(text, std::regex(pattern), "");
    return text;
}
} // namespace testsupport
