// The bypass and mono toggles: a picture scaled to the toggle's width, picked
// by the toggle state alone.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "AfxLookAndFeel.h"
#include "LookTestSupport.h"

using namespace looktest;

namespace
{
// Checks how the bypass and mono looks paint a ToggleButton: each draws one picture, chosen by the
// toggle state alone, rescaled to the button's width and placed at the top left. Each case builds
// a new look through toggleLooks and wraps a button in Toggle. It then either records the drawing
// calls with record, or renders through draw onto an image filled first with behind. drewOnly and
// sameScaledPicture compare the result with the expected picture, and allPixels checks that the
// rest still shows the background.
constexpr juce::uint32 behind = 0xff123456;

// make builds a new look for each case, so a test that edits one, such as by clearing onImage,
// cannot affect the next; off and on are the pictures it should draw.
struct ToggleLook
{
    const char* name;
    std::function<std::unique_ptr<juce::LookAndFeel_V4>()> make;
    juce::Image off;
    juce::Image on;
};

std::vector<ToggleLook> toggleLooks()
{
    return {
        { "bypass", [] { return std::make_unique<AfxLookAndFeel>(); }, bypassOffPicture(), bypassOnPicture() },
        { "mono", [] { return std::make_unique<MonoLookAndFeel>(); }, monoOffPicture(), monoOnPicture() },
    };
}

// A toggle drawn with the look, as JUCE paints it.
struct Toggle
{
    // The toggle state is set without notification, so no listener runs while the test builds the
    // button.
    Toggle(juce::LookAndFeel& look, int width, int height, bool on)
    {
        button.setLookAndFeel(&look);
        button.setBounds(0, 0, width, height);
        button.setToggleState(on, juce::dontSendNotification);
    }
    // The look is detached before the button goes, so the button never points at a destroyed look;
    // the tests declare the look first, so it outlives the Toggle.
    ~Toggle() { button.setLookAndFeel(nullptr); }

    void paint(juce::Graphics& g) { button.paintEntireComponent(g, false); }

    juce::ToggleButton button;
};

// JUCE's rescaled copy starts as uninitialised memory where the picture has
// no alpha, and its resampler leaves the right-most column about 1% short of
// full cover: that column may be off by a level or two. Every other pixel
// must match exactly.
testing::AssertionResult sameScaledPicture(const juce::Image& image, const juce::Image& expected)
{
    const auto lastColumn = expected.getBounds().removeFromRight(1);
    auto result = samePixels(image, expected, expected.getBounds().withTrimmedRight(1));
    // The last column is checked, with a tolerance of 3 levels, only once the rest has matched, so
    // the stricter failure is the one reported first.
    return result ? samePixels(image, expected, lastColumn, 3) : result;
}

testing::AssertionResult drewOnly(const RecordingContext& context, const juce::Image& picture)
{
    // A look that fills a background, draws text or splits the picture over several calls fails
    // here.
    if (context.drawn.size() != 1 || context.drawn[0].kind != Drawn::Kind::image)
        return testing::AssertionFailure() << context.drawn.size() << " things drawn, expected one picture";
    const auto& d = context.drawn[0];
    // The look must rescale the picture itself; drawing the full-size picture under a scaling
    // transform is rejected here.
    if (!d.transform.isIdentity())
        return testing::AssertionFailure() << "drawn with a transform";
    if (d.image.getBounds() != picture.getBounds())
        return testing::AssertionFailure() << "picture of " << d.image.getBounds().toString() << ", expected "
                                           << picture.getBounds().toString();
    return sameScaledPicture(d.image, picture);
}
} // namespace

TEST(ToggleLook, OnAndOffPicturesDiffer)
{
    // Otherwise the tests below could not tell them apart.
    for (const auto& look : toggleLooks())
    {
        SCOPED_TRACE(look.name);
        EXPECT_EQ(look.off.getBounds(), juce::Rectangle<int>(84, 20));
        EXPECT_EQ(look.on.getBounds(), juce::Rectangle<int>(84, 20));
        EXPECT_FALSE(samePixels(look.on, look.off));
    }
}

TEST(ToggleLook, PictureScaledToWidthAtTopLeftRestUnpainted)
{
    // The picture keeps its 84 : 20 shape within the width: 168 gives 168 x 40 and 84 gives 84 x
    // 20, while 57 gives a 56 x 13 picture one pixel narrower than the button.
    const struct
    {
        int width;
        int pictureWidth;
        int pictureHeight;
    } cases[] = {
        { 84, 84, 20 }, { 57, 56, 13 }, { 61, 60, 14 }, { 56, 56, 13 }, { 168, 168, 40 },
    };
    constexpr int height = 50;

    for (const auto& look : toggleLooks())
        for (const bool on : { false, true })
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message() << look.name << (on ? " on" : " off") << ", width " << c.width);
                auto lookAndFeel = look.make();
                Toggle toggle(*lookAndFeel, c.width, height, on);
                const auto& picture = on ? look.on : look.off;
                const auto expected =
                    picture.rescaled(c.pictureWidth, c.pictureHeight, juce::Graphics::highResamplingQuality);
                ASSERT_EQ(expected.getBounds(), juce::Rectangle<int>(c.pictureWidth, c.pictureHeight));

                EXPECT_TRUE(drewOnly(record([&](juce::Graphics& g) { toggle.paint(g); }), expected));

                const auto image = draw(c.width, height, behind, [&](juce::Graphics& g) { toggle.paint(g); });
                EXPECT_TRUE(sameScaledPicture(image, expected));
                // The columns right of the picture and the rows below it must keep the background;
                // the button is 50 px tall, and no picture here is taller than 40 rows.
                EXPECT_TRUE(allPixels(image, { c.pictureWidth, 0, c.width - c.pictureWidth, height }, behind));
                EXPECT_TRUE(allPixels(image, { 0, c.pictureHeight, c.width, height - c.pictureHeight }, behind));
            }
}

TEST(ToggleLook, UnscaledPictureIsTheEmbeddedOne)
{
    for (const auto& look : toggleLooks())
        for (const bool on : { false, true })
        {
            SCOPED_TRACE(testing::Message() << look.name << (on ? " on" : " off"));
            auto lookAndFeel = look.make();
            Toggle toggle(*lookAndFeel, 84, 20, on);
            const auto image = draw(84, 20, behind, [&](juce::Graphics& g) { toggle.paint(g); });
            // At 84 x 20 no rescale happens, so every pixel must equal the embedded picture.
            EXPECT_TRUE(samePixels(image, on ? look.on : look.off));
        }
}

TEST(ToggleLook, OnlyTheToggleStatePicksThePicture)
{
    const struct
    {
        const char* name;
        bool highlighted;
        bool down;
        bool enabled;
        bool parentEnabled;
    } cases[] = {
        { "plain", false, false, true, true },       { "hovered", true, false, true, true },
        { "pressed", false, true, true, true },      { "hovered and pressed", true, true, true, true },
        { "disabled", false, false, false, true },   { "in a disabled parent", false, false, true, false },
        { "disabled and pressed", true, true, false, true },
    };

    for (const auto& look : toggleLooks())
        for (const bool on : { false, true })
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message() << look.name << (on ? " on, " : " off, ") << c.name);
                auto lookAndFeel = look.make();
                juce::Component parent;
                Toggle toggle(*lookAndFeel, 84, 20, on);
                parent.addAndMakeVisible(toggle.button);
                toggle.button.setEnabled(c.enabled);
                // Both the button's own flag and a disabled parent are tried, so neither way of
                // being disabled may change the picture.
                parent.setEnabled(c.parentEnabled);

                const auto context = record([&](juce::Graphics& g) {
                    // Calling drawToggleButton directly passes the highlighted and down flags
                    // exactly as given, without any mouse.
                    lookAndFeel->drawToggleButton(g, toggle.button, c.highlighted, c.down);
                });
                EXPECT_TRUE(drewOnly(context, on ? look.on : look.off));
            }
}

TEST(ToggleLook, MissingPictureDrawsNothingForItsState)
{
    // A generic lambda lets one check serve both look types, since each has an onImage member.
    // Clearing it must leave the on state blank while the off state still draws its picture.
    const auto check = [](auto& look, const juce::Image& off) {
        look.onImage = {};
        Toggle onToggle(look, 84, 20, true);
        EXPECT_TRUE(record([&](juce::Graphics& g) { onToggle.paint(g); }).drawn.empty());
        Toggle offToggle(look, 84, 20, false);
        EXPECT_TRUE(drewOnly(record([&](juce::Graphics& g) { offToggle.paint(g); }), off));
    };
    AfxLookAndFeel bypass;
    check(bypass, bypassOffPicture());
    MonoLookAndFeel mono;
    check(mono, monoOffPicture());
}

TEST(ToggleLook, TooNarrowForAPictureRowDrawsNothing)
{
    for (const auto& look : toggleLooks())
        for (const int width : { 0, 1, 4 })
        {
            SCOPED_TRACE(testing::Message() << look.name << ", width " << width);
            auto lookAndFeel = look.make();
            // 4 x 20 / 84 is under one row, so even width 4 leaves no picture to draw, and 0 and 1
            // are smaller still.
            Toggle toggle(*lookAndFeel, width, 20, true);
            const auto context = record([&](juce::Graphics& g) {
                lookAndFeel->drawToggleButton(g, toggle.button, false, false);
            });
            EXPECT_TRUE(context.drawn.empty());
        }
}
