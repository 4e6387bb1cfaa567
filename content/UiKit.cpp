#include "content/UiKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Ui.h"

namespace karvoth::uikit {

// The base of every builder here: it creates the object under the parent, or with no parent
// transform when that is null, and copies the placement into its RectTransform.
GameObject* Element(Engine& e, const std::string& name, GameObject* parent, const Place& p) {
    GameObject* go = e.CreateGameObject(name, parent ? &parent->transform() : nullptr);
    go->SetLayer(5);  // "UI"
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = p.anchorMin;
    rt->anchorMax = p.anchorMax;
    rt->pivot = p.pivot;
    rt->anchoredPosition = p.pos;
    rt->sizeDelta = p.size;
    return go;
}

GameObject* Box(Engine& e, const std::string& name, GameObject* parent, const Place& p, Color c,
                const std::string& sprite) {
    GameObject* go = Element(e, name, parent, p);
    auto* img = go->AddComponent<Image>();
    img->color = c;
    img->sprite = sprite;
    return go;
}

GameObject* Panel(Engine& e, const std::string& name, GameObject* parent, const Place& p,
                  Color fill) {
    // The edge is the panel's own rectangle; the fill sits 3 units inside it.
    GameObject* edge = Box(e, name, parent, p, kPanelEdge);
    GameObject* inner = Box(e, "Fill", edge, Place::Fill(3.0f), fill);
    // The fill covers nearly the whole panel, so it must let pointer hits through to the edge
    // object, which is the one returned to the caller.
    inner->GetComponent<Image>()->raycastTarget = false;
    return edge;
}

Text* Label(Engine& e, const std::string& name, GameObject* parent, const Place& p,
            const std::string& text, int size, TextAnchor align, Color c) {
    GameObject* go = Element(e, name, parent, p);
    auto* t = go->AddComponent<Text>();
    t->fontSize = size;
    t->alignment = align;
    t->color = c;
    // Text does not catch the pointer, so a label on a button cannot swallow the button's clicks.
    t->raycastTarget = false;
    t->SetText(text);
    return t;
}

Button* MakeButton(Engine& e, const std::string& name, GameObject* parent, const Place& p,
                   const std::string& label, std::function<void()> onClick, int size) {
    GameObject* go = Box(e, name, parent, p, kButton);
    auto* b = go->AddComponent<Button>();
    // Tints multiply the dark face: hover lifts it toward the accent.
    b->colors.normalColor = Color::white();
    // Values above 1 are intended: the tint is a multiplier, and the dark face needs more than 1
    // to get brighter.
    b->colors.highlightedColor = Color(2.4f, 1.9f, 1.2f, 1.0f);
    b->colors.pressedColor = Color(3.2f, 2.4f, 1.2f, 1.0f);
    b->colors.disabledColor = Color(0.7f, 0.7f, 0.7f, 0.5f);
    // The label has to stay the first child, because ButtonLabel looks for it at index 0.
    Label(e, "Label", go, Place::Fill(8.0f), label, size);
    if (onClick) b->onClick.Subscribe(std::move(onClick));
    return b;
}

InputField* MakeField(Engine& e, const std::string& name, GameObject* parent, const Place& p,
                      const std::string& placeholder, int characterLimit) {
    GameObject* go = Box(e, name, parent, p, Color(0.08f, 0.085f, 0.1f, 0.95f));
    auto* f = go->AddComponent<InputField>();
    f->characterLimit = characterLimit;
    Text* ph = Label(e, "Placeholder", go, Place::Fill(16.0f), placeholder, kBody,
                     TextAnchor::MiddleLeft, kDim);
    // Both texts fill the same rectangle; the field is given each of them below, one as the typed
    // text and one as the placeholder.
    Text* t = Label(e, "Text", go, Place::Fill(16.0f), "", kBody, TextAnchor::MiddleLeft);
    f->textComponent = t;
    f->placeholder = &ph->gameObject();
    return f;
}

// The frame starts as a 10 by 10 square in the middle of the parent, so the caller has to size it,
// as the HUD markers do with FillParent. The four edges are anchored to its sides and follow any
// later size.
GameObject* Outline(Engine& e, const std::string& name, GameObject* parent, float t, Color c) {
    GameObject* f = Element(e, name, parent, Place::Centre({0, 0}, {10, 10}));
    // Each strip stretches along one side and is t thick across it. The pivot lies on that side,
    // so the strip grows inward and the outline never sticks out of the frame.
    const Place edges[] = {{{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, t}},
                           {{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, t}},
                           {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {t, 0}},
                           {{1, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {t, 0}}};
    for (const Place& p : edges) Box(e, "Edge", f, p, c)->GetComponent<Image>()->raycastTarget = false;
    return f;
}

// Gives null for a null button, one without children, or one whose first child has no Text.
Text* ButtonLabel(GameObject* button) {
    if (!button || button->transform().childCount() == 0) return nullptr;
    return button->transform().GetChild(0)->gameObject().GetComponent<Text>();
}

// Reports where the box was pressed as a fraction of its width: with the box at x = 200 and 400
// wide, a press at 300 gives 0.25. The fill starts at full width and the handler does not resize
// it; that is left to onFraction. Only the press is reported, not a drag.
GameObject* SliderFill(Engine& e, GameObject* box, std::function<void(float)> onFraction) {
    GameObject* fill = Box(e, "Fill", box, {{0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {0, 0}},
                           Color(kAccent.r, kAccent.g, kAccent.b, 0.35f));
    fill->GetComponent<Image>()->raycastTarget = false;
    auto* trigger = box->AddComponent<EventTrigger>();
    trigger->onPointerDown.Subscribe([box, onFraction](const PointerEventData& ev) {
        Rect rr = box->GetComponent<RectTransform>()->worldRect();
        // The width test avoids dividing by zero while the box has no size.
        if (rr.width > 0) onFraction((ev.position.x - rr.x) / rr.width);
    });
    return fill;
}

// ---------------------------------------------------------------- pictures

namespace {

// A white picture whose alpha is the coverage of `inside(x, y)` over
// x, y in -1..1 (y up), 4x4 samples a pixel for smooth edges; `shade`
// gives the grey of a covered sample (1 = white) so one picture can hold
// two tones.
template <class Inside, class Shade>
std::vector<uint8_t> Raster(int n, Inside inside, Shade shade) {
    std::vector<uint8_t> px(size_t(n) * size_t(n) * 4, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float cover = 0, grey = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at the centres of a 4x4 grid inside the pixel. The y formula is
                    // flipped because row 0 is the top of the picture while shapes are described
                    // with y up.
                    float x = ((i + (sx + 0.5f) / 4) / n) * 2 - 1;
                    float y = 1 - ((j + (sy + 0.5f) / 4) / n) * 2;
                    if (inside(x, y)) {
                        cover += 1;
                        grey += shade(x, y);
                    }
                }
            uint8_t* p = &px[(size_t(j) * size_t(n) + size_t(i)) * 4];
            // The grey is averaged over covered samples only, so an edge pixel fades in alpha
            // without turning darker. Empty pixels stay white, which keeps black from bleeding
            // into the edges when the picture is scaled.
            float g = cover > 0 ? grey / cover : 1;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(std::clamp(g, 0.0f, 1.0f) * 255);
            p[3] = static_cast<uint8_t>(cover / 16 * 255);
        }
    return px;
}
template <class Inside>
std::vector<uint8_t> Raster(int n, Inside inside) {
    return Raster(n, inside, [](float, float) { return 1.0f; });
}

// A cross-hair mark from a signed distance `d(x, y)` (negative inside,
// x, y in -1..1): white inside, then a dark rim `rim` wide, so the mark
// reads on a lit wall as well as in the dark. 4x4 samples a pixel.
template <class Distance>
std::vector<uint8_t> Mark(int n, float rim, Distance d) {
    std::vector<uint8_t> px(size_t(n) * size_t(n) * 4, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float white = 0, dark = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    float x = ((i + (sx + 0.5f) / 4) / n) * 2 - 1;
                    float y = 1 - ((j + (sy + 0.5f) / 4) / n) * 2;
                    const float v = d(x, y);
                    // The distance must be in the same -1..1 units as the rim, since the two are
                    // compared directly.
                    if (v <= 0) white += 1;
                    else if (v <= rim) dark += 1;
                }
            // The rim is a shade, not a solid: a little of the scene shows through.
            const float a = (white + 0.85f * dark) / 16;
            // Dark samples weigh 0.85 in both alpha and grey. With 8 white and 8 dark samples the
            // alpha is 14.8 / 16 = 0.925 and the grey 8 / 14.8 = 0.54.
            const float grey = white + 0.85f * dark > 0 ? white / (white + 0.85f * dark) : 1.0f;
            uint8_t* p = &px[(size_t(j) * size_t(n) + size_t(i)) * 4];
            p[0] = p[1] = p[2] = static_cast<uint8_t>(grey * 255);
            p[3] = static_cast<uint8_t>(a * 255);
        }
    return px;
}

// Takes half sizes, not full ones. The point is measured against the rectangle shrunk by r on each
// side and is inside when it lies within r of it, which rounds the corners. The radius should not
// exceed either half size.
bool RoundRect(float x, float y, float cx, float cy, float hw, float hh, float r) {
    float dx = std::max(std::fabs(x - cx) - (hw - r), 0.0f);
    float dy = std::max(std::fabs(y - cy) - (hh - r), 0.0f);
    return dx * dx + dy * dy <= r * r;
}

// The curve (x² + y² - 1)³ = x² y³ reaches a little beyond 1, so the point is scaled by 1.25 to
// make the heart fit the picture. The 0.15 moves it down by 0.12; its tip then lies at y = -0.92.
bool Heart(float x, float y) {
    x *= 1.25f;
    y = y * 1.25f + 0.15f;
    float a = x * x + y * y - 1;
    return a * a * a - x * x * y * y * y <= 0;
}

// The three parts overlap vertically, so no gap shows between them: the body ends at 0.66 and the
// neck starts at 0.58.
bool Tank(float x, float y) {
    return RoundRect(x, y, 0, -0.12f, 0.42f, 0.78f, 0.38f) ||
           RoundRect(x, y, 0, 0.72f, 0.15f, 0.14f, 0.04f) ||
           RoundRect(x, y, 0.12f, 0.86f, 0.28f, 0.07f, 0.03f);
}

bool Battery(float x, float y) {
    bool outer = RoundRect(x, y, 0, -0.08f, 0.48f, 0.8f, 0.12f);
    bool hole = RoundRect(x, y, 0, -0.08f, 0.35f, 0.67f, 0.05f);
    bool cap = RoundRect(x, y, 0, 0.8f, 0.2f, 0.1f, 0.03f);
    // Three charge cells inside the case.
    bool cells = false;
    // The cell centres are at -0.52, -0.10 and 0.32; each is 0.3 high, which leaves gaps of 0.12
    // between them.
    for (int k = 0; k < 3; ++k) cells = cells || RoundRect(x, y, 0, -0.52f + 0.42f * k, 0.25f, 0.15f, 0.03f);
    return (outer && !hole) || cap || cells;
}

// The width w counts to both sides of r, so r = 0.88 and w = 0.08 covers 0.80 to 0.96.
bool Ring(float x, float y, float r, float w) {
    float d = std::sqrt(x * x + y * y);
    return std::fabs(d - r) <= w;
}

// A sheet of paper with lines of "handwriting" and a stain; stands in until
// the real note pictures are registered.
std::vector<uint8_t> Paper(int w, int h, uint32_t seed) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    auto rnd = [&seed] {
        // The seed is the function's own copy, so the same argument draws the same page each time.
        // The multiplication is meant to wrap, which is well defined for unsigned numbers.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1 << 24);
    };
    std::vector<float> lineEnd(64);
    for (float& l : lineEnd) l = 0.55f + 0.35f * rnd();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            float u = float(i) / w, v = float(j) / h;
            float base = 0.86f - 0.1f * std::fabs(u - 0.5f) - 0.08f * v;
            float r = base, g = base * 0.95f, b = base * 0.8f;
            int line = int((v - 0.12f) / 0.055f);
            float inLine = (v - 0.12f) / 0.055f - float(line);
            bool writing = v > 0.12f && v < 0.88f && line >= 0 && line < 64 && u > 0.1f &&
                           u < lineEnd[size_t(line)] && inLine > 0.35f && inLine < 0.62f &&
                           std::sin(u * 190.0f + float(line) * 7.0f) > -0.35f;
            if (writing) r = 0.16f, g = 0.12f, b = 0.1f;
            // The stain is a circle in u and v, so on a 384 by 512 sheet it comes out taller than
            // wide.
            float sx = u - 0.72f, sy = v - 0.78f;
            if (sx * sx + sy * sy < 0.006f) r *= 0.7f, g *= 0.55f, b *= 0.5f;
            uint8_t* p = &px[(size_t(j) * size_t(w) + size_t(i)) * 4];
            p[0] = uint8_t(r * 255), p[1] = uint8_t(g * 255), p[2] = uint8_t(b * 255), p[3] = 255;
        }
    return px;
}

// A pale face with black eyes and mouth on red-black: stands in for the
// jump-scare pictures.
std::vector<uint8_t> ScareFace(int n, float twist) {
    std::vector<uint8_t> px(size_t(n) * size_t(n) * 4);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            float x = float(i) / n * 2 - 1, y = 1 - float(j) / n * 2;
            float fx = x / 0.62f, fy = (y - 0.05f) / 0.85f;
            bool face = fx * fx + fy * fy < 1;
            // Taking |x| draws both eyes with one test, while twist * x uses the signed x and so
            // lifts one eye and lowers the other. With twist 0.15 the eye centres are near y =
            // 0.26 and 0.18.
            float ex = std::fabs(x) - 0.25f, ey = y - 0.22f - twist * x;
            bool eye = ex * ex / 0.012f + ey * ey / 0.03f < 1;
            float mx = x / 0.22f, my = (y + 0.42f) / 0.26f;
            bool mouth = mx * mx + my * my < 1;
            float r = 0.18f, g = 0.0f, b = 0.0f;
            if (face) r = g = b = 0.78f - 0.3f * (fx * fx + fy * fy);
            // Eyes and mouth are painted after the face and only within it.
            if (face && (eye || mouth)) r = g = b = 0.02f;
            uint8_t* p = &px[(size_t(j) * size_t(n) + size_t(i)) * 4];
            p[0] = uint8_t(r * 255), p[1] = uint8_t(g * 255), p[2] = uint8_t(b * 255), p[3] = 255;
        }
    return px;
}

// A rounded card: `edge` border of width `w` around `fill`.
std::vector<uint8_t> Card(int W, int H, Color fill, Color edge, float w) {
    std::vector<uint8_t> px(size_t(W) * size_t(H) * 4);
    // Coordinates here are pixels from the middle of the card, unlike the -1..1 of the icons, so
    // the radius and border width are pixels too.
    float hw = W * 0.5f, hh = H * 0.5f, r = 18;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            float x = i + 0.5f - hw, y = j + 0.5f - hh;
            bool in = RoundRect(x, y, 0, 0, hw, hh, r);
            // The inner radius shrinks with the border so both curves share a centre and the
            // border keeps its width round the corners: 18 - 3 = 15 for the normal card.
            bool inner = RoundRect(x, y, 0, 0, hw - w, hh - w, std::max(1.0f, r - w));
            // A soft vertical shade on the face.
            float shade = 1.0f + 0.18f * (0.5f - float(j) / H);
            Color c = !in ? Color::clear() : inner ? fill * shade : edge;
            // Restores the alpha of the fill, so the shade affects only its colour.
            if (inner) c.a = fill.a;
            uint8_t* p = &px[(size_t(j) * size_t(W) + size_t(i)) * 4];
            // The clamp matters because the shade reaches 1.09 at the top and can lift a bright
            // fill past what a byte holds.
            p[0] = uint8_t(std::clamp(c.r, 0.f, 1.f) * 255), p[1] = uint8_t(std::clamp(c.g, 0.f, 1.f) * 255);
            p[2] = uint8_t(std::clamp(c.b, 0.f, 1.f) * 255), p[3] = uint8_t(std::clamp(c.a, 0.f, 1.f) * 255);
        }
    return px;
}

void Offer(RenderSystem& rs, const std::string& name, int w, int h, std::vector<uint8_t> px) {
    if (!rs.FindSprite(name)) rs.RegisterSprite(name, w, h, std::move(px));
}

}  // namespace

void RegisterUiPictures(Engine& e) {
    RenderSystem& rs = Rendering(e);
    // One name stands for the whole set, which makes a second call harmless. A picture added below
    // is skipped whenever this name exists.
    if (rs.FindSprite("UiCrossIdle")) return;
    // The cross-hair: a dot, and over a usable thing a ring round a smaller
    // dot. Drawn at 128 so a 4K screen (the cross-hair 84 px) stays sharp.
    constexpr int n = 128;
    rs.RegisterSprite("UiCrossIdle", n, n, Mark(n, 0.14f, [](float x, float y) {
                          return std::sqrt(x * x + y * y) - 0.28f;
                      }));
    rs.RegisterSprite("UiCrossUse", n, n, Mark(n, 0.1f, [](float x, float y) {
                          const float r = std::sqrt(x * x + y * y);
                          // The smaller of two signed distances is the union of the shapes: a ring
                          // from 0.64 to 0.80 and a dot of radius 0.17, each getting its own dark
                          // rim.
                          return std::min(std::fabs(r - 0.72f) - 0.08f, r - 0.17f);
                      }));
    rs.RegisterSprite("UiHeart", 128, 128, Raster(128, Heart));
    rs.RegisterSprite("UiOxygen", 128, 128, Raster(128, Tank));
    rs.RegisterSprite("UiBattery", 128, 128, Raster(128, Battery));
    rs.RegisterSprite("UiRound", 128, 128, Raster(128, [](float x, float y) {
                          return x * x + y * y < 0.98f;
                      }));
    // On-screen button faces: a ring with the symbol, filled when on.
    auto face = [](bool on, auto symbol) {
        return Raster(
            128, [=](float x, float y) { return Ring(x, y, 0.88f, 0.08f) || symbol(x, y) || (on && x * x + y * y < 0.64f); },
            [=](float x, float y) { return on && symbol(x, y) ? 0.15f : 1.0f; });
    };
    auto lamp = [](float x, float y) {
        // A rounded handle below a head that widens upward, from a half width of 0.14 at y = 0.02
        // to 0.42 at y = 0.42.
        return RoundRect(x, y, 0, -0.25f, 0.14f, 0.3f, 0.05f) ||
               (y > 0.02f && y < 0.42f && std::fabs(x) < 0.14f + (y - 0.02f) * 0.7f);
    };
    auto person = [](bool low) {
        return [=](float x, float y) {
            // The crouching figure has its head lower and its body shorter; the head just touches
            // the body in both poses.
            float hy = low ? 0.12f : 0.42f;
            return (x * x + (y - hy) * (y - hy) < 0.03f) ||
                   RoundRect(x, y, 0, low ? -0.25f : -0.1f, 0.17f, low ? 0.22f : 0.36f, 0.08f);
        };
    };
    rs.RegisterSprite("UiFlashOff", 128, 128, face(false, lamp));
    rs.RegisterSprite("UiFlashOn", 128, 128, face(true, lamp));
    rs.RegisterSprite("UiStand", 128, 128, face(false, person(false)));
    rs.RegisterSprite("UiCrouch", 128, 128, face(true, person(true)));
    rs.RegisterSprite("UiUse", 128, 128, face(false, [](float x, float y) {
                          return Ring(x, y, 0.35f, 0.09f) || (std::fabs(x) < 0.09f && y > 0 && y < 0.5f);
                      }));
    {
        // Black that fades out over its right half: a wash behind menu text.
        constexpr int W = 256, H = 4;
        std::vector<uint8_t> px(size_t(W) * H * 4, 0);
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i) {
                float u = (i + 0.5f) / W;
                // Full strength up to the middle, then a squared falloff: at u = 0.75 the alpha is
                // 0.72 * 0.25 = 0.18. Only alpha is written, as the buffer starts out black.
                float a = u < 0.5f ? 0.72f : 0.72f * (1.0f - (u - 0.5f) / 0.5f) * (1.0f - (u - 0.5f) / 0.5f);
                px[(size_t(j) * W + size_t(i)) * 4 + 3] = uint8_t(a * 255);
            }
        rs.RegisterSprite("UiShadeLeft", W, H, std::move(px));
    }
    rs.RegisterSprite("UiStageNormal", 180, 100,
                      Card(180, 100, Color(0.13f, 0.14f, 0.16f, 0.95f), Color(0.3f, 0.3f, 0.32f, 1), 3));
    rs.RegisterSprite("UiStageSelected", 180, 100,
                      Card(180, 100, Color(0.36f, 0.24f, 0.08f, 0.97f), kAccent, 6));
    // Stand-ins for the level content's own pictures (kept when it registers them).
    for (int i = 1; i <= 4; ++i)
        Offer(rs, "Note" + std::to_string(i), 384, 512, Paper(384, 512, 77u * uint32_t(i)));
    // The twist runs through -0.15, 0, 0.15 and 0.3, so the four faces differ.
    for (int i = 0; i < 4; ++i)
        Offer(rs, "Screemer" + std::to_string(i), 256, 256, ScareFace(256, 0.15f * float(i - 1)));
}

}  // namespace karvoth::uikit
