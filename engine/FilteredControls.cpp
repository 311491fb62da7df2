/*
 * Binds the six control slots and the two filter choices to the tree's parameters, copies their
 * current values into the slot targets, and sets the five level knobs to random values.
 * attachParameters must run first: updateTargets and randomizeKnobs work through the pointers it
 * stores.
 */
#include "FilteredControls.h"

#include <cmath>

#include "Afx.h"
#include "Processor.h"

void FilteredControls::attachParameters(juce::AudioProcessorValueTreeState& tree, AfxProcessor& processor)
{
    afxProcessor = &processor;
    apvts = &tree;

    const juce::String slotIds[numSlots] = { Afx::Params::boolBpTreeName, Afx::Params::potDryTreeName,
                                             Afx::Params::potM24TreeName, Afx::Params::potM12TreeName,
                                             Afx::Params::potP12TreeName, Afx::Params::potP24TreeName };
    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i].param = tree.getParameter(slotIds[i]);

    lpfParam = tree.getParameter(Afx::Params::comboLpfTreeName);
    hpfParam = tree.getParameter(Afx::Params::comboHpfTreeName);
}

void FilteredControls::updateTargets()
{
    // A target never takes a value that is no number: the smoothers would
    // carry it for good.
    for (auto& slot : slots)
        if (const float value = slot.param->getValue(); std::isfinite(value))
            slot.target = value;
}

void FilteredControls::randomizeKnobs()
{
    auto& random = juce::Random::getSystemRandom();

    // Starts at drySlot, so the bypass switch keeps its value while each of the five levels gets a
    // fresh random value.
    for (int i = drySlot; i < numSlots; ++i)
    {
        const float v = random.nextFloat();
        if (auto* param = slots[(size_t) i].param)
        {
            param->setValue(v);
            param->sendValueChangedMessageToListeners(v);
        }
    }

    // afxProcessor is set only by attachParameters; before that the host display is not refreshed.
    if (afxProcessor != nullptr)
        afxProcessor->updateHostDisplay();
}
