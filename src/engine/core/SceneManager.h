#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"

namespace karvoth {

class Engine;

struct Scene {
    std::string name;
    int buildIndex = -1;
    bool IsValid() const { return buildIndex >= 0; }
};

// The build list of scenes and the active scene. A load asked for during a
// frame takes effect at the end of that frame.
class SceneManager {
public:
    using SceneBuilder = std::function<void(Engine&)>;

    // The fixed, ordered list of scene names; scenes travel on the wire by index.
    void SetBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
    const std::vector<std::string>& buildList() const { return buildList_; }
    int sceneCountInBuildSettings() const { return static_cast<int>(buildList_.size()); }
    int GetBuildIndexByName(std::string_view name) const;
    std::string GetSceneNameByBuildIndex(int index) const;

    // What builds the objects of a scene; a scene without one loads empty.
    void RegisterBuilder(std::string name, SceneBuilder builder) {
        builders_[std::move(name)] = std::move(builder);
    }

    // Returns false (and logs) when the scene is not in the build list.
    bool LoadScene(std::string_view name);
    bool LoadScene(int buildIndex);
    bool isLoadPending() const { return pending_.has_value(); }

    const Scene& activeScene() const { return active_; }
    const std::string& activeSceneName() const { return active_.name; }
    int activeSceneBuildIndex() const { return active_.buildIndex; }

    Event<const Scene&> sceneLoaded;
    Event<const Scene&> sceneUnloaded;

private:
    friend class Engine;
    explicit SceneManager(Engine& engine) : engine_(engine) {}
    Engine& engine_;
    std::vector<std::string> buildList_;
    std::map<std::string, SceneBuilder> builders_;
    std::optional<Scene> pending_;
    Scene active_;
};

}  // namespace karvoth
