// The preset box's menu of folders and presets, and how it shows the
// processor's current preset.

#include <gtest/gtest.h>

#include <set>

#include "FactoryPresets.h"
#include "FileFaults.h"
#include "PresetBoxTestSupport.h"

using namespace testsupport;

namespace
{
using Lines = std::vector<std::string>;

// Concatenates the line groups in the order given, so an expected menu can be assembled from its
// head, folder blocks and user part.
Lines join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The fixed top of every menu as menuLines prints it: the two action items with ids 1 and 2, a
// separator and the heading above the folder sub-menus.
const Lines menuHead = { "# Actions:", "1 Save As...", "2 Rescan Presets", "---", "# Predefined presets" };

// User presets sit at the top level between their heading and a closing separator, not in a
// sub-menu; an empty list still keeps both separators and the heading.
Lines userPart(const Lines& items)
{
    return join({ { "---", "# User presets:" }, items, { "---" } });
}

// A sub-menu as the first start leaves it, with its ids from the base.
Lines packedFolder(const char* folder, int base)
{
    // Builds the expected sub-menu lines for one packed folder: a "> name" title, then each entry
    // of factoryPresets whose folder matches, in table order, with ids counting up from base; for
    // example, the third Factory preset at base 1000000 gets 1000002.
    Lines lines { std::string("> ") + folder };
    int id = base;
    for (const auto& preset : factoryPresets)
        if (std::string(preset.folder) == folder)
            lines.push_back("  " + std::to_string(id++) + " " + preset.name);
    return lines;
}

// Expected state of one dirSubMenus entry: its first id, its folder name and how many preset names
// it holds.
struct Folder
{
    int idBase;
    const char* name;
    int presets;
};

void expectFolders(const GenericEditor& editor, const std::vector<Folder>& expected)
{
    // An ASSERT here returns from this helper only, and it stops the loop before it indexes past
    // the end of dirSubMenus when the sizes differ; the test itself carries on.
    ASSERT_EQ(editor.dirSubMenus.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Names the folder in any failure message, so a mismatch can be traced to its entry.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(editor.dirSubMenus[i].idBase, expected[i].idBase);
        EXPECT_EQ(editor.dirSubMenus[i].dirName, expected[i].name);
        EXPECT_EQ(editor.dirSubMenus[i].presetNames.size(), expected[i].presets);
    }
}
} // namespace

TEST(PresetMenu, AfterTheFirstStartListsThePackedPresetsAndSelectsDefault)
{
    ScopedTempHome home;
    AfxProcessor processor;
    auto editor = openEditor(processor);
    auto& box = editor->presetCombo;

    EXPECT_EQ(menuLines(box), firstStartMenu());
    EXPECT_EQ(firstStartMenu(), join({ menuHead, packedFolder("Factory", 1000000), packedFolder("Quellmar", 2000000),
                                       userPart({}) }));
    // Entry 0 is the user folder with id base 100, although the user part is printed last in the
    // menu; each further folder gets its own block of a million ids.
    expectFolders(*editor, { { 100, "User", 0 }, { 1000000, "Factory", 11 }, { 2000000, "Quellmar", 3 } });
    // The folder's entries keep their sub-menus; the user entry has none.
    EXPECT_EQ(editor->dirSubMenus[1].subMenu.getNumItems(), 11);
    // The user entry's sub-menu stays empty because its presets are added to the root menu
    // instead.
    EXPECT_EQ(editor->dirSubMenus[0].subMenu.getNumItems(), 0);

    // Default is the third Factory preset, so it gets Factory's base plus 2.
    EXPECT_EQ(box.getSelectedId(), 1000002);
    EXPECT_EQ(box.getText(), "Default");
    EXPECT_EQ(box.getTextWhenNothingSelected(), "Default");
    EXPECT_EQ(box.getTextWhenNoChoicesAvailable(), "Default");
    EXPECT_EQ(editor->currentPresetName, "Default");
    // Opening the editor and selecting the current preset leaves the changed marker at 0.
    EXPECT_EQ(processor.presetChanged, 0);
}

TEST(PresetMenu, FurtherFoldersAndFilesAsTheRescanFindsThem)
{
    // One rescan scenario: files or folders to add, folders to delete, then the menu and folder
    // entries expected afterwards.
    struct Case
    {
        const char* name;
        // Paths under the preset root; a trailing "/" makes a folder.
        std::vector<const char*> entries;
        std::vector<const char*> removed;
        Lines menu;
        std::vector<Folder> folders;
    };
    // Folders sort by name, and each one takes the next million block. Alpha pushes Factory to
    // 2000000, and an empty or preset-less folder still uses up a block. The folder "user" takes
    // block 3000000, yet it gets no sub-menu line, and its preset is what fills the user list. A
    // double extension loses only the last ".VornidePreset". Of the three temporary-looking
    // folders, only ".vornide-xyz.tmp" is listed.
    const Case cases[] = {
        { "a folder sorted before Factory shifts the blocks", { "Alpha/One.VornidePreset", "Alpha/two.VornidePreset" }, {},
          join({ menuHead, { "> Alpha", "  1000000 One", "  1000001 two" }, packedFolder("Factory", 2000000),
                 packedFolder("Quellmar", 3000000), userPart({}) }),
          { { 100, "User", 0 }, { 1000000, "Alpha", 2 }, { 2000000, "Factory", 11 }, { 3000000, "Quellmar", 3 } } },
        { "user presets sorted ignoring case", { "User/b.VornidePreset", "User/C.VornidePreset", "User/A.VornidePreset" }, {},
          join({ menuHead, packedFolder("Factory", 1000000), packedFolder("Quellmar", 2000000),
                 userPart({ "100 A", "101 b", "102 C" }) }),
          { { 100, "User", 3 }, { 1000000, "Factory", 11 }, { 2000000, "Quellmar", 3 } } },
        { "a case variant of User takes a block and replaces the user list",
          { "User/Mine.VornidePreset", "user/Low.VornidePreset", "Zeta/Z.VornidePreset" }, {},
          join({ menuHead, packedFolder("Factory", 1000000), packedFolder("Quellmar", 2000000), { "> Zeta", "  4000000 Z" },
                 userPart({ "100 Low" }) }),
          { { 100, "User", 1 }, { 1000000, "Factory", 11 }, { 2000000, "Quellmar", 3 }, { 3000000, "user", 1 },
            { 4000000, "Zeta", 1 } } },
        { "an empty folder and one of other files are disabled titles", { "Empty/", "Notes/readme.txt" }, {},
          join({ menuHead, { "> Empty (disabled)" }, packedFolder("Factory", 2000000), { "> Notes (disabled)" },
                 packedFolder("Quellmar", 4000000), userPart({}) }),
          { { 100, "User", 0 }, { 1000000, "Empty", 0 }, { 2000000, "Factory", 11 }, { 3000000, "Notes", 0 },
            { 4000000, "Quellmar", 3 } } },
        { "hidden folders and files are listed", { ".hidden/H.VornidePreset", "User/.secret.VornidePreset" }, {},
          join({ menuHead, { "> .hidden", "  1000000 H" }, packedFolder("Factory", 2000000),
                 packedFolder("Quellmar", 3000000), userPart({ "100 .secret" }) }),
          { { 100, "User", 1 }, { 1000000, ".hidden", 1 }, { 2000000, "Factory", 11 }, { 3000000, "Quellmar", 3 } } },
        { "a double extension keeps one, folders and other files are no presets",
          { "User/Twice.VornidePreset.VornidePreset", "User/Folder.VornidePreset/", "User/Other.txt" }, {},
          join({ menuHead, packedFolder("Factory", 1000000), packedFolder("Quellmar", 2000000),
                 userPart({ "100 Twice.VornidePreset" }) }),
          { { 100, "User", 1 }, { 1000000, "Factory", 11 }, { 2000000, "Quellmar", 3 } } },
        // An unpack under way, or cut short, stages in such a folder.
        { "the program's temporary folders are no preset folders",
          { ".vornide-0123456789abcdef.tmp/Bright Organ.VornidePreset", ".vornide-1.tmp/", ".vornide-xyz.tmp/X.VornidePreset" }, {},
          join({ menuHead, { "> .vornide-xyz.tmp", "  1000000 X" }, packedFolder("Factory", 2000000),
                 packedFolder("Quellmar", 3000000), userPart({}) }),
          { { 100, "User", 0 }, { 1000000, ".vornide-xyz.tmp", 1 }, { 2000000, "Factory", 11 }, { 3000000, "Quellmar", 3 } } },
        { "without a user folder the headings stay", {}, { "User", "Quellmar" },
          join({ menuHead, packedFolder("Factory", 1000000), userPart({}) }),
          { { 100, "User", 0 }, { 1000000, "Factory", 11 } } },
    };

    // Each case starts from a fresh home and processor, so files written by one case cannot show
    // up in another.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTempHome home;
        AfxProcessor processor;
        auto editor = openEditor(processor);
        // The first start must give the standard menu before the case changes anything on disk.
        ASSERT_EQ(menuLines(editor->presetCombo), firstStartMenu());

        for (const juce::String entry : c.entries)
        {
            const auto file = home.presetRoot().getChildFile(entry);
            // An entry ending in "/" becomes a directory. This is how a folder named like a preset
            // file is made; every other entry becomes a preset file.
            if (entry.endsWith("/"))
                ASSERT_TRUE(file.createDirectory());
            else
                writeBytes(file, presetText(""));
        }
        for (const auto* gone : c.removed)
            ASSERT_TRUE(home.presetRoot().getChildFile(gone).deleteRecursively());

        // Nothing shows before the rescan; the rescan keeps the selection.
        EXPECT_EQ(menuLines(editor->presetCombo), firstStartMenu());
        // Id 2 is the "Rescan Presets" action, so picking it rebuilds the menu from disk.
        pick(*editor, 2);
        EXPECT_EQ(menuLines(editor->presetCombo), c.menu);
        expectFolders(*editor, c.folders);
        EXPECT_EQ(editor->presetCombo.getText(), "Default");
        EXPECT_EQ(processor.presetName, "Default");
        // A rescan neither loads a preset nor marks the current one as changed.
        EXPECT_EQ(processor.presetChanged, 0);
        if (! c.removed.empty())
        {
            // With User deleted, the rescan still prints the user headings but must not create the
            // folder again.
            EXPECT_FALSE(home.presetRoot().getChildFile("User").isDirectory()) << "a rescan sets up no folder";
        }
    }
}

TEST(PresetMenu, FolderNamesThatDifferOnlyInCaseGetASubMenuEach)
{
    ScopedTempHome home;
    AfxProcessor processor;
    // Written before the editor opens, so the first scan already sees both "Factory" and
    // "factory".
    writeBytes(home.presetRoot().getChildFile("factory/Lower.VornidePreset"), presetText(""));
    auto editor = openEditor(processor);

    // User, the two case variants of Factory, and Quellmar.
    ASSERT_EQ(editor->dirSubMenus.size(), 4u);
    // Next to each other, in either order between them.
    const auto& a = editor->dirSubMenus[1];
    const auto& b = editor->dirSubMenus[2];
    EXPECT_EQ(a.idBase, 1000000);
    EXPECT_EQ(b.idBase, 2000000);
    // The test accepts either order for the two variants, as long as they take blocks 1 and 2.
    EXPECT_TRUE((a.dirName == "Factory" && b.dirName == "factory") || (a.dirName == "factory" && b.dirName == "Factory"));
    const auto& lower = a.dirName == "factory" ? a : b;
    EXPECT_EQ(lower.presetNames, juce::StringArray({ "Lower" }));
    EXPECT_EQ(editor->dirSubMenus[3].dirName, "Quellmar");
    EXPECT_EQ(editor->dirSubMenus[3].idBase, 3000000);

    // "Default" is matched in its own folder's block only.
    const int defaultId = (a.dirName == "Factory" ? a.idBase : b.idBase) + 2;
    EXPECT_EQ(editor->presetCombo.getSelectedId(), defaultId);
}

TEST(PresetMenu, TheCurrentPresetIsSelectedOnlyWhileUnchanged)
{
    // Each case sets the processor's current name, folder and changed marker, then gives the id,
    // the text and the marker that opening the editor should produce.
    struct Case
    {
        const char* name;
        const char* folder;
        int changed;
        int selectedId;
        const char* shown;
        int changedAfter;
    };
    // A zero marker selects the preset's id, while a nonzero marker leaves nothing selected but
    // still shows the name. When the name and folder match no item exactly (case counts),
    // "Untitled" is shown and the marker becomes 1, even if it was 2 before. "Fat Organ" exists
    // both in Factory (1000003) and in User (100), so the folder decides. Action texts such as
    // "Save As..." are never matched.
    const Case cases[] = {
        { "Default", "Factory", 0, 1000002, "Default", 0 },
        { "Default", "Factory", 1, 0, "Default", 1 },
        { "Default", "Factory", 2, 0, "Default", 2 },
        { "Synthorgan", "Quellmar", 0, 2000002, "Synthorgan", 0 },
        { "Synthorgan", "Quellmar", 2, 0, "Synthorgan", 2 },
        { "Fat Organ", "Factory", 0, 1000003, "Fat Organ", 0 },
        { "Fat Organ", "User", 0, 100, "Fat Organ", 0 },
        { "Fat Organ", "User", 1, 0, "Fat Organ", 1 },
        // Not found: the name in another folder's block, another case, a
        // folder or a name that is not there.
        { "Synthorgan", "Factory", 0, 0, "Untitled", 1 },
        { "Default", "User", 2, 0, "Untitled", 1 },
        { "default", "Factory", 0, 0, "Untitled", 1 },
        { "Default", "factory", 0, 0, "Untitled", 1 },
        { "Default", "Gone", 0, 0, "Untitled", 1 },
        { "Nothing Here", "Factory", 0, 0, "Untitled", 1 },
        { "", "", 0, 0, "Untitled", 1 },
        { "Save As...", "Factory", 0, 0, "Untitled", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " in " + c.folder + ", marker " + std::to_string(c.changed));
        ScopedTempHome home;
        AfxProcessor processor;
        // Adds the user copy of "Fat Organ" before the editor opens, so the first scan lists it as
        // user id 100.
        writeBytes(presetFile(home, "User", "Fat Organ"), presetText(""));
        processor.presetName = c.name;
        processor.presetSubdir = c.folder;
        processor.presetChanged = c.changed;
        auto editor = openEditor(processor);
        auto& box = editor->presetCombo;

        EXPECT_EQ(box.getSelectedId(), c.selectedId);
        // With no id selected the box's own text is empty, and only the nothing-selected text
        // carries the name.
        EXPECT_EQ(box.getText(), c.selectedId != 0 ? c.shown : "");
        EXPECT_EQ(box.getTextWhenNothingSelected(), c.shown);
        EXPECT_EQ(box.getTextWhenNoChoicesAvailable(), c.shown);
        EXPECT_EQ(editor->currentPresetName, c.shown);
        EXPECT_EQ(processor.presetChanged, c.changedAfter);
        // The name and folder stay, even when they are shown as "Untitled".
        EXPECT_EQ(processor.presetName, c.name);
        EXPECT_EQ(processor.presetSubdir, c.folder);

        // Selecting again tells no handler.
        int changes = 0;
        // Installed only after opening, so only notifications from the second selection are
        // counted.
        box.onChange = [&] { ++changes; };
        editor->presetSelectByNameAndSubDir();
        // Lets any notification queued on the message loop arrive before the count is checked.
        runMessageLoopFor(20);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(box.getSelectedId(), c.selectedId);
    }
}

// Building the menu looks at names only: a FIFO, a link to an endless device
// and a huge file among the presets are listed without being opened (a FIFO
// opened would block the rescan for good).
TEST(PresetMenu, FilesThatAreNoPresetsAreListedWithoutBeingOpened)
{
    ScopedTempHome home;
    AfxProcessor processor;
    auto editor = openEditor(processor);
    // Each odd file goes both into the user folder and into a further folder, so both listing
    // paths are exercised.
    for (const auto* folder : { "User", "Odd" })
    {
        makeFifo(presetFile(home, folder, "Fifo"));
        makeLink(presetFile(home, folder, "Zero"), "/dev/zero");
        // 200 << 20 is 209,715,200 bytes, written as a sparse file.
        makeSparseFile(presetFile(home, folder, "Huge"), 200 << 20);
    }

    pick(*editor, 2);

    // The entries sort by name as Fifo, Huge, Zero. Odd falls between Factory and Quellmar, so it
    // takes block 2000000.
    EXPECT_EQ(menuLines(editor->presetCombo),
              join({ menuHead, packedFolder("Factory", 1000000), { "> Odd", "  2000000 Fifo", "  2000001 Huge", "  2000002 Zero" },
                     packedFolder("Quellmar", 3000000), userPart({ "100 Fifo", "101 Huge", "102 Zero" }) }));
    // The rescan keeps Default selected.
    EXPECT_EQ(editor->presetCombo.getSelectedId(), 1000002);
}

// Each further folder owns a block of a million ids; only the blocks whose
// ids fit an int are given out, and the folders after them are left out, so
// that every id leads to the folder and preset it names.
TEST(PresetMenu, FoldersBeyondTheLastIdBlockAreLeftOut)
{
    ScopedTempHome home;
    AfxProcessor processor;
    // Sorted after Factory and Quellmar: blocks 3 to 2,152.
    constexpr int extraFolders = 2150;
    // Zero-padded names such as "Z0042" sort in numeric order and after "Quellmar".
    const auto folderName = [](int i) { return "Z" + juce::String(i).paddedLeft('0', 4); };
    for (int i = 0; i < extraFolders; ++i)
        ASSERT_TRUE(home.presetRoot().getChildFile(folderName(i)).createDirectory());
    // Block 2,147 is the last whose first id fits an int.
    writeBytes(presetFile(home, folderName(2144), "Last"), presetText("  <PARAM id=\"dry\" value=\"44.0\"/>\r\n"));
    // Z2145 would need block 2,148, starting at 2,148,000,000, which is beyond an int, so its
    // folder and preset must be missing.
    writeBytes(presetFile(home, folderName(2145), "Beyond"), presetText("  <PARAM id=\"dry\" value=\"45.0\"/>\r\n"));
    // A user preset with Quellmar's name; its dry value of 99 would show if the wrong file were
    // loaded.
    writeBytes(presetFile(home, "User", "Synthorgan"), presetText("  <PARAM id=\"dry\" value=\"99.0\"/>\r\n"));

    auto editor = openEditor(processor);

    const auto& folders = editor->dirSubMenus;
    // The user entry plus blocks 1 to 2,147; the 5 extra folders after Z2144 are left out.
    ASSERT_EQ(folders.size(), 1u + 2147u);
    // Starts at 1 to skip the user entry, which has no block.
    for (size_t k = 1; k < folders.size(); ++k)
    {
        const auto expectedName = k == 1 ? juce::String("Factory") : k == 2 ? juce::String("Quellmar") : folderName(static_cast<int>(k) - 3);
        ASSERT_EQ(folders[k].dirName, expectedName) << k;
        ASSERT_EQ(folders[k].idBase, static_cast<int>(k) * 1000000) << k;
    }
    std::set<int> ids;
    // The iterator's true flag walks into sub-menus. Items with id 0, such as headings, separators
    // and disabled titles, are skipped, so every selectable id is checked to be positive and given
    // only once.
    for (juce::PopupMenu::MenuItemIterator it(*editor->presetCombo.getRootMenu(), true); it.next();)
        if (const auto& item = it.getItem(); item.itemID != 0)
        {
            EXPECT_GT(item.itemID, 0) << item.text;
            EXPECT_TRUE(ids.insert(item.itemID).second) << "id given twice: " << item.itemID;
            EXPECT_NE(item.text, "Beyond");
        }
    EXPECT_TRUE(ids.contains(2147000000));

    // Quellmar > Synthorgan loads Quellmar's file, not the user's.
    pick(*editor, 2000002);
    EXPECT_EQ(processor.presetSubdir, "Quellmar");
    // The loaded values are the packed Quellmar file's, not the 99 from the user copy.
    EXPECT_EQ(plain(processor, "dry"), 0.0f);
    EXPECT_NEAR(plain(processor, "p12"), 60.65f, 1.0e-4f);

    // The last block's preset loads, and shows selected again once chosen.
    pick(*editor, 2147000000);
    EXPECT_EQ(processor.presetName, "Last");
    EXPECT_EQ(processor.presetSubdir, folderName(2144));
    EXPECT_EQ(plain(processor, "dry"), 44.0f);
    // Selecting by name and folder again must find the item with the highest id.
    editor->presetSelectByNameAndSubDir();
    EXPECT_EQ(editor->presetCombo.getSelectedId(), 2147000000);
    EXPECT_EQ(editor->currentPresetName, "Last");
}
