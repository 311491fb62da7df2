#pragma once

// Points HOME at a new empty folder for as long as it lives, then puts HOME
// and XDG_CONFIG_HOME back and removes the folder. Every AfxProcessor made
// meanwhile keeps its preset folders in there, apart from any other test's.

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <juce_core/juce_core.h>

namespace testsupport
{
// A new empty folder in the temporary folder, named from the prefix and six
// characters that no other test process can be given at the same time.
inline juce::File makeTempFolder(const char* prefix)
{
    std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile(juce::String(prefix) + "-XXXXXX")
                              .getFullPathName()
                              .toStdString();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder like " + pattern);
    return juce::File(pattern);
}

class ScopedTempHome
{
public:
    ScopedTempHome() : folder(makeTempFolder("vornide-home")), oldHome(get("HOME")), oldConfig(get("XDG_CONFIG_HOME"))
    {
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", config().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        put("HOME", oldHome);
        put("XDG_CONFIG_HOME", oldConfig);
        folder.deleteRecursively();
    }

    ScopedTempHome(const ScopedTempHome&) = delete;
    ScopedTempHome& operator=(const ScopedTempHome&) = delete;

    juce::File config() const { return folder.getChildFile(".config"); }
    // Where the processor keeps its presets: JUCE's application-data folder
    // on Linux is "~/.config", whatever XDG_CONFIG_HOME says.
    juce::File presetRoot() const { return config().getChildFile("VORNIDE"); }

    const juce::File folder;

private:
    static std::optional<std::string> get(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    static void put(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> oldHome, oldConfig;
};
} // namespace testsupport
