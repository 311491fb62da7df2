// JUCE's own save dialog and message box as the preset box opens them. They
// are windows, so these tests need a screen: without one they are skipped,
// and tests/e2e/test_preset_dialogs.sh runs them under Xvfb.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileFaults.h"
#include "PresetBoxTestSupport.h"
#include "PresetFile.h"

using namespace testsupport;

namespace
{
// Drives the editor's preset box into JUCE's save dialog and alert windows, then checks what the
// musician would see. The fixture skips the test when there is no primary display. For each test
// it holds a standalone app, a ScopedNoDialogHelpers and a temporary home. In TearDown it cancels
// every modal component and waits up to 2 s for them to go. The helpers below find the dialog, its
// buttons, its name box and the file it offers; each helper waits by running the message loop
// until a condition holds or a time limit passes.
class PresetDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a screen; tests/e2e/test_preset_dialogs.sh runs it under Xvfb";
    }

    void TearDown() override
    {
        // Nothing stays open for the next test.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        // Cancelling only asks the windows to close; they go as the message loop runs, so this
        // wait keeps one test's dialog out of the next.
        runMessageLoopUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    }

    // First: JUCE opens the display as the application does, with its own
    // handler of X errors.
    ScopedStandaloneApp standalone;
    ScopedNoDialogHelpers noHelpers;
    // The preset folders these tests inspect live under this temporary home.
    ScopedTempHome home;
};

juce::FileChooserDialogBox& waitForSaveDialog()
{
    // Waits up to 5 s. It throws rather than failing a gtest assertion because an ASSERT cannot be
    // used in a function that returns a reference.
    if (! runMessageLoopUntil([] { return openSaveDialog() != nullptr; }, 5000))
        throw std::runtime_error("no save dialog opened");
    return *openSaveDialog();
}

juce::TextButton& dialogButton(juce::FileChooserDialogBox& dialog, const juce::String& text)
{
    // Searches depth first through all descendants, so a button nested inside the browser's panels
    // is still found; the first button whose text matches is returned.
    std::vector<juce::Component*> pending { &dialog };
    while (! pending.empty())
    {
        auto* component = pending.back();
        pending.pop_back();
        if (auto* button = dynamic_cast<juce::TextButton*>(component); button != nullptr && button->getButtonText() == text)
            return *button;
        for (auto* child : component->getChildren())
            pending.push_back(child);
    }
    throw std::runtime_error(("no button " + text).toStdString());
}

// Types a name into the dialog's file name box and presses the dialog's
// Save button, then waits for the completion handler to have run.
void confirm(GenericEditor& editor, juce::FileChooserDialogBox& dialog, const juce::String& typed)
{
    auto* browser = findChild<juce::FileBrowserComponent>(dialog);
    ASSERT_NE(browser, nullptr);
    auto* nameBox = findChild<juce::TextEditor>(*browser);
    ASSERT_NE(nameBox, nullptr);
    nameBox->setText(typed, true);
    // Kept so that the wait below ends only once the completion handler has changed the preset
    // name. Typing the current name would make it run to the 5 s limit.
    const auto previousName = editor.afxProcessor.presetName;
    dialogButton(dialog, "Save").triggerClick();
    runMessageLoopUntil([&] { return openSaveDialog() == nullptr && editor.afxProcessor.presetName != previousName; }, 5000);
}

juce::File offeredFile(juce::FileChooserDialogBox& dialog)
{
    auto* browser = findChild<juce::FileBrowserComponent>(dialog);
    // Returns an empty File when no browser is found, so the comparison fails instead of
    // dereferencing null.
    return browser != nullptr ? browser->getSelectedFile(0) : juce::File();
}
} // namespace

TEST_F(PresetDialog, TheSaveButtonOpensJucesDialogInTheUserFolder)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);

    click(editor->presetSaveButton);
    auto& dialog = waitForSaveDialog();
    EXPECT_EQ(dialog.getName(), "Enter file name to save");
    EXPECT_TRUE(dialog.isOnDesktop());
    // The dialog offers User/Default, the name of the current preset inside the user folder.
    EXPECT_EQ(offeredFile(dialog), home.presetRoot().getChildFile("User/Default"));

    // Typed without the extension, which this dialog does not add.
    confirm(*editor, dialog, "Typed");
    EXPECT_EQ(processor.presetName, "Typed");
    EXPECT_EQ(contentOf(presetFile(home, "User", "Typed")), PresetFile::textOf(processor.apvts.state));
    // No file is made under the bare typed name; the only file written carries the extension.
    EXPECT_FALSE(home.presetRoot().getChildFile("User/Typed").exists());
    EXPECT_EQ(editor->presetCombo.getSelectedId(), 100);
    EXPECT_EQ(editor->presetCombo.getText(), "Typed");
}

TEST_F(PresetDialog, SaveAsInTheBoxShowsItselfUntilTheDialogCloses)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);

    pick(*editor, 1);
    auto& dialog = waitForSaveDialog();
    EXPECT_EQ(editor->presetCombo.getSelectedId(), 1);
    EXPECT_EQ(editor->presetCombo.getText(), "Save As...");

    dialogButton(dialog, "Cancel").triggerClick();
    ASSERT_TRUE(runMessageLoopUntil([&] { return editor->presetCombo.getSelectedId() == 1000002; }, 5000));
    EXPECT_EQ(openSaveDialog(), nullptr);
    // Cancelling saves nothing: the name stays and User holds no file or folder.
    EXPECT_EQ(processor.presetName, "Default");
    EXPECT_EQ(home.presetRoot().getChildFile("User").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(PresetDialog, TheNameOfferedIsTheOneTheBoxLastShowed)
{
    struct Case
    {
        const char* name;
        std::function<void(AfxProcessor&, GenericEditor&)> before;
        const char* offered;
    };
    const Case cases[] = {
        { "as opened", [](AfxProcessor&, GenericEditor&) {}, "Default" },
        // A load leaves the name last shown by a selection.
        { "after loading Fat Organ", [](AfxProcessor&, GenericEditor& e) { pick(e, 1000003); }, "Default" },
        { "after loading Fat Organ and a rescan",
          [](AfxProcessor&, GenericEditor& e)
          {
              pick(e, 1000003);
              pick(e, 2);
          },
          "Fat Organ" },
        { "after loading Fat Organ and a cancelled dialog",
          [](AfxProcessor&, GenericEditor& e)
          {
              pick(e, 1000003);
              // Opens the dialog directly rather than through the button, cancels it, and then
              // gives the message loop 50 ms once the dialog is gone.
              e.presetsSaveAs();
              dialogButton(waitForSaveDialog(), "Cancel").triggerClick();
              runMessageLoopUntil([] { return openSaveDialog() == nullptr; }, 5000);
              runMessageLoopFor(50);
          },
          "Fat Organ" },
        { "when the current preset is not found",
          [](AfxProcessor& p, GenericEditor& e)
          {
              // A name with no file behind it. After the rescan the dialog offers Untitled instead
              // of that name.
              p.presetName = "Nowhere";
              pick(e, 2);
          },
          "Untitled" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AfxProcessor processor;
        auto editor = openEditor(processor);
        c.before(processor, *editor);

        click(editor->presetSaveButton);
        EXPECT_EQ(offeredFile(waitForSaveDialog()), home.presetRoot().getChildFile("User").getChildFile(c.offered));
        // Each case builds its own processor and editor; the old editor is destroyed and the loop
        // run briefly before the next case starts.
        editor.reset();
        runMessageLoopFor(20);
    }
}

TEST_F(PresetDialog, ASecondSaveAbandonsTheFirstDialog)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);

    click(editor->presetSaveButton);
    auto* first = &waitForSaveDialog();
    // A SafePointer turns null when its component is deleted; this is how the wait below sees the
    // first dialog go.
    juce::Component::SafePointer<juce::Component> firstAlive(first);
    pick(*editor, 1);
    ASSERT_TRUE(runMessageLoopUntil([&] { return firstAlive == nullptr; }, 5000)) << "the first dialog is still there";
    auto& second = waitForSaveDialog();
    // Only one modal component remains, which is the second dialog.
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    confirm(*editor, second, "Second");
    runMessageLoopFor(100);
    EXPECT_EQ(processor.presetName, "Second");
    juce::StringArray written;
    for (const auto& file : home.presetRoot().getChildFile("User").findChildFiles(juce::File::findFiles, false, "*"))
        written.add(file.getFileName());
    // Only the second name was written; the abandoned first dialog left no file.
    EXPECT_EQ(written, juce::StringArray { "Second.VornidePreset" });
}

TEST_F(PresetDialog, AFailedSaveShowsAMessageBoxWithoutWaitingForIt)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);
    const auto blocked = home.presetRoot().getChildFile("User/Blocked.VornidePreset");
    // A folder, with a child, sits under the preset's full file name, so the save meets a
    // directory and fails with the system's "Is a directory".
    ASSERT_TRUE(blocked.getChildFile("inside").createDirectory());

    // The name is given without the extension, so the save aims at the blocked folder.
    editor->presetsSaveTo(blocked.getSiblingFile("Blocked"));

    // Back at once, with the box on the current preset and a message box up.
    EXPECT_EQ(editor->presetCombo.getSelectedId(), 1000002);
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ(modal.getNumModalComponents(), 1);
    auto* alert = dynamic_cast<juce::AlertWindow*>(modal.getModalComponent(0));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Preset not saved");
    EXPECT_TRUE(alert->getDescription().contains(blocked.getFullPathName())) << alert->getDescription();
    EXPECT_TRUE(alert->getDescription().contains("Is a directory")) << alert->getDescription();
    EXPECT_EQ(processor.presetName, "Default");
}

// A preset the musician made read-only stays as it is, and the message says
// which file and why.
TEST_F(PresetDialog, AReadOnlyPresetIsNotReplacedAndTheMessageSaysWhy)
{
    AfxProcessor processor;
    auto editor = openEditor(processor);
    const auto kept = presetFile(home, "User", "Keep");
    writeBytes(kept, presetText(""));
    // Makes the old preset read-only for everyone.
    ASSERT_EQ(::chmod(kept.getFullPathName().toRawUTF8(), 0444), 0);
    {
        ScopedPermissionsObeyed obeyed;
        // An ASSERT, so this test fails rather than skips where permissions cannot be enforced.
        ASSERT_TRUE(obeyed.active()) << "file permissions cannot be put in force here";
        editor->presetsSaveTo(kept.getSiblingFile("Keep"));
    }

    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ(modal.getNumModalComponents(), 1);
    auto* alert = dynamic_cast<juce::AlertWindow*>(modal.getModalComponent(0));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Preset not saved");
    // The description must end with the file's path and, after a blank line, the system's reason.
    EXPECT_TRUE(alert->getDescription().endsWith("The preset could not be written to\n" + kept.getFullPathName() + "\n\nPermission denied."))
        << alert->getDescription();
    EXPECT_EQ(contentOf(kept), presetText(""));
    // The mode is still 0444, so the failed save left the file's permissions alone.
    EXPECT_EQ(modeOf(kept), 0444);
    EXPECT_EQ(processor.presetName, "Default");
}
