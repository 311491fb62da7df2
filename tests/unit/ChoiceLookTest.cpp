// Choice boxes and their menus: the arrow, the square box of the editor's own
// look, menu backgrounds and fixed item sizes.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "AfxLookAndFeel.h"
#include "LookTestSupport.h"

using namespace looktest;

namespace
{
// One row per look under test: a factory, the stroke thickness its arrow must have, whether it
// paints the box itself, and the colours its menu background and highlighted item must come out
// in.
struct ChoiceLook
{
    const char* name;
    // Each call builds a new look, so every case starts from a look that no earlier case has used.
    std::function<std::unique_ptr<juce::LookAndFeel_V4>()> make;
    float arrowThickness;
    bool drawsBox;
    juce::uint32 menuColour;
    juce::uint32 highlightColour;
};

// The three looks tested. The filter and preset looks share their arrow thickness and colours, and
// only the editor's look draws a box under the arrow.
const ChoiceLook choiceLooks[] = {
    { "editor", [] { return std::make_unique<AfxLookAndFeel>(); }, 2.0f, true, 0xff002233, 0xff113344 },
    { "filter", [] { return std::make_unique<FilterComboLookAndFeel>(); }, 3.0f, false, 0xff480111, 0xff7b001a },
    { "preset", [] { return std::make_unique<PresetLookAndFeel>(); }, 3.0f, false, 0xff480111, 0xff7b001a },
};

// These are set on every Box. Recorded fills and pixels are compared with them to tell whether a
// look painted with the box's own colours.
constexpr juce::uint32 boxBackground = 0xff203040;
constexpr juce::uint32 boxOutline = 0xff506070;

// A box two levels below a window, with colours of its own that a look that
// fills or outlines would show.
struct Box
{
    // The box sits at the origin, so drawing coordinates equal pixel coordinates. It is nested two
    // levels deep so that the enabled state of each ancestor can be switched on its own.
    Box(juce::LookAndFeel& look, int width, int height)
    {
        box.setLookAndFeel(&look);
        box.setBounds(0, 0, width, height);
        box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(boxBackground));
        box.setColour(juce::ComboBox::outlineColourId, juce::Colour(boxOutline));
        parent.addAndMakeVisible(box);
        grandparent.addAndMakeVisible(parent);
    }
    // Detaches the look before the box goes, so the box keeps no pointer to a look its caller
    // owns; the tests declare that look before the Box, so it outlives the box.
    ~Box() { box.setLookAndFeel(nullptr); }

    // The flag and the button area are passed as JUCE would, and play no part.
    void drawWith(juce::LookAndFeel_V4& look, juce::Graphics& g)
    {
        // The button area is the rightmost 30 pixels at full height, for example 62..92 on a box
        // 92 wide.
        look.drawComboBox(g, box.getWidth(), box.getHeight(), true, box.getWidth() - 30, 0, 30, box.getHeight(), box);
    }

    // Declared before the box, so both ancestors are built before it and destroyed after it.
    juce::Component grandparent;
    juce::Component parent;
    juce::ComboBox box;
};

// A box size and the three expected points of the arrow's polyline: left end, tip and right end.
// In every case the tip is at width minus 20, and the arrow spans 14 pixels across and 5 down.
// Heights 32 and 33 give the same points, while 21 lifts the arrow by 6.
struct ArrowCase
{
    int width, height;
    juce::Point<float> left, tip, right;
};

const ArrowCase arrowCases[] = {
    { 92, 32, { 65, 14 }, { 72, 19 }, { 79, 14 } },   { 180, 32, { 153, 14 }, { 160, 19 }, { 167, 14 } },
    { 180, 33, { 153, 14 }, { 160, 19 }, { 167, 14 } }, { 92, 21, { 65, 8 }, { 72, 13 }, { 79, 8 } },
    { 180, 21, { 153, 8 }, { 160, 13 }, { 167, 8 } },
};

// The arrow is the last thing drawn.
const Drawn* arrowOf(const RecordingContext& context)
{
    // Yields null when nothing was drawn or the last item is not a path. A look that ends on a
    // fill, or draws nothing, then fails the ASSERT_NE instead of being compared on the wrong
    // item.
    return context.drawn.empty() || context.drawn.back().kind != Drawn::Kind::path ? nullptr : &context.drawn.back();
}

// The expected box shape is a rounded rectangle with corner size zero, compared by path data with
// what the look recorded.
juce::Path roundedRectangle(float x, float y, float w, float h)
{
    juce::Path p;
    p.addRoundedRectangle(x, y, w, h, 0.0f);
    return p;
}
} // namespace

// For every look and size, the last recorded item must equal the stroked polyline at the look's
// thickness. Two near misses must not match: another thickness, and the tip one pixel lower. They
// show that the path comparison is strict enough to catch such drift.
TEST(ChoiceLook, ArrowThroughItsThreePoints)
{
    for (const auto& look : choiceLooks)
        for (const auto& c : arrowCases)
        {
            SCOPED_TRACE(testing::Message() << look.name << ", " << c.width << " x " << c.height);
            auto lookAndFeel = look.make();
            Box box(*lookAndFeel, c.width, c.height);
            const auto context = record([&](juce::Graphics& g) { box.drawWith(*lookAndFeel, g); });

            // The editor's look records its box fill, its outline and then the arrow; the other
            // looks record the arrow alone.
            EXPECT_EQ(context.drawn.size(), look.drawsBox ? 3u : 1u);
            const auto* arrow = arrowOf(context);
            ASSERT_NE(arrow, nullptr);
            EXPECT_TRUE(arrow->path == strokedPolyline({ c.left, c.tip, c.right }, look.arrowThickness));
            EXPECT_FALSE(arrow->path == strokedPolyline({ c.left, c.tip, c.right }, 2.5f));
            EXPECT_FALSE(arrow->path == strokedPolyline({ c.left, c.tip + juce::Point<float>(0, 1), c.right },
                                                        look.arrowThickness));

            // On screen: the middle of the arrow's left stroke, and a corner of
            // the box that only the editor's look paints.
            const auto image = draw(c.width, c.height, 0, [&](juce::Graphics& g) { box.drawWith(*lookAndFeel, g); });
            // For 92 x 32 the middle is (68.5, 16.5), which is truncated to pixel (68, 16) below.
            const auto middle = (c.left + c.tip) * 0.5f;
            // The reference is white at alpha 230, drawn over the box background for the editor's
            // look or over transparency otherwise. The arrow pixel must equal exactly what full
            // cover by that colour gives.
            const auto fullyCovered = draw(1, 1, look.drawsBox ? boxBackground : 0u,
                                           [](juce::Graphics& g) { g.fillAll(juce::Colour(0xe6ffffff)); });
            EXPECT_EQ(argbAt(image, static_cast<int>(middle.x), static_cast<int>(middle.y)), argbAt(fullyCovered, 0, 0));
            // Pixel (0, 2) lies in the one-pixel outline on the left edge, while (3, 3) and the
            // far corner lie in the fill. Looks without a box leave all three transparent.
            EXPECT_EQ(argbAt(image, 0, 2), look.drawsBox ? boxOutline : 0u);
            EXPECT_EQ(argbAt(image, 3, 3), look.drawsBox ? boxBackground : 0u);
            EXPECT_EQ(argbAt(image, c.width - 3, c.height - 3), look.drawsBox ? boxBackground : 0u);
        }
}

// The arrow keeps its RGB, whether the look's white or the box's own arrowColourId, but its alpha
// is replaced. It is 230 when enabled and 51 when the box or either ancestor is disabled.
TEST(ChoiceLook, ArrowAlphaReplacedByEnabledState)
{
    const struct
    {
        const char* name;
        bool box, parent, grandparent;
        juce::uint8 alpha;
    } states[] = {
        { "enabled", true, true, true, 230 },
        { "disabled", false, true, true, 51 },
        { "in a disabled parent", true, false, true, 51 },
        { "two levels below a disabled component", true, true, false, 51 },
    };
    const struct
    {
        const char* name;
        bool boxHasOwn;
        juce::uint32 rgb;
    } colours[] = {
        { "look's white", false, 0xffffff },
        { "box's own, translucent", true, 0x123456 },
    };

    for (const auto& look : choiceLooks)
        for (const auto& s : states)
            for (const auto& colour : colours)
            {
                SCOPED_TRACE(testing::Message() << look.name << ", " << s.name << ", " << colour.name);
                auto lookAndFeel = look.make();
                Box box(*lookAndFeel, 92, 32);
                if (colour.boxHasOwn)
                    box.box.setColour(juce::ComboBox::arrowColourId, juce::Colour(0x40000000 | colour.rgb));
                // Each state disables exactly one of the three levels; JUCE's isEnabled is false
                // when any parent is disabled.
                box.box.setEnabled(s.box);
                box.parent.setEnabled(s.parent);
                box.grandparent.setEnabled(s.grandparent);

                const auto context = record([&](juce::Graphics& g) { box.drawWith(*lookAndFeel, g); });
                const auto* arrow = arrowOf(context);
                ASSERT_NE(arrow, nullptr);
                // For example, "disabled" with the box's own colour expects 0x33123456, because 51
                // is 0x33.
                EXPECT_EQ(arrow->fill, juce::FillType(juce::Colour((juce::uint32(s.alpha) << 24) | colour.rgb)));
            }
}

// The editor's look records a filled square over the whole box, then a one-pixel stroke of a
// rectangle inset by half a pixel, so that the stroke stays inside the box.
TEST(ChoiceLook, EditorLookDrawsASquareBoxWithAnOutline)
{
    const struct
    {
        int width, height;
    } cases[] = { { 180, 32 }, { 92, 32 }, { 120, 21 } };

    AfxLookAndFeel look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Box box(look, c.width, c.height);
        const auto context = record([&](juce::Graphics& g) { box.drawWith(look, g); });
        ASSERT_EQ(context.drawn.size(), 3u);

        const auto& fill = context.drawn[0];
        const auto w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        EXPECT_TRUE(fill.path == roundedRectangle(0.0f, 0.0f, w, h));
        EXPECT_EQ(fill.fill, juce::FillType(juce::Colour(boxBackground)));

        const auto& outline = context.drawn[1];
        juce::Path expected;
        // For 92 x 32 the stroked rectangle runs from (0.5, 0.5) and is 91 x 31, so the stroke
        // covers x from 0 to 92 and never leaves the box.
        juce::PathStrokeType(1.0f).createStrokedPath(expected, roundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f));
        EXPECT_TRUE(outline.path == expected);
        EXPECT_EQ(outline.fill, juce::FillType(juce::Colour(boxOutline)));
    }
}

// The menu background must be a single rectangle in the look's menu colour over the whole clip
// area. A highlighted item must come out in the look's highlight colour.
TEST(ChoiceLook, MenuBackgroundFillsTheWholeAreaAndNothingElse)
{
    for (const auto& look : choiceLooks)
    {
        SCOPED_TRACE(look.name);
        auto lookAndFeel = look.make();
        juce::PopupMenu::LookAndFeelMethods& menu = *lookAndFeel;
        const juce::PopupMenu::Options options;

        // Reached as JUCE's menu window reaches it; the size passed is ignored.
        const auto context = record([&](juce::Graphics& g) { menu.drawPopupMenuBackgroundWithOptions(g, 30, 20, options); },
                                    { 0, 0, 120, 80 });
        // Recorded with a 120 x 80 clip while 30 x 20 is passed, so an area of 120 x 80 shows that
        // the clip decides the size.
        ASSERT_EQ(context.drawn.size(), 1u);
        EXPECT_EQ(context.drawn[0].kind, Drawn::Kind::rectangle);
        EXPECT_EQ(context.drawn[0].area, juce::Rectangle<float>(120.0f, 80.0f));
        EXPECT_EQ(context.drawn[0].fill, juce::FillType(juce::Colour(look.menuColour)));

        // The image is first filled with another opaque colour, so any pixel left unpainted or
        // blended would differ.
        const auto image = draw(120, 80, 0xff123456, [&](juce::Graphics& g) {
            menu.drawPopupMenuBackgroundWithOptions(g, 120, 80, options);
        });
        EXPECT_TRUE(allPixels(image, image.getBounds(), look.menuColour));

        // The item under the mouse, as the base look draws it, on the lighter colour.
        const auto item = draw(90, 30, 0, [&](juce::Graphics& g) {
            // Not a separator, active, highlighted, not ticked, no submenu; the text is "OFF",
            // with no shortcut text, no icon and no text colour.
            lookAndFeel->drawPopupMenuItem(g, { 0, 0, 90, 30 }, false, true, true, false, false, "OFF", "", nullptr,
                                           nullptr);
        });
        // Pixel (2, 2) is near the corner, away from the centred text.
        EXPECT_EQ(argbAt(item, 2, 2), look.highlightColour);
    }
}

namespace
{
// A count of zero or less gives an empty string.
juce::String repeated(juce::juce_wchar c, int count)
{
    juce::String s;
    for (int i = 0; i < count; ++i)
        s += juce::String::charToString(c);
    return s;
}

enum class Which
{
    editor,
    filter,
    preset
};

// The default branch makes every path return a look, building the preset look for any unlisted
// value.
std::unique_ptr<juce::LookAndFeel_V4> make(Which which)
{
    switch (which)
    {
    case Which::editor:
        return std::make_unique<AfxLookAndFeel>();
    case Which::filter:
        return std::make_unique<FilterComboLookAndFeel>();
    case Which::preset:
    default:
        return std::make_unique<PresetLookAndFeel>();
    }
}
} // namespace

// The editor's look gives every item width 121 and separators width 50. The filter look gives 90
// and 71. The preset look gives 119 up to 18 characters and 190 beyond, separators included. A
// positive standard height is used as given, though filter and preset separators come out at 3 for
// 30 and 1 for 19. A standard of 0 or -1 gives 22 for items and 10 for separators.
TEST(ChoiceLook, MenuItemSizesPerLook)
{
    const auto eAcute = static_cast<juce::juce_wchar>(0xe9);
    const auto accented18 = repeated(eAcute, 18);
    const auto accented19 = repeated(eAcute, 19);
    const auto accented10 = repeated(eAcute, 10);
    // Length counts characters while both byte counts pass 18. So accented10, at 20 bytes, getting
    // the short width shows that the preset limit counts characters, not UTF-8 bytes.
    ASSERT_EQ(accented18.length(), 18);
    ASSERT_EQ(accented18.getNumBytesAsUTF8(), 36u);
    ASSERT_EQ(accented10.getNumBytesAsUTF8(), 20u);

    const struct
    {
        Which look;
        juce::String text;
        bool separator;
        int standardHeight;
        int width, height;
    } cases[] = {
        // The editor's look: one width for every item whatever the text.
        { Which::editor, "A", false, 32, 121, 32 },
        { Which::editor, "A much longer menu item text than any other", false, 32, 121, 32 },
        { Which::editor, "", true, 32, 50, 3 },
        { Which::editor, "OFF", false, 0, 121, 22 },
        { Which::editor, "", true, 0, 50, 10 },
        { Which::editor, "Heading", false, -1, 121, 22 },
        // Filter menus.
        { Which::filter, "OFF", false, 30, 90, 30 },
        { Which::filter, "2560 HZ", false, 19, 90, 19 },
        { Which::filter, "A much longer menu item text than any other", false, 30, 90, 30 },
        { Which::filter, "", true, 30, 71, 3 },
        { Which::filter, "", true, 19, 71, 1 },
        { Which::filter, "OFF", false, 0, 90, 22 },
        { Which::filter, "", true, 0, 71, 10 },
        { Which::filter, "Heading", false, -1, 90, 22 },
        // The preset menu: 18 characters or fewer, or more.
        { Which::preset, "Predefined presets", false, 30, 119, 30 },
        { Which::preset, "Predefined presets!", false, 30, 190, 30 },
        { Which::preset, "Default", false, 19, 119, 19 },
        { Which::preset, accented18, false, 30, 119, 30 },
        { Which::preset, accented10, false, 30, 119, 30 },
        { Which::preset, accented19, false, 30, 190, 30 },
        { Which::preset, "OFF", false, 0, 119, 22 },
        { Which::preset, "", true, 30, 119, 3 },
        { Which::preset, "", true, 19, 119, 1 },
        { Which::preset, "", true, 0, 119, 10 },
        { Which::preset, "Separator with a long text", true, 30, 190, 3 },
        { Which::preset, "Factory", false, -1, 119, 22 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.look) << ", \"" << c.text << "\", "
                                        << (c.separator ? "separator" : "item") << ", standard " << c.standardHeight);
        auto lookAndFeel = make(c.look);
        juce::PopupMenu::LookAndFeelMethods& menu = *lookAndFeel;
        // The sentinel -7 shows up in a failure if the look leaves either output unwritten.
        int width = -7, height = -7;
        menu.getIdealPopupMenuItemSizeWithOptions(c.text, c.separator, c.standardHeight, width, height,
                                                  juce::PopupMenu::Options());
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

namespace
{
// Fixing the menu font at 30 makes a height derived from the font visible in the result.
template <class Look>
struct WithBigMenuFont : Look
{
    juce::Font getPopupMenuFont() override { return juce::Font(30.0f); }
};

template <class Look>
int itemHeightWithoutStandard()
{
    WithBigMenuFont<Look> look;
    int width = 0, height = 0;
    // This uses the overload without Options, with a standard height of 0, so the height comes
    // from the font alone.
    look.getIdealPopupMenuItemSize("OFF", false, 0, width, height);
    return height;
}
} // namespace

TEST(ChoiceLook, ItemHeightWithoutStandardFollowsTheMenuFont)
{
    // 30 x 1.3, rounded.
    EXPECT_EQ(itemHeightWithoutStandard<AfxLookAndFeel>(), 39);
    // All three looks must derive it in the same way.
    EXPECT_EQ(itemHeightWithoutStandard<FilterComboLookAndFeel>(), 39);
    EXPECT_EQ(itemHeightWithoutStandard<PresetLookAndFeel>(), 39);
}
