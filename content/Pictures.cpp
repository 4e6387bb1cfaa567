/*
 * Paints the note pages and the scare faces in code and registers them as sprites. For a note,
 * Paper fills a Canvas, Write and Drawing lay strokes into a separate Ink layer, and InkOnto tints
 * the canvas through that layer. A face is computed in one pass over the pixels, with a sideways
 * smear afterwards for one body. Seeds come from the picture's index, so an index repeats its
 * picture. Where an Rng is passed along, one more or one fewer draw changes everything drawn after
 * it.
 */
#include "content/Pictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "content/MonsterBodies.h"
#include "content/SoundSynth.h"  // the seeded generator
#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"

namespace karvoth {

namespace {

using synth::Rng;

// Channels are meant for 0..1 but may leave that range while painting, as when an eye's glow is
// added; Canvas::ToPicture clamps them at the end.
struct Rgb {
    float r, g, b;
};

// t is not clamped here: a value outside 0..1 would run past a or b, so callers keep their weights
// in range.
Rgb Lerp(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Eases from 0 at e0 to 1 at e1 and stays flat outside. Smooth(0, 0.12, 0.03) has t = 0.25 and
// gives 0.156. The two edges must differ, since their difference is the divisor.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Smooth value noise on a lattice, seeded.
class Noise2 {
public:
    explicit Noise2(uint32_t seed) {
        Rng rng(seed);
        for (float& v : table_) v = rng.Uniform();
    }
    // Blends the table values of the four lattice corners around the point. The weights are eased,
    // so the slope is zero at the lattice lines and no creases show.
    float At(float x, float y) const {
        // Floor, not a plain cast, because the faces sample negative coordinates: -0.3 must fall
        // in cell -1 with a fraction of 0.7, where a cast would give cell 0 and a fraction of
        // -0.3.
        const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
        const float fx = x - static_cast<float>(xi), fy = y - static_cast<float>(yi);
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        // Unsigned so the lattice hash wraps instead of overflowing (same bits as before).
        auto v = [&](int i, int j) {
            // The mask keeps ten bits, matching the 1024 entries of table_; change the two
            // together.
            const uint32_t h = (static_cast<uint32_t>(i) * 73856093u) ^ (static_cast<uint32_t>(j) * 19349663u);
            return table_[h & 1023u];
        };
        const float a = v(xi, yi), b = v(xi + 1, yi), c = v(xi, yi + 1), d = v(xi + 1, yi + 1);
        // A bilinear blend multiplied out: with sx and sy both 1 the terms cancel down to d, and
        // with both 0 only a is left.
        return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
    }
    // Adds octaves of At, each at twice the frequency and half the weight of the one before. The
    // weights sum to less than 1 (0.875 for three octaves, 0.9375 for four), so callers take 0.5
    // off to get a value that swings roughly around zero.
    float Fbm(float x, float y, int octaves) const {
        float sum = 0, amp = 0.5f, f = 1;
        for (int i = 0; i < octaves; ++i) {
            sum += amp * At(x * f, y * f);
            amp *= 0.5f;
            f *= 2.0f;
        }
        return sum;
    }

private:
    float table_[1024];
};

// A float RGBA canvas.
class Canvas {
public:
    // Starts black and fully opaque, so a painter that sets only colours still gives a solid
    // picture. Paper is the one that lowers alpha, for torn edges.
    Canvas(int w, int h) : w_(w), h_(h), rgb_(size_t(w) * size_t(h), Rgb{0, 0, 0}), a_(size_t(w) * size_t(h), 1.0f) {}
    int w() const { return w_; }
    int h() const { return h_; }
    // Pixels are stored row by row from the top. Coordinates are not checked, so they must lie
    // inside the canvas.
    Rgb& At(int x, int y) { return rgb_[size_t(y) * size_t(w_) + size_t(x)]; }
    float& Alpha(int x, int y) { return a_[size_t(y) * size_t(w_) + size_t(x)]; }
    template <class F>
    void Each(F f) {
        // f gets a reference into the canvas, so assigning to it paints the pixel directly.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) f(x, y, At(x, y));
    }
    Picture ToPicture(std::string name) const {
        Picture p{std::move(name), w_, h_, std::vector<uint8_t>(size_t(w_) * size_t(h_) * 4)};
        for (size_t i = 0; i < rgb_.size(); ++i) {
            // Clamps before converting, because a float outside the byte's range can't be cast to
            // it reliably: 1.3 becomes 255, and 0.5 becomes 128 after rounding.
            auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            p.rgba[i * 4 + 0] = q(rgb_[i].r);
            p.rgba[i * 4 + 1] = q(rgb_[i].g);
            p.rgba[i * 4 + 2] = q(rgb_[i].b);
            p.rgba[i * 4 + 3] = q(a_[i]);
        }
        return p;
    }

private:
    int w_, h_;
    std::vector<Rgb> rgb_;
    std::vector<float> a_;
};

// Projects the point on the line through a and b, then limits t to the segment so that points
// beyond an end measure to that end. A segment of no length keeps t at 0 and measures to a.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 1e-9f ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// An ink layer: coverage per pixel, strokes laid down with a round nib whose
// width varies a little along the line, the way a ballpoint's does.
class Ink {
public:
    Ink(int w, int h) : w_(w), h_(h), cover_(size_t(w) * size_t(h), 0.0f) {}
    // Lays down a round-ended stroke whose radius runs from ra at a to rb at b. Parts outside the
    // layer are cut off by the box limits, and a stroke wholly outside leaves the loops empty.
    void Segment(float ax, float ay, float bx, float by, float ra, float rb) {
        // The soft edge reaches 0.8 pixels beyond the radius, so the box needs a margin or the
        // stroke would be cut square.
        const float r = std::max(ra, rb) + 1.5f;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - r)));
        const int x1 = std::min(w_ - 1, static_cast<int>(std::ceil(std::max(ax, bx) + r)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - r)));
        const int y1 = std::min(h_ - 1, static_cast<int>(std::ceil(std::max(ay, by) + r)));
        // The floor on len2 keeps the division below defined when both ends are the same point, as
        // for a dot.
        const float dx = bx - ax, dy = by - ay, len2 = std::max(dx * dx + dy * dy, 1e-9f);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f);
                const float rad = ra + (rb - ra) * t;
                const float d = SegmentDistance(px, py, ax, ay, bx, by);
                // Full ink up to 0.8 inside the radius, half at the radius, none from 0.8 outside
                // it.
                const float c = 1.0f - Smooth(rad - 0.8f, rad + 0.8f, d);
                float& v = cover_[size_t(y) * size_t(w_) + size_t(x)];
                // Takes the larger coverage instead of adding, so the overlap where two segments
                // meet doesn't come out as a darker or fatter blob.
                v = std::max(v, c);
            }
    }
    // Joins the points with segments, each starting at the radius the last one ended with, so the
    // width never jumps at a corner. `width` is used as a radius: 2 gives lines roughly 4 pixels
    // across.
    void Polyline(const std::vector<std::pair<float, float>>& pts, float width, Rng& rng) {
        float r0 = width * rng.Range(0.8f, 1.1f);
        for (size_t i = 1; i < pts.size(); ++i) {
            const float r1 = width * rng.Range(0.75f, 1.15f);
            Segment(pts[i - 1].first, pts[i - 1].second, pts[i].first, pts[i].second, r0, r1);
            r0 = r1;
        }
        // A single point has no segment to draw, so it becomes a dot. An empty list draws nothing
        // but still uses up one random number.
        if (pts.size() == 1) Segment(pts[0].first, pts[0].second, pts[0].first, pts[0].second, r0, r0);
    }
    float At(int x, int y) const { return cover_[size_t(y) * size_t(w_) + size_t(x)]; }

private:
    int w_, h_;
    std::vector<float> cover_;
};

// --- A hand-printed stroke alphabet: capitals, digits and a few marks, on a
// grid 10 wide and 10 tall (y up, baseline 0). '|' starts a new stroke.
const std::map<char, const char*>& Glyphs() {
    // Points are "x,y" separated by spaces, read by Strokes. They may leave the ten-unit box: the
    // comma goes down to -2 and the brackets up to 11. Write skips a character that has no entry
    // here.
    static const std::map<char, const char*> g = {
        {'A', "0,0 5,10 10,0|2,4 8,4"},
        {'B', "0,0 0,10 6,10 8,9 8,6 6,5 0,5|6,5 9,4 9,1 7,0 0,0"},
        {'C', "9,8 7,10 3,10 0,7 0,3 3,0 7,0 9,2"},
        {'D', "0,0 0,10 5,10 8,8 9,5 8,2 5,0 0,0"},
        {'E', "9,10 0,10 0,0 9,0|0,5 6,5"},
        {'F', "9,10 0,10 0,0|0,5 6,5"},
        {'G', "9,8 7,10 3,10 0,7 0,3 3,0 7,0 9,2 9,4 5,4"},
        {'H', "0,0 0,10|9,0 9,10|0,5 9,5"},
        {'I', "3,0 3,10|0,10 6,10|0,0 6,0"},
        {'J', "8,10 8,3 6,0 3,0 1,2"},
        {'K', "0,0 0,10|9,10 0,4|3,6 9,0"},
        {'L', "0,10 0,0 8,0"},
        {'M', "0,0 0,10 5,4 10,10 10,0"},
        {'N', "0,0 0,10 9,0 9,10"},
        {'O', "5,10 1,8 0,5 1,2 5,0 8,2 9,5 8,8 5,10"},
        {'P', "0,0 0,10 6,10 9,8 9,6 6,5 0,5"},
        {'Q', "5,10 1,8 0,5 1,2 5,0 8,2 9,5 8,8 5,10|6,3 10,-1"},
        {'R', "0,0 0,10 6,10 9,8 9,6 6,5 0,5|5,5 9,0"},
        {'S', "9,8 7,10 2,10 0,8 1,6 8,4 9,2 7,0 2,0 0,2"},
        {'T', "0,10 10,10|5,10 5,0"},
        {'U', "0,10 0,3 2,0 7,0 9,3 9,10"},
        {'V', "0,10 5,0 10,10"},
        {'W', "0,10 2,0 5,6 8,0 10,10"},
        {'X', "0,10 9,0|0,0 9,10"},
        {'Y', "0,10 5,5 10,10|5,5 5,0"},
        {'Z', "0,10 9,10 0,0 9,0"},
        {'0', "4,10 1,8 0,5 1,2 4,0 7,2 8,5 7,8 4,10|1,2 7,8"},
        {'1', "1,8 4,10 4,0|1,0 7,0"},
        {'2', "0,8 2,10 7,10 9,8 9,6 0,0 9,0"},
        {'3', "0,9 3,10 7,10 9,8 7,5 4,5|7,5 9,3 9,1 7,0 2,0 0,1"},
        {'4', "7,0 7,10 0,3 10,3"},
        {'5', "9,10 1,10 0,5 6,6 9,4 9,2 7,0 2,0 0,1"},
        {'6', "8,10 4,10 1,7 0,3 2,0 7,0 9,2 9,4 7,6 2,6 0,4"},
        {'7', "0,10 9,10 3,0"},
        {'8', "5,5 2,6 1,8 3,10 7,10 8,8 7,6 5,5 2,4 1,2 3,0 7,0 9,2 8,4 5,5"},
        {'9', "9,6 7,4 2,4 0,6 0,8 2,10 7,10 9,8 9,4 7,0 2,0"},
        {'.', "1,0 1,0.6"},
        {',', "1.5,1 0.5,-2"},
        {'!', "1,10 1,3|1,0.6 1,0"},
        {'?', "1,8 3,10 7,10 9,8 9,6 5,4 5,2|5,0.6 5,0"},
        {'-', "1,5 7,5"},
        {':', "1,7 1,6|1,1 1,0"},
        {'\'', "1,10 1,7"},
        {'/', "0,0 8,10"},
        {'+', "4,2 4,8|1,5 7,5"},
        {'>', "0,9 8,5 0,1"},
        {'=', "1,3 7,3|1,7 7,7"},
        {'(', "4,11 1,7 1,3 4,-1"},
        {')', "0,11 3,7 3,3 0,-1"},
    };
    return g;
}

// Advance widths in the same grid units as the glyphs. Write uses them to step along and
// MakeNotePicture to guess a line's length, so a change here moves both. A space gets the default,
// so both callers handle it themselves.
float GlyphWidth(char c) {
    switch (c) {
        case 'I': return 6;
        case '1': return 7;
        case '.': case ',': case '!': case ':': case '\'': return 2;
        case '-': case '+': case '=': return 8;
        case '(': case ')': return 4;
        case 'M': case 'W': return 10.5f;
        default: return 9.5f;
    }
}

// Turns a glyph's text into lists of points. "1,10 1,3|1,0.6 1,0" gives two strokes of two points
// each. Out starts with one empty stroke, and each bar adds another.
std::vector<std::vector<std::pair<float, float>>> Strokes(const char* spec) {
    std::vector<std::vector<std::pair<float, float>>> out(1);
    std::string cur;
    for (char ch : std::string(spec)) {
        if (ch == '|' || ch == ' ') {
            if (!cur.empty()) {
                const size_t comma = cur.find(',');
                out.back().push_back({std::stof(cur.substr(0, comma)), std::stof(cur.substr(comma + 1))});
                cur.clear();
            }
            if (ch == '|') out.emplace_back();
        } else {
            cur += ch;
        }
    }
    // The text ends without a separator, so the last point is still waiting in cur.
    if (!cur.empty()) {
        const size_t comma = cur.find(',');
        out.back().push_back({std::stof(cur.substr(0, comma)), std::stof(cur.substr(comma + 1))});
    }
    return out;
}

// Writes one line of capitals from (x, baseline) with cap height `size`;
// every letter a little different, as a hand makes them. Returns the end x.
float Write(Ink& ink, const std::string& text, float x, float baseline, float size, float pen, Rng& rng) {
    // Glyphs are ten units tall, so a cap height of 30 makes one unit 3 pixels.
    const float unit = size / 10.0f;
    float drift = 0.0f;
    for (char raw : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values other than EOF.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        if (c == ' ') {
            x += unit * rng.Range(5.5f, 7.0f);
            continue;
        }
        auto it = Glyphs().find(c);
        if (it == Glyphs().end()) continue;
        // The drift carries over from letter to letter, so the line wanders as a whole, but it is
        // held within two grid units of the baseline.
        drift = std::clamp(drift + rng.Range(-0.6f, 0.6f) * unit, -2.0f * unit, 2.0f * unit);
        const float scale = unit * rng.Range(0.92f, 1.08f);
        const float slant = rng.Range(0.08f, 0.22f);
        const float lean = rng.Range(-0.05f, 0.05f);
        for (auto& stroke : Strokes(it->second)) {
            std::vector<std::pair<float, float>> pts;
            for (auto [gx, gy] : stroke) {
                gx += rng.Range(-0.35f, 0.35f);
                gy += rng.Range(-0.35f, 0.35f);
                // The shift grows with height above the baseline: with a slant of 0.15 and no
                // lean, the top of a capital sits 1.5 units to the right of its foot.
                const float px = x + (gx + gy * slant) * scale + gy * lean * scale;
                // Glyphs count y upwards and the canvas downwards, hence the minus.
                const float py = baseline + drift - gy * scale;
                pts.push_back({px, py});
            }
            ink.Polyline(pts, pen, rng);
        }
        // Steps by the letter's own scale, so a letter made larger also takes more room.
        x += (GlyphWidth(c) + rng.Range(1.2f, 2.4f)) * scale;
    }
    return x;
}

// Overwrites the colour of the whole canvas, so it has to run before InkOnto. Alpha changes only
// when `torn` is set.
void Paper(Canvas& cv, uint32_t seed, bool torn) {
    Noise2 n(seed), fibre(seed * 7 + 1);
    Rng rng(seed);
    const Rgb base{0.86f, 0.82f, 0.70f}, old{0.66f, 0.56f, 0.38f};
    // A coffee ring and a grease spot somewhere.
    const float rx = rng.Range(0.2f, 0.8f) * cv.w(), ry = rng.Range(0.55f, 0.9f) * cv.h();
    const float rr = rng.Range(0.08f, 0.14f) * cv.w();
    cv.Each([&](int x, int y, Rgb& p) {
        const float fx = float(x) / cv.w(), fy = float(y) / cv.h();
        const float blot = n.Fbm(fx * 4, fy * 4, 4);
        // Distance to the nearest side as a fraction of the page; the next line ages the paper by
        // up to 0.5 at the rim, fading out 12% of the way in.
        const float edge = std::min({fx, fy, 1 - fx, 1 - fy});
        float age = 0.25f * blot + 0.5f * (1.0f - Smooth(0.0f, 0.12f, edge));
        const float d = std::hypot(float(x) - rx, float(y) - ry);
        // The ring is a narrow bell a few pixels wide around radius rr; the disc inside it gets
        // only a faint, even stain.
        age += 0.35f * std::exp(-std::pow((d - rr) / 3.0f, 2.0f)) + 0.1f * (d < rr ? 1.0f : 0.0f);
        p = Lerp(base, old, std::clamp(age, 0.0f, 1.0f));
        // Far finer across than down: on a 480 by 640 page a noise cell is 1.6 pixels wide and 16
        // tall, which reads as upright fibres.
        const float f = fibre.At(fx * 300, fy * 40) * 0.06f - 0.03f;
        p.r += f, p.g += f, p.b += f;
        // A fold across the middle and one down the side.
        const float fold = std::exp(-std::pow((fy - 0.5f) * cv.h() / 2.0f, 2.0f)) * 0.12f +
                           std::exp(-std::pow((fx - 0.62f) * cv.w() / 1.5f, 2.0f)) * 0.06f;
        p.r -= fold, p.g -= fold, p.b -= fold;
        // Ragged, torn edge.
        if (torn) {
            const float rag = 6.0f + 10.0f * n.At(float(x) * 0.15f + 50.0f, float(y) * 0.15f);
            const float ex = std::min<float>({float(x), float(y), float(cv.w() - 1 - x), float(cv.h() - 1 - y)});
            // Pixels closer to the side than rag become transparent, over a band 3 pixels wide.
            // Since rag follows the noise, the edge comes out uneven.
            cv.Alpha(x, y) = Smooth(rag - 1.5f, rag + 1.5f, ex);
        }
    });
}

// Tints the canvas by the ink's coverage. The ink layer must be at least as large as the canvas,
// because it is read at the canvas's coordinates.
void InkOnto(Canvas& cv, const Ink& ink, Rgb colour, uint32_t seed) {
    Noise2 n(seed);
    cv.Each([&](int x, int y, Rgb& p) {
        const float c = ink.At(x, y);
        if (c <= 0.0f) return;
        // The pen skips a little where the paper is rough.
        const float skip = 0.85f + 0.15f * n.At(float(x) * 0.5f, float(y) * 0.5f);
        p = Lerp(p, colour, c * skip);
    });
}

struct NoteSpec {
    const char* text;
    int drawing;  // 0 none, 1 keys, 2 watcher, 3 map, 4 balloon, 5 capsule
};

// The position in this list decides the note's name, seed, pen colour and torn edge, so reordering
// changes how the pages look. If kNoteCount grows, add an entry too: a missing one would have a
// null text, which MakeNotePicture can't read.
const std::array<NoteSpec, kNoteCount>& Notes() {
    static const std::array<NoteSpec, kNoteCount> n = {{
        {"IF YOU FIND THIS, LISTEN.\n\nW A S D - WALK\nMOUSE - LOOK AROUND\nE - OPEN, TAKE, READ\n"
         "F - FLASHLIGHT. IT RUNS DOWN:\n    A BATTERY YOU CARRY\n    SWAPS IN WHEN IT DIES\nC - CROUCH, WALK QUIET\n\nMY CARD IS IN THE DRAWER\nBY THE SHELF. TAKE IT.",
         1},
        {"THE EXIT IS PAST THE HALL.\nCARD A OPENS DOOR A.\n\nSOMETHING WALKS THE HALL.\n"
         "WATCH IT THROUGH THE BARS.\nIF IT SEES YOU - RUN.\nHIDE IN A WARDROBE (E)\nAND WAIT FOR IT TO GO.\n\n"
         "THE AIR LASTS 200 SECONDS.\nCARRY A BLUE BALLOON:\nIT REFILLS THE AIR.",
         2},
        {"DAY 3.\nTHE NIGHT SHIFT NEVER\nCAME BACK UP.\n\nI LOCKED RECEPTION\nAND LEFT CARD A IN\nTHE DRAWER. GO EAST.", 0},
        {"THE ARCHIVE SAFE TAKES\nKEY 01. I DROPPED IT\nIN THE WEST WING,\nPAST THE CAPSULE.\n\n"
         "CARD B IS IN THE SAFE.\nB OPENS THE EAST ROOMS.",
         3},
        {"THE AIR IS GOING BAD.\nBREATHE FROM THE BLUE\nBALLOONS WHEN IT BEEPS.\n\nCARD C LIES IN THE\n"
         "EAST ROOMS. THE WAY OUT\nIS SOUTH, LOCKED WITH C.",
         4},
        {"PUMP STATION LOG\n\nPRESSURE FAILING.\nTHEY CAME UP THROUGH\nTHE DRAINS AT NIGHT.\n"
         "FOUR OF THEM NOW.\nDON'T RUN NEAR THEM.",
         2},
        {"SAFE KEYS:\n01 - EAST ROOM\n02 - THE CORNER WHERE\n     SOMETHING WAITS.\n\n"
         "01 OPENS THE CAGE: CARD B.\nB, THEN 02: CARD C.\nC OPENS THE WAY OUT.",
         0},
        {"IF YOU DIE, THE GLASS\nCAPSULES BRING YOU BACK.\n\nNOT FOREVER.\n\nI HAVE ONE LIFE LEFT.\n"
         "IF YOU READ THIS, I\nDID NOT MAKE IT.",
         5},
    }};
    return n;
}

// Draws one figure in units of s from its top left corner (x, y), with y running down, unlike the
// glyphs. A kind without a case draws nothing.
void Drawing(Ink& ink, int kind, float x, float y, float s, Rng& rng) {
    auto line = [&](std::vector<std::pair<float, float>> pts) {
        // `pts` is the lambda's own copy, so it can be scaled, moved and shaken by up to a pixel
        // in place.
        for (auto& p : pts) p = {x + p.first * s + rng.Range(-1.0f, 1.0f), y + p.second * s + rng.Range(-1.0f, 1.0f)};
        ink.Polyline(pts, 2.0f, rng);
    };
    auto circle = [&](float cx, float cy, float r) {
        std::vector<std::pair<float, float>> pts;
        // Runs to 24 inclusive so the last point returns to the first angle. Its radius is drawn
        // anew, so the two ends may miss each other slightly, as in a quick sketch.
        for (int i = 0; i <= 24; ++i) {
            const float a = float(i) / 24.0f * 6.2831853f + 0.3f;
            const float rr = r * rng.Range(0.95f, 1.05f);
            pts.push_back({cx + std::cos(a) * rr, cy + std::sin(a) * rr});
        }
        line(pts);
    };
    switch (kind) {
        case 1:  // a key card with a letter A
            line({{0, 0}, {1.6f, 0}, {1.6f, 1}, {0, 1}, {0, 0}});
            line({{0.2f, 0.2f}, {0.6f, 0.2f}, {0.6f, 0.5f}, {0.2f, 0.5f}, {0.2f, 0.2f}});
            line({{0.9f, 0.8f}, {1.15f, 0.25f}, {1.4f, 0.8f}});
            line({{1.0f, 0.6f}, {1.3f, 0.6f}});
            break;
        case 2:  // the watcher: a tall thin figure behind bars
            circle(0.8f, 0.25f, 0.18f);
            line({{0.8f, 0.43f}, {0.8f, 1.3f}});
            line({{0.8f, 0.6f}, {0.45f, 1.1f}});
            line({{0.8f, 0.6f}, {1.15f, 1.1f}});
            line({{0.8f, 1.3f}, {0.6f, 1.8f}});
            line({{0.8f, 1.3f}, {1.0f, 1.8f}});
            // Five bars, at 0.2, 0.5, 0.8, 1.1 and 1.4 units. At 1.9 units they are the tallest
            // strokes of the figures: 180.5 pixels at the scale of 95 used for notes, inside the
            // 190 reserved.
            for (int i = 0; i < 5; ++i) line({{0.2f + 0.3f * i, 0}, {0.2f + 0.3f * i, 1.9f}});
            break;
        case 3:  // a map: west wing, an X, an arrow to the archive
            line({{0, 0}, {2.2f, 0}, {2.2f, 1.4f}, {0, 1.4f}, {0, 0}});
            line({{0.7f, 0}, {0.7f, 1.4f}});
            line({{0.1f, 1.0f}, {0.4f, 1.3f}});
            line({{0.4f, 1.0f}, {0.1f, 1.3f}});
            line({{0.9f, 0.7f}, {1.9f, 0.3f}});
            line({{1.7f, 0.25f}, {1.9f, 0.3f}, {1.75f, 0.45f}});
            break;
        case 4:  // an oxygen balloon
            line({{0.3f, 0.2f}, {0.7f, 0.2f}, {0.7f, 1.4f}, {0.3f, 1.4f}, {0.3f, 0.2f}});
            line({{0.4f, 0.2f}, {0.4f, 0.05f}, {0.6f, 0.05f}, {0.6f, 0.2f}});
            line({{0.35f, 0.6f}, {0.65f, 0.6f}});
            break;
        case 5:  // a capsule
            line({{0.2f, 1.6f}, {1.0f, 1.6f}});
            line({{0.3f, 1.6f}, {0.3f, 0.3f}, {0.6f, 0.05f}, {0.9f, 0.3f}, {0.9f, 1.6f}});
            line({{0.45f, 0.5f}, {0.45f, 1.2f}});
            break;
        default:
            break;
    }
}

}  // namespace

// Counts from 1, and must stay in step with the name MakeNotePicture gives its picture.
std::vector<std::string> NotePictureNames() {
    std::vector<std::string> out;
    for (int i = 0; i < kNoteCount; ++i) out.push_back("Note" + std::to_string(i + 1));
    return out;
}

const std::array<const char*, kNoteCount>& NoteTexts() {
    // Built once, on the first call. The pointers refer to string literals, so they stay valid for
    // the whole run.
    static const std::array<const char*, kNoteCount> t = [] {
        std::array<const char*, kNoteCount> a{};
        for (int i = 0; i < kNoteCount; ++i) a[size_t(i)] = Notes()[size_t(i)].text;
        return a;
    }();
    return t;
}

// Paints one note from start to end. An index out of range is clamped to the first or last note.
Picture MakeNotePicture(int index) {
    index = std::clamp(index, 0, kNoteCount - 1);
    const int W = 480, H = 640;
    // Seeds are 17 apart, so the +1 and +2 used below never meet another note's seed.
    const uint32_t seed = 300u + static_cast<uint32_t>(index) * 17u;
    Canvas cv(W, H);
    // Indexes 1, 4, 7 and so on keep straight edges; the others are torn.
    Paper(cv, seed, index % 3 != 1);
    Ink ink(W, H);
    Rng rng(seed + 1);
    const NoteSpec& spec = Notes()[size_t(index)];
    // The hand writes as large as the page allows: the longest line fits the
    // width, and the lines (with the drawing) the height.
    std::vector<std::string> all;
    {
        std::istringstream in(spec.text);
        for (std::string l; std::getline(in, l);) all.push_back(l);
    }
    float widest = 1.0f;
    for (const std::string& l : all) {
        float units = 0.0f;
        // 6.25 and 1.8 are the middles of the random ranges Write uses for a space and for the gap
        // between letters; keep them in step or lines may run off the page.
        for (char c : l) units += c == ' ' ? 6.25f : GlyphWidth(c) + 1.8f;
        widest = std::max(widest, units);
    }
    const float drawingSpace = spec.drawing ? 190.0f : 0.0f;
    // Widths are in tenths of the cap height, hence the 10: a longest line of 195 units in the 390
    // pixels available gives a size of 20.
    float size = std::min(30.0f, (static_cast<float>(W) - 90.0f) / widest * 10.0f);
    // The first note has 12 lines and a drawing: 340 pixels over 12 * 1.7 gives at most 16.7.
    // Blank lines count in full here though they take less below, which leaves some slack.
    size = std::min(size, (static_cast<float>(H) - 110.0f - drawingSpace) / (static_cast<float>(all.size()) * 1.7f));
    const float lead = size * 1.7f;
    // y is a baseline and letters rise above it, so the first line starts one cap height below the
    // margin.
    float y = 50.0f + size;
    for (const std::string& l : all) {
        const float x = 40.0f + rng.Range(-4.0f, 6.0f);
        if (!l.empty()) Write(ink, l, x, y, size, std::max(1.3f, size / 15.0f), rng);
        y += l.empty() ? lead * 0.6f : lead * rng.Range(0.96f, 1.04f);
    }
    // Follows the text but starts no lower than 200 pixels from the bottom, so the tallest figure
    // still fits on the page.
    if (spec.drawing) Drawing(ink, spec.drawing, W - 250.0f, std::min(y, H - 200.0f), 95.0f, rng);
    // Blue-black ballpoint; the oldest notes have faded to brown.
    const Rgb pen = index >= 5 ? Rgb{0.28f, 0.14f, 0.08f} : Rgb{0.07f, 0.08f, 0.2f};
    InkOnto(cv, ink, pen, seed + 2);
    return cv.ToPicture("Note" + std::to_string(index + 1));
}

// MakeScarePicture casts its index to MonsterBody and also uses it to pick a row of kFaces, so the
// two counts can't differ.
static_assert(kScareCount == kMonsterBodyCount, "one scare face per monster body");

// Paints the face in layers, later ones covering earlier: backdrop, skin, hair, eyes, nostrils,
// mouth, then vignette and grain. Moving a layer changes what hides what.
Picture MakeScarePicture(int index) {
    index = std::clamp(index, 0, kScareCount - 1);
    const int S = 384;
    Canvas cv(S, S);
    const uint32_t seed = 900u + static_cast<uint32_t>(index) * 31u;
    Noise2 n(seed), warp(seed + 5), vein(seed + 9);
    Rng rng(seed);
    // The face of the body that kills with this picture: its skin as a
    // flash would show it, its eyes, its mouth.
    const BodyPlan& plan = PlanOf(static_cast<MonsterBody>(index));
    // Positions are fractions of the picture's side, taken from its centre with y down. Painting
    // uses -1..1, twice that scale, which is why most uses below multiply by 2.
    struct Face {
        float width, height, eyeY, eyeGap, eyeR, mouthY, mouthW, mouthH;
    };
    // Rows follow the order of the MonsterBody values.
    static constexpr Face kFaces[kScareCount] = {
        {0.30f, 0.48f, -0.08f, 0.13f, 0.075f, 0.22f, 0.10f, 0.21f},  // long and narrow
        {0.26f, 0.52f, -0.04f, 0.12f, 0.06f, 0.30f, 0.09f, 0.24f},   // longer, jaw unhinged
        {0.42f, 0.40f, -0.10f, 0.17f, 0.085f, 0.18f, 0.22f, 0.13f},  // broad and heavy
        {0.36f, 0.48f, -0.05f, 0.14f, 0.07f, 0.24f, 0.12f, 0.24f},   // the ghost
    };
    const Face& f = kFaces[index];
    const float skinLuma = 0.3f * plan.skin.r + 0.59f * plan.skin.g + 0.11f * plan.skin.b;
    const float skinMax = std::max({plan.skin.r, plan.skin.g, plan.skin.b});
    // Brightens the skin towards a luma of 0.62, never darkens it, and stops when the strongest
    // channel reaches 0.9 so the hue holds. Skin of (0.4, 0.1, 0.1) has luma 0.19 and would need
    // 3.26, but is held to 2.25.
    const float lift = std::max(1.0f, std::min(0.62f / std::max(skinLuma, 1e-3f), 0.9f / skinMax));
    const Rgb skin{plan.skin.r * lift, plan.skin.g * lift, plan.skin.b * lift};
    const Rgb glow{plan.eye.r, plan.eye.g, plan.eye.b};
    struct EyeSpot {
        float x, y, r;
        bool sewn;
    };
    std::vector<EyeSpot> eyes;
    for (float side : {-1.0f, 1.0f}) {
        const bool sewn = plan.eyes == EyeStyle::OneSewn && side < 0;
        // With one eye sewn shut, the open one is made 1.3 times larger.
        const float r = plan.eyes == EyeStyle::OneSewn && !sewn ? f.eyeR * 1.3f : f.eyeR;
        eyes.push_back({side * f.eyeGap * 2, f.eyeY * 2, r, sewn});
        if (plan.eyes == EyeStyle::Cluster)
            eyes.push_back({side * f.eyeGap * 1.1f, f.eyeY * 2 - 0.16f, f.eyeR * 0.5f, false});
    }
    cv.Each([&](int px, int py, Rgb& out) {
        float x = (float(px) / S - 0.5f) * 2.0f, y = (float(py) / S - 0.5f) * 2.0f;
        // Warp the whole face so nothing is quite where it should be.
        x += (warp.Fbm(x * 2 + 3, y * 2, 3) - 0.5f) * 0.12f;
        y += (warp.Fbm(x * 2, y * 2 + 7, 3) - 0.5f) * 0.12f;
        const float grain = n.Fbm(x * 30, y * 30, 2);
        Rgb c{0.02f + 0.04f * grain, 0.015f + 0.02f * grain, 0.02f + 0.02f * grain};
        // Squared distance in the head's ellipse: 0 at the centre, 1 on the outline. Shading and
        // the fade to black both use it.
        const float head = (x * x) / (f.width * f.width * 4) + ((y - 0.02f) * (y - 0.02f)) / (f.height * f.height * 4);
        if (head < 1.0f) {
            const float shade = 0.55f + 0.45f * (1.0f - head) + 0.2f * (n.Fbm(x * 6, y * 6, 4) - 0.5f);
            c = {skin.r * shade, skin.g * shade, skin.b * shade};
            // Veins.
            const float v = std::fabs(vein.Fbm(x * 5, y * 5, 4) - 0.5f);
            if (v < 0.018f) c = Lerp(c, Rgb{0.25f, 0.05f, 0.08f}, 0.7f * (1 - v / 0.018f));
            // Sunken cheeks.
            for (float side : {-1.0f, 1.0f}) {
                const float d = std::hypot(x - side * f.width * 1.1f, y - 0.1f);
                c = Lerp(c, Rgb{0, 0, 0}, 0.5f * (1.0f - Smooth(0.0f, 0.25f, d)));
            }
            // The brute's hide is sewn up across the face.
            if (plan.body == MonsterBody::Brute) {
                // Zero along a slanted line across the face; the test below thickens it into the
                // seam.
                const float seam = x * 0.35f + y + 0.15f;
                if (std::fabs(seam) < 0.01f) c = Rgb{0.08f, 0.03f, 0.02f};
                const float along = x - seam * 0.35f;
                // Distance to the nearest whole number marks a stitch every 0.04 along the seam.
                if (std::fabs(seam) < 0.05f && std::fabs(along * 25.0f - std::round(along * 25.0f)) < 0.12f)
                    c = Rgb{0.1f, 0.04f, 0.03f};
            }
        }
        // Fades the rim out softly. From 1.1 outwards all is black until hair and eyes are added.
        c = Lerp(c, Rgb{0, 0, 0}, Smooth(0.9f, 1.1f, head));
        // The apparition's black hair hangs down either side of its face.
        if (plan.body == MonsterBody::Apparition) {
            // How far the pixel lies outside the hairline. The y term moves that line inwards
            // further down, so the hair closes in around the chin.
            const float strand = std::fabs(x) - f.width * 1.3f - 0.08f * warp.At(x * 3, y * 9) + 0.12f * y;
            const float lock = std::fabs(std::sin(x * 38.0f + 4.0f * warp.At(x * 2, y * 3)));
            if (strand > 0.0f && strand < 0.5f && y > -0.75f && lock > 0.18f)
                c = Lerp(c, Rgb{0.01f, 0.01f, 0.015f}, 0.9f);
        }
        // Eyes: black pits, a burning point in each open one; a sewn eye a
        // slit crossed with stitches.
        for (const EyeSpot& eye : eyes) {
            const float ex = eye.x, ey = eye.y;
            // Squeezed in x and stretched in y, so the pits come out wider than tall.
            const float d = std::hypot((x - ex) * 0.9f, (y - ey) * 1.2f);
            c = Lerp(c, Rgb{0, 0, 0}, 1.0f - Smooth(eye.r * 2 * 0.8f, eye.r * 2 * 1.3f, d));
            if (eye.sewn) {
                if (std::fabs(y - ey) < 0.012f && std::fabs(x - ex) < eye.r * 2) c = {0.1f, 0.02f, 0.02f};
                for (int k = -2; k <= 2; ++k)
                    if (std::fabs(x - ex - k * 0.04f) < 0.006f && std::fabs(y - ey) < 0.05f) c = {0.12f, 0.03f, 0.03f};
            } else {
                // A burning iris and a halo around it.
                const float rr = eye.r / f.eyeR;
                // Peaks at 1.6 and is added on top, so a bright eye colour burns out to full in
                // the middle.
                const float g = std::exp(-d * d / (0.0022f * rr)) * 1.6f;
                c = {c.r + glow.r * g, c.g + glow.g * g, c.b + glow.b * g};
            }
            // Tears of blood under the big eyes.
            if (eye.r >= f.eyeR && std::fabs(x - ex - (ex < 0 ? -0.02f : 0.02f)) < 0.012f && y > ey &&
                y < ey + 0.5f + 0.3f * n.At(x * 10, 1))
                c = Lerp(c, Rgb{0.35f, 0.0f, 0.02f}, 0.8f);
        }
        // No nose to speak of: two slits.
        for (float side : {-1.0f, 1.0f}) {
            // Places the slits just below halfway between eyes and mouth: for the first face,
            // (-0.08 + 0.22) * 1.05 = 0.147.
            const float nx = x - side * 0.035f, ny = y - (f.eyeY + f.mouthY) * 1.05f;
            if (std::fabs(nx + side * ny * 0.3f) < 0.012f && std::fabs(ny) < 0.05f) c = Lerp(c, Rgb{0, 0, 0}, 0.85f);
        }
        // The mouth: a tall black hole ringed with jagged teeth.
        const float mx = x / (f.mouthW * 2), my = (y - f.mouthY * 2) / (f.mouthH * 2);
        // Below 1 is the hole, and from 1 to 1.35 the ring that holds the teeth.
        const float m = mx * mx + my * my;
        if (m < 1.35f && m >= 1.0f) {
            const float ang = std::atan2(my, mx);
            const float turns = ang * 7.0f + 100.0f;
            // Seven slots per radian make about 44 round the mouth. This is the distance from the
            // middle of a slot; the allowed width shrinks from 0.32 at the hole to 0 at 1.35, so
            // the teeth taper outwards.
            const float tooth = std::fabs(turns - std::floor(turns) - 0.5f);
            if (tooth < 0.32f * (1.35f - m) / 0.35f) c = Rgb{0.78f, 0.74f, 0.6f};
        }
        if (m < 1.0f) c = Lerp(Rgb{0.25f, 0.02f, 0.03f}, Rgb{0, 0, 0}, Smooth(0.0f, 0.6f, 1.0f - m));
        // Vignette and grain.
        const float r = std::hypot(float(px) / S - 0.5f, float(py) / S - 0.5f);
        const float vig = 1.0f - Smooth(0.3f, 0.75f, r);
        const float noise = (n.At(float(px) * 1.7f, float(py) * 1.7f) - 0.5f) * 0.08f;
        // Grain goes on after the vignette, so the dark corners keep it too.
        out = {c.r * vig + noise, c.g * vig + noise, c.b * vig + noise};
    });
    // The ghost of the screamers is smeared sideways, as if it moved.
    if (plan.body == MonsterBody::Apparition) {
        Canvas copy = cv;
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                Rgb sum{0, 0, 0};
                for (int k = 0; k < 12; ++k) {
                    // Averages twelve samples, every second pixel up to 22 to the right. Past the
                    // edge the last column repeats.
                    const Rgb& s = copy.At(std::min(S - 1, x + k * 2), y);
                    sum.r += s.r, sum.g += s.g, sum.b += s.b;
                }
                const Rgb& own = copy.At(x, y);
                cv.At(x, y) = Lerp(own, Rgb{sum.r / 12, sum.g / 12, sum.b / 12}, 0.5f);
            }
    }
    (void)rng;
    // Numbered from 0, while the notes count from 1.
    return cv.ToPicture("Screemer" + std::to_string(index));
}

std::vector<Picture> MakeGamePictures() {
    std::vector<Picture> out;
    for (int i = 0; i < kNoteCount; ++i) out.push_back(MakeNotePicture(i));
    for (int i = 0; i < kScareCount; ++i) out.push_back(MakeScarePicture(i));
    return out;
}

void RegisterGamePictures(Engine& engine, const std::vector<Picture>& pictures) {
    RenderSystem& rs = Rendering(engine);
    for (const Picture& p : pictures) {
        const Sprite* have = rs.FindSprite(p.name);
        // Skips a picture whose size and bytes match the sprite already registered, so calling
        // this again with the same pictures registers nothing.
        if (have && have->width == p.width && have->height == p.height && have->rgba == p.rgba) continue;
        rs.RegisterSprite(p.name, p.width, p.height, p.rgba);
    }
}

}  // namespace karvoth
