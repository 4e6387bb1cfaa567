/*
 * Builds a JSON picture of the active scene. SnapshotScene gathers the clocks and the manager's
 * state, then walks the engine's objects. For each it calls Vec, which turns the position into a
 * three-number array, and Components, which lets the components fill in their own state.
 */
#include "Snapshot.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"

namespace karvoth {

using nlohmann::json;

namespace {
json Vec(Vector3 v) {
    return json::array({v.x, v.y, v.z});
}

// Each component that names itself describes its own state (see
// Component::DescribeState); the game manager's is shown once, as "manager".
json Components(GameObject& o) {
    json c = json::object();
    for (const auto& comp : o.components()) {
        std::string_view name = comp->SnapshotName();
        if (name.empty()) continue;
        json state;
        if (dynamic_cast<const GeneralScr*>(comp.get()))
            state = true;
        else
            comp->DescribeState(state);
        // A component that has a name but describes nothing shows as true, so its presence is
        // still visible.
        if (state.is_null()) state = true;
        // The snapshot name is the key: of two components sharing one on an object, the later
        // one's state stays.
        c[std::string(name)] = std::move(state);
    }
    return c;
}
}  // namespace

json SnapshotScene(Engine& engine) {
    json s;
    const Scene& scene = engine.scenes().activeScene();
    s["scene"] = scene.name;
    s["buildIndex"] = scene.buildIndex;
    s["time"] = engine.time().timeAsDouble();
    s["frame"] = engine.time().frameCount();
    GeneralScr* g = FindGeneralScr(engine);
    s["generalScrCount"] = engine.FindObjectsOfType<GeneralScr>().size();
    json manager;
    // Without a manager the value stays null, and the key is still written.
    if (g) g->DescribeState(manager);
    s["manager"] = std::move(manager);
    json objects = json::array();
    for (GameObject* o : engine.AllObjects()) {
        json j = {{"name", o->name()},
                  {"tag", o->tag()},
                  {"active", o->activeInHierarchy()},
                  {"position", Vec(o->transform().position())},
                  {"yaw", o->transform().eulerAngles().y}};
        if (Transform* p = o->transform().parent()) j["parent"] = p->gameObject().name();
        json c = Components(*o);
        if (!c.empty()) j["components"] = std::move(c);
        objects.push_back(std::move(j));
    }
    s["objects"] = std::move(objects);
    return s;
}

}  // namespace karvoth
