// The bound on the state that the processor writes: a restore that could
// make it write more is refused, whatever is done after one that is taken
// stays within it, and the largest preset that the reader takes leaves a
// state within it.

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "FileFaults.h"
#include "PresetBoxTestSupport.h"
#include "PresetFile.h"
#include "ProcessorTestSupport.h"
#include "StateCheck.h"
#include "StateLayout.h"

using namespace testsupport;

namespace
{
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The nine values that the states below hold: id, value, and the value's
// text padded with zeros to the longest that the processor counts with.
struct Value
{
    const char* id;
    float value;
    std::string text(bool longest) const
    {
        auto t = juce::String(value, 1).toStdString();
        if (longest)
            t.resize(static_cast<size_t>(StateCheck::maxValueChars), '0');
        return t;
    }
};

const Value values[] = { { "bp", 0.0f },   { "dry", 25.0f }, { "hpfCombo", 1.0f }, { "lpfCombo", 2.0f },
                         { "m12", 75.0f }, { "m24", 100.0f }, { "p12", 0.0f },      { "p24", 50.0f },
                         { "ramdomBtn", 0.0f } };

// A "preset" child with its three fields.
std::string presetChild(const std::string& name, const std::string& subdir, const char* changed = "0")
{
    return "<preset name=\"" + name + "\" subdir=\"" + subdir + "\" changed=\"" + changed + "\"/>";
}

// A state as the processor writes it, with a last child that holds `pad`
// bytes; its values and fields of the longest texts, or short ones.
std::string stateText(bool longest, bool withPreset, size_t pad)
{
    std::string text = declaration + "<VornideIdentifier>";
    for (const auto& v : values)
        text += std::string("<PARAM id=\"") + v.id + "\" value=\"" + v.text(longest) + "\"/>";
    const auto fieldLength = static_cast<size_t>(longest ? StateLayout::maxFileNameChars : 1);
    if (withPreset)
        text += presetChild(std::string(fieldLength, 'n'), std::string(fieldLength, 's'));
    return text + "<editor sizeX=\"512\" sizeY=\"512\"/><monoIn monoInState=\"0\"/><pad p=\"" + std::string(pad, 'p')
           + "\"/></VornideIdentifier>";
}

std::unique_ptr<juce::XmlElement> xmlOf(const std::string& text)
{
    return juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

bool trusted(const std::string& text, const StateLayout::Values& kept = {})
{
    const auto block = stateBlock(text);
    return StateCheck::trustedXml(block.data(), static_cast<int>(block.size()), kept) != nullptr;
}

std::string textOf(const std::vector<char>& block)
{
    return std::string(block.begin() + 8, block.end() - 1);
}

void expectValues(AfxProcessor& processor)
{
    for (const auto& v : values)
        EXPECT_EQ(plain(processor, v.id), v.value) << v.id;
}
} // namespace

// Every field and value of the longest text that the program writes there:
// the processor writes back exactly what it restored, and it is refused one
// byte beyond the bound.
TEST(StateBound, AStateAtTheBoundRestoresAndOneByteMoreIsRefused)
{
    const auto base = stateText(true, true, 0);
    const auto atBound = stateText(true, true, StateCheck::maxStateBytes - base.size());
    const auto beyond = stateText(true, true, StateCheck::maxStateBytes - base.size() + 1);
    ASSERT_EQ(atBound.size(), StateCheck::maxStateBytes);
    EXPECT_EQ(StateCheck::mostBytesWritten(*xmlOf(atBound), {}), StateCheck::maxStateBytes);

    EXPECT_TRUE(trusted(atBound));
    AfxProcessor processor;
    restoreFrom(processor, stateBlock(atBound));
    expectValues(processor);
    EXPECT_EQ(processor.presetName.length(), StateLayout::maxFileNameChars);
    EXPECT_EQ(textOf(stateOf(processor)), atBound);

    EXPECT_FALSE(trusted(beyond));
    AfxProcessor other;
    setEveryParameterOffDefault(other);
    setFields(other, "Mine", "User", 0, 400, 400, true);
    const auto before = Snapshot::of(other);
    const auto state = stateOf(other);
    restoreFrom(other, stateBlock(beyond));
    EXPECT_EQ(Snapshot::of(other), before);
    EXPECT_EQ(stateOf(other), state);
}

// A state taken at the bound, with short fields and values: whatever the
// musician then does short of a load or another restore (a preset name and
// folder from the longest file names, the longest value texts, an editor of
// its own size), the processor writes no more than the bound, and the next
// start takes it.
TEST(StateBound, EditsAfterARestoreStayWithinTheBound)
{
    const auto base = stateText(false, true, 0);
    const auto counted = StateCheck::mostBytesWritten(*xmlOf(base), {});
    ASSERT_GT(counted, base.size());
    const auto atBound = stateText(false, true, StateCheck::maxStateBytes - counted);
    ASSERT_EQ(StateCheck::mostBytesWritten(*xmlOf(atBound), {}), StateCheck::maxStateBytes);
    ASSERT_TRUE(trusted(atBound));
    ASSERT_FALSE(trusted(stateText(false, true, StateCheck::maxStateBytes - counted + 1)));

    ScopedTempHome home;
    AfxProcessor processor;
    restoreFrom(processor, stateBlock(atBound));
    expectValues(processor);
    auto editor = openEditor(processor);
    editor->setSize(400, 400);

    // The longest text that JUCE writes for a level (22 bytes).
    for (const auto* id : { "m24", "m12", "dry", "p12", "p24" })
        setPlain(processor, id, 1.2355300896160770e-05f);
    setPlain(processor, "bp", 1.0f);
    processor.presetName = juce::String::repeatedString("\"", StateLayout::maxFileNameBytes - 14);
    processor.presetSubdir = juce::String::repeatedString("\"", StateLayout::maxFileNameBytes);
    processor.presetChanged = 1;
    processor.monoInput = true;

    const auto written = stateOf(processor);
    EXPECT_LE(written.size() - 9, StateCheck::maxStateBytes);
    EXPECT_NE(StateCheck::trustedXml(written.data(), static_cast<int>(written.size())), nullptr);
}

// A state without a "preset" child leaves the processor's name and folder
// as they are, to be written with it: they count.
TEST(StateBound, ARestoreWithoutAPresetChildCountsTheNameAndFolderKept)
{
    // The child that the processor appends for its kept fields, at the
    // longest the program makes them.
    const auto appended = presetChild(std::string(StateLayout::maxFileNameChars, 'n'),
                                      std::string(StateLayout::maxFileNameChars, 's'));
    const auto base = stateText(true, false, 0);
    const auto atBound = stateText(true, false, StateCheck::maxStateBytes - base.size() - appended.size());

    const struct
    {
        const char* what;
        int nameLength;
        bool restored;
    } cases[] = {
        { "a name no longer than a file's", StateLayout::maxFileNameChars, true },
        { "a name from an earlier restore, one byte longer", StateLayout::maxFileNameChars + 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AfxProcessor processor;
        setFields(processor, juce::String::repeatedString("n", c.nameLength),
                  juce::String::repeatedString("s", StateLayout::maxFileNameChars), 0, 512, 512, false);
        const auto kept = StateLayout::valuesOf(processor);
        EXPECT_TRUE(trusted(atBound));
        EXPECT_EQ(trusted(atBound, kept), c.restored);

        restoreFrom(processor, stateBlock(atBound));
        EXPECT_EQ(plain(processor, "m24"), c.restored ? 100.0f : 50.0f);
        const auto written = stateOf(processor);
        if (c.restored)
        {
            // The restore changed levels: the listener marked the preset.
            const auto written1 = presetChild(std::string(StateLayout::maxFileNameChars, 'n'),
                                              std::string(StateLayout::maxFileNameChars, 's'), "1");
            EXPECT_EQ(textOf(written), atBound.substr(0, atBound.size() - 20) + written1 + "</VornideIdentifier>");
            EXPECT_EQ(written.size() - 9, StateCheck::maxStateBytes);
        }
    }
}

// The largest preset that the reader takes, built to grow as much as JUCE's
// writer makes anything grow (each '"' in a single-quoted attribute becomes
// "&quot;"), picked from a folder and under a file name of the longest
// names, and so of the longest fields: its state fits the bound with room
// to spare, so a load needs no bound of its own.
TEST(StateBound, TheLargestPresetLeavesAStateWithinTheBound)
{
    ScopedTempHome home;
    const auto folder = juce::String::repeatedString("\"", StateLayout::maxFileNameBytes);
    const auto name = juce::String::repeatedString("\"", StateLayout::maxFileNameBytes - 14);
    const auto file = presetFile(home, folder, name);
    ASSERT_EQ(file.getFileName().getNumBytesAsUTF8(), static_cast<size_t>(StateLayout::maxFileNameBytes));
    const std::string open = "<VornideIdentifier note='";
    const std::string close = "'/>";
    // JUCE would write beside it under a longer name, which no folder takes.
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    {
        const auto text = open + std::string(PresetFile::maxBytes - open.size() - close.size(), '"') + close;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.getFullPathName().toRawUTF8(), "wb"), &std::fclose);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out.get()), text.size());
    }
    ASSERT_EQ(file.getSize(), static_cast<juce::int64>(PresetFile::maxBytes));

    std::vector<char> kept;
    {
        AfxProcessor processor;
        auto editor = openEditor(processor);
        // The folder sorts before "Factory": the first of the further folders.
        pick(*editor, 1000000);
        ASSERT_EQ(processor.presetSubdir, folder);
        ASSERT_EQ(processor.presetName, name);
        kept = stateOf(processor);
    }
    const auto bytes = kept.size() - 9;
    EXPECT_GT(bytes, 6 * PresetFile::maxBytes - 200);
    EXPECT_LT(bytes, StateCheck::maxStateBytes);
    const auto xml = StateCheck::trustedXml(kept.data(), static_cast<int>(kept.size()));
    ASSERT_NE(xml, nullptr);
    EXPECT_LT(StateCheck::mostBytesWritten(*xml, {}), StateCheck::maxStateBytes);
    std::cout << "[          ] largest preset's state: " << bytes << " bytes, counted "
              << StateCheck::mostBytesWritten(*xml, {}) << " of " << StateCheck::maxStateBytes << "\n";

    AfxProcessor restarted;
    restoreFrom(restarted, kept);
    EXPECT_EQ(restarted.presetName, name);
    EXPECT_EQ(restarted.presetSubdir, folder);
    EXPECT_EQ(stateOf(restarted), kept);
}

// The counts behind the bound: no value that a parameter can take is
// written longer than counted, and the ids are the processor's.
TEST(StateBound, ValueTextsAndIdsAreAsCounted)
{
    AfxProcessor processor;
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add(dynamic_cast<juce::RangedAudioParameter&>(*p).paramID);
    EXPECT_EQ(ids, StateLayout::parameterIds());

    juce::Random random(4);
    int longest = 0;
    const auto measure = [&](float value) { longest = std::max(longest, juce::var(static_cast<double>(value)).toString().length()); };
    for (int exponent = -149; exponent <= 6; ++exponent)
        for (int i = 0; i < 2000; ++i)
            measure(std::ldexp(1.0f + random.nextFloat(), exponent));
    for (int i = 0; i < 200000; ++i)
        measure(random.nextFloat() * 100.0f);
    EXPECT_EQ(longest, 22);
    EXPECT_LE(longest, StateCheck::maxValueChars);
}
