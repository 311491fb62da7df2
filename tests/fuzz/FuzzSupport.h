#pragma once

// What every fuzz target needs before its first input: JUCE's message manager
// (the parameter tree starts a timer) and a private HOME, so that nothing the
// processor writes lands in the real user's folders.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzsupport
{
inline void initialise()
{
    static std::string home;
    if (! home.empty())
        return;

    std::string pattern = (std::filesystem::temp_directory_path() / "vornide-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    std::atexit([] { std::error_code ignored; std::filesystem::remove_all(home, ignored); });

    // Kept for the whole process: libFuzzer leaves through exit() at any point.
    static juce::ScopedJuceInitialiser_GUI* juceLife = new juce::ScopedJuceInitialiser_GUI();
    (void) juceLife;
}
} // namespace fuzzsupport
