// The editor's controls: what each is bound to, what it does when used, and
// that building the editor changes nothing.

#include <cmath>

#include <gtest/gtest.h>

#include "Afx.h"
#include "EditorTestSupport.h"
#include "ScopedTempHome.h"

using namespace testsupport;

namespace
{
struct KnobCase
{
    juce::Slider GenericEditor::*knob;
    const char* id;
};

const KnobCase knobCases[] = {
    { &GenericEditor::knobM24, "m24" }, { &GenericEditor::knobM12, "m12" }, { &GenericEditor::knobDry, "dry" },
    { &GenericEditor::knobP12, "p12" }, { &GenericEditor::knobP24, "p24" },
};

const char* const levelIds[] = { "m24", "m12", "dry", "p12", "p24" };

// Texts are UTF-8, as the box's text editor hands them over.
juce::String typedText(const char* utf8)
{
    return juce::String::fromUTF8(utf8);
}

std::vector<float> levelsOf(AfxProcessor& processor)
{
    std::vector<float> levels;
    for (const auto* id : levelIds)
        levels.push_back(plain(processor, id));
    return levels;
}
} // namespace

TEST(EditorControls, ChildrenInTheirOrderWithTheirLooks)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);
    auto& e = *editor;

    std::vector<juce::Component*> expected = { &e.bypassButton, &e.monoButton, &e.randomButton, &e.presetSaveButton,
                                               &e.knobM24, &e.knobM12, &e.knobDry, &e.knobP12, &e.knobP24,
                                               &e.versionLabel, &e.presetChangedMark, &e.presetCombo,
                                               &e.lpfComboBox, &e.hpfComboBox };
    std::vector<juce::Component*> children;
    for (auto* child : e.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*>(child) == nullptr)
            children.push_back(child);
    EXPECT_EQ(children, expected);
    for (auto* child : children)
        EXPECT_TRUE(child->isVisible());

    const std::pair<juce::Component*, juce::LookAndFeel*> looks[] = {
        { &e, &e.afxLookAndFeel },
        { &e.bypassButton, &e.afxLookAndFeel },
        { &e.randomButton, &e.afxLookAndFeel },
        { &e.presetSaveButton, &e.afxLookAndFeel },
        { &e.versionLabel, &e.afxLookAndFeel },
        { &e.presetChangedMark, &e.afxLookAndFeel },
        { &e.monoButton, &e.monoLookAndFeel },
        { &e.knobM24, &e.sliderLookAndFeel },
        { &e.knobM12, &e.sliderLookAndFeel },
        { &e.knobDry, &e.sliderLookAndFeel },
        { &e.knobP12, &e.sliderLookAndFeel },
        { &e.knobP24, &e.sliderLookAndFeel },
        { &valueBoxOf(e.knobDry), &e.sliderLookAndFeel },
        { &e.lpfComboBox, &e.filterComboLookAndFeel },
        { &e.hpfComboBox, &e.filterComboLookAndFeel },
        { &e.presetCombo, &e.presetLookAndFeel },
    };
    for (const auto& [component, look] : looks)
    {
        SCOPED_TRACE(typeid(*component).name());
        EXPECT_EQ(&component->getLookAndFeel(), look);
    }
}

TEST(EditorControls, LabelsAndPresetBoxAsBuilt)
{
    ScopedTempHome home;
    AfxProcessor processor;
    auto editor = openEditor(processor);

    EXPECT_EQ(editor->versionLabel.getText(), "1.0");
    EXPECT_EQ(editor->versionLabel.findColour(juce::Label::textColourId), juce::Colour(0xff526068));
    EXPECT_FALSE(editor->versionLabel.isEditable());
    EXPECT_EQ(editor->presetChangedMark.getText(), "");
    EXPECT_EQ(editor->presetChangedMark.findColour(juce::Label::textColourId), juce::Colour(0xffff9933));
    EXPECT_FALSE(editor->presetChangedMark.isEditable());

    // Filled and showing the current preset: "Select Preset" is replaced
    // before the editor is done (the menu itself has tests of its own).
    auto& preset = editor->presetCombo;
    EXPECT_GT(preset.getNumItems(), 0);
    EXPECT_EQ(preset.getTextWhenNothingSelected(), "Default");
    EXPECT_EQ(preset.getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_EQ(preset.findColour(juce::ComboBox::outlineColourId), juce::Colour(0xffdbe0e2));
    EXPECT_EQ(preset.findColour(juce::ComboBox::textColourId), juce::Colour(0xffffffff));

    // Both preset handlers are installed (what they do is tested with the
    // preset box; the save button's dialog needs a screen).
    EXPECT_TRUE(preset.onChange != nullptr);
    EXPECT_TRUE(editor->presetSaveButton.onClick != nullptr);
}

TEST(EditorControls, BuildingTheEditorChangesNothing)
{
    ScopedTempHome home;
    AfxProcessor processor;
    setPlain(processor, "bp", 1.0f);
    setPlain(processor, "m24", 12.5f);
    setPlain(processor, "m12", 0.0f);
    setPlain(processor, "dry", 100.0f);
    setPlain(processor, "p12", 37.0f);
    setPlain(processor, "p24", 99.0f);
    setPlain(processor, "lpfCombo", 2.0f);
    setPlain(processor, "hpfCombo", 1.0f);
    // A preset the box finds: one it does not find is marked as changed.
    setFields(processor, "Fat Organ", "Factory", 0, 400, 400, true);
    processor.presetChangedSeen = 0;
    const auto before = Snapshot::of(processor);

    auto editor = openEditor(processor);
    EXPECT_EQ(Snapshot::of(processor), before);
    EXPECT_EQ(processor.presetChangedSeen, 0);

    // The controls moved to the parameters instead.
    EXPECT_TRUE(editor->bypassButton.getToggleState());
    EXPECT_TRUE(editor->monoButton.getToggleState());
    EXPECT_EQ(editor->knobM24.getValue(), 12.5);
    EXPECT_EQ(editor->knobM12.getValue(), 0.0);
    EXPECT_EQ(editor->knobDry.getValue(), 100.0);
    EXPECT_EQ(editor->knobP12.getValue(), 37.0);
    EXPECT_EQ(editor->knobP24.getValue(), 99.0);
    EXPECT_EQ(editor->lpfComboBox.getSelectedId(), 3);
    EXPECT_EQ(editor->hpfComboBox.getSelectedId(), 2);

    // And nothing changes when it goes.
    editor.reset();
    EXPECT_EQ(Snapshot::of(processor), before);
}

TEST(EditorControls, KnobsFollowTheirParametersBothWays)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE(c.id);
        auto& knob = (*editor).*(c.knob);
        EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_TRUE(knob.isTextBoxEditable());
        EXPECT_EQ(knob.getMinimum(), 0.0);
        EXPECT_EQ(knob.getMaximum(), 100.0);
        EXPECT_EQ(knob.getDoubleClickReturnValue(), 50.0);
        EXPECT_EQ(knob.getValue(), 50.0);

        setPlain(processor, c.id, 80.0f);
        EXPECT_EQ(knob.getValue(), 80.0);

        // A turn of the knob reaches its parameter and no other.
        const auto others = levelsOf(processor);
        knob.setValue(20.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(plain(processor, c.id), 20.0f);
        auto now = levelsOf(processor);
        for (size_t i = 0; i < now.size(); ++i)
        {
            if (levelIds[i] != juce::String(c.id))
            {
                EXPECT_EQ(now[i], others[i]) << levelIds[i];
            }
        }
    }
}

TEST(EditorControls, AValueTypedIntoAValueBoxSetsTheParameter)
{
    struct Case
    {
        const char* typed;
        float value;
    };
    // Out-of-range texts end at the range's ends. Spaces before the number,
    // a sign and whatever follows the number are read as JUCE reads them; a
    // number may start with its decimal point.
    const Case cases[] = { { "25", 25.0f },    { "0", 0.0f },     { "100", 100.0f }, { "150", 100.0f },
                           { "-3", 0.0f },     { "62.5", 62.5f }, { "12.5", 12.5f }, { " 40", 40.0f },
                           { "+3", 3.0f },     { "75 %", 75.0f }, { "-0", 0.0f },    { ".5", 0.5f },
                           { "-.5", 0.0f },    { "+.25", 0.25f }, { "1e1", 10.0f },  { "8,5", 8.0f },
                           { "\t 9x", 9.0f },
                           // Exponents beyond an int: JUCE's reader wrapped them,
                           // "99e-4294967295" to 100 and "1e4294967295" to 0.1.
                           { "99e-4294967295", 0.0f }, { "1e4294967295", 100.0f }, { "1e4294967297", 100.0f },
                           { "1e2147483648", 100.0f }, { "5e-2147483649", 0.0f }, { "-1e4294967295", 0.0f },
                           { ".5e-99999999999999999999", 0.0f }, { "0e99999999999999999999", 0.0f },
                           // Beyond a double's range, and long texts whose exponent
                           // the digits before or after the point make up for.
                           { "1e400", 100.0f }, { "5e-400", 0.0f }, { "0.00000000001e12", 10.0f },
                           { "000000000000000000000000000000000000000000000001e1", 10.0f },
                           { "2000000000000000000000e-20", 20.0f } };
    AfxProcessor processor;
    auto editor = openEditor(processor);
    for (const auto& knobCase : knobCases)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(knobCase.id) + " <- \"" + c.typed + "\"");
            auto& knob = (*editor).*(knobCase.knob);
            // From a value that no case gives, so each case moves the knob.
            knob.setValue(37.0, juce::sendNotificationSync);
            auto& box = valueBoxOf(knob);
            EXPECT_TRUE(box.isEditable());
            // What the box's text editor hands over when the user presses return.
            box.setText(typedText(c.typed), juce::sendNotificationSync);
            EXPECT_FLOAT_EQ(plain(processor, knobCase.id), c.value);
            EXPECT_FLOAT_EQ(static_cast<float>(knob.getValue()), c.value);
        }
}

// Text that does not start with a number leaves the knob, its parameter and
// the engine's target where they were, and the box shows the value again.
// "nan" used to reach the parameter and spin the message thread for good;
// "v50" or a typographic minus set the knob to 0, silencing it live.
TEST(EditorControls, TextThatDoesNotStartWithANumberLeavesTheKnobAlone)
{
    const char* const texts[] = { "nan", "-nan", "NaN(0x1)", "NAN", "inf", "-inf", "abc", "", " ",
                                  "v50", "abc5", "%50", ",5", "\xe2\x88\x92" "50", "inf5", "- 5", "+-5",
                                  "--5", ".", ".x5", "+", "-" };
    AfxProcessor processor;
    auto editor = openEditor(processor);
    for (const auto& knobCase : knobCases)
    {
        auto& knob = (*editor).*(knobCase.knob);
        auto& box = valueBoxOf(knob);
        for (const auto* text : texts)
        {
            SCOPED_TRACE(std::string(knobCase.id) + " <- \"" + text + "\"");
            knob.setValue(37.0, juce::sendNotificationSync);
            const auto shown = box.getText();
            box.setText(typedText(text), juce::sendNotificationSync);
            EXPECT_EQ(knob.getValue(), 37.0);
            EXPECT_FLOAT_EQ(plain(processor, knobCase.id), 37.0f);
            EXPECT_EQ(box.getText(), shown);
        }
        // A number after all that is taken as ever.
        box.setText("12", juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(plain(processor, knobCase.id), 12.0f);
    }
    processor.manager.filteredControls.updateTargets();
    for (const auto& slot : processor.manager.filteredControls.slots)
        EXPECT_TRUE(std::isfinite(slot.target));
}

TEST(EditorControls, FilterBoxesHoldTheirChoices)
{
    struct Case
    {
        juce::ComboBox GenericEditor::*box;
        const char* id;
        const char* nothingSelected;
        std::vector<juce::String> items;
    };
    const Case cases[] = {
        { &GenericEditor::lpfComboBox, "lpfCombo", "select LPF", { "OFF", "2560 HZ", "3400 HZ" } },
        { &GenericEditor::hpfComboBox, "hpfCombo", "select HPF", { "OFF", "100 HZ", "300 HZ" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        AfxProcessor processor;
        setPlain(processor, c.id, 2.0f);
        auto editor = openEditor(processor);
        auto& box = (*editor).*(c.box);

        ASSERT_EQ(box.getNumItems(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(box.getItemId(i), i + 1);
            EXPECT_EQ(box.getItemText(i), c.items[(size_t) i]);
        }
        EXPECT_EQ(box.getJustificationType().getFlags(), juce::Justification::centred);
        EXPECT_EQ(box.getTextWhenNothingSelected(), c.nothingSelected);
        EXPECT_EQ(box.getTextWhenNoChoicesAvailable(), "empty");
        EXPECT_EQ(box.getSelectedId(), 3);
        EXPECT_EQ(box.getText(), c.items[2]);

        // The parameter moves the box, and the user's pick the parameter.
        setPlain(processor, c.id, 0.0f);
        EXPECT_EQ(box.getSelectedId(), 1);
        EXPECT_EQ(box.getText(), "OFF");
        box.setSelectedId(2, juce::sendNotificationSync);
        EXPECT_EQ(plain(processor, c.id), 1.0f);
        EXPECT_EQ(box.getText(), c.items[1]);
    }
}

TEST(EditorControls, BypassToggleFollowsAndSetsTheParameter)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);
    EXPECT_FALSE(editor->bypassButton.getToggleState());

    click(editor->bypassButton);
    EXPECT_TRUE(editor->bypassButton.getToggleState());
    EXPECT_EQ(plain(processor, "bp"), 1.0f);
    // Bypass is no change of the preset.
    EXPECT_EQ(processor.presetChanged, 0);

    setPlain(processor, "bp", 0.0f);
    EXPECT_FALSE(editor->bypassButton.getToggleState());
}

TEST(EditorControls, MonoToggleSwitchesOnlyTheMonoInput)
{
    for (const bool startOn : { true, false })
    {
        SCOPED_TRACE(startOn ? "built while on" : "built while off");
        AfxProcessor processor;
        processor.monoInput = startOn;
        auto editor = openEditor(processor);
        EXPECT_EQ(editor->monoButton.getToggleState(), startOn);
        const auto before = Snapshot::of(processor);

        click(editor->monoButton);
        EXPECT_EQ(editor->monoButton.getToggleState(), ! startOn);
        EXPECT_EQ(processor.monoInput.load(), ! startOn);
        auto after = Snapshot::of(processor);
        after.monoInput = before.monoInput;
        EXPECT_EQ(after, before);

        // No mark for it, at any tick.
        for (int tick = 0; tick < 3; ++tick)
            editor->timerCallback();
        EXPECT_EQ(editor->presetChangedMark.getText(), "");

        // A flag changed elsewhere does not move the toggle.
        processor.monoInput = startOn;
        editor->timerCallback();
        EXPECT_EQ(editor->monoButton.getToggleState(), ! startOn);
    }
}

TEST(EditorControls, RandomButtonChangesAllFiveLevelsAndMarksThePreset)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);
    editor->timerCallback();
    ASSERT_EQ(editor->presetChangedMark.getText(), "");

    std::vector<std::vector<float>> draws { levelsOf(processor) };
    for (int i = 0; i < 3; ++i)
    {
        click(editor->randomButton);
        draws.push_back(levelsOf(processor));
    }

    for (size_t d = 1; d < draws.size(); ++d)
        for (size_t k = 0; k < std::size(levelIds); ++k)
        {
            SCOPED_TRACE(std::string(levelIds[k]) + ", draw " + std::to_string(d));
            EXPECT_NE(draws[d][k], draws[d - 1][k]);
            EXPECT_GE(draws[d][k], 0.0f);
            EXPECT_LE(draws[d][k], 100.0f);
        }
    // The knobs show the last draw.
    const auto last = draws.back();
    const juce::Slider* knobs[] = { &editor->knobM24, &editor->knobM12, &editor->knobDry, &editor->knobP12,
                                    &editor->knobP24 };
    for (size_t k = 0; k < std::size(knobs); ++k)
        EXPECT_FLOAT_EQ((float) knobs[k]->getValue(), last[k]) << levelIds[k];

    EXPECT_EQ(processor.presetChanged, 1);
    EXPECT_EQ(plain(processor, "bp"), 0.0f);
    editor->timerCallback();
    EXPECT_EQ(editor->presetChangedMark.getText(), "*");
}

TEST(EditorControls, ImageButtonsShowTheOnPictureOnlyWhilePressed)
{
    struct Case
    {
        juce::ImageButton GenericEditor::*button;
        const char *off, *on;
        int offSize, onSize;
    };
    const Case cases[] = {
        { &GenericEditor::randomButton, Afx::Gfx::imgRandomOffPng, Afx::Gfx::imgRandomOnPng,
          BinaryData::random_off_pngSize, BinaryData::random_on_pngSize },
        { &GenericEditor::presetSaveButton, Afx::Gfx::imgPresetSaveOffPng, Afx::Gfx::imgPresetSaveOnPng,
          BinaryData::preset_save_off_pngSize, BinaryData::preset_save_on_pngSize },
    };
    AfxProcessor processor;
    auto editor = openEditor(processor);
    for (const auto& c : cases)
    {
        auto& button = (*editor).*(c.button);
        const auto off = looktest::decodePng(c.off, c.offSize);
        const auto on = looktest::decodePng(c.on, c.onSize);
        ASSERT_FALSE(looktest::samePixels(off, on, {}, 32)) << "the two pictures must differ for this test";

        const std::pair<juce::Button::ButtonState, const juce::Image*> states[] = {
            { juce::Button::buttonNormal, &off }, { juce::Button::buttonOver, &off },
            { juce::Button::buttonDown, &on },    { juce::Button::buttonNormal, &off },
        };
        for (const auto& [state, picture] : states)
        {
            SCOPED_TRACE(button.getBounds().toString() + " in state " + std::to_string((int) state));
            button.setState(state);
            // At full size the picture is drawn as it is, unscaled and untinted.
            EXPECT_TRUE(looktest::samePixels(render(button), *picture));
        }
    }
}
