// The level knobs: one frame of the film strip chosen by the position, and a
// value box whose font follows its width.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "AfxLookAndFeel.h"
#include "LookTestSupport.h"

using namespace looktest;

namespace
{
// Strip frames are 120 pixels square, stacked top to bottom; the strip's 12120 rows hold 101 of
// them, indexed 0 to 100.
constexpr int frameSide = 120;

// Loaded once and shared by every test in this file.
const juce::Image& strip()
{
    static const auto picture = knobStripPicture();
    return picture;
}

juce::Image frame(int index) { return copyOfRows(strip(), index * frameSide, frameSide); }

// Records the draw calls drawRotarySlider makes for a knob at the given place and position, with
// rotary angles 0 and 6 and by default a clip wide enough to miss nothing.
RecordingContext recordKnob(SliderLookAndFeelM& look, int width, int height, float position, int x = 0, int y = 0,
                            juce::Rectangle<int> clip = { 0, 0, 1000, 1000 })
{
    juce::Slider slider;
    return record([&](juce::Graphics& g) { look.drawRotarySlider(g, x, y, width, height, position, 0.0f, 6.0f, slider); },
                  clip);
}

struct FrameCase
{
    float position;
    int frame;
};

const FrameCase frameCases[] = {
    { 0.0f, 0 },   { 0.004f, 1 },  { 0.01f, 1 },  { 0.07f, 8 },
    { 0.1f, 11 },  { 0.25f, 25 },  { 0.5f, 50 },  { 1.0f, 100 },
};
} // namespace

TEST(KnobLook, StripHoldsDistinctFrames)
{
    // A size check first, so frame indices up to 100 stay inside the strip.
    ASSERT_EQ(strip().getBounds(), juce::Rectangle<int>(120, 12120));
    // Each frame the tests name must differ from its neighbours, or a wrong
    // frame choice could pass.
    for (const auto& c : frameCases)
    {
        SCOPED_TRACE(c.frame);
        if (c.frame > 0)
        {
            EXPECT_FALSE(samePixels(frame(c.frame), frame(c.frame - 1)));
        }
        if (c.frame < 100)
        {
            EXPECT_FALSE(samePixels(frame(c.frame), frame(c.frame + 1)));
        }
    }
}

TEST(KnobLook, PositionPicksTheFrameDrawnAsASquareAtTheOrigin)
{
    SliderLookAndFeelM look;
    for (const int width : { 120, 80 })
        for (const auto& c : frameCases)
        {
            SCOPED_TRACE(testing::Message() << "width " << width << ", position " << c.position);
            // The height is always 17 more than the width, so the square side is the width and the
            // scale is width over the 120-pixel frame.
            const auto scale = static_cast<float>(width) / 120.0f;
            const auto expectedFrame = frame(c.frame);

            // The strip's own frame, under a plain scale.
            const auto context = recordKnob(look, width, width + 17, c.position);
            ASSERT_EQ(context.drawn.size(), 1u);
            const auto& d = context.drawn[0];
            ASSERT_EQ(d.kind, Drawn::Kind::image);
            EXPECT_TRUE(samePixels(d.image, expectedFrame));
            // The frame's rows of the strip itself, not a copy.
            EXPECT_EQ(juce::Image::BitmapData(d.image, 0, 0, 1, 1).data,
                      juce::Image::BitmapData(look.knobStrip, 0, c.frame * frameSide, 1, 1).data);
            EXPECT_EQ(d.transform, juce::AffineTransform::scale(scale, scale));
            EXPECT_EQ(d.area, juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(width)));

            // What lands on screen: the frame scaled by the renderer, nothing else.
            const auto image = draw(width, width + 17, 0, [&](juce::Graphics& g) {
                juce::Slider slider;
                look.drawRotarySlider(g, 0, 0, width, width + 17, c.position, 0.0f, 6.0f, slider);
            });
            const auto reference = draw(width, width + 17, 0, [&](juce::Graphics& g) {
                g.drawImageTransformed(expectedFrame, juce::AffineTransform::scale(scale, scale), false);
            });
            EXPECT_TRUE(samePixels(image, reference));
            // At the native width the output equals the frame pixel for pixel, and the 17 rows
            // below the square stay at 0.
            if (width == frameSide)
            {
                EXPECT_TRUE(samePixels(image, expectedFrame, expectedFrame.getBounds()));
                EXPECT_TRUE(allPixels(image, { 0, frameSide, width, 17 }, 0));
            }
        }
}

// Widths 63 and 125 give sides 62 and 124, so the side is not always the width; the x and y
// offsets never appear in the transform, which stays a plain scale.
TEST(KnobLook, SquareSideInSinglePrecisionIgnoringTheOrigin)
{
    const struct
    {
        int width;
        int x, y;
        int side;
    } cases[] = {
        { 63, 0, 0, 62 }, { 64, 0, 0, 64 }, { 100, 0, 0, 100 }, { 124, 0, 0, 124 }, { 125, 0, 0, 124 },
        { 120, 9, 14, 120 }, { 80, 40, 3, 80 },
    };
    SliderLookAndFeelM look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " at " << c.x << ", " << c.y);
        const auto context = recordKnob(look, c.width, 200, 0.5f, c.x, c.y);
        ASSERT_EQ(context.drawn.size(), 1u);
        const auto scale = static_cast<float>(c.side) / 120.0f;
        EXPECT_EQ(context.drawn[0].transform, juce::AffineTransform::scale(scale, scale));
        EXPECT_TRUE(samePixels(context.drawn[0].image, frame(50)));
    }
}

// A clip that overlaps only the square's last pixel, such as 119,119 at width 120, still draws,
// while one starting just past the square draws nothing.
TEST(KnobLook, NothingDrawnWhereTheClipMissesTheSquare)
{
    const struct
    {
        int width;
        juce::Rectangle<int> clip;
        bool drawn;
    } cases[] = {
        { 120, { 120, 0, 50, 50 }, false },  { 120, { 0, 120, 50, 50 }, false }, { 120, { 119, 119, 10, 10 }, true },
        { 80, { 80, 0, 40, 40 }, false },    { 80, { 79, 79, 5, 5 }, true },     { 80, { 0, 0, 1000, 1000 }, true },
    };
    SliderLookAndFeelM look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", clip " << c.clip.toString());
        const auto context = recordKnob(look, c.width, c.width + 17, 0.5f, 0, 0, c.clip);
        EXPECT_EQ(context.drawn.size(), c.drawn ? 1u : 0u);
    }
}

// Positions below 0 or above 1, huge values, NaN and infinity must all select no frame instead of
// reading outside the strip.
TEST(KnobLook, PositionOutsideTheStripDrawsNothing)
{
    SliderLookAndFeelM look;
    for (const float position : { -0.5f, -2.0f, 1.01f, 2.0f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(position);
        EXPECT_TRUE(recordKnob(look, 120, 137, position).drawn.empty());
    }
}

TEST(KnobLook, StripTooShortForFramesDrawsNothing)
{
    SliderLookAndFeelM look;
    // A strip 100 rows high is shorter than one 120-row frame, so no position has a whole frame to
    // draw.
    look.knobStrip = juce::Image(juce::Image::ARGB, 120, 100, true);
    for (const float position : { 0.0f, 0.5f, 1.0f })
        EXPECT_TRUE(recordKnob(look, 120, 137, position).drawn.empty());
}

TEST(KnobLook, MissingStripShowsNoImageInWhite)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> area;
    } cases[] = {
        { 120, 117, { 40, 58, 42, 59 } },
        { 80, 78, { 27, 39, 28, 39 } },
    };
    SliderLookAndFeelM look;
    // An empty image stands for a strip that failed to load; the look then draws only the words No
    // Image.
    look.knobStrip = {};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto expectedText = [&](juce::Rectangle<int> area) {
            return record([&](juce::Graphics& g) {
                g.setColour(juce::Colours::white);
                g.drawFittedText("No Image", area, juce::Justification::centred, 1);
            });
        };
        const auto context = recordKnob(look, c.width, c.height, 0.5f);
        EXPECT_EQ(context.ofKind(Drawn::Kind::glyph).size(), context.drawn.size());
        EXPECT_TRUE(sameGlyphs(context, expectedText(c.area)));
        // The same text in an area one pixel shorter must differ, so the exact area height is
        // pinned.
        EXPECT_FALSE(sameGlyphs(context, expectedText(c.area.withTrimmedBottom(1))));

        const auto image = draw(c.width, c.height, 0, [&](juce::Graphics& g) {
            juce::Slider slider;
            look.drawRotarySlider(g, 0, 0, c.width, c.height, 0.5f, 0.0f, 6.0f, slider);
        });
        const auto painted = paintedBounds(image, 0);
        EXPECT_FALSE(painted.isEmpty());
        // Every painted pixel lies inside the text area, so nothing else is drawn on the knob.
        EXPECT_TRUE(c.area.contains(painted)) << painted.toString();
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // Premultiplied white: every channel equals the alpha.
                const auto p = argbAt(image, x, y);
                const auto alpha = p >> 24;
                ASSERT_EQ(p, (alpha << 24) | (alpha << 16) | (alpha << 8) | alpha) << "at " << x << ", " << y;
            }
    }
}

//==============================================================================
namespace
{
// A text colour unlike white and unlike JUCE's defaults, so the tests can tell whose colour is
// drawn.
constexpr juce::uint32 valueColour = 0xff00aaff;

// A value box as the knobs' look draws it, with colours that JUCE's own label
// drawing would show.
struct ValueBox
{
    // The bold 33-point font, red background and green outline are set only so that any drawing of
    // them, or any font left unreplaced, shows in the recording.
    ValueBox(juce::LookAndFeel& look, int width, const juce::String& text = "50.0")
    {
        label.setLookAndFeel(&look);
        label.setBounds(0, 0, width, 20);
        label.setText(text, juce::dontSendNotification);
        label.setJustificationType(juce::Justification::centred);
        label.setBorderSize({ 1, 3, 2, 4 });
        label.setFont(juce::Font(33.0f, juce::Font::bold));
        label.setColour(juce::Label::textColourId, juce::Colour(valueColour));
        label.setColour(juce::Label::backgroundColourId, juce::Colours::red);
        label.setColour(juce::Label::outlineColourId, juce::Colours::green);
        parent.addAndMakeVisible(label);
    }
    ~ValueBox() { label.setLookAndFeel(nullptr); }

    // The text area is the label less its border.
    juce::Rectangle<float> textArea() const
    {
        // Border 1, 3, 2, 4 is top, left, bottom, right: x starts at 3, y at 1, width loses 3 + 4,
        // and height is 20 - 1 - 2 = 17.
        return { 3.0f, 1.0f, static_cast<float>(label.getWidth() - 7), 17.0f };
    }

    juce::Component parent;
    juce::Label label;
};

// The expected recording uses a plain font of the given height, centred, without an ellipsis
// unless asked.
RecordingContext expectedValueText(const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                                   juce::Colour colour, bool ellipsis = false)
{
    return record([&](juce::Graphics& g) {
        g.setColour(colour);
        g.setFont(juce::Font(fontHeight));
        g.drawText(text, area, juce::Justification::centred, ellipsis);
    });
}
} // namespace

TEST(ValueBoxLook, FontHeightFollowsWidthAndIsWrittenBack)
{
    const struct
    {
        int width;
        float fontHeight;
    } cases[] = {
        { 40, 10.0f }, { 42, 11.0f }, { 45, 11.0f }, { 60, 15.0f }, { 63, 16.0f }, { 80, 20.0f },
        // Where single precision parts from exact and from double arithmetic.
        { 126, 31.0f }, { 246, 62.0f },
    };

    SliderLookAndFeelM look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        ValueBox box(look, c.width);
        const auto context = record([&](juce::Graphics& g) { look.drawLabel(g, box.label); });

        // Only the text: no background, no outline.
        EXPECT_EQ(context.ofKind(Drawn::Kind::glyph).size(), context.drawn.size());
        EXPECT_TRUE(sameGlyphs(context, expectedValueText("50.0", box.textArea(), c.fontHeight, juce::Colour(valueColour))));
        // The look writes its width-derived plain font back into the label, replacing the bold 33
        // set by ValueBox.
        EXPECT_EQ(box.label.getFont(), juce::Font(c.fontHeight));
    }
}

TEST(ValueBoxLook, TextTooLongIsCutWithoutEllipsis)
{
    SliderLookAndFeelM look;
    const juce::String text = "1234567890123456789012345";
    ValueBox box(look, 40, text);
    const auto context = record([&](juce::Graphics& g) { look.drawLabel(g, box.label); });

    // At width 40 the font is 10, too large for 25 digits; the text is cut, fewer glyphs are drawn
    // than characters, and the ellipsis form is ruled out.
    EXPECT_TRUE(sameGlyphs(context, expectedValueText(text, box.textArea(), 10.0f, juce::Colour(valueColour))));
    EXPECT_FALSE(sameGlyphs(context, expectedValueText(text, box.textArea(), 10.0f, juce::Colour(valueColour), true)));
    EXPECT_LT(context.ofKind(Drawn::Kind::glyph).size(), static_cast<size_t>(text.length()));
}

TEST(ValueBoxLook, DisabledTextAtHalfAlpha)
{
    const struct
    {
        const char* name;
        bool enabled;
        bool parentEnabled;
        float alpha;
    } cases[] = {
        { "enabled", true, true, 1.0f },
        { "disabled", false, true, 0.5f },
        { "in a disabled parent", true, false, 0.5f },
    };

    SliderLookAndFeelM look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ValueBox box(look, 60);
        box.label.setEnabled(c.enabled);
        box.parent.setEnabled(c.parentEnabled);
        const auto context = record([&](juce::Graphics& g) { look.drawLabel(g, box.label); });

        const auto colour = juce::Colour(valueColour).withMultipliedAlpha(c.alpha);
        // Half alpha of 255 is 127.5, so the colour's integer alpha may be off by up to 0.5.
        EXPECT_NEAR(colour.getAlpha(), 255.0f * c.alpha, 0.5f);
        EXPECT_TRUE(sameGlyphs(context, expectedValueText("50.0", box.textArea(), 15.0f, colour)));
    }
}

TEST(ValueBoxLook, NothingDrawnWhileBeingEdited)
{
    SliderLookAndFeelM look;
    for (const bool parentEnabled : { true, false })
    {
        SCOPED_TRACE(parentEnabled ? "enabled" : "in a disabled parent");
        ValueBox box(look, 60);
        box.parent.setEnabled(parentEnabled);
        box.label.setEditable(true);
        box.label.showEditor();
        ASSERT_TRUE(box.label.isBeingEdited());

        // While the editor is shown the look draws nothing and leaves the label's bold 33 font as
        // it was.
        const auto context = record([&](juce::Graphics& g) { look.drawLabel(g, box.label); });
        EXPECT_TRUE(context.drawn.empty());
        EXPECT_EQ(box.label.getFont(), juce::Font(33.0f, juce::Font::bold));
        // Closes the editor and discards its text before the box is destroyed.
        box.label.hideEditor(true);
    }
}

TEST(KnobLook, SliderPaintsFrameAndWhiteValueText)
{
    SliderLookAndFeelM look;
    juce::Slider knob;
    knob.setLookAndFeel(&look);
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 20);
    knob.setRange(0.0, 100.0);
    // 25 on a 0 to 100 range is position 0.25, which frameCases pairs with frame 25.
    knob.setValue(25.0, juce::dontSendNotification);
    knob.setBounds(0, 0, 120, 137);

    juce::Label* valueBox = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            valueBox = label;
    ASSERT_NE(valueBox, nullptr);
    // The look sets the value box to white text with a transparent outline on its own, replacing
    // the JUCE defaults.
    EXPECT_EQ(valueBox->findColour(juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ(valueBox->findColour(juce::Label::outlineColourId), juce::Colours::transparentBlack);

    const auto context = record([&](juce::Graphics& g) { knob.paintEntireComponent(g, false); });
    const auto images = context.ofKind(Drawn::Kind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].transform.isIdentity());
    EXPECT_TRUE(samePixels(images[0].image, frame(25)));

    const auto glyphs = context.ofKind(Drawn::Kind::glyph);
    EXPECT_FALSE(glyphs.empty());
    for (const auto& glyph : glyphs)
    {
        EXPECT_EQ(glyph.font, juce::Font(15.0f));
        EXPECT_EQ(glyph.fill, juce::FillType(juce::Colours::white));
        // The text box below the knob starts at row 117, 137 less its height of 20, so every glyph
        // must sit at or below it.
        EXPECT_GE(glyph.transform.getTranslationY(), 117.0f);
    }
    // The 60-wide text box gets font height 15, as the width table in
    // FontHeightFollowsWidthAndIsWrittenBack gives for 60.
    EXPECT_EQ(valueBox->getFont(), juce::Font(15.0f));
    knob.setLookAndFeel(nullptr);
}
