#pragma once

#include <atomic>
#include <variant>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

class AfxProcessor;

// What the stored state holds, described once: the parameters, whose values
// JUCE keeps in elements of their own, and the processor's own fields, which
// it keeps in children of the state's root. The processor builds its
// parameters, writes and reads its fields from these tables, and the state's
// checks and bound read them too: a new field is a row in fields() and its
// member in AfxProcessor. The ids, tags and attribute names are file formats.
class StateLayout
{
public:
    // How a parameter is set: a switch, a level from 0 to 100, or one of a
    // list of choices.
    enum class Control
    {
        toggle,
        level,
        choice
    };

    struct Parameter
    {
        Control control;
        juce::String id;
        juce::String name;
        juce::StringArray choices;
    };

    // The parameters, in the order the processor declares them.
    static const std::vector<Parameter>& parameters();
    static const juce::StringArray& parameterIds();

    // The element that JUCE keeps a parameter's value in, and its attributes.
    static inline const juce::Identifier parameterTag { "PARAM" };
    static inline const juce::Identifier idAttribute { "id" };
    static inline const juce::Identifier valueAttribute { "value" };

    // The longest name that a preset or its folder takes from a file name.
    // JUCE's writer makes at most six bytes of one ('"' becomes "&quot;").
    static constexpr int maxFileNameBytes = 255;
    static constexpr int maxFileNameChars = 6 * maxFileNameBytes;

    // The processor's member that holds a field. Its type is the kind of the
    // field, as the reader takes the attribute's text: text, an int, a bool.
    using TextMember = juce::String AfxProcessor::*;
    using IntMember = int AfxProcessor::*;
    using FlagMember = std::atomic<bool> AfxProcessor::*;
    using Member = std::variant<TextMember, IntMember, FlagMember>;

    enum class Kind
    {
        text,
        integer,
        flag
    };

    struct Field
    {
        // The child of the state's root that holds it, and its attribute.
        juce::Identifier child;
        juce::Identifier attribute;
        Member member;
        // What the reader takes when the child lacks the attribute.
        juce::var byDefault;
        // The longest text that the program itself puts there in a session.
        int longest;

        Kind kind() const;
    };

    // The fields, child by child, in the order the writer first sets them.
    static const std::vector<Field>& fields();

    // The processor's own children and the attributes that it reads in each.
    struct Child
    {
        juce::Identifier tag;
        std::vector<juce::Identifier> attributes;
    };
    static const std::vector<Child>& children();

    // The child whose size an open editor is fitted to after a restore.
    static inline const juce::Identifier editorTag { "editor" };

    // One value for each field, in the order of fields(); where the list is
    // shorter, the rest are taken at their default.
    using Values = std::vector<juce::var>;

    static Values valuesOf(const AfxProcessor& processor);
    static void assign(AfxProcessor& processor, const Values& values);

    // The reader: the values that the processor takes from the state's
    // children, each as its kind, and the kept ones where the state lacks
    // the child.
    static Values read(const juce::ValueTree& state, const Values& kept);

    // The writer: sets each field's attribute in its child, which is
    // appended to the root when it has none.
    static void write(juce::ValueTree state, const Values& values);
};
