#pragma once

// Ways to make file operations fail on purpose, also when the tests run as
// root, for whom permission bits alone stop nothing.

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <juce_core/juce_core.h>

namespace testsupport
{
// For its lifetime the calling thread obeys file permission bits: it drops
// its own power to override them (capabilities are per thread on Linux; the
// raw system call changes only this one). active() is false where that
// cannot be done, and the permission tests then cannot run.
class ScopedPermissionsObeyed
{
public:
    ScopedPermissionsObeyed()
    {
        if (::geteuid() != 0)
        {
            dropped = true;
            return;
        }
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &= ~(bit(CAP_DAC_OVERRIDE) | bit(CAP_DAC_READ_SEARCH));
        restore = ::syscall(SYS_capset, &header, reduced) == 0;
        dropped = restore;
    }

    ~ScopedPermissionsObeyed()
    {
        if (restore)
            ::syscall(SYS_capset, &header, saved);
    }

    ScopedPermissionsObeyed(const ScopedPermissionsObeyed&) = delete;
    ScopedPermissionsObeyed& operator=(const ScopedPermissionsObeyed&) = delete;

    bool active() const { return dropped; }

private:
    static unsigned bit(int capability) { return 1u << capability; }

    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool restore = false;
    bool dropped = false;
};

// For its lifetime no file of the process may grow beyond the given size: a
// write past it fails with EFBIG, as a full disk fails with ENOSPC.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
            throw std::runtime_error("getrlimit failed");
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
            throw std::runtime_error("setrlimit failed");
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved {};
    void (*previousHandler)(int) = SIG_DFL;
};

// What the process writes to stderr during its lifetime, through a pipe: a
// file, as gtest captures into, would be cut short by ScopedFileSizeLimit.
// Holds up to the pipe's buffer (64 KiB), far more than a few lines.
class ScopedStderrCapture
{
public:
    ScopedStderrCapture()
    {
        std::fflush(stderr);
        if (::pipe(ends) != 0 || (saved = ::dup(STDERR_FILENO)) < 0 || ::dup2(ends[1], STDERR_FILENO) < 0)
            throw std::runtime_error("cannot capture stderr");
    }

    ~ScopedStderrCapture()
    {
        finish();
        ::close(ends[0]);
    }

    ScopedStderrCapture(const ScopedStderrCapture&) = delete;
    ScopedStderrCapture& operator=(const ScopedStderrCapture&) = delete;

    // Ends the capture and returns what was written.
    std::string text()
    {
        finish();
        std::string captured;
        char buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            captured.append(buffer, static_cast<size_t>(n));
        return captured;
    }

private:
    void finish()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(ends[1]);
        saved = -1;
    }

    int ends[2] { -1, -1 };
    int saved = -1;
};

// Files that are not what their names claim, made where a preset or a
// setting is looked for. Each throws when it cannot be made.
inline juce::File makeFifo(const juce::File& file)
{
    (void) file.getParentDirectory().createDirectory();
    if (::mkfifo(file.getFullPathName().toRawUTF8(), 0644) != 0)
        throw std::runtime_error("cannot make the FIFO " + file.getFullPathName().toStdString());
    return file;
}

inline juce::File makeLink(const juce::File& file, const juce::String& target)
{
    (void) file.getParentDirectory().createDirectory();
    if (::symlink(target.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        throw std::runtime_error("cannot make the link " + file.getFullPathName().toStdString());
    return file;
}

// A file of the given size that takes no room on the disk.
inline juce::File makeSparseFile(const juce::File& file, off_t bytes)
{
    (void) file.getParentDirectory().createDirectory();
    if (! file.create().wasOk() || ::truncate(file.getFullPathName().toRawUTF8(), bytes) != 0)
        throw std::runtime_error("cannot make the file " + file.getFullPathName().toStdString());
    return file;
}

// For its lifetime new files get the permission bits that this mask leaves.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved); }

    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved;
};

// The permission bits of the file itself, or -1 when nothing is there.
inline int modeOf(const juce::File& file)
{
    struct stat info {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}
} // namespace testsupport
