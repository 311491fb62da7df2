// Loaded into the application with LD_PRELOAD by end-to-end tests: holds one
// rename (or one removal) of the program's, as a slow disk would, so that a
// test can start a second instance while the first is in the middle of a
// save, an unpack or a clean-up.
//
// VORNIDE_HOLD_GATE   a file: while it exists, the held call waits. Without
//                     this variable nothing is held.
// VORNIDE_HOLD_CALL   "rename" (the default): rename, renameat or renameat2,
//                     by the full path of the destination; "unlinkat": by
//                     the full path of what it removes (libstdc++'s
//                     remove_all removes with it, relative to an open
//                     folder).
// VORNIDE_HOLD_TO     a pattern (fnmatch, "*" also matches "/") that the
//                     path of the held call matches.
// VORNIDE_HOLD_COUNT  which matching call is held, 1 for the first (the
//                     default).
// VORNIDE_HOLD_AFTER  1: the call is made first and the hold comes after it;
//                     otherwise the hold comes first.
//
// When the hold begins, "<gate>.held" is made, which the test waits for; the
// test removes the gate to let the call go on. A hold ends by itself after
// two minutes, so that a test that failed leaves nothing hanging.

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace
{
std::atomic<int> matched { 0 };

const char* setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The full path of a name relative to a folder that is open (or to the
// working folder), as the folder is named now.
std::string fullPath(int folder, const char* name)
{
    if (name == nullptr)
        return {};
    if (name[0] == '/')
        return name;
    char base[PATH_MAX] {};
    if (folder == AT_FDCWD)
    {
        if (::getcwd(base, sizeof base) == nullptr)
            return name;
    }
    else
    {
        const auto link = "/proc/self/fd/" + std::to_string(folder);
        const auto length = ::readlink(link.c_str(), base, sizeof base - 1);
        if (length < 0)
            return name;
        base[length] = '\0';
    }
    return std::string(base) + "/" + name;
}

bool isTheHeldOne(const char* call, const std::string& path)
{
    const char* gate = setting("VORNIDE_HOLD_GATE");
    const char* pattern = setting("VORNIDE_HOLD_TO");
    const char* held = setting("VORNIDE_HOLD_CALL");
    if (gate == nullptr || pattern == nullptr || std::string(held != nullptr ? held : "rename") != call
        || ::fnmatch(pattern, path.c_str(), 0) != 0)
        return false;
    const char* count = setting("VORNIDE_HOLD_COUNT");
    return matched.fetch_add(1) + 1 == (count != nullptr ? std::atoi(count) : 1);
}

void hold()
{
    const std::string gate = setting("VORNIDE_HOLD_GATE");
    const int fd = ::open((gate + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    for (int waited = 0; waited < 12000 && ::access(gate.c_str(), F_OK) == 0; ++waited)
        ::usleep(10000);
}

// Makes the call, held before or after it when it is the one; errno as the
// call left it.
template <typename Call>
int held(const char* call, const std::string& path, Call&& next)
{
    if (! isTheHeldOne(call, path))
        return next();
    const bool after = setting("VORNIDE_HOLD_AFTER") != nullptr && std::string(setting("VORNIDE_HOLD_AFTER")) == "1";
    const int saved = errno;
    if (! after)
    {
        hold();
        errno = saved;
    }
    const int result = next();
    if (after)
    {
        const int error = errno;
        hold();
        errno = error;
    }
    return result;
}

template <typename Function>
Function nextOf(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = nextOf<int (*)(const char*, const char*)>("rename");
    return held("rename", fullPath(AT_FDCWD, to), [&] { return next(from, to); });
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto next = nextOf<int (*)(int, const char*, int, const char*)>("renameat");
    return held("rename", fullPath(toFolder, to), [&] { return next(fromFolder, from, toFolder, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static const auto next = nextOf<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return held("rename", fullPath(toFolder, to), [&] { return next(fromFolder, from, toFolder, to, flags); });
}

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    static const auto next = nextOf<int (*)(int, const char*, int)>("unlinkat");
    return held("unlinkat", fullPath(folder, name), [&] { return next(folder, name, flags); });
}
