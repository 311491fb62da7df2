/*
 * Runs JUCE's standalone shell as an application whose settings file is checked before JUCE opens
 * it, and that treats SIGTERM, SIGHUP and SIGINT as a quit request from the system. The
 * constructor sets the file's options, which initialise needs when it runs SettingsCheck and then
 * hands the window either the real settings or a detached set that never saves. A signal handler
 * only writes a byte into a pipe. The event loop's callback on that pipe calls systemRequestedQuit
 * on the message thread. shutdown destroys the window first and only then writes the file.
 */
#include "StandaloneApp.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <unistd.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "SettingsCheck.h"

namespace
{
// Written by the signal handler, read on the message thread.
int quitPipe[2] = { -1, -1 };

// Only what is safe in a signal handler: one byte into a non-blocking pipe.
void onQuitSignal(int)
{
    // write may change errno, and the interrupted code may be reading it, so it is put back.
    const int savedErrno = errno;
    const char byte = 1;
    // The result is ignored: when the non-blocking pipe is full, a byte is already waiting and the
    // quit will still be seen.
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

StandaloneApp::StandaloneApp()
{
    // Set here so that initialise's check and getUserSettings both use the same file.
    appProperties.setStorageParameters(settingsOptions());
}

StandaloneApp::~StandaloneApp() = default;

juce::PropertiesFile::Options StandaloneApp::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

const juce::String StandaloneApp::getApplicationName() { return JucePlugin_Name; }
const juce::String StandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }
bool StandaloneApp::moreThanOneInstanceAllowed() { return true; }
void StandaloneApp::anotherInstanceStarted(const juce::String&) {}

void StandaloneApp::initialise(const juce::String&)
{
    listenForQuitSignals();

    const auto file = appProperties.getStorageParameters().getDefaultFile();
    // Runs before getUserSettings, so JUCE never parses a file that the check sets aside or
    // rejects.
    const auto check = SettingsCheck::setAsideDamagedSettings(appProperties);
    if (check.copyError != 0)
        std::cerr << JucePlugin_Name ": the damaged settings in " << file.getFullPathName()
                  << " could not be set aside (" << std::strerror(check.copyError)
                  << "); the file is left as it is, and " JucePlugin_Name " starts with the default settings, "
                     "which will not be saved"
                  << std::endl;
    else if (! check.readable)
        std::cerr << JucePlugin_Name ": the settings in " << file.getFullPathName()
                  << " cannot be read safely and cannot be moved aside; starting with the default settings, "
                     "which will not be saved"
                  << std::endl;
    else if (check.damaged)
        std::cerr << JucePlugin_Name ": damaged settings were set aside as " << check.copy.getFullPathName()
                  << std::endl;

    juce::PropertySet* settings = nullptr;
    if (check.readable)
        settings = appProperties.getUserSettings();
    else
    {
        auto options = settingsOptions();
        options.doNotSave = true;
        // A default File with doNotSave: the window starts from defaults and nothing touches the
        // unreadable file.
        detachedSettings = std::make_unique<juce::PropertiesFile>(juce::File(), options);
        settings = detachedSettings.get();
    }

    mainWindow = std::make_unique<juce::StandaloneFilterWindow>(
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
        settings, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>());
    mainWindow->setVisible(true);
}

void StandaloneApp::shutdown()
{
    if (quitSignalFd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(quitSignalFd);
    quitSignalFd = -1;

    // The window stores its place and the holder the audio setup as they go;
    // only then is the file written.
    mainWindow = nullptr;
    // A detached set never saves, so it is reported as a failed write too.
    if (detachedSettings != nullptr || ! appProperties.saveIfNeeded())
        std::cerr << JucePlugin_Name ": the settings could not be written to "
                  << appProperties.getStorageParameters().getDefaultFile().getFullPathName() << std::endl;
}

void StandaloneApp::systemRequestedQuit()
{
    // Stores the plugin's state in the settings as the close button does, before any modal
    // component is dismissed.
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // Modal components were open: ask again once they have had time to close. The instance is
        // looked up, not captured, so nothing runs if the application is gone.
        juce::Timer::callAfterDelay(100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

// The handlers stay for the rest of the process and the pipe stays open: a
// signal during the shutdown must neither end the process before the settings
// are written nor write into a file that took the pipe's descriptor.
void StandaloneApp::listenForQuitSignals()
{
    // The pipe is made once. When it cannot be made, no handler is installed and the signals keep
    // their default action.
    if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    quitSignalFd = quitPipe[0];
    juce::LinuxEventLoop::registerFdCallback(quitSignalFd, [this](int fd) {
        char bytes[64];
        // Drains every pending byte, so several signals in a row give a single quit request.
        while (::read(fd, bytes, sizeof bytes) > 0)
        {
        }
        systemRequestedQuit();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGHUP, SIGINT })
        ::sigaction(signal, &action, nullptr);
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
