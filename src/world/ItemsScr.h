#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Seams.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "protocol/GameTypes.h"

namespace karvoth {

class GeneralScr;
class Material;
class MeshRenderer;

// An interactive world item (tag "Items"). Fields in their declared order;
// the level builder sets them. The game manager's item operations (doors,
// safes, drawers, wardrobes, taking) act on these; the item itself labels
// its parts, shows its highlight and flies to whoever took it.
//
// Scene structure read here: a key card's or safe key's first child carries
// its 3D label; a locked door labels its third and fourth children; a locked
// safe the second child of its second child; a capsule's first and second
// children carry the renderers that change surface.
class ItemsScr : public Component, public Numbered {
public:
    // Numbered by the core from its position (core/Seams.h).
    void SetIdentity(int32_t id) override { ID = id; }

    ItemsScr();

    // Headless snapshot: what a test or bot reads back (ItemsScrState.cpp).
    std::string_view SnapshotName() const override { return "ItemsScr"; }
    void DescribeState(nlohmann::json& out) const override;

    int32_t ID = -1;
    int64_t LongID = -1;
    int32_t ItemIdx = 0;
    bool IsShkaf = false;
    Handle<GameObject> OutPointObj;
    bool IsCapsula = false;
    bool IsDoor = false;
    bool IsLocked = false;
    bool IsOpened = false;
    bool IsDesc = false;
    bool IsBusy = false;
    bool IsSeif = false;
    bool IsExit = false;
    bool IsSmallItem = false;
    bool IsKey = false;
    int32_t ItemKey = 0;
    std::shared_ptr<Material> SelectMaterial;
    std::shared_ptr<Material> ThroughWallsMat;
    std::shared_ptr<Material> StartMaterial;
    int32_t NoteImgIdx = 0;
    std::vector<std::string> NoteImgs;  // picture names
    GeneralScr* _GeneralScr = nullptr;
    int32_t XX = 0;
    int32_t YY = 0;
    int32_t ZZ = 0;
    Vector3 _PointTo;
    bool IsFlyToPoint = false;

    void Start() override;
    void Update() override;

    // Highlight under the cross-hair on or off.
    void SelectItem(bool IsTrue);
    // Starts the flight of a taken small item toward the taker's camera.
    void PickUp(Vector3 FlyPos);
    // Removes the item (scheduled 0.25 s after it was taken).
    void _Destroy();

    // The renderer whose surface the highlight swaps: the item's own, else
    // the first one of its model below it.
    MeshRenderer* SurfaceRenderer() const;
    // Kind by flags, for logs and the snapshot: "door", "safe", "key card" ...
    std::string KindName() const;

    // How fast a taken item flies (units per second) and how close to the
    // taker it vanishes (squared distance).
    static constexpr float kFlySpeed = 8.0f;
    static constexpr float kArriveSqr = 0.5f;
    static constexpr float kDestroyDelay = 0.25f;
};

// The item component of an object, or null for none.
ItemsScr* ItemOf(GameObject* obj);

}  // namespace karvoth
