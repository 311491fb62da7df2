// The preset folders: a new processor sets them up under HOME and unpacks the
// factory presets on first start; later set-ups restore "Default" only, or
// unpack everything again when "Factory" is gone.

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "Disk.h"
#include "FactoryPresets.h"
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
        { "Factory deleted, an entry that cannot be replaced: the unpack stops there",
          [&](const juce::File& root)
          {
              ASSERT_TRUE(root.getChildFile("Factory").deleteRecursively());
              ASSERT_TRUE(quellmar(root, "Synthorgan").deleteFile());
              ASSERT_TRUE(quellmar(root, "Put Me Before OD").deleteFile());
              write(quellmar(root, "Put Me Before OD").getChildFile("inside"), "x");
          },
          [](Tree& t)
          {
              t["Quellmar/Put Me Before OD.VornidePreset"] = folderMark;
              t["Quellmar/Put Me Before OD.VornidePreset/inside"] = "x";
              t.erase("Quellmar/Synthorgan.VornidePreset");
          } },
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
        processor.manager.disk.initDiskAndDirs();

        auto expected = firstStartTree();
        c.expect(expected);
        EXPECT_TRUE(sameTree(treeOf(root), expected));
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
