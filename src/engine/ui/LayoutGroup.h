#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"
#include "engine/ui/UiTypes.h"

namespace karvoth {

class RectTransform;

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Per-child sizing hints for layout groups. A group that controls a size
// uses the preferred value (0 when not given) plus its share of spare room;
// a group that does not control it keeps the child's current size.
class LayoutElement : public Component {
public:
    bool ignoreLayout = false;
    float preferredWidth = -1.0f;   // < 0: the child's current width
    float preferredHeight = -1.0f;  // < 0: the child's current height
    float flexibleWidth = 0.0f;     // share of the extra space when > 0
    float flexibleHeight = 0.0f;
};

// Arranges the active children of its object. Groups are applied by the
// interface system before hit tests and drawing (UiSystem::UpdateLayout),
// parents before children. Positions are in reference units from the
// parent's top-left corner: children get anchors and pivot at their
// top-left and their anchoredPosition and sizeDelta are overwritten.
class LayoutGroup : public Component {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    virtual void ApplyLayout() = 0;

protected:
    struct Child {
        RectTransform* rect;
        Vector2 current;    // its size now
        Vector2 preferred;  // from its LayoutElement; < 0 when not given
        Vector2 flexible;
    };
    // The children to arrange, in order; the list is the group's own,
    // refilled on each call so layout allocates nothing frame after frame.
    std::vector<Child>& LayoutChildren();
    static void Place(RectTransform& child, float left, float top, float width, float height);
    RectTransform* OwnRect() const;

private:
    std::vector<Child> children_;
};

// A row (horizontal) or a column (vertical) of children.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0.0f;
    bool childControlWidth = false;  // set the children's widths (else keep theirs)
    bool childControlHeight = false;
    bool childForceExpandWidth = false;  // share spare space among the children
    bool childForceExpandHeight = false;
    bool reverseArrangement = false;

    void ApplyLayout() override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    bool vertical_;
    std::vector<float> sizes_, slots_;  // ApplyLayout's working lists
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

// Children in equal cells, filled row by row from the top-left corner
// (or column by column with startAxis Vertical).
class GridLayoutGroup : public LayoutGroup {
public:
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vector2 cellSize{100.0f, 100.0f};
    Vector2 spacing;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void ApplyLayout() override;
};

}  // namespace karvoth
