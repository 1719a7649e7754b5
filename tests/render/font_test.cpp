// Text measurement and layout run headless; a missing font names its package.
#include "platform/render/font.h"

#include <gtest/gtest.h>

namespace munch {
namespace {

TEST(Font, MeasuresAndScalesWithSize) {
    const Font& f = Font::Default();
    const float w36 = f.MeasureWidth("LEVEL 12", 36.0f);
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
    const vec2 box(400.0f, 100.0f);
    struct Row {
        TextAlignH h;
        TextAlignV v;
    } rows[] = {{TextAlignH::Left, TextAlignV::Top},
                {TextAlignH::Center, TextAlignV::Middle},
                {TextAlignH::Right, TextAlignV::Bottom}};
    float prevMinX = -1e9f;
    // Glyph quads carry the distance field's margin around the ink.
    const float pad = 40.0f * f.sdfRangeEm() + 1.0f;
    for (const Row& r : rows) {
        f.Layout("Coins 250", 40.0f, box, r.h, r.v, false, l);
        ASSERT_EQ(l.quads.size(), 8u) << "a quad per visible glyph, none for the space";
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
    EXPECT_EQ(l.lines, 1);
}

TEST(Font, MissingFontNamesEveryPathAndPackage) {
    try {
        Font::LoadFirst({{"/nonexistent/Comfortaa-Bold.ttf", "fonts-comfortaa"},
                         {"/nonexistent/DejaVuSans-Bold.ttf", "fonts-dejavu-core"}});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("fonts-comfortaa"), std::string::npos) << m;
        EXPECT_NE(m.find("fonts-dejavu-core"), std::string::npos) << m;
        EXPECT_NE(m.find("/nonexistent/Comfortaa-Bold.ttf"), std::string::npos) << m;
    }
    EXPECT_THROW(Font::Load("/etc/hostname"), std::runtime_error);
}

}  // namespace
}  // namespace munch
