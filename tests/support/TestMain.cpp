#include <cstdlib>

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
    // Parameters, trees and timers expect a message manager on this thread.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
