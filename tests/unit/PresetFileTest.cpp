// Preset files: the text a save writes, the write that never leaves a
// damaged preset behind, the name rule, and the reader with its refusals.

#include <cerrno>
#include <climits>
#include <functional>
#include <map>
#include <random>
#include <system_error>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DiskEntries.h"
#include "FactoryPresets.h"
#include "FileFaults.h"
#include "FileInPlace.h"
#include "PresetFile.h"
#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "PresetTextSupport.h"
#include "RegularFile.h"
#include "ScopedTempHome.h"
#include "XmlGuard.h"

using namespace testsupport;

namespace
{
using Attributes = std::vector<std::pair<const char*, const char*>>;

// Tests the preset file code in four groups: the text textOf makes from a state, the write that
// puts a text in place of a preset, the extension rule, and the reader with the load built on it.
// The text tests compare textOf against presetText and paramLines built from defaultValues. One of
// them checks the line removal against byRegex on fixed texts and on 4000 random ones. The write
// tests lay out links, folders, FIFOs, modes and size limits under a ScopedTempHome, then compare
// the folder listing, the contents and the modes afterward. The read tests start from a processor
// moved off every default and check that a refused file leaves it unchanged.
juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

// The system's text for an errno value; for example, EACCES gives "Permission denied". It is
// compared with a write's failure message.
juce::String reason(int error) { return std::generic_category().message(error); }

// The file with the bytes and the permission bits.
juce::File fileOfMode(const juce::File& file, const std::string& bytes, mode_t mode)
{
    writeBytes(file, bytes);
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(::chmod(file.getFullPathName().toRawUTF8(), mode), 0);
    return file;
}

// The load as the preset box does it: the file's tree, if the reader takes it,
// replaces the parameter state.
bool loadInto(AfxProcessor& processor, const juce::File& file)
{
    // read gives an empty optional for any file it refuses, and in that case the processor is not
    // touched.
    const auto tree = PresetFile::read(file);
    if (tree)
        processor.replaceParameterState(*tree);
    return tree.has_value();
}

} // namespace

TEST(PresetFileText, NewProcessorsStateIsItsNineParameters)
{
    ScopedTempHome home;
    AfxProcessor processor;
    EXPECT_EQ(PresetFile::textOf(processor.apvts.state), presetText(paramLines(defaultValues)));
}

TEST(PresetFileText, SavedStateKeepsMonoInAndLosesPresetAndEditor)
{
    ScopedTempHome home;
    AfxProcessor processor;
    setPlain(processor, "dry", 12.5f);
    setPlain(processor, "lpfCombo", 2.0f);
    setFields(processor, "Mine", "User", 1, 400, 400, true);
    (void) stateOf(processor);

    // In the order the parameters are written, index 1 holds dry and index 3 holds lpfCombo; 12.5
    // and 2.0 are the texts the state writes for them.
    auto values = defaultValues;
    values[1] = "12.5";
    values[3] = "2.0";
    // setFields gave the preset and editor fields values, yet the text keeps only the monoIn
    // child: the other lines were removed.
    EXPECT_EQ(PresetFile::textOf(processor.apvts.state),
              presetText(paramLines(values) + "  <monoIn monoInState=\"1\"/>\r\n"));
}

// The "preset" element wraps its attributes once a line holds more than 60
// bytes of them; only its first line goes, a continuation line stays.
TEST(PresetFileText, LongPresetNamesLeaveTheirContinuationLine)
{
    // Continuation lines are indented by 10 spaces. For User, a 38-byte name keeps the attributes
    // on one line, 39 moves changed to a continuation line, and 53 moves subdir there as well.
    // Factory is three bytes longer than User, so its thresholds are 35 and 36.
    const std::string continuationIndent(10, ' ');
    const struct
    {
        const char* subdir;
        std::string name;
        std::string left;
    } cases[] = {
        { "User", std::string(38, 'n'), "" },
        { "User", std::string(39, 'n'), continuationIndent + "changed=\"0\"/>\r\n" },
        { "User", "Fat & Low " + std::string(25, 'n'), continuationIndent + "changed=\"0\"/>\r\n" },
        { "User", std::string(52, 'n'), continuationIndent + "changed=\"0\"/>\r\n" },
        { "User", std::string(53, 'n'), continuationIndent + "subdir=\"User\" changed=\"0\"/>\r\n" },
        { "Factory", std::string(35, 'n'), "" },
        { "Factory", std::string(36, 'n'), continuationIndent + "changed=\"0\"/>\r\n" },
    };

    ScopedTempHome home;
    for (const auto& c : cases)
    {
        AfxProcessor processor;
        // A fresh processor for each case, so the texts differ only in name and subdir. "Fat & Low
        // " plus 25 n's is 35 bytes, but its & is written as &amp;, four bytes more, which reaches
        // the 39 at which changed wraps.
        setFields(processor, juce::String::fromUTF8(c.name.c_str()), c.subdir, 0, 512, 512, false);
        (void) stateOf(processor);
        EXPECT_EQ(PresetFile::textOf(processor.apvts.state),
                  presetText(paramLines(defaultValues) + c.left + "  <monoIn monoInState=\"0\"/>\r\n"))
            << c.name.size() << " bytes in " << c.subdir;
    }
}

TEST(PresetFileText, FileWithAContinuationLineLoadsWithoutIt)
{
    ScopedTempHome home;
    AfxProcessor writer;
    setPlain(writer, "m12", 33.0f);
    setFields(writer, juce::String(std::string(45, 'n')), "User", 0, 512, 512, true);
    (void) stateOf(writer);
    const auto file = home.folder.getChildFile("Long.VornidePreset");
    const auto text = PresetFile::textOf(writer.apvts.state);
    // A 45-byte name is long enough to push changed onto a continuation line, so the file really
    // holds one.
    ASSERT_NE(text.find("\r\n          changed=\"0\"/>\r\n"), std::string::npos);
    ASSERT_TRUE(PresetFile::write(file, text).wasOk());

    AfxProcessor reader;
    ASSERT_TRUE(loadInto(reader, file));
    EXPECT_EQ(plain(reader, "m12"), 33.0f);
    auto values = defaultValues;
    values[4] = "33.0";
    // values[4] is m12; monoIn is 1 because setFields was given true for the writer.
    EXPECT_EQ(PresetFile::textOf(reader.apvts.state), presetText(paramLines(values) + "  <monoIn monoInState=\"1\"/>\r\n"));
}

// An element of a tag whose line the writer removes, with children: only
// its first line would go, leaving its children and its end tag, and the
// file would no longer be one document. It is left out whole; one without
// children loses its line (and keeps a continuation line) as before.
TEST(PresetFileText, ElementsThatTheLineRemovalsWouldCutOpenAreLeftOutWhole)
{
    const std::string group = "  <group>\r\n    <kept/>\r\n  </group>\r\n";
    const struct
    {
        const char* what;
        std::string children;
        std::string left;
    } cases[] = {
        { "a preset element with a child", "<preset a=\"1\"><keep/></preset>", "" },
        { "nested tags that begin with the words", "<settings><editorX b=\"2\"><c/></editorX></settings>", "" },
        { "a deeper one, beside an element that stays", "<group><presetY><x/></presetY><kept/></group>", group },
        { "a deeper one without children", "<group><editorZ c=\"3\"/><kept/></group>", group },
        { "a tag that only ends in a word", "<myPreset><x/></myPreset>", "  <myPreset>\r\n    <x/>\r\n  </myPreset>\r\n" },
        { "a tag in other letters' case", "<Preset><x/></Preset>", "  <Preset>\r\n    <x/>\r\n  </Preset>\r\n" },
        { "a wrapped one without children",
          "<presetLong name=\"" + std::string(60, 'n') + "\" subdir=\"User\"/>",
          std::string(14, ' ') + "subdir=\"User\"/>\r\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case is wrapped in the state's root together with one PARAM, so the expected text
        // is that PARAM plus whatever the case leaves.
        const auto xml = juce::parseXML("<VornideIdentifier>" + c.children + "<PARAM id=\"dry\" value=\"10.0\"/></VornideIdentifier>");
        ASSERT_NE(xml, nullptr);
        const auto state = juce::ValueTree::fromXml(*xml);
        const auto before = state.toXmlString();

        const auto text = PresetFile::textOf(state);
        // Example: in the case of a deeper one beside an element that stays, presetY goes with its
        // child while group and kept stay, which gives the three lines of group.
        EXPECT_EQ(text, presetText(c.left + "  <PARAM id=\"dry\" value=\"10.0\"/>\r\n"));
        EXPECT_TRUE(XmlGuard::holdsOneReadableDocument(text));
        // The state itself keeps them.
        EXPECT_EQ(state.toXmlString(), before);
    }
}

// Every factory preset, loaded and written back (after the state writer
// added its children), gives its packed text byte for byte.
TEST(PresetFileText, EveryFactoryPresetIsWrittenBackByteForByte)
{
    ScopedTempHome home;
    for (const auto& p : factoryPresets)
    {
        SCOPED_TRACE(p.entryName());
        AfxProcessor processor;
        // monoInput is set from the list before the load, because a load does not apply the file's
        // monoIn and the text written back must match it.
        processor.monoInput = p.monoInState != nullptr && std::string(p.monoInState) == "1";
        ASSERT_TRUE(loadInto(processor, home.presetRoot().getChildFile(p.entryName())));
        (void) stateOf(processor);
        // "Default" names no parameter: the state names each with its value.
        const auto expected = p.monoInState != nullptr
                                  ? p.text()
                                  : presetText(paramLines(defaultValues) + "  <monoIn monoInState=\"0\"/>\r\n");
        EXPECT_EQ(PresetFile::textOf(processor.apvts.state), expected);
    }
}

TEST(PresetFileText, LineRemovalsMatchTheRegularExpressionsByteForByte)
{
    std::vector<std::string> texts = {
        "",
        "<editor\r\n",
        "<editor",
        "a<editor b\r\nc<preset d\r\n<settings\r\nkeep\r\n",
        "  <presetX name=\"a\"/>\r\n  <PARAM/>\r\n",
        "lone\r<editor\r\n",
        "lone\n<editor\r\n",
        "<editor\r\r\n",
        "<editor\n\r\n",
        "\r\n\r\n<editor\r\n\r\n",
        "x<edito\r\nr\r\n",
        "<preset<editor<settings\r\n<preset\r\n<preset\r\n",
    };
    // And short texts made of the pieces that matter, many of them.
    std::mt19937 generator(20240101);
    // Pieces that meet at the edges the line removal cares about: a lone CR or LF, a CRLF, the
    // three tag starts, a prefix of one of them, and filler.
    const char* const pieces[] = { "\r", "\n", "\r\n", "<editor", "<preset", "<settings", "<edit", "x", " " };
    // From 0 to 12 pieces per text, so each text is short and the 4000 of them cover many
    // joinings.
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1), length(0, 12);
    for (int i = 0; i < 4000; ++i)
    {
        std::string text;
        for (size_t n = length(generator); n > 0; --n)
            text += pieces[piece(generator)];
        texts.push_back(text);
    }

    for (const auto& text : texts)
        EXPECT_EQ(PresetFile::withoutEditorPresetAndSettingsLines(text), byRegex(text)) << "text: " << ::testing::PrintToString(text);
}

// A regular expression took minutes for such a line, or overflowed the stack.
TEST(PresetFileText, VeryLongLinesAreRemovedOrKeptWhole)
{
    const std::string longValue(400000, 'v');
    const std::string text = "  <preset name=\"" + longValue + "\"/>\r\n  <other a=\"" + longValue + "\"/>\r\n";
    // Of two 400000-byte lines, the one starting with "<preset" goes whole and the other stays
    // whole.
    EXPECT_EQ(PresetFile::withoutEditorPresetAndSettingsLines(text), "  <other a=\"" + longValue + "\"/>\r\n");
}

TEST(PresetFileName, ExtensionIsAddedUnlessTheNameEndsInIt)
{
    // A name ending in the extension with exactly that case keeps it as chosen, and so does a
    // doubled extension. The lower-case form and .txt get the extension added.
    const juce::File folder("/presets/User");
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = {
        { "Mine", "Mine.VornidePreset" },
        { "Mine.VornidePreset", "Mine.VornidePreset" },
        { "Mine.vornidepreset", "Mine.vornidepreset.VornidePreset" },
        { "Mine.txt", "Mine.txt.VornidePreset" },
        { "Two.VornidePreset.VornidePreset", "Two.VornidePreset.VornidePreset" },
        { "Gentle  2Up 2Sub", "Gentle  2Up 2Sub.VornidePreset" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetFile::withPresetExtension(folder.getChildFile(c.chosen)), folder.getChildFile(c.written)) << c.chosen;
}

TEST(PresetFileWrite, WritesTheTextExactlyAndLeavesNothingElse)
{
    ScopedTempHome home;
    const auto folder = home.folder.getChildFile("User");
    const auto target = folder.getChildFile("Mine.VornidePreset");
    const std::string first = presetText(paramLines(defaultValues));
    const std::string second = presetText("  <monoIn monoInState=\"1\"/>\r\n");

    // The three texts go in turn over the same target, the last one empty, so each write replaces
    // the one before it.
    for (const auto& text : { first, second, std::string() })
    {
        // This succeeds again on later passes because JUCE returns true for a folder that already
        // exists.
        ASSERT_TRUE(folder.createDirectory());
        const auto result = PresetFile::write(target, text);
        EXPECT_TRUE(result.wasOk()) << result.failure;
        EXPECT_EQ(result.file, target);
        EXPECT_EQ(contentOf(target), text);
        // Nothing lies beside the preset, so no temporary file is left by any of the writes.
        EXPECT_EQ(namesIn(folder), juce::StringArray { "Mine.VornidePreset" });
    }
}

// What is under a name, without opening anything that could block: a
// regular file's bytes, or what else it is.
std::string whatIsAt(const juce::File& file)
{
    // Reads at most 1 << 20 bytes.
    const auto contents = RegularFile::read(file, 1 << 20);
    if (contents.status != RegularFile::Status::ok)
        return ("<" + RegularFile::describe(contents.status, contents.error) + ">").toStdString();
    return std::string(static_cast<const char*>(contents.bytes.getData()), contents.bytes.getSize());
}

// A write that fails says which file and why, and leaves the folder as it was:
// an older preset of that name keeps its content and mode, no temporary file
// remains.
TEST(PresetFileWrite, FailureLeavesTheTargetAsItWasAndSaysWhy)
{
    const std::string old = presetText(paramLines(defaultValues));
    const std::string text = presetText(paramLines(defaultValues) + "  <monoIn monoInState=\"1\"/>\r\n");
    // An old preset, of the given mode, under the name the write aims at.
    const auto existing = [&](const juce::File& folder, mode_t mode)
    { return fileOfMode(folder.getChildFile("Mine.VornidePreset"), old, mode); };

    const struct
    {
        const char* what;
        std::function<juce::File(const juce::File& folder)> prepare;
        bool obeyPermissions;
        // The process's file size limit during the write. With 100 bytes only part of the text
        // reaches the disk, and the write fails with EFBIG.
        rlim_t fileSizeLimit;
        juce::String reason;
    } cases[] = {
        { "the disk takes only part of the text, over an existing preset",
          [&](const juce::File& folder) { return existing(folder, 0644); }, false, 100, reason(EFBIG) },
        { "the target is a folder",
          [](const juce::File& folder)
          {
              EXPECT_TRUE(folder.getChildFile("Dir.VornidePreset/inside").createDirectory());
              return folder.getChildFile("Dir.VornidePreset");
          },
          false, RLIM_INFINITY, reason(EISDIR) },
        { "the folder does not exist", [](const juce::File& folder) { return folder.getChildFile("Gone/New.VornidePreset"); },
          false, RLIM_INFINITY, reason(ENOENT) },
        { "the target is a FIFO", [](const juce::File& folder) { return makeFifo(folder.getChildFile("Fifo.VornidePreset")); },
          false, RLIM_INFINITY, "it is not a regular file" },
        { "the target links to a device", [](const juce::File& folder) { return makeLink(folder.getChildFile("Zero.VornidePreset"), "/dev/zero"); },
          false, RLIM_INFINITY, "it is not a regular file" },
        // A name ending in "/" names a folder: a file is never made or
        // replaced under it.
        { "a link to a preset, its text ending in /",
          [&](const juce::File& folder)
          {
              (void) existing(folder.getSiblingFile("Elsewhere"), 0644);
              // A relative link whose text ends in "/", so the system takes its target as a folder
              // even though a file is there.
              return makeLink(folder.getChildFile("Slash.VornidePreset"), "../Elsewhere/Mine.VornidePreset/");
          },
          false, RLIM_INFINITY, reason(EISDIR) },
        { "a link to nothing, its text ending in /",
          [](const juce::File& folder) { return makeLink(folder.getChildFile("Slash.VornidePreset"), "New.VornidePreset/"); },
          false, RLIM_INFINITY, reason(EISDIR) },
        { "a link that leads to itself",
          [](const juce::File& folder) { return makeLink(folder.getChildFile("Loop.VornidePreset"), "Loop.VornidePreset"); },
          false, RLIM_INFINITY, reason(ELOOP) },
        // Last: where permissions cannot be put in force, the test stops here.
        { "read-only folder, over an existing preset",
          [&](const juce::File& folder)
          {
              const auto file = existing(folder, 0644);
              // The folder becomes read-only while the old preset stays writable, so only the
              // folder's mode refuses the write.
              EXPECT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);
              return file;
          },
          true, RLIM_INFINITY, reason(EACCES) },
        { "read-only folder, a new preset",
          [](const juce::File& folder)
          {
              EXPECT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);
              return folder.getChildFile("New.VornidePreset");
          },
          true, RLIM_INFINITY, reason(EACCES) },
        // The folder is writable: only the preset's own mode protects it.
        { "a read-only preset", [&](const juce::File& folder) { return existing(folder, 0444); }, true, RLIM_INFINITY,
          reason(EACCES) },
        { "a link to a read-only preset",
          [&](const juce::File& folder)
          {
              const auto real = existing(folder.getSiblingFile("Elsewhere"), 0444);
              return makeLink(folder.getChildFile("Link.VornidePreset"), real.getFullPathName());
          },
          true, RLIM_INFINITY, reason(EACCES) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        const auto folder = home.folder.getChildFile("User");
        ASSERT_TRUE(folder.createDirectory());
        const auto target = c.prepare(folder);
        const auto namesBefore = namesIn(folder);
        const auto contentBefore = whatIsAt(target);
        // The mode of what the name finally leads to, so for a link its target is checked rather
        // than the link itself.
        const auto modeBefore = modeOf(target.getLinkedTarget());

        PresetFile::WriteResult result;
        // The permission cases run with permissions obeyed; the others run under the case's file
        // size limit.
        if (c.obeyPermissions)
        {
            ScopedPermissionsObeyed obeyed;
            if (! obeyed.active())
                GTEST_SKIP() << "file permissions cannot be put in force here";
            result = PresetFile::write(target, text);
        }
        else
        {
            ScopedFileSizeLimit limit(c.fileSizeLimit);
            result = PresetFile::write(target, text);
        }
        // Undoes the read-only cases' chmod, for every case, so the folder is writable again
        // before the checks.
        ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);

        EXPECT_FALSE(result.wasOk());
        EXPECT_EQ(result.file, target);
        // The failure holds only the reason; the file is reported separately in result.file.
        EXPECT_EQ(result.failure, c.reason);
        EXPECT_EQ(namesIn(folder), namesBefore);
        EXPECT_EQ(whatIsAt(target), contentBefore);
        EXPECT_EQ(modeOf(target.getLinkedTarget()), modeBefore);
    }
}

// Replacing a preset keeps what the musician gave it: its permission bits,
// and its being a link to a file kept elsewhere.
TEST(PresetFileWrite, ReplacingKeepsTheModeAndTheLink)
{
    const std::string text = presetText(paramLines(defaultValues));
    const struct
    {
        const char* what;
        // Makes what the preset's name leads to; returns the file that is to
        // get the text.
        std::function<juce::File(const juce::File& preset, const juce::File& elsewhere)> prepare;
        int mode;
    } cases[] = {
        { "a preset of mode 640",
          [](const juce::File& preset, const juce::File&) { return fileOfMode(preset, "old", 0640); }, 0640 },
        { "a link to a preset of mode 600 elsewhere",
          [](const juce::File& preset, const juce::File& elsewhere)
          {
              const auto real = fileOfMode(elsewhere.getChildFile("Real.VornidePreset"), "old", 0600);
              makeLink(preset, real.getFullPathName());
              return real;
          },
          0600 },
        { "a relative link to a relative link",
          [](const juce::File& preset, const juce::File& elsewhere)
          {
              const auto real = fileOfMode(elsewhere.getChildFile("Real.VornidePreset"), "old", 0664);
              makeLink(elsewhere.getChildFile("Middle.VornidePreset"), "Real.VornidePreset");
              makeLink(preset, "../Elsewhere/Middle.VornidePreset");
              return real;
          },
          0664 },
        { "a link whose file is gone: it is made where the link leads",
          [](const juce::File& preset, const juce::File& elsewhere)
          {
              // Only the folder exists, so the write must make Real.VornidePreset where the link
              // points.
              EXPECT_TRUE(elsewhere.createDirectory());
              makeLink(preset, elsewhere.getChildFile("Real.VornidePreset").getFullPathName());
              return elsewhere.getChildFile("Real.VornidePreset");
          },
          0644 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        const auto preset = home.folder.getChildFile("User/Mine.VornidePreset");
        ASSERT_TRUE(preset.getParentDirectory().createDirectory());
        const auto elsewhere = home.folder.getChildFile("Elsewhere");
        const auto real = c.prepare(preset, elsewhere);
        // Fixes the umask at 022, so a newly made file gets a known mode; the last case expects
        // 0644.
        const auto umask = ::umask(022);

        const auto result = PresetFile::write(preset, text);
        ::umask(umask);

        EXPECT_TRUE(result.wasOk()) << result.failure;
        EXPECT_EQ(result.file, preset);
        EXPECT_EQ(contentOf(real), text);
        EXPECT_EQ(modeOf(real), c.mode);
        // The preset's name is a link exactly when the text went to another file.
        EXPECT_EQ(preset.isSymbolicLink(), real != preset);
        EXPECT_EQ(namesIn(preset.getParentDirectory()), juce::StringArray { "Mine.VornidePreset" });
        if (elsewhere.isDirectory())
        {
            // No temporary file from the write stays behind where the real file lives.
            EXPECT_FALSE(namesIn(elsewhere).joinIntoString(" ").contains(".tmp"));
        }
    }
}

// A link's text is read against the real folder the link lies in, at each
// link of a chain, as the system reads it: where a folder on the way is a
// link, ".." leads elsewhere than a lexical reading says. The file the system
// opens gets the text, every link stays as it was, and nothing else is
// written: not even a file where the lexical reading leads.
TEST(PresetFileWrite, ALinkIsReadAgainstTheRealFolderItLiesIn)
{
    const std::string text = presetText(paramLines(defaultValues));
    const struct
    {
        const char* what;
        std::function<void(const juce::File& home)> lay;
        // Below HOME: the preset written, and the file that gets the text.
        const char* preset;
        const char* real;
    } cases[] = {
        { "User a link to a folder elsewhere, the preset a link up out of it",
          [](const juce::File& home)
          {
              // Root/User links to Real/User. The preset's text "../shared" is read from Real/User
              // and leads to Real/shared. A lexical reading from Root/User would lead to
              // Root/shared, whose decoy must stay unchanged.
              ASSERT_TRUE(home.getChildFile("Real/User").createDirectory());
              makeLink(home.getChildFile("Root/User"), home.getChildFile("Real/User").getFullPathName());
              writeBytes(home.getChildFile("Real/shared/Mine.VornidePreset"), "old");
              makeLink(home.getChildFile("Real/User/Mine.VornidePreset"), "../shared/Mine.VornidePreset");
              writeBytes(home.getChildFile("Root/shared/Mine.VornidePreset"), "the text's lexical reading");
          },
          "Root/User/Mine.VornidePreset", "Real/shared/Mine.VornidePreset" },
        { "a chain of relative links climbing out of linked folders",
          [](const juce::File& home)
          {
              ASSERT_TRUE(home.getChildFile("Real/A/B").createDirectory());
              ASSERT_TRUE(home.getChildFile("Real/X/Y").createDirectory());
              makeLink(home.getChildFile("Root/Presets"), home.getChildFile("Real/A/B").getFullPathName());
              makeLink(home.getChildFile("Real/C"), "X/Y");
              makeLink(home.getChildFile("Real/A/B/Mine.VornidePreset"), "../../C/Middle.VornidePreset");
              makeLink(home.getChildFile("Real/X/Y/Middle.VornidePreset"), "../D/Last.VornidePreset");
              writeBytes(home.getChildFile("Real/X/D/Last.VornidePreset"), "old");
              writeBytes(home.getChildFile("C/Middle.VornidePreset"), "the first text's lexical reading");
              writeBytes(home.getChildFile("Real/D/Last.VornidePreset"), "the second text's lexical reading");
          },
          "Root/Presets/Mine.VornidePreset", "Real/X/D/Last.VornidePreset" },
        { "an absolute link through a linked folder and up",
          [](const juce::File& home)
          {
              ASSERT_TRUE(home.getChildFile("Real/A/B").createDirectory());
              makeLink(home.getChildFile("Deep"), home.getChildFile("Real/A/B").getFullPathName());
              writeBytes(home.getChildFile("Real/A/shared/Mine.VornidePreset"), "old");
              makeLink(home.getChildFile("Root/User/Mine.VornidePreset"),
                       home.getFullPathName() + "/Deep/../shared/Mine.VornidePreset");
              writeBytes(home.getChildFile("shared/Mine.VornidePreset"), "the text's lexical reading");
          },
          "Root/User/Mine.VornidePreset", "Real/A/shared/Mine.VornidePreset" },
        { "a link to no file yet, out of a linked folder: made where the system makes it",
          [](const juce::File& home)
          {
              ASSERT_TRUE(home.getChildFile("Real/User").createDirectory());
              ASSERT_TRUE(home.getChildFile("Real/shared").createDirectory());
              ASSERT_TRUE(home.getChildFile("Root/shared").createDirectory());
              makeLink(home.getChildFile("Root/User"), home.getChildFile("Real/User").getFullPathName());
              makeLink(home.getChildFile("Real/User/New.VornidePreset"), "../shared/New.VornidePreset");
          },
          "Root/User/New.VornidePreset", "Real/shared/New.VornidePreset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        c.lay(home.folder);
        // Every entry below home as it was before, with only the real file's content replaced by
        // the text, is what must be there after the write.
        auto expected = entriesBelow(home.folder);
        expected[c.real] = text;

        const auto result = PresetFile::write(home.folder.getChildFile(c.preset), text);

        EXPECT_TRUE(result.wasOk()) << result.failure;
        EXPECT_EQ(entriesBelow(home.folder), expected);
        // The system's own reading of the preset agrees.
        char real[PATH_MAX];
        // realpath resolves each link the way the system does; it must land on the same file the
        // write filled.
        ASSERT_NE(::realpath(home.folder.getChildFile(c.preset).getFullPathName().toRawUTF8(), real), nullptr);
        EXPECT_EQ(juce::File(real), home.folder.getChildFile(c.real));
    }
}

// The writer never writes a file that the reader would refuse.
TEST(PresetFileWrite, ATextAboveTheReadersBoundIsNotWritten)
{
    ScopedTempHome home;
    const auto target = home.folder.getChildFile("Mine.VornidePreset");
    writeBytes(target, "old");

    // One byte over maxBytes is refused before anything is touched, so the old content stays.
    const auto tooLarge = padded(presetText(""), PresetFile::maxBytes + 1);
    const auto refused = PresetFile::write(target, tooLarge);
    EXPECT_FALSE(refused.wasOk());
    EXPECT_EQ(refused.failure, "the preset would hold 65537 bytes, more than the 65536 that a preset file may hold");
    EXPECT_EQ(contentOf(target), "old");

    // A text of exactly maxBytes is written and then read back, so the writer and the reader share
    // the same bound.
    const auto largest = padded(presetText(""), PresetFile::maxBytes);
    const auto written = PresetFile::write(target, largest);
    EXPECT_TRUE(written.wasOk()) << written.failure;
    EXPECT_EQ(contentOf(target), largest);
    EXPECT_TRUE(PresetFile::read(target).has_value());
}

// A write that its checks refuse changes nothing, not even an old leftover
// of an earlier save beside the target; once past them, the leftovers go,
// also when the write itself then fails.
TEST(PresetFileWrite, LeftoversGoOnlyOnceTheChecksPassed)
{
    const std::string text = presetText(paramLines(defaultValues));
    // A name that no file holds yet, inside the folder under test.
    const auto newPreset = [](const juce::File& folder) { return folder.getChildFile("New.VornidePreset"); };
    const struct
    {
        const char* what;
        std::function<juce::File(const juce::File& folder)> target;
        std::string text;
        rlim_t fileSizeLimit;
        bool obeyPermissions;
        bool written;
        bool leftoversGo;
    } cases[] = {
        { "a text above the reader's bound", newPreset, padded(text, PresetFile::maxBytes + 1), RLIM_INFINITY, false, false, false },
        { "a folder as the target",
          [](const juce::File& folder)
          {
              EXPECT_TRUE(folder.getChildFile("Dir.VornidePreset").createDirectory());
              return folder.getChildFile("Dir.VornidePreset");
          },
          text, RLIM_INFINITY, false, false, false },
        { "a FIFO as the target", [](const juce::File& folder) { return makeFifo(folder.getChildFile("Fifo.VornidePreset")); },
          text, RLIM_INFINITY, false, false, false },
        { "a link that leads to itself",
          [](const juce::File& folder) { return makeLink(folder.getChildFile("Loop.VornidePreset"), "Loop.VornidePreset"); },
          text, RLIM_INFINITY, false, false, false },
        { "a full disk", newPreset, text, 100, false, false, true },
        { "a new preset", newPreset, text, RLIM_INFINITY, false, true, true },
        // Last: where permissions cannot be put in force, the test stops here.
        { "a read-only preset",
          [&](const juce::File& folder) { return fileOfMode(folder.getChildFile("Kept.VornidePreset"), text, 0444); },
          text, RLIM_INFINITY, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        const auto folder = home.folder.getChildFile("User");
        // A leftover like an earlier save's temporary file, aged 60 s past leftoverAge so that it
        // counts as old.
        const auto leftover = folder.getChildFile(".vornide-00000000000000ab.tmp");
        writeBytes(leftover, "left by a save cut short");
        setModifiedFromNow(leftover, -(FileInPlace::leftoverAge.count() + 60));
        const auto target = c.target(folder);

        PresetFile::WriteResult result;
        {
            ScopedPermissionsObeyed obeyed;
            // Permissions are obeyed in every case; only a case that needs them is skipped when
            // they cannot be enforced, and that case is last.
            if (c.obeyPermissions && ! obeyed.active())
                GTEST_SKIP() << "file permissions cannot be put in force here";
            ScopedFileSizeLimit limit(c.fileSizeLimit);
            result = PresetFile::write(target, c.text);
        }

        EXPECT_EQ(result.wasOk(), c.written) << result.failure;
        // The leftover goes exactly when the write got past its checks, whether or not it then
        // succeeded. For example, the full disk fails to write yet still removes it.
        EXPECT_EQ(leftover.existsAsFile(), ! c.leftoversGo);
    }
}

namespace
{
// A processor whose parameters, fields and state all differ from a new one's.
class PresetFileRead : public ::testing::Test
{
protected:
    // Moves every parameter and field off its default and writes the state, so any change a
    // refused load made would show.
    PresetFileRead()
    {
        setEveryParameterOffDefault(processor);
        setFields(processor, "Mine", "User", 0, 600, 450, false);
        (void) stateOf(processor);
    }

    juce::File fileWith(const std::string& bytes)
    {
        // Always the same name, so each call overwrites the file from the call before.
        const auto file = home.folder.getChildFile("Test.VornidePreset");
        writeBytes(file, bytes);
        return file;
    }

    ScopedTempHome home;
    AfxProcessor processor;
};

std::string treeText(const juce::ValueTree& tree) { return tree.toXmlString().toStdString(); }
} // namespace

TEST_F(PresetFileRead, RefusedFilesChangeNothing)
{
    const std::string good = presetText("  <PARAM id=\"dry\" value=\"10.0\"/>\r\n");
    const struct
    {
        const char* what;
        std::function<juce::File(const juce::File& folder)> make;
        bool unreadable;
    } cases[] = {
        { "missing", [](const juce::File& folder) { return folder.getChildFile("Gone.VornidePreset"); }, false },
        { "a folder",
          [](const juce::File& folder)
          {
              EXPECT_TRUE(folder.getChildFile("Dir.VornidePreset").createDirectory());
              return folder.getChildFile("Dir.VornidePreset");
          },
          false },
        { "empty", [&](const juce::File&) { return fileWith(""); }, false },
        { "blanks only", [&](const juce::File&) { return fileWith(" \r\n\t\r\n"); }, false },
        { "not XML", [&](const juce::File&) { return fileWith("dry = 10\r\n"); }, false },
        { "a declaration only", [&](const juce::File&) { return fileWith(presetDeclaration); }, false },
        { "two roots", [&](const juce::File&) { return fileWith(good + "<VornideIdentifier/>\r\n"); }, false },
        { "text after the root", [&](const juce::File&) { return fileWith(good + "junk\r\n"); }, false },
        { "an end tag after the root", [&](const juce::File&) { return fileWith(good + "</VornideIdentifier>\r\n"); }, false },
        { "an unclosed comment after the root", [&](const juce::File&) { return fileWith(good + "<!-- \r\n"); }, false },
        { "text before the root", [&](const juce::File&) { return fileWith("x" + good); }, false },
        { "cut short", [&](const juce::File&) { return fileWith(good.substr(0, good.size() - 12)); }, false },
        { "an unclosed attribute value",
          [&](const juce::File&) { return fileWith(presetDeclaration + "<VornideIdentifier><PARAM id=\"dry value=\"10.0\"/></VornideIdentifier>"); }, false },
        { "an overlong UTF-8 form", [&](const juce::File&) { return fileWith(presetText("  <x a=\"\xC0\xAF\"/>\r\n")); }, false },
        { "a processing instruction inside", [&](const juce::File&) { return fileWith(presetText("<?pi?>x\r\n")); }, false },
        { "a repeated attribute",
          [&](const juce::File&) { return fileWith(presetText("  <PARAM id=\"dry\" value=\"10.0\" value=\"90.0\"/>\r\n")); }, false },
        { "an overlong number", [&](const juce::File&) { return fileWith(presetText("  <PARAM id=\"dry\" value=\"1e9801635740\"/>\r\n")); }, false },
        // Its entities would expand into elements that no check has seen.
        { "a document type",
          [&](const juce::File&) { return fileWith("<!DOCTYPE VornideIdentifier>\r\n<VornideIdentifier><PARAM id=\"dry\" value=\"10.0\"/></VornideIdentifier>"); },
          false },
        // Nothing of these is read: a FIFO would block, a device or a huge
        // file would feed the reader without end.
        { "one byte above the bound", [&](const juce::File&) { return fileWith(padded(good, PresetFile::maxBytes + 1)); }, false },
        { "200 MB", [](const juce::File& folder) { return makeSparseFile(folder.getChildFile("Huge.VornidePreset"), 200 << 20); },
          false },
        { "a FIFO", [](const juce::File& folder) { return makeFifo(folder.getChildFile("Fifo.VornidePreset")); }, false },
        { "a link to /dev/zero", [](const juce::File& folder) { return makeLink(folder.getChildFile("Zero.VornidePreset"), "/dev/zero"); },
          false },
        { "a link that leads nowhere",
          [](const juce::File& folder) { return makeLink(folder.getChildFile("Dangling.VornidePreset"), "Gone.VornidePreset"); },
          false },
        // Last: where permissions cannot be put in force, the test stops here.
        { "unreadable", [&](const juce::File&) { return fileWith(good); }, true },
    };

    // The snapshot and the state text are taken once, so each refused case must also leave the
    // processor exactly as the earlier cases found it.
    const auto before = Snapshot::of(processor);
    const auto stateBefore = treeText(processor.apvts.state);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = c.make(home.folder);
        bool loaded = false;
        if (c.unreadable)
        {
            // Mode 0 is set before permissions are obeyed; this case is last, so a skip leaves no
            // later case unrun.
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0), 0);
            ScopedPermissionsObeyed obeyed;
            if (! obeyed.active())
                GTEST_SKIP() << "file permissions cannot be put in force here";
            loaded = loadInto(processor, file);
        }
        else
            loaded = loadInto(processor, file);

        EXPECT_FALSE(loaded);
        EXPECT_EQ(Snapshot::of(processor), before);
        EXPECT_EQ(treeText(processor.apvts.state), stateBefore);
    }
}

TEST_F(PresetFileRead, AnyFormOfOneDocumentIsTaken)
{
    const std::string dry = "<PARAM id=\"dry\" value=\"10.0\"/>";
    const struct
    {
        const char* what;
        std::string text;
        const char* rootTag;
        float dry;
    } cases[] = {
        { "as the program writes it", presetText("  " + dry + "\r\n"), "VornideIdentifier", 10.0f },
        { "no declaration, LF line ends", "<VornideIdentifier>\n" + dry + "\n</VornideIdentifier>\n", "VornideIdentifier", 10.0f },
        { "a byte-order mark", "\xEF\xBB\xBF" + presetText(dry), "VornideIdentifier", 10.0f },
        { "comments and blanks around the root", "<!-- a -->\r\n<VornideIdentifier>" + dry + "</VornideIdentifier>\r\n<!-- b -->\r\n \r\n",
          "VornideIdentifier", 10.0f },
        { "text and CDATA between elements", "<VornideIdentifier>text " + dry + "<![CDATA[</x>]]> more</VornideIdentifier>",
          "VornideIdentifier", 10.0f },
        { "single quotes and a '>' in a value", "<VornideIdentifier><PARAM id='dry' value='10.0'/><x a=\"1>2\"/></VornideIdentifier>",
          "VornideIdentifier", 10.0f },
        { "another root tag", "<Other>" + dry + "</Other>", "Other", 10.0f },
        { "an empty root", "<VornideIdentifier/>\r\n", "VornideIdentifier", 20.0f },
        { "as large as a preset may be", padded(presetText(dry), PresetFile::maxBytes), "VornideIdentifier", 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // dry is reset to 20 on each pass, so the empty root, which names no parameter, shows 20
        // after the load.
        setPlain(processor, "dry", 20.0f);
        const auto tree = PresetFile::read(fileWith(c.text));
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(tree->getType().toString(), c.rootTag);
        processor.replaceParameterState(*tree);
        EXPECT_EQ(plain(processor, "dry"), c.dry);
        // The state keeps its own type, so that a start restores it.
        EXPECT_EQ(processor.apvts.state.getType().toString(), "VornideIdentifier");
    }
}

TEST_F(PresetFileRead, ALinkToAPresetIsReadThroughIt)
{
    const auto real = fileWith(presetText("  <PARAM id=\"dry\" value=\"10.0\"/>\r\n"));
    // The link lies under User while the real file sits directly in home, so the load must follow
    // the link to reach it.
    const auto link = makeLink(home.folder.getChildFile("User/Link.VornidePreset"), real.getFullPathName());
    ASSERT_TRUE(loadInto(processor, link));
    EXPECT_EQ(plain(processor, "dry"), 10.0f);
}

// What a load does through replaceParameterState: only the parameters that
// the file names change, each to its value, or to its default without one.
TEST_F(PresetFileRead, LoadChangesOnlyTheNamedParameters)
{
    const struct
    {
        const char* what;
        std::string children;
        std::map<std::string, float> changes;
    } cases[] = {
        { "two parameters named", "<PARAM id=\"dry\" value=\"10.0\"/><PARAM id=\"lpfCombo\" value=\"2.0\"/>",
          { { "dry", 10.0f }, { "lpfCombo", 2.0f } } },
        { "a PARAM without value", "<PARAM id=\"m24\"/><PARAM id=\"hpfCombo\"/>", { { "m24", 50.0f }, { "hpfCombo", 0.0f } } },
        { "a nan value", "<PARAM id=\"p12\" value=\"nan\"/>", { { "p12", 50.0f } } },
        { "the same parameter twice", "<PARAM id=\"p24\" value=\"5.0\"/><PARAM id=\"p24\" value=\"6.0\"/>", { { "p24", 6.0f } } },
        { "ids that name no parameter, other elements",
          "<PARAM id=\"DRY\" value=\"1.0\"/><PARAM value=\"1.0\"/><monoIn monoInState=\"1\"/><settings a=\"b\"/>", {} },
        { "no child at all", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Expected values start from the processor as it stands, because earlier cases' loads
        // carry over into later ones.
        std::map<std::string, float> expected;
        for (const auto* id : parameterIds)
            expected[id] = plain(processor, id);
        for (const auto& [id, value] : c.changes)
            expected[id] = value;

        ASSERT_TRUE(loadInto(processor, fileWith(presetText(c.children))));

        for (const auto* id : parameterIds)
            EXPECT_FLOAT_EQ(plain(processor, id), expected[id]) << id;
        // A file's monoIn never sets monoInput, whatever else it names.
        EXPECT_FALSE(processor.monoInput.load());
    }
}

TEST_F(PresetFileRead, MonoInOfTheFileIsKeptInTheStateButNotApplied)
{
    ASSERT_FALSE(processor.monoInput.load());
    ASSERT_TRUE(loadInto(processor, fileWith(presetText("  <PARAM id=\"dry\" value=\"10.0\"/>\r\n  <monoIn monoInState=\"1\"/>\r\n"))));
    EXPECT_FALSE(processor.monoInput.load());
    EXPECT_NE(PresetFile::textOf(processor.apvts.state).find("  <monoIn monoInState=\"1\"/>\r\n"), std::string::npos);
}

// "ramdomBtn" comes after the levels in a written file, so a differing value
// randomizes them after they were set.
TEST_F(PresetFileRead, DifferingRandomizeValueRandomizesTheLevels)
{
    // The fixture left the randomize value at 1; the file's default of 0 differs from it, and that
    // difference triggers the randomizing.
    ASSERT_EQ(plain(processor, "ramdomBtn"), 1.0f);
    const char* const levels[] = { "dry", "m12", "m24", "p12", "p24" };
    std::map<std::string, float> before;
    for (const auto* id : levels)
        before[id] = plain(processor, id);

    ASSERT_TRUE(loadInto(processor, fileWith(presetText(paramLines(defaultValues)))));

    EXPECT_EQ(plain(processor, "ramdomBtn"), 0.0f);
    EXPECT_EQ(plain(processor, "bp"), 0.0f);
    EXPECT_EQ(plain(processor, "lpfCombo"), 0.0f);
    for (const auto* id : levels)
    {
        const float value = plain(processor, id);
        // Each level differs both from its value before and from the default 50, so the
        // randomizing, not the file, set it.
        EXPECT_NE(value, before[id]) << id;
        EXPECT_NE(value, 50.0f) << id;
        // Randomized levels stay within 0 to 100.
        EXPECT_TRUE(value >= 0.0f && value <= 100.0f) << id << " " << value;
    }
}

TEST(PresetFileFactory, EveryFactoryPresetLoadsItsListedValues)
{
    // In the order of each preset's listed values: p.values[i] belongs to ids[i].
    static const char* const ids[] = { "bp", "dry", "hpfCombo", "lpfCombo", "m12", "m24", "p12", "p24", "ramdomBtn" };
    ScopedTempHome home;
    AfxProcessor processor;
    // Moved off their defaults first, so a preset that names no parameter is seen to leave them
    // alone.
    setPlain(processor, "dry", 1.0f);
    setPlain(processor, "m24", 2.0f);
    setPlain(processor, "bp", 1.0f);
    setPlain(processor, "hpfCombo", 2.0f);

    for (const auto& p : factoryPresets)
    {
        SCOPED_TRACE(p.entryName());
        std::map<std::string, float> expected;
        for (const auto* id : parameterIds)
            expected[id] = plain(processor, id);
        // A preset without monoInState names no parameter, so the values from before stay the
        // expected ones.
        if (p.monoInState != nullptr)
            for (size_t i = 0; i < p.values.size(); ++i)
                expected[ids[i]] = std::stof(p.values[i]);

        ASSERT_TRUE(loadInto(processor, home.presetRoot().getChildFile(p.entryName())));

        for (const auto* id : parameterIds)
            EXPECT_NEAR(plain(processor, id), expected[id], 1.0e-4f) << id;
    }
}
