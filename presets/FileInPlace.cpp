#include "FileInPlace.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{
const juce::String temporaryPrefix = ".vornide-";
const juce::String temporarySuffix = ".tmp";
constexpr int temporaryDigits = 16;
// Names tried before a set-aside gives up: far more copies than anyone keeps.
constexpr int mostNumbered = 10000;

// Writes all bytes, syncs them and closes: errno of the first failure, or 0.
int writeAllAndClose(int fd, const char* bytes, std::size_t size)
{
    int error = 0;
    while (size > 0 && error == 0)
    {
        const auto n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else
        {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // A full disk may only show here, when the file system allocates late.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// A new temporary file beside the target holding the bytes, made with no
// more than the permission bits and then given exactly those (the umask may
// have taken some): its name, or the errno of the failure with nothing of it
// left.
std::pair<juce::File, int> writeTemporary(const juce::File& target, const void* data, std::size_t size,
                                          std::optional<mode_t> mode)
{
    const mode_t created = mode.has_value() ? (*mode & 0777) : 0666;
    // Never an existing name, not even a link someone left under it.
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporary = FileInPlace::temporaryBeside(target);
        fd = ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, created);
        if (fd < 0 && errno != EEXIST)
            return { {}, errno };
    }
    if (fd < 0)
        return { {}, EEXIST };

    int error = 0;
    if (mode.has_value() && ::fchmod(fd, *mode & 07777) != 0)
    {
        error = errno;
        ::close(fd);
    }
    else
        error = writeAllAndClose(fd, static_cast<const char*>(data), size);
    if (error != 0)
        ::unlink(temporary.getFullPathName().toRawUTF8());
    return { temporary, error };
}

// Removes a leftover folder once it is claimed: renamed, replacing nothing,
// to a fresh name of this call's own, which no owner renames into place.
//
// It may be another instance's staging folder after all, when that
// instance's clock or its file server's differs from this one. The owner
// writes into it and then renames it into place, both by its staging name.
// The removal holds each folder open while it empties it, and would go on
// inside whatever the folder became meanwhile; the claim, one atomic step,
// settles which of the two has it, whatever the order:
// - claimed while the owner still writes into it: its next file or folder
//   finds no staging name and fails (a file created at the very moment of the
//   claim keeps the claimed folder, young again, until a later start);
// - claimed after the owner's last checks, before its rename: the rename
//   finds no staging name and fails;
// - the owner's rename first: the claim finds nothing under the name and
//   nothing is removed; what the owner made stays whole.
// The owner says each such failure, and a later start makes it again.
void removeClaimed(const juce::File& folder)
{
    const auto claimed = FileInPlace::temporaryBeside(folder);
    if (FileInPlace::renameWithoutReplacing(folder, claimed) != 0)
        return;
    // Links inside go as links, never what they lead to.
    std::error_code ignored;
    std::filesystem::remove_all(claimed.getFullPathName().toStdString(), ignored);
}
} // namespace

int FileInPlace::write(const juce::File& target, const void* data, std::size_t size, std::optional<mode_t> mode)
{
    const auto [temporary, error] = writeTemporary(target, data, size, mode);
    if (error != 0)
        return error;
    const auto* path = temporary.getFullPathName().toRawUTF8();
    if (std::rename(path, target.getFullPathName().toRawUTF8()) == 0)
        return 0;
    const int renameError = errno;
    ::unlink(path);
    return renameError;
}

FileInPlace::SetAside FileInPlace::writeUnderFreeName(const juce::File& wanted, const void* data, std::size_t size,
                                                      std::optional<mode_t> mode)
{
    const auto [temporary, error] = writeTemporary(wanted, data, size, mode);
    if (error != 0)
        return { {}, error };
    const auto placed = renameToFreeName(temporary, wanted);
    if (placed.error != 0)
        ::unlink(temporary.getFullPathName().toRawUTF8());
    return placed;
}

FileInPlace::SetAside FileInPlace::renameToFreeName(const juce::File& entry, const juce::File& wanted)
{
    for (int number = 1; number <= mostNumbered; ++number)
    {
        const auto name = number == 1 ? wanted
                                      : wanted.getSiblingFile(wanted.getFileNameWithoutExtension() + "(" + juce::String(number)
                                                              + ")" + wanted.getFileExtension());
        if (const int error = renameWithoutReplacing(entry, name); error != EEXIST)
            return { error == 0 ? name : juce::File(), error };
    }
    return { {}, EEXIST };
}

int FileInPlace::renameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    if (::renameat2(AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                    RENAME_NOREPLACE)
        == 0)
        return 0;
    const int error = errno;
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ? renameByLink(from, to) : error;
}

int FileInPlace::renameByLink(const juce::File& from, const juce::File& to)
{
    const auto* oldPath = from.getFullPathName().toRawUTF8();
    const auto* newPath = to.getFullPathName().toRawUTF8();
    // Not followed: a link is itself linked, as a rename moves it.
    if (::link(oldPath, newPath) == 0)
    {
        if (::unlink(oldPath) == 0)
            return 0;
        // Two names for one file would leave it in the old place as well.
        const int error = errno;
        ::unlink(newPath);
        return error;
    }
    const int linkError = errno;
    struct stat info {};
    if (linkError != EPERM || ::lstat(oldPath, &info) != 0 || ! S_ISDIR(info.st_mode))
        return linkError;
    if (::rename(oldPath, newPath) == 0)
        return 0;
    const int error = errno;
    return error == ENOTEMPTY || (error == ENOTDIR && ::lstat(newPath, &info) == 0) ? EEXIST : error;
}

juce::String FileInPlace::reasonFor(int error)
{
    return error != 0 ? juce::String(std::generic_category().message(error))
                      : juce::String("the file could not be written completely");
}

juce::File FileInPlace::temporaryBeside(const juce::File& target)
{
    auto& random = juce::Random::getSystemRandom();
    juce::File temporary;
    do
        temporary = target.getSiblingFile(temporaryPrefix
                                          + juce::String::toHexString(random.nextInt64()).paddedLeft('0', temporaryDigits)
                                          + temporarySuffix);
    while (temporary.exists() || temporary.isSymbolicLink());
    return temporary;
}

bool FileInPlace::isTemporaryName(const juce::String& name)
{
    if (! name.startsWith(temporaryPrefix) || ! name.endsWith(temporarySuffix))
        return false;
    const auto digits = name.substring(temporaryPrefix.length(), name.length() - temporarySuffix.length());
    return digits.length() >= 1 && digits.length() <= temporaryDigits && digits.containsOnly("0123456789abcdef");
}

void FileInPlace::removeLeftoversIn(const juce::File& folder, Kinds kinds)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto isOld = [&now](const struct stat& info)
    { return std::llabs(static_cast<long long>(now.tv_sec) - static_cast<long long>(info.st_mtim.tv_sec)) > leftoverAge.count(); };

    // Error codes throughout: nothing here may throw out of a set-up. The
    // names are all read first: a claim adds one, which must not come up as
    // a leftover of its own.
    std::error_code error;
    std::vector<std::filesystem::path> named;
    std::filesystem::directory_iterator it(folder.getFullPathName().toStdString(), error), end;
    for (; ! error && it != end; it.increment(error))
        if (isTemporaryName(juce::String::fromUTF8(it->path().filename().c_str())))
            named.push_back(it->path());

    for (const auto& path : named)
    {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || ! isOld(info))
            continue;
        if (S_ISREG(info.st_mode))
            ::unlink(path.c_str());
        else if (S_ISDIR(info.st_mode) && kinds == Kinds::filesAndFolders)
            removeClaimed(juce::File(juce::String::fromUTF8(path.c_str())));
    }
}
