/*
 * Finds the editor in a screenshot by sliding the rescaled background over it, then compares each
 * knob, toggle and the mark against pictures rebuilt from the embedded images at their design
 * places. locate gives the origin that every later comparison is offset by. Each knob is judged by
 * drawing every film-strip frame through knobPicture and keeping the one meanDifference rates
 * closest; each toggle by whichever of its off and on pictures is closer; the mark by counting
 * pixels of its colour. parse fills the Expectations that turn these readings into FAIL lines, and
 * controls with no expectation are still reported.
 */
#include "PanelCheck.h"

#include <cmath>

#include "Afx.h"

namespace
{
// The design grid as the test knows it, kept apart from the editor's code.
int designValue(float scale, int k)
{
    // Rounds half away from zero, so at width 341 (scale 341/512, about 0.666) the 8-unit top band
    // becomes round(5.33) = 5 pixels.
    return static_cast<int>(std::round(static_cast<float>(k) * scale));
}

juce::Rectangle<int> designBounds(float scale, int x, int y, int w, int h)
{
    // Each value is scaled on its own, so width and height are rounded lengths, not the distance
    // between two rounded edges.
    return { designValue(scale, x), designValue(scale, y), designValue(scale, w), designValue(scale, h) };
}

struct KnobPlace
{
    const char* id;
    int x, y;
};
// Knob top-left corners on the 512 grid; the ids are the level names parse accepts, which is how
// check finds each knob's expected frame.
const KnobPlace knobPlaces[] = { { "m24", 116, 96 }, { "p24", 276, 96 }, { "m12", 68, 248 }, { "p12", 324, 248 },
                                 { "dry", 196, 340 } };
// Design sizes of a knob's bounds: the knob's square is knobWidth on a side, and the value box
// takes the last valueBoxHeight rows of the bounds.
constexpr int knobWidth = 120, knobHeight = 137, valueBoxHeight = 20;
// The strip holds this many equal frames stacked top to bottom, numbered 0 to 100.
constexpr int stripFrames = 101;

struct TogglePlace
{
    const char* name;
    int x, y;
    const char *offData, *onData;
    int offSize, onSize;
};
// Each toggle's design corner with its off and on pictures; check picks the expectation to compare
// by name, and any name other than "bp" is checked against mono.
const TogglePlace togglePlaces[] = {
    { "bp", 32, 80, Afx::Gfx::imgBypassOffPng, Afx::Gfx::imgBypassOnPng, BinaryData::bypass_off_pngSize,
      BinaryData::bypass_on_pngSize },
    { "monoInput", 396, 80, Afx::Gfx::imgMonoOffPng, Afx::Gfx::imgMonoOnPng, BinaryData::mono_off_pngSize,
      BinaryData::mono_on_pngSize },
};

juce::Image picture(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// The film-strip frame for a level: its position, widened from float to
// double, times 100, rounded up.
int frameFor(float level)
{
    // Example: level 50 gives position 0.5, then 50.0 and frame 50; level 100 gives frame 100, the
    // strip's last.
    const float position = level / 100.0f;
    return static_cast<int>(std::ceil(static_cast<double>(position) * 100.0));
}

// The background as the editor paints it, with one knob frame drawn over the
// knob's square as the knob look draws it.
juce::Image knobPicture(const juce::Image& background, const juce::Rectangle<int>& square, int rows,
                        const juce::Image& strip, int frame)
{
    // Copies the background under the square cut to rows, so the frame drawn next is clipped to
    // the same rows the screenshot area is compared over.
    auto image = background.getClippedImage(square.withHeight(rows)).createCopy();
    // Integer division; a strip height that is not a multiple of 101 leaves a few unused rows at
    // the bottom.
    const int frameHeight = strip.getHeight() / stripFrames;
    juce::Graphics g(image);
    const float side = static_cast<float>(square.getWidth());
    // Stretches the frame to side x side pixels; for a 120-pixel square cut to 117 rows, the
    // frame's bottom rows fall outside the image.
    g.drawImageTransformed(strip.getClippedImage({ 0, frame * frameHeight, strip.getWidth(), frameHeight }),
                           juce::AffineTransform::scale(side / (float) strip.getWidth(), side / (float) frameHeight));
    return image;
}

// Where the editor's top-left corner lies in the screenshot: the place where
// the background matches best along the top rows and the left columns, which
// no control covers.
juce::Point<int> locate(const juce::Image& shot, const juce::Image& background, double& difference)
{
    // The background is square, as check rescales it to w x w, so w serves as both width and
    // height.
    const int w = background.getWidth();
    const float scale = (float) w / 512.0f;
    std::vector<juce::Point<int>> probe;
    // Top band: every second column of the first 8 design rows.
    for (int y = 0; y < designValue(scale, 8); ++y)
        for (int x = 0; x < w; x += 2)
            probe.push_back({ x, y });
    // Left band: every second pixel of the first 28 design columns, from below the top band to 24
    // design units above the bottom. At width 512 the two bands give 2048 + 3360 = 5408 probes.
    for (int y = designValue(scale, 8); y < w - designValue(scale, 24); y += 2)
        for (int x = 0; x < designValue(scale, 28); x += 2)
            probe.push_back({ x, y });

    std::vector<juce::Colour> wanted;
    for (const auto& p : probe)
        wanted.push_back(background.getPixelAt(p.x, p.y));

    const juce::Image::BitmapData data(shot, juce::Image::BitmapData::readOnly);
    juce::Point<int> best;
    difference = 1.0e9;
    // Tries every offset at which a whole w x w editor fits, so the cost is the number of offsets
    // times the probe count; the first offset found keeps a tie.
    for (int oy = 0; oy + w <= shot.getHeight(); ++oy)
        for (int ox = 0; ox + w <= shot.getWidth(); ++ox)
        {
            double sum = 0.0;
            for (size_t i = 0; i < probe.size(); ++i)
            {
                const auto p = data.getPixelColour(ox + probe[i].x, oy + probe[i].y);
                const auto& q = wanted[i];
                sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen())
                     + std::abs(p.getBlue() - q.getBlue());
            }
            // Per-channel mean on the 0 to 255 scale, the same scale as check's 4.0 threshold.
            const double mean = sum / (3.0 * (double) probe.size());
            if (mean < difference)
            {
                difference = mean;
                best = { ox, oy };
            }
        }
    return best;
}

// The mark's text colour (0xffff9933) stands out of the dark panel: count
// the pixels of that hue inside the mark's box.
int markPixels(const juce::Image& shot, const juce::Rectangle<int>& box)
{
    int count = 0;
    // A pixel counts when its red is high, its green moderate and its blue low; check treats 3 or
    // more such pixels as a shown mark.
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto c = shot.getPixelAt(x, y);
            if (c.getRed() >= 200 && c.getGreen() >= 100 && c.getGreen() <= 190 && c.getBlue() <= 110)
                ++count;
        }
    return count;
}

juce::String onOff(bool on)
{
    return on ? "on" : "off";
}
} // namespace

// Sums the absolute red, green and blue differences over every pixel of expected, ignoring alpha,
// and divides by three times the pixel count. The area at at must lie wholly inside shot, as no
// coordinate is clipped. Example: one pixel off by 30 in red alone, in a 2 x 2 picture, gives 30 /
// 12 = 2.5.
double PanelCheck::meanDifference(const juce::Image& shot, juce::Point<int> at, const juce::Image& expected)
{
    const juce::Image::BitmapData a(shot, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(expected, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto p = a.getPixelColour(at.x + x, at.y + y), q = b.getPixelColour(x, y);
            sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen())
                 + std::abs(p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * expected.getWidth() * expected.getHeight());
}

// Stops at the first bad item, with the earlier ones already stored; a repeated name overwrites
// its earlier value.
bool PanelCheck::parse(const juce::StringArray& assignments, Expectations& expectations, juce::String& error)
{
    for (const auto& item : assignments)
    {
        const auto name = item.upToFirstOccurrenceOf("=", false, false);
        const auto value = item.fromFirstOccurrenceOf("=", false, false).trim();
        // Only digits, points and signs pass, so "bp=on" or "m24=1e2" is rejected here instead of
        // being read as zero.
        if (! item.containsChar('=') || value.isEmpty() || ! value.containsOnly("0123456789.-+"))
        {
            error = "expected NAME=NUMBER, got: " + item;
            return false;
        }
        // bp is read as a float that switches at 0.5, and monoInput as an integer, so "bp=0.7" is
        // on while "monoInput=0.7" is off.
        if (name == "bp")
            expectations.bypass = value.getFloatValue() >= 0.5f;
        else if (name == "monoInput")
            expectations.mono = value.getIntValue() != 0;
        else if (name == "m24" || name == "m12" || name == "dry" || name == "p12" || name == "p24")
            expectations.levels[name] = value.getFloatValue();
        else
        {
            // An empty name, as in "=5", also ends here.
            error = "the panel shows no " + name;
            return false;
        }
    }
    return true;
}

juce::StringArray PanelCheck::check(const juce::Image& screenshot, const Expectations& expectations,
                                    juce::String& error)
{
    // 0.001953125 is 1/512, the factor from the 512 design grid to this width, the same one locate
    // derives from the background.
    const int w = expectations.width;
    const float scale = (float) w * 0.001953125f;
    const auto shot = screenshot.convertedToFormat(juce::Image::ARGB);
    // The editor is square, so both sides of the screenshot must hold w.
    if (shot.getWidth() < w || shot.getHeight() < w)
    {
        error = "the screenshot is smaller than the editor";
        return {};
    }

    const auto background =
        picture(Afx::Gfx::imgBackgroundPng, BinaryData::background_pngSize).rescaled(w, w, juce::Graphics::highResamplingQuality);
    double locateDifference = 0.0;
    const auto origin = locate(shot, background, locateDifference);
    juce::StringArray lines;
    // The editor line always comes first, even when the check fails; checkPresetBox reads the
    // origin back from it.
    lines.add("editor " + juce::String(origin.x) + " " + juce::String(origin.y) + " difference "
              + juce::String(locateDifference, 3));
    // A real match differs by rounding at most; anything else is not the panel.
    if (locateDifference > 4.0)
    {
        error = "no editor " + juce::String(w) + " wide in the screenshot (best difference "
              + juce::String(locateDifference, 1) + ")";
        return lines;
    }

    const auto strip = picture(Afx::Gfx::imgKnobsPng, BinaryData::knobs_pngSize);
    for (const auto& place : knobPlaces)
    {
        const auto bounds = designBounds(scale, place.x, place.y, knobWidth, knobHeight);
        const auto square = bounds.withHeight(bounds.getWidth());
        // The value box overlaps the square's last rows.
        const int rows = juce::jmin(square.getHeight(), bounds.getHeight() - designValue(scale, valueBoxHeight));
        const auto at = origin + square.getPosition();

        int bestFrame = -1;
        double bestDifference = 1.0e9;
        // All 101 frames are drawn and compared; the lowest difference wins, and an earlier frame
        // keeps a tie.
        for (int frame = 0; frame < stripFrames; ++frame)
        {
            const double d = PanelCheck::meanDifference(shot, at, knobPicture(background, square, rows, strip, frame));
            if (d < bestDifference)
            {
                bestDifference = d;
                bestFrame = frame;
            }
        }

        auto line = "knob " + juce::String(place.id) + " frame " + juce::String(bestFrame) + " difference "
                  + juce::String(bestDifference, 3);
        // Knobs without an expected level are reported but never fail.
        if (const auto level = expectations.levels.find(place.id); level != expectations.levels.end())
        {
            const int expected = frameFor(level->second);
            line << " expected " << expected;
            // The right frame is not enough on its own: a difference over 1.0 means the area looks
            // like no frame at all.
            if (bestFrame != expected || bestDifference > 1.0)
                line = "FAIL " + line;
        }
        lines.add(line);
    }

    for (const auto& place : togglePlaces)
    {
        // 84 x 20 is the toggles' design size.
        const auto bounds = designBounds(scale, place.x, place.y, 84, 20);
        // The toggle look's picture size for the button's width.
        const float s = (float) bounds.getWidth() / 84.0f;
        // Truncates instead of rounding, unlike designValue; at width 512, s is 1 and the pictures
        // stay 84 x 20.
        const int targetWidth = (int) (84.0f * s), targetHeight = (int) (s * 20.0f);
        const auto at = origin + bounds.getPosition();
        const auto off = picture(place.offData, place.offSize).rescaled(targetWidth, targetHeight, juce::Graphics::highResamplingQuality);
        const auto on = picture(place.onData, place.onSize).rescaled(targetWidth, targetHeight, juce::Graphics::highResamplingQuality);
        const double offDifference = PanelCheck::meanDifference(shot, at, off);
        const double onDifference = PanelCheck::meanDifference(shot, at, on);
        // Equal differences read as off.
        const bool shownOn = onDifference < offDifference;

        auto line = "toggle " + juce::String(place.name) + " " + onOff(shownOn) + " difference "
                  + juce::String(juce::jmin(onDifference, offDifference), 3);
        const auto& expected = juce::String(place.name) == "bp" ? expectations.bypass : expectations.mono;
        if (expected.has_value())
        {
            line << " expected " << onOff(*expected);
            // Fails on the wrong state, or when neither picture matches within 1.0.
            if (shownOn != *expected || juce::jmin(onDifference, offDifference) > 1.0)
                line = "FAIL " + line;
        }
        lines.add(line);
    }

    // The mark's box is the design square 146, 8, 20 x 20, moved by the editor's origin.
    const int orange = markPixels(shot, designBounds(scale, 146, 8, 20, 20) + origin);
    // Three pixels of the colour count as shown, so one or two stray pixels read as empty.
    const bool markShown = orange >= 3;
    auto line = "mark " + juce::String(markShown ? "shown" : "empty") + " pixels " + juce::String(orange);
    if (expectations.mark.has_value())
    {
        line << " expected " << (*expectations.mark ? "shown" : "empty");
        if (markShown != *expectations.mark)
            line = "FAIL " + line;
    }
    lines.add(line);
    return lines;
}
