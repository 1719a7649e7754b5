// Font loading, SDF atlas baking and text layout. The atlas covers printable ASCII and Latin-1 (the
// game's texts are English); other codepoints draw as '?'. Glyphs are shelf-packed in rows.
#include "platform/render/font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "platform/render/font_sdf.h"

namespace munch {

namespace {
// The last codepoint in the table, inclusive. Load sizes glyphs_ to this plus one, and GlyphFor
// and Kern check against it before they index or look up.
constexpr uint32_t kMaxCodepoint = 255;
}

// Wraps stb's struct so that font.h needs only a forward declaration and no stb header.
struct Font::Info {
    stbtt_fontinfo info;
};

// Defined here because deleting info_ needs the complete Info type.
Font::~Font() = default;

// Needs i < s.size(). Each call consumes at least one byte, so decoding loops end even on
// malformed text; a byte that fails as a continuation is left for the next call.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask 0x1F, giving 3; the
    // next byte adds its low six bits: (3 << 6) | 0x29 = 233.
    uint32_t cp = b0 & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

const std::vector<Font::Candidate>& Font::DefaultCandidates() {
    static const std::vector<Candidate> c = {
        {"/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf", "fonts-comfortaa"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core"},
    };
    return c;
}

// Only opening the file decides the choice: a candidate that opens but fails to parse throws from
// Load, and later candidates are not tried.
std::unique_ptr<Font> Font::LoadFirst(const std::vector<Candidate>& candidates) {
    std::string tried, packages;
    for (const Candidate& c : candidates) {
        std::ifstream probe(c.path, std::ios::binary);
        if (probe) return Load(c.path);
        tried += std::string(tried.empty() ? "" : ", ") + c.path + " (package " + c.package + ")";
        packages += std::string(packages.empty() ? "" : " or ") + c.package;
    }
    throw std::runtime_error("render/font: no font file found; tried " + tried + "; install " + packages +
                             " (apt-get install " +
                             (candidates.empty() ? "fonts-comfortaa" : candidates[0].package) + ")");
}

namespace {
// The default face: baked once, possibly on a background thread started by PreloadDefault.
std::mutex gDefaultMutex;
std::unique_ptr<Font> gDefault;
std::future<std::unique_ptr<Font>> gDefaultPending;
// Published copy of gDefault's pointer, which lets Default skip the mutex once the face is ready.
std::atomic<Font*> gDefaultReady{nullptr};
}  // namespace

void Font::PreloadDefault() {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    if (gDefault || gDefaultPending.valid()) return;
    gDefaultPending = std::async(std::launch::async, [] { return LoadFirst(DefaultCandidates()); });
}

// The mutex stays held through the wait or the bake, so threads arriving meanwhile block and then
// share the one result.
Font& Font::Default() {
    if (Font* f = gDefaultReady.load(std::memory_order_acquire)) return *f;
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    // get() leaves the future invalid even when it throws, so a call after a failed preload loads
    // the face on its own thread.
    if (!gDefault) {
        // A failed preload rethrows its error here, on the thread that needs the font.
        if (gDefaultPending.valid())
            gDefault = gDefaultPending.get();
        else
            gDefault = LoadFirst(DefaultCandidates());
    }
    // Release pairs with the acquire load above: a thread that sees the pointer also sees the
    // finished glyphs and atlas.
    gDefaultReady.store(gDefault.get(), std::memory_order_release);
    return *gDefault;
}

std::unique_ptr<Font> Font::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("render/font '" + path + "': cannot open the file");
    std::unique_ptr<Font> f(new Font());
    f->path_ = path;
    // stb keeps a pointer into these bytes and Kern reads through it later, so ttf_ must stay
    // alive and unmodified as long as info_.
    f->ttf_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    f->info_ = std::make_unique<Info>();
    const unsigned char* data = f->ttf_.data();
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (f->ttf_.size() < 12 || offset < 0 || !stbtt_InitFont(&f->info_->info, data, offset))
        throw std::runtime_error("render/font '" + path + "': not a TrueType font stb_truetype can read");
    stbtt_fontinfo* info = &f->info_->info;

    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
    // Descent is negative in font units. With ascent 900, descent -300 and gap 60, an em is 1200
    // units, ascentEm_ 0.75, descentEm_ -0.25 and lineHeightEm_ 1.05.
    const float unitsPerEm = static_cast<float>(ascent - descent);  // size = ascender to descender
    f->scaleEmPerUnit_ = 1.0f / unitsPerEm;
    f->ascentEm_ = static_cast<float>(ascent) / unitsPerEm;
    f->descentEm_ = static_cast<float>(descent) / unitsPerEm;
    f->lineHeightEm_ = static_cast<float>(ascent - descent + gap) / unitsPerEm;

    // Bake every glyph's distance field, then shelf-pack them.
    const float scale = stbtt_ScaleForPixelHeight(info, static_cast<float>(kBakePx));
    // Byte steps per pixel of distance: 128 / 7 is about 18.3, so the field falls to 0 seven
    // pixels outside the edge.
    const float distScale = static_cast<float>(kSdfOnEdge) / static_cast<float>(kSdfPaddingPx);
    struct Baked {
        uint32_t cp;
        int w, h, xoff, yoff;
        GlyphSdf sdf;
    };
    std::vector<Baked> baked;
    f->glyphs_.assign(kMaxCodepoint + 1, Glyph{});
    for (uint32_t cp = 32; cp <= kMaxCodepoint; ++cp) {
        if (cp >= 127 && cp < 160) continue;
        const int gi = stbtt_FindGlyphIndex(info, static_cast<int>(cp));
        // Index 0 means the face lacks the character; its entry stays absent and draws as '?'.
        // Space is kept regardless, since text needs its advance.
        if (gi == 0 && cp != 32) continue;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(info, gi, &adv, &lsb);
        Glyph& g = f->glyphs_[cp];
        g.present = true;
        g.advanceEm = static_cast<float>(adv) * f->scaleEmPerUnit_;
        baked.push_back(Baked{cp, 0, 0, 0, 0, {}});
    }
    // The distance fields come from a baker that makes stb's bytes without its brute force (every
    // pixel against every edge), fast enough on one thread (the preload's) for the first frame.
    for (Baked& b : baked) {
        const int gi = stbtt_FindGlyphIndex(info, static_cast<int>(b.cp));
        b.sdf = BakeGlyphSdf(*info, scale, gi, kSdfPaddingPx, kSdfOnEdge, distScale);
        b.w = b.sdf.width;
        b.h = b.sdf.height;
        b.xoff = b.sdf.xoff;
        b.yoff = b.sdf.yoff;
    }
    // Glyphs without pixels, such as the space, take no atlas room. They stay present with a zero
    // size, so Layout advances past them without a quad.
    baked.erase(
        std::remove_if(baked.begin(), baked.end(), [](const Baked& b) { return b.sdf.pixels.empty(); }),
        baked.end());
    const int atlasW = 1024;
    // One empty texel is left at the border and between glyphs, so filtered sampling does not pick
    // up a neighbour.
    int x = 1, y = 1, rowH = 0;
    std::vector<glm::ivec2> places(baked.size());
    for (size_t i = 0; i < baked.size(); ++i) {
        if (x + baked[i].w + 1 > atlasW) {
            x = 1;
            y += rowH + 1;
            rowH = 0;
        }
        places[i] = {x, y};
        x += baked[i].w + 1;
        rowH = std::max(rowH, baked[i].h);
    }
    // The height is settled only after packing, and the uvs below divide by it. If 300 rows are
    // needed, it doubles from 64 to 512.
    int atlasH = 64;
    while (atlasH < y + rowH + 1) atlasH *= 2;
    f->atlasW_ = atlasW;
    f->atlasH_ = atlasH;
    f->atlas_.assign(static_cast<size_t>(atlasW) * static_cast<size_t>(atlasH), 0);
    const float px2em = 1.0f / static_cast<float>(kBakePx);
    for (size_t i = 0; i < baked.size(); ++i) {
        const Baked& b = baked[i];
        for (int r = 0; r < b.h; ++r)
            std::copy_n(b.sdf.pixels.begin() + r * b.w, b.w,
                        f->atlas_.begin() + (places[i].y + r) * atlasW + places[i].x);
        Glyph& g = f->glyphs_[b.cp];
        // The bitmap's y runs down and the layout's runs up, hence the sign: a yoff of -30 puts
        // the quad's top 0.75 em above the baseline. Offset and size include the field's padding,
        // so quads are larger than the ink.
        g.offsetEm = vec2(static_cast<float>(b.xoff), -static_cast<float>(b.yoff)) * px2em;
        g.sizeEm = vec2(static_cast<float>(b.w), static_cast<float>(b.h)) * px2em;
        g.uvMin = vec2(places[i]) / vec2(atlasW, atlasH);
        g.uvMax = vec2(places[i] + glm::ivec2(b.w, b.h)) / vec2(atlasW, atlasH);
    }
    // GlyphFor returns '?' without checking that it is present, so a face lacking it is refused
    // here.
    if (!f->glyphs_['?'].present)
        throw std::runtime_error("render/font '" + path + "': the face has no '?' glyph");
    return f;
}

// 7 / 40 = 0.175 em on either side of the edge.
float Font::sdfRangeEm() const {
    return static_cast<float>(kSdfPaddingPx) / static_cast<float>(kBakePx);
}

const Font::Glyph& Font::GlyphFor(uint32_t cp) const {
    if (cp <= kMaxCodepoint && glyphs_[cp].present) return glyphs_[cp];
    return glyphs_['?'];
}

// Returns em units, so callers multiply by size. It looks up the codepoints as given, even where
// GlyphFor substitutes '?'.
float Font::Kern(uint32_t a, uint32_t b) const {
    if (a > kMaxCodepoint || b > kMaxCodepoint) return 0.0f;
    return static_cast<float>(
               stbtt_GetCodepointKernAdvance(&info_->info, static_cast<int>(a), static_cast<int>(b))) *
           scaleEmPerUnit_;
}

float Font::Advance(uint32_t cp, float size) const {
    return GlyphFor(cp).advanceEm * size;
}

// Adds kerning and advances as Layout does without wrapping, so the two agree. A newline closes
// the line and clears prev, so no pair kerns across it.
float Font::MeasureWidth(std::string_view s, float size) const {
    float w = 0.0f, best = 0.0f;
    uint32_t prev = 0;
    for (size_t i = 0; i < s.size();) {
        const uint32_t cp = DecodeUtf8(s, i);
        if (cp == '\n') {
            best = std::max(best, w);
            w = 0.0f;
            prev = 0;
            continue;
        }
        if (prev) w += Kern(prev, cp) * size;
        w += Advance(cp, size);
        prev = cp;
    }
    return std::max(best, w);
}

void Font::Layout(std::string_view s, float size, const vec2& box, TextAlignH h, TextAlignV v, bool wrap,
                  TextLayout& out) const {
    out.Clear();
    // Pass 1: split into lines (byte ranges), breaking at spaces when wrapping.
    struct Line {
        size_t begin, end;
        float width;
    };
    // Keeps its capacity between calls, so repeated layouts need no new storage; each thread has
    // its own.
    static thread_local std::vector<Line> lines;
    lines.clear();
    size_t lineStart = 0, lastSpace = std::string_view::npos;
    float width = 0.0f, widthAtSpace = 0.0f;
    uint32_t prev = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const uint32_t cp = DecodeUtf8(s, i);
        if (cp == '\n') {
            lines.push_back({lineStart, at, width});
            lineStart = i;
            width = 0.0f;
            prev = 0;
            lastSpace = std::string_view::npos;
            continue;
        }
        float adv = Advance(cp, size) + (prev ? Kern(prev, cp) * size : 0.0f);
        if (cp == ' ') {
            lastSpace = at;
            // Taken before the space's advance is added, so a line broken here is aligned without
            // its trailing space.
            widthAtSpace = width;
        }
        // With a box 50 wide and 10 per character, "ab cdef" reaches 50 after 'd'; 'e' would make
        // 60, so the line ends as "ab" with width 20. A word with no space before it on its line
        // overflows rather than splitting, and a space itself does not trigger a break.
        if (wrap && box.x > 0.0f && width + adv > box.x && lastSpace != std::string_view::npos && cp != ' ') {
            lines.push_back({lineStart, lastSpace, widthAtSpace});
            lineStart = lastSpace + 1;
            // Goes back to the word's first byte to measure it again from the new line's start,
            // without kerning against the dropped space.
            i = lineStart;
            width = 0.0f;
            prev = 0;
            lastSpace = std::string_view::npos;
            continue;
        }
        width += adv;
        prev = cp;
    }
    // Runs for empty text too, which therefore counts as one line with a full line's height.
    lines.push_back({lineStart, s.size(), width});

    const float lineH = LineHeight(size);
    const float total = lineH * static_cast<float>(lines.size());
    float top;  // y of the first line's top, box-local
    // y grows upwards from the box's bottom. For a box 100 high and 40 of text, Middle gives 70,
    // so the text spans 70 to 30; Bottom starts at the text's own height so that the last line
    // ends at 0.
    switch (v) {
        case TextAlignV::Top:
            top = box.y;
            break;
        case TextAlignV::Middle:
            top = box.y * 0.5f + total * 0.5f;
            break;
        default:
            top = total;
            break;
    }
    out.lines = static_cast<int>(lines.size());
    out.size.y = total;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& L = lines[li];
        out.size.x = std::max(out.size.x, L.width);
        float x = h == TextAlignH::Left     ? 0.0f
                  : h == TextAlignH::Center ? (box.x - L.width) * 0.5f
                                            : box.x - L.width;
        const float baseline = top - lineH * static_cast<float>(li) - ascentEm_ * size;
        // Pass 2 repeats pass 1's kerning and advances from a fresh prev; if the sums differed,
        // centred and right-aligned lines would be misplaced.
        prev = 0;
        for (size_t i = L.begin; i < L.end;) {
            const uint32_t cp = DecodeUtf8(s, i);
            if (prev) x += Kern(prev, cp) * size;
            const Glyph& g = GlyphFor(cp);
            if (g.sizeEm.x > 0.0f) {
                GlyphQuad q;
                q.min = vec2(x + g.offsetEm.x * size, baseline + (g.offsetEm.y - g.sizeEm.y) * size);
                q.max = vec2(x + (g.offsetEm.x + g.sizeEm.x) * size, baseline + g.offsetEm.y * size);
                // v runs down while y runs up, so uvMin.y belongs to the quad's top edge, q.max.y.
                q.uvMin = g.uvMin;
                q.uvMax = g.uvMax;
                out.quads.push_back(q);
            }
            x += g.advanceEm * size;
            prev = cp;
        }
    }
}

}  // namespace munch
