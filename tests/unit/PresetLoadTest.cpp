// Loading a preset through the preset box: picked in its menu or reached
// with an arrow key, and what the load does to the parameters, the preset
// fields, the box and the mark; files that are missing or cannot be read.

#include <map>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FactoryPresets.h"
#include "FileFaults.h"
#include "PresetBoxTestSupport.h"
#include "PresetFile.h"
#include "ProcessorTestSupport.h"
#include "StateCheck.h"
#include "XmlGuard.h"

using namespace testsupport;

namespace
{
// Records the areas the component is asked to repaint, in its own space.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder(std::vector<juce::Rectangle<int>>& areasToFill) : areas(areasToFill) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back({ -1, -1, 0, 0 });
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override {}

private:
    std::vector<juce::Rectangle<int>>& areas;
};

// Every parameter off its default, so that any the load touches shows; the
// randomizer's switch first, so that the levels set after it stay.
const std::vector<std::pair<juce::String, float>> startValues = {
    { "bp", 1.0f },   { "lpfCombo", 1.0f }, { "hpfCombo", 2.0f }, { "ramdomBtn", 1.0f }, { "dry", 20.0f },
    { "m24", 30.0f }, { "m12", 40.0f },     { "p12", 60.0f },     { "p24", 70.0f },
};

const char* const levelIds[] = { "m24", "m12", "dry", "p12", "p24" };

std::string root(const std::string& children, const std::string& tag = "VornideIdentifier")
{
    return presetDeclaration + "<" + tag + ">\r\n" + children + "</" + tag + ">\r\n";
}

std::string param(const char* id, const char* value)
{
    return std::string("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>\r\n";
}

int idOf(GenericEditor& editor, const juce::String& text)
{
    for (int i = 0; i < editor.presetCombo.getNumItems(); ++i)
        if (editor.presetCombo.getItemText(i) == text)
            return editor.presetCombo.getItemId(i);
    throw std::runtime_error(("no item " + text).toStdString());
}

void keyOnBox(GenericEditor& editor, int keyCode)
{
    if (! runAsUserChange(editor, [&] { editor.presetCombo.keyPressed(juce::KeyPress(keyCode)); }))
        throw std::runtime_error("the key ran no handler");
}
} // namespace

TEST(PresetLoad, WhatAPickedFileDoesToTheParameters)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::map<juce::String, float> changed;
        bool levelsRandom;
        const char* stateType;
    };
    const Case cases[] = {
        { "only the named parameters change", root(param("dry", "10.0") + param("lpfCombo", "2.0")),
          { { "dry", 10.0f }, { "lpfCombo", 2.0f } }, false, "VornideIdentifier" },
        { "a PARAM without value takes the default", root("  <PARAM id=\"m24\"/>\r\n  <PARAM id=\"hpfCombo\"/>\r\n"),
          { { "m24", 50.0f }, { "hpfCombo", 0.0f } }, false, "VornideIdentifier" },
        { "a nan value counts as missing", root(param("p12", "nan")), { { "p12", 50.0f } }, false, "VornideIdentifier" },
        { "the last of several decides", root(param("dry", "10.0") + param("dry", "90.0")), { { "dry", 90.0f } }, false,
          "VornideIdentifier" },
        // The state keeps its own type, so that the next start restores it.
        { "any root tag is taken", root(param("p24", "5.0"), "Other"), { { "p24", 5.0f } }, false, "VornideIdentifier" },
        { "monoIn is not applied", root(param("dry", "33.0") + "  <monoIn monoInState=\"1\"/>\r\n"),
          { { "dry", 33.0f } }, false, "VornideIdentifier" },
        { "the packed Default changes nothing", factoryPresets[2].text(), {}, false, "VornideIdentifier" },
        // In the writer's order the switch comes after the levels.
        { "a differing ramdomBtn draws the levels anew", root(paramLines(defaultValues)),
          { { "bp", 0.0f }, { "hpfCombo", 0.0f }, { "lpfCombo", 0.0f }, { "ramdomBtn", 0.0f } }, true,
          "VornideIdentifier" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTempHome home;
        writeBytes(presetFile(home, "User", "Loaded"), c.text);
        AfxProcessor processor;
        for (const auto& [id, value] : startValues)
            setPlain(processor, id, value);
        processor.presetChanged = 0;
        auto editor = openEditor(processor);
        editor->setVisible(true);
        std::vector<juce::Rectangle<int>> repainted;
        editor->setCachedComponentImage(new RepaintRecorder(repainted));

        pick(*editor, 100);

        for (const auto& [id, start] : startValues)
        {
            SCOPED_TRACE(id.toStdString());
            const bool isLevel = std::find(std::begin(levelIds), std::end(levelIds), id) != std::end(levelIds);
            if (c.levelsRandom && isLevel)
                EXPECT_NE(plain(processor, id), start);
            else if (const auto it = c.changed.find(id); it != c.changed.end())
                EXPECT_EQ(plain(processor, id), it->second);
            else
                EXPECT_EQ(plain(processor, id), start);
        }
        // The attached controls follow.
        EXPECT_EQ(editor->knobDry.getValue(), plain(processor, "dry"));
        EXPECT_EQ(processor.apvts.state.getType().toString(), c.stateType);
        EXPECT_FALSE(processor.monoInput.load());
        EXPECT_FALSE(editor->monoButton.getToggleState());

        EXPECT_EQ(processor.presetName, "Loaded");
        EXPECT_EQ(processor.presetSubdir, "User");
        EXPECT_EQ(processor.presetChanged, 0);
        EXPECT_EQ(editor->presetCombo.getSelectedId(), 100);
        EXPECT_EQ(editor->presetCombo.getText(), "Loaded");
        // A load does not change the name a save offers.
        EXPECT_EQ(editor->currentPresetName, "Default");
        EXPECT_NE(std::find(repainted.begin(), repainted.end(), editor->getLocalBounds()), repainted.end())
            << "the whole editor is repainted";
        editor->setCachedComponentImage(nullptr);
    }
}

TEST(PresetLoad, EveryPackedPresetLoadsFromItsEntry)
{
    ScopedTempHome home;
    AfxProcessor processor;
    auto editor = openEditor(processor);

    // Backwards, so that Default comes after a preset that set every value.
    for (auto preset = factoryPresets.rbegin(); preset != factoryPresets.rend(); ++preset)
    {
        SCOPED_TRACE(preset->entryName());
        std::map<juce::String, float> expected;
        for (const auto* id : parameterIds)
            expected[id] = plain(processor, id);
        // "Default" names no parameter; the others name all nine, in the file's order.
        static const char* const fileOrder[] = { "bp", "dry", "hpfCombo", "lpfCombo", "m12", "m24", "p12", "p24", "ramdomBtn" };
        if (preset->monoInState != nullptr)
            for (size_t i = 0; i < preset->values.size(); ++i)
                expected[fileOrder[i]] = juce::String(preset->values[i]).getFloatValue();

        const int id = idOf(*editor, preset->name);
        pick(*editor, id);

        for (const auto& [parameter, value] : expected)
            EXPECT_EQ(plain(processor, parameter), value) << parameter;
        EXPECT_EQ(processor.presetName, preset->name);
        EXPECT_EQ(processor.presetSubdir, preset->folder);
        EXPECT_EQ(processor.presetChanged, 0);
        EXPECT_EQ(editor->presetCombo.getSelectedId(), id);
        EXPECT_FALSE(processor.monoInput.load());
    }
}

TEST(PresetLoad, AModifiedPresetIsPickedAgainToReloadIt)
{
    ScopedTempHome home;
    AfxProcessor processor;
    auto editor = openEditor(processor);
    auto& box = editor->presetCombo;

    pick(*editor, 1000003);
    ASSERT_EQ(plain(processor, "dry"), 50.0f);
    ASSERT_EQ(plain(processor, "m24"), 67.0f);

    // The entry already selected: the box reports no change.
    EXPECT_FALSE(runAsUserChange(*editor, [&] { box.setSelectedId(1000003); }, 200));

    // A knob moves: the mark shows, the box keeps the name with nothing selected.
    setPlain(processor, "m24", 10.0f);
    ASSERT_EQ(processor.presetChanged, 1);
    editor->timerCallback();
    EXPECT_EQ(editor->presetChangedMark.getText(), "*");
    EXPECT_EQ(box.getSelectedId(), 0);
    EXPECT_EQ(box.getTextWhenNothingSelected(), "Fat Organ");

    // The same entry again is a change now, and reloads the file.
    pick(*editor, 1000003);
    EXPECT_EQ(plain(processor, "m24"), 67.0f);
    EXPECT_EQ(processor.presetChanged, 0);
    EXPECT_EQ(box.getSelectedId(), 1000003);
    editor->timerCallback();
    EXPECT_EQ(editor->presetChangedMark.getText(), " ");
}

TEST(PresetLoad, AMissingFileLoadsNothingAndShowsTheNameUnselected)
{
    const std::function<void(const juce::File&)> removals[] = {
        [](const juce::File& file) { ASSERT_TRUE(file.deleteFile()); },
        [](const juce::File& file) { ASSERT_TRUE(file.deleteFile() && file.createDirectory()); },
    };
    for (const auto& remove : removals)
    {
        ScopedTempHome home;
        AfxProcessor processor;
        auto editor = openEditor(processor);
        setPlain(processor, "dry", 20.0f);
        processor.presetChanged = 0;
        const auto before = Snapshot::of(processor);
        const auto state = processor.apvts.copyState();
        remove(presetFile(home, "Factory", "Fat Organ"));

        pick(*editor, 1000003);

        auto expected = before;
        expected.presetName = "Fat Organ";
        expected.presetSubdir = "Factory";
        EXPECT_EQ(Snapshot::of(processor), expected);
        EXPECT_TRUE(processor.apvts.state.isEquivalentTo(state));
        EXPECT_EQ(editor->presetCombo.getSelectedId(), 0);
        EXPECT_EQ(editor->presetCombo.getTextWhenNothingSelected(), "Fat Organ");
    }
}

TEST(PresetLoad, AFileThatIsNotOneReadableDocumentChangesNothing)
{
    struct Case
    {
        const char* name;
        std::string text;
        int changed;
        int selectedAfter;
        bool unreadable;
        // Puts something else than a file of the text under the preset's name.
        std::function<void(const juce::File&)> replace = {};
    };
    const auto instead = [](std::function<void(const juce::File&)> make)
    {
        return [make](const juce::File& file)
        {
            ASSERT_TRUE(file.deleteFile());
            make(file);
        };
    };
    const Case cases[] = {
        { "an empty file", "", 0, 1000002, false },
        { "text that is no XML", "dry = 10\r\n", 0, 1000002, false },
        { "two root elements", root(param("dry", "10.0")) + "<Second/>\r\n", 0, 1000002, false },
        { "cut short", presetDeclaration + "<VornideIdentifier>\r\n" + param("dry", "10.0"), 0, 1000002, false },
        { "cut short while the preset is modified", "<VornideIdentifier>", 1, 0, false },
        // Neither waited on nor read: the box goes back at once.
        { "larger than a preset may be", padded(root(param("dry", "10.0")), PresetFile::maxBytes + 1), 0, 1000002, false },
        { "a FIFO", "", 0, 1000002, false, instead([](const juce::File& f) { makeFifo(f); }) },
        { "a link to /dev/zero", "", 0, 1000002, false, instead([](const juce::File& f) { makeLink(f, "/dev/zero"); }) },
        { "200 MB", "", 0, 1000002, false, instead([](const juce::File& f) { makeSparseFile(f, 200 << 20); }) },
        { "a file that cannot be read", root(param("dry", "10.0")), 0, 1000002, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTempHome home;
        const auto file = presetFile(home, "User", "Broken");
        writeBytes(file, c.text);
        if (c.replace)
            c.replace(file);
        AfxProcessor processor;
        for (const auto& [id, value] : startValues)
            setPlain(processor, id, value);
        processor.presetChanged = c.changed;
        auto editor = openEditor(processor);
        ASSERT_EQ(editor->presetCombo.getSelectedId(), c.selectedAfter);

        ScopedPermissionsObeyed obeyed;
        if (c.unreadable)
        {
            if (! obeyed.active())
            {
                ADD_FAILURE() << "file permissions cannot be made to count here";
                continue;
            }
            ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0), 0);
        }
        const auto before = Snapshot::of(processor);
        const auto state = processor.apvts.copyState();

        pick(*editor, 100);

        EXPECT_EQ(Snapshot::of(processor), before);
        EXPECT_TRUE(processor.apvts.state.isEquivalentTo(state));
        EXPECT_EQ(editor->presetCombo.getSelectedId(), c.selectedAfter);
        EXPECT_EQ(editor->presetCombo.getTextWhenNothingSelected(), "Default");
    }
}

// A preset with another root tag loads, and what it loaded is restored by
// the next start from the state kept at quit.
TEST(PresetLoad, AForeignRootTagComesBackAfterARestart)
{
    ScopedTempHome home;
    writeBytes(presetFile(home, "User", "My Tone"), root(param("dry", "12.0") + param("p24", "81.0"), "MyTone"));
    std::vector<char> kept;
    {
        AfxProcessor processor;
        auto editor = openEditor(processor);
        pick(*editor, 100);
        ASSERT_EQ(plain(processor, "dry"), 12.0f);
        kept = stateOf(processor);
    }

    AfxProcessor restarted;
    restoreFrom(restarted, kept);
    EXPECT_EQ(restarted.apvts.state.getType().toString(), "VornideIdentifier");
    EXPECT_EQ(plain(restarted, "dry"), 12.0f);
    EXPECT_EQ(plain(restarted, "p24"), 81.0f);
    EXPECT_EQ(restarted.presetName, "My Tone");
    EXPECT_EQ(restarted.presetSubdir, "User");
    EXPECT_EQ(restarted.presetChanged, 0);
}

TEST(PresetLoad, TheFolderComesFromTheEntryNotFromItsName)
{
    ScopedTempHome home;
    writeBytes(presetFile(home, "Alpha", "Twin"), root(param("dry", "11.0")));
    writeBytes(presetFile(home, "User", "Twin"), root(param("dry", "22.0")));
    AfxProcessor processor;
    auto editor = openEditor(processor);

    pick(*editor, 1000000);
    EXPECT_EQ(plain(processor, "dry"), 11.0f);
    EXPECT_EQ(processor.presetSubdir, "Alpha");
    pick(*editor, 100);
    EXPECT_EQ(plain(processor, "dry"), 22.0f);
    EXPECT_EQ(processor.presetSubdir, "User");
    EXPECT_EQ(processor.presetName, "Twin");
}

TEST(PresetLoad, ArrowKeysOnTheBoxMoveToTheNextEntryAndRunIt)
{
    struct Case
    {
        int startId;
        int key;
        const char* presetAfter;
        const char* folderAfter;
        int selectedAfter;
    };
    const Case cases[] = {
        { 1000002, juce::KeyPress::downKey, "Fat Organ", "Factory", 1000003 },
        { 1000002, juce::KeyPress::rightKey, "Fat Organ", "Factory", 1000003 },
        { 1000002, juce::KeyPress::upKey, "Classic Suboctave", "Factory", 1000001 },
        // Across the sub-menus.
        { 1000010, juce::KeyPress::downKey, "Delicate 12-Strings", "Quellmar", 2000000 },
        { 2000000, juce::KeyPress::leftKey, "Underworld Monsters", "Factory", 1000010 },
        // Up from the first preset: "Rescan Presets" rescans and selects it again.
        { 1000000, juce::KeyPress::upKey, "Bright Organ", "Factory", 1000000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.startId) + " key " + std::to_string(c.key));
        ScopedTempHome home;
        AfxProcessor processor;
        auto editor = openEditor(processor);
        if (c.startId != editor->presetCombo.getSelectedId())
            pick(*editor, c.startId);
        setPlain(processor, "m24", 1.0f);
        const float expectedM24 = juce::String(c.presetAfter) == "Bright Organ" ? 1.0f : -1.0f;

        keyOnBox(*editor, c.key);

        EXPECT_EQ(processor.presetName, c.presetAfter);
        EXPECT_EQ(processor.presetSubdir, c.folderAfter);
        if (expectedM24 >= 0.0f)
        {
            // A rescan loads nothing: the level stays and the preset stays modified.
            EXPECT_EQ(plain(processor, "m24"), expectedM24);
            EXPECT_EQ(processor.presetChanged, 1);
            EXPECT_EQ(editor->presetCombo.getSelectedId(), 0);
            EXPECT_EQ(editor->presetCombo.getTextWhenNothingSelected(), "Bright Organ");
        }
        else
        {
            EXPECT_NE(plain(processor, "m24"), 1.0f);
            EXPECT_EQ(processor.presetChanged, 0);
            EXPECT_EQ(editor->presetCombo.getSelectedId(), c.selectedAfter);
        }
    }
}

namespace
{
// Levels that the presets below set, each off its start value.
const std::vector<std::pair<const char*, float>> loadedLevels = {
    { "m24", 11.0f }, { "m12", 22.0f }, { "dry", 33.0f }, { "p12", 44.0f }, { "p24", 55.0f },
};

std::string loadedLevelLines()
{
    std::string lines;
    for (const auto& [id, value] : loadedLevels)
        lines += param(id, juce::String(value, 1).toRawUTF8());
    return lines;
}

// A processor whose levels all differ from the presets', the randomizer's
// switch left off so that a restart restores the levels as they are.
void setStartLevels(AfxProcessor& processor)
{
    for (const auto& [id, value] : loadedLevels)
        setPlain(processor, id, value + 40.0f);
}

void expectLevels(AfxProcessor& processor, const std::vector<std::pair<const char*, float>>& levels)
{
    for (const auto& [id, value] : levels)
        EXPECT_EQ(plain(processor, id), value) << id;
}
} // namespace

// Found with presets whose children carried many attributes of their own: at
// quit the program added its own attributes to those children (the preset's
// name, folder and mark, the window's size, the mono switch, a parameter's
// value), the stored state passed the bound on the attributes of an element,
// and the next start refused it, every level back to its default.
TEST(PresetLoad, ALoadedPresetLeavesAStateThatTheNextStartRestores)
{
    const auto levels = loadedLevelLines();
    // Elements bound to the five levels, none with a value: each level takes
    // its default, which JUCE then writes into the element.
    std::string boundWithoutValues;
    for (const auto& [id, value] : loadedLevels)
        boundWithoutValues += std::string("  <") + (std::string(id) == "dry" ? "level" : "PARAM") + " id=\"" + id + "\""
                              + attributeList(255) + "/>\r\n";
    std::vector<std::pair<const char*, float>> defaults;
    for (const auto& [id, value] : loadedLevels)
        defaults.emplace_back(id, 50.0f);

    const struct
    {
        const char* what;
        std::string children;
        std::vector<std::pair<const char*, float>> levels;
    } cases[] = {
        { "a preset child of 254 attributes", levels + "  <preset" + attributeList(254) + "/>\r\n", loadedLevels },
        { "an editor child of 255 attributes", levels + "  <editor" + attributeList(255) + "/>\r\n", loadedLevels },
        { "a monoIn child of 256 attributes", "  <monoIn" + attributeList(256) + "/>\r\n" + levels, loadedLevels },
        { "all three, with the program's own attributes among them",
          levels + "  <preset name=\"x\"" + attributeList(255) + "/>\r\n  <editor sizeX=\"1\"" + attributeList(255)
              + "/>\r\n  <monoIn monoInState=\"1\"" + attributeList(255) + "/>\r\n",
          loadedLevels },
        { "elements of 256 attributes bound to the levels", boundWithoutValues, defaults },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedTempHome home;
        writeBytes(presetFile(home, "User", "Heavy"), root(c.children));
        ASSERT_TRUE(PresetFile::read(presetFile(home, "User", "Heavy")).has_value());
        std::vector<char> kept;
        {
            AfxProcessor processor;
            setStartLevels(processor);
            auto editor = openEditor(processor);
            pick(*editor, 100);
            expectLevels(processor, c.levels);
            kept = stateOf(processor);
        }

        // What the settings check at the next start asks.
        EXPECT_NE(StateCheck::trustedXml(kept.data(), static_cast<int>(kept.size())), nullptr);
        AfxProcessor restarted;
        restoreFrom(restarted, kept);
        expectLevels(restarted, c.levels);
        EXPECT_EQ(restarted.presetName, "Heavy");
        EXPECT_EQ(restarted.presetSubdir, "User");
        EXPECT_EQ(restarted.presetChanged, 0);
        // And that start keeps it as it found it.
        EXPECT_EQ(stateOf(restarted), kept);
    }
}

// Found by saving a loaded preset that held an element of such a tag with a
// child: the writer removed only its first line, the file kept the child and
// a stray end tag, and picking it later was refused.
TEST(PresetLoad, APresetSavedFromALoadedOneLoadsBackWithItsLevels)
{
    const std::string odd[] = {
        "  <preset a=\"1\">\r\n    <keep/>\r\n  </preset>\r\n",
        "  <settings>\r\n    <editorX b=\"2\">\r\n      <c/>\r\n    </editorX>\r\n  </settings>\r\n",
        "  <group>\r\n    <presetY>\r\n      <x/>\r\n    </presetY>\r\n    <kept/>\r\n  </group>\r\n",
        // A parameter named only by an element that the writer leaves out.
        "  <presetZ id=\"p24\" value=\"5.0\">\r\n    <keep/>\r\n  </presetZ>\r\n  <editorial id=\"p12\" value=\"6.0\"/>\r\n",
    };
    for (const auto& children : odd)
    {
        SCOPED_TRACE(children);
        ScopedTempHome home;
        writeBytes(presetFile(home, "User", "Odd"), root(loadedLevelLines() + children));
        const auto copy = presetFile(home, "User", "Copy");
        {
            AfxProcessor processor;
            setStartLevels(processor);
            auto editor = openEditor(processor);
            editor->onPresetSaveFailed = [](const juce::File&, const juce::String& why) { ADD_FAILURE() << why; };
            pick(*editor, 100);
            expectLevels(processor, loadedLevels);
            editor->presetsSaveTo(copy);
            ASSERT_TRUE(copy.existsAsFile());
            EXPECT_EQ(processor.presetName, "Copy");
            EXPECT_EQ(editor->presetCombo.getSelectedId(), 100);
        }
        ASSERT_TRUE(XmlGuard::holdsOneReadableDocument(contentOf(copy))) << contentOf(copy);

        AfxProcessor other;
        setStartLevels(other);
        auto editor = openEditor(other);
        pick(*editor, 100);
        EXPECT_EQ(other.presetName, "Copy");
        expectLevels(other, loadedLevels);
    }
}
