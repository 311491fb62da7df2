// The checks that a stored state's text and a settings file's "filterState"
// pass before JUCE's readers see them.

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "StateCheck.h"
#include "XmlGuard.h"

namespace
{
// Joins `times` copies of `piece`, e.g. repeat("<n>", 3) gives "<n><n><n>", with no end tags, for
// the unclosed-nesting cases; a `times` of 0 gives an empty string.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    // Reserving the full length up front keeps the loop from reallocating while it builds texts
    // thousands of elements long.
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The shape test expects the result to hold `depth` elements, each inside the one before.
std::string nested(int depth)
{
    return testsupport::nestedElements(depth);
}

std::string withAttributes(int count)
{
    // The tests pass `count` and expect an element with that many attributes, so the bound cases
    // sit at exactly `maxAttributes` and one beyond it.
    return "<VornideIdentifier" + testsupport::attributeList(count) + "/>";
}

// How deep JUCE's tree of the text goes, and the most attributes of one of
// its elements.
void measure(const juce::XmlElement& element, int level, int& depth, int& attributes)
{
    // The root is passed level 1, so `depth` ends as the number of levels. Text nodes are JUCE
    // child elements too, so text under the deepest tag counts as one more level.
    depth = std::max(depth, level);
    attributes = std::max(attributes, element.getNumAttributes());
    for (const auto* child : element.getChildIterator())
        measure(*child, level + 1, depth, attributes);
}

// Elements with a tag: JUCE keeps text as elements too.
int elementsOf(const juce::XmlElement& element)
{
    // The element counts itself. Text children add nothing and are not descended into, so the
    // total matches the `elements` figure that `shapeOf` reports.
    int count = 1;
    for (const auto* child : element.getChildIterator())
        count += child->isTextElement() ? 0 : elementsOf(*child);
    return count;
}

// Uses the monotonic clock, so a change to the wall clock cannot skew the time. The measured time
// includes any assertions inside `work`.
double secondsFor(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// Each case gives a text and whether `holdsReadableXml` should pass it. Texts it passes are also
// parsed, to show that JUCE's tree stays within the bounds.
TEST(StateCheck, NestingAndAttributesUpToTheBoundsAreReadable)
{
    // The bounds are taken from `XmlGuard`, so the cases at, and one beyond, each bound follow any
    // change to them.
    const int depth = XmlGuard::maxDepth;
    const int attributes = XmlGuard::maxAttributes;
    // `what` names the case in failure messages through SCOPED_TRACE; `readable` is the verdict
    // the check must give.
    const struct
    {
        const char* what;
        std::string text;
        bool readable;
    } cases[] = {
        { "nesting at the bound", nested(depth), true },
        { "nesting one beyond", nested(depth + 1), false },
        { "nesting that would overflow the stack", nested(50000), false },
        { "unclosed nesting beyond the bound", repeat("<n>", depth + 1), false },
        { "nesting beyond the bound after a parse error", "<r><a b>" + nested(depth) + "</r>", false },
        { "nesting beyond the bound after an unclosed tag", "<r><a" + nested(depth), false },
        { "nesting beyond the bound inside an attribute value", "<r a=\"" + nested(depth + 1) + "\"/>", true },
        { "nesting beyond the bound inside a comment", "<r><!--" + nested(depth + 1) + "--></r>", true },
        { "nesting beyond the bound inside CDATA", "<r><![CDATA[" + nested(depth + 1) + "]]></r>", true },
        { "nesting beyond the bound after the root", "<r/>" + nested(depth + 1), true },
        { "a comment between the tags of the nesting", repeat("<n><!-- x -->", depth + 1), false },
        { "attributes at the bound", withAttributes(attributes), true },
        { "attributes one beyond", withAttributes(attributes + 1), false },
        { "thousands of attributes", withAttributes(4000), false },
        { "an attribute twice", "<r a=\"1\" b=\"2\" a=\"3\"/>", false },
        { "an attribute twice, once in single quotes", "<r><c a='1' a=\"1\"/></r>", false },
        { "an attribute of one element and of its child", "<r a=\"1\"><c a=\"1\"/></r>", true },
        { "names that differ in case", "<r a=\"1\" A=\"2\"/>", true },
        { "a binary attribute", "<r base64:a=\"-1.AAAA\"/>", false },
        { "a binary attribute deeper down", "<r><c base64:data=\"4.AAAAAA\"/></r>", false },
        { "a document type", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"<n/>\">]><r>&e;</r>", false },
        { "an unknown entity in text", "<r>&<n><n>;</r>", false },
        { "an unknown entity that reaches past the closing quote", "<r a=\"&x\" b='; \" >" + nested(depth + 1) + "'/>", false },
        { "the entities that JUCE writes", "<r a=\"&amp;&lt;&gt;&quot;&apos;&#9;&#10;&#x1F3B8;\">&amp;&LT;&#233;</r>", true },
        { "a character reference of 0", "<r a=\"&#0;\"/>", false },
        { "a surrogate reference", "<r a=\"&#xD800;\"/>", false },
        { "a reference beyond U+10FFFF", "<r>&#1114112;</r>", false },
        { "a reference without digits", "<r>&#;</r>", false },
        { "a reference with too many digits", "<r>&#0000000000065;</r>", false },
        { "a reference without its semicolon", "<r a=\"&#65\"/>", false },
        { "a lone ampersand", "<r>fish & chips</r>", false },
        { "a lone ampersand in a comment", "<r><!-- fish & chips --></r>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The verdict is compared first for every case, including those meant to be refused.
        EXPECT_EQ(XmlGuard::holdsReadableXml(c.text), c.readable);
        // What the check passes, JUCE's reader reads within the bounds.
        if (c.readable)
        {
            // The explicit byte length reads the whole std::string as UTF-8. If JUCE returns null,
            // nothing more is asserted, since then there is no tree to measure.
            if (const auto xml = juce::parseXML(juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size()))))
            {
                int deepest = 0, most = 0;
                // `deepest` and `most` start at 0 and only grow, so an empty tree cannot fail the
                // bounds.
                measure(*xml, 1, deepest, most);
                EXPECT_LE(deepest, depth);
                EXPECT_LE(most, attributes);
            }
        }
    }
}

// What JUCE's reader makes of a text: its elements, also for text that will
// be nested further down in a document, and whether an element follows text
// in the same parent, which JUCE's single-line writer cannot write.
TEST(StateCheck, ShapeIsWhatJuceReads)
{
    // Most cases use the full bound. Two pass `depth - 2` as `maxLevels` to show that the limit is
    // a parameter, not a constant inside `shapeOf`.
    const int depth = XmlGuard::maxDepth;
    const struct
    {
        const char* what;
        std::string text;
        int maxLevels;
        bool readable;
        int elements;
        bool elementAfterText;
    } cases[] = {
        { "no element", "just text", depth, true, 0, false },
        { "an empty element", "<r/>", depth, true, 1, false },
        { "children and grandchildren", "<r><a><b/></a><a/><c x=\"<d/>\"/></r>", depth, true, 5, false },
        { "not elements: comments, CDATA, escaped tags", "<r><!-- <a/> --><![CDATA[<b/>]]>&lt;c/&gt;</r>", depth, true, 1, false },
        { "text after the elements", "<r><a><b/></a>tail</r>", depth, true, 3, false },
        { "blanks and comments between elements", "<r>\r\n <a/> <!-- x --> <b/></r>", depth, true, 3, false },
        { "an element after text", "<r>x<a><b/></a></r>", depth, true, 3, true },
        { "an element after text and a comment", "<r>x<!-- c --> <a/></r>", depth, true, 2, true },
        { "an element after CDATA", "<r><![CDATA[]]><a/></r>", depth, true, 2, true },
        { "an element after an entity", "<r>&#233;<a/></r>", depth, true, 2, true },
        { "only the first root", "<r><a/></r><s><b/></s>", depth, true, 2, false },
        { "an unclosed element", "<r><a>", depth, true, 2, false },
        { "nesting at the bound", nested(depth), depth, true, depth, false },
        { "nesting at a lower bound", nested(depth - 2), depth - 2, true, depth - 2, false },
        { "nesting one beyond a lower bound", nested(depth - 1), depth - 2, false, 0, false },
        { "refused text", "<r>&x;</r>", depth, false, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // When `readable` is false, the cases expect `elements` 0 and `elementAfterText` false; a
        // refused shape reports nothing about its content.
        const auto shape = XmlGuard::shapeOf(c.text, c.maxLevels);
        EXPECT_EQ(shape.readable, c.readable);
        EXPECT_EQ(shape.elements, c.elements);
        EXPECT_EQ(shape.elementAfterText, c.elementAfterText);
        // The if-with-initializer keeps `xml` local to the check. Element counts are compared only
        // where JUCE reads the text and the guard passes it, so the figures from the two readers
        // agree.
        if (const auto xml = juce::parseXML(juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size())));
            xml != nullptr && c.readable)
        {
            EXPECT_EQ(elementsOf(*xml), c.elements);
        }
    }
}

// JUCE's reader stops after the first element and takes what follows it:
// a preset file must be that element alone, complete, with only blanks and
// comments around it.
TEST(StateCheck, OneDocumentIsOneCompleteElement)
{
    // The CDATA holds "</r>" and the child text holds an escaped ampersand, so a check that ended
    // the document at the first "</r>" in the text would stop too early.
    const std::string root = "<r a=\"1\"><c>text &amp; more</c><![CDATA[</r>]]></r>";
    const struct
    {
        const char* what;
        std::string text;
        bool oneDocument;
    } cases[] = {
        { "the element alone", root, true },
        { "an empty element", "<r/>", true },
        { "declaration, comments and blanks around it", "<?xml version=\"1.0\"?>\r\n<!-- a -->" + root + " <!-- b -->\r\n", true },
        { "a second root", root + "<r/>", false },
        { "text after it", root + "x", false },
        { "an end tag after it", root + "</r>", false },
        { "a comment left open after it", root + "<!--", false },
        { "a comment left open after it, then text", root + "<!-- x", false },
        { "text before it", "x" + root, false },
        { "cut inside an attribute", "<r a=\"1", false },
        { "cut after a child", "<r><c/>", false },
        { "cut inside the end tag", "<r></r", false },
        { "a declaration left open", "<?xml version=\"1.0\"" + root, false },
        { "blanks only", " \r\n", false },
        { "empty", "", false },
        { "readable but for a document type", "<!DOCTYPE r>" + root, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case states whether the text is exactly one complete root with only a declaration,
        // blanks and comments around it.
        EXPECT_EQ(XmlGuard::holdsOneReadableDocument(c.text), c.oneDocument);
        // Never more than the readable check passes.
        if (c.oneDocument)
        {
            // A text that passes as one document must also pass the plain readability check, so
            // this stricter check only ever narrows it.
            EXPECT_TRUE(XmlGuard::holdsReadableXml(c.text));
        }
    }
}

// A chain of elements of a random depth around the bound, with attributes
// (some repeated), text, comments and CDATA along the way.
std::string randomChain(juce::Random& random, int depth)
{
    // Fillers placed after each start tag: the comment and the CDATA hold "<n>" that is not a tag,
    // "<leaf/>" adds an element, and any of them after "text" or "&amp;" can put an element after
    // text.
    static const char* const between[] = { "", " ", "text", "<!-- <n> -->", "<![CDATA[<n>]]>", "<leaf/>", "&amp;" };
    std::string open, close;
    for (int level = 0; level < depth; ++level)
    {
        open += "<n";
        // Zero to two attributes, named a and b in turn. Each takes either a double-quoted value
        // or a single-quoted one that holds "<n>".
        const int attributes = random.nextInt(3);
        for (int a = 0; a < attributes; ++a)
            open += std::string(" ") + static_cast<char>('a' + a) + (random.nextBool() ? "=\"v\"" : "='<n>'");
        // About once in 4 * maxDepth levels a second "a" is added. It duplicates a name only when
        // the level already drew at least one attribute.
        if (random.nextInt(4 * XmlGuard::maxDepth) == 0)
            open += " a='again'";
        open += ">";
        open += between[random.nextInt(juce::numElementsInArray(between))];
        // End tags are prepended, so the chain closes in reverse order and comes out balanced
        // before any damage is applied.
        close = "</n>" + close;
    }
    return open + close;
}

// Random damage to such chains: wherever the check passes a text that JUCE
// reads, JUCE's tree stays within the bounds and holds no attribute twice,
// whatever errors the text holds.
TEST(StateCheck, WhatTheCheckPassesJuceReadsWithinTheBounds)
{
    // Fragments inserted at random places: pieces of tags, quotes, comment and CDATA markers, and
    // half-written attributes, so the damaged texts hit every state of a reader.
    const char* const damage[] = { "<n",  ">",        "/>",  "</n>", "\"",   "'",  "=", "<", "<!--", "-->",
                                   "<![CDATA[", "]]>", "a=", "a=x", " b ", "<n a=", "</", "\n" };
    // A fixed seed makes every run produce the same 2000 texts, so a failure printed with its text
    // can be reproduced.
    juce::Random random(8);
    int passed = 0, deepAndRead = 0;
    for (int round = 0; round < 2000; ++round)
    {
        // Depths run from 0 to 2 * maxDepth - 1, so about half of the chains start out beyond the
        // bound.
        auto text = randomChain(random, random.nextInt(2 * XmlGuard::maxDepth));
        // The loop body runs `edits` times, from zero to three insertions per text.
        for (int edits = random.nextInt(4); --edits >= 0;)
            text.insert(static_cast<size_t>(random.nextInt(static_cast<int>(text.size()))),
                        damage[random.nextInt(juce::numElementsInArray(damage))]);
        // Only texts that the guard passes are checked against JUCE; a refusal is always
        // acceptable here.
        if (! XmlGuard::holdsReadableXml(text))
            continue;
        ++passed;

        const auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        // A passed text that JUCE still cannot read gives no tree to inspect, so the round ends.
        if (xml == nullptr)
            continue;
        int deepest = 0, most = 0;
        measure(*xml, 1, deepest, most);
        // ASSERT stops the test at the first breach and prints the text that caused it.
        ASSERT_LE(deepest, XmlGuard::maxDepth) << text;
        const auto shape = XmlGuard::shapeOf(text);
        // JUCE may build fewer elements than the guard counts, for example after a parse error,
        // but never more.
        ASSERT_LE(elementsOf(*xml), shape.elements) << text;
        // What JUCE's single-line writer crashes on, the shape tells.
        if (! shape.elementAfterText)
            xml->toString(juce::XmlElement::TextFormat().singleLine());
        // Counts readable texts deeper than half the bound; the final check needs more than 50 of
        // these, so the walk must have produced real nesting.
        deepAndRead += deepest > XmlGuard::maxDepth / 2 ? 1 : 0;

        // An explicit stack visits every element, text nodes included, without recursing.
        std::vector<const juce::XmlElement*> pending { xml.get() };
        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();
            juce::StringArray names;
            for (int i = 0; i < element->getNumAttributes(); ++i)
                names.add(element->getAttributeName(i));
            // The count is taken before removing duplicates; a drop in size means some name
            // appears twice on one element.
            const int count = names.size();
            // Passing false makes the comparison case-sensitive, so "a" and "A" stay distinct, as
            // in the "names that differ in case" case.
            names.removeDuplicates(false);
            ASSERT_EQ(names.size(), count) << text;
            for (const auto* child : element->getChildIterator())
                pending.push_back(child);
        }
    }
    // The walk met both: texts it passed, and deep ones that JUCE read.
    EXPECT_GT(passed, 200);
    // Out of 2000 rounds, these floors stop the test from passing on a generator that produces
    // only refused or shallow texts.
    EXPECT_GT(deepAndRead, 50);
}

// Refused at once, as text; before, JUCE's reader overflowed the stack on the
// one and the attribute checks ran for minutes on the other.
TEST(StateCheck, DamageIsFoundInLinearTime)
{
    // 200000 levels and 100000 attributes: sizes at which a reader that recurses, or compares each
    // attribute with every other, would show.
    const auto deep = nested(200000);
    const auto wide = withAttributes(100000);
    // The EXPECT_FALSE runs inside the timed lambda, so the timing covers the refusal itself.
    EXPECT_LT(secondsFor([&] { EXPECT_FALSE(XmlGuard::holdsReadableXml(deep)); }), 2.0);
    EXPECT_LT(secondsFor([&] { EXPECT_FALSE(XmlGuard::holdsReadableXml(wide)); }), 2.0);

    // The check of the numbers walks each element's attributes once.
    const auto xml = juce::parseXML(juce::String(wide));
    ASSERT_NE(xml, nullptr);
    // JUCE reads all 100000 attributes, so the check below gets the whole wide element and not a
    // cut-down one.
    ASSERT_EQ(xml->getNumAttributes(), 100000);
    // The timing shows a single pass over the attributes; the element holds nothing that the check
    // flags.
    EXPECT_LT(secondsFor([&] { EXPECT_FALSE(StateCheck::holdsWhatJuceMisreads(*xml)); }), 2.0);
}

// The number before the dot is the byte count. It must be plain digits with no sign or blank, fit
// in an int, and be held by the text after the dot.
TEST(StateCheck, StoredBlockTextNeedsAByteCountThatTheTextHolds)
{
    juce::MemoryBlock real;
    {
        // The processor lives in its own scope, so the state is decoded after it is destroyed.
        AfxProcessor processor;
        processor.getStateInformation(real);
    }
    // A state written by the processor itself, encoded by JUCE, is the case that must always
    // decode.
    const auto realText = real.toBase64Encoding();

    const struct
    {
        const char* what;
        juce::String text;
        bool decodes;
    } cases[] = {
        { "a real state", realText, true },
        { "no bytes", "0.", true },
        { "a negative count", "-1.AAAA", false },
        { "a count JUCE reads as -1", "4294967295.AAAA", false },
        { "the largest int", "2147483647.AAAA", false },
        { "a count beyond what the text holds", "5.AAAAAA", false },
        { "a count the text just holds", "3.AAAA", true },
        { "a count with a sign", "+3.AAAA", false },
        { "a count after a blank", " 3.AAAA", false },
        { "a count with a fraction", "3.5.AAAA", true },
        { "no count", ".AAAA", false },
        { "no dot", "AAAA", false },
        { "empty", "", false },
        { "more digits than any int", "00000000003.AAAA", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh block for each case, so no earlier decode leaves bytes behind.
        juce::MemoryBlock block;
        EXPECT_EQ(StateCheck::decodeStoredBlock(c.text, block), c.decodes);
    }

    juce::MemoryBlock decoded;
    ASSERT_TRUE(StateCheck::decodeStoredBlock(realText, decoded));
    // The round trip must give back the exact bytes that were saved.
    EXPECT_EQ(decoded, real);
    // The decoded real state must also get past the XML checks.
    EXPECT_NE(StateCheck::trustedXml(decoded.getData(), static_cast<int>(decoded.getSize())), nullptr);
}

// Where the program writes attributes, only those it reads stay: so what it
// adds never takes an element past the bound on attributes. Elsewhere
// everything stays.
TEST(StateCheck, OnlyWhatTheProgramReadsStaysWhereItWrites)
{
    // `child` sits under a root <r>; `left` is what must remain after the unread attributes are
    // removed, in the same order.
    const struct
    {
        const char* what;
        std::string child;
        std::string left;
    } cases[] = {
        { "the preset's fields, in their order", "<preset x=\"1\" name=\"n\" changed=\"0\" subdir=\"s\"/>",
          "<preset name=\"n\" changed=\"0\" subdir=\"s\"/>" },
        { "the editor's sizes", "<editor a=\"1\" sizeY=\"2\"/>", "<editor sizeY=\"2\"/>" },
        { "the mono switch", "<monoIn monoInState=\"1\" b=\"2\"/>", "<monoIn monoInState=\"1\"/>" },
        { "children stay", "<preset a=\"1\"><c d=\"2\"/></preset>", "<preset><c d=\"2\"/></preset>" },
        { "a parameter's element", "<PARAM note=\"x\" id=\"dry\" value=\"1\"/>", "<PARAM id=\"dry\" value=\"1\"/>" },
        { "another tag bound to a parameter", "<foo id=\"m24\" a=\"1\"/>", "<foo id=\"m24\"/>" },
        { "an id that names no parameter", "<PARAM id=\"volume\" a=\"1\"/>", "<PARAM id=\"volume\" a=\"1\"/>" },
        { "an id in other letters' case", "<PARAM id=\"DRY\" a=\"1\"/>", "<PARAM id=\"DRY\" a=\"1\"/>" },
        { "a tag in other letters' case", "<Preset a=\"1\"/>", "<Preset a=\"1\"/>" },
        { "deeper down, nothing is read", "<group><PARAM id=\"dry\" a=\"1\"/><preset a=\"1\"/></group>",
          "<group><PARAM id=\"dry\" a=\"1\"/><preset a=\"1\"/></group>" },
        // A preset file leaves these out: they name no parameter.
        { "the program's own child naming a parameter", "<preset id=\"dry\" value=\"5\"/>", "<preset/>" },
        { "a tag that begins with preset", "<presetX id=\"dry\" value=\"1\" a=\"1\"/>", "<presetX value=\"1\" a=\"1\"/>" },
        { "a tag that begins with settings", "<settings id=\"p12\"/>", "<settings/>" },
        { "a tag that begins with editor, naming no parameter", "<editorial id=\"x\"/>", "<editorial id=\"x\"/>" },
    };

    // With a single line and no header, the string comparison sees only the elements, not a
    // declaration or line breaks.
    const auto oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only direct children of the root are pruned; the "deeper down" case shows that anything
        // below them stays as written.
        const auto xml = juce::parseXML("<r>" + c.child + "</r>");
        ASSERT_NE(xml, nullptr);
        // The result is compared through createXml, so attribute order in the returned tree
        // counts, as the preset case shows.
        const auto tree = StateCheck::withOnlyWhatIsRead(juce::ValueTree::fromXml(*xml));
        EXPECT_EQ(tree.createXml()->toString(oneLine), juce::String("<r>" + c.left + "</r>"));
    }
}
