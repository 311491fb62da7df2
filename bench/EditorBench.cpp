// Cost of drawing the editor on the message thread, in JUCE's software
// renderer (the one the standalone window uses on Linux): a full paint of the
// whole window at widths 512, 384 and 341, and the repaint of one knob's area
// while the knob turns, which is what a drag asks for at every mouse move.
// The background is rescaled on every paint, so the knob's small repaint
// still pays for a rescale of the whole picture whenever the window is
// smaller than 512.
// The processor may set up preset folders: run with HOME at a scratch folder.

#include <memory>

#include <benchmark/benchmark.h>

#include "Editor.h"
#include "Processor.h"

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

// An editor as the standalone application shows it (mono toggle placed).
struct OpenEditor
{
    explicit OpenEditor(int width)
    {
        juce::JUCEApplicationBase::createInstance = &noApplication;
        processor.editorWidth = processor.editorHeight = width;
        editor.reset(dynamic_cast<GenericEditor*>(processor.createEditorIfNeeded()));
        editor->setVisible(true);
    }

    ~OpenEditor()
    {
        editor.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    AfxProcessor processor;
    std::unique_ptr<GenericEditor> editor;
};

void BM_PaintEditor(benchmark::State& state)
{
    OpenEditor open((int) state.range(0));
    auto& editor = *open.editor;
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }
    benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    state.SetLabel(std::to_string(editor.getWidth()) + " x " + std::to_string(editor.getHeight()));
}
BENCHMARK(BM_PaintEditor)->ArgName("width")->Arg(512)->Arg(384)->Arg(341)->Unit(benchmark::kMillisecond);

// A turn of one knob: a new value through its attachment, then the paint of
// the knob's bounds, clipped as a repaint of that area would be.
void BM_RepaintTurningKnob(benchmark::State& state)
{
    OpenEditor open((int) state.range(0));
    auto& editor = *open.editor;
    auto& knob = editor.knobDry;
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    int step = 0;
    for (auto _ : state)
    {
        knob.setValue((double) (step++ % 101), juce::sendNotificationSync);
        juce::Graphics g(image);
        g.reduceClipRegion(knob.getBounds());
        editor.paintEntireComponent(g, true);
    }
    benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    state.SetLabel("knob " + knob.getBounds().toString().toStdString());
}
BENCHMARK(BM_RepaintTurningKnob)->ArgName("width")->Arg(512)->Arg(384)->Arg(341)->Unit(benchmark::kMillisecond);
} // namespace
