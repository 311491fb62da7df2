#pragma once

// Helpers for the preset box tests: the box's menu as text lines, picks as
// the menu or the keyboard makes them, preset folders laid out by hand, and
// JUCE's own save dialog reached without a screen.

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorTestSupport.h"
#include "PresetTextSupport.h"
#include "ScopedTempHome.h"

namespace testsupport
{
// One line per menu entry, depth first: "# HEADING", "ID TEXT", "---", and
// "> FOLDER" (with " (disabled)" when it cannot open) followed by its items
// indented by two blanks.
inline void addMenuLines(const juce::PopupMenu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back(indent + "---");
        else if (item.isSectionHeader)
            lines.push_back(indent + "# " + item.text.toStdString());
        else if (item.subMenu != nullptr)
        {
            lines.push_back(indent + "> " + item.text.toStdString() + (item.isEnabled ? "" : " (disabled)"));
            addMenuLines(*item.subMenu, indent + "  ", lines);
        }
        else
            lines.push_back(indent + std::to_string(item.itemID) + " " + item.text.toStdString()
                            + (item.isEnabled ? "" : " (disabled)") + (item.isTicked ? " (ticked)" : ""));
    }
}

inline std::vector<std::string> menuLines(juce::ComboBox& box)
{
    std::vector<std::string> lines;
    addMenuLines(*box.getRootMenu(), "", lines);
    return lines;
}

// The menu right after the first start: the packed presets, no user preset.
inline std::vector<std::string> firstStartMenu()
{
    return { "# Actions:", "1 Save As...", "2 Rescan Presets", "---", "# Predefined presets",
             "> Factory",
             "  1000000 Bright Organ", "  1000001 Classic Suboctave", "  1000002 Default", "  1000003 Fat Organ",
             "  1000004 For Bass Solo", "  1000005 Gentle  2Up 2Sub", "  1000006 Let It Doom",
             "  1000007 Melodic Whistler", "  1000008 Rich Midrange", "  1000009 Twelve-String Guitar",
             "  1000010 Underworld Monsters",
             "> Quellmar",
             "  2000000 Delicate 12-Strings", "  2000001 Put Me Before OD", "  2000002 Synthorgan",
             "---", "# User presets:", "---" };
}

// Makes the box's change handler run as a pick in its menu or an arrow key
// makes it run: JUCE posts the notice and the message loop delivers it.
// Returns whether the handler ran.
template <typename Action>
bool runAsUserChange(GenericEditor& editor, Action action, int timeoutMs = 2000)
{
    auto& box = editor.presetCombo;
    bool handled = false;
    const auto previous = box.onChange;
    box.onChange = [&]
    {
        if (previous)
            previous();
        handled = true;
    };
    action();
    runMessageLoopUntil([&] { return handled; }, timeoutMs);
    box.onChange = previous;
    return handled;
}

// The id chosen from the box's menu, as a mouse pick sets it.
inline void pick(GenericEditor& editor, int id)
{
    if (! runAsUserChange(editor, [&] { editor.presetCombo.setSelectedId(id); }))
        throw std::runtime_error("picking id " + std::to_string(id) + " ran no handler");
}

inline juce::File presetFile(const ScopedTempHome& home, const juce::String& folder, const juce::String& name)
{
    return home.presetRoot().getChildFile(folder).getChildFile(name + ".VornidePreset");
}

// For its lifetime the program finds no desktop dialog helper (zenity,
// kdialog) on PATH, so JUCE opens its own save dialog whatever the machine
// has installed. JUCE asks once per process, at the first file chooser.
class ScopedNoDialogHelpers
{
public:
    ScopedNoDialogHelpers() : empty(makeTempFolder("vornide-path"))
    {
        if (const char* path = std::getenv("PATH"))
            old = path;
        ::setenv("PATH", empty.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedNoDialogHelpers()
    {
        if (old)
            ::setenv("PATH", old->c_str(), 1);
        else
            ::unsetenv("PATH");
        empty.deleteRecursively();
    }

    ScopedNoDialogHelpers(const ScopedNoDialogHelpers&) = delete;
    ScopedNoDialogHelpers& operator=(const ScopedNoDialogHelpers&) = delete;

private:
    const juce::File empty;
    std::optional<std::string> old;
};

// JUCE's own save dialog while it is open (on the desktop without a window
// when there is no screen), or nothing.
inline juce::FileChooserDialogBox* openSaveDialog()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(modal.getModalComponent(i)))
            return dialog;
    return nullptr;
}

template <typename Wanted>
Wanted* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<Wanted*>(child))
            return wanted;
        if (auto* inside = findChild<Wanted>(*child))
            return inside;
    }
    return nullptr;
}
} // namespace testsupport
