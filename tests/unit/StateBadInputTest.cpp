// Damaged or foreign state blocks: nothing crashes, nothing is read outside
// the block, and what changes is what JUCE's rules give.

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
// A processor that is not in its first state: every parameter, every field
// and the live tree's extra children differ from a new processor's.
class StateBadInput : public ::testing::Test
{
protected:
    StateBadInput()
    {
        // Parameters and fields are set before the block and the snapshot are taken, so restoring
        // goodBlock gives back exactly `before`, and any restore that falls back to defaults shows
        // up as a difference.
        setEveryParameterOffDefault(processor);
        setFields(processor, "Mine", "User", 0, 600, 450, true);
        goodBlock = stateOf(processor);
        before = Snapshot::of(processor);
    }

    // The whole snapshot is compared, so a change to any one parameter or field fails the check.
    void expectUnchanged() { EXPECT_EQ(Snapshot::of(processor), before); }

    // Every parameter stands inside its range.
    void expectParametersInRange()
    {
        // getValue is the normalised value, so the check is against 0 to 1 whatever the
        // parameter's own range is. A NaN fails both comparisons and is reported as out of range.
        for (const auto* id : parameterIds)
        {
            auto& p = param(processor, id);
            const float v = p.getValue();
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << id << " " << v;
        }
    }

    // This skips the 8-byte header (4 magic bytes and 4 length bytes) and the last byte, the
    // closing zero. goodBlock must hold at least 9 bytes.
    std::string goodText() const { return std::string(goodBlock.begin() + 8, goodBlock.end() - 1); }

    AfxProcessor processor;
    std::vector<char> goodBlock;
    Snapshot before;
};

// This writes the length little-endian into bytes 4 to 7; for example, 0x12345678 becomes 78 56 34
// 12. The block needs at least 8 bytes.
std::vector<char> withLength(std::vector<char> block, juce::uint32 length)
{
    for (int i = 0; i < 4; ++i)
        block[(size_t) 4 + (size_t) i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return block;
}

// The bytes are copied without a closing zero, which lets a case build a text with no terminator.
std::vector<char> raw(const std::string& s)
{
    return std::vector<char>(s.begin(), s.end());
}

// The left side is taken by value and extended, so both operands stay as they were.
std::vector<char> operator+(std::vector<char> a, const std::vector<char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST_F(StateBadInput, BlocksThatAreIgnored)
{
    // The copy lets the lambdas below change a local copy of it for each case.
    const auto valid = goodBlock;
    const auto text = goodText();
    struct Case
    {
        const char* what;
        std::vector<char> bytes;
    };
    // Each case must leave the processor as it was. In the last case the length 20 matches
    // "<VornideIdentifier><" exactly, so the text has neither an end nor a zero. Stored as a
    // signed 32-bit value, 0xffffffff reads as -1 and 0x80000000 as the most negative value.
    const Case cases[] = {
        { "empty", {} },
        { "one byte", { 'V' } },
        { "magic only", raw("VC2!") },
        { "eight bytes: header without text", std::vector<char>(valid.begin(), valid.begin() + 8) },
        { "other magic", [&] { auto b = valid; b[2] = '1'; return b; }() },
        { "magic in the wrong case", [&] { auto b = valid; b[0] = 'v'; b[1] = 'c'; return b; }() },
        { "magic byte-swapped", [&] { auto b = valid; std::swap(b[0], b[3]); std::swap(b[1], b[2]); return b; }() },
        { "length 0", withLength(valid, 0) },
        { "length -1", withLength(valid, 0xffffffffu) },
        { "length most negative", withLength(valid, 0x80000000u) },
        { "text is not XML", stateBlock("hello, world") },
        { "JSON", stateBlock("{\"dry\": 10}") },
        { "only the declaration", stateBlock("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") },
        { "empty text", stateBlock("") },
        { "zero byte first", stateBlock(std::string("\0<VornideIdentifier/>", 21)) },
        { "unclosed root", stateBlock("<VornideIdentifier><PARAM id=\"dry\" value=\"99.0\"/>") },
        { "broken attribute", stateBlock("<VornideIdentifier><PARAM id=\"dry value=\"99.0\"/></VornideIdentifier>") },
        { "text without any zero byte or end",
          raw("VC2!") + std::vector<char> { 20, 0, 0, 0 } + raw("<VornideIdentifier><") },
    };
    // There is no reset between cases: since each should be ignored, every case starts from
    // `before`.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        restoreFrom(processor, c.bytes);
        expectUnchanged();
    }

    // JUCE's parser does not compare a closing tag with its opening tag.
    restoreFrom(processor, stateBlock("<VornideIdentifier><PARAM id=\"dry\" value=\"99.0\"/></Other>"));
    EXPECT_EQ(plain(processor, "dry"), 99.0f);
    // Restoring goodBlock must bring back every value, which shows the good block fully undoes the
    // accepted restore.
    restoreFrom(processor, goodBlock);
    expectUnchanged();

    // The text cut short anywhere, with the length field either as it was
    // (larger than the block) or matching the shortened text.
    for (size_t cut = 0; cut + 1 < text.size(); cut += 7)
    {
        SCOPED_TRACE(cut);
        auto shortened = stateBlock(text.substr(0, cut));
        restoreFrom(processor, shortened);
        // Here the length field claims the full text while only `cut` bytes of it are present.
        restoreFrom(processor, withLength(shortened, static_cast<juce::uint32>(text.size())));
        // The whole block minus its end: no closing zero.
        restoreFrom(processor, std::vector<char>(valid.begin(), valid.begin() + 8 + (long) cut));
        expectUnchanged();
    }
}

TEST_F(StateBadInput, LengthLargerThanTheBlockReadsOnlyTheBlock)
{
    // The text stops at the block's end, so a complete document still restores.
    AfxProcessor source;
    // dry is set twice; the value restored and checked later is 99.
    setPlain(source, "dry", 99.0f);
    setPlain(source, "ramdomBtn", 1.0f);
    setPlain(source, "dry", 99.0f);
    const auto block = stateOf(source);
    // The lengths run from the text plus one byte (block size minus header) through ever larger
    // values, up to the largest positive signed 32-bit value. For a 300-byte text the block is 309
    // bytes, so the lengths are 301, 309, 30900 and 2147483647.
    for (juce::uint32 length : { static_cast<juce::uint32>(block.size() - 8), static_cast<juce::uint32>(block.size()),
                                 static_cast<juce::uint32>(block.size()) * 100u, 0x7fffffffu })
    {
        SCOPED_TRACE(length);
        restoreFrom(processor, withLength(block, length));
        EXPECT_EQ(plain(processor, "dry"), 99.0f);
        // Going back to goodBlock before each length makes every restore start from `before`.
        restoreFrom(processor, goodBlock);
        EXPECT_EQ(Snapshot::of(processor), before);
    }

    // A block that ends in the middle of a multi-byte character, with no
    // closing zero: the decoder must not look past the last byte.
    for (const char* tail : { "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xf0", "\xff" })
    {
        // One body is a complete document and the other stops inside an attribute value, so the
        // tail lands in different parser states.
        for (const std::string& body : { std::string("<VornideIdentifier><PARAM id=\"dry\" value=\"77\"/></VornideIdentifier>"),
                                        std::string("<a b=\"") })
        {
            std::vector<char> bytes = raw("VC2!");
            const std::string text = body + tail;
            // The length field matches the text exactly, and no zero byte follows the text.
            appendLittleEndian32(bytes, static_cast<juce::uint32>(text.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            restoreFrom(processor, bytes);
            restoreFrom(processor, withLength(bytes, 0x7fffffffu));
            // Whether these parse is left open; only the ranges are checked.
            expectParametersInRange();
        }
    }
}

TEST_F(StateBadInput, RandomBytes)
{
    // A fixed seed makes every run draw the same 3000 blocks.
    juce::Random random(20240601);
    for (int seed = 0; seed < 3000; ++seed)
    {
        // Sizes run from 0 to 199 bytes, so empty and short blocks are drawn too.
        const int size = random.nextInt(200);
        std::vector<char> bytes((size_t) size);
        for (auto& b : bytes)
            b = static_cast<char>(random.nextInt(256));
        // Every third one behind the right magic, so the length and text rules run.
        if (seed % 3 == 0 && size >= 4)
            std::memcpy(bytes.data(), "VC2!", 4);
        restoreFrom(processor, bytes);
    }
    // A single check after all 3000 restores: every random block is expected to be ignored.
    expectUnchanged();
}

TEST_F(StateBadInput, DamagedGoodBlocksStayInRange)
{
    // Bytes flipped, dropped or inserted in a real block: some still parse,
    // and then whatever they restore must be a legal state.
    juce::Random random(77);
    for (int round = 0; round < 1500; ++round)
    {
        auto bytes = goodBlock;
        // Each round makes 1 to 4 edits.
        const int edits = 1 + random.nextInt(4);
        for (int e = 0; e < edits; ++e)
        {
            // The position is drawn from the current size, which erasures and insertions change
            // from one edit to the next.
            const auto at = (size_t) random.nextInt(static_cast<int>(bytes.size()));
            switch (random.nextInt(3))
            {
                case 0: bytes[at] = static_cast<char>(random.nextInt(256)); break;
                case 1: bytes.erase(bytes.begin() + (long) at); break;
                default:
                {
                    // The inserts are XML syntax characters, digits, a sign, a point, letters and
                    // a UTF-8 lead byte. Subtracting 1 from the size keeps the literal's closing
                    // zero from being drawn.
                    static const char inserts[] = "<>\"=/ 9-.aZ\xc3";
                    bytes.insert(bytes.begin() + (long) at, inserts[random.nextInt((int) sizeof(inserts) - 1)]);
                    break;
                }
            }
            if (bytes.empty())
                break;
        }
        // The processor is not reset between rounds, so a damaged block that parses is applied on
        // top of the previous round's result.
        restoreFrom(processor, bytes);
        expectParametersInRange();
        // ASSERT stops at the first round that leaves the state tree invalid.
        ASSERT_TRUE(processor.apvts.state.isValid());
    }
    // The processor still writes and reads its own state.
    const auto block = stateOf(processor);
    restoreFrom(processor, block);
    EXPECT_EQ(stateOf(processor), block);
}

TEST_F(StateBadInput, ValidXmlOfUnexpectedShape)
{
    // The expected editor sizes for huge numbers are derived through the same juce::var conversion
    // from text to int, instead of being fixed numbers.
    const auto intOf = [](const char* text) { return static_cast<int>(juce::var(juce::String(text))); };

    struct Case
    {
        const char* what;
        std::string body;
        std::function<void(Snapshot&)> expect;
    };
    const auto keep = [](Snapshot&) {};
    // This yields an edit that sets the named one of the nine parameters to v and marks the preset
    // as changed, since taking a changed level sets presetChanged to 1.
    const auto value = [](const char* id, float v)
    {
        return [id, v](Snapshot& s)
        {
            for (size_t i = 0; i < 9; ++i)
                if (std::string(parameterIds[i]) == id)
                    s.values[i] = v;
            s.presetChanged = 1;
        };
    };
    // Out-of-range values are clamped to the range ends (250 becomes 100, -5 becomes 0). A missing
    // value or a NaN gives the parameter's default, and a choice index goes to a valid entry (7
    // becomes 2, 0.4 becomes 0). The switch cases change the first value directly and keep
    // presetChanged as before.
    const Case cases[] = {
        { "unknown elements", "<foo a=\"1\"/><bar><baz/></bar>", keep },
        { "PARAM without id", "<PARAM value=\"99.0\"/>", keep },
        { "id naming no parameter", "<PARAM id=\"volume\" value=\"99.0\"/>", keep },
        { "id in another case", "<PARAM id=\"DRY\" value=\"99.0\"/>", keep },
        { "PARAM nested below another element", "<group><PARAM id=\"dry\" value=\"99.0\"/></group>", keep },
        { "value that is not a number", "<PARAM id=\"dry\" value=\"loud\"/>", value("dry", 0.0f) },
        { "value missing: the default", "<PARAM id=\"dry\"/>", value("dry", 50.0f) },
        { "value above the range", "<PARAM id=\"dry\" value=\"250.0\"/>", value("dry", 100.0f) },
        { "value below the range", "<PARAM id=\"m24\" value=\"-5\"/>", value("m24", 0.0f) },
        { "huge value", "<PARAM id=\"m12\" value=\"1e300\"/>", value("m12", 100.0f) },
        { "infinite value", "<PARAM id=\"p12\" value=\"inf\"/>", value("p12", 100.0f) },
        { "minus infinity", "<PARAM id=\"p24\" value=\"-inf\"/>", value("p24", 0.0f) },
        { "not-a-number level: its default", "<PARAM id=\"dry\" value=\"nan\"/>", value("dry", 50.0f) },
        { "not-a-number choice: its default", "<PARAM id=\"lpfCombo\" value=\"NaN\"/>", value("lpfCombo", 0.0f) },
        { "negative not-a-number choice: its default", "<PARAM id=\"hpfCombo\" value=\"-nan\"/>", value("hpfCombo", 0.0f) },
        { "not-a-number switch: its default", "<PARAM id=\"bp\" value=\"nan\"/>", [](Snapshot& s) { s.values[0] = 0.0f; } },
        { "choice index beyond the list", "<PARAM id=\"lpfCombo\" value=\"7\"/>", value("lpfCombo", 2.0f) },
        { "choice index negative", "<PARAM id=\"hpfCombo\" value=\"-1\"/>", value("hpfCombo", 0.0f) },
        { "choice index between entries", "<PARAM id=\"hpfCombo\" value=\"0.4\"/>", value("hpfCombo", 0.0f) },
        { "bypass beyond on", "<PARAM id=\"bp\" value=\"3\"/>", keep },
        { "bypass below off", "<PARAM id=\"bp\" value=\"-3\"/>",
          [](Snapshot& s) { s.values[0] = 0.0f; } },
        { "the same parameter twice: the last wins", "<PARAM id=\"dry\" value=\"1.0\"/><PARAM id=\"dry\" value=\"2.0\"/>",
          value("dry", 2.0f) },
        { "huge sizes", "<editor sizeX=\"99999999999\" sizeY=\"4294967296\"/>",
          [&](Snapshot& s)
          {
              s.editorWidth = intOf("99999999999");
              s.editorHeight = intOf("4294967296");
          } },
        { "negative sizeX", "<editor sizeX=\"-640\" sizeY=\"480\"/>",
          [](Snapshot& s)
          {
              s.editorWidth = -640;
              s.editorHeight = 480;
          } },
        { "enormous sizeX in exponent form", "<editor sizeX=\"1e12\"/>",
          [](Snapshot& s)
          {
              // The expectation has sizeX read as its leading digits, 1, and the missing sizeY as
              // 512.
              s.editorWidth = 1;
              s.editorHeight = 512;
          } },
        { "two editor children: the first counts", "<editor sizeX=\"100\" sizeY=\"200\"/><editor sizeX=\"300\" sizeY=\"400\"/>",
          [](Snapshot& s)
          {
              // Only the first editor child is read; the second is ignored.
              s.editorWidth = 100;
              s.editorHeight = 200;
          } },
        { "names taken as they stand", "<preset name=\"\" subdir=\"../..\" changed=\"-7\"/>",
          [](Snapshot& s)
          {
              // The fields are taken verbatim: an empty name, a relative path and a negative
              // changed flag all stand.
              s.presetName = "";
              s.presetSubdir = "../..";
              s.presetChanged = -7;
          } },
        { "escaped and non-ASCII names", "<preset name=\"&lt;&amp;&gt; \xc3\xa9\xe2\x9c\x93\" subdir=\"U\" changed=\"0\"/>",
          [](Snapshot& s)
          {
              // The entities are decoded. fromUTF8 is used because the literal holds raw UTF-8
              // bytes.
              s.presetName = juce::String::fromUTF8("<&> \xc3\xa9\xe2\x9c\x93");
              s.presetSubdir = "U";
              s.presetChanged = 0;
          } },
        { "mono switch with an unknown word", "<monoIn monoInState=\"maybe\"/>", [](Snapshot& s) { s.monoInput = false; } },
        { "text between elements", "some text<PARAM id=\"dry\" value=\"10.0\"/>more", value("dry", 10.0f) },
        { "comment and CDATA", "<!-- note --><![CDATA[<PARAM id=\"dry\" value=\"1\"/>]]>", keep },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        restoreFrom(processor, goodBlock);
        // Restoring goodBlock first gives every case the same starting point, and the test stops
        // if it does not.
        ASSERT_EQ(Snapshot::of(processor), before);

        restoreFrom(processor, stateBlock("<VornideIdentifier>" + c.body + "</VornideIdentifier>"));
        // The expected state is `before` with only this case's edit applied.
        auto expected = before;
        c.expect(expected);
        EXPECT_EQ(Snapshot::of(processor), expected);
        expectParametersInRange();

        // The tree holds one PARAM per parameter again, and the processor
        // can write and restore it.
        int params = 0;
        // Only PARAM children with an id are counted; other children the tree may keep are
        // allowed, hence at least 9.
        for (const auto& child : processor.apvts.state)
            if (child.hasType("PARAM") && child.hasProperty("id"))
                ++params;
        EXPECT_GE(params, 9);
        // Whatever the shape restored, the processor's own output must restore to identical bytes.
        const auto block = stateOf(processor);
        restoreFrom(processor, block);
        EXPECT_EQ(stateOf(processor), block);
    }
}

TEST_F(StateBadInput, DeepNestingAndLongTexts)
{
    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested += "<n>";
    for (int i = 0; i < 300; ++i)
        nested += "</n>";
    restoreFrom(processor, stateBlock("<VornideIdentifier>" + nested + "</VornideIdentifier>"));
    // The nested elements hold no preset child, so the name set in the fixture stays.
    EXPECT_EQ(processor.presetName, "Mine");

    // The 200000-character name is taken whole on this path, with no length limit.
    const std::string longName(200000, 'x');
    restoreFrom(processor, stateBlock("<VornideIdentifier><preset name=\"" + longName + "\"/></VornideIdentifier>"));
    EXPECT_EQ(processor.presetName.length(), 200000);
}
