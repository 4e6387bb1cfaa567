#include "content/LevelBuilder.h"

#include <cmath>

#include "content/LevelLooks.h"
#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "content/MonsterLooks.h"
#include "monsters/CeilLampFakeScr.h"
#include "monsters/CeilLampScr.h"
#include "monsters/MonsterAiScr.h"
#include "monsters/MonsterScreamScr.h"
#include "monsters/ScreamerScr.h"
#include "monsters/ScreamerSoundsScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

struct Rect {
    int line, column, width, height;  // in cells
};

// Greedy cover of the cells `take` accepts by rectangles, in reading order:
// as wide as possible, then as tall as the same span allows.
template <class Pred>
std::vector<Rect> CoverCells(const LevelMap& map, Pred take) {
    const int lines = static_cast<int>(map.lines.size());
    int cols = 0;
    for (const auto& l : map.lines) cols = std::max(cols, static_cast<int>(l.size()));
    std::vector<std::vector<bool>> used(static_cast<size_t>(lines + 2),
                                        std::vector<bool>(static_cast<size_t>(cols + 2), false));
    auto free = [&](int l, int c) { return take(map.At(l, c)) && !used[size_t(l)][size_t(c)]; };
    std::vector<Rect> out;
    for (int l = 1; l <= lines; ++l)
        for (int c = 1; c <= cols; ++c) {
            if (!free(l, c)) continue;
            int w = 1;
            while (free(l, c + w)) ++w;
            int h = 1;
            for (;; ++h) {
                bool row = true;
                for (int k = 0; k < w && row; ++k) row = free(l + h, c + k);
                if (!row) break;
            }
            for (int dl = 0; dl < h; ++dl)
                for (int k = 0; k < w; ++k) used[size_t(l + dl)][size_t(c + k)] = true;
            out.push_back({l, c, w, h});
        }
    return out;
}

std::string Tag(const char* base, int line, int column) {
    return std::string(base) + "_" + std::to_string(line) + "_" + std::to_string(column);
}

class Builder {
public:
    Builder(Engine& e, const LevelMap& m, const GameAnimations& a)
        : engine_(e), map_(m), anims_(a) {}

    LevelBuild Run() {
        BuildWalls();
        BuildFloors();
        for (const MapObject& o : map_.objects) BuildObject(o);
        BuildScreamerSounds();
        NavigationSystem& nav = Navigation(engine_);
        nav.defaultSettings.agentRadius = 0.4f;
        nav.defaultSettings.agentHeight = 1.8f;
        nav.buildOnSceneLoad = true;
        return std::move(out_);
    }

private:
    float cs() const { return map_.cellSize; }
    float wh() const { return map_.wallHeight; }

    Vector3 RectCentre(const Rect& r, float y) const {
        return Vector3(
            (static_cast<float>(r.column - 1) + static_cast<float>(r.width) * 0.5f) * cs(), y,
            (static_cast<float>(r.line - 1) + static_cast<float>(r.height) * 0.5f) * cs());
    }

    GameObject* Visual(GameObject& parent, const char* name, Look look, Vector3 size,
                       Vector3 localPos) {
        GameObject* v = engine_.CreateGameObject(name, &parent.transform());
        v->transform().SetLocalPosition(localPos);
        AddLook(*v, look, size);
        return v;
    }

    GameObject* Label(GameObject& parent, const char* name, const std::string& text,
                      Vector3 localPos) {
        GameObject* l = engine_.CreateGameObject(name, &parent.transform());
        l->transform().SetLocalPosition(localPos);
        AddLabel(*l, text);
        return l;
    }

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
            ++out_.walls;
        }
    }

    void BuildFloors() {
        GameObject* floor = engine_.CreateGameObject("Floor");
        auto* geo = floor->AddComponent<StaticGeometry>();
        const float t = 0.2f;
        for (const Rect& r : CoverCells(map_, [](char c) { return c != '#' && c != ' '; })) {
            Vector3 size(static_cast<float>(r.width) * cs(), t,
                         static_cast<float>(r.height) * cs());
            Vector3 centre = RectCentre(r, -t * 0.5f);
            geo->AddBox(centre, size);
            Visual(*floor, "FloorMesh", Look::Floor, size, centre);
            ++out_.floors;
        }
    }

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
        if (d.sqrMagnitude() > 1e-6f)
            obj.transform().SetRotation(Quaternion::LookRotation(d.normalized()));
    }

    void BuildDoor(const MapObject& o) {
        const bool alongX =
            map_.At(o.line, o.column - 1) == '#' || map_.At(o.line, o.column + 1) == '#';
        const int32_t key = map_.Int(o, "key", 0);
        // An exit door without a lock needs no card: it is of the kind the key
        // check leaves alone (it is never marked opened).
        const bool unchecked = o.kind == 'd' || (o.kind == 'E' && key <= 0);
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
        hinge->transform().SetLocalPosition(Vector3(-cs() * 0.5f, 0.0f, 0.0f));
        Visual(*hinge, "DoorLeaf", Look::Door, Vector3(cs() * 0.95f, wh() * 0.9f, 0.15f),
               Vector3(cs() * 0.5f, wh() * 0.45f, 0.0f));
        Visual(*door, "DoorTop", Look::Wall, Vector3(cs(), wh() * 0.1f, 0.25f),
               Vector3(0.0f, wh() * 0.95f, 0.0f));
        std::string letter = item->IsLocked ? GeneralScr::NumToLet(key) : "";
        if (item->IsExit) letter = letter.empty() ? "EXIT" : "EXIT " + letter;
        Label(*door, "DoorLabelFront", letter, Vector3(0.0f, 2.0f, 0.1f));
        Label(*door, "DoorLabelBack", letter, Vector3(0.0f, 2.0f, -0.1f));
        out_.doors.push_back(door);
    }

    void BuildSmall(const MapObject& o, const char* base, int32_t type, Look look) {
        GameObject* obj = NewItem(base, o, type, Vector3(0.5f, 0.3f, 0.5f), 0.15f);
        auto* item = obj->GetComponent<ItemsScr>();
        item->IsSmallItem = true;
        if (type == ItemType::KeyCard || type == ItemType::SafeKey) {
            item->IsKey = true;
            item->ItemKey = map_.Int(o, "key", 0);
            char two[8];
            std::snprintf(two, sizeof two, "%02d", item->ItemKey);
            Label(*obj, "KeyLabel",
                  type == ItemType::KeyCard ? GeneralScr::NumToLet(item->ItemKey) : two,
                  Vector3(0.0f, 0.35f, 0.0f));
        }
        if (type == ItemType::Note) {
            item->NoteImgIdx = map_.Int(o, "img", 0);
            item->NoteImgs = {"Note1", "Note2", "Note3", "Note4"};
        }
        GameObject* model =
            Visual(*obj, "ItemMesh", look, Vector3(0.35f, 0.12f, 0.25f), Vector3(0.0f, 0.06f, 0.0f));
        item->SelectMaterial = HighlightSurface(*model);
    }

    void BuildObject(const MapObject& o) {
        switch (o.kind) {
            case 'D':
            case 'd':
            case 'E':
                BuildDoor(o);
                break;
            case 'k':
                BuildSmall(o, "KeyCard", ItemType::KeyCard, Look::KeyCard);
                break;
            case 's':
                BuildSmall(o, "SeifKey", ItemType::SafeKey, Look::SafeKey);
                break;
            case 'b':
                BuildSmall(o, "Battery", ItemType::Battery, Look::Battery);
                break;
            case 'o':
                BuildSmall(o, "Oxygen", ItemType::OxygenBalloon, Look::Oxygen);
                break;
            case 'n':
                BuildSmall(o, "Note", ItemType::Note, Look::Note);
                break;
            case 'c': {
                GameObject* cap = NewItem("Capsula", o, 0, Vector3(0.9f, 2.0f, 0.9f), 1.0f);
                cap->GetComponent<ItemsScr>()->IsCapsula = true;
                // Both parts share one surface: a dead player sees them through
                // walls, and a revive gives both back the first part's surface.
                GameObject* body = Visual(*cap, "CapsulaBody", Look::CapsuleGlow,
                                          Vector3(0.9f, 0.2f, 0.9f), Vector3(0, 0.1f, 0));
                cap->GetComponent<ItemsScr>()->ThroughWallsMat = ThroughWallsSurface(*body);
                Visual(*cap, "CapsulaGlass", Look::CapsuleGlow, Vector3(0.7f, 1.8f, 0.7f),
                       Vector3(0, 1.1f, 0));
                break;
            }
            case 'T': {
                const int32_t key = map_.Int(o, "key", 0);
                GameObject* seif =
                    NewItem("Seif", o, ItemType::Safe, Vector3(1.0f, 1.0f, 1.0f), 0.5f);
                auto* item = seif->GetComponent<ItemsScr>();
                item->IsSeif = true;
                item->IsLocked = key > 0;
                item->ItemKey = key;
                seif->AddComponent<Animator>(anims_.safe);
                Visual(*seif, "SeifBody", Look::Safe, Vector3(1.0f, 1.0f, 1.0f),
                       Vector3(0, 0.5f, 0));
                // The lid hinges on its left edge; its label is its second child.
                GameObject* lid = engine_.CreateGameObject("SeifDoor", &seif->transform());
                lid->transform().SetLocalPosition(Vector3(-0.4f, 0.5f, 0.52f));
                Visual(*lid, "SeifDoorPanel", Look::SafeDoor, Vector3(0.8f, 0.8f, 0.05f),
                       Vector3(0.4f, 0, 0));
                char two[8];
                std::snprintf(two, sizeof two, "%02d", key);
                Label(*lid, "SeifLabel", item->IsLocked ? two : "", Vector3(0.4f, 0.0f, 0.04f));
                break;
            }
            case 't': {
                GameObject* t =
                    NewItem("Tumba", o, ItemType::Drawer, Vector3(1.2f, 0.9f, 0.6f), 0.45f);
                t->GetComponent<ItemsScr>()->IsDesc = true;
                t->AddComponent<Animator>(anims_.drawer);
                Visual(*t, "TumbaBody", Look::Drawer, Vector3(1.2f, 0.9f, 0.6f),
                       Vector3(0, 0.45f, 0));
                Visual(*t, "TumbaDrawer", Look::Drawer, Vector3(1.0f, 0.25f, 0.55f),
                       Vector3(0, 0.55f, 0.05f));
                break;
            }
            case 'W':
                BuildWardrobe(o);
                break;
            case 'M':
                BuildMonster(o);
                break;
            case 'L':
            case 'l':
                BuildLamp(o);
                break;
            case 'X':
                BuildScreamer(o);
                break;
            case 'S':
                BuildSpawn(o);
                break;
            default:
                break;  // markers used by the objects above
        }
    }

    void BuildWardrobe(const MapObject& o) {
        GameObject* w = NewItem("Shkaf", o, ItemType::Wardrobe, Vector3(1.4f, 2.4f, 0.8f), 1.2f);
        w->GetComponent<ItemsScr>()->IsShkaf = true;
        MapCellRef out{0, 0};
        if (auto refs = map_.Cells(o, "out"); !refs.empty()) {
            out = refs.front();
        } else {
            const int dl[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k)
                if (map_.At(o.line + dl[k], o.column + dc[k]) == 'w')
                    out = {o.line + dl[k], o.column + dc[k]};
        }
        Face(*w, out.line, out.column);
        w->AddComponent<Animator>(anims_.wardrobe);
        Visual(*w, "ShkafBody", Look::Wardrobe, Vector3(1.4f, 2.4f, 0.8f), Vector3(0, 1.2f, 0));
        GameObject* point = engine_.CreateGameObject("ShkafOut", &w->transform());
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
        ai->TypeOfMonster = map_.Int(o, "type", ai->TypeOfMonster);
        ai->WalkSpeed = map_.Float(o, "walk", ai->WalkSpeed);
        ai->RunSpeed = map_.Float(o, "run", ai->RunSpeed);
        ai->SeeKoef = map_.Float(o, "see", ai->SeeKoef);
        ai->BreathTime = map_.Float(o, "breath", ai->BreathTime);
        ai->TimeToFind = map_.Float(o, "find", ai->TimeToFind);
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
        ai->_Animator = m->AddComponent<Animator>(anims_.monster);
        ai->MonsterModel = BuildMonsterModel(engine_, *m, MonsterKind::Roaming);
        ai->MonsterVisibleMaterial = MonsterSpottedMaterial();

        std::vector<MapCellRef> points = map_.Cells(o, "points");
        if (points.empty() && map_.OfKind('M').size() == 1)
            for (const MapObject* p : map_.OfKind('p')) points.push_back({p->line, p->column});
        if (!points.empty()) {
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

    void BuildLamp(const MapObject& o) {
        const bool fake = o.kind == 'l';
        GameObject* lamp =
            engine_.CreateGameObject(Tag(fake ? "FakeLamp" : "CeilLamp", o.line, o.column));
        Vector3 p = map_.CellCentre(o.line, o.column);
        p.y = wh() - 0.3f;
        lamp->transform().SetPosition(p);
        // The light is the lamp's first child: a flickering lamp hides it.
        GameObject* light = engine_.CreateGameObject("CeilLight", &lamp->transform());
        AddLampLight(*light, cs() * 4.0f, 1.2f);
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
            out_.flickering.push_back(map_.Int(o, "flicker", 0) != 0);
            auto* c = lamp->AddComponent<CeilLampScr>();
            c->IsMig = out_.flickering.back();
            c->DarkMaterial = DarkLampMaterial();
        }
        Visual(*lamp, "LampBulb", fake ? Look::FakeLamp : Look::Lamp, Vector3(0.3f, 0.3f, 0.3f),
               Vector3());
        AddLampFixture(engine_, *lamp, *light, wh() - p.y);
    }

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
                float d = (map_.CellCentre(x->line, x->column) - s->transform().position())
                              .sqrMagnitude();
                if (d < best) best = d, target = {x->line, x->column};
            }
        }
        GameObject* monster = engine_.CreateGameObject(Tag("MonsterScream", o.line, o.column));
        monster->transform().SetPosition(s->transform().position());
        GameObject* t = engine_.CreateGameObject(Tag("ScreamTarget", target.line, target.column));
        t->transform().SetPosition(map_.CellCentre(target.line, target.column));
        BuildMonsterModel(engine_, *monster, MonsterKind::Apparition);
        monster->AddComponent<Animator>(anims_.monster);
        auto* rush = monster->AddComponent<MonsterScreamScr>();
        rush->TargetTr = t;
        Face(*monster, target.line, target.column);
        monster->SetActive(false);
        auto* screamer = s->AddComponent<ScreamerScr>();
        screamer->MonsterScreamObj = monster;
        screamer->ScreamSound = MakeScreamerClips();
        out_.screamers.push_back(s);
        out_.screamMonsters.push_back(monster);
        out_.screamTargets.push_back(t);
    }

    void BuildScreamerSounds() {
        auto points = map_.OfKind('z');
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

    void BuildSpawn(const MapObject& o) {
        GameObject* place = engine_.CreateGameObject("HeroPlace");
        place->transform().SetPosition(map_.CellCentre(o.line, o.column));
        const MapObject* f = map_.OfKind('f').front();
        GameObject* look = engine_.CreateGameObject("HeroLook", &place->transform());
        look->transform().SetPosition(map_.CellCentre(f->line, f->column));
        out_.heroPlace = place;
    }

    Engine& engine_;
    const LevelMap& map_;
    const GameAnimations& anims_;
    LevelBuild out_;
};

}  // namespace

LevelBuild BuildLevel(Engine& engine, const LevelMap& map, const GameAnimations* animations) {
    if (animations) return Builder(engine, map, *animations).Run();
    GameAnimations own = MakeGameAnimations();
    return Builder(engine, map, own).Run();
}

}  // namespace karvoth
