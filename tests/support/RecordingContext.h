/*
 * Implements JUCE's low-level drawing calls by appending one Drawn record per call, built by make,
 * which copies the fill, opacity and font from the current State. State holds the transform and a
 * clip kept in device pixels; saveState and restoreState push and pop copies of it, and
 * transparency layers do only the same. The clip is tracked as one rectangle, so rectangle lists,
 * paths and images clip to their bounds.
 */
#pragma once

// A graphics context that draws nothing and keeps a list of what it was asked
// to draw, in the context's own pixel coordinates: filled areas (strokes arrive
// as filled outlines), images with their full transforms, and glyphs with
// their fonts. Each record carries the fill in force. Tests compare the list
// with geometry built from the expected numbers.

#include <cmath>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace looktest
{
// One record per drawing call: kind, fill, opacity and font are always set from the context's
// state, while fields the kind does not use stay default-constructed.
struct Drawn
{
    enum class Kind
    {
        rectangle,
        path,
        image,
        glyph,
        line
    };

    Kind kind;
    juce::FillType fill;
    float opacity = 1.0f;
    // rectangle: the area; path: its bounds.
    juce::Rectangle<float> area;
    // path: the outline with the transform applied.
    juce::Path path;
    juce::Image image;
    juce::AffineTransform transform;
    juce::Font font;
    int glyph = 0;
    juce::Line<float> line;
};

class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    // The clip starts as the whole area, as a software renderer's does.
    explicit RecordingContext(juce::Rectangle<int> area = { 0, 0, 1000, 1000 })
    {
        state.clip = area;
    }

    std::vector<Drawn> drawn;

    // Copies out the records of one kind in drawing order, for example every glyph of a text run,
    // and leaves drawn untouched.
    std::vector<Drawn> ofKind(Drawn::Kind kind) const
    {
        std::vector<Drawn> result;
        for (const auto& d : drawn)
            if (d.kind == kind)
                result.push_back(d);
        return result;
    }

    bool isVectorDevice() const override { return false; }

    void setOrigin(juce::Point<int> o) override { addTransform(juce::AffineTransform::translation(o)); }
    // New transforms apply before the ones already in force: after setOrigin({10, 20}) and then a
    // scale of 2, the point (1, 1) lands at (12, 22).
    void addTransform(const juce::AffineTransform& t) override { state.transform = t.followedBy(state.transform); }

    // As JUCE's software renderer reckons it, so strokes are built alike.
    float getPhysicalPixelScaleFactor() override
    {
        // A uniform scale of 2 has determinant 4 and gives 2; a pure translation gives 1 without
        // computing the determinant.
        return state.transform.isOnlyTranslation() ? 1.0f : std::sqrt(std::abs(state.transform.getDeterminant()));
    }

    bool clipToRectangle(const juce::Rectangle<int>& r) override
    {
        // The rectangle arrives in user coordinates and is widened to whole device pixels before
        // the intersection; the result says whether anything can still be drawn.
        state.clip = state.clip.getIntersection(toDevice(r));
        return !state.clip.isEmpty();
    }
    bool clipToRectangleList(const juce::RectangleList<int>& list) override
    {
        return clipToRectangle(list.getBounds());
    }
    // Kept only where the excluded area covers the clip: enough for tests.
    void excludeClipRectangle(const juce::Rectangle<int>& r) override
    {
        if (toDevice(r).contains(state.clip))
            state.clip = {};
    }
    void clipToPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        // Only the bounding box of the transformed path is kept, so later clip queries can report
        // more area than the path covers.
        clipToRectangle(p.getBoundsTransformed(t).getSmallestIntegerContainer());
    }
    void clipToImageAlpha(const juce::Image& image, const juce::AffineTransform& t) override
    {
        clipToRectangle(image.getBounds().toFloat().transformedBy(t).getSmallestIntegerContainer());
    }

    bool clipRegionIntersects(const juce::Rectangle<int>& r) override { return state.clip.intersects(toDevice(r)); }
    juce::Rectangle<int> getClipBounds() const override
    {
        // Maps the device clip back through the inverse transform: with the default 1000 by 1000
        // clip and an origin of (100, 0), x runs from -100 to 900.
        return state.clip.toFloat().transformedBy(state.transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return state.clip.isEmpty(); }

    void saveState() override { saved.push_back(state); }
    void restoreState() override
    {
        // A restore with no matching save is ignored.
        if (!saved.empty())
        {
            state = saved.back();
            saved.pop_back();
        }
    }

    // The layer's opacity is not recorded; the layer only scopes state changes.
    void beginTransparencyLayer(float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }

    void setFill(const juce::FillType& f) override { state.fill = f; }
    void setOpacity(float o) override { state.opacity = o; }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality q) override { state.quality = q; }

    // The replace-contents flag is dropped; the rectangle is recorded exactly as a float fill
    // would be.
    void fillRect(const juce::Rectangle<int>& r, bool) override { fillRect(r.toFloat()); }
    void fillRect(const juce::Rectangle<float>& r) override
    {
        auto d = make(Drawn::Kind::rectangle);
        // Under rotation transformedBy gives the bounding box of the turned corners, so area is
        // exact only for translation and scale.
        d.area = r.transformedBy(state.transform);
        drawn.push_back(d);
    }
    void fillRectList(const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            fillRect(r);
    }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        auto d = make(Drawn::Kind::path);
        // The call's transform applies first and the context's after it, so path holds
        // device-space points and transform the combined mapping.
        d.transform = t.followedBy(state.transform);
        d.path = p;
        d.path.applyTransform(d.transform);
        d.area = d.path.getBounds();
        drawn.push_back(d);
    }
    void drawImage(const juce::Image& image, const juce::AffineTransform& t) override
    {
        auto d = make(Drawn::Kind::image);
        d.image = image;
        d.transform = t.followedBy(state.transform);
        d.area = image.getBounds().toFloat().transformedBy(d.transform);
        drawn.push_back(d);
    }
    void drawLine(const juce::Line<float>& l) override
    {
        auto d = make(Drawn::Kind::line);
        d.line = l;
        d.line.applyTransform(state.transform);
        drawn.push_back(d);
    }

    void setFont(const juce::Font& f) override { state.font = f; }
    const juce::Font& getFont() override { return state.font; }
    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        auto d = make(Drawn::Kind::glyph);
        d.glyph = glyphNumber;
        // No area is recorded for glyphs; position comes from transform and size from the font
        // copied by make.
        d.transform = t.followedBy(state.transform);
        drawn.push_back(d);
    }

    juce::Graphics::ResamplingQuality quality() const { return state.quality; }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<int> clip;
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font;
        juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    };

    juce::Rectangle<int> toDevice(juce::Rectangle<int> r) const
    {
        // Rounds outward, so a transformed edge at 0.5 grows to cover the whole pixel it touches.
        return r.toFloat().transformedBy(state.transform).getSmallestIntegerContainer();
    }

    Drawn make(Drawn::Kind kind) const
    {
        // The initialiser follows Drawn's field order, so a field added to Drawn needs its slot
        // added here too.
        Drawn d { kind, state.fill, state.opacity, {}, {}, {}, {}, state.font, 0, {} };
        return d;
    }

    State state;
    std::vector<State> saved;
};
} // namespace looktest
