// The check of the standalone shell's settings file before the shell reads
// it: damage is set aside beside the file, and the rest is left alone.

#include <string>

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "ScopedTempHome.h"
#include "StandaloneApp.h"
#include "StateCheck.h"

namespace
{
const char* const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
const char* const footer = "</PROPERTIES>\n";

std::string settingsWith(const juce::String& state)
{
    return header + ("  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n  <VALUE name=\"filterState\" val=\"" + state + "\"/>\n")
                        .toStdString()
           + footer;
}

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

    juce::MemoryBlock contentOf(const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData(block);
        return block;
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
    EXPECT_EQ(StandaloneApp::setAsideDamagedSettings(properties), juce::File());
    EXPECT_FALSE(file.exists());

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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::ApplicationProperties fresh;
        fresh.setStorageParameters(properties.getStorageParameters());
        write(c.bytes);
        EXPECT_EQ(StandaloneApp::setAsideDamagedSettings(fresh), juce::File());
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ(contentOf(file), juce::MemoryBlock(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(fresh.getUserSettings()->getValue("filterState"), c.stored);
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
        fresh.setStorageParameters(properties.getStorageParameters());
        const auto copy = StandaloneApp::setAsideDamagedSettings(fresh);
        EXPECT_EQ(copy.getFileName(), "VORNIDE.settings.damaged");
        EXPECT_EQ(contentOf(copy), juce::MemoryBlock(bytes.data(), bytes.size()));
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
        { "not XML", "not settings at all\n", false },
        { "XML of another kind", "<?xml version=\"1.0\"?><html/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        write(c.bytes);

        juce::ApplicationProperties fresh;
        fresh.setStorageParameters(properties.getStorageParameters());
        const auto copy = StandaloneApp::setAsideDamagedSettings(fresh);
        EXPECT_EQ(contentOf(copy), juce::MemoryBlock(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(file.existsAsFile(), ! c.moved);
        EXPECT_EQ(fresh.getUserSettings()->getAllProperties().size(), 0);
    }
}

// An earlier damaged copy is kept: the next one goes beside it.
TEST_F(StandaloneSettings, EarlierDamagedCopiesAreKept)
{
    const auto first = settingsWith("-1.AAAA");
    write(first);
    const auto firstCopy = StandaloneApp::setAsideDamagedSettings(properties);

    const auto second = settingsWith("-2.AAAA");
    write(second);
    juce::ApplicationProperties fresh;
    fresh.setStorageParameters(properties.getStorageParameters());
    const auto secondCopy = StandaloneApp::setAsideDamagedSettings(fresh);

    EXPECT_NE(secondCopy, firstCopy);
    EXPECT_TRUE(secondCopy.getFileName().startsWith("VORNIDE.settings"));
    EXPECT_EQ(contentOf(firstCopy), juce::MemoryBlock(first.data(), first.size()));
    EXPECT_EQ(contentOf(secondCopy), juce::MemoryBlock(second.data(), second.size()));
}
