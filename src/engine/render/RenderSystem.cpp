/*
 * Keeps the model of what can be drawn and hands frames to an optional back end. Components add
 * and remove themselves in per-type lists of raw pointers that this system does not own, so each
 * must be removed before it is destroyed. Settings changes are stored first and then announced,
 * which lets the back end read the new state from inside its callback. With no back end, all of
 * this still works and Render merely counts frames.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/TextMesh.h"

namespace karvoth {

namespace {
// A linear search keeps each pointer at most once, in order of registration, which mainCamera uses
// to settle ties.
template <class T>
void AddUnique(std::vector<T*>& v, T* p) {
    if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}
// Keeps the order of the rest, and does nothing when p is not in the list.
template <class T>
void Erase(std::vector<T*>& v, T* p) {
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}
}  // namespace

RenderSystem::RenderSystem(Engine& engine) : engine_(engine) {}
RenderSystem::~RenderSystem() {
    backend_.reset();  // it draws from the model: it goes first
}

std::vector<std::string> RenderSystem::qualityNames() const {
    std::vector<std::string> out;
    for (const auto& p : presets_) out.push_back(p.name);
    return out;
}

void RenderSystem::SetQualityLevel(int level) {
    // Needs at least one preset, since the upper limit would otherwise be below the lower. With
    // three presets, level 5 becomes 2.
    int clamped = std::clamp(level, 0, static_cast<int>(presets_.size()) - 1);
    if (clamped != level)
        engine_.log().Warning("Quality level " + std::to_string(level) +
                              " is not a preset; using " + presets_[size_t(clamped)].name);
    // Compared after clamping, so an out-of-range request that lands on the current level warns
    // but does not notify the back end.
    if (clamped == qualityLevel_) return;
    qualityLevel_ = clamped;
    if (backend_) backend_->OnQualityChanged();
}

int RenderSystem::screenWidth() const {
    return engine_.platform().screenWidth;
}
int RenderSystem::screenHeight() const {
    return engine_.platform().screenHeight;
}

void RenderSystem::SetResolution(int width, int height, bool fullScreen) {
    fullScreen_ = fullScreen;
    // A size that is not positive leaves the stored one alone, so the mode can change by itself.
    // The back end still receives the values as they were passed.
    if (width > 0 && height > 0) SetScreenSize(width, height);
    if (backend_) backend_->OnResolutionChanged(width, height, fullScreen);
}

void RenderSystem::SetScreenSize(int width, int height) {
    engine_.platform().screenWidth = std::max(1, width);
    engine_.platform().screenHeight = std::max(1, height);
}

Camera* RenderSystem::mainCamera() const {
    Camera* best = nullptr;
    for (Camera* c : cameras_) {
        if (!c->isActiveAndEnabled()) continue;
        // The first active camera with the tag wins at once, whatever its depth. Otherwise the
        // greatest depth wins, and the strict comparison lets the earlier registered camera keep a
        // tie. With no active camera the result is null.
        if (c->gameObject().CompareTag("MainCamera")) return c;
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

void RenderSystem::Add(Camera* c) {
    AddUnique(cameras_, c);
}
void RenderSystem::Remove(Camera* c) {
    Erase(cameras_, c);
}
void RenderSystem::Add(MeshRenderer* r) {
    AddUnique(renderers_, r);
    // Goes up on every call, even when the list did not change, so an equal version proves the
    // list is the same while a new one only suggests a difference.
    ++renderersVersion_;
}
void RenderSystem::Remove(MeshRenderer* r) {
    Erase(renderers_, r);
    ++renderersVersion_;
}
void RenderSystem::Add(Light* l) {
    AddUnique(lights_, l);
}
void RenderSystem::Remove(Light* l) {
    Erase(lights_, l);
}
void RenderSystem::Add(PostProcessVolume* v) {
    AddUnique(volumes_, v);
}
void RenderSystem::Remove(PostProcessVolume* v) {
    Erase(volumes_, v);
}
void RenderSystem::Add(TextMesh* t) {
    AddUnique(textMeshes_, t);
}
void RenderSystem::Remove(TextMesh* t) {
    Erase(textMeshes_, t);
}

float RenderSystem::EffectWeight(int effect) const {
    // Volumes of the same effect add up before the clamp: 0.7 and 0.6 give 1, not 1.3.
    float w = 0.0f;
    for (const PostProcessVolume* v : volumes_)
        if (static_cast<int>(v->effect) == effect) w += v->effectiveWeight();
    return std::clamp(w, 0.0f, 1.0f);
}

bool RenderSystem::RegisterSprite(const std::string& name, int width, int height,
                                  std::vector<uint8_t> rgba) {
    // The sign tests come first so that the casts to size_t cannot wrap. Data must be exactly four
    // bytes per pixel: a 64x32 picture needs 8192 bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192 ||
        rgba.size() != size_t(width) * size_t(height) * 4) {
        engine_.log().Warning("Picture " + name + " refused: " + std::to_string(width) + "x" +
                              std::to_string(height) + " with " + std::to_string(rgba.size()) +
                              " bytes");
        return false;
    }
    // Reusing a name replaces the picture. The counter is shared by all sprites, so the
    // replacement has a version different from the one before it.
    sprites_[name] = Sprite{width, height, std::move(rgba), ++spriteVersion_};
    return true;
}

const Sprite* RenderSystem::FindSprite(std::string_view name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : &it->second;
}

// Takes ownership only on success; a refused back end is destroyed along with the argument. A
// second one stops a debug build, while a release build logs the error and keeps the first.
bool RenderSystem::InstallBackend(std::unique_ptr<RenderBackend> backend) {
    if (!backend) return false;
    if (backend_) {
        engine_.log().Error("Rendering: a drawing back end is already plugged in; keeping it");
#ifndef NDEBUG
        std::abort();  // a set-up fault: two back ends would draw over each other
#endif
        return false;
    }
    backend_ = std::move(backend);
    return true;
}

bool RenderSystem::SaveScreenshot(const std::string& path) {
    if (backend_ && backend_->drawsFrames()) return backend_->SaveScreenshot(path);
    engine_.log().Warning("No picture to save to " + path + ": nothing is drawn headless");
    return false;
}

void RenderSystem::Render(float dt) {
    // Counted before drawing, so the back end sees the current frame already included, and
    // headless runs count too.
    ++framesRendered_;
    if (backend_) backend_->Render(dt);
}

// Finds the engine's RenderSystem or creates it on first use, so callers need no set-up order.
// Teardown code should use GetSystem instead, as Leave does.
RenderSystem& Rendering(Engine& engine) {
    if (auto* rs = engine.GetSystem<RenderSystem>()) return *rs;
    return engine.AddSystem<RenderSystem>(std::make_unique<RenderSystem>(engine));
}

}  // namespace karvoth
