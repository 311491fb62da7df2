#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Afx.h"
#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "StateCheck.h"

namespace
{
// A state block as the processor writes it: magic, text length, text, zero.
juce::MemoryBlock blockWithText(const std::string& text)
{
    juce::MemoryBlock block;
    block.append("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(text.size()));
    block.append(&length, 4);
    block.append(text.data(), text.size());
    block.append("\0", 1);
    return block;
}

const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VornideIdentifier><PARAM id=\"dry\" value=\"10.0\"/>";

// Restores on a thread of its own, so that a reader that never returns fails
// the test instead of hanging the suite; the processor then stays alive (and
// busy) until the process ends.
bool restoresInTime(std::shared_ptr<AfxProcessor> processor, const juce::MemoryBlock& block)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([processor, block, done] {
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        done->store(true);
    }).detach();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (! done->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done->load();
}

float dryLevel(AfxProcessor& processor)
{
    return processor.apvts.getRawParameterValue(Afx::Params::potDryTreeName)->load();
}
} // namespace

// Found by fuzzing setStateInformation and by trying damaged settings files:
// text that is not well-formed UTF-8 sent JUCE's XML reader past the end of
// its copy of the text (or, with overlong forms, read back differently after
// every save); a processing instruction followed by text inside an element
// made it loop for ever; a repeated attribute was read as one state and
// saved as another; JUCE's number readers overflowed an int on an exponent or
// integer of ten or more digits; nesting tens of thousands deep overflowed
// the stack in its recursive reader; thousands of attributes kept the checks
// of the restore busy for minutes; a binary attribute's byte count was
// trusted (a negative one threw); and a document type's entities brought in
// elements. Such a block is damaged and must change nothing.
TEST(DamagedState, TextThatJuceCannotReadIsIgnored)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "ends inside a three-byte character within the root", head + "\xE2\x82" },
        { "ends with a lone lead byte after the root", head + "</VornideIdentifier>\xF0" },
        { "holds a stray continuation byte in an attribute", head + "<preset name=\"a\x80z\"/></VornideIdentifier>" },
        { "holds an overlong lead byte in text", head + "\xF8\x88\x80\x80\x80</VornideIdentifier>" },
        { "holds an overlong form in a tag", head + "<P\xC1\xAD" "AM id=\"x\"/></VornideIdentifier>" },
        { "holds an overlong three-byte form", head + "<preset name=\"\xE0\x80\xAF\"/></VornideIdentifier>" },
        { "holds a surrogate", head + "<preset name=\"\xED\xA0\x80\"/></VornideIdentifier>" },
        { "holds a character above U+10FFFF", head + "<preset name=\"\xF4\x90\x80\x80\"/></VornideIdentifier>" },
        { "holds a processing instruction followed by text in the root", head + "<?pi?>x</VornideIdentifier>" },
        { "holds a processing instruction in a child", head + "<preset><?xml version=\"1.0\"?>>text</preset></VornideIdentifier>" },
        { "holds a processing instruction after the root", head + "</VornideIdentifier><?pi?>" },
        { "repeats an attribute", head + "<PARAM id=\"bp\" value=\"1.0\" id=\"m24\" value=\"0.0\"/></VornideIdentifier>" },
        { "repeats an attribute deeper down", head + "<preset><x a=\"1\" b=\"2\" a=\"3\"/></preset></VornideIdentifier>" },
        { "holds a value with an exponent beyond int", head + "<PARAM id=\"m24\" value=\"1e9801635740\"/></VornideIdentifier>" },
        { "holds a size of the lowest int", head + "<editor sizeX=\"-2147483648\" sizeY=\"512\"/></VornideIdentifier>" },
        // Read as ints of ten digits below zero, and written back as above.
        { "holds a size that an int takes as its lowest", head + "<editor sizeX=\"2147483648\" sizeY=\"512\"/></VornideIdentifier>" },
        { "holds a marker that an int takes as its lowest", head + "<preset changed=\"6442450944\"/></VornideIdentifier>" },
        { "holds a marker that an int takes as -1073741824", head + "<preset changed=\"3221225472\"/></VornideIdentifier>" },
        { "nests fifty thousand deep", head + testsupport::nestedElements(50000) + "</VornideIdentifier>" },
        { "holds an element with four thousand attributes", head + "<preset" + testsupport::attributeList(4000) + "/></VornideIdentifier>" },
        { "holds a binary attribute with a negative byte count", head + "<preset base64:name=\"-1.AAAA\"/></VornideIdentifier>" },
        { "holds a binary attribute with a huge byte count", head + "<preset base64:name=\"2000000000.AAAA\"/></VornideIdentifier>" },
        { "holds an entity that a document type declares",
          "<?xml version=\"1.0\"?><!DOCTYPE VornideIdentifier [<!ENTITY d \"<PARAM id='dry' value='1'/>\">]>"
          "<VornideIdentifier>&d;</VornideIdentifier>" },
    };

    for (const auto& c : cases)
    {
        auto processor = std::make_shared<AfxProcessor>();
        juce::MemoryBlock before;
        processor->getStateInformation(before);
        ASSERT_TRUE(restoresInTime(processor, blockWithText(c.text))) << c.what << ": the restore never returned";
        juce::MemoryBlock after;
        processor->getStateInformation(after);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(dryLevel(*processor), 50.0f) << c.what;
    }
}

// Long numbers that JUCE reads soundly, and long digit runs in texts that are
// not read as numbers, still restore.
TEST(DamagedState, LongDigitRunsThatJuceReadsSoundlyStillRestore)
{
    AfxProcessor processor;
    const auto block = blockWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VornideIdentifier>"
        "<PARAM id=\"dry\" value=\"10.00000000000000000001\"/><PARAM id=\"m24\" value=\"0.25e00000000001\"/>"
        "<preset name=\"Take-12345678901234\" subdir=\"User\" changed=\"4294967295\"/>"
        "<editor sizeX=\"99999999999\"/></VornideIdentifier>");
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(dryLevel(processor), 10.0f);
    EXPECT_EQ(processor.apvts.getRawParameterValue(Afx::Params::potM24TreeName)->load(), 2.5f);
    EXPECT_EQ(processor.presetName, "Take-12345678901234");
    // Wrapped as JUCE wraps them, into ints that the next start reads back.
    EXPECT_EQ(processor.presetChanged, -1);
    EXPECT_EQ(processor.editorWidth, 1215752191);
    juce::MemoryBlock written;
    processor.getStateInformation(written);
    EXPECT_NE(StateCheck::trustedXml(written.getData(), static_cast<int>(written.getSize())), nullptr);
}

TEST(DamagedState, WellFormedMultiByteTextStillRestores)
{
    const std::string name = "B\xC3\xA4sse \xE2\x80\x93 \xE4\xBD\x8E\xE9\x9F\xB3 \xF0\x9F\x8E\xB8";
    AfxProcessor processor;
    const auto block = blockWithText(head + "<preset name=\"" + name + "\" subdir=\"User\" changed=\"0\"/></VornideIdentifier>");
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(dryLevel(processor), 10.0f);
    EXPECT_EQ(processor.presetName, juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    EXPECT_EQ(processor.presetSubdir, "User");
}
