/*
 * Arranges children inside the parent's padded inner box, in a line or in a grid. Each ApplyLayout
 * gathers its children with LayoutChildren, works out sizes and offsets measured down and right
 * from the top-left corner, and writes them with Place. Rows and columns share one algorithm by
 * treating width and height as a main and a cross axis. The working lists are members reused
 * between calls, so a list from LayoutChildren holds only until the group's next call to it.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace karvoth {

RectTransform* LayoutGroup::OwnRect() const {
    return GetComponent<RectTransform>();
}

std::vector<LayoutGroup::Child>& LayoutGroup::LayoutChildren() {
    std::vector<Child>& out = children_;
    out.clear();
    for (Transform* t : transform().children()) {
        GameObject& go = t->gameObject();
        if (!go.activeSelf() || go.isPendingDestroy()) continue;
        auto* rt = go.GetComponent<RectTransform>();
        if (!rt) continue;
        auto* le = go.GetComponent<LayoutElement>();
        if (le && le->enabled() && le->ignoreLayout) continue;
        // A preferred size of -1 marks "not given"; a disabled LayoutElement leaves it so, as if
        // the element were absent.
        Child c{rt, rt->size(), {-1.0f, -1.0f}, {}};
        if (le && le->enabled()) {
            if (le->preferredWidth >= 0.0f) c.preferred.x = le->preferredWidth;
            if (le->preferredHeight >= 0.0f) c.preferred.y = le->preferredHeight;
            c.flexible = {std::max(0.0f, le->flexibleWidth), std::max(0.0f, le->flexibleHeight)};
        }
        out.push_back(c);
    }
    return out;
}

void LayoutGroup::Place(RectTransform& child, float left, float top, float width, float height) {
    child.anchorMin = {0.0f, 1.0f};
    child.anchorMax = {0.0f, 1.0f};
    // The anchor is the parent's top-left corner and y points up, hence the minus sign. The
    // child's own pivot is kept: left 10, top 20, size 100x50 and a centred pivot give (60, -45).
    child.anchoredPosition = {left + child.pivot.x * width,
                              -(top + (1.0f - child.pivot.y) * height)};
    child.sizeDelta = {width, height};
}

void HorizontalOrVerticalLayoutGroup::ApplyLayout() {
    RectTransform* own = OwnRect();
    if (!own) return;
    std::vector<Child>& children = LayoutChildren();
    if (children.empty()) return;
    if (reverseArrangement) std::reverse(children.begin(), children.end());

    Vector2 box = own->size();
    float innerW = std::max(0.0f, box.x - padding.left - padding.right);
    float innerH = std::max(0.0f, box.y - padding.top - padding.bottom);
    float mainInner = vertical_ ? innerH : innerW;
    float crossInner = vertical_ ? innerW : innerH;
    bool controlMain = vertical_ ? childControlHeight : childControlWidth;
    bool controlCross = vertical_ ? childControlWidth : childControlHeight;
    bool expandMain = vertical_ ? childForceExpandHeight : childForceExpandWidth;
    bool expandCross = vertical_ ? childForceExpandWidth : childForceExpandHeight;
    auto mainOf = [&](Vector2 v) { return vertical_ ? v.y : v.x; };
    auto crossOf = [&](Vector2 v) { return vertical_ ? v.x : v.y; };

    const size_t n = children.size();
    std::vector<float>& sizes = sizes_;
    std::vector<float>& slots = slots_;
    sizes.assign(n, 0.0f);
    // The list is known not to be empty here; with n = 0 the unsigned n - 1 would wrap around.
    float total = spacing * static_cast<float>(n - 1);
    float flexSum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        sizes[i] = controlMain ? std::max(0.0f, mainOf(children[i].preferred))
                               : mainOf(children[i].current);
        total += sizes[i];
        flexSum += mainOf(children[i].flexible);
    }
    // A slot is the room reserved for a child along the main axis, and its size is what the child
    // really gets. They differ only when spare room is shared out without controlling sizes: two
    // 100-unit children in 300 units, with no spacing, keep size 100 in slots of 150.
    slots = sizes;
    float extra = mainInner - total;
    if (extra > 0.0f) {
        if (expandMain) {
            // Each child gets an equal share of the spare room: as its size
            // when the group controls sizes, as empty room around it otherwise.
            float share = extra / static_cast<float>(n);
            for (size_t i = 0; i < n; ++i) {
                slots[i] += share;
                if (controlMain) sizes[i] = slots[i];
            }
            extra = 0.0f;
        } else if (controlMain && flexSum > 0.0f) {
            for (size_t i = 0; i < n; ++i) {
                // Spare room is divided by weight: 90 units with weights 1 and 2 become 30 and 60.
                float add = extra * mainOf(children[i].flexible) / flexSum;
                sizes[i] += add;
                slots[i] += add;
            }
            extra = 0.0f;
        }
    }
    // The vertical fraction is inverted because offsets here run from the top downwards.
    float mainFraction =
        vertical_ ? 1.0f - VerticalFraction(childAlignment) : HorizontalFraction(childAlignment);
    float crossFraction =
        vertical_ ? HorizontalFraction(childAlignment) : 1.0f - VerticalFraction(childAlignment);
    // Room that nobody took shifts the whole line by the alignment. When the children overflow,
    // extra is negative and the line starts at the leading edge instead.
    float pos = std::max(0.0f, extra) * mainFraction;
    for (size_t i = 0; i < n; ++i) {
        const Child& c = children[i];
        float cross = crossOf(c.current);
        if (controlCross)
            cross = (expandCross || crossOf(c.flexible) > 0.0f)
                        ? crossInner
                        : std::max(0.0f, crossOf(c.preferred));
        // A child larger than the inner box gets a negative offset here, so with a fraction of 0.5
        // it sticks out equally on both sides.
        float crossPos = (crossInner - cross) * crossFraction;
        float mainPos = pos + (slots[i] - sizes[i]) * mainFraction;
        if (vertical_)
            Place(*c.rect, padding.left + crossPos, padding.top + mainPos, cross, sizes[i]);
        else
            Place(*c.rect, padding.left + mainPos, padding.top + crossPos, sizes[i], cross);
        pos += slots[i] + spacing;
    }
}

void GridLayoutGroup::ApplyLayout() {
    RectTransform* own = OwnRect();
    if (!own) return;
    std::vector<Child>& children = LayoutChildren();
    if (children.empty()) return;
    const int n = static_cast<int>(children.size());
    Vector2 box = own->size();
    float innerW = std::max(0.0f, box.x - padding.left - padding.right);
    float innerH = std::max(0.0f, box.y - padding.top - padding.bottom);
    auto fit = [](float inner, float cell, float gap) {
        float step = cell + gap;
        // The last cell needs no gap after it, so one gap is added to the inner length: 320 units
        // with cells of 100 and gaps of 10 give 330 / 110 = 3. A step of zero or less falls back
        // to one cell, which also avoids dividing by zero.
        return step > 0.0f ? std::max(1, static_cast<int>(std::floor((inner + gap) / step))) : 1;
    };
    int count = std::max(1, constraintCount);
    int cols = 1, rows = 1;
    switch (constraint) {
        case Constraint::FixedColumnCount:
            cols = count;
            // Rounds up so that a partly filled row counts: 7 children in 3 columns need 3 rows.
            rows = (n + cols - 1) / cols;
            break;
        case Constraint::FixedRowCount:
            rows = count;
            cols = (n + rows - 1) / rows;
            break;
        case Constraint::Flexible:
            if (startAxis == Axis::Horizontal) {
                cols = std::min(n, fit(innerW, cellSize.x, spacing.x));
                rows = (n + cols - 1) / cols;
            } else {
                rows = std::min(n, fit(innerH, cellSize.y, spacing.y));
                cols = (n + rows - 1) / rows;
            }
            break;
    }
    // Along the start axis the block is no longer than the number of children, so 3 children in 5
    // fixed columns are aligned as a block of 3 rather than with two empty columns.
    int usedCols = startAxis == Axis::Horizontal ? std::min(cols, n) : cols;
    int usedRows = startAxis == Axis::Vertical ? std::min(rows, n) : rows;
    float blockW = usedCols * cellSize.x + (usedCols - 1) * spacing.x;
    float blockH = usedRows * cellSize.y + (usedRows - 1) * spacing.y;
    float offX = (innerW - blockW) * HorizontalFraction(childAlignment);
    float offY = (innerH - blockH) * (1.0f - VerticalFraction(childAlignment));
    for (int i = 0; i < n; ++i) {
        // The start axis takes the remainder and the other axis the quotient: with 3 columns,
        // child 4 lands in column 1 of row 1, counting from 0.
        int col = startAxis == Axis::Horizontal ? i % cols : i / rows;
        int row = startAxis == Axis::Horizontal ? i / cols : i % rows;
        Place(*children[static_cast<size_t>(i)].rect,
              padding.left + offX + col * (cellSize.x + spacing.x),
              padding.top + offY + row * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
    }
}

}  // namespace karvoth
