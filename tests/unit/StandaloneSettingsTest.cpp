// The check of the standalone shell's settings file before the shell reads
// it: damage is set aside beside the file, and the rest is left alone.

#include <chrono>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FileFaults.h"
#include "PresetFile.h"
#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "ScopedTempHome.h"
#include "StandaloneApp.h"
#include "StateCheck.h"

namespace
{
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

// XML text as the value of an attribute.
std::string escaped(const std::string& text)
{
    return juce::String(text).replace("&", "&amp;").replace("\"", "&quot;").replace("<", "&lt;").replace(">", "&gt;").toStdString();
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

    ~StandaloneSettings() override { base.deleteRecursively(); }

    void write(const std::string& bytes)
    {
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    }

    // The check on settings not opened before, as at a start.
    StandaloneApp::SetAside check(juce::ApplicationProperties& fresh)
    {
        fresh.setStorageParameters(properties.getStorageParameters());
        return StandaloneApp::setAsideDamagedSettings(fresh);
    }

    // As a string: JUCE compares two empty blocks by handing memcmp null.
    std::string contentOf(const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData(block);
        return block.isEmpty() ? std::string() : std::string(static_cast<const char*>(block.getData()), block.getSize());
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
    const auto missing = StandaloneApp::setAsideDamagedSettings(properties);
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
        const auto result = StandaloneApp::setAsideDamagedSettings(fresh);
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
              for (int i = 0; i < StandaloneApp::maxSettingsElements; ++i)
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
    const auto firstCopy = StandaloneApp::setAsideDamagedSettings(properties).copy;

    const auto second = settingsWith("-2.AAAA");
    write(second);
    juce::ApplicationProperties fresh;
    const auto secondCopy = check(fresh).copy;

    EXPECT_NE(secondCopy, firstCopy);
    EXPECT_TRUE(secondCopy.getFileName().startsWith("VORNIDE.settings"));
    EXPECT_EQ(contentOf(firstCopy), first);
    EXPECT_EQ(contentOf(secondCopy), second);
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
        { "a file one byte over the bound", [&] { const std::string big(StandaloneApp::maxSettingsBytes + 1, ' ');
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

    juce::ApplicationProperties fresh;
    StandaloneApp::SetAside result;
    {
        testsupport::ScopedPermissionsObeyed obeyed;
        ASSERT_TRUE(obeyed.active()) << "file permissions cannot be put in force here";
        result = check(fresh);
        EXPECT_EQ(fresh.getUserSettings()->getAllProperties().size(), 0);
    }
    EXPECT_TRUE(result.damaged);
    EXPECT_TRUE(result.readable);
    EXPECT_FALSE(anythingAt(file));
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
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0), 0);
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);

        StandaloneApp::SetAside result;
        {
            testsupport::ScopedPermissionsObeyed obeyed;
            ASSERT_TRUE(obeyed.active()) << "file permissions cannot be put in force here";
            juce::ApplicationProperties fresh;
            fresh.setStorageParameters(properties.getStorageParameters());
            result = StandaloneApp::setAsideDamagedSettings(fresh);
        }
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
        EXPECT_TRUE(result.damaged);
        EXPECT_FALSE(result.readable);
        EXPECT_EQ(result.copy, juce::File());
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        if (c.fifo)
            EXPECT_TRUE(isFifo(file));
        else
            EXPECT_EQ(contentOf(file), c.bytes);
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
            EXPECT_EQ(settings->getValue("audioSetup"), audioSetup);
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
// takes as it is, once written. Cases at the bounds and one beyond.
TEST_F(StandaloneSettings, AKeptValueKeepsTheFileReadableOnceWritten)
{
    // Beside the file's root, the three values' elements and the audio
    // setup's element, the value's own root and its children.
    const int width = StandaloneApp::maxSettingsElements - 6;
    const auto wide = [](int children) {
        std::string text = "<r>";
        for (int i = 0; i < children; ++i)
            text += "<a/>";
        return text + "</r>";
    };
    const struct
    {
        const char* what;
        std::string value;
        bool kept;
    } cases[] = {
        { "nested as deep as the file allows", testsupport::nestedElements(StateCheck::maxDepth - 2), true },
        { "nested one level deeper", testsupport::nestedElements(StateCheck::maxDepth - 1), false },
        { "as many elements as the file allows", wide(width), true },
        { "one element more", wide(width + 1), false },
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
    ASSERT_TRUE(StateCheck::holdsOneReadableDocument(preset));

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
    EXPECT_LT(static_cast<std::size_t>(file.getSize()), StandaloneApp::maxSettingsBytes);

    juce::ApplicationProperties fresh;
    const auto result = check(fresh);
    EXPECT_FALSE(result.damaged);
    EXPECT_EQ(fresh.getUserSettings()->getValue("filterState"), block.toBase64Encoding());
}
