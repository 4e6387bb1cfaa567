/*
 * Translates between scene names and build list positions, and turns a load request into a pending
 * scene for the engine to pick up later. Nothing is loaded here.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>

#include "engine/core/Engine.h"

namespace karvoth {

int SceneManager::GetBuildIndexByName(std::string_view name) const {
    // The first match wins: a name listed at 1 and 3 gives 1, and 3 is reachable only by index.
    auto it = std::find(buildList_.begin(), buildList_.end(), name);
    return it == buildList_.end() ? -1 : static_cast<int>(it - buildList_.begin());
}

std::string SceneManager::GetSceneNameByBuildIndex(int index) const {
    if (index < 0 || index >= sceneCountInBuildSettings()) return {};
    return buildList_[static_cast<size_t>(index)];
}

bool SceneManager::LoadScene(std::string_view name) {
    int index = GetBuildIndexByName(name);
    if (index < 0) {
        engine_.log().Error("Scene '" + std::string(name) +
                            "' couldn't be loaded because it is not in the build list");
        return false;
    }
    // Replaces an earlier request, so the last valid one wins; a refused request returns above and
    // leaves the earlier one standing.
    pending_ = Scene{std::string(name), index};
    return true;
}

bool SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        engine_.log().Error("Scene with build index " + std::to_string(buildIndex) +
                            " couldn't be loaded: the build list has " +
                            std::to_string(sceneCountInBuildSettings()) + " scenes");
        return false;
    }
    pending_ = Scene{buildList_[static_cast<size_t>(buildIndex)], buildIndex};
    return true;
}

}  // namespace karvoth
