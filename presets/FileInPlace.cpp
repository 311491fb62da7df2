#include "FileInPlace.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{
const juce::String temporaryPrefix = ".vornide-";
const juce::String temporarySuffix = ".tmp";
constexpr int temporaryDigits = 16;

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
} // namespace

int FileInPlace::write(const juce::File& target, const void* data, std::size_t size, std::optional<mode_t> mode)
{
    // Never an existing name, not even a link someone left under it.
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporary = temporaryBeside(target);
        fd = ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;

    const auto* path = temporary.getFullPathName().toRawUTF8();
    int error = 0;
    if (mode.has_value() && ::fchmod(fd, *mode & 07777) != 0)
    {
        error = errno;
        ::close(fd);
    }
    else
        error = writeAllAndClose(fd, static_cast<const char*>(data), size);

    if (error == 0 && std::rename(path, target.getFullPathName().toRawUTF8()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(path);
    return error;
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

    // Error codes throughout: nothing here may throw out of a set-up.
    std::error_code error;
    std::filesystem::directory_iterator it(folder.getFullPathName().toStdString(), error), end;
    for (; ! error && it != end; it.increment(error))
    {
        struct stat info {};
        if (! isTemporaryName(juce::String::fromUTF8(it->path().filename().c_str()))
            || ::lstat(it->path().c_str(), &info) != 0 || ! isOld(info))
            continue;
        if (S_ISREG(info.st_mode))
            ::unlink(it->path().c_str());
        else if (S_ISDIR(info.st_mode) && kinds == Kinds::filesAndFolders)
        {
            // Links inside go as links, never what they lead to.
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
        }
    }
}
