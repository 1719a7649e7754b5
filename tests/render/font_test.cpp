// Text measurement and layout run headless; a missing font names its package.
#include "platform/render/font.h"

#include <gtest/gtest.h>
#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>

#include "platform/render/font_sdf.h"

namespace munch {
namespace {

// Checks text measurement, box layout, distance field baking and load errors without a window.
// Measuring and layout run on the shared default font, and Layout writes its result into a
// TextLayout that the caller may reuse. The baking test reads the same font file again and hands
// it to stb directly, so both bakers work from one set of outlines. Load failures are checked by
// the text of the exception.
TEST(Font, MeasuresAndScalesWithSize) {
    const Font& f = Font::Default();
    const float w36 = f.MeasureWidth("LEVEL 12", 36.0f);
    // A loose lower bound of two ems for eight characters, which holds without tying the test to
    // one font's exact widths.
    EXPECT_GT(w36, 36.0f * 2.0f);
    EXPECT_NEAR(f.MeasureWidth("LEVEL 12", 72.0f), 2.0f * w36, 1e-3f);
    EXPECT_GT(f.MeasureWidth("WWW", 36.0f), f.MeasureWidth("iii", 36.0f));
    EXPECT_FLOAT_EQ(f.MeasureWidth("", 36.0f), 0.0f);
    EXPECT_FLOAT_EQ(f.MeasureWidth("ab\nabcd", 20.0f), f.MeasureWidth("abcd", 20.0f)) << "widest line";
    // Unknown codepoints draw as '?' rather than vanishing.
    EXPECT_FLOAT_EQ(f.MeasureWidth("\xe2\x98\x83", 30.0f), f.MeasureWidth("?", 30.0f));
}

TEST(Font, LayoutAlignsInsideTheBox) {
    const Font& f = Font::Default();
    TextLayout l;
    // The rows must go from left to right, because each one is compared with the row before it.
    const vec2 box(400.0f, 100.0f);
    struct Row {
        TextAlignH h;
        TextAlignV v;
    } rows[] = {{TextAlignH::Left, TextAlignV::Top},
                {TextAlignH::Center, TextAlignV::Middle},
                {TextAlignH::Right, TextAlignV::Bottom}};
    // Low enough for the first row to pass, as it has nothing to be compared with.
    float prevMinX = -1e9f;
    // Glyph quads carry the distance field's margin around the ink.
    const float pad = 40.0f * f.sdfRangeEm() + 1.0f;
    for (const Row& r : rows) {
        f.Layout("Coins 250", 40.0f, box, r.h, r.v, false, l);
        // The same TextLayout serves all three rows, so a count that stays at 8 also shows that
        // Layout replaces the old quads and does not append.
        ASSERT_EQ(l.quads.size(), 8u) << "a quad per visible glyph, none for the space";
        // Starts inside out, so the first quad sets both corners and later ones only widen the
        // bounds.
        vec2 lo(1e9f), hi(-1e9f);
        for (const GlyphQuad& q : l.quads) {
            lo = glm::min(lo, q.min);
            hi = glm::max(hi, q.max);
        }
        EXPECT_GT(lo.x, prevMinX) << "left, centre, right move the text right";
        prevMinX = lo.x;
        EXPECT_GE(lo.x, -pad);
        EXPECT_LE(hi.x, box.x + pad);
        EXPECT_GE(lo.y, -pad);
        EXPECT_LE(hi.y, box.y + pad);
        if (r.v == TextAlignV::Middle) {
            // The bounds follow the visible glyphs and not the line height, so they need not be
            // centred exactly; 8 units of the 100 high box are allowed.
            EXPECT_NEAR((lo.y + hi.y) * 0.5f, box.y * 0.5f, 8.0f);
        }
    }
}

TEST(Font, WrapsAtSpacesToFitTheWidth) {
    const Font& f = Font::Default();
    TextLayout l;
    f.Layout("swallow every enemy to win", 30.0f, vec2(200.0f, 300.0f), TextAlignH::Left, TextAlignV::Top,
             true, l);
    EXPECT_GE(l.lines, 2);
    EXPECT_LE(l.size.x, 200.0f);
    f.Layout("swallow every enemy to win", 30.0f, vec2(200.0f, 300.0f), TextAlignH::Left, TextAlignV::Top,
             false, l);
    // Same text, size and box with wrapping off, so the extra lines above came from the width
    // limit alone.
    EXPECT_EQ(l.lines, 1);
}

// The atlas's baker against stb's own distance field, byte for byte, over every glyph the atlas
// holds and at a second size and range (another clamp distance, an odd edge value).
TEST(Font, DistanceFieldsAreStbsToTheByte) {
    std::ifstream in(Font::Default().path(), std::ios::binary);
    // Must outlive info, since stb keeps a pointer into these bytes and does not copy them.
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)));
    struct Setting {
        float px;
        int padding;
        uint8_t onEdge;
    } settings[] = {{static_cast<float>(Font::kBakePx), Font::kSdfPaddingPx, Font::kSdfOnEdge},
                    {23.0f, 3, 100}};
    int glyphs = 0;
    for (const Setting& s : settings) {
        const float scale = stbtt_ScaleForPixelHeight(&info, s.px);
        // Makes the value fall from onEdge at the outline to 0 at padding pixels outside it. For
        // the second setting that is 100 / 3, about 33.3 per pixel.
        const float distScale = static_cast<float>(s.onEdge) / static_cast<float>(s.padding);
        for (uint32_t cp = 32; cp <= 255; ++cp) {
            // 127 to 159 are control codes with nothing to draw.
            if (cp >= 127 && cp < 160) continue;
            const int gi = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
            // Index 0 is the font's missing glyph, so the codepoint is not in this font.
            if (gi == 0) continue;
            int w = 0, h = 0, xoff = 0, yoff = 0;
            unsigned char* ref =
                stbtt_GetGlyphSDF(&info, scale, gi, s.padding, s.onEdge, distScale, &w, &h, &xoff, &yoff);
            const GlyphSdf ours = BakeGlyphSdf(info, scale, gi, s.padding, s.onEdge, distScale);
            // stb returns null for a glyph without an outline, such as the space; the baker must
            // then give no pixels.
            if (ref == nullptr) {
                EXPECT_TRUE(ours.pixels.empty()) << "codepoint " << cp;
                continue;
            }
            ++glyphs;
            // The sizes are asserted before the pixel loop, because ref is indexed by our own
            // pixel count and would be read out of bounds if they differed.
            ASSERT_EQ(ours.width, w) << "codepoint " << cp;
            ASSERT_EQ(ours.height, h) << "codepoint " << cp;
            EXPECT_EQ(ours.xoff, xoff) << "codepoint " << cp;
            EXPECT_EQ(ours.yoff, yoff) << "codepoint " << cp;
            // Counted first and checked once, so a bad glyph gives one failure and not one per
            // pixel.
            size_t differ = 0;
            for (size_t i = 0; i < ours.pixels.size(); ++i) differ += ours.pixels[i] != ref[i];
            EXPECT_EQ(differ, 0u) << "codepoint " << cp << " at " << s.px << " px";
            stbtt_FreeSDF(ref, nullptr);
        }
    }
    // The range holds 95 + 96 = 191 codepoints, so one setting alone cannot pass 300. This keeps
    // the test from passing when most glyphs were skipped.
    EXPECT_GT(glyphs, 300) << "both settings cover printable ASCII and Latin-1";
}

TEST(Font, MissingFontNamesEveryPathAndPackage) {
    try {
        // Neither path exists, so LoadFirst runs out of candidates and its message has to help
        // with both.
        Font::LoadFirst({{"/nonexistent/Comfortaa-Bold.ttf", "fonts-comfortaa"},
                         {"/nonexistent/DejaVuSans-Bold.ttf", "fonts-dejavu-core"}});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("fonts-comfortaa"), std::string::npos) << m;
        EXPECT_NE(m.find("fonts-dejavu-core"), std::string::npos) << m;
        EXPECT_NE(m.find("/nonexistent/Comfortaa-Bold.ttf"), std::string::npos) << m;
    }
    // Whether this path is absent or holds plain text, it is not a font, and Load must throw.
    EXPECT_THROW(Font::Load("/etc/hostname"), std::runtime_error);
}

}  // namespace
}  // namespace munch
