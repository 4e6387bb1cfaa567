/*
 * Checks where UI elements end up on screen, first from anchors, pivot and scale alone, then under
 * layout groups. The expected pixel numbers assume a 1280x720 screen with y pointing up and a
 * canvas scale of 0.5, so one reference unit is half a pixel. Group tests build a row with three
 * children, set the group's fields, call UpdateLayout and only then read rectangles. The draw list
 * test skips that call because DrawList has to bring the layout up to date itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/UiTestScene.h"

namespace karvoth::testing {
using karvoth::testing::UiScene;

namespace {

// Takes pixels with the origin at the bottom left. The trace adds the case name to a failure,
// which would otherwise point only at this helper.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

struct ScaleCase {
    int w, h;
    float match;
    float expected;
};

}  // namespace

TEST_F(UiScene, CanvasScalesFromTheReferenceResolution) {
    // The scale is a ratio to 2560x1440, and match blends the width ratio (0) with the height
    // ratio (1). The blend is geometric: 2560x720 has ratios 1.0 and 0.5, so match 0.5 gives
    // sqrt(1.0 * 0.5), about 0.707, and not 0.75.
    const ScaleCase cases[] = {
        {2560, 1440, 0.5f, 1.0f}, {1280, 720, 0.5f, 0.5f}, {1280, 720, 0.0f, 0.5f},
        {2560, 720, 0.0f, 1.0f},  {2560, 720, 1.0f, 0.5f}, {2560, 720, 0.5f, std::sqrt(0.5f)},
        {3840, 2160, 0.5f, 1.5f},
    };
    for (const auto& c : cases) {
        // One canvas serves every case, so scaleFactor must follow the current screen size and
        // match value on each call.
        engine.platform().screenWidth = c.w;
        engine.platform().screenHeight = c.h;
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-5f)
            << c.w << "x" << c.h << " match " << c.match;
    }
    // The height is still 2160 from the last case, so a single zero side is enough to force the
    // fallback scale of 1.
    engine.platform().screenWidth = 0;
    EXPECT_EQ(canvas->scaleFactor(), 1.0f) << "a zero screen must not divide by zero";
}

TEST_F(UiScene, CanvasCoversTheScreen) {
    ExpectRect(canvasObj->GetComponent<RectTransform>()->worldRect(), 0, 0, 1280, 720, "canvas");
}

TEST_F(UiScene, WorldRectFollowsAnchorsPivotAndOffsets) {
    struct Case {
        const char* what;
        Vector2 aMin, aMax, pivot, pos, size;
        Rect expected;
    };
    // Positions and sizes are in reference units, expected rectangles in pixels. Top-left corner:
    // the anchor is (0, 720), the offset (20, -40) becomes (10, -20), so the top edge is at 700
    // and the 50 pixel height puts y at 650. With stretched anchors the size is added to the
    // parent's: 1280 - 100 * 0.5 = 1230.
    const Case cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {200, 100},
         {590, 335, 100, 50}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {20, -40}, {200, 100}, {10, 650, 100, 50}},
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-100, -100},
         {25, 25, 1230, 670}},
        {"bottom-right corner", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {100, 100}, {1225, 5, 50, 50}},
        {"top band", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 200}, {0, 620, 1280, 100}},
    };
    for (const auto& c : cases) {
        GameObject* e = Element(c.what, canvasObj, c.aMin, c.aMax, c.pivot, c.pos, c.size);
        Rect r = e->GetComponent<RectTransform>()->worldRect();
        ExpectRect(r, c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.what);
    }
}

TEST_F(UiScene, LocalScaleScalesTheElementAndItsChildren) {
    GameObject* parent = Box("parent", canvasObj, {0, 0}, {400, 400});
    parent->transform().SetLocalScale({2, 2, 1});
    // 400 units are 200 pixels, doubled by the local scale to 400 around the centre (640, 360), so
    // the left edge is 640 - 200 = 440.
    ExpectRect(parent->GetComponent<RectTransform>()->worldRect(), 440, 160, 400, 400, "parent");
    // Anchored to the parent's scaled top-right corner at (840, 560). Its 100 units become 100 *
    // 0.5 * 2 = 100 pixels, centred there, which gives 790 and 510.
    GameObject* child = Element("child", parent, {1, 1}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    ExpectRect(child->GetComponent<RectTransform>()->worldRect(), 790, 510, 100, 100,
               "child at corner");

    // A bar fill scaled to a fraction along x shrinks toward its pivot.
    GameObject* fill =
        Element("fill", canvasObj, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {400, 40});
    // The pivot sits on the left edge, so that edge stays at 640 while the width drops to 400 *
    // 0.5 * 0.25 = 50. The zero z scale must not affect the rectangle.
    fill->transform().SetLocalScale({0.25f, 1, 0});
    ExpectRect(fill->GetComponent<RectTransform>()->worldRect(), 640, 350, 50, 20, "bar fill");

    // Mirrored: still a proper rectangle.
    GameObject* flipped = Box("flipped", canvasObj, {0, 0}, {200, 100});
    // A negative scale swaps left and right, yet worldRect must still report a positive width and
    // the lower x.
    flipped->transform().SetLocalScale({-1, 1, 1});
    ExpectRect(flipped->GetComponent<RectTransform>()->worldRect(), 590, 335, 100, 50, "mirrored");
}

TEST_F(UiScene, ScreenPositionAndSizeHelpersRoundTrip) {
    GameObject* parent = Box("parent", canvasObj, {300, 100}, {600, 400});
    GameObject* e = Element("e", parent, {0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 0}, {0, 50});
    auto* rt = e->GetComponent<RectTransform>();
    // This call takes pixels, while SetSizeWithCurrentAnchors and size() below work in reference
    // units.
    rt->SetScreenPosition({100, 200});
    EXPECT_NEAR(rt->worldPivot().x, 100, 1e-3f);
    EXPECT_NEAR(rt->worldPivot().y, 200, 1e-3f);
    rt->SetSizeWithCurrentAnchors({300, 80});
    EXPECT_NEAR(rt->size().x, 300, 1e-3f);
    EXPECT_NEAR(rt->size().y, 80, 1e-3f);
    // The anchors span the parent's 600 units, so a width of 300 is stored as 300 - 600 = -300.
    EXPECT_NEAR(rt->sizeDelta.x, -300, 1e-3f)
        << "stretched anchors keep the difference in sizeDelta";
    // Has to override both the position and the size set above.
    rt->StretchToParent();
    Rect pr = parent->GetComponent<RectTransform>()->worldRect();
    ExpectRect(rt->worldRect(), pr.x, pr.y, pr.width, pr.height, "stretched");
}

namespace {

// Top-left offset and size of a child inside its parent, in reference units.
struct Placed {
    float left, top, width, height;
};
Placed PlacedIn(GameObject* child, GameObject* parent) {
    Rect c = child->GetComponent<RectTransform>()->worldRect();
    Rect p = parent->GetComponent<RectTransform>()->worldRect();
    // Multiplying by 2 undoes the canvas scale of 0.5, so this holds only at the fixture's screen
    // size. The top offset is measured between the upper edges because y grows upward.
    return {(c.x - p.x) * 2.0f, (p.yMax() - c.yMax()) * 2.0f, c.width * 2.0f, c.height * 2.0f};
}

void ExpectPlaced(GameObject* child, GameObject* parent, Placed want) {
    SCOPED_TRACE(child->name());
    Placed got = PlacedIn(child, parent);
    EXPECT_NEAR(got.left, want.left, 1e-2f);
    EXPECT_NEAR(got.top, want.top, 1e-2f);
    EXPECT_NEAR(got.width, want.width, 1e-2f);
    EXPECT_NEAR(got.height, want.height, 1e-2f);
}

}  // namespace

// Gives each test a fresh 500x200 row with three 100x50 children and no layout group, so the test
// picks the group itself.
class UiLayout : public UiScene {
protected:
    GameObject* row = nullptr;
    std::vector<GameObject*> kids;
    void SetUp() override {
        // The base setup must come first, since the row is parented to the canvas object.
        UiScene::SetUp();
        row = Box("row", canvasObj, {0, 0}, {500, 200});
        for (int i = 0; i < 3; ++i)
            kids.push_back(ImageBox("kid" + std::to_string(i), row, {0, 0}, {100, 50}));
    }
};

TEST_F(UiLayout, HorizontalGroupPlacesChildrenInARow) {
    auto* g = row->AddComponent<HorizontalLayoutGroup>();
    // Each child starts one width plus one gap after the last: 5, then 5 + 100 + 10 = 115, then
    // 225.
    g->padding = {5, 5, 5, 5};
    g->spacing = 10;
    Ui(engine).UpdateLayout();
    ExpectPlaced(kids[0], row, {5, 5, 100, 50});
    ExpectPlaced(kids[1], row, {115, 5, 100, 50});
    ExpectPlaced(kids[2], row, {225, 5, 100, 50});

    // The children and gaps take 320 of the 490 units inside the padding, so the row starts at 5 +
    // 170 / 2 = 90. Vertically it is 5 + (190 - 50) / 2 = 75.
    g->childAlignment = TextAnchor::MiddleCenter;
    Ui(engine).UpdateLayout();
    ExpectPlaced(kids[0], row, {90, 75, 100, 50});
    ExpectPlaced(kids[2], row, {310, 75, 100, 50});

    g->childAlignment = TextAnchor::UpperLeft;
    g->spacing = 20;
    g->childControlWidth = true;
    g->childForceExpandWidth = true;
    g->childControlHeight = true;
    g->childForceExpandHeight = true;
    Ui(engine).UpdateLayout();
    // Padding leaves 490 units and two gaps take 40, so each child is 150 wide. The third then
    // starts at 5 + 2 * 170 = 345.
    float w = (490.0f - 40.0f) / 3.0f;
    ExpectPlaced(kids[0], row, {5, 5, w, 190});
    ExpectPlaced(kids[2], row, {5 + 2 * (w + 20), 5, w, 190});
    // Laying out again changes nothing (no feedback from the sizes it set).
    Ui(engine).UpdateLayout();
    ExpectPlaced(kids[1], row, {5 + w + 20, 5, w, 190});
}

TEST_F(UiLayout, VerticalGroupUsesPreferredAndFlexibleSizes) {
    auto* g = row->AddComponent<VerticalLayoutGroup>();
    g->spacing = 10;
    g->childControlHeight = true;
    g->childControlWidth = true;
    g->childForceExpandWidth = true;
    auto* a = kids[0]->AddComponent<LayoutElement>();
    a->preferredHeight = 30;
    auto* b = kids[1]->AddComponent<LayoutElement>();
    b->preferredHeight = 40;
    b->flexibleHeight = 1;
    kids[2]->AddComponent<LayoutElement>()->preferredHeight = 20;
    Ui(engine).UpdateLayout();
    // 200 - (30 + 40 + 20 + 20 spacing) = 90 spare, all to the flexible child.
    ExpectPlaced(kids[0], row, {0, 0, 500, 30});
    // Starts at 30 + 10 = 40 and grows from 40 to 40 + 90 = 130, which pushes the last child to 40
    // + 130 + 10 = 180.
    ExpectPlaced(kids[1], row, {0, 40, 500, 130});
    ExpectPlaced(kids[2], row, {0, 180, 500, 20});
}

TEST_F(UiLayout, InactiveAndIgnoredChildrenTakeNoSlot) {
    row->AddComponent<HorizontalLayoutGroup>();
    kids[0]->SetActive(false);
    kids[1]->AddComponent<LayoutElement>()->ignoreLayout = true;
    // A marker value: the group must leave an ignored child's own position alone.
    kids[1]->GetComponent<RectTransform>()->anchoredPosition = {7, 7};
    Ui(engine).UpdateLayout();
    // The third child moves into the first slot, so neither skipped sibling leaves a gap.
    ExpectPlaced(kids[2], row, {0, 0, 100, 50});
    EXPECT_EQ(kids[1]->GetComponent<RectTransform>()->anchoredPosition, Vector2(7, 7));
}

TEST_F(UiLayout, GridFillsRowsOfCells) {
    auto* g = row->AddComponent<GridLayoutGroup>();
    g->cellSize = {100, 60};
    g->spacing = {10, 10};
    g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    // Two columns send the third child to a second row at 60 + 10 = 70. The cell size replaces the
    // children's own 50 unit height.
    g->constraintCount = 2;
    Ui(engine).UpdateLayout();
    ExpectPlaced(kids[0], row, {0, 0, 100, 60});
    ExpectPlaced(kids[1], row, {110, 0, 100, 60});
    ExpectPlaced(kids[2], row, {0, 70, 100, 60});

    // Flexible: as many columns as fit in 500 units (4), but only 3 children.
    g->constraint = GridLayoutGroup::Constraint::Flexible;
    g->childAlignment = TextAnchor::UpperCenter;
    Ui(engine).UpdateLayout();
    // Centring uses the three occupied columns, 3 * 100 + 2 * 10 = 320, and not the four that
    // would fit.
    float off = (500.0f - 320.0f) / 2.0f;
    ExpectPlaced(kids[0], row, {off, 0, 100, 60});
    ExpectPlaced(kids[2], row, {off + 220, 0, 100, 60});

    g->childAlignment = TextAnchor::UpperLeft;
    // Cells now fill downward first, so the second child goes below the first and the third opens
    // a new column at 110.
    g->startAxis = GridLayoutGroup::Axis::Vertical;
    g->constraint = GridLayoutGroup::Constraint::FixedRowCount;
    g->constraintCount = 2;
    Ui(engine).UpdateLayout();
    ExpectPlaced(kids[1], row, {0, 70, 100, 60});
    ExpectPlaced(kids[2], row, {110, 0, 100, 60});
}

TEST_F(UiLayout, DrawListIsInHierarchyOrderAndAppliesLayout) {
    row->AddComponent<HorizontalLayoutGroup>();
    GameObject* over = ImageBox("over", canvasObj, {0, 0}, {10, 10});
    // No UpdateLayout call comes before this, so the position checked at the end proves that
    // DrawList ran the layout.
    std::vector<Graphic*> list = Ui(engine).DrawList();
    // Three children plus the later sibling. The row has no graphic of its own and adds no entry.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(&list[0]->gameObject(), kids[0]);
    EXPECT_EQ(&list[2]->gameObject(), kids[2]);
    EXPECT_EQ(&list[3]->gameObject(), over);
    ExpectPlaced(kids[1], row, {100, 0, 100, 50});
}

}  // namespace karvoth::testing
