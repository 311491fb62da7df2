#include "XmlGuard.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace
{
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

// Walks XML text the way JUCE's XmlDocument reads it, step for step and with
// its own character tests, error paths included (its reader goes on after
// most errors), but builds nothing: so it knows how deep that reader would
// recurse and what attributes each element would get before the reader is
// handed the text. Stops at the first thing that the text must not hold.
class ReaderWalk
{
public:
    ReaderWalk(juce::String xmlText, int maxLevels)
        : text(std::move(xmlText)), input(text.getCharPointer()), maxDepth(maxLevels)
    {
    }

    struct Result
    {
        // Nothing that the reader must not be handed.
        bool readable = false;
        // One complete element, with only blanks and comments after it: the
        // reader stops after the first element and ignores what follows.
        bool oneDocument = false;
        // The elements that the reader makes, when it is handed the text.
        int elements = 0;
        // An element right after text (or CDATA) within the same parent.
        bool elementAfterText = false;
    };

    Result walk()
    {
        // parseHeader and parseDTD.
        skipNextWhiteSpace();
        if (juce::CharacterFunctions::compareUpTo(input, juce::CharPointer_ASCII("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find(input, juce::CharPointer_ASCII("?>"));
            if (headerEnd.isEmpty())
                return { true, false };
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }
        // The reader expands the entities that a document type declares, and
        // unknown ones too, into elements that no walk of the text can see.
        if (juce::CharacterFunctions::compareUpTo(input, juce::CharPointer_ASCII("<!DOCTYPE"), 9) == 0)
            return {};

        const bool hasRoot = readNextElement();
        if (refused)
            return {};
        // Out of data inside the root: the text ends before the root does.
        if (! hasRoot || outOfData)
            return { true, false, elements, elementAfterText };

        skipNextWhiteSpace();
        return { true, input.isEmpty() && ! unclosedComment, elements, elementAfterText };
    }

private:
    using Pointer = juce::CharPointer_UTF8;

    const juce::String text;
    Pointer input;
    const int maxDepth;
    bool outOfData = false;
    bool unclosedComment = false;
    bool refused = false;
    int depth = 0;
    int elements = 0;
    bool elementAfterText = false;

    static bool isIdentifierChar(juce::juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
        if (c < static_cast<juce::juce_wchar>(juce::numElementsInArray(legalChars) * 32))
            return (legalChars[c >> 5] & (1u << (c & 31))) != 0;
        return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static Pointer findEndOfToken(Pointer p) noexcept
    {
        while (isIdentifierChar(*p))
            ++p;
        return p;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;

            const char* close = nullptr;
            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                input += 4;
                close = "-->";
            }
            else if (input[1] == '?')
            {
                input += 2;
                close = "?>";
            }
            else
                return;

            const auto at = input.indexOf(juce::CharPointer_ASCII(close));
            if (at < 0)
            {
                outOfData = true;
                unclosedComment = true;
                return;
            }
            input += at + static_cast<int>(std::strlen(close));
        }
    }

    // Only the forms that JUCE's writer uses. With any other, the reader takes
    // the text up to the next ';' as a name, past a closing quote or a tag,
    // and hands an unknown name back as text that it may parse as elements.
    bool readEntity()
    {
        ++input;
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = static_cast<int>(std::strlen(name));
            if (input.compareIgnoreCaseUpTo(juce::CharPointer_ASCII(name), length) == 0)
            {
                input += length;
                return true;
            }
        }
        if (*input != '#')
            return false;
        ++input;

        // A character that is one: not 0, not a surrogate, up to U+10FFFF,
        // in no more digits than the reader takes.
        const bool hex = *input == 'x' || *input == 'X';
        if (hex)
            ++input;
        const int maxDigits = hex ? 8 : 12;
        int digits = 0;
        uint64_t code = 0;
        for (; *input != ';'; ++input)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue(*input)
                                  : (*input >= '0' && *input <= '9' ? static_cast<int>(*input - '0') : -1);
            if (digit < 0 || ++digits > maxDigits)
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<uint64_t>(digit);
        }
        ++input;
        return digits > 0 && code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();
        while (! outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                return;
            --input;

            if (c == '&')
            {
                if (! readEntity())
                {
                    refused = true;
                    return;
                }
                continue;
            }
            for (;;)
            {
                const auto character = *input;
                if (character == quote)
                {
                    ++input;
                    return;
                }
                if (character == '&')
                    break;
                if (character == 0)
                {
                    outOfData = true;
                    break;
                }
                ++input;
            }
        }
    }

    // Whether the reader would make an element here.
    bool readNextElement()
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return false;

        ++input;
        auto endOfToken = findEndOfToken(input);
        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken(input);
            if (endOfToken == input)
                return false;
        }
        input = endOfToken;
        ++elements;

        if (++depth > maxDepth)
        {
            refused = true;
            return true;
        }
        readAttributesAndChildren();
        --depth;
        return true;
    }

    void readAttributesAndChildren()
    {
        std::unordered_set<std::string_view> names;
        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return;
            }
            if (c == '>')
            {
                ++input;
                readChildElements();
                return;
            }
            if (! isIdentifierChar(c))
                return;

            const auto nameStart = input;
            const auto nameEnd = findEndOfToken(input);
            input = nameEnd;
            skipNextWhiteSpace();
            if (readNextChar() != '=')
                return;
            skipNextWhiteSpace();
            if (*input != '"' && *input != '\'')
                return;

            const std::string_view name(nameStart.getAddress(),
                                        static_cast<size_t>(nameEnd.getAddress() - nameStart.getAddress()));
            // JUCE would decode such an attribute as binary data, trusting its
            // byte count.
            if (name.starts_with("base64:") || ! names.insert(name).second
                || names.size() > static_cast<size_t>(XmlGuard::maxAttributes))
            {
                refused = true;
                return;
            }
            readQuotedString();
            if (refused)
                return;
        }
    }

    void readChildElements()
    {
        bool afterText = false;
        while (! refused)
        {
            const auto beforeWhiteSpace = input;
            skipNextWhiteSpace();
            if (outOfData)
                return;

            if (*input == '<')
            {
                if (input[1] == '/')
                {
                    const auto closeTag = input.indexOf(static_cast<juce::juce_wchar>('>'));
                    if (closeTag >= 0)
                        input += closeTag + 1;
                    return;
                }
                if (input[1] == '!'
                    && juce::CharacterFunctions::compareUpTo(input + 2, juce::CharPointer_ASCII("[CDATA["), 7) == 0)
                {
                    skipCData();
                    afterText = true;
                    continue;
                }
                if (! readNextElement())
                    return;
                elementAfterText = elementAfterText || afterText;
                afterText = false;
            }
            else
            {
                // Text of blanks alone makes no node; this holds more, or an
                // entity, which may or may not stand for a blank.
                input = beforeWhiteSpace;
                afterText = true;
                if (! readText())
                    return;
            }
        }
    }

    void skipCData()
    {
        input += 9;
        for (;; ++input)
        {
            if (*input == 0)
            {
                outOfData = true;
                return;
            }
            if (*input == ']' && input[1] == ']' && input[2] == '>')
            {
                input += 3;
                return;
            }
        }
    }

    // Text up to the next tag; false where the reader stops reading children.
    bool readText()
    {
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] != '!' || input[2] != '-' || input[3] != '-')
                    return true;
                input += 4;
                const auto closeComment = input.indexOf(juce::CharPointer_ASCII("-->"));
                if (closeComment < 0)
                {
                    outOfData = true;
                    return false;
                }
                input += closeComment + 3;
                continue;
            }
            if (c == 0)
            {
                outOfData = true;
                return false;
            }
            if (c == '&')
            {
                if (! readEntity())
                {
                    refused = true;
                    return false;
                }
                continue;
            }
            while (*input != '<' && *input != '&' && *input != 0)
                ++input;
        }
    }
};

// What JUCE's XML reader cannot be handed. Text that is not well-formed UTF-8:
// it reads past the end of a text that stops inside a sequence. A processing
// instruction after the XML declaration: one followed by text inside an
// element makes it loop for ever. Nesting tens of thousands deep: it recurses
// once per level until the stack overflows. Thousands of attributes in an
// element: every later lookup walks them all. And what it reads other than it
// was written: an attribute repeated within an element (the tree answers with
// the first and writes back the last, so the block is read and saved as two
// different states), or an entity or binary attribute of its own making.
ReaderWalk::Result walkXml(std::string_view view, int maxDepth = XmlGuard::maxDepth)
{
    if (view.size() > static_cast<size_t>(std::numeric_limits<int>::max()) || ! isWellFormedUtf8(view))
        return {};

    auto rest = view.find_first_not_of(" \t\r\n");
    if (rest == std::string_view::npos || view.compare(rest, 5, "<?xml") != 0)
        rest = 0;
    else if (const auto declarationEnd = view.find("?>", rest); declarationEnd != std::string_view::npos)
        rest = declarationEnd + 2;
    else
        rest += 2;
    if (view.find("<?", rest) != std::string_view::npos)
        return {};

    return ReaderWalk(juce::String::fromUTF8(view.data(), static_cast<int>(view.size())), maxDepth).walk();
}
} // namespace

bool XmlGuard::holdsReadableXml(std::string_view view)
{
    return walkXml(view).readable;
}

XmlGuard::Shape XmlGuard::shapeOf(std::string_view view, int maxLevels)
{
    const auto result = walkXml(view, maxLevels);
    if (! result.readable)
        return {};
    return { true, result.elements, result.elementAfterText };
}

bool XmlGuard::holdsOneReadableDocument(std::string_view view)
{
    return walkXml(view).oneDocument;
}
