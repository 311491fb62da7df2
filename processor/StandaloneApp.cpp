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

#include "RegularFile.h"
#include "StateCheck.h"

namespace
{
const juce::String stateKey = "filterState";
const juce::String muteKey = "shouldMuteInput";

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
// byte order mark. JUCE tries its binary forms first, whose values a walk of
// text cannot see, and the compressed one may unpack to any size; the
// program writes neither.
bool holdsReadableSettings(const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto size = bytes.getSize();
    if (size >= 4 && (std::memcmp(data, "PROP", 4) == 0 || std::memcmp(data, "CPRP", 4) == 0))
        return false;

    StateCheck::Shape shape;
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data)))
        shape = StateCheck::shapeOf(juce::String::createStringFromData(data, static_cast<int>(size)).toStdString());
    else
    {
        const size_t start = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(data) ? 3 : 0;
        shape = StateCheck::shapeOf(std::string_view(data + start, size - start));
    }
    // JUCE reads a value stored as an element by writing it out on one line.
    return shape.readable && ! shape.elementAfterText && shape.elements <= StandaloneApp::maxSettingsElements;
}

// A stored value as the shell may be handed it: the value itself when it is
// one the shell can take, otherwise what takes its place. JUCE parses every
// value as XML when it saves the file, and writes one that parses as
// elements two levels down in the file; those must leave a file that the
// next start takes, so they count against the file's elements, of which
// the caller keeps the tally, and they are read back by a single-line
// writer that crashes on an element after text.
juce::String repairedValue(const juce::String& key, const juce::String& value, int& elements)
{
    // The shell writes "0" or "1"; it reads any other text as a number, most
    // as 0, which would un-mute the input and could feed the speakers back
    // into it.
    if (key == muteKey)
        return value == "0" || value == "1" ? value : juce::String("1");
    const auto shape = StateCheck::shapeOf(value.toStdString(), StateCheck::maxDepth - 2);
    if (! shape.readable || shape.elementAfterText || elements + shape.elements > StandaloneApp::maxSettingsElements)
        return {};
    if (key == stateKey && value.isNotEmpty() && ! holdsTrustedState(value))
        return {};
    elements += shape.elements;
    return value;
}

juce::File damagedCopyOf(const juce::File& settings)
{
    return juce::File(settings.getFullPathName() + ".damaged").getNonexistentSibling();
}

// Renamed, never copied: JUCE's move falls back on a copy, which would open
// the file, and a FIFO would then block.
juce::File moveAside(const juce::File& settings)
{
    const auto aside = damagedCopyOf(settings);
    return ::rename(settings.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0 ? aside
                                                                                                     : juce::File();
}

// The bytes that were checked, not the file read again.
juce::File copyAside(const juce::File& settings, const juce::MemoryBlock& bytes)
{
    const auto copy = damagedCopyOf(settings);
    const bool copied = bytes.isEmpty() ? copy.create().wasOk() : copy.replaceWithData(bytes.getData(), bytes.getSize());
    return copied ? copy : juce::File();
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

    const auto file = appProperties.getStorageParameters().getDefaultFile();
    const auto check = setAsideDamagedSettings(appProperties);
    if (! check.readable)
        std::cerr << JucePlugin_Name ": the settings in " << file.getFullPathName()
                  << " cannot be read safely and cannot be moved aside; starting with the default settings, "
                     "which will not be saved"
                  << std::endl;
    else if (check.damaged && check.copy != juce::File())
        std::cerr << JucePlugin_Name ": damaged settings were set aside as " << check.copy.getFullPathName()
                  << std::endl;
    else if (check.damaged)
        std::cerr << JucePlugin_Name ": damaged settings in " << file.getFullPathName()
                  << " were left out, but no copy of them could be kept" << std::endl;

    juce::PropertySet* settings = nullptr;
    if (check.readable)
        settings = appProperties.getUserSettings();
    else
    {
        auto options = settingsOptions();
        options.doNotSave = true;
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
    if (detachedSettings != nullptr || ! appProperties.saveIfNeeded())
        std::cerr << JucePlugin_Name ": the settings could not be written to "
                  << appProperties.getStorageParameters().getDefaultFile().getFullPathName() << std::endl;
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

StandaloneApp::SetAside StandaloneApp::setAsideDamagedSettings(juce::ApplicationProperties& properties)
{
    const auto file = properties.getStorageParameters().getDefaultFile();
    // A link that leads nowhere counts as missing here as it does for JUCE,
    // which then writes a new file in its place.
    const auto contents = RegularFile::read(file, maxSettingsBytes);
    if (contents.status == RegularFile::Status::missing)
        return {};

    // What JUCE must not open, or whose text its reader must not be handed,
    // is moved out of its way.
    if (contents.status != RegularFile::Status::ok || ! holdsReadableSettings(contents.bytes))
    {
        const auto moved = moveAside(file);
        return { true, moved, moved != juce::File() };
    }

    auto* settings = properties.getUserSettings();
    bool damaged = ! settings->isValidFile();
    // Emptied, not removed: the shell reads the same file a second time as
    // the settings common to all users, and falls back on those for a key
    // that the user's settings lack.
    const auto keys = settings->getAllProperties().getAllKeys();
    // The file's root and an element for each value.
    int elements = 1 + keys.size();
    for (const auto& key : keys)
    {
        const auto value = settings->getValue(key);
        if (const auto repaired = repairedValue(key, value, elements); repaired != value)
        {
            settings->setValue(key, repaired);
            damaged = true;
        }
    }
    if (! damaged)
        return {};
    return { true, copyAside(file, contents.bytes), true };
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
