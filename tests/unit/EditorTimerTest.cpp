// The preset-changed mark: what each tick of the editor's timer makes of the
// processor's marker and the value it saw at the tick before.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"

using namespace testsupport;

namespace
{
// Marker values set between ticks, and the mark after each tick.
struct Step
{
    std::vector<int> markerBeforeTick;
    const char* markAfter;
};

struct TimerCase
{
    const char* name;
    int seenAtStart;
    std::vector<Step> steps;
};

const TimerCase timerCases[] = {
    { "a change shows, a save clears", 0, { { { 1 }, "*" }, { { 1 }, "*" }, { { 0 }, " " }, { { 0 }, " " } } },
    { "two changes inside one tick are seen as their end", 0,
      { { { 1, 0 }, "" }, { { 1 }, "*" }, { { 0, 1 }, "*" }, { { 0 }, " " } } },
    { "a restored marker 2 is no change", 0, { { { 2 }, "" }, { { 1 }, "" }, { { 0 }, " " }, { { 1 }, "*" } } },
    { "from 2 back to 0 and up again", 0, { { { 1 }, "*" }, { { 2 }, "*" }, { { 0 }, "*" }, { { 1 }, "*" }, { { 0 }, " " } } },
    { "an earlier editor already saw the 1", 1, { { { 1 }, "" }, { { 1 }, "" }, { { 0 }, " " }, { { 1 }, "*" } } },
    { "any other marker value is no change either", 0, { { { 5 }, "" }, { { 1 }, "" }, { { -1 }, "" }, { { 0 }, "" } } },
};
} // namespace

TEST(EditorTimer, MarkFollowsTheMarkerFromTickToTick)
{
    for (const auto& c : timerCases)
    {
        SCOPED_TRACE(c.name);
        AfxProcessor processor;
        processor.presetChanged = c.seenAtStart;
        processor.presetChangedSeen = c.seenAtStart;
        auto editor = openEditor(processor);
        int tick = 0;
        for (const auto& step : c.steps)
        {
            SCOPED_TRACE("tick " + std::to_string(++tick));
            for (const int marker : step.markerBeforeTick)
                processor.presetChanged = marker;
            editor->timerCallback();
            EXPECT_EQ(editor->presetChangedMark.getText(), step.markAfter);
            // The seen value lives in the processor, so the next editor goes on from it.
            EXPECT_EQ(processor.presetChangedSeen, step.markerBeforeTick.back());
            EXPECT_EQ(processor.presetChanged, step.markerBeforeTick.back());
        }
    }
}

TEST(EditorTimer, TheTimerTicksEvery40Ms)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);

    // A knob moved on a clean preset: the mark shows within a tick or two.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    setPlain(processor, "dry", 10.0f);
    ASSERT_EQ(processor.presetChanged, 1);
    ASSERT_TRUE(runMessageLoopUntil([&] { return editor->presetChangedMark.getText() == "*"; }, 2000));
    const auto shownAfter = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ(processor.presetChangedSeen, 1);

    // The ticks come about every 40 ms: within a second, some 25 of them.
    int ticks = 0;
    processor.presetChangedSeen = 5;
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        runMessageLoopUntil([&] { return processor.presetChangedSeen != 5; }, 200);
        if (processor.presetChangedSeen != 5)
        {
            ++ticks;
            processor.presetChangedSeen = 5;
        }
    }
    EXPECT_GE(ticks, 12) << "first mark after " << shownAfter << " ms";
    EXPECT_LE(ticks, 27);

    // The timer goes with the editor.
    editor.reset();
    processor.presetChangedSeen = 5;
    runMessageLoopFor(120);
    EXPECT_EQ(processor.presetChangedSeen, 5);
}

TEST(EditorTimer, AChangeLeavesThePresetNameOnShowWithNothingSelected)
{
    struct Case
    {
        const char* name;
        int selectedId;
        const char* nothingSelectedText;
        int selectedIdAfter;
    };
    // As the preset menu lays its ids out: two actions, then presets.
    const Case cases[] = {
        { "a preset selected", 101, "Bright", 0 },
        { "a preset of a further folder", 1000002, "Deep", 0 },
        { "the first menu entry is no preset", 1, "Select Preset", 1 },
        { "nothing selected", 0, "Select Preset", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AfxProcessor processor;
        auto editor = openEditor(processor);
        auto& box = editor->presetCombo;
        // A menu of the test's own in place of the one the editor found.
        box.clear(juce::dontSendNotification);
        box.setTextWhenNothingSelected("Select Preset");
        box.addItem("Save As...", 1);
        box.addItem("Rescan Presets", 2);
        juce::PopupMenu user;
        user.addItem(100, "Clean");
        user.addItem(101, "Bright");
        box.getRootMenu()->addSubMenu("User", user);
        juce::PopupMenu other;
        other.addItem(1000001, "Shallow");
        other.addItem(1000002, "Deep");
        box.getRootMenu()->addSubMenu("Quellmar", other);
        box.setSelectedId(c.selectedId, juce::dontSendNotification);

        int changes = 0;
        box.onChange = [&] { ++changes; };
        processor.presetChanged = 1;
        editor->timerCallback();
        EXPECT_EQ(editor->presetChangedMark.getText(), "*");
        EXPECT_EQ(box.getSelectedId(), c.selectedIdAfter);
        EXPECT_EQ(box.getTextWhenNothingSelected(), c.nothingSelectedText);
        if (c.selectedIdAfter == 0)
        {
            EXPECT_EQ(box.getSelectedItemIndex(), -1);
        }
        runMessageLoopFor(20);
        EXPECT_EQ(changes, 0) << "deselecting is no pick of the user";

        // Back to clean: the box stays as it is.
        processor.presetChanged = 0;
        editor->timerCallback();
        EXPECT_EQ(editor->presetChangedMark.getText(), " ");
        EXPECT_EQ(box.getSelectedId(), c.selectedIdAfter);
    }
}
