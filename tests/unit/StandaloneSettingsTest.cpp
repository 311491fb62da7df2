// The check of the standalone shell's settings file before the shell reads
// it: damage is set aside beside the file, and the rest is left alone.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DiskEntries.h"
#include "FileFaults.h"
#include "FileInPlace.h"
#include "PresetFile.h"
#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "ScopedTempHome.h"
#include "SettingsCheck.h"
#include "StandaloneApp.h"
#include "StateCheck.h"
#include "XmlEscape.h"
#include "XmlGuard.h"

namespace
{
using testsupport::escaped;

const char* const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
const char* const footer = "</PROPERTIES>\n";

juce::String goodState()
{
    AfxProcessor processor;
    testsupport::setPlain(processor, "dry", 25.0f);
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toBase64Encoding();
}

juce::String stateHolding(const std::string& xml)
{
    const auto block = testsupport::stateBlock(xml);
    return juce::MemoryBlock(block.data(), block.size()).toBase64Encoding();
}

std::string settingsWith(const juce::String& state)
{
    return header + ("  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n  <VALUE name=\"filterState\" val=\"" + state + "\"/>\n")
                        .toStdString()
           + footer;
}

const char* const audioSetup = "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>";

// Settings as the shell writes them, with a good state and audio setup, and
// one value more (its text as it stands in the file: escaped where needed).
std::string settingsWithValue(const std::string& key, const std::string& fileText)
{
    return header + ("  <VALUE name=\"filterState\" val=\"" + goodState() + "\"/>\n").toStdString()
           + "  <VALUE name=\"audioSetup\">\n    " + audioSetup + "\n  </VALUE>\n"
           + "  <VALUE name=\"" + key + "\" val=\"" + fileText + "\"/>\n" + footer;
}

bool isFifo(const juce::File& f)
{
    struct stat info {};
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Anything at all at the path, a link that leads nowhere included.
bool anythingAt(const juce::File& f)
{
    struct stat info {};
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0;
}

// What the shell stores by its quit, as its window and holder store it: the
// window's place (here at its longest), the audio setup that its device
// manager was handed (JUCE keeps a copy of it when the device does not
// open, and nothing when it is no device setup), and the muting; the state
// stays the one restored. Then the save.
bool quitAsTheShell(juce::PropertiesFile& settings)
{
    settings.setValue("windowX", std::numeric_limits<int>::min());
    settings.setValue("windowY", std::numeric_limits<int>::min());
    const auto setup = settings.getXmlValue("audioSetup");
    settings.setValue("audioSetup", setup != nullptr && setup->hasTagName("DEVICESETUP") ? setup.get() : nullptr);
    settings.setValue("shouldMuteInput", settings.getBoolValue("shouldMuteInput", true));
    return settings.save();
}

class StandaloneSettings : public ::testing::Test
{
protected:
    StandaloneSettings()
    {
        auto options = StandaloneApp::settingsOptions();
        options.folderName = folder.getFullPathName();
        properties.setStorageParameters(options);
        file = options.getDefaultFile();
    }

    // The settings save a change they still hold when they close: they go
    // before their folder does.
    ~StandaloneSettings() override
    {
        properties.closeFiles();
        base.deleteRecursively();
    }

    void write(const std::string& bytes)
    {
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    }

    // The check on settings not opened before, as at a start.
    SettingsCheck::SetAside check(juce::ApplicationProperties& fresh)
    {
        fresh.setStorageParameters(properties.getStorageParameters());
        return SettingsCheck::setAsideDamagedSettings(fresh);
    }

    // As a string: JUCE compares two empty blocks by handing memcmp null.
    std::string contentOf(const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData(block);
        return block.isEmpty() ? std::string() : std::string(static_cast<const char*>(block.getData()), block.getSize());
    }

    // The names in the settings folder, hidden ones too.
    juce::StringArray entries()
    {
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            names.add(entry.getFileName());
        names.sort(false);
        return names;
    }

    // A folder of this test's own: tests run side by side in several
    // processes, and the cases below remove and make "settings" again.
    const juce::File base = testsupport::makeTempFolder("vornide-settings");
    const juce::File folder = base.getChildFile("settings");
    juce::ApplicationProperties properties;
    juce::File file;
};
} // namespace

TEST_F(StandaloneSettings, HealthyOrMissingFilesAreLeftAlone)
{
    const auto missing = SettingsCheck::setAsideDamagedSettings(properties);
    EXPECT_FALSE(missing.damaged);
    EXPECT_EQ(missing.copy, juce::File());
    EXPECT_TRUE(missing.readable);
    EXPECT_FALSE(file.exists());

    // JUCE takes a link that leads nowhere for a missing file.
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_EQ(::symlink(base.getChildFile("absent").getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    juce::ApplicationProperties dangling;
    const auto leadsNowhere = check(dangling);
    EXPECT_FALSE(leadsNowhere.damaged);
    EXPECT_TRUE(leadsNowhere.readable);
    EXPECT_TRUE(file.isSymbolicLink());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    folder.deleteRecursively();

    const auto state = goodState();
    const struct
    {
        const char* what;
        std::string bytes;
        juce::String stored;
    } cases[] = {
        { "a stored state", settingsWith(state), state },
        { "a stored state after a byte order mark", "\xEF\xBB\xBF" + settingsWith(state), state },
        { "no stored state", std::string(header) + footer, {} },
        { "every value that the shell writes", settingsWithValue("windowX", "120") + "<!-- -->", state },
        { "a stored state emptied by an earlier start", settingsWith(""), "" },
        { "the input muted", settingsWithValue("shouldMuteInput", "1"), state },
        { "a path with entities and brackets", settingsWithValue("lastStateFile", "/music/R&amp;B &lt;live&gt;.state"), state },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::ApplicationProperties fresh;
        fresh.setStorageParameters(properties.getStorageParameters());
        write(c.bytes);
        const auto result = SettingsCheck::setAsideDamagedSettings(fresh);
        EXPECT_FALSE(result.damaged);
        EXPECT_EQ(result.copy, juce::File());
        EXPECT_TRUE(result.readable);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ(contentOf(file), c.bytes);
        EXPECT_EQ(fresh.getUserSettings()->getValue("filterState"), c.stored);
        EXPECT_FALSE(fresh.getUserSettings()->needsToBeSaved());
    }
}

// A damaged stored state is copied beside the file and then left out of the
// settings that the shell reads; the rest of the settings stays.
TEST_F(StandaloneSettings, DamagedStateIsCopiedAsideAndDropped)
{
    const struct
    {
        const char* what;
        juce::String state;
    } cases[] = {
        { "a negative byte count", "-1.AAAA" },
        { "a byte count that JUCE reads as -1", "4294967295.AAAA" },
        { "more bytes than the text holds", "100.AAAA" },
        { "no byte count", "AAAA" },
        { "a block without the state's magic", "4.AAAAAA" },
        { "nesting beyond the bound", stateHolding("<VornideIdentifier>" + testsupport::nestedElements(5000) + "</VornideIdentifier>") },
        { "thousands of attributes", stateHolding("<VornideIdentifier" + testsupport::attributeList(4000) + "/>") },
        // Readable, but longer than any that the processor writes.
        { "a state beyond the processor's bound",
          stateHolding("<VornideIdentifier note='" + std::string(StateCheck::maxStateBytes, 'x') + "'/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        const auto bytes = settingsWith(c.state);
        write(bytes);

        juce::ApplicationProperties fresh;
        const auto result = check(fresh);
        EXPECT_TRUE(result.damaged);
        EXPECT_TRUE(result.readable);
        EXPECT_EQ(result.copy.getFileName(), "VORNIDE.settings.damaged");
        EXPECT_EQ(contentOf(result.copy), bytes);
        EXPECT_TRUE(file.existsAsFile());

        auto* settings = fresh.getUserSettings();
        EXPECT_EQ(settings->getValue("filterState"), juce::String());
        EXPECT_EQ(settings->getValue("shouldMuteInput"), "0");
    }
}

// Text that JUCE's reader must not be handed is moved out of its way; a file
// that it cannot read is copied, as the shell would overwrite it.
TEST_F(StandaloneSettings, DamagedFilesAreSetAside)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool moved;
    } cases[] = {
        { "nesting that overflows JUCE's reader", header + testsupport::nestedElements(100000) + footer, true },
        { "an element with thousands of attributes", std::string(header) + "<VALUE" + testsupport::attributeList(4000) + "/>" + footer, true },
        { "text that is not UTF-8", std::string(header) + "<VALUE name=\"\xC0\xAF\"/>" + footer, true },
        // JUCE reads a value stored as an element by writing it on one line,
        // and its writer crashes on an element after text.
        { "a stored element that JUCE cannot write on one line",
          std::string(header) + "<VALUE name=\"audioSetup\"><DEVICESETUP>x<a><b/></a></DEVICESETUP></VALUE>" + footer, true },
        // JUCE looks each one up among those before it, twice.
        { "more values than the program ever writes", [] {
              std::string text = header;
              for (int i = 0; i < SettingsCheck::maxSettingsElements; ++i)
                  text += "<VALUE name=\"k" + std::to_string(i) + "\" val=\"\"/>";
              return text + footer;
          }(), true },
        // JUCE reads these before it looks for XML, and a walk of text sees
        // none of their values.
        { "JUCE's binary form", std::string("PROP\x01\0\0\0audioSetup\0", 19) + testsupport::nestedElements(100000) + '\0', true },
        { "JUCE's compressed binary form", std::string("CPRP\x1f\x8b\x08\0", 8), true },
        { "not XML", "not settings at all\n", false },
        { "XML of another kind", "<?xml version=\"1.0\"?><html/>", false },
        { "an empty file", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(c.bytes.empty() ? file.create().wasOk() : file.replaceWithData(c.bytes.data(), c.bytes.size()));

        juce::ApplicationProperties fresh;
        const auto result = check(fresh);
        EXPECT_TRUE(result.damaged);
        EXPECT_TRUE(result.readable);
        EXPECT_TRUE(result.copy.existsAsFile());
        EXPECT_EQ(contentOf(result.copy), c.bytes);
        EXPECT_EQ(file.existsAsFile(), ! c.moved);
        EXPECT_EQ(fresh.getUserSettings()->getAllProperties().size(), 0);
    }
}

// An earlier damaged copy is kept: the next one goes beside it.
TEST_F(StandaloneSettings, EarlierDamagedCopiesAreKept)
{
    const auto first = settingsWith("-1.AAAA");
    write(first);
    const auto firstCopy = SettingsCheck::setAsideDamagedSettings(properties).copy;

    const auto second = settingsWith("-2.AAAA");
    write(second);
    juce::ApplicationProperties fresh;
    const auto secondCopy = check(fresh).copy;

    EXPECT_NE(secondCopy, firstCopy);
    EXPECT_TRUE(secondCopy.getFileName().startsWith("VORNIDE.settings"));
    EXPECT_EQ(contentOf(firstCopy), first);
    EXPECT_EQ(contentOf(secondCopy), second);
}

// A copy set aside has the file's permission bits, whatever the umask: the
// settings hold the audio setup and the path of the last state file, which
// the musician may keep from others.
TEST_F(StandaloneSettings, ACopyAsideIsAsPrivateAsTheFile)
{
    const auto bytes = settingsWith("-1.AAAA");
    for (const mode_t mode : { 0600u, 0640u, 0400u, 0644u })
        for (const mode_t mask : { 022u, 077u })
        {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", umask " + std::to_string(mask));
            folder.deleteRecursively();
            write(bytes);
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), mode), 0);

            testsupport::ScopedUmask umask(mask);
            juce::ApplicationProperties fresh;
            const auto result = check(fresh);
            ASSERT_TRUE(result.damaged);
            EXPECT_EQ(result.copy.getFileName(), "VORNIDE.settings.damaged");
            EXPECT_EQ(testsupport::modeOf(result.copy), static_cast<int>(mode));
            EXPECT_EQ(contentOf(result.copy), bytes);
        }
}

// A copy or a file set aside never replaces what is under its name, not even
// a link that leads nowhere (which JUCE takes for a free name), as when
// another instance set aside the same file a moment before: it goes under
// the next free name.
TEST_F(StandaloneSettings, NothingSetAsideReplacesWhatIsUnderItsName)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool moved;
    } cases[] = {
        { "a damaged stored state, copied", settingsWith("-1.AAAA"), false },
        { "text that JUCE's reader must not be handed, moved", header + testsupport::nestedElements(100000) + footer, true },
    };

    const auto nowhere = base.getChildFile("nowhere").getFullPathName();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        write(c.bytes);
        testsupport::makeLink(folder.getChildFile("VORNIDE.settings.damaged"), nowhere);
        ASSERT_TRUE(folder.getChildFile("VORNIDE.settings(2).damaged").replaceWithText("earlier"));

        juce::ApplicationProperties fresh;
        const auto result = check(fresh);
        EXPECT_TRUE(result.damaged);
        EXPECT_TRUE(result.readable);
        EXPECT_EQ(result.copy, folder.getChildFile("VORNIDE.settings(3).damaged"));
        EXPECT_EQ(contentOf(result.copy), c.bytes);
        EXPECT_EQ(file.existsAsFile(), ! c.moved);
        EXPECT_EQ(folder.getChildFile("VORNIDE.settings.damaged").getLinkedTarget().getFullPathName(), nowhere);
        EXPECT_EQ(contentOf(folder.getChildFile("VORNIDE.settings(2).damaged")), "earlier");
    }
}

// What a copy aside that was cut short left in the settings folder goes at
// the next check, once old enough that no running instance can still be
// writing it: only regular files under the program's own temporary names.
// Nothing else there is the program's, JUCE's own temporaries included.
TEST_F(StandaloneSettings, OldLeftoversOfACopyAsideGo)
{
    const long old = FileInPlace::leftoverAge.count() + 60;
    const auto outside = base.getChildFile("outside.tmp");
    ASSERT_TRUE(outside.replaceWithText("outside"));
    enum Kind { regular, link, subfolder };
    const struct
    {
        const char* name;
        Kind kind;
        long fromNow;
        bool removed;
    } cases[] = {
        { ".vornide-0123456789abcdef.tmp", regular, -old, true },
        { ".vornide-1.tmp", regular, old, true },
        // Another instance may be writing it.
        { ".vornide-2.tmp", regular, 0, false },
        { ".vornide-3.tmp", regular, 60 - old, false },
        // The program makes neither here.
        { ".vornide-4.tmp", link, -old, false },
        { ".vornide-5.tmp", subfolder, -old, false },
        // Not the program's names.
        { "VORNIDE_temp1a2b3c4d.settings", regular, -old, false },
        { ".vornide-xyz.tmp", regular, -old, false },
        { "notes.tmp", regular, -old, false },
    };

    write(settingsWith(goodState()));
    for (const auto& c : cases)
    {
        const auto entry = folder.getChildFile(c.name);
        switch (c.kind)
        {
            case regular: ASSERT_TRUE(entry.replaceWithText("left")); break;
            case link: testsupport::makeLink(entry, outside.getFullPathName()); break;
            case subfolder: ASSERT_TRUE(entry.getChildFile("inside").create().wasOk()); break;
        }
        testsupport::setModifiedFromNow(entry, c.fromNow);
    }

    juce::ApplicationProperties fresh;
    EXPECT_FALSE(check(fresh).damaged);

    for (const auto& c : cases)
        EXPECT_EQ(folder.getChildFile(c.name).exists() || folder.getChildFile(c.name).isSymbolicLink(), ! c.removed) << c.name;
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(contentOf(outside), "outside");
}

// A path that JUCE must not even open is moved aside by its name, without
// being opened: a FIFO would block the start, a device would feed it without
// end, and a file over the bound would take JUCE's reader most of a minute.
TEST_F(StandaloneSettings, WhatMustNotBeOpenedIsMovedAsideUnopened)
{
    const auto entities = [](std::size_t bytes) {
        std::string text = std::string(header) + "<VALUE name=\"lastStateFile\" val=\"";
        while (text.size() < bytes)
            text += "&amp;";
        return text + "\"/>" + footer;
    };
    const struct
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0644), 0); } },
        { "a link to an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", file.getFullPathName().toRawUTF8()), 0); } },
        { "a folder", [&] { ASSERT_TRUE(file.createDirectory()); } },
        { "a file one byte over the bound", [&] { const std::string big(SettingsCheck::maxSettingsBytes + 1, ' ');
                                                 ASSERT_TRUE(file.replaceWithData(big.data(), big.size())); } },
        { "eight megabytes of entities", [&] { const auto big = entities(8 << 20);
                                              ASSERT_TRUE(file.replaceWithData(big.data(), big.size())); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        c.make();
        struct stat before {};
        ASSERT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &before), 0);

        const auto started = std::chrono::steady_clock::now();
        juce::ApplicationProperties fresh;
        const auto result = check(fresh);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_TRUE(result.damaged);
        EXPECT_TRUE(result.readable);
        EXPECT_EQ(result.copy.getFileName(), "VORNIDE.settings.damaged");
        EXPECT_FALSE(anythingAt(file));

        // The very same entry, moved.
        struct stat after {};
        ASSERT_EQ(::lstat(result.copy.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(fresh.getUserSettings()->getAllProperties().size(), 0);
    }
}

// A file that the program may not read is moved aside, kept as it is, rather
// than replaced at quit with nothing kept of it.
TEST_F(StandaloneSettings, AFileThatMayNotBeReadIsMovedAside)
{
    const auto bytes = settingsWith(goodState());
    write(bytes);
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &before), 0);

    juce::ApplicationProperties fresh;
    SettingsCheck::SetAside result;
    {
        testsupport::ScopedPermissionsObeyed obeyed;
        ASSERT_TRUE(obeyed.active()) << "file permissions cannot be put in force here";
        result = check(fresh);
        EXPECT_EQ(fresh.getUserSettings()->getAllProperties().size(), 0);
    }
    EXPECT_TRUE(result.damaged);
    EXPECT_TRUE(result.readable);
    EXPECT_FALSE(anythingAt(file));

    // The very same file, moved with its permissions; read once given back.
    struct stat after {};
    ASSERT_EQ(::lstat(result.copy.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0u);
    ASSERT_EQ(::chmod(result.copy.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(contentOf(result.copy), bytes);
}

// When such a path cannot be moved aside either, the shell must leave it
// alone: the check says so, and leaves it where and as it is.
TEST_F(StandaloneSettings, WhatCannotBeMovedAsideIsReportedUnreadable)
{
    const struct
    {
        const char* what;
        bool fifo;
        std::string bytes;
    } cases[] = {
        { "a FIFO", true, "" },
        { "a file that may not be read", false, settingsWith(goodState()) },
        { "text that JUCE's reader must not be handed", false, header + testsupport::nestedElements(100000) + footer },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        if (c.fifo)
        {
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0644), 0);
        }
        else
            write(c.bytes);
        if (! c.fifo && c.bytes.find("filterState") != std::string::npos)
        {
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0), 0);
        }
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);

        SettingsCheck::SetAside result;
        {
            testsupport::ScopedPermissionsObeyed obeyed;
            ASSERT_TRUE(obeyed.active()) << "file permissions cannot be put in force here";
            juce::ApplicationProperties fresh;
            fresh.setStorageParameters(properties.getStorageParameters());
            result = SettingsCheck::setAsideDamagedSettings(fresh);
        }
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
        EXPECT_TRUE(result.damaged);
        EXPECT_FALSE(result.readable);
        EXPECT_EQ(result.copy, juce::File());
        EXPECT_EQ(result.copyError, 0);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        if (c.fifo)
            EXPECT_TRUE(isFifo(file));
        else
        {
            // Left as it was, permissions and all; read once they are given
            // back.
            if (c.bytes.find("filterState") != std::string::npos)
            {
                EXPECT_EQ(testsupport::modeOf(file), 0);
            }
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0644), 0);
            EXPECT_EQ(contentOf(file), c.bytes);
        }
    }
}

// JUCE's shell parses "audioSetup" as XML when it starts, and its save parses
// every value: a value that its reader must not be handed is copied aside
// with the file and emptied, and the rest stays.
TEST_F(StandaloneSettings, DamagedValuesAreCopiedAsideAndEmptied)
{
    const struct
    {
        const char* what;
        std::string key;
        std::string fileText;
    } cases[] = {
        { "an audio setup nested too deep", "audioSetup", escaped(testsupport::nestedElements(5000)) },
        { "an audio setup that JUCE's reader loops on", "audioSetup",
          escaped("<DEVICESETUP deviceType=\"JACK\"><?pi x?>text</DEVICESETUP>") },
        { "an audio setup with an entity of its own", "audioSetup", escaped("<DEVICESETUP deviceType=\"&unknown;\"/>") },
        { "a window position with thousands of attributes", "windowX", escaped("<a" + testsupport::attributeList(4000) + "/>") },
        { "a path holding a document type", "lastStateFile", escaped("<!DOCTYPE a [<!ENTITY b \"c\">]><a>&b;</a>") },
        { "a value of the program's own name", "other", escaped("<a><b base64:c=\"AAAA\"/></a>") },
        // Written as an element at quit, which the next start's read would
        // crash on.
        { "an audio setup that JUCE cannot write on one line", "audioSetup", escaped("<DEVICESETUP>x<a><b/></a></DEVICESETUP>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        // The audio setup as its own value when it is not the damaged one.
        const auto bytes = c.key == "audioSetup"
                               ? header + ("  <VALUE name=\"filterState\" val=\"" + goodState() + "\"/>\n").toStdString()
                                     + "  <VALUE name=\"audioSetup\" val=\"" + c.fileText + "\"/>\n" + footer
                               : settingsWithValue(c.key, c.fileText);
        write(bytes);

        juce::ApplicationProperties fresh;
        const auto result = check(fresh);
        EXPECT_TRUE(result.damaged);
        EXPECT_TRUE(result.readable);
        EXPECT_EQ(contentOf(result.copy), bytes);
        EXPECT_EQ(contentOf(file), bytes);

        auto* settings = fresh.getUserSettings();
        EXPECT_TRUE(settings->containsKey(c.key));
        EXPECT_EQ(settings->getValue(c.key), juce::String());
        EXPECT_EQ(settings->getValue("filterState"), goodState());
        if (c.key != "audioSetup")
        {
            EXPECT_EQ(settings->getValue("audioSetup"), audioSetup);
        }
        // What the shell then does with them.
        EXPECT_EQ(settings->getXmlValue(c.key), nullptr);
        EXPECT_TRUE(settings->save());
    }
}

// The shell writes "0" or "1"; it reads other text as a number, most of it
// as 0, which would un-mute the input. Such a value is damage: copied aside,
// and the input stays muted.
TEST_F(StandaloneSettings, AnUnknownMuteValueKeepsTheInputMuted)
{
    for (const char* value : { "", "true", "yes", " 1", "01", "2", "-1", "0.0", "&lt;a/&gt;" })
    {
        SCOPED_TRACE(value);
        folder.deleteRecursively();
        const auto bytes = settingsWithValue("shouldMuteInput", value);
        write(bytes);

        juce::ApplicationProperties fresh;
        const auto result = check(fresh);
        EXPECT_TRUE(result.damaged);
        EXPECT_EQ(contentOf(result.copy), bytes);

        auto* settings = fresh.getUserSettings();
        EXPECT_EQ(settings->getValue("shouldMuteInput"), "1");
        EXPECT_TRUE(settings->getBoolValue("shouldMuteInput", false));
        EXPECT_EQ(settings->getValue("filterState"), goodState());
    }
}

// JUCE writes a value that parses as XML as elements two levels down in the
// file: a value that the check keeps must leave a file that the next start
// takes as it is, once written. Cases at the bound on nesting and one
// beyond; the bound on elements is WhatFitsOnceWrittenIsKeptAndNoMore's.
TEST_F(StandaloneSettings, AKeptValueKeepsTheFileReadableOnceWritten)
{
    const struct
    {
        const char* what;
        std::string value;
        bool kept;
    } cases[] = {
        { "nested as deep as the file allows", testsupport::nestedElements(XmlGuard::maxDepth - 2), true },
        { "nested one level deeper", testsupport::nestedElements(XmlGuard::maxDepth - 1), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        write(settingsWithValue("windowY", escaped(c.value)));

        juce::ApplicationProperties first;
        const auto result = check(first);
        EXPECT_EQ(result.damaged, ! c.kept);
        auto* settings = first.getUserSettings();
        EXPECT_EQ(settings->getValue("windowY").isNotEmpty(), c.kept);
        settings->setNeedsToBeSaved(true);
        ASSERT_TRUE(settings->save());
        result.copy.deleteFile();

        juce::ApplicationProperties next;
        const auto again = check(next);
        EXPECT_FALSE(again.damaged);
        EXPECT_TRUE(file.existsAsFile());
        EXPECT_EQ(next.getUserSettings()->getValue("windowY").isNotEmpty(), c.kept);
    }
}

// A file that one start keeps, the shell writes at quit with its own values
// added (the window's place, where the file had none), escaped and indented
// as JUCE writes it: the next start keeps that file as it is, with the same
// state and audio setup. What would outgrow the bounds once written is left
// out at the first start, as damage: first what the shell never reads, then
// an audio setup that a change of devices would make too large.
TEST_F(StandaloneSettings, SettingsKeptAtOneStartAreKeptAtTheNext)
{
    const auto state = goodState();
    const auto start = header + ("  <VALUE name=\"filterState\" val=\"" + state + "\"/>\n").toStdString()
                       + "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n";
    const auto withSetup = start + "  <VALUE name=\"audioSetup\">\n    " + audioSetup + "\n  </VALUE>\n";
    // The file padded to the given bytes with a value that the shell never
    // reads, of the given character as it stands in the file.
    const auto padded = [&](std::size_t bytes, const std::string& filler) {
        const std::string open = "  <VALUE name=\"notes\" val=\"", close = "\"/>\n";
        std::string text = withSetup + open;
        while (text.size() + filler.size() + close.size() + std::strlen(footer) <= bytes)
            text += filler;
        return text + close + footer;
    };
    // The file with the given elements in all (its root, three values and
    // the device setup, then values that the shell never reads).
    const auto manyValues = [&](int elements) {
        std::string text = withSetup;
        for (int i = 5; i < elements; ++i)
            text += "  <VALUE name=\"k" + std::to_string(i) + "\" val=\"\"/>\n";
        return text + footer;
    };
    // A device setup with the given MIDI inputs, which a change of devices
    // keeps when it does not find them.
    const auto midiInputs = [&](int inputs) {
        std::string text = start + "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"JACK\">";
        for (int i = 0; i < inputs; ++i)
            text += "<MIDIINPUT name=\"in\" identifier=\"" + std::to_string(i) + "\"/>";
        return text + "</DEVICESETUP>\n  </VALUE>\n" + footer;
    };
    const struct
    {
        const char* what;
        std::string bytes;
        bool setupKept;
    } cases[] = {
        { "exactly the largest file, without a window position", padded(SettingsCheck::maxSettingsBytes, "x"), true },
        { "as many elements as a file may hold, without a window position",
          manyValues(SettingsCheck::maxSettingsElements), true },
        { "300 kB of '>', which JUCE writes as \"&gt;\"", padded(300 * 1000, ">"), true },
        { "a path of 300 kB of '>'",
          withSetup + "  <VALUE name=\"lastStateFile\" val=\"" + std::string(300 * 1000, '>') + "\"/>\n" + footer, true },
        { "an audio setup with a MIDI input for each element left", midiInputs(SettingsCheck::maxSettingsElements - 5),
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        write(c.bytes);
        ASSERT_LE(c.bytes.size(), SettingsCheck::maxSettingsBytes);

        juce::String setupKept;
        {
            juce::ApplicationProperties first;
            const auto result = check(first);
            EXPECT_TRUE(result.damaged);
            EXPECT_TRUE(result.readable);
            // Not printed when it differs: a megabyte.
            EXPECT_TRUE(contentOf(result.copy) == c.bytes);
            result.copy.deleteFile();

            auto* settings = first.getUserSettings();
            EXPECT_FALSE(settings->containsKey("notes"));
            EXPECT_EQ(settings->getValue("filterState"), state);
            EXPECT_EQ(settings->getValue("shouldMuteInput"), "0");
            EXPECT_EQ(settings->getValue("audioSetup").isNotEmpty(), c.setupKept);
            setupKept = settings->getValue("audioSetup");
            ASSERT_TRUE(quitAsTheShell(*settings));
        }
        EXPECT_LE(static_cast<std::size_t>(file.getSize()), SettingsCheck::maxSettingsBytes);

        juce::ApplicationProperties next;
        const auto again = check(next);
        EXPECT_FALSE(again.damaged);
        EXPECT_TRUE(again.readable);
        EXPECT_EQ(entries(), juce::StringArray("VORNIDE.settings"));
        auto* settings = next.getUserSettings();
        EXPECT_EQ(settings->getValue("filterState"), state);
        EXPECT_EQ(settings->getValue("audioSetup"), setupKept);
        EXPECT_EQ(settings->getValue("shouldMuteInput"), "0");
        EXPECT_EQ(settings->getIntValue("windowX"), std::numeric_limits<int>::min());
        EXPECT_FALSE(settings->needsToBeSaved());
    }
}

// The bound is what the next start takes of the file that the shell writes
// with its own values at their largest (those that the check assumes): a
// file whose written form just fits is kept as it is; with one byte or one
// element more written, the value that the shell never reads is left out
// and the rest stays. Fillers that JUCE writes as one byte, and as four and
// six.
TEST_F(StandaloneSettings, WhatFitsOnceWrittenIsKeptAndNoMore)
{
    const auto state = goodState();
    // The settings with a value of the given text that the shell never
    // reads, as the shell writes them once it has stored its own values at
    // their largest: their bytes, and their elements as the next start
    // counts them.
    struct Written
    {
        std::size_t bytes;
        int elements;
    };
    const auto writtenWith = [&](const std::string& notes) {
        const auto scratch = base.getChildFile("written.settings");
        {
            juce::PropertiesFile settings(scratch, properties.getStorageParameters());
            settings.setValue("filterState", SettingsCheck::largestValueWritten("filterState", state));
            settings.setValue("audioSetup", SettingsCheck::largestValueWritten("audioSetup", audioSetup));
            for (const char* key : { "shouldMuteInput", "lastStateFile", "windowX", "windowY" })
                settings.setValue(key, SettingsCheck::largestValueWritten(key, {}));
            settings.setValue("notes", juce::String(notes));
            EXPECT_TRUE(settings.save());
        }
        const auto text = contentOf(scratch);
        scratch.deleteFile();
        return Written { text.size(), XmlGuard::shapeOf(text).elements };
    };
    // Whether the check keeps the settings with the value as it is.
    const auto kept = [&](const std::string& notes) {
        folder.deleteRecursively();
        write(settingsWithValue("notes", escaped(notes)));
        juce::ApplicationProperties fresh;
        const auto result = check(fresh);
        auto* settings = fresh.getUserSettings();
        EXPECT_EQ(settings->getValue("filterState"), state);
        EXPECT_EQ(settings->getValue("audioSetup"), audioSetup);
        EXPECT_EQ(result.damaged, ! settings->containsKey("notes"));
        return ! result.damaged;
    };

    for (const char filler : { 'x', '>', '"' })
    {
        SCOPED_TRACE(std::string("filler ") + filler);
        const auto empty = writtenWith({});
        const auto each = writtenWith(std::string(1, filler)).bytes - empty.bytes;
        const auto most = (SettingsCheck::maxSettingsBytes - empty.bytes) / each;
        const auto atMost = writtenWith(std::string(most, filler));
        EXPECT_LE(atMost.bytes, SettingsCheck::maxSettingsBytes);
        EXPECT_GT(atMost.bytes + each, SettingsCheck::maxSettingsBytes);
        EXPECT_TRUE(kept(std::string(most, filler)));
        EXPECT_FALSE(kept(std::string(most + 1, filler)));
    }

    SCOPED_TRACE("elements");
    const auto children = [](int count) {
        std::string text = "<r>";
        for (int i = 0; i < count; ++i)
            text += "<a/>";
        return text + "</r>";
    };
    const auto most = SettingsCheck::maxSettingsElements - writtenWith(children(0)).elements;
    EXPECT_EQ(writtenWith(children(most)).elements, SettingsCheck::maxSettingsElements);
    EXPECT_TRUE(kept(children(most)));
    EXPECT_FALSE(kept(children(most + 1)));
}

// The values that the program itself writes, each at its largest, fit the
// bounds by themselves, with room to spare for what the musician keeps: so
// leaving out what the shell never reads and emptying its own oversized
// values always makes a file fit.
TEST_F(StandaloneSettings, TheProgramsOwnValuesAtTheirLargestFitTheBounds)
{
    const auto scratch = base.getChildFile("written.settings");
    {
        juce::PropertiesFile settings(scratch, properties.getStorageParameters());
        for (const char* key : { "filterState", "audioSetup", "shouldMuteInput", "lastStateFile", "windowX", "windowY" })
            settings.setValue(key, SettingsCheck::largestValueWritten(key, {}));
        ASSERT_TRUE(settings.save());
    }
    const auto text = contentOf(scratch);
    const auto shape = XmlGuard::shapeOf(text);
    ASSERT_TRUE(shape.readable);
    EXPECT_LT(text.size(), SettingsCheck::maxSettingsBytes * 3 / 4);
    EXPECT_LT(shape.elements, SettingsCheck::maxSettingsElements / 16);
    ::testing::Test::RecordProperty("bytes", static_cast<int>(text.size()));
    ::testing::Test::RecordProperty("elements", shape.elements);

    // Each at least what the program writes in practice.
    EXPECT_GE(SettingsCheck::largestValueWritten("filterState", {}).length(),
              static_cast<int>(StateCheck::maxStoredStateChars));
    const auto setup = juce::parseXML(SettingsCheck::largestValueWritten("audioSetup", audioSetup));
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->hasTagName("DEVICESETUP"));
    EXPECT_GT(SettingsCheck::largestValueWritten("audioSetup", audioSetup).length(), juce::String(audioSetup).length());
    EXPECT_EQ(SettingsCheck::largestValueWritten("windowX", {}).getIntValue(), std::numeric_limits<int>::min());

    // A stored device setup's MIDI inputs stay in a new one.
    const auto withInputs = SettingsCheck::largestValueWritten(
        "audioSetup", "<DEVICESETUP><MIDIINPUT name=\"keys\" identifier=\"keys-1\"/></DEVICESETUP>");
    EXPECT_TRUE(withInputs.contains("name=\"keys\" identifier=\"keys-1\""));
    // What the program never writes stays as it is.
    EXPECT_EQ(SettingsCheck::largestValueWritten("notes", "abc"), "abc");
}

// A damaged file that cannot be copied aside in full (a full disk) is left
// as it is: no part of a copy stays, nothing in the settings is changed that
// a later save could write over the file, and the check says it must be
// neither read nor written.
TEST_F(StandaloneSettings, ACopyThatCannotBeCompletedLeavesTheFileAsItIs)
{
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "a damaged stored state", settingsWith(("-1." + std::string(147 * 1000, 'A')).c_str()) },
        { "text that JUCE does not take for settings", std::string(147 * 1000, 'x') },
        { "a value beyond the bounds once written", settingsWithValue("notes", std::string(300 * 1000, '>')) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        write(c.bytes);

        juce::ApplicationProperties fresh;
        SettingsCheck::SetAside result;
        {
            testsupport::ScopedFileSizeLimit full(64 * 1024);
            result = check(fresh);
        }
        EXPECT_TRUE(result.damaged);
        EXPECT_FALSE(result.readable);
        EXPECT_EQ(result.copy, juce::File());
        EXPECT_EQ(result.copyError, EFBIG);
        EXPECT_EQ(entries(), juce::StringArray("VORNIDE.settings"));

        auto* settings = fresh.getUserSettings();
        EXPECT_FALSE(settings->needsToBeSaved());
        if (c.bytes.find("notes") != std::string::npos)
        {
            EXPECT_TRUE(settings->containsKey("notes"));
        }
        fresh.closeFiles();
        EXPECT_TRUE(contentOf(file) == c.bytes);
    }
}

// The bound on the settings file leaves room for anything the program
// writes: the state after loading the largest preset that the preset reader
// takes, built to grow as much as JUCE's writer can make it grow (every '"'
// in a single-quoted attribute is written as "&quot;"), stored as the shell
// stores it, gives a file under the bound that the next start takes as it is.
TEST_F(StandaloneSettings, TheLargestStateFitsTheBound)
{
    const std::string open = "<VornideIdentifier note='";
    const std::string close = "'/>";
    const std::string preset = open + std::string(PresetFile::maxBytes - open.size() - close.size(), '"') + close;
    ASSERT_EQ(preset.size(), PresetFile::maxBytes);
    ASSERT_TRUE(XmlGuard::holdsOneReadableDocument(preset));

    const auto xml = juce::parseXML(preset);
    ASSERT_NE(xml, nullptr);
    AfxProcessor processor;
    processor.replaceParameterState(juce::ValueTree::fromXml(*xml));
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    // Each '"' came out as six bytes.
    ASSERT_GT(block.getSize(), 6 * (PresetFile::maxBytes - open.size() - close.size()));

    ASSERT_TRUE(folder.createDirectory());
    {
        juce::PropertiesFile settings(file, properties.getStorageParameters());
        settings.setValue("filterState", block.toBase64Encoding());
        ASSERT_TRUE(settings.save());
    }
    EXPECT_LT(static_cast<std::size_t>(file.getSize()), SettingsCheck::maxSettingsBytes);

    juce::ApplicationProperties fresh;
    const auto result = check(fresh);
    EXPECT_FALSE(result.damaged);
    EXPECT_EQ(fresh.getUserSettings()->getValue("filterState"), block.toBase64Encoding());
}
