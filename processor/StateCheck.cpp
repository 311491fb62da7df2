#include "StateCheck.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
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

// UTF-8 in its shortest forms, without surrogates, up to U+10FFFF. JUCE's own
// check lets overlong forms through, which its reader then cuts differently
// on every save and restore.
bool isWellFormedUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (text.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
        }
        i += extra + 1;
    }
    return true;
}
} // namespace

// What JUCE reads other than it was written. XML allows an attribute once
// per element; JUCE's reader keeps repeats, and its tree then answers with the
// first and writes back the last, so the block is read and saved as two
// different states. And an attribute that is read as a number ("value" of
// the parameters, the sizes, the marker, the mono flag) must not hold an
// overlong one. The processor writes neither, so such a block is damaged.
bool StateCheck::holdsWhatJuceMisreads(const juce::XmlElement& root)
{
    static const juce::StringArray numeric { "value", "changed", "sizeX", "sizeY", "monoInState" };
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        const int count = element->getNumAttributes();
        for (int i = 0; i < count; ++i)
        {
            const auto& name = element->getAttributeName(i);
            for (int j = 0; j < i; ++j)
                if (element->getAttributeName(j) == name)
                    return true;
            if (numeric.contains(name) && holdsOverlongNumber(element->getAttributeValue(i)))
                return true;
        }
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return false;
}

// What JUCE's XML reader cannot be handed: text that is not well-formed UTF-8
// (it reads past the end of a text that stops inside a sequence), and a
// processing instruction after the XML declaration (one followed by text
// inside an element makes it loop for ever). The processor writes neither, so
// a block holding one is damaged. Reads only the bytes that JUCE takes as text.
bool StateCheck::holdsReadableText(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (length <= 0)
        return true;

    // JUCE's copy of the text ends at its first zero byte.
    const auto* text = static_cast<const char*>(data) + 8;
    return holdsReadableXml(std::string_view(text, ::strnlen(text, static_cast<size_t>(juce::jmin(sizeInBytes - 8, length)))));
}

bool StateCheck::holdsReadableXml(std::string_view view)
{
    if (! isWellFormedUtf8(view))
        return false;

    auto rest = view.find_first_not_of(" \t\r\n");
    if (rest == std::string_view::npos || view.compare(rest, 5, "<?xml") != 0)
        rest = 0;
    else if (const auto declarationEnd = view.find("?>", rest); declarationEnd != std::string_view::npos)
        rest = declarationEnd + 2;
    else
        rest += 2;
    return view.find("<?", rest) == std::string_view::npos;
}

// A "nan" value would reach its parameter as NaN, which no range clamps and
// which the smoothers would then carry for good: such a value counts as
// missing, so the parameter takes its default as JUCE gives it.
juce::ValueTree StateCheck::withoutNanValues(juce::ValueTree tree)
{
    static const juce::Identifier valueAttribute { "value" };
    for (auto child : tree)
        if (std::isnan(static_cast<float>(child.getProperty(valueAttribute))))
            child.removeProperty(valueAttribute, nullptr);
    return tree;
}
