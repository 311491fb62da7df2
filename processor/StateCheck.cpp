#include "StateCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "XmlGuard.h"

namespace
{
// Keeps only the named attributes, in their order; linear in their number.
void keepOnly(juce::ValueTree tree, const std::vector<juce::Identifier>& kept)
{
    const auto isKept = [&](const juce::Identifier& name)
    { return std::find(kept.begin(), kept.end(), name) != kept.end(); };

    bool anyOther = false;
    for (int i = 0; i < tree.getNumProperties() && ! anyOther; ++i)
        anyOther = ! isKept(tree.getPropertyName(i));
    if (! anyOther)
        return;

    std::vector<std::pair<juce::Identifier, juce::var>> values;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (const auto name = tree.getPropertyName(i); isKept(name))
            values.emplace_back(name, tree.getProperty(name));
    tree.removeAllProperties(nullptr);
    for (const auto& [name, value] : values)
        tree.setProperty(name, value, nullptr);
}

// Counts what is written to it, and keeps nothing.
class ByteCounter : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return count; }
    bool write(const void*, size_t bytes) override
    {
        count += static_cast<juce::int64>(bytes);
        return true;
    }

private:
    juce::int64 count = 0;
};

// The bytes that JUCE's writer makes of an attribute's value.
int writtenLength(const juce::String& value)
{
    static const auto empty = static_cast<int>(std::strlen("<a b=\"\"/>"));
    juce::XmlElement element("a");
    element.setAttribute("b", value);
    ByteCounter counter;
    element.writeTo(counter, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return static_cast<int>(counter.getPosition()) - empty;
}

// A text that JUCE writes in as many bytes as the longer of the value's
// text and the given length.
juce::String widened(const juce::var& value, int length)
{
    return juce::String::repeatedString("x", std::max(writtenLength(value.toString()), length));
}

// Each field at the longer of its value and the longest the program itself
// puts there.
StateLayout::Values atTheirLongest(const StateLayout::Values& values)
{
    StateLayout::Values longest;
    const auto& fields = StateLayout::fields();
    for (size_t i = 0; i < fields.size(); ++i)
        longest.push_back(widened(values[i], fields[i].longest));
    return longest;
}

// Ten or more significant digits right after a sign or an exponent mark:
// JUCE's number readers then overflow an int (an exponent beyond int, or the
// negation of the lowest int) and give whatever the wrap makes of it.
bool holdsOverlongNumber(const juce::String& text)
{
    bool afterMark = false;
    bool significant = false;
    int digits = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
        {
            significant = significant || c != '0';
            if (afterMark && significant && ++digits >= 10)
                return true;
            continue;
        }
        afterMark = c == '-' || c == '+' || c == 'e' || c == 'E';
        significant = false;
        digits = 0;
    }
    return false;
}
} // namespace

// An attribute that is read as a number (the parameters' "value", and each
// field that is not text) must not hold one too long for JUCE's readers. The
// processor writes none, so such a block is damaged. Each name is looked up
// once per element: a walk of the attribute list by index would be quadratic
// in its length.
bool StateCheck::holdsWhatJuceMisreads(const juce::XmlElement& root)
{
    struct Names
    {
        std::vector<juce::Identifier> numeric { StateLayout::valueAttribute };
        // Read as ints, and written back as such: a text such as
        // "3221225472" is taken as -1073741824, which comes back as a number
        // too long.
        std::vector<juce::Identifier> integers;
    };
    static const auto names = [] {
        Names read;
        for (const auto& field : StateLayout::fields())
        {
            if (field.kind() != StateLayout::Kind::text)
                read.numeric.push_back(field.attribute);
            if (field.kind() == StateLayout::Kind::integer)
                read.integers.push_back(field.attribute);
        }
        return read;
    }();
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        for (const auto& name : names.numeric)
            if (holdsOverlongNumber(element->getStringAttribute(name)))
                return true;
        for (const auto& name : names.integers)
            if (static_cast<int>(juce::var(element->getStringAttribute(name))) <= -1000000000)
                return true;
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return false;
}

std::unique_ptr<juce::XmlElement> StateCheck::trustedXml(const void* data, int sizeInBytes,
                                                       const StateLayout::Values& kept)
{
    if (! holdsReadableText(data, sizeInBytes))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || holdsWhatJuceMisreads(*xml) || mostBytesWritten(*xml, kept) > maxStateBytes)
        return {};
    return xml;
}

std::unique_ptr<juce::XmlElement> StateCheck::trustedXml(const void* data, int sizeInBytes)
{
    return trustedXml(data, sizeInBytes, StateLayout::Values {});
}

// The tree as the restore makes it, with every attribute that the program
// may write afterwards set to a text of the longest it may write there, and
// the elements it adds: then written as getStateInformation writes it. The
// root keeps its tag, which a restore replaces by one of no more bytes (a
// state of another type restores nothing).
std::size_t StateCheck::mostBytesWritten(const juce::XmlElement& xml, const StateLayout::Values& kept)
{
    auto state = juce::ValueTree::fromXml(xml);
    withOnlyWhatIsRead(withoutNanValues(state));

    // JUCE writes each value into the last child that names its parameter;
    // one that none names gets a new element.
    for (const auto& id : StateLayout::parameterIds())
    {
        juce::ValueTree bound;
        for (const auto& child : state)
            if (child.getProperty(StateLayout::idAttribute).toString() == id)
                bound = child;
        if (! bound.isValid())
        {
            bound = juce::ValueTree(StateLayout::parameterTag);
            bound.setProperty(StateLayout::idAttribute, id, nullptr);
            state.appendChild(bound, nullptr);
        }
        const auto& value = StateLayout::valueAttribute;
        bound.setProperty(value, widened(bound.getProperty(value), maxValueChars), nullptr);
    }

    // The fields as the processor reads them from the children that the
    // state holds, or keeps, at their longest, put in by its own writer.
    StateLayout::write(state, atTheirLongest(StateLayout::read(state, kept)));

    ByteCounter counter;
    if (const auto written = state.createXml())
        written->writeTo(counter, juce::XmlElement::TextFormat().singleLine());
    return static_cast<std::size_t>(counter.getPosition());
}

juce::ValueTree StateCheck::withOnlyWhatIsRead(juce::ValueTree tree)
{
    static const std::vector<juce::Identifier> parameterAttributes { StateLayout::idAttribute,
                                                                     StateLayout::valueAttribute };
    for (auto child : tree)
    {
        const auto& own = StateLayout::children();
        const auto it = std::find_if(own.begin(), own.end(),
                                     [&](const StateLayout::Child& c) { return child.hasType(c.tag); });
        if (it != own.end())
            keepOnly(child, it->attributes);
        else if (StateLayout::parameterIds().contains(child.getProperty(StateLayout::idAttribute).toString()))
        {
            if (isLeftOutOfPresets(child.getType().toString()))
                child.removeProperty(StateLayout::idAttribute, nullptr);
            else
                keepOnly(child, parameterAttributes);
        }
    }
    return tree;
}

bool StateCheck::isLeftOutOfPresets(const juce::String& tag)
{
    return std::any_of(std::begin(tagsLeftOutOfPresets), std::end(tagsLeftOutOfPresets),
                       [&](const char* start) { return tag.startsWith(start); });
}

bool StateCheck::holdsReadableText(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (length <= 0)
        return true;

    // JUCE's copy of the text ends at its first zero byte.
    const auto* text = static_cast<const char*>(data) + 8;
    return XmlGuard::holdsReadableXml(std::string_view(text, ::strnlen(text, static_cast<size_t>(juce::jmin(sizeInBytes - 8, length)))));
}

// A "nan" value would reach its parameter as NaN, which no range clamps and
// which the smoothers would then carry for good: such a value counts as
// missing, so the parameter takes its default as JUCE gives it.
juce::ValueTree StateCheck::withoutNanValues(juce::ValueTree tree)
{
    for (auto child : tree)
        if (std::isnan(static_cast<float>(child.getProperty(StateLayout::valueAttribute))))
            child.removeProperty(StateLayout::valueAttribute, nullptr);
    return tree;
}

// JUCE sizes the block from the count before it looks at the text, and reads
// the count as an int: "-1" or "4294967295" make it ask for all memory and
// throw, a large count takes that much. Its writer gives the count in digits
// and then (8 count + 5) / 6 characters.
bool StateCheck::decodeStoredBlock(const juce::String& text, juce::MemoryBlock& block)
{
    const int dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 10)
        return false;
    const auto count = text.substring(0, dot);
    if (! count.containsOnly("0123456789"))
        return false;
    const auto bytes = count.getLargeIntValue();
    const auto characters = static_cast<juce::int64>(text.length() - dot - 1);
    if (bytes > std::numeric_limits<int>::max() || bytes * 8 > characters * 6)
        return false;
    return block.fromBase64Encoding(text);
}
