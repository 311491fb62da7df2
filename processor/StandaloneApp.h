#pragma once

#include <cstddef>
#include <memory>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class StandaloneFilterWindow;
}

// JUCE's standalone application, with JUCE's own window, plugin holder and
// settings file, that first makes sure the settings file cannot keep it from
// starting, and that quits on SIGTERM, SIGHUP and SIGINT as it quits when the
// system asks, saving what the close button saves.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    // The largest settings file that JUCE's reader is handed. Its reader is
    // quadratic in the entities of one value: a file of 1 MiB of them takes
    // well under a second, 8 MiB take most of a minute. The program writes
    // far less: the largest state, after loading the largest preset the
    // preset reader takes, needs at most eight bytes of stored text for each
    // of the preset's bytes.
    static constexpr std::size_t maxSettingsBytes = 1024 * 1024;

    // The settings file's options, as JUCE's standalone shell sets them.
    static juce::PropertiesFile::Options settingsOptions();

    // Sets damage in the settings file aside before JUCE's shell reads it:
    // text that JUCE's XML reader must not be handed, a file that it cannot
    // read, and a stored plugin state that the processor would not restore.
    // The file is first copied beside itself (moved, when JUCE must not read
    // it at all), then the damage is left out of the settings. Returns the
    // copy, or a default File when nothing was damaged.
    static juce::File setAsideDamagedSettings(juce::ApplicationProperties& properties);

private:
    void listenForQuitSignals();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    int quitSignalFd = -1;
};
