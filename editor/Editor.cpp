#include "Editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "Afx.h"
#include "Processor.h"

namespace
{
// A value k of the 512 x 512 design grid at the current scale: the float
// product, rounded with halves away from zero (std::round does that).
int designValue(float scale, int k)
{
    return static_cast<int>(std::round(static_cast<float>(k) * scale));
}

juce::Rectangle<int> designBounds(float scale, int x, int y, int w, int h)
{
    return { designValue(scale, x), designValue(scale, y), designValue(scale, w), designValue(scale, h) };
}

juce::Image picture(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// Normal and over pictures alike, so hovering changes nothing; the down
// picture only while pressed.
void setButtonImages(juce::ImageButton& button, const juce::Image& off, const juce::Image& on)
{
    const auto none = juce::Colours::transparentBlack;
    button.setImages(true, true, true, off, 1.0f, none, off, 1.0f, none, on, 1.0f, none, 0.0f);
}

// The power of ten of the first significant digit of a decimal number's text
// (digits, a point, an exponent), with the exponent saturated: its sign tells
// a number too large for a double from one too small.
long long decimalExponentOf(std::string_view number)
{
    const auto mark = number.find_first_of("eE");
    const auto mantissa = number.substr(0, mark);
    const auto point = std::min(mantissa.find('.'), mantissa.size());
    const auto first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return 0;
    const auto power = first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);

    long long exponent = 0;
    if (mark != std::string_view::npos)
    {
        auto digits = number.substr(mark + 1);
        const bool below = ! digits.empty() && digits.front() == '-';
        if (! digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        for (const char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
        exponent = below ? -exponent : exponent;
    }
    return power + exponent;
}

// The number a typed text starts with: spaces, at most one sign, then a
// digit, or a point and a digit (".5" is 0.5); what follows the number
// ("75 %") is ignored. Nothing when the text does not start with one ("v50",
// "nan", a typographic minus). Read with the standard library, never JUCE's
// reader, which keeps the exponent in an int that wraps ("99e-4294967295"
// came out huge): a number beyond a double's range is an infinity of its
// sign, one too small for it a zero.
std::optional<double> typedNumber(const juce::String& text)
{
    const std::string_view typed(text.getCharPointer().findEndOfWhitespace().getAddress());
    const bool negative = typed.starts_with('-');
    const auto unsignedPart = typed.substr(negative || typed.starts_with('+') ? 1 : 0);
    const auto isDigitAt = [&unsignedPart](std::size_t i)
    { return i < unsignedPart.size() && unsignedPart[i] >= '0' && unsignedPart[i] <= '9'; };
    if (! isDigitAt(0) && ! (unsignedPart.starts_with('.') && isDigitAt(1)))
        return std::nullopt;

    double magnitude = 0.0;
    const auto* first = unsignedPart.data();
    const auto [end, error] = std::from_chars(first, first + unsignedPart.size(), magnitude, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        magnitude = decimalExponentOf({ first, static_cast<std::size_t>(end - first) }) > 0
                        ? std::numeric_limits<double>::infinity()
                        : 0.0;
    else if (error != std::errc())
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

const juce::Colour versionTextColour { 0xff526068 };
const juce::Colour markTextColour { 0xffff9933 };
const juce::Colour presetOutlineColour { 0xffdbe0e2 };
const juce::Colour presetTextColour { 0xffffffff };
} // namespace

GenericEditor::GenericEditor(AfxProcessor& processorToEdit, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor(processorToEdit),
      afxProcessor(processorToEdit),
      apvts(state),
      versionLabel({}, VERSION_STRING)
{
    using namespace Afx::Params;

    // The preset folders exist before the preset box lists them.
    afxProcessor.manager.disk.initDiskAndDirs();

    const int storedWidth = afxProcessor.editorWidth;
    // From 0 x 0, so resized lays everything out before the knobs are set up.
    setSize(storedWidth, afxProcessor.editorHeight);
    scale = static_cast<float>(storedWidth) / 512.0f;
    setResizable(true, true);
    setResizeLimits(341, 341, 512, 512);
    getConstrainer()->setFixedAspectRatio(1.0);

    backgroundImage = picture(Afx::Gfx::imgBackgroundPng, BinaryData::background_pngSize);
    setLookAndFeel(&afxLookAndFeel);

    addAndMakeVisible(bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(apvts, boolBpTreeName,
                                                                                              bypassButton);

    addAndMakeVisible(monoButton);
    monoButton.setLookAndFeel(&monoLookAndFeel);
    monoButton.setToggleState(afxProcessor.monoInput.load(), juce::dontSendNotification);
    monoButton.onClick = [this] { onMonoClicked(); };

    // setImages sizes a button to its picture: the design bounds come after.
    addAndMakeVisible(randomButton);
    setButtonImages(randomButton, picture(Afx::Gfx::imgRandomOffPng, BinaryData::random_off_pngSize),
                    picture(Afx::Gfx::imgRandomOnPng, BinaryData::random_on_pngSize));
    randomButton.setBounds(designBounds(scale, 240, 246, 32, 32));
    randomButton.onClick = [this] { onRandomClicked(); };

    addAndMakeVisible(presetSaveButton);
    setButtonImages(presetSaveButton, picture(Afx::Gfx::imgPresetSaveOffPng, BinaryData::preset_save_off_pngSize),
                    picture(Afx::Gfx::imgPresetSaveOnPng, BinaryData::preset_save_on_pngSize));
    presetSaveButton.setBounds(designBounds(scale, 158, 16, 30, 32));
    presetSaveButton.onClick = [this] { onPresetSaveClicked(); };

    sliderSetup(knobM24, sliderLookAndFeel, knobM24Attachment, potM24TreeName);
    sliderSetup(knobM12, sliderLookAndFeel, knobM12Attachment, potM12TreeName);
    sliderSetup(knobDry, sliderLookAndFeel, knobDryAttachment, potDryTreeName);
    sliderSetup(knobP12, sliderLookAndFeel, knobP12Attachment, potP12TreeName);
    sliderSetup(knobP24, sliderLookAndFeel, knobP24Attachment, potP24TreeName);

    addAndMakeVisible(versionLabel);
    versionLabel.setColour(juce::Label::textColourId, versionTextColour);

    addAndMakeVisible(presetChangedMark);
    presetChangedMark.setColour(juce::Label::textColourId, markTextColour);
    presetChangedMark.setFont(juce::Font(16.0f, juce::Font::bold));

    addAndMakeVisible(presetCombo);
    presetCombo.setColour(juce::ComboBox::outlineColourId, presetOutlineColour);
    presetCombo.setColour(juce::ComboBox::textColourId, presetTextColour);
    presetCombo.setJustificationType(juce::Justification::centred);
    presetCombo.clear(juce::dontSendNotification);
    presetCombo.setTextWhenNothingSelected("Select Preset");
    presetCombo.setLookAndFeel(&presetLookAndFeel);
    presetFillMenu();
    presetSelectByNameAndSubDir();
    presetCombo.onChange = [this] { onPresetComboChange(); };

    comboSetup(lpfComboBox, filterComboLookAndFeel, lpfComboAttachment, comboLpfTreeName, lpfComboNames, "select LPF");
    comboSetup(hpfComboBox, filterComboLookAndFeel, hpfComboAttachment, comboHpfTreeName, hpfComboNames, "select HPF");

    startTimer(40);
}

GenericEditor::~GenericEditor()
{
    setLookAndFeel(nullptr);
}

void GenericEditor::sliderSetup(juce::Slider& knob, juce::LookAndFeel_V4& look,
                                std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                                const juce::String& parameterId)
{
    addAndMakeVisible(knob);
    knob.setLookAndFeel(&look);
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(apvts, parameterId, knob);

    // Typed text that does not start with a number leaves the knob where it
    // is, and the box shows its value again. JUCE reads "abc" and "v50" as 0,
    // "inf5" as infinity and "nan" as NaN, which knob and parameter would
    // then hand back and forth for good, as NaN never equals itself. A number
    // reaches the knob as the attachment hands it on: within the range, as
    // the parameter stores it.
    const auto* parameter = apvts.getParameter(parameterId);
    knob.valueFromTextFunction = [&knob, parameter](const juce::String& text)
    {
        const auto number = typedNumber(text);
        if (! number.has_value())
            return knob.getValue();
        const auto& range = parameter->getNormalisableRange();
        const auto value = juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), *number);
        return static_cast<double>(parameter->convertFrom0to1(parameter->convertTo0to1(static_cast<float>(value))));
    };
}

void GenericEditor::comboSetup(juce::ComboBox& box, juce::LookAndFeel_V4& look,
                               std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>& attachment,
                               const juce::String& parameterId, const juce::StringArray& items,
                               juce::String textWhenNothingSelected)
{
    addAndMakeVisible(box);
    box.setLookAndFeel(&look);
    box.setJustificationType(juce::Justification::centred);
    box.setTextWhenNothingSelected(textWhenNothingSelected);
    box.setTextWhenNoChoicesAvailable("empty");
    box.clear(juce::dontSendNotification);
    box.addItemList(items, 1);
    box.setSelectedId(1, juce::dontSendNotification);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(apvts, parameterId, box);
}

void GenericEditor::onMonoClicked()
{
    afxProcessor.monoInput.store(monoButton.getToggleState());
}

void GenericEditor::onRandomClicked()
{
    afxProcessor.manager.filteredControls.randomizeKnobs();
}

void GenericEditor::paint(juce::Graphics& g)
{
    // Rescaled on every paint; no scaled copy is kept.
    g.drawImageAt(backgroundImage.rescaled(getWidth(), getHeight(), juce::Graphics::highResamplingQuality), 0, 0);
}

void GenericEditor::resized()
{
    afxProcessor.editorWidth = getWidth();
    afxProcessor.editorHeight = getHeight();
    scale = static_cast<float>(getWidth()) * 0.001953125f;

    presetCombo.setBounds(designBounds(scale, 188, 16, 180, 32));
    hpfComboBox.setBounds(designBounds(scale, 96, 448, 92, 32));
    lpfComboBox.setBounds(designBounds(scale, 352, 448, 92, 32));
    bypassButton.setBounds(designBounds(scale, 32, 80, 84, 20));
    // Outside the application the mono input has no effect, so no place.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        monoButton.setBounds(designBounds(scale, 396, 80, 84, 20));
    presetSaveButton.setBounds(designBounds(scale, 158, 16, 30, 32));
    randomButton.setBounds(designBounds(scale, 240, 246, 32, 32));

    textBoxWidth = designValue(scale, 60);
    textBoxHeight = designValue(scale, 20);

    const auto placeKnob = [this](juce::Slider& knob, int x, int y)
    {
        knob.setBounds(designBounds(scale, x, y, 120, 137));
        knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    };
    placeKnob(knobM24, 116, 96);
    placeKnob(knobP24, 276, 96);
    placeKnob(knobM12, 68, 248);
    placeKnob(knobP12, 324, 248);
    placeKnob(knobDry, 196, 340);

    versionLabel.setFont(juce::Font(15.0f * scale));
    versionLabel.setBounds(designBounds(scale, 389, 52, 84, 20));
    presetChangedMark.setBounds(designBounds(scale, 146, 8, 20, 20));
}

void GenericEditor::timerCallback()
{
    const int changed = afxProcessor.presetChanged;
    const int seen = afxProcessor.presetChangedSeen;

    if (changed == 1 && seen == 0)
    {
        presetChangedMark.setText("*", juce::dontSendNotification);
        // Index 0 is the menu's first action entry, never a preset.
        if (const int index = presetCombo.getSelectedItemIndex(); index > 0)
        {
            // The preset's name stays on show, with no entry ticked.
            presetCombo.setTextWhenNothingSelected(presetCombo.getItemText(index));
            presetCombo.setSelectedId(0, juce::dontSendNotification);
        }
    }
    else if (changed == 0 && seen == 1)
    {
        presetChangedMark.setText(" ", juce::dontSendNotification);
    }

    afxProcessor.presetChangedSeen = changed;
}
