#include "PresetFile.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Afx.h"
#include "FileInPlace.h"
#include "RegularFile.h"
#include "StateCheck.h"
#include "XmlGuard.h"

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

// The real folder of a path's last name (with no trailing "/"), and that
// name: what the system reaches, the folder's own links and ".." resolved as
// it resolves them. Empty with the errno set when the folder cannot be
// reached.
std::optional<std::pair<std::string, std::string>> realFolderAndName(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    if (real == nullptr)
        return std::nullopt;
    return std::pair { std::string(real.get()), path.substr(slash == std::string::npos ? 0 : slash + 1) };
}

// The file that a chain of symbolic links ends in, or the file itself, in
// its real folder. Each link's text is read against the real folder the link
// lies in, as the system reads it: never lexically, which goes wrong once a
// folder on the way is itself a link.
juce::File finalTargetOf(const juce::File& file, int& error)
{
    std::string path = file.getFullPathName().toStdString();
    bool namesFolder = false;
    for (int hops = 0;; ++hops)
    {
        // A name ending in "/" names a folder, through any further links.
        namesFolder = namesFolder || (path.size() > 1 && path.back() == '/');
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();

        const auto place = realFolderAndName(path);
        if (! place)
        {
            error = errno;
            return file;
        }
        const auto& [folder, name] = *place;
        const auto here = (folder == "/" ? std::string() : folder) + "/" + name;

        struct stat info {};
        if (::lstat(here.c_str(), &info) != 0 || ! S_ISLNK(info.st_mode))
        {
            // As the system answers a write that may create the file.
            if (namesFolder)
                error = EISDIR;
            // The folder is real, so JUCE's lexical reading of a last ".."
            // is the system's.
            return juce::File(juce::String::fromUTF8(here.c_str()));
        }
        if (hops == 40)
        {
            error = ELOOP;
            return file;
        }

        std::string text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const auto length = ::readlink(here.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<size_t>(length) >= text.size())
        {
            error = length < 0 ? errno : ENAMETOOLONG;
            return file;
        }
        text.resize(static_cast<size_t>(length));
        path = text.starts_with('/') ? text : folder + "/" + text;
    }
}
} // namespace

juce::File PresetFile::withPresetExtension(const juce::File& chosen)
{
    if (chosen.getFileName().endsWith(Afx::PRESET_EXT))
        return chosen;
    return chosen.getSiblingFile(chosen.getFileName() + Afx::PRESET_EXT);
}

namespace
{
// An element whose line the writer removes, and that has children: the
// removal would leave them and its end tag behind.
bool isCutOpen(const juce::ValueTree& tree)
{
    return tree.getNumChildren() > 0 && StateCheck::isLeftOutOfPresets(tree.getType().toString());
}

bool holdsCutOpen(const juce::ValueTree& tree)
{
    for (const auto& child : tree)
        if (isCutOpen(child) || holdsCutOpen(child))
            return true;
    return false;
}

void removeCutOpen(juce::ValueTree tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        if (auto child = tree.getChild(i); isCutOpen(child))
            tree.removeChild(i, nullptr);
        else
            removeCutOpen(child);
    }
}
} // namespace

// Elements that the line removals would cut open are left out whole first;
// every other element comes out as before, byte for byte.
std::string PresetFile::textOf(const juce::ValueTree& state)
{
    if (! holdsCutOpen(state))
        return withoutEditorPresetAndSettingsLines(state.toXmlString().toStdString());
    auto copy = state.createCopy();
    removeCutOpen(copy);
    return withoutEditorPresetAndSettingsLines(copy.toXmlString().toStdString());
}

std::string PresetFile::withoutEditorPresetAndSettingsLines(std::string text)
{
    for (const auto* tag : StateCheck::tagsLeftOutOfPresets)
        text = withoutLinesHolding(text, std::string("<").append(tag));
    return text;
}

PresetFile::WriteResult PresetFile::write(const juce::File& target, const std::string& text)
{
    // The reader would refuse it.
    if (text.size() > maxBytes)
        return { target, "the preset would hold " + juce::String(static_cast<juce::int64>(text.size()))
                             + " bytes, more than the " + juce::String(static_cast<juce::int64>(maxBytes))
                             + " that a preset file may hold" };

    // A preset that is a link stays one: the file it leads to is replaced.
    int error = 0;
    const auto destination = finalTargetOf(target, error);
    if (error != 0)
        return { target, FileInPlace::reasonFor(error) };

    // A preset the musician made read-only is theirs to keep: the rename
    // below would replace it whatever its permissions say. The check is made
    // with the effective ids and capabilities, as opening it would be.
    const auto* path = destination.getFullPathName().toRawUTF8();
    std::optional<mode_t> mode;
    struct stat info {};
    if (::lstat(path, &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            return { target, FileInPlace::reasonFor(EISDIR) };
        if (! S_ISREG(info.st_mode))
            return { target, RegularFile::describe(RegularFile::Status::notRegular, 0) };
        if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
            return { target, FileInPlace::reasonFor(errno) };
        mode = info.st_mode;
    }
    else if (errno != ENOENT)
        return { target, FileInPlace::reasonFor(errno) };

    // What an earlier save that was cut short left where this one writes:
    // only once the checks passed, so that a refused save changes nothing.
    FileInPlace::removeLeftoversIn(destination.getParentDirectory(), FileInPlace::Kinds::files);
    if (error = FileInPlace::write(destination, text.data(), text.size(), mode); error != 0)
        return { target, FileInPlace::reasonFor(error) };
    return { target, {} };
}

std::optional<juce::ValueTree> PresetFile::read(const juce::File& file)
{
    // Only a regular file within the bound is opened: a FIFO would block the
    // message thread, a device or a huge file would feed it without end.
    const auto contents = RegularFile::read(file, maxBytes);
    if (contents.status != RegularFile::Status::ok)
        return std::nullopt;

    // As JUCE reads a file as text: a byte-order mark chooses the encoding.
    const auto text = juce::String::createStringFromData(contents.bytes.getData(), static_cast<int>(contents.bytes.getSize()));
    const std::string_view bytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! XmlGuard::holdsOneReadableDocument(bytes))
        return std::nullopt;

    const auto xml = juce::parseXML(text);
    if (xml == nullptr || StateCheck::holdsWhatJuceMisreads(*xml))
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (! tree.isValid())
        return std::nullopt;
    return tree;
}
