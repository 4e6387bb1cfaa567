/*
 * Walks the interface's draw list and turns each image or text into sprites, rectangles and glyph
 * runs on the painter, then puts the caret of the focused field on top. World rectangles measured
 * from the bottom of the screen are first flipped to the painter's coordinates, which run down
 * from the top. Text and caret share one anchor calculation, so the caret lands where the text is
 * drawn. Nothing is kept between calls; the blink comes from the engine's unscaled time.
 */
#include "engine/desktop/UiPainter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/desktop/Font.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace karvoth {

namespace {

struct TopLeftRect {
    float x, y, w, h;
};

// The top edge lies y + height above the bottom: on a screen 1080 high, a rectangle at y 100 with
// height 50 starts at 1080 - 150 = 930.
TopLeftRect ToTopLeft(const Rect& r, int screenHeight) {
    return {r.x, static_cast<float>(screenHeight) - (r.y + r.height), r.width, r.height};
}

// Where a block of `size` sits in `box` for an anchor (three to a row,
// upper-left first).
Vector2 Align(TopLeftRect box, Vector2 size, TextAnchor anchor) {
    // The remainder picks the column and the quotient the row. Anchor 5 gives column 2, row 1, so
    // fx = 1 and fy = 0.5: right edge, middle. A block larger than the box gets a negative offset
    // and hangs over.
    int a = static_cast<int>(anchor);
    float fx = 0.5f * static_cast<float>(a % 3), fy = 0.5f * static_cast<float>(a / 3);
    return {box.x + (box.w - size.x) * fx, box.y + (box.h - size.y) * fy};
}

void PaintImage(const Image& img, Painter2D& p, const RenderSystem* rs) {
    Rect r = const_cast<Image&>(img).rectTransform().worldRect();
    TopLeftRect b = ToTopLeft(r, p.height());
    const Sprite* sp = rs && !img.sprite.empty() ? rs->FindSprite(img.sprite) : nullptr;
    if (sp && img.preserveAspect) {
        // Fit the picture inside the rectangle, centred.
        float k =
            std::min(b.w / static_cast<float>(sp->width), b.h / static_cast<float>(sp->height));
        // A 200x100 sprite in a 100x100 box gives k = 0.5, so it becomes 100x50 and moves down by
        // 25.
        float w = sp->width * k, h = sp->height * k;
        b = {b.x + (b.w - w) * 0.5f, b.y + (b.h - h) * 0.5f, w, h};
    }
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // Rectangle and texture range shrink by the same fraction, so the picture is cropped, not
    // squeezed. It comes after the aspect fit, so the fraction counts from the fitted picture. A
    // vertical fill of 0.25 on a height of 100 moves the top down 75, leaves 25 and starts at v0 =
    // 0.75.
    if (img.type == Image::Type::Filled) {
        float f = std::clamp(img.fillAmount, 0.0f, 1.0f);
        if (img.fillMethod == Image::FillMethod::Horizontal) {
            b.w *= f;
            u1 = f;
        } else {
            b.y += b.h * (1.0f - f);  // fills from the bottom up
            b.h *= f;
            v0 = 1.0f - f;
        }
    }
    // Without a sprite, or when DrawSprite returns false, the same area is filled with the plain
    // colour.
    if (sp && p.DrawSprite(img.sprite, b.x, b.y, b.w, b.h, img.drawColor(), u0, v0, u1, v1)) return;
    p.FillRect(b.x, b.y, b.w, b.h, img.drawColor());
}

void PaintText(const Text& t, Painter2D& p) {
    Text& text = const_cast<Text&>(t);
    const auto& runs = text.runs();
    if (runs.empty()) return;
    RectTransform& rt = text.rectTransform();
    TopLeftRect b = ToTopLeft(rt.worldRect(), p.height());
    float scale = rt.worldScale().y;
    float size = static_cast<float>(std::max(1, text.fontSize)) * scale;
    if (size < 2.0f) return;
    // Tinted by a button's state: the runs carry their own colours, so the
    // tint multiplies them here.
    Color tint = text.drawColor();
    Color base = text.color;
    std::vector<TextRun> tinted = runs;
    if (!(tint == base))
        for (TextRun& r : tinted) {
            // Scales by the ratio of drawn to base colour: base red 0.5 and tint 0.25 halve a
            // run's red from 0.8 to 0.4. A zero base channel would divide by zero, so that channel
            // stays as it is.
            float k = base.a > 0 ? tint.a / base.a : 1.0f;
            r.color = Color(r.color.r * (base.r > 0 ? tint.r / base.r : 1),
                            r.color.g * (base.g > 0 ? tint.g / base.g : 1),
                            r.color.b * (base.b > 0 ? tint.b / base.b : 1), r.color.a * k);
        }
    // Measured with the same width and scale as the drawing below; otherwise the alignment would
    // not fit the wrapped lines.
    Vector2 extent = p.TextSize(tinted, size, b.w, scale);
    Vector2 at = Align(b, extent, text.alignment);
    p.DrawText(tinted, size, at.x, at.y, b.w, scale);
}

void PaintCaret(Engine& engine, InputField& field, Painter2D& p) {
    Text* text = field.textComponent;
    if (!text || !text->isActiveAndEnabled()) return;
    // Blinks: on for 0.6 s of every second.
    float phase = std::fmod(engine.time().unscaledTime(), 1.0f);
    if (phase > 0.6f) return;
    RectTransform& rt = text->rectTransform();
    TopLeftRect b = ToTopLeft(rt.worldRect(), p.height());
    float scale = rt.worldScale().y;
    float size = static_cast<float>(std::max(1, text->fontSize)) * scale;
    // Width of the characters before the caret, in the field's own text.
    std::vector<uint32_t> cps = DecodeUtf8(field.text());
    int caret = std::clamp(field.caretPosition(), 0, static_cast<int>(cps.size()));
    std::string before;
    {
        // The caret counts characters but substr needs bytes, so each lead byte tells how far to
        // step. With "é" (two bytes, 0xC3 first) after "a", caret 2 gives 1 + 2 = 3 bytes. A
        // sequence cut off at the end can overshoot, hence the min below.
        size_t bytes = 0, count = 0;
        const std::string& s = field.text();
        while (bytes < s.size() && count < static_cast<size_t>(caret)) {
            unsigned char c = static_cast<unsigned char>(s[bytes]);
            bytes += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            ++count;
        }
        before = s.substr(0, std::min(bytes, s.size()));
    }
    std::vector<TextRun> all{{field.text(), text->color}}, head{{before, text->color}};
    Vector2 whole = p.TextSize(all, size, 0);
    float lineH = p.LineHeight(size);
    // The whole text is aligned first and the width before the caret added after, so centred or
    // right-aligned text keeps its start while the caret moves.
    Vector2 at = Align(b, {whole.x, lineH}, text->alignment);
    float x = at.x + p.TextSize(head, size, 0).x;
    p.FillRect(x, at.y + lineH * 0.1f, std::max(1.0f, size * 0.08f), lineH * 0.8f, text->color);
}

}  // namespace

void PaintUi(Engine& engine, UiSystem& ui, Painter2D& painter) {
    const RenderSystem* rs = engine.GetSystem<RenderSystem>();
    for (Graphic* g : ui.DrawList()) {
        if (auto* img = dynamic_cast<Image*>(g))
            PaintImage(*img, painter, rs);
        else if (auto* txt = dynamic_cast<Text*>(g))
            PaintText(*txt, painter);
    }
    if (InputField* f = ui.focused(); f && f->isActiveAndEnabled()) PaintCaret(engine, *f, painter);
}

}  // namespace karvoth
