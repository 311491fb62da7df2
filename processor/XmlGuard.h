#pragma once

#include <string_view>

#include <juce_core/juce_core.h>

// The guard in front of JUCE's XML reader, for every text that comes from
// outside the program (a state block, a preset file, the settings file and
// its values): a walk of the text tells, before the reader is handed it,
// whether the reader would overrun, hang, exhaust the stack, or read it as
// another document than the one written.
class XmlGuard
{
public:
    // Bounds on what JUCE's XML reader is handed, far above what the program
    // writes (two levels, three attributes): its reader recurses once per
    // level, and its attribute lookups walk a list.
    static constexpr int maxDepth = 256;
    static constexpr int maxAttributes = 256;

    // XML text, such as a state block's or a preset file's, that JUCE's reader
    // can be handed: well-formed UTF-8; no processing instruction after the
    // declaration; no document type; only the entities that JUCE's writer
    // writes; at most maxDepth levels and maxAttributes attributes per
    // element; no attribute twice in an element; no "base64:" attribute.
    static bool holdsReadableXml(std::string_view text);

    // What JUCE's reader makes of a text, as far as a walk of it tells.
    struct Shape
    {
        // holdsReadableXml; the rest is known only when it holds.
        bool readable = false;
        // The elements that the reader makes.
        int elements = 0;
        // An element right after text or CDATA in the same parent. JUCE's
        // single-line writer indents such an element, and where it would
        // then start a new line inside it, writes a null string: it crashes.
        bool elementAfterText = false;
    };

    // The shape of text that holdsReadableXml passes. Text that JUCE's
    // writer will nest inside other elements is given fewer levels, so that
    // the document it ends up in stays within maxDepth.
    static Shape shapeOf(std::string_view text, int maxLevels = maxDepth);

    // holdsReadableXml, and the text is one complete element with nothing
    // but blanks and comments around it (the declaration before it). JUCE's
    // reader stops after the first element and takes whatever follows it, a
    // second root included.
    static bool holdsOneReadableDocument(std::string_view text);
};
