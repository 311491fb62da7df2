#pragma once

// What lies on disk below a folder, seen without following links, and the
// ages that tell a leftover of a killed program from a file being written.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include <juce_core/juce_core.h>

namespace testsupport
{
// Every entry below the folder by relative path, links not followed: a
// file's bytes, "-> " and a link's text, or "<folder>".
inline std::map<std::string, std::string> entriesBelow(const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    const fs::path base = folder.getFullPathName().toStdString();
    for (const auto& entry : fs::recursive_directory_iterator(base))
    {
        const auto relative = entry.path().lexically_relative(base).string();
        if (entry.is_symlink())
            entries[relative] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[relative] = "<folder>";
        else
            entries[relative] = juce::File(entry.path().string()).loadFileAsString().toStdString();
    }
    return entries;
}

// Sets the modification time of what is under the name, a link itself and
// not what it leads to, to the given seconds from now (negative: ago).
inline void setModifiedFromNow(const juce::File& file, long seconds)
{
    timespec times[2] {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the time of " + file.getFullPathName().toStdString());
}
} // namespace testsupport
