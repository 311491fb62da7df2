// JUCE asks the desktop's settings tools about the theme and the scale when
// it first makes a desktop, with the HOME of the moment, and waits for them
// only 200 ms. In the environment that the tests get they write nothing
// into that home, so that one answering late cannot leave anything in a
// test's home already removed.

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "DiskEntries.h"
#include "ScopedTempHome.h"

using testsupport::entriesBelow;
using testsupport::ScopedTempHome;

TEST(DesktopHelpers, WriteNothingIntoTheHome)
{
    // The commands as juce_linux_XWindowSystem.cpp starts them.
    const char* const commands[] = {
        "/usr/bin/gsettings get org.gnome.desktop.interface gtk-theme",
        "/usr/bin/gsettings get org.gnome.desktop.interface scaling-factor",
        "/usr/bin/dconf read /com/ubuntu/user-interface/scale-factor",
    };
    std::vector<std::string> notAnswered;
    for (const juce::String command : commands)
    {
        SCOPED_TRACE(command);
        const auto program = command.upToFirstOccurrenceOf(" ", false, false);
        if (! juce::File(program).existsAsFile())
        {
            notAnswered.push_back((program + " is not installed").toStdString());
            continue;
        }
        ScopedTempHome home;
        juce::ChildProcess helper;
        ASSERT_TRUE(helper.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = helper.readAllProcessOutput().trim();
        ASSERT_TRUE(helper.waitForProcessToFinish(60'000));
        if (helper.getExitCode() != 0)
        {
            notAnswered.push_back((command + " failed: " + output).toStdString());
            continue;
        }
        std::string written;
        for (const auto& [path, content] : entriesBelow(home.folder))
            written += " " + path;
        EXPECT_EQ(written, "") << "it answered " << output;
    }
    if (notAnswered.size() == std::size(commands))
    {
        std::string why;
        for (const auto& reason : notAnswered)
            why += (why.empty() ? "" : "; ") + reason;
        GTEST_SKIP() << "no desktop helper answers here: " << why;
    }
}
