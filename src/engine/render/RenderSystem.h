#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"

namespace karvoth {

class Engine;
class Camera;
class Light;
class MeshRenderer;
class PostProcessVolume;
class TextMesh;

// A picture the interface can show by name (Image::sprite): notes, icons.
// Content makes them (there are no image files) and registers them here.
struct Sprite {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel
    uint64_t version = 0;       // bumped when a name is registered again
};

// Drawing: the renderers, lights, cameras, labels and full-screen volumes
// that are enabled, the scene's lighting settings, the quality presets and
// the screen. Headless it keeps the model and draws nothing; a back end
// plugged in once with SetBackend (OpenGL on the desktop) draws it.
class RenderSystem : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Render; }
    explicit RenderSystem(Engine& engine);
    ~RenderSystem() override;

    Engine& engine() const { return engine_; }

    // --- Back end: chosen once per engine. A second one is refused (logged,
    // and a debug build stops) and dropped: the call returns null then.
    template <class B>
    B* SetBackend(std::unique_ptr<B> backend) {
        B* p = backend.get();
        return InstallBackend(std::move(backend)) ? p : nullptr;
    }
    RenderBackend* backend() const { return backend_.get(); }

    // --- Scene lighting.
    RenderSettings& settings() { return settings_; }
    const RenderSettings& settings() const { return settings_; }
    // Player's brightness, a multiplier on the final picture (0.25..4); kept
    // apart from the scene settings so a level load does not reset it.
    float brightness() const { return brightness_; }
    void SetBrightness(float b) { brightness_ = b < 0.25f ? 0.25f : (b > 4.0f ? 4.0f : b); }

    // --- Quality presets (0 = High, 1 = Middle, 2 = Low).
    const std::vector<QualityPreset>& qualityPresets() const { return presets_; }
    std::vector<std::string> qualityNames() const;
    int GetQualityLevel() const { return qualityLevel_; }
    // A level outside the list is clamped to the nearest preset (and logged).
    void SetQualityLevel(int level);
    const QualityPreset& currentQuality() const {
        return presets_[static_cast<size_t>(qualityLevel_)];
    }

    // --- Screen: output size in pixels (the window's drawable size).
    int screenWidth() const;
    int screenHeight() const;
    bool fullScreen() const { return fullScreen_; }
    // Asks for a window size / fullscreen; recorded, then passed to the back end.
    void SetResolution(int width, int height, bool fullScreen);
    // Output pixel size changed (window resize); keeps Platform in step.
    void SetScreenSize(int width, int height);

    // --- Cameras.
    // First enabled camera tagged "MainCamera", else the one with the highest depth.
    Camera* mainCamera() const;
    const std::vector<Camera*>& cameras() const { return cameras_; }

    // --- Registered parts (components add and remove themselves).
    const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
    // Bumped whenever a renderer joins or leaves the list, so a back end
    // keeping its own records of renderers (static batches) knows to look.
    uint64_t renderersVersion() const { return renderersVersion_; }
    const std::vector<Light*>& lights() const { return lights_; }
    const std::vector<PostProcessVolume*>& volumes() const { return volumes_; }
    const std::vector<TextMesh*>& textMeshes() const { return textMeshes_; }
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(MeshRenderer* r);
    void Remove(MeshRenderer* r);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(PostProcessVolume* v);
    void Remove(PostProcessVolume* v);
    void Add(TextMesh* t);
    void Remove(TextMesh* t);

    // Sum of the effective weights of enabled volumes of one effect, clamped 0..1.
    float EffectWeight(int effect) const;

    // --- Pictures by name. A registration with a bad size is refused (logged).
    bool RegisterSprite(const std::string& name, int width, int height, std::vector<uint8_t> rgba);
    const Sprite* FindSprite(std::string_view name) const;

    // --- Output.
    // Writes the last drawn frame as a PNG; false when nothing is drawn
    // (headless) or the file cannot be written.
    bool SaveScreenshot(const std::string& path);
    // True when a back end really draws.
    bool drawsFrames() const { return backend_ && backend_->drawsFrames(); }
    int64_t framesRendered() const { return framesRendered_; }

    void Render(float dt) override;

private:
    bool InstallBackend(std::unique_ptr<RenderBackend> backend);

    int64_t framesRendered_ = 0;
    Engine& engine_;
    std::unique_ptr<RenderBackend> backend_;
    RenderSettings settings_;
    float brightness_ = 1.0f;
    std::vector<QualityPreset> presets_ = DefaultQualityPresets();
    int qualityLevel_ = 1;
    bool fullScreen_ = false;
    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> renderers_;
    uint64_t renderersVersion_ = 0;
    std::vector<Light*> lights_;
    std::vector<PostProcessVolume*> volumes_;
    std::vector<TextMesh*> textMeshes_;
    std::map<std::string, Sprite, std::less<>> sprites_;
    uint64_t spriteVersion_ = 0;
};

// The engine's render system, creating the headless one on first use.
RenderSystem& Rendering(Engine& engine);

}  // namespace karvoth
