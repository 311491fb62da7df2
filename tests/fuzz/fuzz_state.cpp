// Restores arbitrary bytes as the processor's state, then saves it, restores
// that and saves again. Nothing may crash, every saved block must have the
// binary XML form, within the bound, that the next start's check takes, and
// a state the processor wrote must read back to itself: the second save
// equals the first.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Afx.h"
#include "FuzzSupport.h"
#include "Processor.h"
#include "StateCheck.h"

namespace
{
// One processor for the whole run: a construction costs far more than a
// restore. Before each input it gets the state of a new processor back, which
// resets the tree, its type, its extra children and the six fields.
AfxProcessor* processor = nullptr;
juce::MemoryBlock pristine;

void checkForm(const juce::MemoryBlock& block, const char* which)
{
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    const size_t size = block.getSize();
    const bool ok = size >= 9 && std::memcmp(bytes, "VC2!", 4) == 0
                    && juce::ByteOrder::littleEndianInt(bytes + 4) == size - 9
                    && bytes[size - 1] == 0;
    if (! ok)
    {
        std::fprintf(stderr, "fuzz_state: the %s save is not a binary XML block (%zu bytes)\n", which, size);
        std::abort();
    }
    if (size - 9 > StateCheck::maxStateBytes
        || StateCheck::trustedXml(block.getData(), static_cast<int>(size)) == nullptr)
    {
        std::fprintf(stderr, "fuzz_state: the next start refuses the %s save (%zu bytes)\n%s\n", which, size,
                     static_cast<const char*>(block.getData()) + 8);
        std::abort();
    }
}

// JUCE's parameter tree sets a parameter from every child whose "id" names it,
// in turn. A state that names "ramdomBtn" twice with different values so runs
// the randomizer on each restore, by design, and cannot read back to itself.
bool namesRandomizerTwice(const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    int count = 0;
    if (xml != nullptr)
        for (const auto* child : xml->getChildIterator())
            if (child->getStringAttribute("id") == Afx::Params::boolRandomTreeName)
                ++count;
    return count > 1;
}

void restore(const juce::MemoryBlock& block)
{
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    processor = new AfxProcessor();
    processor->getStateInformation(pristine);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return -1;

    juce::Random::getSystemRandom().setSeed(0x5eed);
    restore(pristine);

    processor->setStateInformation(data, static_cast<int>(size));

    juce::MemoryBlock first;
    processor->getStateInformation(first);
    checkForm(first, "first");

    restore(first);
    juce::MemoryBlock second;
    processor->getStateInformation(second);
    checkForm(second, "second");

    if (first != second && ! namesRandomizerTwice(first))
    {
        std::fprintf(stderr, "fuzz_state: a saved state does not read back to itself\nfirst:  %s\nsecond: %s\n",
                     static_cast<const char*>(first.getData()) + 8, static_cast<const char*>(second.getData()) + 8);
        std::abort();
    }
    return 0;
}
