#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "AfxLookAndFeel.h"
#include "DirToSubMenuStruct.h"

class AfxProcessor;

// The plugin's window: knobs, toggles, buttons and boxes over a background
// picture, laid out on a 512 x 512 design grid. Runs on the message thread.
//
// Declaration order is ownership order: the looks outlive every control, and
// each attachment, declared right after its control, goes before it.
class GenericEditor : public juce::AudioProcessorEditor, public juce::ComponentListener, private juce::Timer
{
public:
    GenericEditor(AfxProcessor& processorToEdit, juce::AudioProcessorValueTreeState& state);
    ~GenericEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Every 40 ms: shows or clears the preset-changed mark.
    void timerCallback() override;

    void sliderSetup(juce::Slider& knob, juce::LookAndFeel_V4& look,
                     std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                     const juce::String& parameterId);
    void comboSetup(juce::ComboBox& box, juce::LookAndFeel_V4& look,
                    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                    const juce::String& parameterId, const juce::StringArray& items, juce::String textWhenNothingSelected);

    void onMonoClicked();
    void onRandomClicked();

    // The preset box, in presets/.
    void presetFillMenu();
    void presetSelectByNameAndSubDir();
    void presetsSaveAs();
    void onPresetSaveClicked();
    void onPresetComboChange();
    void onPresetFileChosen(const juce::FileChooser& chooser);
    // The writer behind the save dialog: the chosen file, or none when the
    // dialog was cancelled.
    void presetsSaveTo(const juce::File& chosen);
    // Tells the user which preset file could not be written and why, in an
    // asynchronous message box. A member, so tests can see it called.
    static void tellPresetSaveFailed(const juce::File& file, const juce::String& reason);
    std::function<void(const juce::File&, const juce::String&)> onPresetSaveFailed = tellPresetSaveFailed;

    AfxProcessor& afxProcessor;
    juce::AudioProcessorValueTreeState& apvts;

    AfxLookAndFeel afxLookAndFeel;
    FilterComboLookAndFeel filterComboLookAndFeel;
    MonoLookAndFeel monoLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;
    SliderLookAndFeelM sliderLookAndFeel;

    juce::Image backgroundImage;
    juce::ImageButton presetSaveButton;
    juce::ImageButton randomButton;
    juce::ToggleButton bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    juce::ToggleButton monoButton;
    juce::Slider knobM24;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobM24Attachment;
    juce::Slider knobM12;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobM12Attachment;
    juce::Slider knobDry;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobDryAttachment;
    juce::Slider knobP12;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobP12Attachment;
    juce::Slider knobP24;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobP24Attachment;
    juce::ComboBox lpfComboBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> lpfComboAttachment;
    juce::ComboBox hpfComboBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> hpfComboAttachment;
    juce::ComboBox presetCombo;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String currentPresetName;
    std::vector<Afx::DirToSubMenuStruct> dirSubMenus;
    juce::Label presetChangedMark;
    juce::Label versionLabel;

    float scale = 1.0f;
    int textBoxWidth = 1;
    int textBoxHeight = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GenericEditor)
};
