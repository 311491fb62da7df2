#pragma once

// The editor's five looks. Each loads its pictures once, in its constructor,
// and rescales them on every paint; none keeps a scaled copy.

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own look: every child without a look of its own draws with it.
// Draws the bypass toggle from its two pictures.
class AfxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AfxLookAndFeel();
    ~AfxLookAndFeel() override;

    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;

    juce::Image offImage;
    juce::Image onImage;
};

// The mono-input toggle, drawn from its two pictures as the bypass toggle is.
class MonoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MonoLookAndFeel();
    ~MonoLookAndFeel() override;

    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    juce::Image offImage;
    juce::Image onImage;
};

// The five level knobs: one frame of the 101-frame film strip, and a value box
// whose font follows the box's width.
class SliderLookAndFeelM : public juce::LookAndFeel_V4
{
public:
    SliderLookAndFeelM();
    ~SliderLookAndFeelM() override;

    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Image knobStrip;
};

// The two filter boxes: a bare arrow, red menus, every item 90 wide.
class FilterComboLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FilterComboLookAndFeel();
    ~FilterComboLookAndFeel() override;

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
};

// The preset box: as the filter boxes, with items 119 or 190 wide by the
// length of their text.
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
};
