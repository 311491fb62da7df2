/*
 * Draws the editor's controls from embedded pictures and fixed colours: toggles show one of two
 * pictures scaled to the button's width, knobs show one frame cut from a vertical strip, combo
 * boxes get a stroked V arrow, and popup menus get a solid background and fixed item widths. The
 * drawing lives in the helpers of the anonymous namespace; each look class only forwards its
 * overrides to them with its own pictures, widths or colours. Pictures are fetched through the
 * image cache in the constructors, while every scaling happens inside the paint calls.
 */
#include "AfxLookAndFeel.h"

#include <cmath>

#include "Afx.h"

namespace
{
// The toggle pictures are drawn for this size; wider or narrower toggles
// scale them, keeping their aspect.
constexpr float togglePictureWidth = 84.0f;
// The scale comes from the width alone, so the height follows the picture's aspect rather than the
// button's height, and the picture sits at the top left.
constexpr float togglePictureHeight = 20.0f;

// Frames 0 to 100 stand for positions 0 to 1 in steps of a hundredth, and the strip's height
// divided by this count gives one frame's height.
constexpr int knobFrames = 101;

// Bypass and mono toggles alike: only the toggle state picks the picture, so
// hover, press and disabled look the same.
void drawTogglePicture(juce::Graphics& g, const juce::ToggleButton& button, const juce::Image& offImage,
                       const juce::Image& onImage)
{
    // Single precision on purpose: widths 57 and 61 come out one pixel narrower.
    const float s = static_cast<float>(button.getWidth()) / togglePictureWidth;
    // Truncated, not rounded: a 63-wide toggle gives s = 0.75 and a 63 x 15 picture, and an
    // 84-wide one the full 84 x 20.
    const auto width = static_cast<int>(togglePictureWidth * s);
    const auto height = static_cast<int>(s * togglePictureHeight);
    // A very narrow toggle, such as 4 wide (s about 0.048, height 0.95), truncates to 0, and
    // nothing is drawn because there is nothing to rescale to.
    if (width <= 0 || height <= 0)
        return;

    const auto& picture = button.getToggleState() ? onImage : offImage;
    const auto scaled = picture.rescaled(width, height, juce::Graphics::highResamplingQuality);
    // A picture that failed to load rescales to an invalid image, which is skipped rather than
    // drawn.
    if (scaled.isValid())
        g.drawImageAt(scaled, 0, 0, false);
}

void fillMenuBackground(juce::Graphics& g, const juce::LookAndFeel& lookAndFeel)
{
    // The colour is the look's own, so the constructor's colours or setChoiceMenuColours decide
    // it.
    g.fillAll(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId));
}

// Widths are fixed per look; only the heights follow the menu.
void setMenuItemSize(juce::LookAndFeel_V4& lookAndFeel, bool isSeparator, int standardMenuItemHeight, int itemWidth,
                     int separatorWidth, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        // A separator is a tenth of the standard height (20 gives 2), or 10 when the menu gives no
        // standard height.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
    }
    else
    {
        idealWidth = itemWidth;
        // With no standard height, 1.3 times the menu font's height is used, e.g. 14 gives 18.2,
        // rounded to 18.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                                 : juce::roundToInt(lookAndFeel.getPopupMenuFont().getHeight() * 1.3f);
    }
}

// Used by the filter and preset boxes; the editor's own combo box strokes its arrow 2 wide.
constexpr float choiceArrowThickness = 3.0f;

// The arrow of a 20-pixel zone 30 pixels from the right edge. Its alpha is
// replaced, not multiplied, so a translucent arrow colour still shows fully.
void strokeComboArrow(juce::Graphics& g, int width, int height, const juce::ComboBox& box, float thickness)
{
    // Halved as an integer first, so an odd height of 33 puts the arrow's centre line at 16.
    const auto cy = static_cast<float>(height / 2);
    const auto w = static_cast<float>(width);

    juce::Path path;
    // For a 180-wide box the V runs from x 153 down to 160 at cy + 3 and back up to 167.
    path.startNewSubPath(w - 30.0f + 3.0f, cy - 2.0f);
    path.lineTo(w - 20.0f, cy + 3.0f);
    path.lineTo(w - 10.0f - 3.0f, cy - 2.0f);

    // Enabled arrows draw at 0.9 alpha, disabled ones at 0.2.
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withAlpha(box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void setChoiceMenuColours(juce::LookAndFeel_V4& lookAndFeel)
{
    // Shared by the filter and preset looks, so both menus get the same red background and
    // highlight.
    lookAndFeel.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff480111));
    lookAndFeel.setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff7b001a));
}
} // namespace

//==============================================================================
AfxLookAndFeel::AfxLookAndFeel()
{
    // As the editor's look, these colours are the default for every child that has no look of its
    // own.
    setColour(juce::Slider::thumbColourId, juce::Colours::lightskyblue);
    setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xff00aaff));
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff002233));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff113344));

    // Each picture's data is paired with its own size; the cache hands back the same image on
    // later loads of the same data.
    offImage = juce::ImageCache::getFromMemory(Afx::Gfx::imgBypassOffPng, BinaryData::bypass_off_pngSize);
    onImage = juce::ImageCache::getFromMemory(Afx::Gfx::imgBypassOnPng, BinaryData::bypass_on_pngSize);
}

AfxLookAndFeel::~AfxLookAndFeel() = default;

void AfxLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The hover and press flags are ignored, so only the toggle state picks the picture.
    drawTogglePicture(g, button, offImage, onImage);
}

void AfxLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    fillMenuBackground(g, *this);
}

void AfxLookAndFeel::getIdealPopupMenuItemSize(const juce::String&, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight)
{
    // Items are 121 wide and separators 50.
    setMenuItemSize(*this, isSeparator, standardMenuItemHeight, 121, 50, idealWidth, idealHeight);
}

void AfxLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    // A zero corner radius makes this a plain filled rectangle.
    g.fillRoundedRectangle(juce::Rectangle<int>(width, height).toFloat(), 0.0f);

    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    // The half-pixel inset puts the 1-pixel outline on pixel centres, and jmax keeps a zero-sized
    // box from giving a negative size.
    g.drawRoundedRectangle(0.5f, 0.5f, static_cast<float>(juce::jmax(0, width - 1)),
                           static_cast<float>(juce::jmax(0, height - 1)), 0.0f, 1.0f);

    // The arrow goes last so it lies over the fill and the outline.
    strokeComboArrow(g, width, height, box, 2.0f);
}

//==============================================================================
MonoLookAndFeel::MonoLookAndFeel()
{
    offImage = juce::ImageCache::getFromMemory(Afx::Gfx::imgMonoOffPng, BinaryData::mono_off_pngSize);
    onImage = juce::ImageCache::getFromMemory(Afx::Gfx::imgMonoOnPng, BinaryData::mono_on_pngSize);
}

MonoLookAndFeel::~MonoLookAndFeel() = default;

void MonoLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    drawTogglePicture(g, button, offImage, onImage);
}

//==============================================================================
SliderLookAndFeelM::SliderLookAndFeelM()
{
    // If this load fails, the strip stays null and drawRotarySlider shows its placeholder text.
    knobStrip = juce::ImageCache::getFromMemory(Afx::Gfx::imgKnobsPng, BinaryData::knobs_pngSize);

    setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffffffff));
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

SliderLookAndFeelM::~SliderLookAndFeelM() = default;

void SliderLookAndFeelM::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The text editor shows the text while the value is typed.
    if (label.isBeingEdited())
        return;

    // A disabled value box draws its text at half alpha.
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    // Single precision: a 42-wide box gets 11, not 10.
    const juce::Font font(std::round(static_cast<float>(label.getWidth()) / 60.0f * 15.0f));

    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
    g.setFont(font);
    // The text editor takes the label's font, so a typed value matches this size.
    label.setFont(font);

    // The text is laid out inside the look's label border, not the full bounds.
    const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
    g.drawText(label.getText(), textArea.toFloat(), label.getJustificationType(), false);
}

void SliderLookAndFeelM::drawRotarySlider(juce::Graphics& g, int, int, int width, int height,
                                          float sliderPosProportional, float, float, juce::Slider&)
{
    if (knobStrip.isNull())
    {
        const auto w = static_cast<float>(width);
        const auto h = static_cast<float>(height);
        // The placeholder sits in the lower half, starting at 0.325 of the width plus one and
        // spanning 0.35 of it.
        const juce::Rectangle<float> area(0.65f * w * 0.5f + 1.0f, h * 0.5f, 0.35f * w, h * 0.5f);
        g.setColour(juce::Colours::white);
        g.drawFittedText("No Image", area.getSmallestIntegerContainer(), juce::Justification::centred, 1);
        return;
    }

    // Multiplying by 120 after dividing by 120 leaves the width truncated, so the knob is drawn as
    // a square as wide as the slider (90 wide gives 90 x 90), whatever its height.
    const auto side = static_cast<int>(static_cast<float>(width) / 120.0f * 120.0f);
    // A repaint whose clip misses the square skips the cropping and scaling.
    if (!g.clipRegionIntersects({ 0, 0, side, side }))
        return;

    // Integer division: rows beyond 101 whole frames are never shown.
    const int frameHeight = knobStrip.getHeight() / knobFrames;

    // Widened before scaling, so 0.1f (just above a tenth) shows frame 11.
    const double frame = std::ceil(static_cast<double>(sliderPosProportional) * 100.0);
    // Positions outside the strip (and NaN) draw nothing rather than reach an
    // out-of-range integer conversion.
    if (!(frame >= 0.0 && frame <= static_cast<double>(knobFrames - 1)))
        return;

    const auto sub = knobStrip.getClippedImage(
        { 0, static_cast<int>(frame) * frameHeight, knobStrip.getWidth(), frameHeight });
    // Each axis is scaled on its own so the frame fills side x side; a 240-wide strip drawn at
    // side 120 is scaled by 0.5 across.
    g.drawImageTransformed(sub,
                           juce::AffineTransform::scale(static_cast<float>(side) / static_cast<float>(knobStrip.getWidth()),
                                                        static_cast<float>(side) / static_cast<float>(frameHeight)),
                           false);
}

//==============================================================================
FilterComboLookAndFeel::FilterComboLookAndFeel()
{
    // Only the menu colours differ from the base look; the box and menu shapes come from the
    // overrides below.
    setChoiceMenuColours(*this);
}

FilterComboLookAndFeel::~FilterComboLookAndFeel() = default;

void FilterComboLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    fillMenuBackground(g, *this);
}

void FilterComboLookAndFeel::getIdealPopupMenuItemSize(const juce::String&, bool isSeparator,
                                                       int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Items are 90 wide and separators 71.
    setMenuItemSize(*this, isSeparator, standardMenuItemHeight, 90, 71, idealWidth, idealHeight);
}

void FilterComboLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                          juce::ComboBox& box)
{
    // No fill and no outline: only the arrow is drawn, so the editor's background shows through
    // the box.
    strokeComboArrow(g, width, height, box, choiceArrowThickness);
}

//==============================================================================
PresetLookAndFeel::PresetLookAndFeel()
{
    setChoiceMenuColours(*this);
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

void PresetLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    fillMenuBackground(g, *this);
}

void PresetLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                  int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Characters, not bytes: an accented name is as wide as a plain one.
    const int width = text.length() <= 18 ? 119 : 190;
    // Separators take the same width as items: a name of 18 characters gives 119, one of 19 gives
    // 190.
    setMenuItemSize(*this, isSeparator, standardMenuItemHeight, width, width, idealWidth, idealHeight);
}

void PresetLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // The arrow matches the filter boxes', with the same thickness.
    strokeComboArrow(g, width, height, box, choiceArrowThickness);
}
