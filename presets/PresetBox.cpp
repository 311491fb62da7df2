// The preset box of GenericEditor: its menu of folders and presets, the
// selection of the current preset, loading on a pick, and saving.

#include "Editor.h"

#include <algorithm>
#include <limits>

#include "Afx.h"
#include "FileInPlace.h"
#include "PresetFile.h"
#include "Processor.h"

namespace
{
constexpr int saveAsId = 1;
constexpr int rescanId = 2;
constexpr int userIdBase = 100;
// Each further folder owns one block of ids of this size.
constexpr int folderIdBlock = 1000000;

const juce::String saveDialogTitle = "Enter file name to save";

// The largest id a box item can have.
constexpr juce::int64 maxItemId = std::numeric_limits<int>::max();

// The first id of the block an id lies in.
juce::int64 blockOf(juce::int64 id)
{
    return (id / folderIdBlock) * folderIdBlock;
}

// How many presets a folder whose ids start at the base can list: as many
// as its block holds, and none with an id above maxItemId.
int presetsFitting(juce::int64 base)
{
    return static_cast<int>(std::min(blockOf(base) + folderIdBlock, maxItemId + 1) - base);
}

juce::StringArray presetNamesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*" + Afx::PRESET_EXT))
        names.add(file.getFileNameWithoutExtension());
    names.sort(true);
    return names;
}
} // namespace

void GenericEditor::presetFillMenu()
{
    const auto& rootDir = afxProcessor.manager.disk.rootDir;

    juce::StringArray folderNames;
    for (const auto& folder : juce::File(rootDir).findChildFiles(juce::File::findDirectories, false, "*"))
        folderNames.add(folder.getFileName());
    folderNames.sort(true);

    dirSubMenus.clear();
    Afx::DirToSubMenuStruct user;
    user.idBase = userIdBase;
    user.dirName = Afx::PRESET_DIR_USER;
    dirSubMenus.push_back(std::move(user));

    // A block for each further folder while its first id fits an item id:
    // further folders are left out, so every id names its own folder.
    juce::int64 nextBase = folderIdBlock;
    for (const auto& name : folderNames)
    {
        // An unpack under way, or one that was cut short, is no preset folder.
        if (name == Afx::PRESET_DIR_USER || FileInPlace::isTemporaryName(name))
            continue;
        if (nextBase > maxItemId)
            break;
        Afx::DirToSubMenuStruct entry;
        entry.idBase = static_cast<int>(nextBase);
        entry.dirName = name;
        dirSubMenus.push_back(std::move(entry));
        nextBase += folderIdBlock;
    }

    // The menu only: selection, texts and handler stay as they are.
    auto& menu = *presetCombo.getRootMenu();
    menu.clear();
    presetCombo.addSectionHeading("Actions:");
    presetCombo.addItem("Save As...", saveAsId);
    presetCombo.addItem("Rescan Presets", rescanId);
    menu.addSeparator();
    presetCombo.addSectionHeading("Predefined presets");

    juce::StringArray userPresets;
    for (auto& entry : dirSubMenus)
    {
        entry.presetNames = presetNamesIn(juce::File(rootDir + PATH_DELIMITER + entry.dirName));
        entry.presetNames.removeRange(presetsFitting(entry.idBase), entry.presetNames.size());
        // A case variant of "User" is taken for the user folder too, where
        // file names ignore case.
        if (entry.dirName.equalsIgnoreCase(Afx::PRESET_DIR_USER))
        {
            userPresets = entry.presetNames;
            continue;
        }
        entry.subMenu.clear();
        for (int i = 0; i < entry.presetNames.size(); ++i)
            entry.subMenu.addItem(entry.idBase + i, entry.presetNames[i], true, false);
        menu.addSubMenu(entry.dirName, entry.subMenu, true);
    }

    menu.addSeparator();
    presetCombo.addSectionHeading("User presets:");
    presetCombo.addItemList(userPresets, userIdBase);
    menu.addSeparator();
}

void GenericEditor::presetSelectByNameAndSubDir()
{
    const auto& name = afxProcessor.presetName;
    const auto& folder = afxProcessor.presetSubdir;

    // The ids of the folder's block; none when the folder is not listed.
    juce::int64 first = 0, last = -1;
    for (const auto& entry : dirSubMenus)
        if (entry.dirName == folder)
        {
            first = entry.idBase;
            last = first + presetsFitting(first) - 1;
            break;
        }

    int matchId = 0;
    for (int i = 0; i < presetCombo.getNumItems(); ++i)
    {
        const int id = presetCombo.getItemId(i);
        if (id >= first && id <= last && presetCombo.getItemText(i) == name)
        {
            matchId = id;
            break;
        }
    }

    juce::String shown = name;
    int selectId = matchId;
    if (matchId == 0)
    {
        shown = Afx::PRESET_NOTFOUND_NAME;
        afxProcessor.presetChanged = 1;
    }
    else if (afxProcessor.presetChanged == 1 || afxProcessor.presetChanged == 2)
    {
        // A modified preset shows its name with nothing selected, so that
        // picking it again reloads it.
        selectId = 0;
    }

    currentPresetName = shown;
    presetCombo.setTextWhenNothingSelected(shown);
    presetCombo.setTextWhenNoChoicesAvailable(shown);
    presetCombo.setSelectedId(selectId, juce::dontSendNotification);
}

void GenericEditor::onPresetComboChange()
{
    const int id = presetCombo.getSelectedId();
    if (id == rescanId)
    {
        presetFillMenu();
        presetSelectByNameAndSubDir();
        return;
    }
    if (id == saveAsId)
    {
        presetsSaveAs();
        return;
    }

    const auto name = presetCombo.getItemText(presetCombo.indexOfItemId(id));
    // The folder comes from the id's block, never from the name.
    juce::String folder;
    if (id >= userIdBase && blockOf(id) == 0)
        folder = Afx::PRESET_DIR_USER;
    else
        for (const auto& entry : dirSubMenus)
            if (entry.idBase == blockOf(id))
            {
                folder = entry.dirName;
                break;
            }

    const juce::File file(afxProcessor.manager.disk.rootDir + PATH_DELIMITER + folder + PATH_DELIMITER + name
                          + Afx::PRESET_EXT);
    if (! file.existsAsFile())
    {
        afxProcessor.presetName = name;
        afxProcessor.presetSubdir = folder;
        presetCombo.setTextWhenNothingSelected(name);
        presetCombo.setSelectedId(0, juce::dontSendNotification);
        return;
    }

    // A file that cannot be read as one XML document must not replace the
    // sound by an empty or broken state: nothing changes.
    const auto tree = PresetFile::read(file);
    if (! tree.has_value())
    {
        presetSelectByNameAndSubDir();
        return;
    }

    afxProcessor.presetName = name;
    afxProcessor.presetSubdir = folder;
    afxProcessor.replaceParameterState(*tree);
    afxProcessor.presetChanged = 0;
    presetCombo.setSelectedId(id, juce::dontSendNotification);
    // The editor's largest size: all of it.
    repaint(0, 0, 512, 512);
}

void GenericEditor::presetsSaveAs()
{
    auto& disk = afxProcessor.manager.disk;
    disk.initDiskAndDirs();

    const juce::File initialFile(disk.userDir + PATH_DELIMITER + currentPresetName);
    // Replacing the chooser abandons a dialog still open: its handler never runs.
    fileChooser = std::make_unique<juce::FileChooser>(saveDialogTitle, initialFile, "*" + Afx::PRESET_EXT, true, false,
                                                      nullptr);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode,
                             [this](const juce::FileChooser& chooser) { onPresetFileChosen(chooser); });
}

void GenericEditor::onPresetSaveClicked()
{
    presetsSaveAs();
}

void GenericEditor::onPresetFileChosen(const juce::FileChooser& chooser)
{
    presetsSaveTo(chooser.getResult());
}

void GenericEditor::presetsSaveTo(const juce::File& chosen)
{
    if (chosen == juce::File())
    {
        presetSelectByNameAndSubDir();
        return;
    }

    // The dialog here never adds the extension; without it the file would
    // not be listed. copyState flushes the parameters, so the file holds the
    // values the controls show.
    const auto target = PresetFile::withPresetExtension(chosen);
    const auto written = PresetFile::write(target, PresetFile::textOf(apvts.copyState()));
    if (! written.wasOk())
    {
        // A failed save must never pass for a good one.
        presetSelectByNameAndSubDir();
        if (onPresetSaveFailed)
            onPresetSaveFailed(written.file, written.failure);
        return;
    }

    afxProcessor.presetName = written.file.getFileNameWithoutExtension();
    afxProcessor.presetSubdir = written.file.getParentDirectory().getFileName();
    afxProcessor.presetChanged = 0;
    presetFillMenu();
    presetSelectByNameAndSubDir();
}

void GenericEditor::tellPresetSaveFailed(const juce::File& file, const juce::String& reason)
{
    // Asynchronous: no modal loop runs inside the dialog's completion.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle("Preset not saved")
                                     .withMessage("The preset could not be written to\n" + file.getFullPathName()
                                                  + "\n\n" + reason + ".")
                                     .withButton("OK"),
                                 [](int) {});
}
