#pragma once

// Every name and text that more than one part of the program must spell alike.
// The ids and the tree type are written into saved states and preset files, so
// they are file formats: never change them.

#include <string>

#include <juce_core/juce_core.h>

#include "BinaryData.h"

inline const std::string JUCE_IDENT = "VornideIdentifier";
inline const juce::String DAW_PLUGIN_NAME = "Vornide 1.0";
inline const juce::String VERSION_STRING = "1.0";
inline const juce::String PATH_DELIMITER = "/";

namespace Afx
{
inline const juce::String PRESET_EXT = ".VornidePreset";
inline const juce::String PRESET_DEFAULT_NAME = "Default";
inline const juce::String PRESET_NOTFOUND_NAME = "Untitled";
inline const juce::String PRESET_DIR_USER = "User";
inline const juce::String PRESET_DIR_FACTORY = "Factory";

namespace Params
{
inline const juce::String boolBpTreeName = "bp";
inline const juce::String boolBpScreenName = "BYPASS";
inline const juce::String potDryTreeName = "dry";
inline const juce::String potDryScreenName = "DRY";
inline const juce::String potM24TreeName = "m24";
inline const juce::String potM24ScreenName = "-2";
inline const juce::String potM12TreeName = "m12";
inline const juce::String potM12ScreenName = "-1";
inline const juce::String potP12TreeName = "p12";
inline const juce::String potP12ScreenName = "+1";
inline const juce::String potP24TreeName = "p24";
inline const juce::String potP24ScreenName = "+2";
inline const juce::String boolRandomTreeName = "ramdomBtn";
inline const juce::String boolRandomScreenName = "RANDOMIZE";
inline const juce::String comboLpfTreeName = "lpfCombo";
inline const juce::String comboLpfScreenName = "LPF";
inline const juce::StringArray lpfComboNames { "OFF", "2560 HZ", "3400 HZ" };
inline const juce::String comboHpfTreeName = "hpfCombo";
inline const juce::String comboHpfScreenName = "HPF";
inline const juce::StringArray hpfComboNames { "OFF", "100 HZ", "300 HZ" };
} // namespace Params

// Each picture is one embedded PNG file; its byte count is BinaryData's
// matching ...Size constant, passed beside the pointer when it is decoded.
namespace Gfx
{
inline const char* imgBackgroundPng = BinaryData::background_png;
inline const char* imgKnobsPng = BinaryData::knobs_png;
inline const char* imgBypassOffPng = BinaryData::bypass_off_png;
inline const char* imgBypassOnPng = BinaryData::bypass_on_png;
inline const char* imgMonoOffPng = BinaryData::mono_off_png;
inline const char* imgMonoOnPng = BinaryData::mono_on_png;
inline const char* imgRandomOffPng = BinaryData::random_off_png;
inline const char* imgRandomOnPng = BinaryData::random_on_png;
inline const char* imgPresetSaveOffPng = BinaryData::preset_save_off_png;
inline const char* imgPresetSaveOnPng = BinaryData::preset_save_on_png;
} // namespace Gfx
} // namespace Afx
