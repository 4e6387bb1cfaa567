/*
 * Turns a parsed text map into a populated scene: walls, floors and ceilings, then doors, items,
 * furniture, monsters, lamps and sounds. BuildLevel makes one Builder and calls Run, which first
 * lays the structure, then walks the map's objects through a letter table that picks a build
 * method for each. Later passes move drawers and safes to walls and put small items inside them.
 * Those passes find earlier objects by their generated names, so they must follow the object pass.
 * The methods share one result, out_, which collects the created objects and is handed to the
 * caller at the end.
 */
#include "content/LevelBuilder.h"

#include <cmath>
#include <cstring>

#include "content/DreadSounds.h"
#include "content/LevelDecor.h"
#include "content/LevelLooks.h"
#include "content/LevelStyle.h"
#include "content/Pictures.h"
#include "content/RidesOnPart.h"
#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/TextMesh.h"
#include "content/MonsterLooks.h"
#include "monsters/CeilLampFakeScr.h"
#include "monsters/CeilLampScr.h"
#include "monsters/MonsterAiScr.h"
#include "monsters/MonsterScreamScr.h"
#include "monsters/ScreamerScr.h"
#include "monsters/ScreamerSoundsScr.h"
#include "world/DreadScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

// Paint on a door leaf: line heights of its number and key letter, the
// letter's height above the floor (in view from a step away), and how far
// the paint stands off the leaf's faces (0.075 from its middle).
constexpr float kDoorNumberSize = 0.16f;
constexpr float kDoorLetterSize = 0.2f;
constexpr float kDoorLetterHeight = 2.0f;
constexpr float kDoorPaintDepth = 0.08f;

struct Rect {
    int line, column, width, height;  // in cells
};

// Greedy cover of the cells `take` accepts by rectangles, in reading order:
// as wide as possible, then as tall as the same span allows.
template <class Pred>
std::vector<Rect> CoverCells(const LevelMap& map, Pred take) {
    // On a three by three ring of '#' around one open cell this yields four rectangles: the whole
    // top line (1,1) 3x1, the left side (2,1) 1x2, the right side (2,3) 1x2, and the last cell
    // (3,2) 1x1. The rectangles don't overlap and together hold each accepted cell exactly once.
    const int lines = static_cast<int>(map.lines.size());
    int cols = 0;
    for (const auto& l : map.lines) cols = std::max(cols, static_cast<int>(l.size()));
    // Indices run from 1, and the scans below look one cell past the last line and column. The two
    // extra entries keep those lookups inside the grid.
    std::vector<std::vector<bool>> used(static_cast<size_t>(lines + 2),
                                        std::vector<bool>(static_cast<size_t>(cols + 2), false));
    // The width and height scans stop only at a cell this refuses, so `take` has to reject
    // whatever At returns outside the map.
    auto free = [&](int l, int c) { return take(map.At(l, c)) && !used[size_t(l)][size_t(c)]; };
    std::vector<Rect> out;
    for (int l = 1; l <= lines; ++l)
        for (int c = 1; c <= cols; ++c) {
            if (!free(l, c)) continue;
            int w = 1;
            while (free(l, c + w)) ++w;
            int h = 1;
            // Tries one more line at a time. The line is taken only if the full width w is still
            // free in it, so the width found on the first line is never narrowed to gain height.
            for (;; ++h) {
                bool row = true;
                for (int k = 0; k < w && row; ++k) row = free(l + h, c + k);
                if (!row) break;
            }
            // Marking the block as used is what lets the outer loops pass over its other cells,
            // and stops later blocks from growing into it.
            for (int dl = 0; dl < h; ++dl)
                for (int k = 0; k < w; ++k) used[size_t(l + dl)][size_t(c + k)] = true;
            out.push_back({l, c, w, h});
        }
    return out;
}

// Structure that never moves or changes its look (walls, floors, ceilings,
// fixed furniture): the renderer may merge it into a few meshes at load.
void MarkStatic(GameObject& root) {
    // Flags only the renderers that exist at the moment of the call, so call it after the last
    // part has been added under root.
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) r->isStatic = true;
}

// Tag("Wall", 3, 12) gives "Wall_3_12". These names also work as keys: SetFurnitureAgainstWalls
// and PutItemsInContainers rebuild them to find drawers and safes, and match items by the "_3_12"
// ending that an empty base gives. A base changed in a build method must change there too.
std::string Tag(const char* base, int line, int column) {
    return std::string(base) + "_" + std::to_string(line) + "_" + std::to_string(column);
}

// Builds one level. It keeps references to the engine, map and animations rather than copies, so
// all three must outlive it. Use an instance for a single Run, which moves the result out and
// leaves out_ spent.
class Builder {
public:
    Builder(Engine& e, const LevelMap& m, const GameAnimations& a)
        : engine_(e), map_(m), anims_(a), style_(StyleForLevel(m.name)) {}

    LevelBuild Run() {
        LightTheLevel();
        BuildWalls();
        BuildFloors();
        // All objects are made before the container pass below, because an item may come earlier
        // in the map than the drawer or safe it lies in.
        for (const MapObject& o : map_.objects) BuildObject(o);
        SetFurnitureAgainstWalls();
        out_.decor = BuildDecor(engine_, map_, style_, PlanDecor(map_, style_));
        PutItemsInContainers();
        BuildScreamerSounds();
        BuildDread();
        // The navigation mesh is not built here. These settings are left for the build on scene
        // load, when the walls and furniture colliders already exist.
        NavigationSystem& nav = Navigation(engine_);
        nav.defaultSettings.agentRadius = 0.4f;
        nav.defaultSettings.agentHeight = 1.8f;
        nav.buildOnSceneLoad = true;
        // out_ is a member, so without the move its lists would be copied.
        return std::move(out_);
    }

private:
    float cs() const { return map_.cellSize; }
    float wh() const { return map_.wallHeight; }

    // World centre of a block at height y; columns grow along +x and lines along +z. With cells of
    // 2, a block at column 3 that is 2 wide gets x = (2 + 1) * 2 = 6, the middle of the span from
    // 4 to 8.
    Vector3 RectCentre(const Rect& r, float y) const {
        return Vector3(
            (static_cast<float>(r.column - 1) + static_cast<float>(r.width) * 0.5f) * cs(), y,
            (static_cast<float>(r.line - 1) + static_cast<float>(r.height) * 0.5f) * cs());
    }

    // Adds one visible part as the parent's next child, dressed in the level's style. Parts are
    // positioned in the parent's frame, so they follow it when an animation or a later pass moves
    // it. Solidity is set up separately, by the collider each build method puts on the root
    // object.
    GameObject* Visual(GameObject& parent, const char* name, Look look, Vector3 size,
                       Vector3 localPos) {
        GameObject* v = engine_.CreateGameObject(name, &parent.transform());
        v->transform().SetLocalPosition(localPos);
        AddLook(*v, look, size, {}, &style_);
        return v;
    }

    // The level's haze, ambient light and colour cast. The cast goes on the
    // level-look effects already in the scene (the game manager's).
    void LightTheLevel() {
        RenderSettings& rs = Rendering(engine_).settings();
        rs.ambientLight = style_.ambient;
        rs.fogColor = style_.fog;
        rs.fogDensity = style_.fogDensity;
        for (PostProcessVolume* v : engine_.FindObjectsOfType<PostProcessVolume>())
            if (v->effect == PostEffect::LevelLook) v->profile.tint = style_.tint;
    }

    // The label becomes the parent's next child even if the text is empty. Callers whose labels
    // are looked up by child index depend on that and on the order of their calls.
    GameObject* Label(GameObject& parent, const char* name, const std::string& text,
                      Vector3 localPos) {
        GameObject* l = engine_.CreateGameObject(name, &parent.transform());
        l->transform().SetLocalPosition(localPos);
        AddLabel(*l, text);
        return l;
    }

    // Gives each merged block one collider and one mesh instead of one per cell. The object's
    // origin lies on the floor, so both are raised by half the wall height. The count in
    // out_.walls is therefore of blocks, not of cells.
    void BuildWalls() {
        for (const Rect& r : CoverCells(map_, [](char c) { return c == '#'; })) {
            GameObject* w = engine_.CreateGameObject(Tag("Wall", r.line, r.column));
            w->transform().SetPosition(RectCentre(r, 0.0f));
            Vector3 size(static_cast<float>(r.width) * cs(), wh(),
                         static_cast<float>(r.height) * cs());
            auto* box = w->AddComponent<BoxCollider>();
            box->SetSize(size);
            box->SetCenter(Vector3(0.0f, wh() * 0.5f, 0.0f));
            Visual(*w, "WallMesh", Look::Wall, size, Vector3(0.0f, wh() * 0.5f, 0.0f));
            MarkStatic(*w);
            ++out_.walls;
        }
    }

    // Any character but '#' and the blank counts as walkable, so the cells under doors, furniture
    // and markers get a floor and a ceiling as well.
    void BuildFloors() {
        // The floor object stays at the origin, which lets world positions from RectCentre serve
        // as local ones, both for the boxes and for the meshes.
        GameObject* floor = engine_.CreateGameObject("Floor");
        auto* geo = floor->AddComponent<StaticGeometry>();
        const float t = 0.2f;
        for (const Rect& r : CoverCells(map_, [](char c) { return c != '#' && c != ' '; })) {
            Vector3 size(static_cast<float>(r.width) * cs(), t,
                         static_cast<float>(r.height) * cs());
            // Half the thickness down puts the slab from -0.2 to 0, with its top at height 0. The
            // ceiling slab is raised by the same half, so its underside is exactly at wall height.
            Vector3 centre = RectCentre(r, -t * 0.5f);
            geo->AddBox(centre, size);
            Visual(*floor, "FloorMesh", Look::Floor, size, centre);
            ++out_.floors;
        }
        // Every walkable cell is indoors: a ceiling over all of them. It has no
        // collider (nothing reaches it) but hides the sky and catches light.
        GameObject* ceiling = engine_.CreateGameObject("Ceiling");
        for (const Rect& r : CoverCells(map_, [](char c) { return c != '#' && c != ' '; })) {
            Vector3 size(static_cast<float>(r.width) * cs(), t,
                         static_cast<float>(r.height) * cs());
            Visual(*ceiling, "CeilingMesh", Look::Ceiling, size, RectCentre(r, wh() + t * 0.5f));
            ++out_.ceilings;
        }
        MarkStatic(*floor);
        MarkStatic(*ceiling);
    }

    // Common start of every item: tagged, placed at its cell's centre with its origin on the
    // floor, and listed in out_.items. The caller passes colliderY as half the collider's height
    // so that the box stands on the floor, and then sets the flags that tell what kind of item it
    // is.
    GameObject* NewItem(const char* base, const MapObject& o, int32_t type, Vector3 colliderSize,
                        float colliderY) {
        GameObject* obj = engine_.CreateGameObject(Tag(base, o.line, o.column));
        obj->SetTag("Items");
        obj->transform().SetPosition(map_.CellCentre(o.line, o.column));
        auto* box = obj->AddComponent<BoxCollider>();
        box->SetSize(colliderSize);
        box->SetCenter(Vector3(0.0f, colliderY, 0.0f));
        auto* item = obj->AddComponent<ItemsScr>();
        item->ItemIdx = type;
        out_.items.push_back(obj);
        return obj;
    }

    // Turns an object about y so that its +z looks at a cell.
    void Face(GameObject& obj, int line, int column) {
        Vector3 d = map_.CellCentre(line, column) - obj.transform().position();
        d.y = 0.0f;
        // A target in the object's own cell leaves no direction to look in. The object then keeps
        // its rotation instead of normalising a zero vector.
        if (d.sqrMagnitude() > 1e-6f)
            obj.transform().SetRotation(Quaternion::LookRotation(d.normalized()));
    }

    // The child order matters here: the hinge and the top trim come first, as children 0 and 1, so
    // that the two key labels land on 2 and 3. Add any new part after the labels.
    void BuildDoor(const MapObject& o) {
        // A wall to the left or right means the opening spans x, which is how the door is
        // modelled: wide in x and thin in z. Otherwise the walls are above and below, and the door
        // is turned by 90 degrees.
        const bool alongX =
            map_.At(o.line, o.column - 1) == '#' || map_.At(o.line, o.column + 1) == '#';
        const int32_t key = map_.Int(o, "key", 0);
        // An exit door without a lock needs no card: it is of the kind the key
        // check leaves alone (it is never marked opened).
        const bool unchecked = o.kind == 'd' || (o.kind == 'E' && key <= 0);
        // A 'D' with key=3 is a locked Door and a 'D' without a key an unlocked one. An 'E' with
        // key=3 is a locked Door that is also the exit, while an 'E' without a key becomes
        // DoorUnchecked.
        const int32_t type = unchecked ? ItemType::DoorUnchecked : ItemType::Door;
        GameObject* door = NewItem("Door", o, type, Vector3(cs(), wh(), 0.25f), wh() * 0.5f);
        if (!alongX) door->transform().SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
        auto* item = door->GetComponent<ItemsScr>();
        item->IsDoor = true;
        item->IsLocked = key > 0;
        item->ItemKey = key;
        item->IsExit = o.kind == 'E';
        door->AddComponent<NavMeshObstacle>();
        door->AddComponent<Animator>(anims_.door);
        // The leaf turns about a hinge at one side of the opening.
        GameObject* hinge = engine_.CreateGameObject("DoorHinge", &door->transform());
        // The hinge sits half a cell to the left and the leaf half a cell to the right of the
        // hinge, so the closed leaf is centred in the opening. The leaf fills the lower 0.9 of the
        // wall height and the trim the remaining 0.1.
        hinge->transform().SetLocalPosition(Vector3(-cs() * 0.5f, 0.0f, 0.0f));
        Visual(*hinge, "DoorLeaf", Look::Door, Vector3(cs() * 0.95f, wh() * 0.9f, 0.15f),
               Vector3(cs() * 0.5f, wh() * 0.45f, 0.0f));
        Visual(*door, "DoorTop", Look::Trim, Vector3(cs(), wh() * 0.1f, 0.25f),
               Vector3(0.0f, wh() * 0.95f, 0.0f));
        // An unlocked door that is no exit keeps an empty text, yet both labels are still made, so
        // the door's child positions are the same for every door.
        std::string letter = item->IsLocked ? GeneralScr::NumToLet(key) : "";
        if (item->IsExit) letter = letter.empty() ? "EXIT" : "EXIT " + letter;
        // The key letter is painted on both faces of the leaf, a little larger
        // than the door number, and swings with it; its labels stay the
        // door's third and fourth children, where the item rules set them.
        // A label reads from its -z side: the one on the +z face is turned round.
        for (float side : {1.0f, -1.0f}) {
            GameObject* l = Label(*door, side > 0 ? "DoorLabelFront" : "DoorLabelBack", letter, {});
            l->GetComponent<TextMesh>()->characterSize = kDoorLetterSize;
            // The label has to stay a child of the door to keep its index, so it can't hang on the
            // hinge. This component ties it to the hinge instead, with the same half-cell x offset
            // that the leaf has.
            auto* ride = l->AddComponent<RidesOnPart>();
            ride->Part = hinge;
            ride->offset = Vector3(cs() * 0.5f, kDoorLetterHeight, kDoorPaintDepth * side);
            if (side > 0) ride->turn = Quaternion::Euler(0.0f, 180.0f, 0.0f);
            ride->Follow();
        }
        // A number stencilled on the leaf, counted in reading order of the map.
        if (!style_.doorPlate.empty() && !item->IsExit) {
            // The counter moves only when a number is painted, so exits leave no gap. With a plate
            // of "B-" and a first number of 12, the first two numbered doors read "B-12" and
            // "B-13".
            const std::string number =
                style_.doorPlate + std::to_string(style_.firstDoorNumber + doorsNumbered_++);
            for (float side : {1.0f, -1.0f}) {
                // Unlike the key letters, these hang on the hinge itself. They turn with the leaf
                // unaided and leave the door's own child order untouched.
                GameObject* l = Label(*hinge, "DoorNumber", number,
                                      Vector3(cs() * 0.5f, 2.95f, kDoorPaintDepth * side));
                auto* text = l->GetComponent<TextMesh>();
                text->color = style_.stencil;
                text->characterSize = kDoorNumberSize;
                if (side > 0) l->transform().SetLocalRotation(Quaternion::Euler(0.0f, 180.0f, 0.0f));
            }
        }
        out_.doors.push_back(door);
    }

    // Builds any item that can be carried or put in a container. IsSmallItem is what
    // PutItemsInContainers looks for, so a new kind of small item built here can use "in" without
    // further work.
    void BuildSmall(const MapObject& o, const char* base, int32_t type, Look look) {
        GameObject* obj = NewItem(base, o, type, Vector3(0.5f, 0.3f, 0.5f), 0.15f);
        auto* item = obj->GetComponent<ItemsScr>();
        item->IsSmallItem = true;
        if (type == ItemType::KeyCard || type == ItemType::SafeKey) {
            item->IsKey = true;
            item->ItemKey = map_.Int(o, "key", 0);
            char two[8];
            // Safe keys show two digits, 7 as "07", in the same format that BuildSeif paints on
            // the lid, so a key can be matched to its safe by eye. Key cards show the letter that
            // BuildDoor paints for the same number.
            std::snprintf(two, sizeof two, "%02d", item->ItemKey);
            Label(*obj, "KeyLabel",
                  type == ItemType::KeyCard ? GeneralScr::NumToLet(item->ItemKey) : two,
                  Vector3(0.0f, 0.35f, 0.0f));
        }
        if (type == ItemType::Note) {
            item->NoteImgIdx = map_.Int(o, "img", 0);
            item->NoteImgs = NotePictureNames();
        }
        GameObject* model =
            Visual(*obj, "ItemMesh", look, Vector3(0.35f, 0.12f, 0.25f), Vector3(0.0f, 0.06f, 0.0f));
        // The highlight is made from the finished model, so this has to come after the mesh is
        // created.
        item->SelectMaterial = HighlightSurface(*model);
    }

    // What each map letter places (content/LevelMap.h documents the letters):
    // a new kind of object is one row of kSpawnTable and its builder.
    struct SpawnRow {
        // A set of single letters, not a word: any one of them selects the row. The functions are
        // plain pointers, so the lambdas in the table can't capture anything and receive the
        // builder as an argument.
        const char* letters;
        const char* what;
        void (*spawn)(Builder&, const MapObject&);
    };
    static const SpawnRow kSpawnTable[];
    void BuildObject(const MapObject& o);

    // A revival pod: a column of soft light standing in a dark iron frame
    // on a plinth, fed by a pipe from the ceiling. The light is the item's
    // two parts and they share one surface: a dead player sees them through
    // walls, and a revive gives both back the first part's surface.
    void BuildCapsule(const MapObject& o) {
        // The item holds only the two glowing parts. Everything made of iron goes on a separate
        // frame object, since the glow changes its surface during play and so can't be marked
        // static.
        GameObject* cap = NewItem("Capsula", o, 0, Vector3(0.9f, 2.0f, 0.9f), 1.0f);
        cap->GetComponent<ItemsScr>()->IsCapsula = true;
        const auto cylinder = PrimitiveType::Cylinder;  // 2 high at scale 1
        // Makes a part and then swaps its mesh for the given shape. For a cylinder the y size is
        // half the real height: 0.8 gives a column 1.6 tall, which at centre 1.07 reaches from
        // 0.27 to 1.87, level with the struts.
        auto part = [&](GameObject& on, const char* name, Look look, PrimitiveType mesh, Vector3 size,
                        Vector3 at) {
            auto* r = Visual(on, name, look, size, at)->GetComponent<MeshRenderer>();
            r->mesh = mesh;
            return r;
        };
        // A braced list is evaluated from left to right, so CapsulaBody becomes child 0. The
        // through-walls surface below is taken from child 0, so keep this order.
        for (MeshRenderer* light :
             {part(*cap, "CapsulaBody", Look::CapsuleGlow, cylinder, Vector3(0.64f, 0.01f, 0.64f),
                   Vector3(0, 0.29f, 0)),
              part(*cap, "CapsulaGlass", Look::CapsuleGlow, cylinder, Vector3(0.6f, 0.8f, 0.6f),
                   Vector3(0, 1.07f, 0))}) {
            light->shadowCastingMode = ShadowCastingMode::Off;
            light->receiveShadows = false;
        }
        cap->GetComponent<ItemsScr>()->ThroughWallsMat =
            ThroughWallsSurface(cap->transform().GetChild(0)->gameObject());
        // The frame is of the level's own iron and never moves: an object of
        // its own beside the item, it merges with the room's furniture of the
        // same looks instead of adding draws.
        GameObject* frame = engine_.CreateGameObject(Tag("CapsulaFrame", o.line, o.column));
        frame->transform().SetPosition(cap->transform().position());
        part(*frame, "CapsulaPlinth", Look::Dark, cylinder, Vector3(0.9f, 0.11f, 0.9f), Vector3(0, 0.11f, 0));
        for (float y : {0.25f, 1.88f})
            part(*frame, "CapsulaCollar", Look::Metal, cylinder, Vector3(0.78f, 0.03f, 0.78f), Vector3(0, y, 0));
        part(*frame, "CapsulaCap", Look::Dark, cylinder, Vector3(0.86f, 0.05f, 0.86f), Vector3(0, 1.95f, 0));
        // Spans the gap from height 2 up to the ceiling. With walls of 3.2 the y size is 0.6, a
        // pipe 1.2 tall, centred at 2.6, so it runs from 2.0 to 3.2.
        part(*frame, "CapsulaFeed", Look::Rust, cylinder, Vector3(0.12f, (wh() - 2.0f) * 0.5f, 0.12f),
             Vector3(0, (wh() + 2.0f) * 0.5f, 0));
        for (float x : {-0.26f, 0.26f})
            for (float z : {-0.26f, 0.26f})
                part(*frame, "CapsulaStrut", Look::Metal, PrimitiveType::Box, Vector3(0.05f, 1.6f, 0.05f),
                     Vector3(x, 1.07f, z));
        MarkStatic(*frame);
    }

    // The front is +z, the side left open between the body's panels and closed by the lid.
    // SetFurnitureAgainstWalls counts on this when it turns the -z side to a wall. The body is
    // created before the lid, which makes the lid the second child.
    void BuildSeif(const MapObject& o) {
        const int32_t key = map_.Int(o, "key", 0);
        GameObject* seif =
            NewItem("Seif", o, ItemType::Safe, Vector3(1.0f, 1.0f, 1.0f), 0.5f);
        auto* item = seif->GetComponent<ItemsScr>();
        item->IsSeif = true;
        item->IsLocked = key > 0;
        item->ItemKey = key;
        seif->AddComponent<Animator>(anims_.safe);
        // A hollow body, so what lies inside shows once the lid swings open.
        GameObject* body = engine_.CreateGameObject("SeifBody", &seif->transform());
        Visual(*body, "SeifBack", Look::Safe, Vector3(1.0f, 1.0f, 0.08f), Vector3(0, 0.5f, -0.46f));
        Visual(*body, "SeifLeft", Look::Safe, Vector3(0.08f, 1.0f, 1.0f), Vector3(-0.46f, 0.5f, 0));
        Visual(*body, "SeifRight", Look::Safe, Vector3(0.08f, 1.0f, 1.0f), Vector3(0.46f, 0.5f, 0));
        Visual(*body, "SeifTop", Look::Safe, Vector3(1.0f, 0.08f, 1.0f), Vector3(0, 0.96f, 0));
        Visual(*body, "SeifBottom", Look::Safe, Vector3(1.0f, 0.08f, 1.0f), Vector3(0, 0.04f, 0));
        // The lid hinges on its left edge; its label is its second child.
        GameObject* lid = engine_.CreateGameObject("SeifDoor", &seif->transform());
        // The hinge is 0.4 to the left and the panel 0.4 to the right of it, so the closed lid is
        // centred on the opening, while turning this object swings the panel about its left edge.
        lid->transform().SetLocalPosition(Vector3(-0.4f, 0.5f, 0.52f));
        Visual(*lid, "SeifDoorPanel", Look::SafeDoor, Vector3(0.8f, 0.8f, 0.05f),
               Vector3(0.4f, 0, 0));
        char two[8];
        // Key 4 reads "04", as on its key. An unlocked safe gets an empty label rather than none,
        // so the lid's children are the same in both cases.
        std::snprintf(two, sizeof two, "%02d", key);
        Label(*lid, "SeifLabel", item->IsLocked ? two : "", Vector3(0.4f, 0.0f, 0.04f));
    }

    // A drawer unit with its front at +z, where the handle is. The depth of 0.6 is repeated in
    // SetFurnitureAgainstWalls, which needs it to work out the distance to the wall.
    void BuildTumba(const MapObject& o) {
        GameObject* t =
            NewItem("Tumba", o, ItemType::Drawer, Vector3(1.2f, 0.9f, 0.6f), 0.45f);
        t->GetComponent<ItemsScr>()->IsDesc = true;
        t->AddComponent<Animator>(anims_.drawer);
        Visual(*t, "TumbaBody", Look::Drawer, Vector3(1.2f, 0.9f, 0.6f),
               Vector3(0, 0.45f, 0));
        // The sliding drawer carries what lies in it; its mesh is a child so
        // the contents keep their own size.
        GameObject* drawer = engine_.CreateGameObject("TumbaDrawer", &t->transform());
        // PutItemsInContainers finds this child by its name, "TumbaDrawer", and lays contents 0.13
        // above its middle. The box below is 0.25 tall, so its top is at 0.125 and the item rests
        // just above it. Change the box height and that offset together.
        drawer->transform().SetLocalPosition(Vector3(0, 0.55f, 0.05f));
        Visual(*drawer, "TumbaDrawerBox", Look::Drawer, Vector3(1.0f, 0.25f, 0.55f), Vector3());
        Visual(*drawer, "TumbaHandle", Look::Metal, Vector3(0.3f, 0.05f, 0.05f),
               Vector3(0, 0.02f, 0.3f));
    }

    // A wardrobe needs an exit cell, which sets both the way it faces and the point stored in
    // OutPointObj. The map can name it with "out"; otherwise a 'w' in one of the four neighbouring
    // cells is used.
    void BuildWardrobe(const MapObject& o) {
        GameObject* w = NewItem("Shkaf", o, ItemType::Wardrobe, Vector3(1.4f, 2.4f, 0.8f), 1.2f);
        w->GetComponent<ItemsScr>()->IsShkaf = true;
        MapCellRef out{0, 0};
        if (auto refs = map_.Cells(o, "out"); !refs.empty()) {
            out = refs.front();
        } else {
            // Looks above, below, left and right without stopping at a hit, so the last match
            // wins: with a 'w' both above and to the right, the right one is used.
            const int dl[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k)
                if (map_.At(o.line + dl[k], o.column + dc[k]) == 'w')
                    out = {o.line + dl[k], o.column + dc[k]};
        }
        Face(*w, out.line, out.column);
        w->AddComponent<Animator>(anims_.wardrobe);
        Visual(*w, "ShkafBody", Look::Wardrobe, Vector3(1.4f, 2.4f, 0.8f), Vector3(0, 1.2f, 0));
        GameObject* point = engine_.CreateGameObject("ShkafOut", &w->transform());
        // Set as a world position after Face has turned the wardrobe. In the reverse order the
        // turn would carry the point away from its cell.
        point->transform().SetPosition(map_.CellCentre(out.line, out.column));
        w->GetComponent<ItemsScr>()->OutPointObj = point;
        GameObject* door = engine_.CreateGameObject("ShkafDoor", &w->transform());
        door->transform().SetLocalPosition(Vector3(-0.7f, 0.0f, 0.42f));
        Visual(*door, "ShkafDoorPanel", Look::Wardrobe, Vector3(1.35f, 2.3f, 0.05f),
               Vector3(0.68f, 1.2f, 0));
    }

    void BuildMonster(const MapObject& o) {
        GameObject* m = engine_.CreateGameObject(Tag("Monster", o.line, o.column));
        m->SetTag("Monsters");
        m->transform().SetPosition(map_.CellCentre(o.line, o.column));
        auto* ai = m->AddComponent<MonsterAiScr>();
        // Each setting passes the component's current value as the fallback, so a map entry
        // changes only what it names and the rest keep the defaults of MonsterAiScr.
        ai->TypeOfMonster = map_.Int(o, "type", ai->TypeOfMonster);
        ai->WalkSpeed = map_.Float(o, "walk", ai->WalkSpeed);
        ai->RunSpeed = map_.Float(o, "run", ai->RunSpeed);
        ai->SeeKoef = map_.Float(o, "see", ai->SeeKoef);
        ai->BreathTime = map_.Float(o, "breath", ai->BreathTime);
        ai->TimeToFind = map_.Float(o, "find", ai->TimeToFind);
        // The walking speed is copied here and into the agent below, so both copies must come
        // after the map's "walk" value has been read.
        ai->CurSpeed = ai->WalkSpeed;
        // The heroes' perception probes the sides of this box; it also keeps
        // heroes from walking through the monster.
        auto* box = m->AddComponent<BoxCollider>();
        box->SetSize(Vector3(0.9f, kMonsterHeight, 0.9f));
        box->SetCenter(Vector3(0.0f, kMonsterHeight * 0.5f, 0.0f));
        auto* agent = m->AddComponent<NavMeshAgent>();
        agent->maxSpeed = ai->WalkSpeed;
        agent->rotationSpeed = 200.0f;
        ai->_PathAgent = agent;
        // The animations and the model are both chosen from this one value, so that the clips fit
        // the body they move.
        const MonsterBody body = BodyOfType(ai->TypeOfMonster);
        ai->_Animator = m->AddComponent<Animator>(anims_.MonsterOf(body));
        ai->MonsterModel = BuildMonsterModel(engine_, *m, body);
        ai->MonsterVisibleMaterial = MonsterSpottedMaterial();

        // The route comes from the monster's own "points" if it has any. The loose 'p' cells are
        // used only when the map has a single monster, since with two or more nothing tells whose
        // they are. One 'M' and three 'p' cells give Point1 to Point3.
        std::vector<MapCellRef> points = map_.Cells(o, "points");
        if (points.empty() && map_.OfKind('M').size() == 1)
            for (const MapObject* p : map_.OfKind('p')) points.push_back({p->line, p->column});
        if (!points.empty()) {
            // The points get a root object of their own, not the monster as parent, or they would
            // move along with it. With no points at all, MonsterPointsTr keeps its default.
            GameObject* parent = engine_.CreateGameObject(Tag("MonsterPoints", o.line, o.column));
            int k = 0;
            for (const MapCellRef& r : points) {
                GameObject* p =
                    engine_.CreateGameObject("Point" + std::to_string(++k), &parent->transform());
                p->transform().SetPosition(map_.CellCentre(r.line, r.column));
            }
            ai->MonsterPointsTr = parent;
        }
        out_.monsters.push_back(m);
    }

    // Builds real ('L') and fake ('l') lamps. The "flicker" setting counts only for real ones. The
    // light must be created before any other child, so the sparks and the bulb are added after it.
    void BuildLamp(const MapObject& o) {
        const bool fake = o.kind == 'l';
        GameObject* lamp =
            engine_.CreateGameObject(Tag(fake ? "FakeLamp" : "CeilLamp", o.line, o.column));
        Vector3 p = map_.CellCentre(o.line, o.column);
        p.y = wh() - 0.3f;
        lamp->transform().SetPosition(p);
        // The light is the lamp's first child: a flickering lamp hides it.
        GameObject* light = engine_.CreateGameObject("CeilLight", &lamp->transform());
        // Lamps that flicker are on the failing emergency circuit: its colour.
        const bool emergency = !fake && map_.Int(o, "flicker", 0) != 0;
        AddLampLight(*light, cs() * 4.0f, style_.lampIntensity,
                     emergency ? style_.emergencyLight : style_.lampLight);
        if (style_.cagedLamps) light->GetComponent<Light>()->cookie = LightCookie::Cage;
        if (fake) {
            lamp->SetTag("FakeLamps");
            GameObject* sparks = engine_.CreateGameObject("Sparks", &lamp->transform());
            sparks->SetActive(false);
            BuildSparks(engine_, *sparks);
            auto* f = lamp->AddComponent<CeilLampFakeScr>();
            f->SparkExplosionObj = sparks;
            f->CeilLightObj = light;
            f->DarkMaterial = DarkLampMaterial();
            out_.fakeLamps.push_back(lamp);
        } else {
            out_.lamps.push_back(lamp);
            // Pushed together with the lamp, so flickering[i] always describes lamps[i]. Fake
            // lamps go into neither list.
            out_.flickering.push_back(map_.Int(o, "flicker", 0) != 0);
            auto* c = lamp->AddComponent<CeilLampScr>();
            c->IsMig = out_.flickering.back();
            c->DarkMaterial = DarkLampMaterial();
        }
        Visual(*lamp, "LampBulb", fake ? Look::FakeLamp : Look::Lamp, Vector3(0.3f, 0.3f, 0.3f),
               Vector3());
        // Shade, cord and guard never change: merged with the structure.
        GameObject* mount = engine_.CreateGameObject(Tag("LampMount", o.line, o.column));
        mount->transform().SetPosition(p);
        // The length passed here, wh() - p.y, is the 0.3 by which the lamp hangs below the
        // ceiling, so the fixture follows if that drop is changed above.
        AddLampFixture(engine_, *mount, *light, wh() - p.y, light->GetComponent<Light>()->color,
                       style_.cagedLamps);
        MarkStatic(*mount);
    }

    // Sets up a scare in three linked objects: the marker in this cell, a hidden apparition at the
    // same spot, and the target it is given. They refer to each other by pointer, so two screamers
    // may share a target cell although the target objects then have equal names.
    void BuildScreamer(const MapObject& o) {
        GameObject* s = engine_.CreateGameObject(Tag("Screamer", o.line, o.column));
        s->SetTag("Screamers");
        s->transform().SetPosition(map_.CellCentre(o.line, o.column));
        Visual(*s, "ScreamerMesh", Look::Marker, Vector3(0.2f, 0.2f, 0.2f), Vector3(0, 0.1f, 0));

        MapCellRef target{0, 0};
        if (auto refs = map_.Cells(o, "target"); !refs.empty()) {
            target = refs.front();
        } else {  // the nearest 'x' cell
            float best = 1e30f;
            for (const MapObject* x : map_.OfKind('x')) {
                // Squared distances order the cells just as real ones would and save the root. On
                // a tie the 'x' found first is kept, because only a strictly smaller distance
                // replaces it.
                float d = (map_.CellCentre(x->line, x->column) - s->transform().position())
                              .sqrMagnitude();
                if (d < best) best = d, target = {x->line, x->column};
            }
        }
        GameObject* monster = engine_.CreateGameObject(Tag("MonsterScream", o.line, o.column));
        monster->transform().SetPosition(s->transform().position());
        GameObject* t = engine_.CreateGameObject(Tag("ScreamTarget", target.line, target.column));
        t->transform().SetPosition(map_.CellCentre(target.line, target.column));
        BuildMonsterModel(engine_, *monster, MonsterBody::Apparition);
        monster->AddComponent<Animator>(anims_.MonsterOf(MonsterBody::Apparition));
        auto* rush = monster->AddComponent<MonsterScreamScr>();
        rush->TargetTr = t;
        Face(*monster, target.line, target.column);
        // Hidden only once it is fully built and turned to its target. ScreamerScr gets the
        // pointer below, so it can reach the object while it is inactive.
        monster->SetActive(false);
        auto* screamer = s->AddComponent<ScreamerScr>();
        screamer->MonsterScreamObj = monster;
        screamer->ScreamSound = MakeScreamerClips();
        // The three lists grow together, so the same index in each gives one screamer, its monster
        // and its target.
        out_.screamers.push_back(s);
        out_.screamMonsters.push_back(monster);
        out_.screamTargets.push_back(t);
    }

    void BuildScreamerSounds() {
        auto points = map_.OfKind('z');
        // Without any 'z' cell no holder is made and out_.screamerSounds keeps its default, which
        // users of the result have to allow for.
        if (points.empty()) return;
        GameObject* holder = engine_.CreateGameObject("ScreamerSounds");
        holder->SetTag("ScreamerSounds");
        holder->AddComponent<ScreamerSoundsScr>()->Sounds = MakeScareTrapClips();
        for (const MapObject* z : points) {
            GameObject* p = engine_.CreateGameObject(Tag("ScreamPoint", z->line, z->column),
                                                     &holder->transform());
            p->transform().SetPosition(map_.CellCentre(z->line, z->column) +
                                       Vector3(0.0f, 1.5f, 0.0f));
        }
        out_.screamerSounds = holder;
    }

    // --- Furniture and containers (level structure).

    // The side of a cell that has a wall next to it (+z, -z, +x, -x order of
    // preference: below, above, right, left in the map), or none.
    bool WallSide(int line, int column, Vector3& toWall) const {
        struct {
            int dl, dc;
            Vector3 d;
        } sides[4] = {{1, 0, {0, 0, 1}}, {-1, 0, {0, 0, -1}}, {0, 1, {1, 0, 0}}, {0, -1, {-1, 0, 0}}};
        // The first hit decides, so in a corner with walls below and to the left the answer is
        // below, +z. toWall is written only when true is returned; callers must test the result
        // before using it.
        for (const auto& s : sides)
            if (map_.At(line + s.dl, column + s.dc) == '#') {
                toWall = s.d;
                return true;
            }
        return false;
    }

    // Drawers and safes stand with their backs to a wall and their fronts to
    // the room.
    void SetFurnitureAgainstWalls() {
        // Works on finished objects, looked up by name. One with no wall beside it stays in the
        // middle of its cell, unturned.
        for (const MapObject& o : map_.objects) {
            if (o.kind != 't' && o.kind != 'T') continue;
            GameObject* obj = engine_.Find(Tag(o.kind == 't' ? "Tumba" : "Seif", o.line, o.column));
            Vector3 toWall;
            if (!obj || !WallSide(o.line, o.column, toWall)) continue;
            obj->transform().SetRotation(Quaternion::LookRotation(toWall * -1.0f));
            // These depths repeat the collider depths in BuildTumba and BuildSeif. With cells of
            // 2, a drawer unit moves 1 - 0.3 - 0.05 = 0.65 towards the wall, so its back is at
            // 0.95 and a gap of 0.05 remains.
            const float depth = o.kind == 't' ? 0.6f : 1.0f;
            obj->transform().SetPosition(map_.CellCentre(o.line, o.column) +
                                         toWall * (cs() * 0.5f - depth * 0.5f - 0.05f));
        }
    }

    // Small items with "in" lie in a drawer (on the sliding part, so they come
    // out with it) or inside a safe (reachable once it is open).
    void PutItemsInContainers() {
        // An item whose container or own object isn't found is skipped and stays on the floor of
        // its own cell, where BuildSmall put it.
        for (const MapObject& o : map_.objects) {
            auto in = map_.Cells(o, "in");
            if (in.empty()) continue;
            const char kind = map_.At(in.front().line, in.front().column);
            GameObject* box = engine_.Find(
                Tag(kind == 't' ? "Tumba" : "Seif", in.front().line, in.front().column));
            GameObject* item = nullptr;
            // The item's base name depends on its kind, so it is matched by cell alone. The
            // leading underscore matters: "_3_12" fits "KeyCard_3_12" but not "KeyCard_13_12".
            const std::string suffix = Tag("", o.line, o.column);
            for (GameObject* it : out_.items) {
                const std::string& n = it->name();
                if (n.size() > suffix.size() &&
                    n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                    it->GetComponent<ItemsScr>() && it->GetComponent<ItemsScr>()->IsSmallItem)
                    item = it;
            }
            if (!box || !item) continue;
            // In a safe the item hangs on the safe itself, not on the lid, so it stays put when
            // the lid swings. In a drawer unit the holder is switched to the sliding part.
            Transform* holder = &box->transform();
            Vector3 local(0.0f, 0.25f, 0.0f);
            if (kind == 't') {
                for (int i = 0; i < box->transform().childCount(); ++i)
                    if (box->transform().GetChild(i)->gameObject().name() == "TumbaDrawer")
                        holder = box->transform().GetChild(i);
                local = Vector3(0.0f, 0.13f, 0.0f);
            }
            // The item's position in its own cell no longer matters. Position, rotation and scale
            // are all set anew relative to the holder, so the item lies square to the furniture
            // whichever way that was turned.
            item->transform().SetParent(holder, false);
            item->transform().SetLocalPosition(local);
            item->transform().SetLocalRotation(Quaternion::identity());
            // Small enough to stay inside until the drawer or lid opens.
            if (auto* c = item->GetComponent<BoxCollider>()) {
                // Replaces the much larger 0.5 by 0.3 by 0.5 box from BuildSmall, which eases
                // picking up from the floor but would stick out of a drawer. The centre is half
                // the new height, so the box still starts at the item's origin.
                c->SetSize(Vector3(0.3f, 0.08f, 0.22f));
                c->SetCenter(Vector3(0.0f, 0.04f, 0.0f));
            }
            item->transform().SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
        }
    }

    // Furniture from primitives: solid (a box collider the navigation mesh
    // and the flashlight's shadows both see), never an item.
    void BuildProp(const MapObject& o) {
        // The names and the letters below run in parallel: '=' is index 0, "Desk", and '|' index
        // 5, "Bars". A new prop letter must be added here, in the switch and in the prop row of
        // kSpawnTable, because the lookup takes for granted that the letter is found.
        const char* names[] = {"Desk", "Shelf", "Bed", "Crate", "Pipes", "Bars"};
        const std::string_view kinds = "=hBCP|";
        const char* base = names[kinds.find(o.kind)];
        GameObject* p = engine_.CreateGameObject(Tag(base, o.line, o.column));
        Vector3 centre = map_.CellCentre(o.line, o.column);
        Vector3 toWall;
        const bool againstWall = WallSide(o.line, o.column, toWall);
        if (againstWall) p->transform().SetRotation(Quaternion::LookRotation(toWall * -1.0f));
        auto* box = p->AddComponent<BoxCollider>();
        // Sizes the one collider in the prop's own frame, so it turns and moves with the prop. y
        // is half the height, which stands the box on the floor.
        auto solid = [&](Vector3 size, float y) {
            box->SetSize(size);
            box->SetCenter(Vector3(0.0f, y, 0.0f));
        };
        // A little variety from the cell itself, the same on every machine.
        const int v = (o.line * 7 + o.column * 13) % 4;
        // Distance from the cell's centre to the wall. Props against a wall subtract half their
        // depth plus 0.05: a desk 0.8 deep uses 0.45, a shelf or pipes 0.5 deep use 0.3.
        const float back = cs() * 0.5f;
        switch (o.kind) {
            case '=': {  // a desk with a lamp or papers on it
                solid(Vector3(1.6f, 0.8f, 0.8f), 0.4f);
                Visual(*p, "DeskTop", Look::Wood, Vector3(1.6f, 0.06f, 0.8f), Vector3(0, 0.77f, 0));
                // The remainder picks the side in x and the quotient the side in z, so i = 0 to 3
                // visits the four corners. The bed legs below work the same way.
                for (int i = 0; i < 4; ++i)
                    Visual(*p, "DeskLeg", Look::Metal, Vector3(0.06f, 0.74f, 0.06f),
                           Vector3(i % 2 ? 0.74f : -0.74f, 0.37f, i / 2 ? 0.34f : -0.34f));
                Visual(*p, "DeskDrawers", Look::Wood, Vector3(0.45f, 0.5f, 0.7f), Vector3(0.5f, 0.49f, 0));
                if (v % 2)
                    Visual(*p, "DeskPapers", Look::Paper, Vector3(0.4f, 0.02f, 0.3f), Vector3(-0.3f, 0.81f, 0.05f));
                else
                    Visual(*p, "DeskMonitor", Look::Dark, Vector3(0.5f, 0.35f, 0.06f), Vector3(-0.2f, 0.98f, -0.2f));
                if (againstWall) p->transform().SetPosition(centre + toWall * (back - 0.45f));
                else p->transform().SetPosition(centre);
                break;
            }
            case 'h': {  // a tall shelf with boxes and binders
                solid(Vector3(1.8f, 2.4f, 0.5f), 1.2f);
                Visual(*p, "ShelfBack", Look::Wood, Vector3(1.8f, 2.4f, 0.04f), Vector3(0, 1.2f, -0.23f));
                Visual(*p, "ShelfSide", Look::Wood, Vector3(0.05f, 2.4f, 0.5f), Vector3(-0.88f, 1.2f, 0));
                Visual(*p, "ShelfSide", Look::Wood, Vector3(0.05f, 2.4f, 0.5f), Vector3(0.88f, 1.2f, 0));
                for (int i = 0; i < 5; ++i) {
                    const float y = 0.05f + 0.58f * static_cast<float>(i);
                    Visual(*p, "ShelfBoard", Look::Wood, Vector3(1.75f, 0.04f, 0.48f), Vector3(0, y, 0));
                    // The top board carries no box, so five boards give four boxes.
                    if (i == 4) break;
                    // Shifts the box along the board, from -0.55 to 0.35. For v = 2 and i = 1 it
                    // is at 0.35, cardboard, 0.3 tall and centred at 0.63 + 0.17 = 0.80. Its
                    // bottom at 0.65 is the board's top; the 0.025 steps keep that true for the
                    // taller boxes.
                    const float x = -0.55f + 0.3f * static_cast<float>((v + i) % 4);
                    Visual(*p, "ShelfBox", (i + v) % 2 ? Look::Cardboard : Look::Dark,
                           Vector3(0.45f, 0.3f + 0.05f * ((i + v) % 3), 0.38f),
                           Vector3(x, y + 0.17f + 0.025f * ((i + v) % 3), 0.02f));
                }
                if (againstWall) p->transform().SetPosition(centre + toWall * (back - 0.3f));
                else p->transform().SetPosition(centre);
                break;
            }
            case 'B': {  // an old iron bed
                solid(Vector3(1.0f, 0.6f, 1.9f), 0.3f);
                Visual(*p, "BedFrame", Look::Metal, Vector3(1.0f, 0.08f, 1.9f), Vector3(0, 0.38f, 0));
                Visual(*p, "BedMattress", Look::Fabric, Vector3(0.92f, 0.16f, 1.84f), Vector3(0, 0.5f, 0));
                Visual(*p, "BedPillow", Look::Paper, Vector3(0.6f, 0.1f, 0.3f), Vector3(0, 0.62f, -0.72f));
                // Head and pillow are at the -z end, the one the rotation turns towards the wall.
                Visual(*p, "BedHead", Look::Metal, Vector3(1.0f, 0.9f, 0.05f), Vector3(0, 0.45f, -0.95f));
                for (int i = 0; i < 4; ++i)
                    Visual(*p, "BedLeg", Look::Metal, Vector3(0.05f, 0.38f, 0.05f),
                           Vector3(i % 2 ? 0.47f : -0.47f, 0.19f, i / 2 ? 0.92f : -0.92f));
                p->transform().SetPosition(centre);
                // Beds put their heads to the wall.
                if (againstWall) p->transform().SetRotation(Quaternion::LookRotation(toWall * -1.0f));
                break;
            }
            case 'C': {  // crates, sometimes stacked
                // One value in four gets a second crate. The collider then is 2.0 high, the sum of
                // the lower crate's 1.2 and the upper one's 0.8.
                const float h = v == 0 ? 2.0f : 1.2f;
                solid(Vector3(1.3f, h, 1.3f), h * 0.5f);
                Visual(*p, "Crate", Look::Crate, Vector3(1.2f, 1.2f, 1.2f), Vector3(0, 0.6f, 0));
                Visual(*p, "CrateBand", Look::Dark, Vector3(1.22f, 0.08f, 1.22f), Vector3(0, 0.9f, 0));
                if (v == 0) Visual(*p, "CrateTop", Look::Crate, Vector3(0.8f, 0.8f, 0.8f), Vector3(0.1f, 1.6f, -0.1f));
                p->transform().SetPosition(centre);
                // Replaces the rotation towards the wall set earlier with a slight skew: -15, -4,
                // 7 or 18 degrees for v from 0 to 3.
                p->transform().SetRotation(Quaternion::Euler(0.0f, static_cast<float>(v * 11 - 15), 0.0f));
                break;
            }
            case 'P': {  // pipes from floor to ceiling along a wall, with a valve
                solid(Vector3(1.4f, wh(), 0.5f), wh() * 0.5f);
                // The comparison adds 0 or 1, so the middle pipe is 0.30 thick and the outer two
                // 0.22, at x = -0.45, 0 and 0.45.
                for (int i = 0; i < 3; ++i)
                    Visual(*p, "Pipe", Look::Rust, Vector3(0.22f + 0.08f * (i == 1), wh() * 0.5f, 0.22f + 0.08f * (i == 1)),
                           Vector3(-0.45f + 0.45f * i, wh() * 0.5f, 0));
                Visual(*p, "PipeValve", Look::Red, Vector3(0.3f, 0.05f, 0.3f), Vector3(0, 1.3f, 0.2f));
                Visual(*p, "PipeBracket", Look::Metal, Vector3(1.4f, 0.08f, 0.1f), Vector3(0, 2.6f, -0.1f));
                if (againstWall) p->transform().SetPosition(centre + toWall * (back - 0.3f));
                else p->transform().SetPosition(centre);
                break;
            }
            case '|': {  // bars across the cell: one sees through, nobody passes
                // Neighbouring bars count as well as walls, so a row lines up: in "#|||#" the
                // middle cell touches no wall but still runs along x. This direction overrides the
                // rotation taken from WallSide.
                const bool alongX =
                    map_.At(o.line, o.column - 1) == '#' || map_.At(o.line, o.column + 1) == '#' ||
                    map_.At(o.line, o.column - 1) == '|' || map_.At(o.line, o.column + 1) == '|';
                p->transform().SetPosition(centre);
                p->transform().SetRotation(Quaternion::Euler(0.0f, alongX ? 0.0f : 90.0f, 0.0f));
                solid(Vector3(cs(), wh(), 0.2f), wh() * 0.5f);
                // Six bars, each in the middle of a sixth of the cell. With cells of 2 they stand
                // from -0.83 to 0.83 in steps of 0.33, and the spacing carries on evenly into the
                // next barred cell.
                for (int i = 0; i < 6; ++i)
                    Visual(*p, "Bar", Look::Rust, Vector3(0.07f, wh() * 0.5f, 0.07f),
                           Vector3(-cs() * 0.5f + cs() * (static_cast<float>(i) + 0.5f) / 6.0f, wh() * 0.5f, 0));
                Visual(*p, "BarRail", Look::Metal, Vector3(cs(), 0.08f, 0.1f), Vector3(0, 1.1f, 0));
                Visual(*p, "BarRail", Look::Metal, Vector3(cs(), 0.08f, 0.1f), Vector3(0, 2.6f, 0));
                break;
            }
            default:
                break;
        }
        MarkStatic(*p);
        out_.props.push_back(p);
    }

    // The level's ambience, score, stinger and heartbeat (none for the plain style).
    void BuildDread() {
        AudioClipPtr ambience = LevelAmbienceClip(style_.name);
        if (!ambience) return;
        GameObject* d = engine_.CreateGameObject("Dread");
        auto* dread = d->AddComponent<DreadScr>();
        dread->Ambience = ambience;
        dread->Score = DreadScoreClip();
        dread->Stinger = StingerClip();
        dread->Heartbeat = HeartbeatLoopClip();
        dread->Events = LevelSoundEvents(style_.name);
    }

    // A map with an 'S' must also have at least one 'f' cell, because the first is taken without a
    // test. HeroLook marks that cell and is set in world space after its parent has been placed.
    void BuildSpawn(const MapObject& o) {
        GameObject* place = engine_.CreateGameObject("HeroPlace");
        place->transform().SetPosition(map_.CellCentre(o.line, o.column));
        const MapObject* f = map_.OfKind('f').front();
        GameObject* look = engine_.CreateGameObject("HeroLook", &place->transform());
        look->transform().SetPosition(map_.CellCentre(f->line, f->column));
        out_.heroPlace = place;
    }

    // Borrowed, not owned: these references must stay valid until Run returns.
    Engine& engine_;
    const LevelMap& map_;
    const GameAnimations& anims_;
    const LevelStyle& style_;
    // Counts only doors that got a painted number, in the order in which the map lists its
    // objects.
    int doorsNumbered_ = 0;
    // Filled by the build methods as they go, and emptied when Run moves it to the caller.
    LevelBuild out_;
};

// Each letter stands in one row only, and case matters: 's' is a safe key, 'S' the hero spawn. As
// a static member the table can reach Builder's private methods from its lambdas.
const Builder::SpawnRow Builder::kSpawnTable[] = {
    {"DdE", "door (locked, plain, exit)", [](Builder& b, const MapObject& o) { b.BuildDoor(o); }},
    {"k", "key card",
     [](Builder& b, const MapObject& o) { b.BuildSmall(o, "KeyCard", ItemType::KeyCard, Look::KeyCard); }},
    {"s", "safe key",
     [](Builder& b, const MapObject& o) { b.BuildSmall(o, "SeifKey", ItemType::SafeKey, Look::SafeKey); }},
    {"b", "battery",
     [](Builder& b, const MapObject& o) { b.BuildSmall(o, "Battery", ItemType::Battery, Look::Battery); }},
    {"o", "oxygen balloon",
     [](Builder& b, const MapObject& o) {
         b.BuildSmall(o, "Oxygen", ItemType::OxygenBalloon, Look::Oxygen);
     }},
    {"n", "note", [](Builder& b, const MapObject& o) { b.BuildSmall(o, "Note", ItemType::Note, Look::Note); }},
    {"c", "revival capsule", [](Builder& b, const MapObject& o) { b.BuildCapsule(o); }},
    {"T", "safe", [](Builder& b, const MapObject& o) { b.BuildSeif(o); }},
    {"t", "drawer unit", [](Builder& b, const MapObject& o) { b.BuildTumba(o); }},
    {"W", "wardrobe", [](Builder& b, const MapObject& o) { b.BuildWardrobe(o); }},
    {"M", "monster", [](Builder& b, const MapObject& o) { b.BuildMonster(o); }},
    {"Ll", "ceiling lamp (real, fake)", [](Builder& b, const MapObject& o) { b.BuildLamp(o); }},
    {"X", "screamer", [](Builder& b, const MapObject& o) { b.BuildScreamer(o); }},
    {"S", "hero spawn", [](Builder& b, const MapObject& o) { b.BuildSpawn(o); }},
    {"=hBCP|", "prop (desk, shelf, bed, crates, pipes, bars)",
     [](Builder& b, const MapObject& o) { b.BuildProp(o); }},
};

void Builder::BuildObject(const MapObject& o) {
    // The test for '\0' is needed because strchr also finds a string's end, so an empty kind would
    // match the first row and build a door. Letters such as 'p', 'x', 'z', 'f' and 'w' match no
    // row and are read by other methods through OfKind or At.
    for (const SpawnRow& row : kSpawnTable)
        if (o.kind != '\0' && std::strchr(row.letters, o.kind)) {
            row.spawn(*this, o);
            return;
        }
    // Any other letter is a marker that the objects above read.
}

}  // namespace

// Callers that already have a set of animations pass it in; with null a set is made for this
// build. It is a named local because Builder keeps a reference to it, so it has to live until Run
// has finished.
LevelBuild BuildLevel(Engine& engine, const LevelMap& map, const GameAnimations* animations) {
    if (animations) return Builder(engine, map, *animations).Run();
    GameAnimations own = MakeGameAnimations();
    return Builder(engine, map, own).Run();
}

}  // namespace karvoth
