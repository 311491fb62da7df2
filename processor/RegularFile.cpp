/*
 * Checks a path with stat before opening it, so a FIFO or device is turned away before any open,
 * then opens it non-blocking and checks again with fstat, since the path may change in between.
 * Only when both checks pass are the bytes read, into a buffer that starts one byte past the
 * reported size and grows up to maxBytes + 1. describe turns a status and errno into text for a
 * message.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
RegularFile::Status statusOf(const struct stat& info, std::size_t maxBytes)
{
    if (! S_ISREG(info.st_mode))
        return RegularFile::Status::notRegular;
    // A negative size counts as too large, so the cast to unsigned never wraps.
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
        return RegularFile::Status::tooLarge;
    return RegularFile::Status::ok;
}

RegularFile::Status statusOfFailed(int error)
{
    // A missing folder on the way counts as a missing file; every other failure counts as
    // unreadable.
    return error == ENOENT || error == ENOTDIR ? RegularFile::Status::missing : RegularFile::Status::unreadable;
}
} // namespace

RegularFile::Contents RegularFile::read(const juce::File& file, std::size_t maxBytes)
{
    Contents contents;
    const auto* path = file.getFullPathName().toRawUTF8();

    // Looked at before it is opened: opening a device may already do
    // something, and a FIFO would wait for a writer.
    struct stat info {};
    if (::stat(path, &info) != 0)
    {
        contents.error = errno;
        contents.status = statusOfFailed(contents.error);
        return contents;
    }
    if (contents.status = statusOf(info, maxBytes); contents.status != Status::ok)
        return contents;

    // Non-blocking, and checked again once open: the path may have been
    // swapped for something else in between.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        contents.error = errno;
        contents.status = statusOfFailed(contents.error);
        return contents;
    }

    if (::fstat(fd, &info) != 0)
    {
        contents.error = errno;
        contents.status = Status::unreadable;
    }
    else
    {
        contents.status = statusOf(info, maxBytes);
        // Keeps the permission, setuid, setgid and sticky bits, dropping the file-type bits.
        contents.mode = info.st_mode & 07777;
    }

    // One byte more than the bound tells a file that grew past it.
    if (contents.status == Status::ok)
    {
        contents.bytes.setSize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t got = 0;
        while (got < contents.bytes.getSize())
        {
            const auto n = ::read(fd, static_cast<char*>(contents.bytes.getData()) + got, contents.bytes.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                contents.error = errno;
                contents.status = Status::unreadable;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
            if (got > maxBytes)
            {
                contents.status = Status::tooLarge;
                break;
            }
            // The buffer is full but the file may go on, so it doubles, never past maxBytes + 1.
            // With a stat size of 10 and maxBytes 100, it goes from 11 to 22, then 44, 88 and 101;
            // a 101st byte then gives tooLarge.
            if (got == contents.bytes.getSize())
                contents.bytes.setSize(juce::jmin(got * 2, maxBytes + 1), true);
        }
        // Any failure leaves no bytes, so a caller never sees a partial file.
        contents.bytes.setSize(contents.status == Status::ok ? got : 0);
    }
    ::close(fd);
    return contents;
}

juce::String RegularFile::describe(Status status, int error)
{
    switch (status)
    {
        case Status::ok: return "readable";
        case Status::missing: return "it does not exist";
        case Status::notRegular: return "it is not a regular file";
        case Status::tooLarge: return "it is larger than any file the program writes there";
        case Status::unreadable: return error != 0 ? juce::String(std::strerror(error)) : juce::String("it cannot be read");
    }
    return {};
}
