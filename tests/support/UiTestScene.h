#pragma once
// A small interface scene for the toolkit tests: a 1280x720 screen (half the
// 2560x1440 reference, so one reference unit is half a pixel) and helpers
// that place elements in reference units.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace karvoth::testing {

class UiScene : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "ui", .inMemorySettings = true}};
    GameObject* canvasObj = nullptr;
    Canvas* canvas = nullptr;

    void SetUp() override {
        engine.platform().screenWidth = 1280;
        engine.platform().screenHeight = 720;
        canvasObj = engine.CreateGameObject("Canvas");
        canvas = canvasObj->AddComponent<Canvas>();
    }

    // An element anchored at a point of its parent (or stretched when the
    // anchors differ), with its pivot at `pivot`.
    GameObject* Element(const std::string& name, GameObject* parent, Vector2 anchorMin,
                        Vector2 anchorMax, Vector2 pivot, Vector2 pos, Vector2 size) {
        GameObject* go = engine.CreateGameObject(name, parent ? &parent->transform() : nullptr);
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return go;
    }
    // A centred box at `center` (reference units from the parent's centre).
    GameObject* Box(const std::string& name, GameObject* parent, Vector2 center, Vector2 size) {
        return Element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, center, size);
    }
    GameObject* ImageBox(const std::string& name, GameObject* parent, Vector2 center,
                         Vector2 size) {
        GameObject* go = Box(name, parent, center, size);
        go->AddComponent<Image>();
        return go;
    }
    // Screen pixel of a point given in reference units from the screen centre.
    static Vector2 Px(Vector2 units) { return {640.0f + units.x * 0.5f, 360.0f + units.y * 0.5f}; }
};

}  // namespace karvoth::testing
