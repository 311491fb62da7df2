#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Afx
{
// One preset folder of the preset box: its block of item ids starts at idBase
// (100 for "User", k * 1,000,000 for the k-th further folder).
struct DirToSubMenuStruct
{
    int idBase = 0;
    juce::String dirName;
    juce::StringArray presetNames;
    juce::PopupMenu subMenu;
};
} // namespace Afx
