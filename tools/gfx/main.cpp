/*
    vornide-gfx: draws every picture of the VORNIDE editor and writes them as PNG.

    Usage:
        vornide-gfx <output folder> [--preview <file.png>]

    --preview also writes a mock-up of the whole editor at 1024 x 1024 (the
    pictures placed at their design positions, with sample texts), to check
    the look; it is not one of the resources.

    Writes into the folder (created if missing):
        background.png           512 x 512    RGB   panel with printed names
        knobs.png                120 x 12120  RGBA  101 knob frames, minimum at the top
        bypass_off.png/_on.png   84 x 20      RGB   bypass toggle
        mono_off.png/_on.png     84 x 20      RGB   mono-input toggle
        random_off.png/_on.png   32 x 32      RGBA  random button (dice)
        preset_save_off.png/_on.png 30 x 32   RGB   preset-save button (floppy disk)

    Everything is drawn with JUCE's software renderer; the only texture noise
    comes from a fixed-seed juce::Random, so a run gives the same bytes every
    time. Text uses DejaVu Sans (Debian package fonts-dejavu-core), loaded
    straight from its font files so no font matching is involved.

    The positions printed on the background follow the editor's 512 x 512
    design grid (see editor/ for the control bounds).
*/

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>

using namespace juce;

namespace
{
// Draws every picture of the editor with JUCE's software renderer and saves each as a PNG in the
// folder named on the command line. The palette and knob geometry constants are shared by the
// background and the knob frames, so wells, scales and value windows line up with strip frames
// placed at the same top-left corners. main creates the folder, loads both typefaces, and draws
// and saves the ten pictures. Only after that does it build the optional preview, which loads
// those saved PNGs back from the folder. savePng rejects a picture whose alpha channel does not
// match the format that file must have.
constexpr float pi = MathConstants<float>::pi;

//==============================================================================
// Palette
const Colour panelTop     { 0xff34383d };
const Colour panelBottom  { 0xff1d1f23 };
// This colour is also the fill of the opaque save-button picture that sits in the preset slot, so
// the two must stay equal.
const Colour slotInterior { 0xff0e1012 };  // preset and filter slots, flat
const Colour printWhite   { 0xffe4e7ea };
const Colour printGrey    { 0xff8d969d };
const Colour accent       { 0xffff8a1e };
const Colour accentHot    { 0xffffc070 };

// Knob geometry inside its 120 x 120 frame
constexpr float knobC       = 60.0f;
// The track stroke reaches arcRadius plus half of arcWidth + 1.6, about 51.3. That is just inside
// where the background's major ticks start at 51.8 and its minor ticks at 52.6, so the printed
// scale sits just outside the knob's arc.
constexpr float arcRadius   = 48.5f;
constexpr float arcWidth    = 4.0f;
constexpr float skirtRadius = 40.0f;
constexpr float capRadius   = 30.5f;
constexpr float wellRadius  = 56.0f;

// JUCE's default rotary arc, clockwise from 12 o'clock
constexpr float arcStart = 1.2f * pi;
constexpr float arcEnd   = 2.8f * pi;

//==============================================================================
struct Fonts
{
    Typeface::Ptr bold, regular;
};

// Reads the whole font file into memory and builds the typeface from those bytes. A missing,
// unreadable or empty file prints a message and returns a null pointer, which main turns into exit
// code 1.
Typeface::Ptr loadTypeface (const String& path)
{
    MemoryBlock data;

    if (! File (path).loadFileAsData (data) || data.getSize() == 0)
    {
        std::fprintf (stderr, "vornide-gfx: cannot read font %s (install fonts-dejavu-core)\n",
                      path.toRawUTF8());
        return {};
    }

    return Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// hScale narrows or widens the glyphs, and kerning adds spacing as a share of the font height; the
// defaults leave the font as loaded.
Font makeFont (Typeface::Ptr tf, float height, float hScale = 1.0f, float kerning = 0.0f)
{
    Font f (tf);
    f.setHeight (height);
    f.setHorizontalScale (hScale);
    f.setExtraKerningFactor (kerning);
    return f;
}

// The outline of a line of text, with its baseline at y = 0.
Path textPath (const Font& font, const String& text)
{
    GlyphArrangement ga;
    ga.addLineOfText (font, text, 0.0f, 0.0f);
    Path p;
    ga.createPath (p);
    return p;
}

enum class Align { left, centre, right };

// Places text so that its ink is vertically centred on cy and horizontally
// aligned on x according to align.
Path placedText (const Font& font, const String& text, float x, float cy, Align align)
{
    // Works from the bounds of the ink, not from the font's ascent and descent, so the visible
    // letters centre on cy whatever their height. Example: ink from x 2 to 40, centred on x = 50,
    // moves by 50 - 21 = 29.
    auto p = textPath (font, text);
    auto b = p.getBounds();
    float dx = align == Align::left   ? x - b.getX()
             : align == Align::right  ? x - b.getRight()
                                      : x - b.getCentreX();
    p.applyTransform (AffineTransform::translation (dx, cy - b.getCentreY()));
    return p;
}

// Screen-printed text: a faint dark edge below, then the ink.
void printText (Graphics& g, const Path& p, Colour ink, float shadowAlpha = 0.7f)
{
    // The shadow is the same path one pixel lower, drawn first so that the ink covers all of it
    // but its lower edge.
    g.setColour (Colours::black.withAlpha (shadowAlpha));
    g.fillPath (p, AffineTransform::translation (0.0f, 1.0f));
    g.setColour (ink);
    g.fillPath (p);
}

// Point on a circle, angle clockwise from 12 o'clock.
Point<float> polar (float cx, float cy, float r, float angle)
{
    // x uses sine and y subtracts cosine because screen y grows downwards: angle 0 gives (cx, cy -
    // r) at the top, and pi / 2 gives (cx + r, cy) on the right.
    return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
}

Path arcPath (float cx, float cy, float r, float from, float to)
{
    Path p;
    // The last argument starts a new subpath, so the path holds only the arc, with no line leading
    // to it from the origin.
    p.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    return p;
}

Image newImage (int w, int h)
{
    // The image is ARGB and cleared to transparent, so anything left undrawn stays transparent;
    // the software image type keeps all drawing on JUCE's software renderer.
    return Image (Image::ARGB, w, h, true, SoftwareImageType());
}

// Copies an opaque drawing into a three-channel image so that the PNG writer
// stores it without an alpha channel.
Image toRGB (const Image& src)
{
    // Each pixel is read back and written with alpha forced to 1, so the RGB copy holds the
    // colours as drawn.
    Image dst (Image::RGB, src.getWidth(), src.getHeight(), false, SoftwareImageType());
    const Image::BitmapData in (src, Image::BitmapData::readOnly);
    Image::BitmapData out (dst, Image::BitmapData::writeOnly);

    for (int y = 0; y < src.getHeight(); ++y)
        for (int x = 0; x < src.getWidth(); ++x)
            out.setPixelColour (x, y, in.getPixelColour (x, y).withAlpha (1.0f));

    return dst;
}

bool savePng (const Image& img, const File& folder, const String& name, bool wantAlpha)
{
    // Checked first, so a picture drawn in the wrong format fails the run instead of writing a
    // file of the wrong kind.
    if (img.hasAlphaChannel() != wantAlpha)
    {
        std::fprintf (stderr, "vornide-gfx: %s has the wrong pixel format\n", name.toRawUTF8());
        return false;
    }

    auto file = folder.getChildFile (name);
    // JUCE's FileOutputStream writes at the end of an existing file, so the old file is deleted
    // first; otherwise a second run would append a new image after the old one.
    file.deleteFile();
    FileOutputStream out (file);

    if (out.failedToOpen())
        return false;

    PNGImageFormat png;
    const bool ok = png.writeImageToStream (img, out);
    out.flush();
    // The summary line prints for every attempted write; ok carries whether the PNG writer
    // succeeded.
    std::printf ("%-22s %4d x %-5d %s\n", name.toRawUTF8(), img.getWidth(), img.getHeight(),
                 img.hasAlphaChannel() ? "RGBA" : "RGB");
    return ok;
}

//==============================================================================
// Background parts

// Brushed-metal streaks added to the pixels of an opaque image in the given area.
void brushTexture (Image& img, Rectangle<int> area, Random& rnd, float amount)
{
    // Works on the pixels directly through BitmapData, so no Graphics may be drawing into img at
    // the same time; drawBackground closes its first Graphics before calling this.
    Image::BitmapData bd (img, Image::BitmapData::readWrite);
    float rowBias = 0.0f;

    // Each row takes two draws from rnd plus one per pixel, so the area and the order of these
    // calls fix every value that follows.
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // rowBias keeps 0.35 of the previous row's value plus new noise between -0.8 and 0.8, so
        // neighbouring rows differ by small, related steps.
        rowBias = rowBias * 0.35f + (rnd.nextFloat() - 0.5f) * 1.6f;
        float streak = (rnd.nextFloat() - 0.5f) * 4.0f;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // streak keeps 0.94 of itself from pixel to pixel, so it drifts slowly along the row
            // and forms horizontal streaks; it starts again from new noise on each row.
            streak = streak * 0.94f + (rnd.nextFloat() - 0.5f) * 0.9f;
            const float d = (rowBias + streak) * amount;
            auto c = bd.getPixelColour (x, y);
            auto clamp = [] (float v) { return (uint8) jlimit (0, 255, roundToInt (v)); };
            // Blue gets 8% more of the change than red and green; each channel is rounded and
            // clamped to 0 to 255, and the new colour is fully opaque.
            bd.setPixelColour (x, y, Colour (clamp (c.getRed()   + d),
                                             clamp (c.getGreen() + d),
                                             clamp (c.getBlue()  + d * 1.08f)));
        }
    }
}

// slotAngle turns the cross recess, and each corner screw is given its own angle.
void drawScrew (Graphics& g, float cx, float cy, float slotAngle)
{
    const float r = 6.0f;

    // countersink
    g.setGradientFill (ColourGradient (Colour (0xff0b0c0d), cx, cy - r - 1.5f,
                                       Colour (0xff50565c), cx, cy + r + 1.5f, false));
    g.fillEllipse (cx - r - 1.5f, cy - r - 1.5f, 2 * r + 3.0f, 2 * r + 3.0f);

    // head
    ColourGradient head (Colour (0xffc9ced3), cx - 2.5f, cy - 3.0f,
                         Colour (0xff4d5359), cx + r, cy + r, true);
    head.addColour (0.55, Colour (0xff8c9399));
    g.setGradientFill (head);
    g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);
    g.setColour (Colours::black.withAlpha (0.45f));
    g.drawEllipse (cx - r, cy - r, 2 * r, 2 * r, 0.7f);

    // cross recess
    for (int i = 0; i < 2; ++i)
    {
        const float a = slotAngle + (float) i * pi * 0.5f;
        Path slot;
        slot.addRoundedRectangle (-4.6f, -0.95f, 9.2f, 1.9f, 0.6f);
        g.setColour (Colours::white.withAlpha (0.35f));
        // Each arm is filled twice, first a light copy 0.6 px lower and then the dark slot over
        // it, which leaves a lit lower edge.
        g.fillPath (slot, AffineTransform::rotation (a).translated (cx, cy + 0.6f));
        g.setColour (Colour (0xff1a1c1f));
        g.fillPath (slot, AffineTransform::rotation (a).translated (cx, cy));
    }
}

// A recessed slot: a dark lip that is shaded on the top, a lit lower edge, and
// a flat interior (the controls drawn over it rely on the flat colour).
void drawSlot (Graphics& g, Rectangle<float> interior, float lip, float corner)
{
    // outer is the lip ring around the interior; the shadow reaches 1.5 px further and is shifted
    // 0.5 px up.
    auto outer = interior.expanded (lip);

    g.setColour (Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (outer.expanded (1.5f).translated (0.0f, -0.5f), corner + 1.5f);

    g.setGradientFill (ColourGradient (Colour (0xff060708), 0.0f, outer.getY(),
                                       Colour (0xff5d646b), 0.0f, outer.getBottom(), false));
    // The radius grows with each outer layer, corner + lip / 2 for the lip, so the rounded
    // outlines stay close to concentric.
    g.fillRoundedRectangle (outer, corner + lip * 0.5f);

    g.setColour (slotInterior);
    g.fillRoundedRectangle (interior, corner);
}

// Recessed round well under a knob, with the scale printed at its edge.
void drawKnobWell (Graphics& g, float x, float y)
{
    // x, y is the knob's top-left corner, so the well centre lies 60 px in, on the same knobC as
    // the strip frame drawn there.
    const float cx = x + knobC, cy = y + knobC;
    const float r = wellRadius;

    // soft lit rim below, shadowed rim above
    g.setGradientFill (ColourGradient (Colour (0xff08090a), cx, cy - r,
                                       Colour (0xff656c73), cx, cy + r, false));
    g.fillEllipse (cx - r - 1.5f, cy - r - 1.5f, 2 * r + 3.0f, 2 * r + 3.0f);

    ColourGradient floor (Colour (0xff1d2024), cx, cy + 8.0f,
                          Colour (0xff0f1113), cx, cy - r, true);
    g.setGradientFill (floor);
    g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);

    // inner shadow cast by the upper rim
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.55f), cx, cy - r,
                                       Colours::transparentBlack, cx, cy - r + 14.0f, false));
    g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);

    // scale: 11 ticks, longer at the ends and the centre
    for (int i = 0; i <= 10; ++i)
    {
        // i / 10 spreads the 11 ticks over the knob's sweep; i = 5 lands on 2 pi, straight up, so
        // the majors mark the minimum, the centre and the maximum.
        const float a = arcStart + (arcEnd - arcStart) * (float) i / 10.0f;
        const bool major = (i == 0 || i == 5 || i == 10);
        const auto p0 = polar (cx, cy, major ? 51.8f : 52.6f, a);
        const auto p1 = polar (cx, cy, 55.0f, a);
        g.setColour (major ? printWhite.withAlpha (0.85f) : printGrey.withAlpha (0.8f));
        g.drawLine ({ p0, p1 }, major ? 1.6f : 1.1f);
    }
}

// Small dark window behind a knob's value text.
void drawValueWindow (Graphics& g, float knobX, float knobY)
{
    // The box starts 118 px below the knob's top, just inside the bottom of its 120 px frame. It
    // covers the area where the preview centres the value text, x + 30, y + 117, 60 x 20.
    Rectangle<float> box (knobX + 31.0f, knobY + 118.0f, 58.0f, 18.0f);
    g.setColour (Colour (0xff6a7178).withAlpha (0.55f));
    g.fillRoundedRectangle (box.expanded (1.0f).translated (0.0f, 0.6f), 4.0f);
    g.setColour (Colour (0xff050607));
    g.fillRoundedRectangle (box.expanded (1.0f).translated (0.0f, -0.4f), 4.0f);
    g.setGradientFill (ColourGradient (Colour (0xff0a0b0c), 0.0f, box.getY(),
                                       Colour (0xff15171a), 0.0f, box.getBottom(), false));
    g.fillRoundedRectangle (box, 3.5f);
}

// Bezel around an opaque 84 x 20 toggle picture.
void drawToggleSeat (Graphics& g, float x, float y)
{
    // x, y is where the 84 x 20 toggle picture will be placed. The layers reach up to 2.5 px
    // around it, and the opaque picture covers their middle, so only the rings outside it show.
    Rectangle<float> r (x, y, 84.0f, 20.0f);
    g.setColour (Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (r.expanded (2.5f).translated (0.0f, -0.5f), 4.0f);
    g.setColour (Colour (0xff5c636a).withAlpha (0.6f));
    g.fillRoundedRectangle (r.expanded (2.0f).translated (0.0f, 1.0f), 3.5f);
    g.setColour (Colour (0xff060708));
    g.fillRoundedRectangle (r.expanded (1.5f), 3.0f);
}

Image drawBackground (const Fonts& fonts)
{
    auto img = newImage (512, 512);
    // rnd feeds only brushTexture, so the background gives the same bytes on every run as long as
    // that call's area and order stay the same.
    Random rnd (0x766f726eLL);

    {
        // This Graphics lives in its own block and is destroyed before brushTexture writes pixels
        // directly.
        Graphics g (img);
        g.setGradientFill (ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, 512.0f, false));
        g.fillAll();
    }

    brushTexture (img, img.getBounds(), rnd, 1.5f);

    Graphics g (img);

    // broad light from the top left and darker corners
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.07f), 150.0f, 40.0f,
                                       Colours::transparentWhite, 150.0f, 420.0f, true));
    g.fillAll();
    // Radial from transparent at the centre to 35% black at (0, 0); every corner lies at the same
    // distance from the centre, so all four darken alike.
    g.setGradientFill (ColourGradient (Colours::transparentBlack, 256.0f, 256.0f,
                                       Colours::black.withAlpha (0.35f), 0.0f, 0.0f, true));
    g.fillAll();

    // panel edges
    g.setColour (Colour (0xff6e757c));
    g.fillRect (0, 0, 512, 1);
    g.fillRect (0, 0, 1, 512);
    g.setColour (Colour (0xff4a5056));
    g.fillRect (1, 1, 510, 1);
    g.fillRect (1, 1, 1, 510);
    g.setColour (Colour (0xff060708));
    g.fillRect (0, 511, 512, 1);
    g.fillRect (511, 0, 1, 512);
    g.setColour (Colour (0xff101214));
    g.fillRect (1, 510, 510, 1);
    g.fillRect (510, 1, 1, 510);

    drawScrew (g, 14.0f, 14.0f, 0.35f);
    drawScrew (g, 498.0f, 14.0f, 1.10f);
    drawScrew (g, 14.0f, 498.0f, -0.52f);
    drawScrew (g, 498.0f, 498.0f, 0.08f);

    // ---- header band with the name, closed by an engraved groove
    {
        g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.20f), 0.0f, 2.0f,
                                           Colours::black.withAlpha (0.05f), 0.0f, 72.0f, false));
        g.fillRect (2, 2, 508, 71);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.fillRect (2, 73, 508, 1);
        g.setColour (Colours::white.withAlpha (0.10f));
        g.fillRect (2, 74, 508, 1);

        // the name, sized to fit between the corner screw and the preset slot
        auto nameFont = makeFont (fonts.bold, 36.0f, 0.80f, 0.03f);
        auto name = textPath (nameFont, "VORNIDE");
        const float maxWidth = 114.0f;
        // The name is measured at 36 px first, and if it is wider than 114 px its height shrinks
        // by 114 / width. Example: a 140 px wide name gets a height of 36 x 114 / 140, about 29.3
        // px.
        nameFont.setHeight (36.0f * jmin (1.0f, maxWidth / name.getBounds().getWidth()));
        name = placedText (nameFont, "VORNIDE", 29.0f, 34.0f, Align::left);

        auto nb = name.getBounds();
        g.setColour (Colours::black.withAlpha (0.8f));
        g.fillPath (name, AffineTransform::translation (0.0f, 1.5f));
        g.setGradientFill (ColourGradient (Colour (0xfff6f7f8), 0.0f, nb.getY(),
                                           Colour (0xffa3aab1), 0.0f, nb.getBottom(), false));
        g.fillPath (name);

        // accent bar and the line under the name
        g.setColour (accent);
        g.fillRect (Rectangle<float> (nb.getX(), nb.getBottom() + 6.0f, 14.0f, 2.5f));

        auto tag = textPath (makeFont (fonts.bold, 8.5f, 1.0f, 0.10f), "OCTAVE GENERATOR");
        // The tagline ends at the name's right edge and gets the name's width less 18, which keeps
        // it clear of the 14 px accent bar plus a 4 px gap; it is squeezed only when wider than
        // that.
        const float tagWidth = nb.getRight() - nb.getX() - 18.0f;
        auto tagFont = makeFont (fonts.bold, 8.5f, 1.0f, 0.10f);
        tagFont.setHorizontalScale (jmin (1.0f, tagWidth / tag.getBounds().getWidth()));
        printText (g, placedText (tagFont, "OCTAVE GENERATOR", nb.getRight(), nb.getBottom() + 7.3f, Align::right),
                   printGrey);
    }

    // ---- emblem at the top right: a tone and its octaves in a small window
    {
        Rectangle<float> win (394.0f, 20.0f, 90.0f, 24.0f);
        drawSlot (g, win, 1.5f, 3.0f);

        g.saveState();
        // The clip keeps the grid and the waves 1 px inside the window, and the saveState and
        // restoreState pair limits it to the emblem.
        g.reduceClipRegion (win.reduced (1.0f).toNearestInt());

        for (float gx = win.getX() + 9.0f; gx < win.getRight(); gx += 12.0f)
        {
            g.setColour (Colours::white.withAlpha (0.05f));
            g.fillRect (Rectangle<float> (gx, win.getY(), 1.0f, win.getHeight()));
        }
        g.setColour (Colours::white.withAlpha (0.07f));
        g.fillRect (Rectangle<float> (win.getX(), win.getCentreY(), win.getWidth(), 1.0f));

        auto wave = [&] (float cycles, float amp, float phase)
        {
            Path p;
            for (int i = 0; i <= 180; ++i)
            {
                const float u = (float) i / 180.0f;
                // 181 points span the window less 3 px on each side; u runs from 0 to 1, so cycles
                // is the number of periods across that width.
                const float x = win.getX() + 3.0f + u * (win.getWidth() - 6.0f);
                const float y = win.getCentreY() + 0.5f - amp * std::sin (2.0f * pi * cycles * u + phase);
                if (i == 0) p.startNewSubPath (x, y); else p.lineTo (x, y);
            }
            return p;
        };

        // high has twice the cycles of low over the same width; it is stroked wide and faint
        // first, then thin at full accent, which gives it a glow.
        const auto low = wave (1.5f, 7.5f, 0.0f), high = wave (3.0f, 5.0f, 0.0f);
        g.setColour (printGrey.withAlpha (0.8f));
        g.strokePath (low, PathStrokeType (1.3f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (accent.withAlpha (0.25f));
        g.strokePath (high, PathStrokeType (3.5f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (accent);
        g.strokePath (high, PathStrokeType (1.4f, PathStrokeType::curved, PathStrokeType::rounded));
        g.restoreState();
    }

    // ---- preset slot: save button (158, 16, 30, 32) and preset box (188, 16, 180, 32)
    drawSlot (g, { 156.0f, 14.0f, 214.0f, 36.0f }, 2.0f, 4.0f);
    g.setColour (Colour (0xff2a2e33));
    // A 1 px line at x 189 marks the seam between the save button and the preset box.
    g.fillRect (Rectangle<float> (189.0f, 20.0f, 1.0f, 24.0f));

    // ---- toggles
    drawToggleSeat (g, 32.0f, 80.0f);
    drawToggleSeat (g, 396.0f, 80.0f);

    // ---- knobs: wells, value windows and printed names
    struct KnobSpot { float x, y; const char* label; Align align; };
    const KnobSpot knobs[] = {
        { 116.0f,  96.0f, "\xe2\x88\x92" "2", Align::right },  // -2
        { 276.0f,  96.0f, "+2",               Align::left  },
        {  68.0f, 248.0f, "\xe2\x88\x92" "1", Align::right },  // -1
        { 324.0f, 248.0f, "+1",               Align::left  },
        { 196.0f, 340.0f, "DRY",              Align::centre },
    };

    const auto labelFont = makeFont (fonts.bold, 26.0f, 1.0f, 0.02f);

    for (auto& k : knobs)
    {
        drawKnobWell (g, k.x, k.y);
        drawValueWindow (g, k.x, k.y);

        const float cy = k.y + knobC;
        Path label;

        // Right-aligned labels end 4 px left of the knob's 120 px frame, left-aligned ones start 4
        // px right of it, and DRY is centred 14 px above the frame. The side labels go through
        // CharPointer_UTF8 because some of them hold multi-byte UTF-8.
        if (k.align == Align::right)
            label = placedText (labelFont, CharPointer_UTF8 (k.label), k.x - 4.0f, cy, Align::right);
        else if (k.align == Align::left)
            label = placedText (labelFont, CharPointer_UTF8 (k.label), k.x + 124.0f, cy, Align::left);
        else
            label = placedText (makeFont (fonts.bold, 22.0f, 1.0f, 0.08f), k.label,
                                k.x + knobC, k.y - 14.0f, Align::centre);

        printText (g, label, printWhite);
    }

    // ---- random button (240, 246, 32, 32) in a round seat
    {
        // 256, 262 is the middle of the 32 x 32 random button at 240, 246; the seat's radius of 20
        // is 4 px more than half the button.
        const float cx = 256.0f, cy = 262.0f, r = 20.0f;
        g.setGradientFill (ColourGradient (Colour (0xff08090a), cx, cy - r,
                                           Colour (0xff60676e), cx, cy + r, false));
        g.fillEllipse (cx - r - 1.5f, cy - r - 1.5f, 2 * r + 3, 2 * r + 3);
        g.setGradientFill (ColourGradient (Colour (0xff0c0d0f), cx, cy - r,
                                           Colour (0xff1c1f22), cx, cy + r, false));
        g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);

        auto cap = placedText (makeFont (fonts.bold, 9.5f, 1.0f, 0.16f), "RANDOM", cx, cy + r + 9.0f, Align::centre);
        printText (g, cap, printGrey);
    }

    // ---- filter slots: hpf (96, 448, 92, 32), lpf (352, 448, 92, 32)
    drawSlot (g, { 96.0f, 448.0f, 92.0f, 32.0f }, 2.0f, 4.0f);
    drawSlot (g, { 352.0f, 448.0f, 92.0f, 32.0f }, 2.0f, 4.0f);

    const auto filterFont = makeFont (fonts.bold, 20.0f, 1.0f, 0.06f);
    // HPF ends 8 px before the slot at x 96, and LPF starts 8 px after the slot that ends at 352 +
    // 92 = 444; 464 is the slots' vertical centre, 448 + 16.
    printText (g, placedText (filterFont, "HPF", 88.0f, 464.0f, Align::right), printWhite);
    printText (g, placedText (filterFont, "LPF", 452.0f, 464.0f, Align::left), printWhite);

    return img;
}

//==============================================================================
// Knob film strip

void drawKnobFrame (Graphics& g, float t)
{
    const float cx = knobC, cy = knobC;
    // t runs from 0 to 1 across the sweep: t = 0.25 gives arcStart + 0.4 pi = 1.6 pi, between 9
    // and 10 o'clock.
    const float angle = arcStart + t * (arcEnd - arcStart);

    // arc track
    g.setColour (Colour (0xff050506));
    // The track is stroked twice, dark and wide, then lighter and narrower, which leaves a dark
    // edge on both sides.
    g.strokePath (arcPath (cx, cy, arcRadius, arcStart, arcEnd),
                  PathStrokeType (arcWidth + 1.6f, PathStrokeType::curved, PathStrokeType::rounded));
    g.setColour (Colour (0xff24272b));
    g.strokePath (arcPath (cx, cy, arcRadius, arcStart, arcEnd),
                  PathStrokeType (arcWidth - 0.8f, PathStrokeType::curved, PathStrokeType::rounded));

    // value arc with a glow
    if (t > 0.0f)
    {
        auto valueArc = arcPath (cx, cy, arcRadius, arcStart, angle);
        g.setColour (accent.withAlpha (0.22f));
        // The strokes go from widest and faintest to thinnest and brightest, which builds a glow
        // around the arc.
        g.strokePath (valueArc, PathStrokeType (arcWidth + 5.0f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (accent.withAlpha (0.35f));
        g.strokePath (valueArc, PathStrokeType (arcWidth + 2.2f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (accent);
        g.strokePath (valueArc, PathStrokeType (arcWidth - 0.6f, PathStrokeType::curved, PathStrokeType::rounded));
        g.setColour (accentHot.withAlpha (0.8f));
        g.strokePath (valueArc, PathStrokeType (1.0f, PathStrokeType::curved, PathStrokeType::rounded));
    }

    // shadow under the cap
    {
        // Radial shadow centred 3 px below the knob centre, fading out at skirtRadius + 5.
        ColourGradient sh (Colours::black.withAlpha (0.75f), cx, cy + 3.0f,
                           Colours::transparentBlack, cx + skirtRadius + 5.0f, cy + 3.0f, true);
        sh.addColour (0.78, Colours::black.withAlpha (0.6f));
        g.setGradientFill (sh);
        const float r = skirtRadius + 5.0f;
        g.fillEllipse (cx - r, cy + 3.0f - r, 2 * r, 2 * r);
    }

    // knurled skirt
    {
        const float r = skirtRadius;
        g.setGradientFill (ColourGradient (Colour (0xff3d4247), cx, cy - r,
                                           Colour (0xff141618), cx, cy + r, false));
        g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);

        const int ridges = 48;
        for (int i = 0; i < ridges; ++i)
        {
            // Ridges are placed relative to angle, so the knurl turns with the knob from frame to
            // frame, while lit depends on each ridge's absolute angle, so the lighting stays
            // fixed.
            const float a = angle + 2.0f * pi * (float) i / (float) ridges;
            // light from the upper left: 7/4 pi clockwise from 12 o'clock
            const float lit = 0.5f + 0.5f * std::cos (a - 1.75f * pi);
            // Squaring lit narrows the bright side: a lit of 0.5 moves only 0.25 of the way to the
            // light colour.
            const auto ridgeColour = Colour (0xff1c1f22).interpolatedWith (Colour (0xff8a9198), lit * lit);
            Path ridge;
            ridge.addRoundedRectangle (-1.05f, -r + 0.6f, 2.1f, 8.2f, 0.9f);
            g.setColour (ridgeColour);
            g.fillPath (ridge, AffineTransform::rotation (a).translated (cx, cy));
        }

        g.setColour (Colours::black.withAlpha (0.7f));
        g.drawEllipse (cx - r, cy - r, 2 * r, 2 * r, 0.9f);
    }

    // index notch on the skirt
    {
        Path notch;
        // The notch is built at the top of the skirt and turned by angle, the same angle as the
        // value arc's end.
        notch.addRoundedRectangle (-1.6f, -skirtRadius + 0.5f, 3.2f, 9.0f, 1.2f);
        g.setColour (Colours::white);
        g.fillPath (notch, AffineTransform::rotation (angle).translated (cx, cy));
    }

    // cap
    {
        const float r = capRadius;
        // bevel ring
        g.setGradientFill (ColourGradient (Colour (0xff9aa1a8), cx - r * 0.6f, cy - r,
                                           Colour (0xff0a0b0c), cx + r * 0.5f, cy + r, false));
        g.fillEllipse (cx - r - 1.4f, cy - r - 1.4f, 2 * r + 2.8f, 2 * r + 2.8f);

        // top: dark satin with a soft reflection
        ColourGradient top (Colour (0xff3a3f45), cx - r * 0.45f, cy - r * 0.55f,
                            Colour (0xff121416), cx + r * 0.9f, cy + r * 0.9f, true);
        top.addColour (0.5, Colour (0xff24282c));
        g.setGradientFill (top);
        g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);

        // fine machined rings
        for (float rr = 4.0f; rr < r - 1.0f; rr += 2.2f)
        {
            g.setColour (Colours::white.withAlpha (0.025f));
            g.drawEllipse (cx - rr, cy - rr, 2 * rr, 2 * rr, 0.6f);
        }

        // specular lobe
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.10f), cx - r * 0.35f, cy - r * 0.55f,
                                           Colours::transparentWhite, cx - r * 0.35f, cy + r * 0.1f, true));
        g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);
    }

    // pointer
    {
        // The pointer runs from radius 9 to capRadius - 3.5 = 27 along angle, with its shadow
        // drawn 0.8 px lower.
        const auto p0 = polar (cx, cy, 9.0f, angle);
        const auto p1 = polar (cx, cy, capRadius - 3.5f, angle);
        Path line;
        line.startNewSubPath (p0);
        line.lineTo (p1);
        g.setColour (Colours::black.withAlpha (0.5f));
        g.strokePath (line, PathStrokeType (4.6f, PathStrokeType::curved, PathStrokeType::rounded),
                      AffineTransform::translation (0.0f, 0.8f));
        g.setColour (Colour (0xfff6f6f4));
        g.strokePath (line, PathStrokeType (3.2f, PathStrokeType::curved, PathStrokeType::rounded));
    }
}

Image drawKnobStrip()
{
    // 101 frames of 120 px stacked top to bottom, 12120 px in all. Frame i shows t = i / 100, so
    // frame 0 at the top is the minimum and frame 100 the maximum.
    auto strip = newImage (120, 120 * 101);

    for (int i = 0; i <= 100; ++i)
    {
        // Each frame is drawn into its own cleared 120 x 120 image, so strokes that reach past its
        // edge are cut there instead of spilling into the next frame.
        auto frame = newImage (120, 120);
        {
            Graphics g (frame);
            drawKnobFrame (g, (float) i / 100.0f);
        }
        Graphics g (strip);
        g.drawImageAt (frame, 0, i * 120);
    }

    return strip;
}

//==============================================================================
// Toggles (84 x 20, opaque)

Image drawToggle (const Fonts& fonts, const String& text, bool on, Colour lampColour)
{
    auto img = newImage (84, 20);
    Graphics g (img);

    // plate
    g.fillAll (Colour (0xff060708));
    Rectangle<float> plate (0.5f, 0.5f, 83.0f, 19.0f);
    g.setGradientFill (ColourGradient (Colour (0xff33373c), 0.0f, 0.5f,
                                       Colour (0xff17191c), 0.0f, 19.5f, false));
    g.fillRoundedRectangle (plate, 2.5f);
    g.setColour (Colours::white.withAlpha (0.16f));
    g.fillRect (Rectangle<float> (2.5f, 1.0f, 79.0f, 1.0f));
    g.setColour (Colours::black.withAlpha (0.5f));
    g.fillRect (Rectangle<float> (2.5f, 18.2f, 79.0f, 1.0f));

    // lamp window
    const float lx = 11.0f, ly = 10.0f, lr = 4.6f;

    if (on)
    {
        // light spilling onto the plate
        g.setGradientFill (ColourGradient (lampColour.withAlpha (0.45f), lx, ly,
                                           lampColour.withAlpha (0.0f), lx + 13.0f, ly, true));
        g.fillEllipse (lx - 13.0f, ly - 13.0f, 26.0f, 26.0f);
    }

    g.setColour (Colour (0xff050506));
    g.fillEllipse (lx - lr - 1.5f, ly - lr - 1.5f, 2 * (lr + 1.5f), 2 * (lr + 1.5f));
    g.setColour (Colours::white.withAlpha (0.18f));
    g.drawEllipse (lx - lr - 1.5f, ly - lr - 1.0f, 2 * (lr + 1.5f), 2 * (lr + 1.5f), 0.6f);

    if (on)
    {
        ColourGradient glass (Colours::white, lx - 0.8f, ly - 1.0f,
                              lampColour.darker (0.35f), lx + lr, ly + lr, true);
        glass.addColour (0.3, lampColour.brighter (0.6f));
        glass.addColour (0.65, lampColour);
        g.setGradientFill (glass);
    }
    else
    {
        // When off, the lamp uses the same colour darkened and less saturated, so each toggle
        // keeps its hue while unlit.
        g.setGradientFill (ColourGradient (lampColour.darker (2.2f).withMultipliedSaturation (0.6f), lx - 1.5f, ly - 1.5f,
                                           lampColour.darker (5.0f), lx + lr, ly + lr, true));
    }
    g.fillEllipse (lx - lr, ly - lr, 2 * lr, 2 * lr);

    // glass reflection
    g.setColour (Colours::white.withAlpha (on ? 0.75f : 0.28f));
    g.fillEllipse (lx - 2.6f, ly - 3.3f, 2.4f, 1.6f);

    // text
    auto label = placedText (makeFont (fonts.bold, 12.5f, 1.0f, 0.12f), text, 50.0f, 10.0f, Align::centre);
    g.setColour (Colours::black.withAlpha (0.8f));
    g.fillPath (label, AffineTransform::translation (0.0f, 1.0f));
    g.setColour (on ? Colour (0xfff4f4f2) : Colour (0xff9aa2a9));
    g.fillPath (label);

    // Converted because main saves the toggles without alpha.
    return toRGB (img);
}

//==============================================================================
// Random button (32 x 32, transparent): two dice

void drawDie (Graphics& g, Point<float> centre, float size, float rotation, int face, bool lit)
{
    // The body and pips are built around the origin, and t rotates them and then moves them to
    // centre. The gradients use image coordinates around centre, so the shading does not turn with
    // the die.
    const auto t = AffineTransform::rotation (rotation).translated (centre);
    const float h = size * 0.5f;

    Path body;
    body.addRoundedRectangle (-h, -h, size, size, size * 0.22f);

    // drop shadow
    g.setColour (Colours::black.withAlpha (0.55f));
    g.fillPath (body, t.translated (0.6f, 1.6f));

    if (lit)
    {
        ColourGradient cg (Colour (0xffffe2b0), centre.x - h * 0.6f, centre.y - h * 0.7f,
                           Colour (0xffff7a12), centre.x + h, centre.y + h, false);
        g.setGradientFill (cg);
    }
    else
    {
        ColourGradient cg (Colour (0xfffbf8f0), centre.x - h * 0.6f, centre.y - h * 0.7f,
                           Colour (0xffa9a49a), centre.x + h, centre.y + h, false);
        g.setGradientFill (cg);
    }
    g.fillPath (body, t);

    g.setColour (lit ? Colour (0xff7a3300) : Colour (0xff4d4a45));
    g.strokePath (body, PathStrokeType (0.8f), t);

    // pips
    const float o = size * 0.27f, pr = size * 0.095f;
    std::vector<Point<float>> pips;
    // Only faces 3, 4 and 5 have pip layouts here; any other face gets a single centre pip.
    switch (face)
    {
        case 3:  pips = { { -o, -o }, { 0, 0 }, { o, o } }; break;
        case 5:  pips = { { -o, -o }, { o, -o }, { 0, 0 }, { -o, o }, { o, o } }; break;
        case 4:  pips = { { -o, -o }, { o, -o }, { -o, o }, { o, o } }; break;
        default: pips = { { 0, 0 } }; break;
    }

    g.setColour (lit ? Colour (0xff2a1000) : Colour (0xff16171a));
    for (auto p : pips)
    {
        Path pip;
        pip.addEllipse (p.x - pr, p.y - pr, 2 * pr, 2 * pr);
        g.fillPath (pip, t);
    }
}

Image drawRandomButton (bool on)
{
    auto img = newImage (32, 32);
    Graphics g (img);
    // When on, both dice are drawn 1 px lower and a glow is drawn behind them.
    const float dy = on ? 1.0f : 0.0f;

    if (on)
    {
        g.setGradientFill (ColourGradient (accent.withAlpha (0.55f), 16.0f, 16.5f,
                                           accent.withAlpha (0.0f), 31.0f, 16.5f, true));
        g.fillEllipse (1.0f, 1.5f, 30.0f, 30.0f);
    }

    drawDie (g, { 11.6f, 12.0f + dy }, 13.0f, -0.30f, 3, on);
    drawDie (g, { 19.6f, 19.4f + dy }, 14.0f, 0.16f, 5, on);

    // Returned with alpha because random_*.png is saved as RGBA; everything outside the dice and
    // the glow stays transparent.
    return img;
}

//==============================================================================
// Preset-save button (30 x 32, opaque on the slot colour): floppy disk

Image drawSaveButton (bool on)
{
    auto img = newImage (30, 32);
    Graphics g (img);
    // Filled with slotInterior so that the opaque picture matches the preset slot it sits in.
    g.fillAll (slotInterior);

    const float dy = on ? 0.8f : 0.0f;
    Rectangle<float> disk (6.0f, 7.0f + dy, 18.0f, 18.0f);

    if (on)
    {
        g.setGradientFill (ColourGradient (accent.withAlpha (0.45f), 15.0f, 16.0f + dy,
                                           accent.withAlpha (0.0f), 29.0f, 16.0f + dy, true));
        g.fillEllipse (1.0f, 2.0f + dy, 28.0f, 28.0f);
    }

    // body with a clipped corner
    Path body;
    // The outline cuts the top-right corner by 3.5 px and rounds the other three with 1.5 px
    // curves.
    body.startNewSubPath (disk.getX() + 1.5f, disk.getY());
    body.lineTo (disk.getRight() - 3.5f, disk.getY());
    body.lineTo (disk.getRight(), disk.getY() + 3.5f);
    body.lineTo (disk.getRight(), disk.getBottom() - 1.5f);
    body.quadraticTo (disk.getRight(), disk.getBottom(), disk.getRight() - 1.5f, disk.getBottom());
    body.lineTo (disk.getX() + 1.5f, disk.getBottom());
    body.quadraticTo (disk.getX(), disk.getBottom(), disk.getX(), disk.getBottom() - 1.5f);
    body.lineTo (disk.getX(), disk.getY() + 1.5f);
    body.quadraticTo (disk.getX(), disk.getY(), disk.getX() + 1.5f, disk.getY());
    body.closeSubPath();

    const auto bodyTop = on ? Colour (0xffffb25a) : Colour (0xff9ea6ad);
    const auto bodyBottom = on ? Colour (0xffe86a0c) : Colour (0xff5d656c);
    g.setGradientFill (ColourGradient (bodyTop, 0.0f, disk.getY(), bodyBottom, 0.0f, disk.getBottom(), false));
    g.fillPath (body);

    // metal shutter
    Rectangle<float> shutter (disk.getX() + 4.0f, disk.getY(), 8.5f, 6.0f);
    g.setColour (on ? Colour (0xff3a1a05) : Colour (0xff1e2124));
    g.fillRect (shutter);
    g.setColour (on ? Colour (0xffffd9a0) : Colour (0xffc8ced3));
    g.fillRect (Rectangle<float> (shutter.getX() + 5.5f, shutter.getY() + 1.2f, 1.8f, 3.6f));

    // label
    Rectangle<float> label (disk.getX() + 2.8f, disk.getY() + 9.0f, 12.4f, 8.0f);
    g.setColour (on ? Colour (0xfffff4e6) : Colour (0xffe9ecee));
    g.fillRoundedRectangle (label, 1.0f);
    g.setColour (on ? Colour (0xffd08a40) : Colour (0xff9aa1a8));
    g.fillRect (Rectangle<float> (label.getX() + 2.0f, label.getY() + 2.6f, 8.4f, 0.8f));
    g.fillRect (Rectangle<float> (label.getX() + 2.0f, label.getY() + 4.8f, 8.4f, 0.8f));

    g.setColour (Colours::black.withAlpha (0.6f));
    g.strokePath (body, PathStrokeType (0.8f));

    return toRGB (img);
}

//==============================================================================
// Mock-up of the editor, drawn at twice the size for a closer look.

Image drawPreview (const Fonts& fonts, const File& folder)
{
    // Reads the PNGs that main wrote to folder earlier in the same run, so this must run after
    // they are saved.
    auto load = [&] (const char* name) { return ImageFileFormat::loadFrom (folder.getChildFile (name)); };

    auto img = newImage (1024, 1024);
    Graphics g (img);
    // Scaling by 2 lets every position below use the 512 x 512 design coordinates while filling
    // the 1024 x 1024 image.
    g.addTransform (AffineTransform::scale (2.0f));
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    g.drawImageAt (load ("background.png"), 0, 0);

    const auto strip = load ("knobs.png");
    struct K { int x, y, frame; const char* value; };
    const K knobs[] = { { 116, 96, 0, "0.0" }, { 276, 96, 100, "100.0" }, { 68, 248, 25, "25.0" },
                        { 324, 248, 75, "75.0" }, { 196, 340, 50, "50.0" } };

    const auto valueFont = makeFont (fonts.regular, 15.0f);

    for (auto& k : knobs)
    {
        // Each frame is cut from the strip at y = frame x 120, so frame 25 starts at y = 3000.
        g.drawImageAt (strip.getClippedImage ({ 0, k.frame * 120, 120, 120 }), k.x, k.y);
        g.setColour (Colours::white);
        g.setFont (valueFont);
        g.drawText (k.value, Rectangle<float> ((float) k.x + 30.0f, (float) k.y + 117.0f, 60.0f, 20.0f),
                    Justification::centred, false);
    }

    g.drawImageAt (load ("bypass_off.png"), 32, 80);
    g.drawImageAt (load ("mono_on.png"), 396, 80);
    g.drawImageAt (load ("random_off.png"), 240, 246);
    g.drawImageAt (load ("preset_save_off.png"), 158, 16);

    auto combo = [&] (Rectangle<int> r, const String& text)
    {
        g.setColour (Colours::white);
        g.setFont (makeFont (fonts.regular, 16.0f));
        // The text area leaves 30 px on the right for the arrow, which is drawn from w - 27 to w -
        // 13 around the vertical middle.
        g.drawText (text, r.withTrimmedLeft (1).withTrimmedRight (30).toFloat(), Justification::centred, false);
        const float w = (float) r.getWidth(), h2 = (float) (r.getHeight() / 2);
        Path p;
        p.startNewSubPath ((float) r.getX() + w - 27.0f, (float) r.getY() + h2 - 2.0f);
        p.lineTo ((float) r.getX() + w - 20.0f, (float) r.getY() + h2 + 3.0f);
        p.lineTo ((float) r.getX() + w - 13.0f, (float) r.getY() + h2 - 2.0f);
        g.setColour (Colours::white.withAlpha (0.9f));
        g.strokePath (p, PathStrokeType (3.0f));
    };

    combo ({ 188, 16, 180, 32 }, "Default");
    combo ({ 96, 448, 92, 32 }, "100 HZ");
    combo ({ 352, 448, 92, 32 }, "2560 HZ");

    g.setColour (Colour (0xff526068));
    g.setFont (makeFont (fonts.regular, 15.0f));
    g.drawText ("1.0", Rectangle<float> (394.0f, 52.0f, 74.0f, 20.0f), Justification::centredLeft, false);
    g.setColour (Colour (0xffff9933));
    g.setFont (makeFont (fonts.bold, 16.0f));
    g.drawText ("*", Rectangle<float> (151.0f, 8.0f, 10.0f, 20.0f), Justification::centredLeft, false);

    return img;
}

} // namespace

//==============================================================================
int main (int argc, char* argv[])
{
    // A preview needs exactly the folder, the flag and a file name; any argument count other than
    // 2 without it prints usage and returns 2.
    const bool withPreview = argc == 4 && String (argv[2]) == "--preview";

    if (argc != 2 && ! withPreview)
    {
        std::fprintf (stderr, "usage: vornide-gfx <output folder> [--preview <file.png>]\n");
        return 2;
    }

    // The folder is resolved against the current working directory.
    const File folder = File::getCurrentWorkingDirectory().getChildFile (String (CharPointer_UTF8 (argv[1])));

    // An existing folder is accepted, and only a failure to create one stops the run.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "vornide-gfx: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    Fonts fonts;
    fonts.bold = loadTypeface ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    fonts.regular = loadTypeface ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

    // loadTypeface has already printed which font failed, so only the exit code is left to set.
    if (fonts.bold == nullptr || fonts.regular == nullptr)
        return 1;

    const Colour red (0xffff3a22), amber (0xffffae1a);

    // &= keeps going after a failed write, so every picture is attempted and the failure is
    // reported once at the end.
    bool ok = true;
    // The background is drawn in ARGB and converted here; the knob strip and the random buttons
    // stay RGBA because they rely on transparency.
    ok &= savePng (toRGB (drawBackground (fonts)), folder, "background.png", false);
    ok &= savePng (drawKnobStrip(), folder, "knobs.png", true);
    ok &= savePng (drawToggle (fonts, "BYPASS", false, red), folder, "bypass_off.png", false);
    ok &= savePng (drawToggle (fonts, "BYPASS", true, red), folder, "bypass_on.png", false);
    ok &= savePng (drawToggle (fonts, "MONO", false, amber), folder, "mono_off.png", false);
    ok &= savePng (drawToggle (fonts, "MONO", true, amber), folder, "mono_on.png", false);
    ok &= savePng (drawRandomButton (false), folder, "random_off.png", true);
    ok &= savePng (drawRandomButton (true), folder, "random_on.png", true);
    ok &= savePng (drawSaveButton (false), folder, "preset_save_off.png", false);
    ok &= savePng (drawSaveButton (true), folder, "preset_save_on.png", false);

    if (! ok)
    {
        std::fprintf (stderr, "vornide-gfx: writing a picture failed\n");
        return 1;
    }

    // The preview comes last because drawPreview loads the files just written; it is saved through
    // savePng into the parent folder of the given file.
    if (withPreview)
    {
        const auto previewFile = File::getCurrentWorkingDirectory().getChildFile (String (CharPointer_UTF8 (argv[3])));
        const auto preview = toRGB (drawPreview (fonts, folder));
        if (! savePng (preview, previewFile.getParentDirectory(), previewFile.getFileName(), false))
            return 1;
    }

    return 0;
}
