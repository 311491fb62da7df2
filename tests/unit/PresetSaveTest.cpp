// Saving the current state as a preset file: the writer behind the save
// dialog, the name and folder it gives the preset, a cancelled dialog, and a
// write that fails. JUCE's dialog itself is in PresetDialogTest.cpp.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DiskEntries.h"
#include "FileFaults.h"
#include "FileInPlace.h"
#include "PresetFile.h"
#include "PresetBoxTestSupport.h"

using namespace testsupport;

namespace
{
struct Failure
{
    juce::File file;
    juce::String reason;
};

// The editor with its failure notice recorded instead of shown.
std::unique_ptr<GenericEditor> openRecordingEditor(AfxProcessor& processor, std::vector<Failure>& failures)
{
    auto editor = openEditor(processor);
    editor->onPresetSaveFailed = [&failures](const juce::File& file, const juce::String& reason)
    { failures.push_back({ file, reason }); };
    return editor;
}

juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}
} // namespace

TEST(PresetSave, TheFileHoldsTheWritersTextOfTheLiveState)
{
    ScopedTempHome home;
    AfxProcessor processor;
    setEveryParameterOffDefault(processor);
    processor.monoInput = true;
    std::vector<Failure> failures;
    auto editor = openRecordingEditor(processor, failures);
    // As at a quit: the state gains its preset, editor and monoIn children.
    (void) stateOf(processor);
    // Changed after the parameter tree's last flush: the file still holds it.
    setPlain(processor, "dry", 12.5f);

    editor->presetsSaveTo(home.presetRoot().getChildFile("User/Mine"));

    const auto file = presetFile(home, "User", "Mine");
    const auto text = contentOf(file);
    EXPECT_EQ(text, byRegex(processor.apvts.state.toXmlString().toStdString()));
    EXPECT_EQ(text, presetText("  <PARAM id=\"bp\" value=\"1.0\"/>\r\n  <PARAM id=\"dry\" value=\"12.5\"/>\r\n"
                               "  <PARAM id=\"hpfCombo\" value=\"2.0\"/>\r\n  <PARAM id=\"lpfCombo\" value=\"1.0\"/>\r\n"
                               "  <PARAM id=\"m12\" value=\"40.0\"/>\r\n  <PARAM id=\"m24\" value=\"30.0\"/>\r\n"
                               "  <PARAM id=\"p12\" value=\"60.0\"/>\r\n  <PARAM id=\"p24\" value=\"70.0\"/>\r\n"
                               "  <PARAM id=\"ramdomBtn\" value=\"1.0\"/>\r\n  <monoIn monoInState=\"1\"/>\r\n"));
    EXPECT_TRUE(failures.empty());

    EXPECT_EQ(processor.presetName, "Mine");
    EXPECT_EQ(processor.presetSubdir, "User");
    EXPECT_EQ(processor.presetChanged, 0);
    const auto lines = menuLines(editor->presetCombo);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string> { "# User presets:", "100 Mine", "---" }));
    EXPECT_EQ(editor->presetCombo.getSelectedId(), 100);
    EXPECT_EQ(editor->currentPresetName, "Mine");
}

TEST(PresetSave, TheNameAndFolderComeFromTheFileWritten)
{
    struct Case
    {
        const char* chosen;
        const char* written;
        const char* name;
        const char* folder;
        int selectedId;
        const char* shown;
        int changed;
        int filesInFolder;
    };
    // Paths under HOME; the preset root is ".config/VORNIDE".
    const Case cases[] = {
        { ".config/VORNIDE/User/Mine", ".config/VORNIDE/User/Mine.VornidePreset", "Mine", "User", 100, "Mine", 0, 2 },
        { ".config/VORNIDE/User/Mine.VornidePreset", ".config/VORNIDE/User/Mine.VornidePreset", "Mine", "User", 100, "Mine", 0, 2 },
        { ".config/VORNIDE/User/My.Sound", ".config/VORNIDE/User/My.Sound.VornidePreset", "My.Sound", "User", 100,
          "My.Sound", 0, 2 },
        // Over an existing preset, which is replaced.
        { ".config/VORNIDE/User/Old", ".config/VORNIDE/User/Old.VornidePreset", "Old", "User", 100, "Old", 0, 1 },
        { ".config/VORNIDE/Factory/Mine", ".config/VORNIDE/Factory/Mine.VornidePreset", "Mine", "Factory", 1000008, "Mine", 0, 12 },
        // Outside the preset root: written, but in no menu.
        { "Elsewhere/Out", "Elsewhere/Out.VornidePreset", "Out", "Elsewhere", 0, "Untitled", 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        ScopedTempHome home;
        ASSERT_TRUE(home.folder.getChildFile("Elsewhere").createDirectory());
        writeBytes(presetFile(home, "User", "Old"), presetText(""));
        AfxProcessor processor;
        setPlain(processor, "m12", 77.0f);
        std::vector<Failure> failures;
        auto editor = openRecordingEditor(processor, failures);

        editor->presetsSaveTo(home.folder.getChildFile(c.chosen));

        const auto written = home.folder.getChildFile(c.written);
        EXPECT_EQ(contentOf(written), PresetFile::textOf(processor.apvts.state));
        EXPECT_NE(contentOf(written).find("<PARAM id=\"m12\" value=\"77.0\"/>"), std::string::npos);
        EXPECT_EQ(namesIn(written.getParentDirectory()).size(), c.filesInFolder);
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(processor.presetName, c.name);
        EXPECT_EQ(processor.presetSubdir, c.folder);
        EXPECT_EQ(processor.presetChanged, c.changed);
        EXPECT_EQ(editor->presetCombo.getSelectedId(), c.selectedId);
        EXPECT_EQ(editor->presetCombo.getTextWhenNothingSelected(), c.shown);
        EXPECT_EQ(editor->currentPresetName, c.shown);
    }
}

TEST(PresetSave, ALongNameLeavesAContinuationLineThatLoadsBack)
{
    ScopedTempHome home;
    AfxProcessor processor;
    setPlain(processor, "p24", 12.0f);
    std::vector<Failure> failures;
    auto editor = openRecordingEditor(processor, failures);
    // 45 bytes in "User": "changed" wraps onto a line of its own.
    const juce::String name = "A preset name long enough to wrap its element";
    processor.presetName = name;
    processor.presetSubdir = "User";
    processor.presetChanged = 0;
    (void) stateOf(processor);

    editor->presetsSaveTo(home.presetRoot().getChildFile("User").getChildFile(name));

    const auto text = contentOf(presetFile(home, "User", name));
    EXPECT_EQ(text, byRegex(processor.apvts.state.toXmlString().toStdString()));
    const auto continuation = text.find("\r\n          changed=\"0\"/>\r\n");
    ASSERT_NE(continuation, std::string::npos);
    EXPECT_LT(text.find("ramdomBtn"), continuation);
    EXPECT_EQ(text.find("<preset"), std::string::npos);

    // Modified, so the timer leaves the entry unselected and it can be picked.
    setPlain(processor, "p24", 90.0f);
    editor->timerCallback();
    pick(*editor, 100);
    EXPECT_EQ(plain(processor, "p24"), 12.0f);
    EXPECT_EQ(processor.presetChanged, 0);
    EXPECT_EQ(processor.presetName, name);
    // The stray text is dropped: the state's children are elements only.
    EXPECT_EQ(processor.apvts.state.getNumChildren(), 10);
    EXPECT_EQ(PresetFile::textOf(processor.apvts.state).find("changed"), std::string::npos);
}

TEST(PresetSave, AFailedWriteChangesNothingAndSaysWhichFileAndWhy)
{
    struct Case
    {
        const char* name;
        const char* chosen;
        const char* target;
        int changed;
        bool readOnlyUser;
        const char* reason;
        // The mode the kept preset is given first.
        mode_t keptMode = 0644;
    };
    // Paths under the preset root.
    const Case cases[] = {
        { "a folder in the way", "User/Blocked", "User/Blocked.VornidePreset", 0, false, "Is a directory" },
        { "a folder that does not exist", "Gone/New", "Gone/New.VornidePreset", 0, false, "No such file or directory" },
        { "a modified preset, a folder in the way", "User/Blocked", "User/Blocked.VornidePreset", 1, false, "Is a directory" },
        { "a read-only folder, over an existing preset", "User/Keep", "User/Keep.VornidePreset", 0, true, "Permission denied" },
        // The folder is writable; the preset's own mode is the musician's say.
        { "a read-only preset", "User/Keep", "User/Keep.VornidePreset", 0, false, "Permission denied", 0444 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTempHome home;
        const auto root = home.presetRoot();
        ASSERT_TRUE(root.getChildFile("User/Blocked.VornidePreset/inside").createDirectory());
        const std::string kept = presetText("  <PARAM id=\"dry\" value=\"1.0\"/>\r\n");
        writeBytes(presetFile(home, "User", "Keep"), kept);
        ASSERT_EQ(::chmod(presetFile(home, "User", "Keep").getFullPathName().toRawUTF8(), c.keptMode), 0);
        AfxProcessor processor;
        setPlain(processor, "dry", 20.0f);
        processor.presetChanged = c.changed;
        std::vector<Failure> failures;
        auto editor = openRecordingEditor(processor, failures);
        const auto menuBefore = menuLines(editor->presetCombo);
        const int selectedBefore = editor->presetCombo.getSelectedId();
        // The box shows "Save As..." while its dialog is open.
        editor->presetCombo.setSelectedId(1, juce::dontSendNotification);
        const auto before = Snapshot::of(processor);
        const auto folderBefore = namesIn(root.getChildFile("User"));

        ScopedPermissionsObeyed obeyed;
        if (c.readOnlyUser || c.keptMode != 0644)
        {
            if (! obeyed.active())
            {
                ADD_FAILURE() << "file permissions cannot be made to count here";
                continue;
            }
            if (c.readOnlyUser)
            {
                ASSERT_EQ(::chmod(root.getChildFile("User").getFullPathName().toRawUTF8(), 0555), 0);
            }
        }

        editor->presetsSaveTo(root.getChildFile(c.chosen));

        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].file, root.getChildFile(c.target));
        EXPECT_EQ(failures[0].reason, c.reason);
        EXPECT_EQ(Snapshot::of(processor), before);
        EXPECT_EQ(editor->currentPresetName, "Default");
        EXPECT_EQ(menuLines(editor->presetCombo), menuBefore);
        EXPECT_EQ(editor->presetCombo.getSelectedId(), selectedBefore);
        EXPECT_EQ(editor->presetCombo.getTextWhenNothingSelected(), "Default");
        EXPECT_EQ(namesIn(root.getChildFile("User")), folderBefore);
        EXPECT_EQ(contentOf(presetFile(home, "User", "Keep")), kept);
        EXPECT_EQ(modeOf(presetFile(home, "User", "Keep")), static_cast<int>(c.keptMode));
        EXPECT_FALSE(root.getChildFile("Gone").exists());
        ::chmod(root.getChildFile("User").getFullPathName().toRawUTF8(), 0755);
    }
}

TEST(PresetSave, ACancelledDialogOnlyPutsTheBoxBackOnTheCurrentPreset)
{
    struct Case
    {
        int changed;
        int selectedAfter;
    };
    for (const auto& c : { Case { 0, 1000002 }, Case { 1, 0 }, Case { 2, 0 } })
    {
        SCOPED_TRACE("marker " + std::to_string(c.changed));
        ScopedTempHome home;
        AfxProcessor processor;
        processor.presetChanged = c.changed;
        std::vector<Failure> failures;
        auto editor = openRecordingEditor(processor, failures);
        editor->presetCombo.setSelectedId(1, juce::dontSendNotification);
        const auto before = Snapshot::of(processor);
        const auto state = processor.apvts.copyState();

        // A chooser that was never confirmed has no result, as after Cancel.
        juce::FileChooser cancelled("cancelled");
        editor->onPresetFileChosen(cancelled);

        EXPECT_EQ(Snapshot::of(processor), before);
        EXPECT_TRUE(processor.apvts.state.isEquivalentTo(state));
        EXPECT_EQ(editor->presetCombo.getSelectedId(), c.selectedAfter);
        EXPECT_EQ(editor->presetCombo.getTextWhenNothingSelected(), "Default");
        EXPECT_EQ(namesIn(home.presetRoot().getChildFile("User")), juce::StringArray());
        EXPECT_TRUE(failures.empty());
    }
}

// A loaded file can bring text that JUCE writes back longer than it read it
// (a quote inside single quotes comes back as "&quot;"): a state whose text
// would be above the reader's bound is not saved, and says so.
TEST(PresetSave, AStateTooLargeForAPresetIsNotSaved)
{
    ScopedTempHome home;
    const std::string quotes(12000, '"');
    const std::string loaded = presetText("  <note text='" + quotes + "'/>\r\n");
    ASSERT_LT(loaded.size(), PresetFile::maxBytes);
    writeBytes(presetFile(home, "User", "Quoted"), loaded);
    AfxProcessor processor;
    std::vector<Failure> failures;
    auto editor = openRecordingEditor(processor, failures);
    pick(*editor, 100);
    ASSERT_EQ(processor.presetName, "Quoted");

    editor->presetsSaveTo(home.presetRoot().getChildFile("User/Again"));

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].file, presetFile(home, "User", "Again"));
    EXPECT_TRUE(failures[0].reason.startsWith("the preset would hold ")) << failures[0].reason;
    EXPECT_TRUE(failures[0].reason.endsWith(" bytes, more than the 65536 that a preset file may hold")) << failures[0].reason;
    EXPECT_FALSE(presetFile(home, "User", "Again").exists());
    EXPECT_EQ(processor.presetName, "Quoted");
}

// What a save that was killed midway left goes with the next save into that
// folder, also outside the preset root, once old enough that no running
// instance can still be writing it; nothing else there is touched.
TEST(PresetSave, ASaveRemovesTheProgramsOldLeftoversInItsFolder)
{
    ScopedTempHome home;
    AfxProcessor processor;
    std::vector<Failure> failures;
    auto editor = openRecordingEditor(processor, failures);
    const auto folder = home.folder.getChildFile("Elsewhere");
    const long old = -(FileInPlace::leftoverAge.count() + 60);
    makeSparseFile(folder.getChildFile(".vornide-00ff00ff00ff00ff.tmp"), 100 << 20);
    writeBytes(folder.getChildFile(".vornide-1.tmp"), "left");
    for (const auto* name : { ".vornide-00ff00ff00ff00ff.tmp", ".vornide-1.tmp" })
        setModifiedFromNow(folder.getChildFile(name), old);
    // Another instance's save, under way.
    writeBytes(folder.getChildFile(".vornide-2.tmp"), "being written");
    for (const auto* name : { "notes.tmp", ".vornide-notes.tmp", "Old.VornidePreset" })
    {
        writeBytes(folder.getChildFile(name), "mine");
        setModifiedFromNow(folder.getChildFile(name), old);
    }

    editor->presetsSaveTo(folder.getChildFile("Out"));

    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(namesIn(folder), juce::StringArray({ ".vornide-2.tmp", ".vornide-notes.tmp", "Old.VornidePreset",
                                                   "Out.VornidePreset", "notes.tmp" }));
    EXPECT_EQ(contentOf(folder.getChildFile(".vornide-2.tmp")), "being written");
}

// A preset that is a link, in a "User" folder that is itself a link to a
// folder kept elsewhere: the save goes to the file the system opens through
// the link, read against the real folder, not to the place its text names
// when read from the preset root. The link stays, and nothing else changes.
TEST(PresetSave, ALinkedPresetInALinkedFolderGetsTheSaveWhereTheSystemOpensIt)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    const auto real = home.folder.getChildFile("Real");
    const auto linkedFile = real.getChildFile("shared/Mine.VornidePreset");
    const auto textsReading = root.getChildFile("shared/Mine.VornidePreset");
    writeBytes(linkedFile, presetText("  <PARAM id=\"dry\" value=\"1.0\"/>\r\n"));
    writeBytes(textsReading, "not this one");
    ASSERT_TRUE(real.getChildFile("User").createDirectory());
    makeLink(root.getChildFile("User"), real.getChildFile("User").getFullPathName());
    makeLink(real.getChildFile("User/Mine.VornidePreset"), "../shared/Mine.VornidePreset");

    AfxProcessor processor;
    std::vector<Failure> failures;
    auto editor = openRecordingEditor(processor, failures);
    setPlain(processor, "dry", 33.0f);
    auto expected = entriesBelow(home.folder);
    const auto text = PresetFile::textOf(processor.apvts.copyState());
    expected["Real/shared/Mine.VornidePreset"] = text;

    editor->presetsSaveTo(root.getChildFile("User/Mine"));

    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(contentOf(linkedFile), text);
    EXPECT_EQ(entriesBelow(home.folder), expected);
    EXPECT_EQ(processor.presetName, "Mine");
    EXPECT_EQ(processor.presetSubdir, "User");

    // Loaded back through the link.
    setPlain(processor, "dry", 70.0f);
    editor->timerCallback();
    pick(*editor, 100);
    EXPECT_EQ(plain(processor, "dry"), 33.0f);
}
