/*
 * Describes the stored state in tables and moves the processor's own field values between an
 * AfxProcessor, a Values list and a ValueTree. fields() is the single list of fields, and
 * children() groups it by child tag. valuesOf, assign, read and write all walk fields() in the
 * same order, so a value's index in a Values list is its field's row in that table. Each field's
 * member is a variant of pointers-to-member, and std::visit with an Overloaded set of lambdas
 * picks the access that matches its type.
 */
#include "StateLayout.h"

#include <algorithm>

#include "Afx.h"
#include "Processor.h"

namespace
{
// Merges several lambdas into one visitor type, so each std::visit below can handle every Member
// alternative in a single call.
template <typename... Ways>
struct Overloaded : Ways...
{
    using Ways::operator()...;
};
template <typename... Ways>
Overloaded(Ways...) -> Overloaded<Ways...>;

// A stored value as a field of the kind takes it.
juce::var asKind(StateLayout::Kind kind, const juce::var& value)
{
    // Converts with var's own conversions, so a stored "512" read for an integer field comes back
    // as the int 512.
    switch (kind)
    {
        case StateLayout::Kind::text: return value.toString();
        case StateLayout::Kind::integer: return static_cast<int>(value);
        case StateLayout::Kind::flag: return static_cast<bool>(value);
    }
    // Reached only for a kind value outside the three enumerators, and returns the value
    // unchanged.
    return value;
}
} // namespace

const std::vector<StateLayout::Parameter>& StateLayout::parameters()
{
    using namespace Afx::Params;
    static const std::vector<Parameter> table {
        { Control::toggle, boolBpTreeName, boolBpScreenName, {} },
        { Control::level, potM24TreeName, potM24ScreenName, {} },
        { Control::level, potM12TreeName, potM12ScreenName, {} },
        { Control::level, potDryTreeName, potDryScreenName, {} },
        { Control::level, potP12TreeName, potP12ScreenName, {} },
        { Control::level, potP24TreeName, potP24ScreenName, {} },
        { Control::toggle, boolRandomTreeName, boolRandomScreenName, {} },
        { Control::choice, comboLpfTreeName, comboLpfScreenName, lpfComboNames },
        { Control::choice, comboHpfTreeName, comboHpfScreenName, hpfComboNames },
    };
    return table;
}

const juce::StringArray& StateLayout::parameterIds()
{
    // Built once, on the first call, in the same order as parameters().
    static const auto ids = [] {
        juce::StringArray all;
        for (const auto& parameter : parameters())
            all.add(parameter.id);
        return all;
    }();
    return ids;
}

const std::vector<StateLayout::Field>& StateLayout::fields()
{
    static const std::vector<Field> table {
        // The preset last picked or saved, and its marker: 0 as it was
        // picked or saved, 1 changed since, 2 not known.
        { "preset", "name", &AfxProcessor::presetName, Afx::PRESET_DEFAULT_NAME, maxFileNameChars },
        { "preset", "subdir", &AfxProcessor::presetSubdir, Afx::PRESET_DIR_FACTORY, maxFileNameChars },
        { "preset", "changed", &AfxProcessor::presetChanged, 2, 1 },
        // An open editor writes its own size, of three digits.
        { editorTag, "sizeX", &AfxProcessor::editorWidth, 512, 3 },
        { editorTag, "sizeY", &AfxProcessor::editorHeight, 512, 3 },
        { "monoIn", "monoInState", &AfxProcessor::monoInput, false, 1 },
    };
    return table;
}

StateLayout::Kind StateLayout::Field::kind() const
{
    // The kind follows from the variant alternative: a TextMember field is text, an IntMember is
    // integer and a FlagMember is flag.
    return std::visit(Overloaded { [](TextMember) { return Kind::text; },
                                   [](IntMember) { return Kind::integer; },
                                   [](FlagMember) { return Kind::flag; } },
                      member);
}

const std::vector<StateLayout::Child>& StateLayout::children()
{
    static const auto all = [] {
        std::vector<Child> grouped;
        for (const auto& field : fields())
        {
            // A linear search keeps children in the order their tags first appear, so this table
            // gives "preset" (name, subdir, changed), then editor (sizeX, sizeY), then "monoIn"
            // (monoInState).
            const auto it = std::find_if(grouped.begin(), grouped.end(),
                                         [&](const Child& c) { return c.tag == field.child; });
            if (it == grouped.end())
                grouped.push_back({ field.child, { field.attribute } });
            else
                it->attributes.push_back(field.attribute);
        }
        return grouped;
    }();
    return all;
}

StateLayout::Values StateLayout::valuesOf(const AfxProcessor& processor)
{
    Values values;
    for (const auto& field : fields())
        values.push_back(std::visit(Overloaded { [&](TextMember m) { return juce::var(processor.*m); },
                                                 [&](IntMember m) { return juce::var(processor.*m); },
                                                 [&](FlagMember m) { return juce::var((processor.*m).load()); } },
                                    field.member));
    return values;
}

void StateLayout::assign(AfxProcessor& processor, const Values& values)
{
    const auto& all = fields();
    // Stops at the shorter of the two lists, so fields past the end of a short list keep the
    // processor's current value.
    for (size_t i = 0; i < all.size() && i < values.size(); ++i)
    {
        const auto& value = values[i];
        std::visit(Overloaded { [&](TextMember m) { processor.*m = value.toString(); },
                                [&](IntMember m) { processor.*m = static_cast<int>(value); },
                                [&](FlagMember m) { (processor.*m).store(static_cast<bool>(value)); } },
                   all[i].member);
    }
}

StateLayout::Values StateLayout::read(const juce::ValueTree& state, const Values& kept)
{
    Values values;
    for (const auto& field : fields())
    {
        // This is the index of the field being read, because exactly one value is pushed for each
        // field.
        const auto i = values.size();
        // When the child exists but lacks the attribute, the field's default is used, converted to
        // its kind. When the child is missing, the kept value at the same index is used, or the
        // default if kept is too short.
        if (const auto child = state.getChildWithName(field.child); child.isValid())
            values.push_back(asKind(field.kind(), child.getProperty(field.attribute, field.byDefault)));
        else
            values.push_back(i < kept.size() ? kept[i] : field.byDefault);
    }
    return values;
}

void StateLayout::write(juce::ValueTree state, const Values& values)
{
    const auto& all = fields();
    // Writes every field. Any field without a value gets its default, and getOrCreateChildWithName
    // appends each missing child to the root.
    for (size_t i = 0; i < all.size(); ++i)
        state.getOrCreateChildWithName(all[i].child, nullptr)
            .setProperty(all[i].attribute, i < values.size() ? values[i] : all[i].byDefault, nullptr);
}
