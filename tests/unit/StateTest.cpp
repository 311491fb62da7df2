// The saved state: the block that getStateInformation writes and what
// setStateInformation takes back from it.

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
// Checks the block that getStateInformation writes and what setStateInformation does with it,
// driving both through the testsupport helpers stateOf, restoreFrom and stateBlock. The block is
// read as a four-byte tag, a four-byte little-endian length, the XML text and one trailing zero
// byte, and textOf and lengthField take it apart along those lines. A new processor's text lists
// the nine PARAM elements in id order, then the preset, editor and monoIn children with their
// first values. Several tests rely on the processor's listener setting presetChanged to 1 when a
// restore changes a level or filter parameter.
const std::string newProcessorXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VornideIdentifier>"
    "<PARAM id=\"bp\" value=\"0.0\"/>"
    "<PARAM id=\"dry\" value=\"50.0\"/>"
    "<PARAM id=\"hpfCombo\" value=\"0.0\"/>"
    "<PARAM id=\"lpfCombo\" value=\"0.0\"/>"
    "<PARAM id=\"m12\" value=\"50.0\"/>"
    "<PARAM id=\"m24\" value=\"50.0\"/>"
    "<PARAM id=\"p12\" value=\"50.0\"/>"
    "<PARAM id=\"p24\" value=\"50.0\"/>"
    "<PARAM id=\"ramdomBtn\" value=\"0.0\"/>"
    "<preset name=\"Default\" subdir=\"Factory\" changed=\"0\"/>"
    "<editor sizeX=\"512\" sizeY=\"512\"/>"
    "<monoIn monoInState=\"0\"/>"
    "</VornideIdentifier>";

// Skips the eight header bytes and drops the trailing zero, so a block of 9 + N bytes gives the N
// characters of XML. The block must hold at least those 9 bytes.
std::string textOf(const std::vector<char>& block)
{
    return std::string(block.begin() + 8, block.end() - 1);
}

// Assembles bytes 4 to 7 with the lowest byte first: bytes 0x10, 0x02, 0x00, 0x00 give 0x0210,
// which is 528. Each byte goes through unsigned char first, so a byte of 0x80 or more is not
// sign-extended into the higher bits.
juce::uint32 lengthField(const std::vector<char>& block)
{
    juce::uint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<juce::uint32>(static_cast<unsigned char>(block[(size_t) 4 + (size_t) i])) << (8 * i);
    return v;
}

// Lists the child types in tree order, duplicates included, so a test can check both which
// children exist and where they sit.
std::vector<juce::String> childTypes(const juce::ValueTree& tree)
{
    std::vector<juce::String> types;
    for (const auto& child : tree)
        types.push_back(child.getType().toString());
    return types;
}

// Every parameter off its default, and every field off its first value.
void changeEverything(AfxProcessor& p)
{
    // bp is not among the five levels the randomizer draws in the restore test further down, so
    // this single setting survives the switch below.
    setPlain(p, "bp", 1.0f);
    setPlain(p, "m24", 12.34f);
    setPlain(p, "m12", 0.0f);
    setPlain(p, "dry", 100.0f);
    setPlain(p, "p12", 66.6f);
    setPlain(p, "p24", 0.01f);
    // Moving the random switch off its default of 0 is what runs the randomizer over the five
    // levels set just above.
    setPlain(p, "ramdomBtn", 1.0f);
    // Set after the randomizer has run, so they stay.
    setPlain(p, "m24", 12.34f);
    setPlain(p, "m12", 0.0f);
    setPlain(p, "dry", 100.0f);
    setPlain(p, "p12", 66.6f);
    setPlain(p, "p24", 0.01f);
    // The filter choices are not among the randomized levels either, so one setting is enough; 2
    // and 1 are both away from their default of 0.
    setPlain(p, "lpfCombo", 2.0f);
    setPlain(p, "hpfCombo", 1.0f);
    // The name holds XML-special characters and a multi-byte UTF-8 sequence, so the round trip
    // also covers escaping and encoding. The other arguments are subdir, changed marker 0, a 768 x
    // 700 editor size and mono input on.
    setFields(p, "Fat <Bass> & \"Sub\" \xc3\xa9", "Factory/Bass", 0, 768, 700, true);
}
} // namespace

TEST(State, NewProcessorWritesTheExactBlock)
{
    AfxProcessor processor;
    juce::MemoryBlock block;
    // The 4000 bytes of 0xaa given beforehand must be replaced, not kept or appended to, so the
    // final size has to equal the text plus 9 exactly.
    block.setSize(4000);
    block.fillWith(0xaa);
    processor.getStateInformation(block);
    const auto bytes = bytesOf(block);

    ASSERT_EQ(bytes.size(), newProcessorXml.size() + 9);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VC2!");
    // The length field counts only the XML text, not the 4 tag bytes, the 4 length bytes or the
    // final zero.
    EXPECT_EQ(lengthField(bytes), bytes.size() - 9);
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(textOf(bytes), newProcessorXml);
}

TEST(State, ExtraChildrenStayInTheLiveTreeOncePerKind)
{
    AfxProcessor processor;
    // Before any block is written, the live tree holds only the nine PARAM children; preset,
    // editor and monoIn appear with the first write.
    EXPECT_EQ(processor.apvts.state.getNumChildren(), 9);

    const auto first = stateOf(processor);
    const auto second = stateOf(processor);
    // A second write must not add another copy of each extra child, so both blocks are equal byte
    // for byte.
    EXPECT_EQ(first, second);

    const std::vector<juce::String> expected { "PARAM", "PARAM", "PARAM", "PARAM", "PARAM", "PARAM",
                                               "PARAM", "PARAM", "PARAM", "preset", "editor", "monoIn" };
    EXPECT_EQ(childTypes(processor.apvts.state), expected);
    // Written with the field types, before any restore turns them into text.
    EXPECT_TRUE(processor.apvts.state.getChildWithName("preset").getProperty("changed").isInt());
    EXPECT_TRUE(processor.apvts.state.getChildWithName("monoIn").getProperty("monoInState").isBool());

    // A change shows in the next block; changing it back gives the first bytes again.
    processor.presetName = "Other";
    // presetName reaches the block through the preset child, so a new name changes the bytes, and
    // setting it back gives the first bytes again without adding children.
    EXPECT_NE(stateOf(processor), first);
    processor.presetName = "Default";
    EXPECT_EQ(stateOf(processor), first);
    EXPECT_EQ(childTypes(processor.apvts.state), expected);
}

TEST(State, ExistingChildrenKeepTheirPlace)
{
    AfxProcessor processor;
    // The restored state names only dry among the parameters and carries a custom child; that
    // child is kept and written back where it stood.
    restoreFrom(processor, stateBlock("<VornideIdentifier><monoIn monoInState=\"1\"/><custom x=\"1\"/>"
                                      "<PARAM id=\"dry\" value=\"20.0\"/></VornideIdentifier>"));
    EXPECT_TRUE(processor.monoInput.load());
    const auto text = textOf(stateOf(processor));

    const auto mono = text.find("<monoIn monoInState=\"1\"/>");
    const auto custom = text.find("<custom x=\"1\"/>");
    const auto dry = text.find("<PARAM id=\"dry\" value=\"20.0\"/>");
    const auto bp = text.find("<PARAM id=\"bp\"");
    const auto preset = text.find("<preset name=");
    const auto editor = text.find("<editor sizeX=");
    for (auto pos : { mono, custom, dry, bp, preset, editor })
        ASSERT_NE(pos, std::string::npos) << text;
    // Restored children first, then the parameters the state lacked, then
    // the children created now.
    EXPECT_LT(mono, custom);
    EXPECT_LT(custom, dry);
    EXPECT_LT(dry, bp);
    EXPECT_LT(bp, preset);
    EXPECT_LT(preset, editor);
    // The monoIn from the restored state is the one that gets written; no second monoIn is added
    // behind it.
    EXPECT_EQ(text.find("<monoIn", mono + 1), std::string::npos);
}

TEST(State, RoundTripRestoresEveryParameterAndField)
{
    AfxProcessor source;
    changeEverything(source);
    const auto expected = Snapshot::of(source);
    const auto block = stateOf(source);

    // A new processor whose random switch already matches, so nothing randomizes.
    AfxProcessor target;
    setPlain(target, "ramdomBtn", 1.0f);
    restoreFrom(target, block);
    EXPECT_EQ(Snapshot::of(target), expected);
    EXPECT_EQ(target.manager.filteredControls.slots[0].param->getValue(), 1.0f);

    // Back into the processor that wrote it, after it changed again.
    setPlain(source, "dry", 3.0f);
    setPlain(source, "lpfCombo", 0.0f);
    setPlain(source, "bp", 0.0f);
    source.presetName = "X";
    source.presetSubdir = "Y";
    source.editorWidth = 1;
    source.editorHeight = 2;
    source.monoInput = false;
    // source has moved parameters and fields away again, so the restore must overwrite every one
    // of them, not merge with what is there.
    restoreFrom(source, block);
    EXPECT_EQ(Snapshot::of(source), expected);

    // And the restored processor writes the same state again.
    EXPECT_EQ(stateOf(target), block);
}

TEST(State, OpenEditorTakesTheStoredSize)
{
    AfxProcessor source;
    source.editorWidth = 400;
    source.editorHeight = 400;
    const auto block = stateOf(source);

    AfxProcessor target;
    // The editor exists before the restore, so the restore has to resize a live editor, not just
    // set fields that a later editor would read.
    std::unique_ptr<juce::AudioProcessorEditor> editor(target.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(target.getActiveEditor(), editor.get());
    editor->setTopLeftPosition(30, 40);

    restoreFrom(target, block);
    EXPECT_EQ(target.editorWidth, 400);
    EXPECT_EQ(target.editorHeight, 400);
    // Only the size changes; the top-left corner set at 30, 40 stays.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(30, 40, 400, 400));
    editor.reset();
}

// A stored size the editor cannot have is brought inside its limits, each
// dimension by itself, as a new editor does; a huge one would otherwise be
// painted at that size (the background is rescaled to it on every paint).
TEST(State, OpenEditorKeepsAStoredSizeInsideItsLimits)
{
    // Each dimension is limited to 341 through 512 on its own: 640 x 480 becomes 512 x 480, -50
    // becomes 341, 100000 becomes 512, and 0 becomes 341.
    const struct
    {
        const char* sizeX;
        const char* sizeY;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "640", "480", { 30, 40, 512, 480 } },
        { "-50", "100000", { 30, 40, 341, 512 } },
        { "100000", "100000", { 30, 40, 512, 512 } },
        { "0", "341", { 30, 40, 341, 341 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.sizeX) + " x " + c.sizeY);
        AfxProcessor target;
        std::unique_ptr<juce::AudioProcessorEditor> editor(target.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->setTopLeftPosition(30, 40);

        restoreFrom(target, stateBlock(std::string("<VornideIdentifier><editor sizeX=\"") + c.sizeX + "\" sizeY=\"" + c.sizeY
                                       + "\"/></VornideIdentifier>"));
        EXPECT_EQ(editor->getBounds(), c.expected);
        // The editor reports the size it took back into the fields.
        EXPECT_EQ(target.editorWidth, c.expected.getWidth());
        EXPECT_EQ(target.editorHeight, c.expected.getHeight());
        editor.reset();
    }
}

TEST(State, RootTagIsComparedIgnoringCase)
{
    struct Case
    {
        const char* root;
        bool restores;
    };
    // Only the full name, in any letter case, restores; a name one letter short or one letter long
    // is rejected like an unrelated one.
    const Case cases[] = { { "VornideIdentifier", true },  { "vornideidentifier", true },
                           { "VORNIDEIDENTIFIER", true },  { "VornideIdentifie", false },
                           { "VornideIdentifierX", false }, { "Other", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.root);
        AfxProcessor processor;
        const std::string root = c.root;
        restoreFrom(processor, stateBlock("<" + root + "><PARAM id=\"dry\" value=\"20.0\"/><PARAM id=\"hpfCombo\" "
                                          "value=\"2.0\"/></" + root + ">"));
        // When the root is rejected, dry and hpfCombo keep their defaults of 50 and 0, and
        // presetChanged stays 0 because no parameter changed.
        EXPECT_EQ(plain(processor, "dry"), c.restores ? 20.0f : 50.0f);
        EXPECT_EQ(plain(processor, "hpfCombo"), c.restores ? 2.0f : 0.0f);
        EXPECT_EQ(processor.presetChanged, c.restores ? 1 : 0);
        // The tree keeps its own type, whatever case the restored tag has.
        EXPECT_EQ(processor.apvts.state.getType().toString(), "VornideIdentifier");
    }
}

TEST(State, ForeignRootStillReadsTheFieldsFromTheCurrentTree)
{
    AfxProcessor processor;
    setFields(processor, "Saved", "User", 0, 700, 600, true);
    stateOf(processor); // puts the fields into the live tree

    setFields(processor, "Later", "Elsewhere", 1, 10, 20, false);
    setPlain(processor, "dry", 5.0f);

    // The foreign root's PARAM and preset children are ignored. The fields still come back from
    // the preset, editor and monoIn children that the earlier write left in the live tree, so the
    // values set by the second setFields call are replaced.
    restoreFrom(processor, stateBlock("<SomethingElse><PARAM id=\"dry\" value=\"90.0\"/><preset name=\"No\"/>"
                                      "</SomethingElse>"));
    EXPECT_EQ(plain(processor, "dry"), 5.0f);
    EXPECT_EQ(processor.presetName, "Saved");
    EXPECT_EQ(processor.presetSubdir, "User");
    EXPECT_EQ(processor.presetChanged, 0);
    EXPECT_EQ(processor.editorWidth, 700);
    EXPECT_EQ(processor.editorHeight, 600);
    EXPECT_TRUE(processor.monoInput.load());

    // A new processor's tree has no such children yet: nothing changes.
    AfxProcessor fresh;
    fresh.presetName = "Kept";
    fresh.editorWidth = 333;
    fresh.monoInput = true;
    const auto before = Snapshot::of(fresh);
    restoreFrom(fresh, stateBlock("<SomethingElse/>"));
    EXPECT_EQ(Snapshot::of(fresh), before);
}

TEST(State, ChangedMarkerRules)
{
    struct Case
    {
        const char* what;
        int markerBefore;
        std::string body;
        int markerAfter;
    };
    // The cases give these rules. The listener sets 1 when a level or filter changes, and a
    // bypass-only change leaves the marker as it was. A preset child without changed sets 2. A
    // stored changed value replaces whatever the listener set and is read as a number, so text
    // with no number gives 0 and 2.9 gives 2.
    const Case cases[] = {
        { "levels change, no preset child: the listener's 1 stays", 0, "<PARAM id=\"m12\" value=\"10.0\"/>", 1 },
        { "a filter changes, no preset child", 2, "<PARAM id=\"lpfCombo\" value=\"1.0\"/>", 1 },
        { "only bypass changes: left as it was", 0, "<PARAM id=\"bp\" value=\"1.0\"/>", 0 },
        { "only bypass changes, marker 2 kept", 2, "<PARAM id=\"bp\" value=\"1.0\"/>", 2 },
        { "nothing changes", 0, "<PARAM id=\"dry\" value=\"50.0\"/>", 0 },
        { "preset without changed gives 2", 0, "<PARAM id=\"dry\" value=\"10.0\"/><preset name=\"A\"/>", 2 },
        { "stored 0 replaces the listener's 1", 1, "<PARAM id=\"dry\" value=\"10.0\"/><preset changed=\"0\"/>", 0 },
        { "stored 1", 0, "<preset changed=\"1\"/>", 1 },
        { "stored text without a number", 1, "<preset changed=\"dirty\"/>", 0 },
        { "stored with a fraction", 0, "<preset changed=\"2.9\"/>", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AfxProcessor processor;
        // The marker is set before the restore, so each case shows whether the restore keeps,
        // overwrites or raises it.
        processor.presetChanged = c.markerBefore;
        restoreFrom(processor, stateBlock("<VornideIdentifier>" + c.body + "</VornideIdentifier>"));
        EXPECT_EQ(processor.presetChanged, c.markerAfter);
    }
}

TEST(State, DifferingRandomSwitchRandomizesTheLevelsDuringRestore)
{
    AfxProcessor processor;
    // JUCE refuses to reseed its shared generator, but a copy of its seed
    // gives the numbers it is about to draw.
    juce::Random expected(juce::Random::getSystemRandom().getSeed());

    // A new processor has ramdomBtn at 0, so the stored 1 differs and the randomizer runs during
    // this restore.
    restoreFrom(processor, stateBlock("<VornideIdentifier>"
                                      "<PARAM id=\"bp\" value=\"0.0\"/><PARAM id=\"dry\" value=\"10.0\"/>"
                                      "<PARAM id=\"m12\" value=\"20.0\"/><PARAM id=\"m24\" value=\"30.0\"/>"
                                      "<PARAM id=\"p12\" value=\"40.0\"/><PARAM id=\"p24\" value=\"60.0\"/>"
                                      "<PARAM id=\"ramdomBtn\" value=\"1.0\"/>"
                                      "<preset name=\"R\" subdir=\"User\" changed=\"0\"/></VornideIdentifier>"));

    // Five draws, first to "dry", last to "p24"; they come after the stored
    // levels, so they are what remains.
    for (const auto* id : { "dry", "m24", "m12", "p12", "p24" })
    {
        auto& p = param(processor, id);
        // The draws are taken in the same order as the processor takes them, and convertFrom0to1
        // turns each one into the plain value that parameter must show.
        const float v = expected.nextFloat();
        EXPECT_EQ(plain(processor, id), p.convertFrom0to1(v)) << id;
    }
    EXPECT_EQ(plain(processor, "ramdomBtn"), 1.0f);
    EXPECT_EQ(plain(processor, "bp"), 0.0f);
    // The stored changed value of 0 is what remains, even though the randomizer moved the levels.
    EXPECT_EQ(processor.presetChanged, 0);

    // The same switch value again: no randomizing, the stored levels win.
    restoreFrom(processor, stateBlock("<VornideIdentifier><PARAM id=\"dry\" value=\"10.0\"/>"
                                      "<PARAM id=\"ramdomBtn\" value=\"1.0\"/></VornideIdentifier>"));
    EXPECT_EQ(plain(processor, "dry"), 10.0f);
}

TEST(State, ParametersTheStateDoesNotNameKeepTheirValues)
{
    AfxProcessor processor;
    setPlain(processor, "ramdomBtn", 1.0f);
    setPlain(processor, "bp", 1.0f);
    setPlain(processor, "dry", 20.0f);
    setPlain(processor, "hpfCombo", 2.0f);
    const auto before = Snapshot::of(processor);
    // The setPlain calls above have already raised presetChanged, so it is cleared here to show
    // that the restore on its own sets it to 1.
    processor.presetChanged = 0;

    restoreFrom(processor, stateBlock("<VornideIdentifier><PARAM id=\"m12\" value=\"10.0\"/></VornideIdentifier>"));
    auto expected = before;
    expected.values[2] = 10.0f; // m12
    expected.presetChanged = 1;
    EXPECT_EQ(Snapshot::of(processor), expected);

    // The elements for the others follow the restored one, in id order.
    const auto text = textOf(stateOf(processor));
    // The restored m12 keeps first place and every other parameter follows in id order; the check
    // against the previous position enforces that sequence.
    const char* order[] = { "\"m12\"", "\"bp\"", "\"dry\"", "\"hpfCombo\"", "\"lpfCombo\"",
                            "\"m24\"", "\"p12\"", "\"p24\"", "\"ramdomBtn\"" };
    size_t last = 0;
    for (const auto* id : order)
    {
        const auto pos = text.find(std::string("<PARAM id=") + id);
        ASSERT_NE(pos, std::string::npos) << id;
        EXPECT_GE(pos, last) << id;
        last = pos;
    }
    // dry is written with its current 20, not its default of 50.
    EXPECT_NE(text.find("<PARAM id=\"dry\" value=\"20.0\"/>"), std::string::npos) << text;
}

TEST(State, MissingAttributesTakeTheirDefaults)
{
    AfxProcessor processor;
    setFields(processor, "A", "B", 0, 1000, 900, true);

    // The children exist but carry no attributes, so each field takes its default, and every
    // default differs from the values setFields put in.
    restoreFrom(processor, stateBlock("<VornideIdentifier><preset/><editor/><monoIn/></VornideIdentifier>"));
    EXPECT_EQ(processor.presetName, "Default");
    EXPECT_EQ(processor.presetSubdir, "Factory");
    EXPECT_EQ(processor.presetChanged, 2);
    EXPECT_EQ(processor.editorWidth, 512);
    EXPECT_EQ(processor.editorHeight, 512);
    EXPECT_FALSE(processor.monoInput.load());
}

TEST(State, MissingChildrenLeaveTheirFieldsAlone)
{
    AfxProcessor processor;
    setFields(processor, "A", "B", 2, 1000, 900, true);

    // Only p24 is named, so the preset, editor and monoIn fields keep what setFields gave them;
    // the marker goes from 2 to 1 only because p24 changed.
    restoreFrom(processor, stateBlock("<VornideIdentifier><PARAM id=\"p24\" value=\"1.0\"/></VornideIdentifier>"));
    EXPECT_EQ(plain(processor, "p24"), 1.0f);
    EXPECT_EQ(processor.presetName, "A");
    EXPECT_EQ(processor.presetSubdir, "B");
    EXPECT_EQ(processor.presetChanged, 1); // from the listener
    EXPECT_EQ(processor.editorWidth, 1000);
    EXPECT_EQ(processor.editorHeight, 900);
    EXPECT_TRUE(processor.monoInput.load());
}

TEST(State, AttributeTextConvertsAsJuceVarDoes)
{
    struct Case
    {
        const char* sizeX;
        int width;
        const char* mono;
        bool monoInput;
    };
    // Widths take the leading integer after optional blanks and a sign and stop at the first other
    // character: 640.9 gives 640, 12px gives 12, and abc, empty and 0x20 give 0. Mono is true for
    // a nonzero number and for true or yes in any case, and false for 0, no, maybe and empty.
    const Case cases[] = {
        { "640", 640, "1", true },        { " 700", 700, "0", false },   { "640.9", 640, "true", true },
        { "abc", 0, " TRUE ", true },      { "-300", -300, "Yes", true }, { "12px", 12, "no", false },
        { "+5", 5, "2", true },            { "", 0, "", false },          { "0x20", 0, "maybe", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sizeX);
        AfxProcessor processor;
        restoreFrom(processor, stateBlock(std::string("<VornideIdentifier><editor sizeX=\"") + c.sizeX + "\" sizeY=\"5\"/>"
                                          "<monoIn monoInState=\"" + c.mono + "\"/></VornideIdentifier>"));
        // No editor is open, so the 341 to 512 limits do not apply, and -300 and a height of 5
        // stay as given.
        EXPECT_EQ(processor.editorWidth, c.width);
        EXPECT_EQ(processor.editorHeight, 5);
        EXPECT_EQ(processor.monoInput.load(), c.monoInput) << c.mono;
    }
}
