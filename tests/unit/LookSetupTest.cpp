// What the five looks set up when built: their colours and their pictures.

#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "AfxLookAndFeel.h"
#include "LookTestSupport.h"

using namespace looktest;

// Builds each look-and-feel and checks what it sets up. The first test takes each look and a fixed
// list of colour ids. For each id it expects the value in that look's table, or the colour a plain
// LookAndFeel_V4 gives when the id is absent, so an extra colour fails as surely as a missing one.
// The second test checks that each picture member is valid, matches the decoded picture pixel for
// pixel, and shares its pixel data with JUCE's ImageCache entry for the same embedded bytes. The
// third holds a look through one JUCE interface, deletes it through that pointer, and watches the
// cached image's reference count rise by one and fall back.
TEST(LookSetup, ColoursSetOnTheLooksAndNoOthers)
{
    // Every colour a look sets, and enough others to see that it sets no more.
    const int ids[] = {
        juce::Slider::thumbColourId,         juce::Slider::textBoxTextColourId,
        juce::Slider::textBoxOutlineColourId, juce::PopupMenu::backgroundColourId,
        juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::textColourId,
        juce::ComboBox::arrowColourId,       juce::ComboBox::backgroundColourId,
        juce::Label::textColourId,           juce::ToggleButton::textColourId,
    };
    const struct
    {
        const char* name;
        // Makes a fresh look on each pass, typed as the V4 base so that findColour is called the
        // same way for every look.
        std::function<std::unique_ptr<juce::LookAndFeel_V4>()> make;
        // Holds only the ids a look changes, each with its ARGB value. Mono's table is empty, so
        // every listed id must equal the base look's colour.
        std::map<int, juce::uint32> set;
    } looks[] = {
        { "editor",
          [] { return std::make_unique<AfxLookAndFeel>(); },
          { { juce::Slider::thumbColourId, 0xff87cefa },
            { juce::Slider::textBoxTextColourId, 0xff00aaff },
            { juce::Slider::textBoxOutlineColourId, 0x00000000 },
            { juce::PopupMenu::backgroundColourId, 0xff002233 },
            { juce::PopupMenu::highlightedBackgroundColourId, 0xff113344 } } },
        { "mono", [] { return std::make_unique<MonoLookAndFeel>(); }, {} },
        { "knob",
          [] { return std::make_unique<SliderLookAndFeelM>(); },
          { { juce::Slider::textBoxTextColourId, 0xffffffff }, { juce::Slider::textBoxOutlineColourId, 0x00000000 } } },
        { "filter",
          [] { return std::make_unique<FilterComboLookAndFeel>(); },
          { { juce::PopupMenu::backgroundColourId, 0xff480111 },
            { juce::PopupMenu::highlightedBackgroundColourId, 0xff7b001a } } },
        { "preset",
          [] { return std::make_unique<PresetLookAndFeel>(); },
          { { juce::PopupMenu::backgroundColourId, 0xff480111 },
            { juce::PopupMenu::highlightedBackgroundColourId, 0xff7b001a } } },
    };

    // The reference look: any id missing from a look's table must give the colour this default
    // LookAndFeel_V4 gives.
    const juce::LookAndFeel_V4 base;
    for (const auto& look : looks)
    {
        auto lookAndFeel = look.make();
        for (const int id : ids)
        {
            // Names the look and the id, in hex, in any failure, because one loop covers all 50
            // look-and-colour pairs (5 looks times 10 ids).
            SCOPED_TRACE(testing::Message() << look.name << ", colour 0x" << std::hex << id);
            const auto found = look.set.find(id);
            // Example: for knob, textBoxTextColourId is in its table, so the expected colour is
            // built from that entry; thumbColourId is not, so it comes from base.
            const auto expected = found != look.set.end() ? juce::Colour(found->second) : base.findColour(id);
            EXPECT_EQ(lookAndFeel->findColour(id), expected);
        }
    }
}

TEST(LookSetup, PicturesAreTheEmbeddedOnesSharedThroughTheImageCache)
{
    AfxLookAndFeel editor;
    MonoLookAndFeel mono;
    SliderLookAndFeelM knob;
    const struct
    {
        const char* name;
        // A reference to the look's own image member, so the checks see the object the look holds.
        const juce::Image& member;
        juce::Image decoded;
        const char* data;
        int size;
    } pictures[] = {
        { "bypass off", editor.offImage, bypassOffPicture(), Afx::Gfx::imgBypassOffPng, BinaryData::bypass_off_pngSize },
        { "bypass on", editor.onImage, bypassOnPicture(), Afx::Gfx::imgBypassOnPng, BinaryData::bypass_on_pngSize },
        { "mono off", mono.offImage, monoOffPicture(), Afx::Gfx::imgMonoOffPng, BinaryData::mono_off_pngSize },
        { "mono on", mono.onImage, monoOnPicture(), Afx::Gfx::imgMonoOnPng, BinaryData::mono_on_pngSize },
        { "knobs", knob.knobStrip, knobStripPicture(), Afx::Gfx::imgKnobsPng, BinaryData::knobs_pngSize },
    };
    for (const auto& p : pictures)
    {
        SCOPED_TRACE(p.name);
        // ASSERT so that an invalid image ends this case before the pixel comparisons run on it.
        ASSERT_TRUE(p.member.isValid());
        EXPECT_TRUE(samePixels(p.member, p.decoded));
        // Equal pixel-data pointers mean the look holds the very image the cache returns for these
        // bytes, not a second decode of them.
        EXPECT_EQ(p.member.getPixelData(), juce::ImageCache::getFromMemory(p.data, p.size).getPixelData());
    }

    // A second editor decodes nothing again.
    AfxLookAndFeel secondEditor;
    SliderLookAndFeelM secondKnob;
    // The second looks must reach the same pixel data as the first ones, so building them decoded
    // nothing new.
    EXPECT_EQ(secondEditor.offImage.getPixelData(), editor.offImage.getPixelData());
    EXPECT_EQ(secondKnob.knobStrip.getPixelData(), knob.knobStrip.getPixelData());
}

namespace
{
// Builds a look, holds it only through one of JUCE's interfaces, and returns
// what deletes it through that interface.
template <class Look, class Interface>
std::function<void()> heldThrough()
{
    // Only the interface pointer is kept, so the delete below goes through that interface; the
    // look's members, its pictures among them, are released only if that delete reaches the look's
    // own destructor.
    Interface* held = new Look();
    return [held] { delete held; };
}
} // namespace

TEST(LookSetup, DestroyedThroughAnyInterfaceReleasesItsPictures)
{
    const struct
    {
        const char* name;
        const char* data;
        int size;
        // Returns the deleter from heldThrough, so the look lives from the call to make until that
        // deleter runs.
        std::function<std::function<void()>()> make;
    } cases[] = {
        { "editor as a button look", Afx::Gfx::imgBypassOnPng, BinaryData::bypass_on_pngSize,
          heldThrough<AfxLookAndFeel, juce::Button::LookAndFeelMethods> },
        { "editor as a combo-box look", Afx::Gfx::imgBypassOffPng, BinaryData::bypass_off_pngSize,
          heldThrough<AfxLookAndFeel, juce::ComboBox::LookAndFeelMethods> },
        { "mono as a slider look", Afx::Gfx::imgMonoOffPng, BinaryData::mono_off_pngSize,
          heldThrough<MonoLookAndFeel, juce::Slider::LookAndFeelMethods> },
        { "knob as a label look", Afx::Gfx::imgKnobsPng, BinaryData::knobs_pngSize,
          heldThrough<SliderLookAndFeelM, juce::Label::LookAndFeelMethods> },
        { "knob as a look", Afx::Gfx::imgKnobsPng, BinaryData::knobs_pngSize,
          heldThrough<SliderLookAndFeelM, juce::LookAndFeel> },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken from the cache first, so this handle and the look's picture share one reference
        // count.
        const auto cached = juce::ImageCache::getFromMemory(c.data, c.size);
        const int before = cached.getReferenceCount();
        const auto destroy = c.make();
        // The new look holds exactly one more reference to the cached picture.
        EXPECT_EQ(cached.getReferenceCount(), before + 1);
        destroy();
        // The count is back where it started, so deleting through the interface released the
        // look's picture.
        EXPECT_EQ(cached.getReferenceCount(), before);
    }
}
