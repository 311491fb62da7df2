// The whole editor drawn into a picture, at each of its sizes: the background
// rescaled behind everything, each knob the film-strip frame of its position,
// the toggles their pictures, whatever the mouse does to them.

#include <gtest/gtest.h>

#include "Afx.h"
#include "EditorTestSupport.h"
#include "PanelCheck.h"

using namespace testsupport;

namespace
{
// The three editor sizes every test runs at. The editor is square, so each value is both the width
// and the height of the rendered picture.
const int widths[] = { 512, 384, 341 };
// Parameter ids of the five level knobs, in the same order as the knob members read in
// ValueBoxFontsFollowTheirWidth.
const char* const levelIds[] = { "m24", "m12", "dry", "p12", "p24" };

// Every line of the panel check, failures first marked "FAIL".
juce::String checkPanel(const juce::Image& image, const PanelCheck::Expectations& expectations)
{
    juce::String error;
    // PanelCheck::check returns its report lines and fills error on a failure. The error is put
    // first, behind "FAIL ", so callers need only search the whole text for that word.
    const auto lines = PanelCheck::check(image, expectations, error);
    return (error.isNotEmpty() ? "FAIL " + error + "\n" : juce::String()) + lines.joinIntoString("\n");
}

void expectPanel(const juce::Image& image, const PanelCheck::Expectations& expectations)
{
    // Any FAIL in the report fails the test, and the full report is printed with it.
    const auto report = checkPanel(image, expectations);
    EXPECT_FALSE(report.contains("FAIL")) << report;
    // The editor fills the picture, from its top-left corner.
    EXPECT_TRUE(report.startsWith("editor 0 0 ")) << report;
}

// Members are destroyed in reverse order of declaration. So the editor goes before the processor
// it was opened on, and the standalone scope outlives both.
struct OpenEditor
{
    explicit OpenEditor(int width)
    {
        // The size is put on the processor before openEditor, so it is already there when the
        // editor is made.
        processor.editorWidth = processor.editorHeight = width;
        editor = openEditor(processor);
        editor->setVisible(true);
    }

    ScopedStandaloneApp standalone;
    AfxProcessor processor;
    std::unique_ptr<GenericEditor> editor;
};
} // namespace

TEST(EditorPaint, BackgroundIsRescaledBehindTheControls)
{
    // Decoded once and rescaled per width below, so every size compares against the same source
    // picture.
    const auto background = looktest::decodePng(Afx::Gfx::imgBackgroundPng, BinaryData::background_pngSize);
    for (const int width : widths)
    {
        SCOPED_TRACE("width " + std::to_string(width));
        OpenEditor open(width);
        const auto image = render(*open.editor);
        // The reference is the same source rescaled to the editor's square size at high quality.
        const auto expected = background.rescaled(width, width, juce::Graphics::highResamplingQuality);

        // Pixels under any child control are left out, because there the control paints over the
        // background.
        juce::RectangleList<int> covered;
        for (auto* child : open.editor->getChildren())
            covered.add(child->getBounds());
        int compared = 0, worst = 0;
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
                if (! covered.containsPoint({ x, y }))
                {
                    ++compared;
                    worst = std::max(worst, looktest::channelDifference(looktest::argbAt(image, x, y),
                                                                        looktest::argbAt(expected, x, y)));
                }
        // More than half the pixels must be uncovered, so the comparison cannot pass on a handful
        // of points. At 341 that means over 58140 of 116281.
        EXPECT_GT(compared, width * width / 2);
        // JUCE rescales a picture without alpha into an uncleared image and
        // covers the last column all but a 256th, so that much of whatever
        // the memory held shows through there: a level or two at most.
        EXPECT_LE(worst, 2);
    }
}

TEST(EditorPaint, KnobsShowTheFrameOfTheirPosition)
{
    // Level (0..100) and, through its single-precision position, the frame:
    // 0.004 is past frame 0, 0.07 and 0.1 lie just above a hundredth.
    const std::pair<float, int> cases[] = { { 0.0f, 0 },   { 0.4f, 1 },   { 7.0f, 8 },   { 10.0f, 11 },
                                            { 25.0f, 25 }, { 50.0f, 50 }, { 100.0f, 100 } };
    // One editor per width, reused for every level.
    for (const int width : widths)
    {
        OpenEditor open(width);
        for (const auto& [level, frame] : cases)
        {
            SCOPED_TRACE("width " + std::to_string(width) + ", level " + std::to_string(level));
            PanelCheck::Expectations expectations;
            expectations.width = width;
            // All five knobs get the same level, so one expected frame serves for each of them.
            for (const auto* id : levelIds)
            {
                setPlain(open.processor, id, level);
                expectations.levels[id] = level;
            }
            const auto report = checkPanel(render(*open.editor), expectations);
            EXPECT_FALSE(report.contains("FAIL")) << report;
            // The trailing space keeps frame 1 from matching a report line for frame 10 or frame
            // 100.
            for (const auto* id : levelIds)
                EXPECT_TRUE(report.contains("knob " + juce::String(id) + " frame " + juce::String(frame) + " "))
                    << report;
        }
    }
}

TEST(EditorPaint, TogglesShowTheirPictureWhateverTheMouseDoes)
{
    using State = juce::Button::ButtonState;
    // Normal, hovered and pressed: the drawn picture must be the same for each.
    const State states[] = { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown };
    for (const int width : widths)
    {
        OpenEditor open(width);
        auto& e = *open.editor;
        for (const bool on : { false, true })
            for (const auto state : states)
            {
                SCOPED_TRACE("width " + std::to_string(width) + (on ? ", on" : ", off") + ", state "
                             + std::to_string((int) state));
                // Bypass is driven through its parameter, and mono by setting the button directly
                // without a notification. Both are expected on or off together.
                setPlain(open.processor, "bp", on ? 1.0f : 0.0f);
                e.monoButton.setToggleState(on, juce::dontSendNotification);
                // The mouse states are forced onto both buttons before drawing, so no real mouse
                // is needed.
                e.bypassButton.setState(state);
                e.monoButton.setState(state);

                PanelCheck::Expectations expectations;
                expectations.width = width;
                expectations.bypass = on;
                expectations.mono = on;
                expectPanel(render(e), expectations);
            }
    }
}

TEST(EditorPaint, MarkShowsWhileThePresetIsChanged)
{
    for (const int width : widths)
    {
        SCOPED_TRACE("width " + std::to_string(width));
        OpenEditor open(width);
        PanelCheck::Expectations expectations;
        expectations.width = width;

        // Three ticks: the untouched preset shows no mark, a moved knob shows it, and a marker put
        // back to 0 clears it again.
        open.editor->timerCallback();
        expectations.mark = false;
        expectPanel(render(*open.editor), expectations);

        setPlain(open.processor, "dry", 20.0f);
        open.editor->timerCallback();
        expectations.mark = true;
        expectPanel(render(*open.editor), expectations);

        open.processor.presetChanged = 0;
        open.editor->timerCallback();
        expectations.mark = false;
        expectPanel(render(*open.editor), expectations);
    }
}

TEST(EditorPaint, ValueBoxFontsFollowTheirWidth)
{
    // Each pair is an editor width and the font height every value box must have after a drawing
    // at that width.
    const std::pair<int, float> cases[] = { { 512, 15.0f }, { 384, 11.0f }, { 341, 10.0f } };
    for (const auto& [width, height] : cases)
    {
        SCOPED_TRACE("width " + std::to_string(width));
        OpenEditor open(width);
        render(*open.editor);
        for (auto* knob : { &open.editor->knobM24, &open.editor->knobM12, &open.editor->knobDry,
                            &open.editor->knobP12, &open.editor->knobP24 })
            EXPECT_EQ(valueBoxOf(*knob).getFont().getHeight(), height);
    }
}
