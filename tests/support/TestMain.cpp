#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Components make JUCE open an X display, ":0.0" when none is named. Tests
    // that only draw into images need none, and must not reach a server that
    // some other program started there: name one that cannot be opened.
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
        setenv("DISPLAY", "none", 1);

    // Every run gets a home of its own, so no test can reach the user's files
    // (processors create their preset folders there), however it is started.
    const char* tmp = std::getenv("TMPDIR");
    std::string home = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vornide-tests-XXXXXX";
    if (::mkdtemp(home.data()) == nullptr)
        return 2;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    int status = 0;
    {
        // Parameters, trees and timers expect a message manager on this thread.
        juce::ScopedJuceInitialiser_GUI juce;
        status = RUN_ALL_TESTS();
    }
    juce::File(home).deleteRecursively();
    return status;
}
