/*
 * Turns "NAME=VALUE" lists into a processor's saved state, builds state blocks around any XML
 * text, and reads such blocks back into lines. apply sets parameters through the processor's
 * parameter tree, then plain fields through setField; encode runs apply on a fresh processor and
 * turns getStateInformation's block into text. wrap and describe share one layout: the four bytes
 * "VC2!", a little-endian 32-bit length, the UTF-8 text and a zero byte, so a block is always 9
 * bytes longer than its text.
 */
#include "StateText.h"

#include "Processor.h"
#include "StateCheck.h"

namespace
{
// One row of the table below: the name as apply takes it and describe prints it, and the XML
// element and attribute that hold it.
struct Field
{
    const char* name;
    const char* element;
    const char* attribute;
};

// Where each processor field lives in the state's XML.
const Field fields[] = {
    { "presetName", "preset", "name" },
    { "presetSubdir", "preset", "subdir" },
    { "presetChanged", "preset", "changed" },
    { "editorWidth", "editor", "sizeX" },
    { "editorHeight", "editor", "sizeY" },
    { "monoInput", "monoIn", "monoInState" },
};

// Numbers are read with getIntValue, so text that is not a number sets 0 and "monoInput=2" is on;
// returns false only for a name it does not know.
bool setField(AfxProcessor& processor, const juce::String& name, const juce::String& value)
{
    if (name == "presetName")
        processor.presetName = value;
    else if (name == "presetSubdir")
        processor.presetSubdir = value;
    else if (name == "presetChanged")
        processor.presetChanged = value.getIntValue();
    else if (name == "editorWidth")
        processor.editorWidth = value.getIntValue();
    else if (name == "editorHeight")
        processor.editorHeight = value.getIntValue();
    else if (name == "monoInput")
        processor.monoInput.store(value.getIntValue() != 0);
    else
        return false;
    return true;
}
} // namespace

// Items are applied one by one, so on failure the processor keeps what came before; an empty value
// is allowed and reads as 0.
bool StateText::apply(AfxProcessor& processor, const juce::StringArray& assignments, juce::String& error)
{
    juce::StringArray fieldAssignments;

    for (const auto& item : assignments)
    {
        const auto name = item.upToFirstOccurrenceOf("=", false, false);
        const auto value = item.fromFirstOccurrenceOf("=", false, false);
        if (! item.containsChar('=') || name.isEmpty())
        {
            error = "expected NAME=VALUE, got: " + item;
            return false;
        }

        // A name that is no parameter id is held back for the field pass below, and only there is
        // it checked against the field names.
        auto* param = processor.apvts.getParameter(name);
        if (param == nullptr)
        {
            fieldAssignments.add(item);
            continue;
        }

        const float wanted = value.getFloatValue();
        // A parameter's first change notice reaches the listener even when
        // the value stays, and for "ramdomBtn" that would draw new levels.
        if (param->convertFrom0to1(param->getValue()) != wanted)
            param->setValueNotifyingHost(param->convertTo0to1(wanted));
        const float stored = param->convertFrom0to1(param->getValue());
        // The test compares stored text, so a value the parameter would round
        // or clamp is a mistake in the test, not something to carry on with.
        if (std::abs(stored - wanted) > 1.0e-4f)
        {
            error = "parameter " + name + " cannot hold " + value + " (holds " + juce::String(stored) + ")";
            return false;
        }
    }

    for (const auto& item : fieldAssignments)
    {
        const auto name = item.upToFirstOccurrenceOf("=", false, false);
        // Passes the value exactly as given, untrimmed, so "presetName= x" stores " x".
        if (! setField(processor, name, item.fromFirstOccurrenceOf("=", false, false)))
        {
            error = "no parameter or field named " + name;
            return false;
        }
    }
    return true;
}

// Returns an empty string when apply fails, with error set; callers test the error, not the text.
juce::String StateText::encode(const juce::StringArray& assignments, juce::String& error)
{
    AfxProcessor processor;
    if (! apply(processor, assignments, error))
        return {};

    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toBase64Encoding();
}

juce::String StateText::wrap(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    // The length is the UTF-8 byte count, not the character count, so non-ASCII text still fits
    // the layout describe checks.
    out.write("VC2!", 4);
    out.writeInt(static_cast<int>(xmlText.getNumBytesAsUTF8()));
    out.write(xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    // The closing zero byte is part of the layout: describe rejects a block whose last byte is not
    // zero.
    out.writeByte(0);
    out.flush();
    return block.toBase64Encoding();
}

juce::StringArray StateText::describe(const juce::String& text, juce::String& error)
{
    juce::MemoryBlock block;
    if (! StateCheck::decodeStoredBlock(text, block))
    {
        error = "not in JUCE's memory-block text form, or a byte count that the text cannot hold";
        return {};
    }

    const auto size = block.getSize();
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());
    // Nine bytes is the smallest block: magic, length and end mark around an empty text.
    if (size < 9 || std::memcmp(bytes, "VC2!", 4) != 0)
    {
        error = "the block does not start with the state magic";
        return {};
    }

    const auto length = static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    // Example: a 13-byte block must carry length 4 and end in a zero byte.
    if (length != size - 9 || bytes[size - 1] != 0)
    {
        error = "length field " + juce::String((juce::int64) length) + " does not fit a block of "
              + juce::String((juce::int64) size) + " bytes with its end mark";
        return {};
    }

    // The text starts after the 8 header bytes and runs for length bytes, stopping before the end
    // mark.
    const juce::String xmlText = juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8), (int) length);
    const auto root = juce::parseXML(xmlText);
    if (root == nullptr)
    {
        error = "the block's text is not XML";
        return {};
    }

    juce::StringArray lines;
    lines.add("root " + root->getTagName());

    juce::StringArray order;
    // Lists every child in stored order, parameters by id and others by tag, so a test can check
    // the order of the whole state.
    for (auto* child : root->getChildIterator())
        order.add(child->hasTagName("PARAM") ? child->getStringAttribute("id") : child->getTagName());
    lines.add("order " + order.joinIntoString(" "));

    for (auto* child : root->getChildWithTagNameIterator("PARAM"))
        lines.add("param " + child->getStringAttribute("id") + " "
                  + child->getStringAttribute("value", "<missing>"));

    for (const auto& field : fields)
    {
        const auto* element = root->getChildByName(field.element);
        // A missing element and a missing attribute print differently, "<no preset>" against
        // "<missing>", so a test can tell them apart.
        const auto value = element == nullptr ? juce::String("<no " + juce::String(field.element) + ">")
                                              : element->getStringAttribute(field.attribute, "<missing>");
        lines.add("field " + juce::String(field.name) + " " + value);
    }
    return lines;
}
