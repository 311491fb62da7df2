/*
 * Drives the engine one stereo frame per doAlgo call. It steps every smoothed control toward its
 * target, ramps the wet amount toward bypass or processing, and steps the restart fade. It then
 * crossfades the dry-plus-voices mix against the untouched input. Tree changes mark the preset as
 * changed, fire the randomizer or retune the output filters. prepareEngine fixes the rate, resets
 * the algorithm and asks for one restart fade.
 */
#include "Manager.h"

#include "Afx.h"
#include "Processor.h"

Manager::Manager(AfxProcessor* processor) : afxProcessor(processor) {}

void Manager::listenToParameters()
{
    auto& tree = afxProcessor->apvts;
    for (const auto* id : { &Afx::Params::potDryTreeName, &Afx::Params::potM24TreeName,
                            &Afx::Params::potM12TreeName, &Afx::Params::potP12TreeName,
                            &Afx::Params::potP24TreeName, &Afx::Params::boolRandomTreeName,
                            &Afx::Params::comboLpfTreeName, &Afx::Params::comboHpfTreeName })
        tree.addParameterListener(*id, this);
}

void Manager::prepareEngine()
{
    const float rate = static_cast<float>(afxProcessor->getSampleRate());
    // No device, or a rate no device really runs at: work at 48 kHz.
    sampleRate = rate < 8000.0f ? 48000.0f : rate;
    // For example, 44100 Hz gives 0.91875.
    srRatio = sampleRate / 48000.0f;
    algo.initPlay();
    restartFader.restartRequest.store(1);
}

void Manager::parameterChanged(const juce::String& parameterID, float newValue)
{
    afxProcessor->presetChanged = 1;

    if (parameterID == Afx::Params::boolRandomTreeName)
    {
        // The return keeps a randomize from also reaching the filter updates below.
        filteredControls.randomizeKnobs();
        return;
    }

    const double rate = static_cast<double>(sampleRate);
    if (parameterID == Afx::Params::comboHpfTreeName)
        algo.hpf.setFrequency(highPassFrequencyForChoice(static_cast<int>(newValue)), rate);
    else if (parameterID == Afx::Params::comboLpfTreeName)
        algo.lpf.setFrequency(lowPassFrequencyForChoice(static_cast<int>(newValue)), rate);
}

AudioSample<double, 2> Manager::doAlgo(AudioSample<double, 2>& frame, int numChannels)
{
    auto& slots = filteredControls.slots;
    for (auto& slot : slots)
        slot.current = (slot.target - slot.current) * slot.coef + slot.current;

    // Above 0.5 bypass is on and wetRamp falls by 0.001 a frame, reaching 0 from 1 after 1000
    // frames.
    if (slots[FilteredControls::bpSlot].current > 0.5f)
    {
        wetRamp -= 0.001f;
        if (wetRamp < 0.0f)
            wetRamp = 0.0f;
    }
    else
    {
        wetRamp += 0.001f;
        if (wetRamp > 1.0f)
            wetRamp = 1.0f;
    }

    restartFader.step();

    const double fade = static_cast<double>(restartFader.fadeLevel);
    // The fade enters squared: wetRamp 1 and fade 0.5 give g = 0.25.
    const double g = (static_cast<double>(wetRamp) * fade) * fade;

    AudioSample<double, 2> result {};
    // While notReady, result stays zero, so the processed share of the output is silent.
    if (! algo.notReady)
    {
        const double dryGain = levelCurve(slots[FilteredControls::drySlot].current);
        const auto wet = algo.voicePath(frame, numChannels);
        for (size_t c = 0; c < 2; ++c)
            result.channels[c] = dryGain * frame.channels[c] + wet.channels[c];
    }

    AudioSample<double, 2> out;
    // At g = 0 the input passes unchanged, and at g = 1 only the mix is heard.
    for (size_t c = 0; c < 2; ++c)
        out.channels[c] = g * result.channels[c] + (1.0 - g) * frame.channels[c];
    return out;
}
