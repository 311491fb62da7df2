/*
 * Makes a new processor, applies the state-text assignments to it, then builds its editor while
 * the standalone-application marker is in place and takes a snapshot of it. writePng saves that
 * image.
 */
#include "EditorPicture.h"

#include "Editor.h"
#include "Processor.h"
#include "StateText.h"

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

// JUCE takes an installed application factory as the sign of the standalone
// application, where the mono toggle has its place.
struct AsStandaloneApplication
{
    // noApplication returns nullptr. Only the presence of a non-null factory matters here, and the
    // destructor clears it again.
    AsStandaloneApplication() { juce::JUCEApplicationBase::createInstance = &noApplication; }
    ~AsStandaloneApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }
};
} // namespace

juce::Image EditorPicture::render(const juce::StringArray& assignments, juce::String& error)
{
    // Declared before the processor and the editor, so it is destroyed after both. The marker
    // stays set for the editor's whole life.
    AsStandaloneApplication standalone;
    AfxProcessor processor;
    if (! StateText::apply(processor, assignments, error))
        return {};

    // The editor is declared after the processor, so it is destroyed before the processor it
    // belongs to.
    std::unique_ptr<GenericEditor> editor(dynamic_cast<GenericEditor*>(processor.createEditorIfNeeded()));
    if (editor == nullptr)
    {
        error = "the processor made no GenericEditor";
        return {};
    }
    editor->setVisible(true);
    // One manual tick lets the parts the timer updates show the applied state before the snapshot.
    editor->timerCallback();
    return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
}

juce::String EditorPicture::writePng(const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old file goes first.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out(file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream(image, out))
        return "cannot write " + file.getFullPathName();
    return {};
}
