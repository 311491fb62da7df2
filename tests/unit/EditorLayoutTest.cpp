// The editor's layout on its 512 x 512 design grid, its size limits and the
// size it reports to the processor.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"

using namespace testsupport;

namespace
{
using Bounds = juce::Rectangle<int>;

// One expected layout per editor width; heights are not stored because every case is square.
struct LayoutCase
{
    int width;
    // Every control, worked out by hand from the design values: the float
    // product rounded with halves away from zero (384: 118.5 gives 119).
    Bounds presetCombo, hpfCombo, lpfCombo, bypass, mono, presetSave, random;
    // Knob boxes in design units at 512 are m24 {116,96,120,137}, p24 {276,96}, m12 {68,248}, p12
    // {324,248} and dry {196,340}; at 341 the scale 341/512 = 0.666015625 turns 120 x 137 into
    // 79.92 x 91.24, which rounds to 80 x 91.
    Bounds m24, p24, m12, p12, dry;
    Bounds version, mark;
    // The value box is 60 x 20 design units, scaled like the rest: 45 x 15 at 384, and 39.96 x
    // 13.32 rounded to 40 x 13 at 341.
    int textBoxWidth, textBoxHeight;
    // The version font is 15 times the scale and is not rounded: at 341 that gives 15 *
    // 0.666015625 = 9.990234375.
    float versionFontHeight;
};

const LayoutCase layoutCases[] = {
    { 512,
      { 188, 16, 180, 32 }, { 96, 448, 92, 32 }, { 352, 448, 92, 32 }, { 32, 80, 84, 20 }, { 396, 80, 84, 20 },
      { 158, 16, 30, 32 }, { 240, 246, 32, 32 },
      { 116, 96, 120, 137 }, { 276, 96, 120, 137 }, { 68, 248, 120, 137 }, { 324, 248, 120, 137 }, { 196, 340, 120, 137 },
      { 389, 52, 84, 20 }, { 146, 8, 20, 20 },
      60, 20, 15.0f },
    { 384,
      { 141, 12, 135, 24 }, { 72, 336, 69, 24 }, { 264, 336, 69, 24 }, { 24, 60, 63, 15 }, { 297, 60, 63, 15 },
      { 119, 12, 23, 24 }, { 180, 185, 24, 24 },
      { 87, 72, 90, 103 }, { 207, 72, 90, 103 }, { 51, 186, 90, 103 }, { 243, 186, 90, 103 }, { 147, 255, 90, 103 },
      { 292, 39, 63, 15 }, { 110, 6, 15, 15 },
      45, 15, 11.25f },
    { 341,
      { 125, 11, 120, 21 }, { 64, 298, 61, 21 }, { 234, 298, 61, 21 }, { 21, 53, 56, 13 }, { 264, 53, 56, 13 },
      { 105, 11, 20, 21 }, { 160, 164, 21, 21 },
      { 77, 64, 80, 91 }, { 184, 64, 80, 91 }, { 45, 165, 80, 91 }, { 216, 165, 80, 91 }, { 131, 226, 80, 91 },
      { 259, 35, 56, 13 }, { 97, 5, 13, 13 },
      40, 13, 9.990234375f },
};

// Checks everything except the mono toggle, whose bounds depend on whether a standalone app is
// present; the callers check it separately.
void expectLayout(GenericEditor& editor, const LayoutCase& c)
{
    EXPECT_EQ(editor.getWidth(), c.width);
    EXPECT_EQ(editor.getHeight(), c.width);
    EXPECT_EQ(editor.presetCombo.getBounds(), c.presetCombo);
    EXPECT_EQ(editor.hpfComboBox.getBounds(), c.hpfCombo);
    EXPECT_EQ(editor.lpfComboBox.getBounds(), c.lpfCombo);
    EXPECT_EQ(editor.bypassButton.getBounds(), c.bypass);
    EXPECT_EQ(editor.presetSaveButton.getBounds(), c.presetSave);
    EXPECT_EQ(editor.randomButton.getBounds(), c.random);
    EXPECT_EQ(editor.versionLabel.getBounds(), c.version);
    EXPECT_EQ(editor.presetChangedMark.getBounds(), c.mark);

    // The knobs are listed in the order of the design grid, top pair first, so a failure trace
    // names the row.
    const std::pair<juce::Slider*, Bounds> knobs[] = {
        { &editor.knobM24, c.m24 }, { &editor.knobP24, c.p24 }, { &editor.knobM12, c.m12 },
        { &editor.knobP12, c.p12 }, { &editor.knobDry, c.dry },
    };
    for (const auto& [knob, bounds] : knobs)
    {
        SCOPED_TRACE(knob->getName() + " at " + bounds.toString());
        EXPECT_EQ(knob->getBounds(), bounds);
        EXPECT_EQ(knob->getTextBoxWidth(), c.textBoxWidth);
        EXPECT_EQ(knob->getTextBoxHeight(), c.textBoxHeight);
        EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        const auto& box = valueBoxOf(*knob);
        EXPECT_EQ(box.getWidth(), c.textBoxWidth);
        EXPECT_EQ(box.getHeight(), c.textBoxHeight);
        // Value-box bounds are relative to the knob, so this holds only if the box is flush with
        // the knob's bottom edge.
        EXPECT_EQ(box.getBottom(), bounds.getHeight());
    }

    EXPECT_EQ(editor.textBoxWidth, c.textBoxWidth);
    EXPECT_EQ(editor.textBoxHeight, c.textBoxHeight);
    // FLOAT_EQ is used because the scale at 341 and 384 is a quotient, not an exact design value.
    EXPECT_FLOAT_EQ(editor.scale, (float) c.width / 512.0f);
    EXPECT_EQ(editor.versionLabel.getFont().getHeight(), c.versionFontHeight);
    // The mark keeps its font at every size.
    EXPECT_EQ(editor.presetChangedMark.getFont().getHeight(), 16.0f);
    EXPECT_TRUE(editor.presetChangedMark.getFont().isBold());
}
} // namespace

TEST(EditorLayout, EveryControlAtTheStoredSize)
{
    // Only with the standalone app does the mono toggle get the bounds in the cases; compare the
    // test below without it.
    ScopedStandaloneApp standalone;
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE("width " + std::to_string(c.width));
        AfxProcessor processor;
        // The stored size is in the processor before the editor is built, so the first layout
        // already uses it.
        processor.editorWidth = processor.editorHeight = c.width;
        auto editor = openEditor(processor);
        expectLayout(*editor, c);
        EXPECT_EQ(editor->monoButton.getBounds(), c.mono);
        EXPECT_EQ(processor.editorWidth, c.width);
        EXPECT_EQ(processor.editorHeight, c.width);
    }
}

TEST(EditorLayout, EveryControlAfterTheUserResizes)
{
    ScopedStandaloneApp standalone;
    AfxProcessor processor;
    auto editor = openEditor(processor);
    // Down and back up again: nothing may keep a value of an earlier size.
    for (const auto* c : { &layoutCases[2], &layoutCases[1], &layoutCases[0], &layoutCases[2] })
    {
        SCOPED_TRACE("width " + std::to_string(c->width));
        // Goes through the editor's constrainer, as a user drag would; all four widths are inside
        // the limits, so none is changed.
        editor->setBoundsConstrained({ 0, 0, c->width, c->width });
        expectLayout(*editor, *c);
        EXPECT_EQ(editor->monoButton.getBounds(), c->mono);
        EXPECT_EQ(processor.editorWidth, c->width);
        EXPECT_EQ(processor.editorHeight, c->width);
    }
}

// Without the standalone app the toggle stays visible but gets empty bounds, both at the stored
// size and after a resize.
TEST(EditorLayout, OutsideTheApplicationTheMonoToggleHasNoPlace)
{
    AfxProcessor processor;
    processor.editorWidth = processor.editorHeight = 384;
    auto editor = openEditor(processor);
    expectLayout(*editor, layoutCases[1]);
    EXPECT_TRUE(editor->monoButton.isVisible());
    EXPECT_TRUE(editor->monoButton.getBounds().isEmpty());
    editor->setSize(512, 512);
    EXPECT_TRUE(editor->monoButton.getBounds().isEmpty());
}

TEST(EditorLayout, StoredSizesAreBroughtInsideTheLimits)
{
    struct Case
    {
        // width and height are what the editor ends up with; the processor must then hold the same
        // values.
        int storedWidth, storedHeight, width, height;
    };
    // Each dimension on its own, as JUCE applies the limits.
    const Case cases[] = {
        { 600, 600, 512, 512 }, { 100, 100, 341, 341 }, { 0, 0, 341, 341 },   { -20, 700, 341, 512 },
        { 400, 300, 400, 341 }, { 341, 341, 341, 341 }, { 512, 512, 512, 512 }, { 450, 450, 450, 450 },
    };
    // Includes -20 x 700, which becomes 341 x 512, and 400 x 300, which becomes 400 x 341: stored
    // sizes are clamped per dimension and are not forced square.
    ScopedStandaloneApp standalone;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.storedWidth) + " x " + std::to_string(c.storedHeight));
        AfxProcessor processor;
        processor.editorWidth = c.storedWidth;
        processor.editorHeight = c.storedHeight;
        auto editor = openEditor(processor);
        EXPECT_EQ(editor->getWidth(), c.width);
        EXPECT_EQ(editor->getHeight(), c.height);
        EXPECT_EQ(processor.editorWidth, c.width);
        EXPECT_EQ(processor.editorHeight, c.height);
        // The scale follows the width that the editor really has.
        EXPECT_EQ(editor->scale, (float) c.width / 512.0f);
        // Knob width is the design 120 times the real scale, rounded: a stored 450 gives 105.47,
        // which becomes 105.
        EXPECT_EQ(editor->knobDry.getWidth(), juce::roundToInt((float) c.width * 120.0f / 512.0f));
    }
}

TEST(EditorLayout, TheUserResizesOnlySquareBetween341And512)
{
    struct Case
    {
        Bounds asked, got;
    };
    const Case cases[] = {
        { { 0, 0, 400, 400 }, { 0, 0, 400, 400 } },
        { { 0, 0, 700, 700 }, { 0, 0, 512, 512 } },
        { { 0, 0, 200, 200 }, { 0, 0, 341, 341 } },
        { { 0, 0, 341, 341 }, { 0, 0, 341, 341 } },
    };
    AfxProcessor processor;
    auto editor = openEditor(processor);
    EXPECT_TRUE(editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 341);
    EXPECT_EQ(constrainer->getMinimumHeight(), 341);
    EXPECT_EQ(constrainer->getMaximumWidth(), 512);
    EXPECT_EQ(constrainer->getMaximumHeight(), 512);
    // A fixed aspect ratio of 1.0 is what keeps resizes square; the limits alone would allow 341 x
    // 512.
    EXPECT_EQ(constrainer->getFixedAspectRatio(), 1.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked.toString());
        editor->setBoundsConstrained(c.asked);
        EXPECT_EQ(editor->getBounds(), c.got);
        EXPECT_EQ(processor.editorWidth, c.got.getWidth());
        EXPECT_EQ(processor.editorHeight, c.got.getHeight());
    }

    // Dragging only the right edge keeps the window square.
    editor->setBoundsConstrained({ 0, 0, 512, 512 });
    // The last flag says only the right edge is being stretched, so the constrainer derives the
    // height from the width 430 instead of keeping 512.
    constrainer->setBoundsForComponent(editor.get(), { 0, 0, 430, 512 }, false, false, false, true);
    EXPECT_EQ(editor->getWidth(), editor->getHeight());
    EXPECT_EQ(editor->getWidth(), 430);
    EXPECT_EQ(processor.editorWidth, 430);
    EXPECT_EQ(processor.editorHeight, 430);

    // The resize corner sits in the bottom-right corner, above every control.
    juce::Component* corner = nullptr;
    // If there is more than one resizable corner, the last one found is checked.
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*>(child) != nullptr)
            corner = child;
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->getBounds().getBottomRight(), editor->getLocalBounds().getBottomRight());
    // The corner is always on top, so overlapping controls in the bottom right never cover it.
    EXPECT_TRUE(corner->isAlwaysOnTop());
}

TEST(EditorLayout, TheMarkLiesOverThePresetSaveButtonsCorner)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);
    // getComponentAt finds only visible components, and a new editor is not shown.
    editor->setVisible(true);
    // The mark (146..166, 8..28) overlaps the save button (158..188, 16..48).
    EXPECT_EQ(editor->getComponentAt(160, 20), &editor->presetChangedMark);
    EXPECT_EQ(editor->getComponentAt(170, 40), &editor->presetSaveButton);
}
