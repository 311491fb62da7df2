#include "StandaloneApp.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "StateCheck.h"

namespace
{
const juce::String stateKey = "filterState";

// Written by the signal handler, read on the message thread.
int quitPipe[2] = { -1, -1 };

// Only what is safe in a signal handler: one byte into a non-blocking pipe.
void onQuitSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
    errno = savedErrno;
}

// A stored state that the processor would restore; JUCE's holder would
// otherwise decode it without a look at its byte count, and drop it when the
// processor ignores it, and the next save would then overwrite it.
bool holdsTrustedState(const juce::String& text)
{
    juce::MemoryBlock block;
    return StateCheck::decodeStoredBlock(text, block)
           && StateCheck::trustedXml(block.getData(), static_cast<int>(block.getSize())) != nullptr;
}

// The file's text as JUCE's reader takes it: UTF-16 when it starts with
// that byte order mark, otherwise its bytes as they stand, after any UTF-8
// byte order mark.
bool holdsReadableXml(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData(bytes))
        return true;
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto size = bytes.getSize();
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data)))
        return StateCheck::holdsReadableXml(
            juce::String::createStringFromData(data, static_cast<int>(size)).toStdString());

    const size_t start = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(data) ? 3 : 0;
    return StateCheck::holdsReadableXml(std::string_view(data + start, size - start));
}

juce::File damagedCopyOf(const juce::File& settings)
{
    return juce::File(settings.getFullPathName() + ".damaged").getNonexistentSibling();
}
} // namespace

StandaloneApp::StandaloneApp()
{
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
    setAsideDamagedSettings(appProperties);

    mainWindow = std::make_unique<juce::StandaloneFilterWindow>(
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false, juce::String(), nullptr,
        juce::Array<juce::StandalonePluginHolder::PluginInOuts>());
    mainWindow->setVisible(true);
}

void StandaloneApp::shutdown()
{
    if (quitSignalFd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(quitSignalFd);
    quitSignalFd = -1;

    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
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
    if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    quitSignalFd = quitPipe[0];
    juce::LinuxEventLoop::registerFdCallback(quitSignalFd, [this](int fd) {
        char bytes[64];
        while (::read(fd, bytes, sizeof bytes) > 0)
        {
        }
        systemRequestedQuit();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGHUP, SIGINT })
        ::sigaction(signal, &action, nullptr);
}

juce::File StandaloneApp::setAsideDamagedSettings(juce::ApplicationProperties& properties)
{
    const auto file = properties.getStorageParameters().getDefaultFile();
    if (! file.existsAsFile())
        return {};

    // What JUCE's reader must not even be handed is moved out of its way.
    if (! holdsReadableXml(file))
    {
        const auto copy = damagedCopyOf(file);
        return file.moveFileTo(copy) ? copy : juce::File();
    }

    auto* settings = properties.getUserSettings();
    const bool unreadable = ! settings->isValidFile();
    const bool damagedState = settings->containsKey(stateKey) && ! holdsTrustedState(settings->getValue(stateKey));
    if (! unreadable && ! damagedState)
        return {};

    const auto copy = damagedCopyOf(file);
    const bool copied = file.copyFileTo(copy);
    // Emptied, not removed: the shell reads the same file a second time as
    // the settings common to all users, and falls back on those for a key
    // that the user's settings lack.
    if (damagedState)
        settings->setValue(stateKey, juce::String());
    return copied ? copy : juce::File();
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
