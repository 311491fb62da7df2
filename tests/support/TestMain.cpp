#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Components make JUCE open an X display, ":0.0" when none is named. The
    // tests draw into images and need none; a desktop session's server could
    // only make them flaky (JUCE installs no X error handler outside an
    // application). Only the dialog tests get a screen, the one that
    // VORNIDE_TEST_DISPLAY names (tests/e2e/test_preset_dialogs.sh).
    const char* testDisplay = std::getenv("VORNIDE_TEST_DISPLAY");
    setenv("DISPLAY", testDisplay != nullptr && *testDisplay != '\0' ? testDisplay : "none", 1);

    // Every run gets a home of its own, so no test can reach the user's files
    // (processors create their preset folders there), however it is started.
    const char* tmp = std::getenv("TMPDIR");
    std::string home = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vornide-tests-XXXXXX";
    if (::mkdtemp(home.data()) == nullptr)
        return 2;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // JUCE asks gsettings (and dconf, where installed) about the desktop when
    // it first makes one, and waits only 200 ms: a late answer would write
    // their cache into a home that a test has removed meanwhile. With these
    // they write nothing at all.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("DCONF_PROFILE", "/dev/null", 1);

    int status = 0;
    {
        // Parameters, trees and timers expect a message manager on this thread.
        juce::ScopedJuceInitialiser_GUI juce;
        status = RUN_ALL_TESTS();
    }
    juce::File(home).deleteRecursively();
    return status;
}
