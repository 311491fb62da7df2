#include "PresetFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "Afx.h"
#include "StateCheck.h"

namespace
{
// Removes every line that holds the needle, with its CR LF: what replacing
// ".*<needle>.*\r\n" (ECMAScript, where "." matches neither CR nor LF) with
// nothing does, match for match. The standard library's regex recursed once
// per character and retried from every position of a line, so a long line
// (a long preset name restored with a state, a long value from a loaded
// file) took minutes or overflowed the stack.
std::string withoutLinesHolding(const std::string& text, std::string_view needle)
{
    std::string kept;
    kept.reserve(text.size());
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const auto run = std::string_view(text).substr(start, end - start);
        if (text.compare(end, 2, "\r\n") == 0 && run.find(needle) != std::string_view::npos)
        {
            start = end + 2;
            continue;
        }
        kept.append(run);
        if (end < text.size())
            kept.push_back(text[end]);
        start = end + 1;
    }
    return kept;
}

std::filesystem::path pathOf(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

juce::String reasonFor(int error)
{
    return error != 0 ? juce::String(std::generic_category().message(error))
                      : juce::String("the file could not be written completely");
}

// Hidden, without the preset extension (so no menu ever lists it), and short,
// so that any name the target may have still leaves room for it.
juce::File temporaryBeside(const juce::File& target)
{
    juce::Random random;
    juce::File temporary;
    do
        temporary = target.getSiblingFile(".vornide-" + juce::String::toHexString(random.nextInt64()) + ".tmp");
    while (temporary.exists());
    return temporary;
}
} // namespace

juce::File PresetFile::withPresetExtension(const juce::File& chosen)
{
    if (chosen.getFileName().endsWith(Afx::PRESET_EXT))
        return chosen;
    return chosen.getSiblingFile(chosen.getFileName() + Afx::PRESET_EXT);
}

std::string PresetFile::textOf(const juce::ValueTree& state)
{
    return withoutEditorPresetAndSettingsLines(state.toXmlString().toStdString());
}

std::string PresetFile::withoutEditorPresetAndSettingsLines(std::string text)
{
    for (const auto* tag : { "<editor", "<preset", "<settings" })
        text = withoutLinesHolding(text, tag);
    return text;
}

PresetFile::WriteResult PresetFile::write(const juce::File& target, const std::string& text)
{
    const auto temporary = temporaryBeside(target);
    const auto failed = [&](int error)
    {
        std::error_code ignored;
        std::filesystem::remove(pathOf(temporary), ignored);
        return WriteResult { target, reasonFor(error) };
    };

    errno = 0;
    std::ofstream out(pathOf(temporary), std::ios::out | std::ios::binary);
    if (! out.is_open())
        return failed(errno);

    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    int error = out ? 0 : errno;
    errno = 0;
    out.close();
    if (out.fail())
        return failed(error != 0 ? error : errno);

    std::error_code renamed;
    std::filesystem::rename(pathOf(temporary), pathOf(target), renamed);
    if (renamed)
        return failed(renamed.value());
    return { target, {} };
}

std::optional<juce::ValueTree> PresetFile::read(const juce::File& file)
{
    if (! file.existsAsFile() || ! file.hasReadAccess())
        return std::nullopt;

    const auto text = file.loadFileAsString();
    const std::string_view bytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! StateCheck::holdsOneReadableDocument(bytes))
        return std::nullopt;

    const auto xml = juce::parseXML(text);
    if (xml == nullptr || StateCheck::holdsWhatJuceMisreads(*xml))
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (! tree.isValid())
        return std::nullopt;
    return tree;
}
