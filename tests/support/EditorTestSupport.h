#pragma once

// Helpers shared by the editor tests: opening the editor, running the message
// loop and rendering components (pictures compare with LookTestSupport.h).

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Editor.h"
#include "LookTestSupport.h"
#include "Processor.h"
#include "ProcessorTestSupport.h"

namespace juce
{
// JUCE's own step of the message loop (built without modal loops, so
// runDispatchLoopUntil is not there).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
// The editor the processor creates, owned by the test; destroy it before the processor.
inline std::unique_ptr<GenericEditor> openEditor(AfxProcessor& processor)
{
    auto* editor = dynamic_cast<GenericEditor*>(processor.createEditorIfNeeded());
    if (editor == nullptr)
        throw std::runtime_error("the processor made no GenericEditor");
    return std::unique_ptr<GenericEditor>(editor);
}

// Runs the message loop (timers, posted clicks, async updates) until the
// condition holds or the time is up; returns the condition.
template <typename Condition>
bool runMessageLoopUntil(Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

inline void runMessageLoopFor(int ms)
{
    runMessageLoopUntil([] { return false; }, ms);
}

// A click as the mouse gives it: posted, then delivered by the message loop.
inline void click(juce::Button& button)
{
    bool clicked = false;
    const auto previous = button.onClick;
    button.onClick = [&]
    {
        clicked = true;
        if (previous)
            previous();
    };
    button.triggerClick();
    const bool delivered = runMessageLoopUntil([&] { return clicked; }, 2000);
    button.onClick = previous;
    if (! delivered)
        throw std::runtime_error("the click was not delivered");
}

// What the component shows, drawn as the window would draw it (children included).
inline juce::Image render(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// The slider's value box: the label child that JUCE's slider makes.
inline juce::Label& valueBoxOf(juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return *label;
    throw std::runtime_error("the knob has no value box");
}
} // namespace testsupport
