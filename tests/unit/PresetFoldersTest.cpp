// The preset folders: a new processor sets them up under HOME and unpacks the
// factory presets on first start; later set-ups restore "Default" only, or
// unpack everything again when "Factory" is gone.

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "Disk.h"
#include "FactoryPresets.h"
#include "FileFaults.h"
#include "Processor.h"
#include "ScopedTempHome.h"

using namespace testsupport;

namespace
{
const std::string folderMark = "<folder>";

// Every file and folder below root, by relative path: a file's content, or
// the folder mark.
using Tree = std::map<std::string, std::string>;

Tree treeOf(const juce::File& root)
{
    Tree tree;
    for (const auto& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        tree[file.getRelativePathFrom(root).toStdString()] =
            file.isDirectory() ? folderMark : file.loadFileAsString().toStdString();
    }
    return tree;
}

// Names each path that is missing, extra or different, rather than printing
// both trees whole.
::testing::AssertionResult sameTree(const Tree& actual, const Tree& expected)
{
    std::string differences;
    for (const auto& [path, content] : expected)
        if (const auto found = actual.find(path); found == actual.end())
            differences += "\n  missing: " + path;
        else if (found->second != content)
            differences += "\n  different: " + path;
    for (const auto& [path, content] : actual)
        if (! expected.contains(path))
            differences += "\n  extra: " + path;
    if (differences.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the preset root differs:" << differences;
}

Tree firstStartTree()
{
    Tree tree { { "User", folderMark }, { "Factory", folderMark }, { "Quellmar", folderMark } };
    for (const auto& p : factoryPresets)
        tree[p.entryName()] = p.text();
    return tree;
}

void write(const juce::File& file, const std::string& text)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(text.data(), text.size())) << file.getFullPathName();
}

const std::string changed = "<?xml version=\"1.0\"?><VornideIdentifier><PARAM id=\"dry\" value=\"1.0\"/></VornideIdentifier>";
} // namespace

TEST(PresetFolders, FirstProcessorCreatesTheFoldersAndUnpacksEveryFactoryPreset)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    ASSERT_FALSE(root.exists());

    AfxProcessor processor;

    EXPECT_TRUE(sameTree(treeOf(root), firstStartTree()));
    for (const auto& p : factoryPresets)
        EXPECT_EQ(root.getChildFile(p.entryName()).getSize(), static_cast<juce::int64>(p.bytes)) << p.entryName();

    const auto& disk = processor.manager.disk;
    EXPECT_EQ(disk.rootDir, root.getFullPathName());
    EXPECT_EQ(disk.userDir, root.getFullPathName() + "/User");
    EXPECT_EQ(disk.factoryDir, root.getFullPathName() + "/Factory");
}

TEST(PresetFolders, PathsAreEmptyUntilTheFirstSetUp)
{
    ScopedTempHome home;
    Disk disk;
    EXPECT_TRUE(disk.rootDir.isEmpty());
    EXPECT_TRUE(disk.userDir.isEmpty());
    EXPECT_TRUE(disk.factoryDir.isEmpty());
    EXPECT_FALSE(home.presetRoot().exists());
}

// What a later set-up (the editor opening, a save) makes of a changed root.
TEST(PresetFolders, LaterSetUpsRestoreDefaultOrUnpackEverythingWhenFactoryIsGone)
{
    const auto factory = [](const juce::File& root, const char* name)
    { return root.getChildFile("Factory").getChildFile(juce::String(name) + ".VornidePreset"); };
    const auto quellmar = [](const juce::File& root, const char* name)
    { return root.getChildFile("Quellmar").getChildFile(juce::String(name) + ".VornidePreset"); };

    const struct
    {
        const char* what;
        std::function<void(const juce::File& root)> change;
        std::function<void(Tree& expected)> expect;
        // The failed unpack is said on stderr.
        bool told = false;
    } cases[] = {
        { "Default deleted: restored",
          [&](const juce::File& root) { ASSERT_TRUE(factory(root, "Default").deleteFile()); }, [](Tree&) {} },
        { "another factory preset deleted: stays deleted",
          [&](const juce::File& root) { ASSERT_TRUE(factory(root, "Fat Organ").deleteFile()); },
          [](Tree& t) { t.erase("Factory/Fat Organ.VornidePreset"); } },
        { "a factory preset changed: stays changed",
          [&](const juce::File& root) { write(factory(root, "Bright Organ"), changed); },
          [](Tree& t) { t["Factory/Bright Organ.VornidePreset"] = changed; } },
        { "Quellmar deleted: stays deleted",
          [](const juce::File& root) { ASSERT_TRUE(root.getChildFile("Quellmar").deleteRecursively()); },
          [](Tree& t) { std::erase_if(t, [](const auto& e) { return e.first.starts_with("Quellmar"); }); } },
        { "a folder named Default.VornidePreset: left as it is",
          [&](const juce::File& root)
          {
              ASSERT_TRUE(factory(root, "Default").deleteFile());
              ASSERT_TRUE(factory(root, "Default").createDirectory());
          },
          [](Tree& t) { t["Factory/Default.VornidePreset"] = folderMark; } },
        { "Factory deleted over a changed Quellmar file: everything unpacked again",
          [&](const juce::File& root)
          {
              ASSERT_TRUE(root.getChildFile("Factory").deleteRecursively());
              write(quellmar(root, "Synthorgan"), changed);
          },
          [](Tree&) {} },
        { "Factory deleted: files that are not in the archive survive",
          [&](const juce::File& root)
          {
              ASSERT_TRUE(root.getChildFile("Factory").deleteRecursively());
              write(quellmar(root, "Mine"), changed);
              write(root.getChildFile("User/Mine.VornidePreset"), changed);
              write(root.getChildFile("notes.txt"), "notes");
          },
          [](Tree& t)
          {
              t["Quellmar/Mine.VornidePreset"] = changed;
              t["User/Mine.VornidePreset"] = changed;
              t["notes.txt"] = "notes";
          } },
        // Factory stays missing, so that a later set-up unpacks again.
        { "Factory deleted, an entry that cannot be replaced: the unpack stops there, without Factory",
          [&](const juce::File& root)
          {
              ASSERT_TRUE(root.getChildFile("Factory").deleteRecursively());
              ASSERT_TRUE(quellmar(root, "Synthorgan").deleteFile());
              ASSERT_TRUE(quellmar(root, "Put Me Before OD").deleteFile());
              write(quellmar(root, "Put Me Before OD").getChildFile("inside"), "x");
          },
          [](Tree& t)
          {
              std::erase_if(t, [](const auto& e) { return e.first.starts_with("Factory"); });
              t["Quellmar/Put Me Before OD.VornidePreset"] = folderMark;
              t["Quellmar/Put Me Before OD.VornidePreset/inside"] = "x";
              t.erase("Quellmar/Synthorgan.VornidePreset");
          },
          true },
        { "Factory is a file: the unpack fails at its first entry",
          [&](const juce::File& root)
          {
              ASSERT_TRUE(root.getChildFile("Factory").deleteRecursively());
              ASSERT_TRUE(root.getChildFile("Quellmar").deleteRecursively());
              write(root.getChildFile("Factory"), "not a folder");
          },
          [](Tree& t)
          {
              std::erase_if(t, [](const auto& e) { return e.first.starts_with("Quellmar") || e.first.starts_with("Factory/"); });
              t["Factory"] = "not a folder";
          },
          true },
        { "a link to nowhere planted as Default: replaced by the file, nothing written where it led",
          [&](const juce::File& root)
          {
              ASSERT_TRUE(factory(root, "Default").deleteFile());
              makeLink(factory(root, "Default"), root.getSiblingFile("planted.txt").getFullPathName());
          },
          [](Tree&) {} },
        { "a leftover staging folder and temporary files: removed",
          [&](const juce::File& root)
          {
              write(root.getChildFile(".vornide-0123456789abcdef.tmp/Bright Organ.VornidePreset"), changed);
              write(root.getChildFile("User/.vornide-1f.tmp"), changed);
          },
          [](Tree&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        const auto root = home.presetRoot();
        AfxProcessor processor;
        ASSERT_TRUE(sameTree(treeOf(root), firstStartTree()));

        c.change(root);
        ScopedStderrCapture captured;
        processor.manager.disk.initDiskAndDirs();
        const auto told = captured.text();

        auto expected = firstStartTree();
        c.expect(expected);
        EXPECT_TRUE(sameTree(treeOf(root), expected));
        EXPECT_FALSE(home.config().getChildFile("planted.txt").exists());
        if (c.told)
            EXPECT_TRUE(told.starts_with("VORNIDE: the factory presets could not be unpacked into " + root.getFullPathName().toStdString() + ": ")) << told;
        else
            EXPECT_EQ(told, "");
    }
}

// A full disk during the first start: no preset file is left empty or cut
// short, the failure is said once, and a later set-up with room unpacks
// every file as packed.
TEST(PresetFolders, AnUnpackThatRunsOutOfRoomLeavesNoPartialFileAndIsDoneAgainLater)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    std::string told;
    {
        // Room for the first three factory files (430, 428 and 85 bytes), not
        // for the fourth (431).
        ScopedFileSizeLimit full(430);
        ScopedStderrCapture captured;
        AfxProcessor processor;
        processor.manager.disk.initDiskAndDirs();
        told = captured.text();
        EXPECT_TRUE(sameTree(treeOf(root), { { "User", folderMark } }));
    }
    EXPECT_EQ(told, "VORNIDE: the factory presets could not be unpacked into " + root.getFullPathName().toStdString() + ": "
                        + "Factory/Fat Organ.VornidePreset: File too large\n");

    AfxProcessor processor;
    EXPECT_TRUE(sameTree(treeOf(root), firstStartTree()));
}

TEST(PresetFolders, ARestoreOfDefaultThatRunsOutOfRoomLeavesNothingAndIsDoneAgainLater)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    AfxProcessor processor;
    const auto defaultPreset = root.getChildFile("Factory/Default.VornidePreset");
    ASSERT_TRUE(defaultPreset.deleteFile());
    {
        ScopedFileSizeLimit full(40);
        ScopedStderrCapture captured;
        processor.manager.disk.initDiskAndDirs();
        const auto told = captured.text();
        EXPECT_EQ(told, "VORNIDE: the factory preset Default could not be restored into " + root.getFullPathName().toStdString()
                            + "/Factory: Factory/Default.VornidePreset: File too large\n");
    }
    auto expected = firstStartTree();
    expected.erase("Factory/Default.VornidePreset");
    EXPECT_TRUE(sameTree(treeOf(root), expected));

    processor.manager.disk.initDiskAndDirs();
    EXPECT_TRUE(sameTree(treeOf(root), firstStartTree()));
}

// As JUCE's extraction has it: nothing is written into a folder that is
// reached through a symbolic link.
TEST(PresetFolders, NothingIsRestoredIntoALinkedFactoryFolder)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    AfxProcessor processor;
    const auto elsewhere = home.folder.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    ASSERT_TRUE(root.getChildFile("Factory").deleteRecursively());
    makeLink(root.getChildFile("Factory"), elsewhere.getFullPathName());

    ScopedStderrCapture captured;
    processor.manager.disk.initDiskAndDirs();
    const auto told = captured.text();

    EXPECT_EQ(elsewhere.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ(told, "VORNIDE: the factory preset Default could not be restored into " + root.getFullPathName().toStdString()
                        + "/Factory: Factory is a symbolic link\n");
}

// Leftovers of a save or an unpack that was cut short go at the next set-up:
// names of the program's own temporary form, in the root and its folders,
// and nothing else.
TEST(PresetFolders, OnlyTheProgramsOwnTemporariesAreRemoved)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    AfxProcessor processor;
    const auto outside = home.folder.getChildFile("outside.txt");
    write(outside, "kept");

    const char* const removed[] = { ".vornide-0123456789abcdef.tmp", "User/.vornide-0.tmp", "Quellmar/.vornide-abc.tmp",
                                    "User/.vornide-ffffffffffffffff.tmp" };
    const char* const kept[] = { ".vornide-0123456789abcdef0.tmp", "User/.vornide-.tmp", "User/.vornide-ABC.tmp",
                                 "User/vornide-abc.tmp", "User/.vornide-abc.tmp.VornidePreset", "User/.vornide-xyz.tmp",
                                 "User/.vornide-abc.tmpx", "User/Sub/.vornide-abc.tmp" };
    for (const auto* name : removed)
        write(root.getChildFile(name), "left");
    for (const auto* name : kept)
        write(root.getChildFile(name), "mine");
    // A big one, as a save of a huge state left it; a folder with files; a
    // link, which goes without what it leads to.
    makeSparseFile(root.getChildFile("User/.vornide-1234.tmp"), 100 << 20);
    write(root.getChildFile("Factory/.vornide-77.tmp/inner/file"), "left");
    makeLink(root.getChildFile("User/.vornide-88.tmp"), outside.getFullPathName());

    processor.manager.disk.initDiskAndDirs();

    auto expected = firstStartTree();
    expected["User/Sub"] = folderMark;
    for (const auto* name : kept)
        expected[name] = "mine";
    EXPECT_TRUE(sameTree(treeOf(root), expected));
    EXPECT_EQ(outside.loadFileAsString(), "kept");
}

TEST(PresetFolders, MissingUserFolderIsCreatedAgain)
{
    ScopedTempHome home;
    AfxProcessor processor;
    ASSERT_TRUE(home.presetRoot().getChildFile("User").deleteRecursively());
    processor.manager.disk.initDiskAndDirs();
    EXPECT_TRUE(sameTree(treeOf(home.presetRoot()), firstStartTree()));
}

TEST(PresetFolders, RootThatIsAFileGetsItsPathsAndNothingElse)
{
    ScopedTempHome home;
    write(home.presetRoot(), "a file");

    AfxProcessor processor;

    const auto& disk = processor.manager.disk;
    const auto root = home.presetRoot().getFullPathName();
    EXPECT_EQ(disk.rootDir, root);
    EXPECT_EQ(disk.userDir, root + "/User");
    EXPECT_EQ(disk.factoryDir, root + "/Factory");
    EXPECT_TRUE(sameTree(treeOf(home.config()), { { "VORNIDE", "a file" } }));
}
