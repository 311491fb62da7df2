// The table of the processor's own fields: whatever its rows, each field is
// saved from its member and restored into it, kept where the program reads,
// refused as an overlong number where it is read as one, and counted in the
// bound on what a restore may lead the processor to write.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Processor.h"
#include "ProcessorTestSupport.h"
#include "StateCheck.h"
#include "StateLayout.h"

using namespace testsupport;

namespace
{
// A value of the kind, unlike every default.
juce::var sampleOf(StateLayout::Kind kind)
{
    switch (kind)
    {
        case StateLayout::Kind::text: return juce::String("Sample & \"text\"");
        case StateLayout::Kind::integer: return 345;
        case StateLayout::Kind::flag: return true;
    }
    return {};
}

// A state whose one child holds the field's attribute with the text.
std::string stateWith(const StateLayout::Field& field, const std::string& text, const std::string& more = {})
{
    return "<VornideIdentifier><" + field.child.toString().toStdString() + " "
           + field.attribute.toString().toStdString() + "=\"" + text + "\"" + more + "/></VornideIdentifier>";
}

std::unique_ptr<juce::XmlElement> xmlOf(const std::string& text)
{
    return juce::parseXML(juce::String(text));
}

std::string label(const StateLayout::Field& field)
{
    return (field.child.toString() + " " + field.attribute.toString()).toStdString();
}
} // namespace

TEST(StateLayout, EachFieldIsSavedFromItsMemberAndRestoredIntoIt)
{
    const auto& fields = StateLayout::fields();
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const auto& field = fields[i];
        SCOPED_TRACE(label(field));
        const auto sample = sampleOf(field.kind());

        AfxProcessor saved;
        auto values = StateLayout::valuesOf(saved);
        ASSERT_EQ(values.size(), fields.size());
        EXPECT_FALSE(values[i].equalsWithSameType(sample));
        values[i] = sample;
        StateLayout::assign(saved, values);
        EXPECT_TRUE(StateLayout::valuesOf(saved)[i].equalsWithSameType(sample));

        const auto block = stateOf(saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(block.data(), static_cast<int>(block.size()));
        ASSERT_NE(xml, nullptr);
        const auto* child = xml->getChildByName(field.child);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->getStringAttribute(field.attribute), sample.toString());

        AfxProcessor restored;
        restoreFrom(restored, block);
        EXPECT_TRUE(StateLayout::valuesOf(restored)[i].equalsWithSameType(sample));
        EXPECT_EQ(stateOf(restored), block);
    }
}

TEST(StateLayout, EachFieldIsKeptCheckedAndCounted)
{
    for (const auto& field : StateLayout::fields())
    {
        SCOPED_TRACE(label(field));
        const bool isText = field.kind() == StateLayout::Kind::text;

        const auto tree = juce::ValueTree::fromXml(*xmlOf(stateWith(field, "1", " stray=\"x\"")));
        const auto kept = StateCheck::withOnlyWhatIsRead(tree).getChildWithName(field.child);
        EXPECT_EQ(kept.getProperty(field.attribute).toString(), "1");
        EXPECT_FALSE(kept.hasProperty("stray"));

        EXPECT_EQ(StateCheck::holdsWhatJuceMisreads(*xmlOf(stateWith(field, "1e1234567890"))), ! isText);

        // Five characters beyond the longest that the program puts there are
        // written back, and counted, where the reader keeps the text: a
        // flag's comes back as one digit.
        const auto longer = std::string(static_cast<size_t>(field.longest + 5), '1');
        const auto grows = StateCheck::mostBytesWritten(*xmlOf(stateWith(field, longer)), {})
                           - StateCheck::mostBytesWritten(*xmlOf(stateWith(field, "1")), {});
        EXPECT_EQ(grows, field.kind() == StateLayout::Kind::flag ? 0u : 5u);
    }
}
