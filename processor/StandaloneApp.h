#pragma once

#include <memory>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class StandaloneFilterWindow;
}

// JUCE's standalone application, with JUCE's own window, plugin holder and
// settings file, that first makes sure the settings file cannot keep it from
// starting (SettingsCheck), and that quits on SIGTERM, SIGHUP and SIGINT as it
// quits when the system asks, saving what the close button saves.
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

    // The settings file's options, as JUCE's standalone shell sets them.
    static juce::PropertiesFile::Options settingsOptions();

private:
    void listenForQuitSignals();

    juce::ApplicationProperties appProperties;
    // In place of the settings file when it must not be read: reads and
    // writes nothing.
    std::unique_ptr<juce::PropertiesFile> detachedSettings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    int quitSignalFd = -1;
};
