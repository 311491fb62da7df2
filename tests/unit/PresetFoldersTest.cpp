// The preset folders: a new processor sets them up under HOME and unpacks the
// factory presets on first start; later set-ups restore "Default" only, or
// unpack everything again when "Factory" is gone.

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "Disk.h"
#include "DiskEntries.h"
#include "FactoryPresets.h"
#include "FileFaults.h"
#include "FileInPlace.h"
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

// Seconds from now of a leftover that a killed program left, and of a
// temporary that another instance may still be writing.
const long old = -(FileInPlace::leftoverAge.count() + 60);
const long young = -(FileInPlace::leftoverAge.count() - 60);

std::string unpackFailure(const juce::File& root, const std::string& why)
{
    return "VORNIDE: the factory presets could not be unpacked into " + root.getFullPathName().toStdString() + ": " + why + "\n";
}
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
        { "an old leftover staging folder and temporary file: removed",
          [&](const juce::File& root)
          {
              write(root.getChildFile(".vornide-0123456789abcdef.tmp/Bright Organ.VornidePreset"), changed);
              write(root.getChildFile("User/.vornide-1f.tmp"), changed);
              setModifiedFromNow(root.getChildFile(".vornide-0123456789abcdef.tmp"), old);
              setModifiedFromNow(root.getChildFile("User/.vornide-1f.tmp"), old);
          },
          [](Tree&) {} },
        { "another instance's staging folder and temporary file, being written: kept",
          [&](const juce::File& root)
          {
              write(root.getChildFile(".vornide-0123456789abcdef.tmp/Bright Organ.VornidePreset"), changed);
              write(root.getChildFile("User/.vornide-1f.tmp"), changed);
          },
          [](Tree& t)
          {
              t[".vornide-0123456789abcdef.tmp"] = folderMark;
              t[".vornide-0123456789abcdef.tmp/Bright Organ.VornidePreset"] = changed;
              t["User/.vornide-1f.tmp"] = changed;
          } },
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
// what the program makes under its temporary names, where it makes it (files
// in the root and its folders, staging folders in the root), once old enough
// that no running instance can still be writing it. Nothing else goes, and
// no folder reached through a link is entered.
TEST(PresetFolders, OnlyTheProgramsOwnOldLeftoversAreRemoved)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    AfxProcessor processor;
    const auto outside = home.folder.getChildFile("outside");
    write(outside.getChildFile("file.txt"), "kept");
    write(outside.getChildFile(".vornide-1.tmp"), "left outside");
    setModifiedFromNow(outside.getChildFile(".vornide-1.tmp"), old);

    enum Kind { file, bigFile, folder, link };
    const struct
    {
        const char* path;
        Kind kind;
        long age;
        bool removed;
    } cases[] = {
        { ".vornide-0123456789abcdef.tmp", file, old, true },
        { "User/.vornide-0.tmp", file, old, true },
        { "Quellmar/.vornide-abc.tmp", file, old, true },
        { "User/.vornide-1234.tmp", bigFile, old, true },
        { ".vornide-77.tmp", folder, old, true },
        // A clock set back must not keep a leftover for good.
        { "User/.vornide-ffffffffffffffff.tmp", file, -old, true },
        // Another instance may be writing these.
        { "User/.vornide-99.tmp", file, 0, false },
        { "User/.vornide-97.tmp", file, young, false },
        { ".vornide-98.tmp", folder, young, false },
        // The program makes no folders there, and no links anywhere.
        { "Factory/.vornide-76.tmp", folder, old, false },
        { "User/.vornide-88.tmp", link, old, false },
        { ".vornide-89.tmp", link, old, false },
        // Not below the root's folders.
        { "User/Sub/.vornide-abc.tmp", file, old, false },
        // Not the program's names.
        { ".vornide-0123456789abcdef0.tmp", file, old, false },
        { "User/.vornide-.tmp", file, old, false },
        { "User/.vornide-ABC.tmp", file, old, false },
        { "User/vornide-abc.tmp", file, old, false },
        { "User/.vornide-abc.tmp.VornidePreset", file, old, false },
        { "User/.vornide-xyz.tmp", file, old, false },
        { "User/.vornide-abc.tmpx", file, old, false },
    };

    auto expected = firstStartTree();
    for (const auto& c : cases)
    {
        const auto entry = root.getChildFile(c.path);
        const auto path = std::string(c.path);
        switch (c.kind)
        {
            case file:
                write(entry, "left");
                if (! c.removed)
                    expected[path] = "left";
                break;
            case bigFile:
                makeSparseFile(entry, 100 << 20);
                break;
            case folder:
                write(entry.getChildFile("inner/.vornide-5.tmp"), "left");
                setModifiedFromNow(entry.getChildFile("inner/.vornide-5.tmp"), old);
                if (! c.removed)
                {
                    expected[path] = folderMark;
                    expected[path + "/inner"] = folderMark;
                    expected[path + "/inner/.vornide-5.tmp"] = "left";
                }
                break;
            case link:
                // The tree is read through links: it shows what they lead to.
                makeLink(entry, outside.getFullPathName());
                expected[path] = folderMark;
                expected[path + "/file.txt"] = "kept";
                expected[path + "/.vornide-1.tmp"] = "left outside";
                break;
        }
        setModifiedFromNow(entry, c.age);
    }
    expected["User/Sub"] = folderMark;
    // A folder of presets that is a link: its leftovers are not the tree's.
    makeLink(root.getChildFile("Linked"), outside.getFullPathName());
    expected["Linked"] = folderMark;
    expected["Linked/file.txt"] = "kept";
    expected["Linked/.vornide-1.tmp"] = "left outside";

    processor.manager.disk.initDiskAndDirs();

    EXPECT_TRUE(sameTree(treeOf(root), expected));
    EXPECT_EQ(entriesBelow(outside), (std::map<std::string, std::string> { { "file.txt", "kept" }, { ".vornide-1.tmp", "left outside" } }));
}

// Two instances started at once on a first start: the second sets up while
// the first is in the middle of its unpack. Neither removes what the other
// writes; the first to finish makes Factory, the other drops its copy, and
// neither counts that as a failure. When the second's clock is hours off,
// it takes the first one's staging folder for an old leftover: it claims
// the folder before it removes anything, so the first can no longer make it
// Factory and says that its unpack failed, and the second, finding no
// Factory, unpacks it whole itself. Factory is never left part filled.
TEST(PresetFolders, TwoInstancesSettingUpAtOnceBothLeaveTheWholeLibrary)
{
    const auto removed = "the folder it was unpacking into was removed or replaced meanwhile";
    // After the Factory folder, a few files, the last Factory file, the last
    // entry.
    const struct
    {
        int at;
        bool looksOld;
        // The entries the first unpacks, and what it says.
        int entries;
        std::string firstTold;
    } cases[] = {
        { 1, false, 16, "" },
        { 4, false, 16, "" },
        { 12, false, 16, "" },
        { 16, false, 16, "" },
        { 1, true, 1, "Factory/Bright Organ.VornidePreset: No such file or directory" },
        { 4, true, 4, "Factory/Fat Organ.VornidePreset: No such file or directory" },
        { 12, true, 16, removed },
        { 16, true, 16, removed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("the second sets up after entry " + std::to_string(c.at) + (c.looksOld ? ", the folder looking old" : ""));
        ScopedTempHome home;
        const auto root = home.presetRoot();
        Disk first, second;
        int entries = 0;
        std::string secondTold;
        first.afterEachUnpackedEntry = [&](const juce::File& staging)
        {
            if (++entries != c.at)
                return;
            if (c.looksOld)
                setModifiedFromNow(staging, old);
            ScopedStderrCapture captured;
            second.initDiskAndDirs();
            secondTold = captured.text();
            EXPECT_EQ(staging.isDirectory(), ! c.looksOld) << "the second removed the first's staging folder";
            for (const auto& p : factoryPresets)
                EXPECT_EQ(root.getChildFile(p.entryName()).loadFileAsString().toStdString(), p.text())
                    << "the second did not finish " << p.entryName();
        };

        ScopedStderrCapture captured;
        first.initDiskAndDirs();
        const auto firstTold = captured.text();

        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(firstTold, c.firstTold.empty() ? std::string() : unpackFailure(root, c.firstTold));
        EXPECT_EQ(secondTold, "");
        EXPECT_TRUE(sameTree(treeOf(root), firstStartTree()));

        // Nothing is left for a later set-up to do or to say.
        ScopedStderrCapture again;
        first.initDiskAndDirs();
        EXPECT_EQ(again.text(), "");
        EXPECT_TRUE(sameTree(treeOf(root), firstStartTree()));
    }
}

// Whatever happens to an unpack's staging folder meanwhile: it is never made
// again, and becomes Factory only when this unpack filled it completely, or
// the unpack fails and says so, leaving Factory missing for the next set-up.
// A Factory made meanwhile by another instance ends the unpack as done.
TEST(PresetFolders, AnUnpackDisturbedMeanwhileFailsAndSaysSoOrEndsWithAWholeFactory)
{
    const auto quellmarTree = []
    {
        Tree t { { "User", folderMark }, { "Quellmar", folderMark } };
        for (const auto& p : factoryPresets)
            if (std::string(p.folder) == "Quellmar")
                t[p.entryName()] = p.text();
        return t;
    };
    const struct
    {
        const char* what;
        // After which entry (16 in all: Factory's folder, its 11 files,
        // Quellmar's folder, its 3 files).
        int at;
        std::function<void(const juce::File& root, const juce::File& staging)> change;
        std::string told;
        std::function<Tree(const std::string& stagingName)> expect;
    } cases[] = {
        { "the staging folder removed after the second file: not made again for the next", 3,
          [](const juce::File&, const juce::File& staging) { ASSERT_TRUE(staging.deleteRecursively()); },
          "Factory/Default.VornidePreset: No such file or directory",
          [](const std::string&) { return Tree { { "User", folderMark } }; } },
        { "the staging folder removed after the last entry", 16,
          [](const juce::File&, const juce::File& staging) { ASSERT_TRUE(staging.deleteRecursively()); },
          "the folder it was unpacking into was removed or replaced meanwhile",
          [&](const std::string&) { return quellmarTree(); } },
        { "the staging folder replaced by another of its name: left to whoever made it", 12,
          [](const juce::File&, const juce::File& staging)
          {
              ASSERT_TRUE(staging.deleteRecursively());
              write(staging.getChildFile("theirs"), "theirs");
          },
          "the folder it was unpacking into was removed or replaced meanwhile",
          [&](const std::string& stagingName)
          {
              auto t = quellmarTree();
              t[stagingName] = folderMark;
              t[stagingName + "/theirs"] = "theirs";
              return t;
          } },
        { "a staged file removed", 12,
          [](const juce::File&, const juce::File& staging)
          { ASSERT_TRUE(staging.getChildFile("Fat Organ.VornidePreset").deleteFile()); },
          "Factory/Fat Organ.VornidePreset was removed or changed meanwhile", [&](const std::string&) { return quellmarTree(); } },
        { "a staged file cut short", 12,
          [](const juce::File&, const juce::File& staging)
          { write(staging.getChildFile("Default.VornidePreset"), "<VornideIdentifier/>"); },
          "Factory/Default.VornidePreset was removed or changed meanwhile", [&](const std::string&) { return quellmarTree(); } },
        { "Factory made by another instance: kept as it made it, this copy dropped, done", 12,
          [](const juce::File& root, const juce::File&) { write(root.getChildFile("Factory/Default.VornidePreset"), "theirs"); },
          "",
          [&](const std::string&)
          {
              auto t = quellmarTree();
              t["Factory"] = folderMark;
              t["Factory/Default.VornidePreset"] = "theirs";
              return t;
          } },
        { "an empty Factory folder made meanwhile: replaced by the whole one", 16,
          [](const juce::File& root, const juce::File&) { ASSERT_TRUE(root.getChildFile("Factory").createDirectory()); }, "",
          [](const std::string&) { return firstStartTree(); } },
        { "a file made as Factory meanwhile", 12,
          [](const juce::File& root, const juce::File&) { write(root.getChildFile("Factory"), "a file"); },
          "Factory: Not a directory",
          [&](const std::string&)
          {
              auto t = quellmarTree();
              t["Factory"] = "a file";
              return t;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        const auto root = home.presetRoot();
        Disk disk;
        int entries = 0;
        std::string stagingName;
        disk.afterEachUnpackedEntry = [&](const juce::File& staging)
        {
            if (++entries == c.at)
            {
                stagingName = staging.getFileName().toStdString();
                c.change(root, staging);
            }
        };

        ScopedStderrCapture captured;
        disk.initDiskAndDirs();
        const auto told = captured.text();

        EXPECT_EQ(told, c.told.empty() ? std::string() : unpackFailure(root, c.told));
        EXPECT_TRUE(sameTree(treeOf(root), c.expect(stagingName)));
    }
}

TEST(PresetFolders, MissingUserFolderIsCreatedAgain)
{
    ScopedTempHome home;
    AfxProcessor processor;
    ASSERT_TRUE(home.presetRoot().getChildFile("User").deleteRecursively());
    processor.manager.disk.initDiskAndDirs();
    EXPECT_TRUE(sameTree(treeOf(home.presetRoot()), firstStartTree()));
}

// A root that cannot be made: the paths are set all the same, nothing else
// is made, and stderr says why the root could not be made.
TEST(PresetFolders, ARootThatCannotBeMadeGetsItsPathsAndItsCauseSaid)
{
    const struct
    {
        const char* what;
        std::function<void(ScopedTempHome& home)> prepare;
        bool obeyPermissions;
        const char* cause;
        Tree config;
    } cases[] = {
        { "a file in its place", [](ScopedTempHome& home) { write(home.presetRoot(), "a file"); }, false, "File exists",
          { { "VORNIDE", "a file" } } },
        { "a folder it may not be made in",
          [](ScopedTempHome& home)
          {
              ASSERT_TRUE(home.config().createDirectory());
              ASSERT_EQ(::chmod(home.config().getFullPathName().toRawUTF8(), 0555), 0);
          },
          true, "Permission denied", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        c.prepare(home);
        const auto root = home.presetRoot().getFullPathName();
        Disk disk;
        std::string told;
        {
            ScopedPermissionsObeyed obeyed;
            if (c.obeyPermissions && ! obeyed.active())
                GTEST_SKIP() << "file permissions cannot be put in force here";
            ScopedStderrCapture captured;
            disk.initDiskAndDirs();
            told = captured.text();
        }
        ASSERT_EQ(::chmod(home.config().getFullPathName().toRawUTF8(), 0755), 0);

        EXPECT_EQ(disk.rootDir, root);
        EXPECT_EQ(disk.userDir, root + "/User");
        EXPECT_EQ(disk.factoryDir, root + "/Factory");
        EXPECT_EQ(told, "VORNIDE: the preset folder " + root.toStdString() + " could not be made: " + c.cause + "\n");
        EXPECT_TRUE(sameTree(treeOf(home.config()), c.config));
    }
}

// A "User" that cannot be made is said in the words said for the root, once
// while it stays; the rest of the set-up goes on, and Factory is unpacked
// all the same.
TEST(PresetFolders, AUserFolderThatCannotBeMadeIsSaidOnceAndTheRestIsSetUp)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    const auto user = root.getChildFile("User");
    const auto told = [&](const char* cause)
    { return "VORNIDE: the preset folder " + user.getFullPathName().toStdString() + " could not be made: " + cause + "\n"; };
    const auto nowhere = home.folder.getChildFile("nowhere").getFullPathName();

    const struct
    {
        const char* what;
        std::function<void()> change;
        std::string told;
        std::function<void(Tree& expected)> expect;
    } steps[] = {
        { "a file as User, on a first start", [&] { write(user, "a file"); }, told("File exists"),
          [](Tree& t) { t["User"] = "a file"; } },
        { "still there", [] {}, "", [](Tree& t) { t["User"] = "a file"; } },
        { "gone: made", [&] { ASSERT_TRUE(user.deleteFile()); }, "", [](Tree&) {} },
        { "a link that leads nowhere as User", [&] { ASSERT_TRUE(user.deleteRecursively()); makeLink(user, nowhere); },
          // The tree reads the link as an empty file.
          told("File exists"), [](Tree& t) { t["User"] = ""; } },
    };

    Disk disk;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        ScopedStderrCapture captured;
        disk.initDiskAndDirs();
        EXPECT_EQ(captured.text(), step.told);
        EXPECT_EQ(disk.userDir, user.getFullPathName());
        auto expected = firstStartTree();
        step.expect(expected);
        EXPECT_TRUE(sameTree(treeOf(root), expected));
    }
    EXPECT_TRUE(user.isSymbolicLink());
    EXPECT_FALSE(juce::File(nowhere).exists());
}

// Each set-up tries again: a failure is said once while it stays, and again
// when it comes back after a success.
TEST(PresetFolders, AFailureIsSaidOnceWhileItStaysAndAgainWhenItComesBack)
{
    ScopedTempHome home;
    const auto root = home.presetRoot();
    AfxProcessor processor;
    const auto factory = root.getChildFile("Factory");
    const auto inTheWay = unpackFailure(root, "Factory is in the way");
    const auto elsewhere = home.folder.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    const auto notRestored = "VORNIDE: the factory preset Default could not be restored into " + factory.getFullPathName().toStdString()
                             + ": Factory is a symbolic link\n";

    const struct
    {
        const char* what;
        std::function<void()> change;
        std::string told;
    } steps[] = {
        { "a file as Factory", [&] { ASSERT_TRUE(factory.deleteRecursively()); write(factory, "a file"); }, inTheWay },
        { "still there", [] {}, "" },
        { "gone: the unpack succeeds", [&] { ASSERT_TRUE(factory.deleteFile()); }, "" },
        { "back after the success", [&] { ASSERT_TRUE(factory.deleteRecursively()); write(factory, "a file"); }, inTheWay },
        { "another failure: a link to a folder elsewhere as Factory",
          [&]
          {
              ASSERT_TRUE(factory.deleteFile());
              makeLink(factory, elsewhere.getFullPathName());
          },
          notRestored },
        { "the first failure again", [&] { ASSERT_TRUE(factory.deleteFile()); write(factory, "a file"); }, inTheWay },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        ScopedStderrCapture captured;
        processor.manager.disk.initDiskAndDirs();
        EXPECT_EQ(captured.text(), step.told);
    }
}
