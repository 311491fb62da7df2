// Loaded into the application with LD_PRELOAD by end-to-end tests: holds one
// rename of the program's, as a slow disk would, so that a test can start a
// second instance while the first is in the middle of a save or an unpack.
//
// VORNIDE_HOLD_GATE   a file: while it exists, the held rename waits. Without
//                     this variable nothing is held.
// VORNIDE_HOLD_TO     a pattern (fnmatch, "*" also matches "/") that the
//                     destination of the held rename matches.
// VORNIDE_HOLD_COUNT  which matching rename is held, 1 for the first (the
//                     default).
// VORNIDE_HOLD_AFTER  1: the rename is done first and the hold comes after
//                     it; otherwise the hold comes first.
//
// When the hold begins, "<gate>.held" is made, which the test waits for; the
// test removes the gate to let the rename go on. A hold ends by itself after
// two minutes, so that a test that failed leaves nothing hanging.

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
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

bool isTheHeldOne(const char* destination)
{
    const char* gate = setting("VORNIDE_HOLD_GATE");
    const char* pattern = setting("VORNIDE_HOLD_TO");
    if (gate == nullptr || pattern == nullptr || destination == nullptr || ::fnmatch(pattern, destination, 0) != 0)
        return false;
    const char* count = setting("VORNIDE_HOLD_COUNT");
    return matched.fetch_add(1) + 1 == (count != nullptr ? std::atoi(count) : 1);
}

void hold()
{
    const std::string gate = setting("VORNIDE_HOLD_GATE");
    const int saved = errno;
    const int fd = ::open((gate + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    for (int waited = 0; waited < 12000 && ::access(gate.c_str(), F_OK) == 0; ++waited)
        ::usleep(10000);
    errno = saved;
}
} // namespace

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (! isTheHeldOne(to))
        return next(from, to);

    const bool after = setting("VORNIDE_HOLD_AFTER") != nullptr && std::string(setting("VORNIDE_HOLD_AFTER")) == "1";
    if (! after)
        hold();
    const int result = next(from, to);
    if (after)
    {
        const int error = errno;
        hold();
        errno = error;
    }
    return result;
}
