/*
 * Decodes the embedded PNG pictures straight from their bytes, reads any pixel as one
 * premultiplied ARGB word whatever the image format, and checks images pixel by pixel, with an
 * optional per-channel tolerance and a report of the first mismatch. It also finds the painted
 * extent of an image and paints into software images. A recording path runs paint code against a
 * RecordingContext, so tests can compare glyphs, fonts, positions and fills instead of pixels.
 * Every helper is independent and keeps no state between calls.
 */
#pragma once

// Helpers of the look-and-feel tests: the embedded pictures decoded on their
// own (not through the looks or the image cache), exact pixel comparisons and
// drawing into software images.

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Afx.h"
#include "RecordingContext.h"

namespace looktest
{
inline juce::Image decodePng(const char* data, int size)
{
    // The stream reads the bytes in place without copying them, which holds because decoding
    // finishes before the function returns.
    juce::MemoryInputStream in(data, static_cast<size_t>(size), false);
    return juce::PNGImageFormat().decodeImage(in);
}

// Each call decodes afresh and returns a new image, so a test may change its picture without
// touching the others.
inline juce::Image bypassOffPicture() { return decodePng(Afx::Gfx::imgBypassOffPng, BinaryData::bypass_off_pngSize); }
inline juce::Image bypassOnPicture() { return decodePng(Afx::Gfx::imgBypassOnPng, BinaryData::bypass_on_pngSize); }
inline juce::Image monoOffPicture() { return decodePng(Afx::Gfx::imgMonoOffPng, BinaryData::mono_off_pngSize); }
inline juce::Image monoOnPicture() { return decodePng(Afx::Gfx::imgMonoOnPng, BinaryData::mono_on_pngSize); }
inline juce::Image knobStripPicture() { return decodePng(Afx::Gfx::imgKnobsPng, BinaryData::knobs_pngSize); }

// The premultiplied pixel, whatever the image's format.
inline juce::uint32 argbAt(const juce::Image& image, int x, int y)
{
    // A one-by-one BitmapData at (x, y) makes getPixelPointer(0, 0) that very pixel.
    const juce::Image::BitmapData data(image, x, y, 1, 1);
    switch (image.getFormat())
    {
    case juce::Image::ARGB:
        return reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(0, 0))->getNativeARGB();
    case juce::Image::RGB:
        return reinterpret_cast<const juce::PixelRGB*>(data.getPixelPointer(0, 0))->getNativeARGB();
    case juce::Image::SingleChannel:
        // An alpha-only pixel spreads its alpha into every channel, so alpha 0x80 reads as
        // 0x80808080.
        return reinterpret_cast<const juce::PixelAlpha*>(data.getPixelPointer(0, 0))->getNativeARGB();
    case juce::Image::UnknownFormat:
    default:
        // An image of unknown format yields 0 for every pixel.
        return 0;
    }
}

// A frame copied row by row out of a film strip, owning its pixels.
inline juce::Image copyOfRows(const juce::Image& picture, int firstRow, int rows)
{
    // Converting to ARGB first lets the loop copy PixelARGB values from a picture of any format.
    // Callers must keep firstRow + rows within the picture's height.
    const auto source = picture.convertedToFormat(juce::Image::ARGB);
    // The cleared copy has its own pixels, so it does not share the strip's image data.
    juce::Image copy(juce::Image::ARGB, source.getWidth(), rows, true);
    const juce::Image::BitmapData from(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to(copy, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            *reinterpret_cast<juce::PixelARGB*>(to.getPixelPointer(x, y))
                = *reinterpret_cast<const juce::PixelARGB*>(from.getPixelPointer(x, firstRow + y));
    return copy;
}

inline int channelDifference(juce::uint32 a, juce::uint32 b)
{
    // Takes the largest absolute difference over the four 8-bit channels. For example, 0xff102030
    // against 0xff122a30 differs by 0, 0x0a, 2 and 0 per channel, giving 10.
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return most;
}

// Pixel (x, y) of `image` equals pixel (x, y) of `expected` over all of
// `expected`, or over `area` of both; each channel may differ by `tolerance`.
inline testing::AssertionResult samePixels(const juce::Image& image, const juce::Image& expected,
                                           juce::Rectangle<int> area = {}, int tolerance = 0)
{
    // With no area, the whole images are compared and their sizes must match. With an area, sizes
    // are not checked, so the area must lie inside both images.
    if (area.isEmpty())
    {
        if (image.getBounds() != expected.getBounds())
            return testing::AssertionFailure()
                   << "size " << image.getWidth() << "x" << image.getHeight() << ", expected " << expected.getWidth()
                   << "x" << expected.getHeight();
        area = expected.getBounds();
    }
    // The post-increment counts every differing pixel but writes the description only for the
    // first one.
    int differing = 0;
    juce::String first;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDifference(argbAt(image, x, y), argbAt(expected, x, y)) > tolerance && differing++ == 0)
                first << "(" << x << ", " << y << "): " << juce::String::toHexString(static_cast<int>(argbAt(image, x, y)))
                      << ", expected " << juce::String::toHexString(static_cast<int>(argbAt(expected, x, y)));
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ, first at " << first;
}

// Every pixel of `area` is `argb`.
inline testing::AssertionResult allPixels(const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    // The area is clipped to the image, so any part outside it goes unchecked.
    area = area.getIntersection(image.getBounds());
    int differing = 0;
    juce::String first;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (argbAt(image, x, y) != argb && differing++ == 0)
                first << "(" << x << ", " << y << "): " << juce::String::toHexString(static_cast<int>(argbAt(image, x, y)));
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels are not " << juce::String::toHexString(static_cast<int>(argb))
                                       << ", first at " << first;
}

// The smallest rectangle holding every pixel that is not `background`.
inline juce::Rectangle<int> paintedBounds(const juce::Image& image, juce::uint32 background)
{
    // The first differing pixel starts the rectangle and each later one widens it by union. An
    // image that is all background gives an empty rectangle.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (argbAt(image, x, y) != background)
                bounds = bounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                          : bounds.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    return bounds;
}

// An image of one colour, drawn into by the software renderer.
inline juce::Image draw(int width, int height, juce::uint32 background, const std::function<void(juce::Graphics&)>& paint)
{
    // A software image keeps its pixels in memory, so they read back exactly as the renderer wrote
    // them.
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // The uint32 is taken as ARGB, so 0xff000000 clears to opaque black.
    image.clear(image.getBounds(), juce::Colour(background));
    juce::Graphics g(image);
    paint(g);
    return image;
}

inline RecordingContext record(const std::function<void(juce::Graphics&)>& paint,
                               juce::Rectangle<int> area = { 0, 0, 1000, 1000 })
{
    // Paint calls are recorded as drawn items rather than pixels. The area defaults to 1000 by
    // 1000 at the origin.
    RecordingContext context(area);
    juce::Graphics g(context);
    paint(g);
    return context;
}

// Glyph for glyph: the same glyphs, fonts, positions and fills.
inline testing::AssertionResult sameGlyphs(const RecordingContext& actual, const RecordingContext& expected)
{
    // Only glyph items are compared, in drawing order, and items of any other kind are ignored.
    const auto a = actual.ofKind(Drawn::Kind::glyph);
    const auto e = expected.ofKind(Drawn::Kind::glyph);
    // An expected drawing with no glyphs fails, so a comparison of two empty drawings cannot pass.
    if (e.empty())
        return testing::AssertionFailure() << "the expected drawing has no glyphs";
    if (a.size() != e.size())
        return testing::AssertionFailure() << a.size() << " glyphs, expected " << e.size();
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Fonts, transforms and fills must match exactly. The failure message shows only the
        // glyph, its translation and the font height.
        if (a[i].glyph != e[i].glyph || a[i].font != e[i].font || a[i].transform != e[i].transform
            || a[i].fill != e[i].fill)
            return testing::AssertionFailure()
                   << "glyph " << i << ": " << a[i].glyph << " at " << a[i].transform.getTranslationX() << ", "
                   << a[i].transform.getTranslationY() << " in " << a[i].font.getHeight() << " high, expected "
                   << e[i].glyph << " at " << e[i].transform.getTranslationX() << ", "
                   << e[i].transform.getTranslationY() << " in " << e[i].font.getHeight() << " high";
    }
    return testing::AssertionSuccess();
}

// The outline that a stroke of the given points and thickness fills (mitred
// joints, butt ends, no transform).
inline juce::Path strokedPolyline(std::initializer_list<juce::Point<float>> points, float thickness)
{
    juce::Path line;
    bool first = true;
    for (const auto& p : points)
    {
        // The first point starts the sub-path and each later point adds a line to it. The path
        // stays open, so both of its ends get butt caps.
        if (first)
            line.startNewSubPath(p);
        else
            line.lineTo(p);
        first = false;
    }
    juce::Path outline;
    // The stroke uses no transform and the default accuracy of createStrokedPath.
    juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath(outline, line);
    return outline;
}
} // namespace looktest
