#pragma once

// Ways to make file operations fail on purpose, also when the tests run as
// root, for whom permission bits alone stop nothing.

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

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
} // namespace testsupport
