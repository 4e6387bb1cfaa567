#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/desktop/Font.h"
#include "engine/desktop/GlFunctions.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/render/RenderSystem.h"

namespace karvoth {

class DesktopWindow;
class Material;
class MeshRenderer;
class GlRenderer2D;

// Timings of the last drawn frame, in milliseconds of CPU time spent
// issuing and finishing it (a finished frame: glFinish before the clock stops
// when `measureGpu` is set).
struct RenderStats {
    int drawCalls = 0;
    // Lit triangles sent (the scene's draws) and those sent to the shadow map.
    int64_t triangles = 0, shadowTriangles = 0;
    int visibleRenderers = 0;
    int pointLights = 0;
    int staticBatches = 0;     // merged meshes of static renderers, non-empty
    int batchedRenderers = 0;  // static renderers drawn through them
    bool shadowPass = false;
    double frameMs = 0.0;
    int sceneWidth = 0, sceneHeight = 0;
    // Per pass, when profiling passes (each pass finished before the clocks
    // read): where a frame's time goes, as wall time and as CPU time of the
    // whole process (a software rasteriser's threads included). Indexed by
    // FramePass.
    std::array<double, 7> passMs{}, passCpuMs{};
    // Fragments that passed the depth test in the opaque pass (profiling
    // passes only): against the scene's pixels, how often each is shaded.
    int64_t opaqueFragments = 0;
};

// The parts of a frame that RenderStats::passMs times.
enum class FramePass { Begin, Shadow, Prepare, Opaque, Blended, Post, Interface };
const char* FramePassName(FramePass p);

// A 2D pass drawn over the 3D picture in window pixels (origin top-left,
// y down): the interface toolkit paints through this.
class Painter2D {
public:
    virtual ~Painter2D() = default;
    virtual void FillRect(float x, float y, float w, float h, Color c) = 0;
    // A registered picture (RenderSystem::RegisterSprite) tinted by `c`, the
    // part u0..u1, v0..v1 of it (v from the top); false when no such picture.
    virtual bool DrawSprite(const std::string& name, float x, float y, float w, float h, Color c,
                            float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) = 0;
    // `runs` at `pixelSize` (a run's own size in reference units times
    // `runScale`), its top-left at (x, y), wrapped at maxWidth (0: no wrap).
    // Returns the height used.
    virtual float DrawText(const std::vector<TextRun>& runs, float pixelSize, float x, float y,
                           float maxWidth, float runScale = 0.0f) = 0;
    // Width of the widest line and total height, laid out as DrawText would.
    virtual Vector2 TextSize(const std::vector<TextRun>& runs, float pixelSize, float maxWidth,
                             float runScale = 0.0f) const = 0;
    virtual float LineHeight(float pixelSize) const = 0;
    // Clip later drawing to a rectangle (w or h <= 0: no clip).
    virtual void SetClip(float x, float y, float w, float h) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// The OpenGL 3.3 back end of the engine's RenderSystem: lit meshes with
// procedural textures, a shadowed flashlight spot, lamp point lights, fog,
// the full-screen effects blended by weight, the quality presets' resolution
// scale and shadow size, world text labels, and the 2D interface pass.
// Plugged in once at set-up:
// `Rendering(engine).SetBackend(std::make_unique<GlRenderSystem>(engine, window))`.
// It shares the window so the GL context outlives every GL object here,
// whatever order the engine tears its systems down in.
class GlRenderSystem : public RenderBackend {
public:
    GlRenderSystem(Engine& engine, std::shared_ptr<DesktopWindow> window);
    ~GlRenderSystem() override;

    // False when shaders or targets could not be made (the reason is logged).
    bool ok() const { return ok_; }
    // The model it draws (the engine's RenderSystem).
    RenderSystem& model() const { return model_; }

    void Render(float dt) override;
    bool SaveScreenshot(const std::string& path) override;
    bool drawsFrames() const override { return ok_; }
    void OnResolutionChanged(int width, int height, bool fullScreen) override;
    void OnQualityChanged() override;

    // Draws the current state into the back buffer without presenting it.
    void DrawFrame();
    // The back buffer as RGBA rows, top row first.
    std::vector<uint8_t> ReadPixels(int& width, int& height);

    // Interface painting: called in the 2D pass of every frame, in order.
    void AddOverlay(std::function<void(Painter2D&)> paint) {
        overlays_.push_back(std::move(paint));
    }
    const RenderStats& stats() const { return stats_; }
    void SetMeasureGpu(bool on) { measureGpu_ = on; }
    // Finish and time every pass (stats().passMs); slows the frame a little.
    void SetProfilePasses(bool on) { profilePasses_ = on; }
    // Present each frame (off for tests that only read pixels).
    void SetPresent(bool on) { present_ = on; }
    // Curved primitives drawn coarser when small on screen (on by default);
    // off, every one is drawn at full detail, to compare against.
    void SetDetailCuts(bool on) { detailCuts_ = on; }

    struct Impl;  // GL objects; opaque outside the back end

private:
    // What the passes read from the model.
    Engine& engine() const { return model_.engine(); }
    int screenWidth() const { return model_.screenWidth(); }
    int screenHeight() const { return model_.screenHeight(); }
    void SetScreenSize(int w, int h) { model_.SetScreenSize(w, h); }
    const QualityPreset& currentQuality() const { return model_.currentQuality(); }
    const RenderSettings& settings() const { return model_.settings(); }
    float brightness() const { return model_.brightness(); }
    Camera* mainCamera() const { return model_.mainCamera(); }
    const std::vector<MeshRenderer*>& renderers() const { return model_.renderers(); }
    const std::vector<Light*>& lights() const { return model_.lights(); }
    const std::vector<PostProcessVolume*>& volumes() const { return model_.volumes(); }
    const std::vector<TextMesh*>& textMeshes() const { return model_.textMeshes(); }
    float EffectWeight(int effect) const { return model_.EffectWeight(effect); }

    // The passes of DrawFrame, in the order it runs them (see DrawFrame).
    struct FrameView;  // one frame's sizes, eye, matrices and chosen lights
    void BeginFrame(FrameView& f);
    void ChooseLights(FrameView& f);
    void ShadowPass(FrameView& f);
    void SetLitUniforms(FrameView& f);
    void CollectVisible(const FrameView& f);
    void OpaquePass(const FrameView& f);
    void BlendedPasses(const FrameView& f);
    void LabelPass(const FrameView& f);
    void PostPass(const FrameView& f);
    void InterfacePass(const FrameView& f);
    void UpdateBatches();
    struct DrawItem;
    uint32_t LitVariant(const FrameView& f, const DrawItem& it) const;
    struct GlProgram;  // one built program and its uniform slots
    GlProgram* UseLit(const FrameView& f, uint32_t variant);
    void SetLightsFor(const FrameView& f, const Bounds& b, GlProgram& p);
    void DrawLit(const FrameView& f, const DrawItem& it);

    RenderSystem& model_;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<DesktopWindow> window_;
    std::vector<std::function<void(Painter2D&)>> overlays_;
    RenderStats stats_;
    bool ok_ = false;
    bool measureGpu_ = false;
    bool profilePasses_ = false;
    bool detailCuts_ = true;
    bool present_ = true;
    float time_ = 0.0f;
};

// Writes RGBA rows (top row first) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// Reads a PNG as RGBA rows, top row first; false when it cannot be read.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

}  // namespace karvoth
