#include "engine/desktop/GlRenderSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <map>
#include <unordered_map>

#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlShaders.h"
#include "engine/render/PrimitiveMeshes.h"
#include "engine/desktop/ProceduralTextures.h"
#include "engine/desktop/UiPainter.h"
#include "engine/render/Render.h"
#include "engine/render/StaticBatch.h"
#include "engine/ui/UiSystem.h"

namespace karvoth {

namespace {

constexpr int kMaxSpots = 4;
constexpr int kMaxPoints = 16;
constexpr int kCookieSize = 128;
// Texture units of the lit program.
constexpr GLenum kDetailUnit = GL_TEXTURE0, kShadowUnit = GL_TEXTURE1, kCookieUnit = GL_TEXTURE2;
// From EXT_texture_filter_anisotropic (core only in GL 4.6).
constexpr GLenum kTextureMaxAnisotropy = 0x84FE, kMaxTextureMaxAnisotropy = 0x84FF;

// Plane a*x + b*y + c*z + d = 0. FrustumPlanes scales it so that (a, b, c) has length 1, which
// makes the left side a signed distance in world units that can be compared with a radius.
struct Plane {
    float a, b, c, d;
};

// Frustum planes of a clip matrix (inside when a*x + b*y + c*z + d >= 0).
std::array<Plane, 6> FrustumPlanes(const Matrix4x4& m) {
    // A point is inside the clip volume when -w <= x, y, z <= w, so each plane is the matrix's w
    // row plus or minus one of the other rows. Index i * 2 + s gives the plus side first: i = 1, s
    // = 1 is plane 3, w - y >= 0. With x row (1, 0, 0, 0) and w row (0, 0, -1, 0), plane 0 is (1,
    // 0, -1, 0), which becomes about (0.71, 0, -0.71, 0).
    std::array<Plane, 6> p{};
    for (int i = 0; i < 3; ++i)
        for (int s = 0; s < 2; ++s) {
            float sign = s == 0 ? 1.0f : -1.0f;
            Plane& q = p[static_cast<size_t>(i * 2 + s)];
            q.a = m(3, 0) + sign * m(i, 0);
            q.b = m(3, 1) + sign * m(i, 1);
            q.c = m(3, 2) + sign * m(i, 2);
            q.d = m(3, 3) + sign * m(i, 3);
            float len = std::sqrt(q.a * q.a + q.b * q.b + q.c * q.c);
            // A degenerate matrix can give a zero normal; dividing by it would put NaN in the
            // plane, so such a plane is left as it is.
            if (len > 0) {
                q.a /= len;
                q.b /= len;
                q.c /= len;
                q.d /= len;
            }
        }
    return p;
}

bool SphereVisible(const std::array<Plane, 6>& planes, Vector3 c, float r) {
    // The sphere is rejected once it lies wholly behind one plane. A centre 1.5 outside with
    // radius 2 gives -1.5 < -2, false, so it stays. Near a corner of the frustum a sphere can pass
    // although it is out of view, which costs a draw but drops nothing visible.
    for (const Plane& p : planes)
        if (p.a * c.x + p.b * c.y + p.c * c.z + p.d < -r) return false;
    return true;
}

// The far cut of a primitive once its box spans under this many scene
// pixels from its middle to a corner, the tiny cut under the second figure:
// a ball's facets then stay under half a pixel off its true outline, and
// longer shapes' less. Otherwise a watcher across the level, behind the
// walls, costs as much to send through the pipeline as one in the eye's face.
constexpr float kFarDetailPixels = 16.0f, kTinyDetailPixels = 4.0f;

MeshDetail DetailFor(float pixelsPerUnit, Vector3 eye, const Bounds& b) {
    // The box's half diagonal in pixels at one unit away, against the
    // thresholds at the box's distance.
    const float size = b.extents.magnitude() * pixelsPerUnit;
    const float d = (b.center - eye).magnitude();
    if (size < kTinyDetailPixels * d) return MeshDetail::Tiny;
    return size < kFarDetailPixels * d ? MeshDetail::Far : MeshDetail::Full;
}

double ProcessCpuMs() {
    // CPU time of the whole process, summed over its threads, so a difference between two calls
    // can exceed the wall time between them. 2 s and 500,000,000 ns give 2500 ms.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// What a lit program variant leaves in: bits of LitVariant.
enum LitBits : uint32_t {
    kLitShadows = 1u << 2,
    kLitSoftShadows = 1u << 3,
    kLitReceiveShadows = 1u << 4,
    kLitTexture = 1u << 5,
    kLitUnlit = 1u << 6,
    kLitCookie = 1u << 7,
    kLitRelief = 1u << 8,
    kLitDecal = 1u << 9,
    kLitLampCookie = 1u << 10,
    kLitRim = 1u << 11,
};
// Bits 0-1: the fog mode.
std::string LitDefines(uint32_t v) {
    return "#define FOG_MODE " + std::to_string(v & 3u) + "\n#define SHADOWS " +
           std::to_string((v & kLitShadows) ? 1 : 0) + "\n#define SOFT_SHADOWS " +
           std::to_string((v & kLitSoftShadows) ? 1 : 0) + "\n#define RECEIVE_SHADOWS " +
           std::to_string((v & kLitReceiveShadows) ? 1 : 0) + "\n#define USE_TEX " +
           std::to_string((v & kLitTexture) ? 1 : 0) + "\n#define UNLIT " +
           std::to_string((v & kLitUnlit) ? 1 : 0) + "\n#define COOKIE " +
           std::to_string((v & kLitCookie) ? 1 : 0) + "\n#define RELIEF " +
           std::to_string((v & kLitRelief) ? 1 : 0) + "\n#define DECAL " +
           std::to_string((v & kLitDecal) ? 1 : 0) + "\n#define LAMP_COOKIE " +
           std::to_string((v & kLitLampCookie) ? 1 : 0) + "\n#define RIM " +
           std::to_string((v & kLitRim) ? 1 : 0) + "\n";
}
enum PostBits : uint32_t { kPostLook = 1, kPostAlert = 2, kPostDeath = 4, kPostGrain = 8 };
std::string PostDefines(uint32_t v) {
    return std::string("#define LOOK ") + ((v & kPostLook) ? "1" : "0") + "\n#define ALERT " +
           ((v & kPostAlert) ? "1" : "0") + "\n#define DEATH " + ((v & kPostDeath) ? "1" : "0") +
           "\n#define GRAIN " + ((v & kPostGrain) ? "1" : "0") + "\n";
}

// Nine packed floats, uploaded as they stand. The order must match the {3, 2, 4} attribute sizes
// given for quadVao: position at byte 0, uv at 12, colour at 20.
struct QuadVertex {
    float x, y, z, u, v, r, g, b, a;
};

}  // namespace

// One draw: a renderer, or a static batch (r null).
struct GlRenderSystem::DrawItem {
    MeshRenderer* r;
    const StaticBatch* batch;
    size_t batchIndex;
    const Material* mat;
    float dist;
    Bounds bounds;
    bool twoSided() const {
        return batch ? batch->key.twoSided : IsTwoSided(r->mesh);
    }
    int sortingOrder() const { return r ? r->sortingOrder : 0; }
};

struct GlRenderSystem::GlProgram {
    GLuint id = 0;
    bool failed = false;  // a variant that would not build is not tried again
    std::unordered_map<std::string, GLint> locations;
    GLint Loc(gl::Functions& g, const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        GLint l = g.GetUniformLocation(id, name);
        locations.emplace(name, l);
        return l;
    }
    // Lit variants: the frame whose uniforms it holds, the light sets it
    // was last given (bit i: chosen light i) and its per-draw slots.
    uint64_t frame = 0;
    uint32_t spotsSet = ~0u, pointsSet = ~0u;
    GLint model = -1, normal = -1, color = -1, emission = -1, texScale = -1, smooth = -1,
          softEdge = -1, rim = -1, spotCount = -1, spotPos = -1, spotDir = -1, spotColor = -1,
          spotParam = -1, spotRight = -1, spotUp = -1, pointCount = -1, pointPos = -1,
          pointColor = -1, patternScale = -1, patternOffset = -1;
};

struct GlRenderSystem::Impl {
    gl::Functions& gl;
    Log& log;

    using Program = GlProgram;
    Program depth, quad;
    // The lit and full-screen programs, one per variant (LitVariant,
    // PostVariant), built on first use.
    std::map<uint32_t, Program> litVariants, postVariants;
    // Points into litVariants. A std::map does not move its entries when others are added, so
    // building a new variant leaves this pointer valid.
    Program* currentLit = nullptr;  // the lit variant in use
    uint64_t frame = 0;  // frames drawn, for the lit variants' per-frame uniforms

    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
    };
    std::map<std::pair<PrimitiveType, MeshDetail>, Mesh> meshes;
    // Static renderers merged per look and ground cell, and their GPU copies
    // (by batch index; a copy follows its batch's version).
    StaticBatcher batcher;
    struct BatchMesh {
        Mesh mesh;
        uint64_t version = 0;
    };
    std::vector<BatchMesh> batchMeshes;
    std::map<TextureKind, GLuint> detail;
    GLuint cookieTex = 0;
    // Anisotropic filtering: the most the driver allows (0 without the
    // extension) and the level the detail maps were last given.
    float maxAnisotropy = 0.0f;
    int detailAnisotropy = 1;
    GLuint emptyVao = 0;
    GLuint quadVao = 0, quadVbo = 0;

    // Scene target at the preset's resolution scale.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    // Size the current target was built for; EnsureSceneTarget rebuilds when it differs from the
    // size asked for.
    int sceneW = 0, sceneH = 0;
    // Flashlight shadow map.
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;

    std::unique_ptr<FontAtlas> font;
    GLuint fontTex = 0;
    struct SpriteTexture {
        GLuint tex = 0;
        uint64_t version = 0;
    };
    // One texture per sprite name, with the sprite version it was filled from, so a changed
    // picture is uploaded again under the same GL name.
    std::map<std::string, SpriteTexture, std::less<>> sprites;

    // Lists filled anew each frame; kept here so a warm frame allocates nothing.
    using Item = DrawItem;
    std::vector<Light*> spots, points;
    std::vector<Item> opaque, blended, overlay;
    std::vector<GlyphQuad> glyphs, uiGlyphs, measureGlyphs;
    std::vector<QuadVertex> uiBatch, spriteQuad;

    // A world label laid out at 100 px; laid out again only when its words,
    // colour or weight change (the key is never dereferenced: a label whose
    // component went is dropped at the next frame that draws labels).
    struct Label {
        std::string text;
        Color color;
        bool bold = false;
        // Set while LabelPass walks the components and cleared in its closing sweep; an entry
        // still false at the sweep has lost its component.
        bool seen = false;
        float width = 0, bottom = 0;
        std::vector<QuadVertex> verts;
    };
    std::unordered_map<const TextMesh*, Label> labels;

    GLuint SpriteFor(const std::string& name, const Sprite& sp) {
        SpriteTexture& t = sprites[name];
        // Nothing is bound on this early return, whereas an upload leaves the sprite bound.
        // Callers therefore bind the returned texture themselves.
        if (t.tex && t.version == sp.version) return t.tex;
        UploadMipmapped(t.tex, GL_RGBA8, GL_RGBA, sp.width, sp.height, sp.rgba.data(),
                        GL_CLAMP_TO_EDGE);
        t.version = sp.version;
        return t.tex;
    }

    Impl(gl::Functions& g, Log& l) : gl(g), log(l) {}

    // Fills `tex` (made when 0) with tightly packed 8-bit texels and their
    // mipmaps, filtered trilinearly.
    void UploadMipmapped(GLuint& tex, GLint internalFormat, GLenum format, int w, int h,
                         const void* texels, GLint wrap) {
        // Works on whichever texture unit is active and replaces its binding. An existing name is
        // reused, so handles kept elsewhere stay valid when the picture changes size.
        if (!tex) gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        // GL expects rows padded to 4 bytes by default. A one-channel row whose width is not a
        // multiple of 4 would be read skewed without this.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, texels);
        gl.GenerateMipmap(GL_TEXTURE_2D);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }

    // Float attributes 0, 1, 2, ... of the sizes given, packed in that order
    // in a vertex of `stride` bytes (the bound vertex array and buffer).
    void FloatAttributes(GLsizei stride, std::initializer_list<GLint> sizes) {
        // Attribute numbers follow the order of the list and must match the locations in the
        // vertex shader. Sizes {3, 3, 2} give attributes 0, 1 and 2 at byte offsets 0, 12 and 24.
        GLuint index = 0;
        size_t offset = 0;
        for (GLint n : sizes) {
            gl.EnableVertexAttribArray(index);
            gl.VertexAttribPointer(index++, n, GL_FLOAT, GL_FALSE, stride,
                                   reinterpret_cast<void*>(offset * sizeof(float)));
            offset += static_cast<size_t>(n);
        }
    }

    GLuint Compile(GLenum type, const char* src) {
        // The context's own version line replaces the one the text starts with.
        std::string text = src;
        if (text.rfind("#version", 0) == 0) text.erase(0, text.find('\n') + 1);
        text.insert(0, gl.ShaderPrologue());
        const char* full = text.c_str();
        GLuint s = gl.CreateShader(type);
        gl.ShaderSource(s, 1, &full, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[2048];
            gl.GetShaderInfoLog(s, sizeof buf, nullptr, buf);
            log.Error(std::string("Shader compile failed: ") + buf);
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    }

    // `defines` go after the version line of both stages.
    bool Link(Program& p, const char* vs, const char* fs, const std::string& defines = "") {
        std::string vsText = vs, fsText = fs;
        if (!defines.empty()) {
            vsText.insert(vsText.find('\n') + 1, defines);
            fsText.insert(fsText.find('\n') + 1, defines);
        }
        GLuint v = Compile(GL_VERTEX_SHADER, vsText.c_str()),
               f = Compile(GL_FRAGMENT_SHADER, fsText.c_str());
        if (!v || !f) {
            if (v) gl.DeleteShader(v);
            if (f) gl.DeleteShader(f);
            return false;
        }
        p.id = gl.CreateProgram();
        gl.AttachShader(p.id, v);
        gl.AttachShader(p.id, f);
        gl.LinkProgram(p.id);
        gl.DeleteShader(v);
        gl.DeleteShader(f);
        GLint ok = 0;
        gl.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[2048];
            gl.GetProgramInfoLog(p.id, sizeof buf, nullptr, buf);
            log.Error(std::string("Shader link failed: ") + buf);
            return false;
        }
        return true;
    }

    // The lit program of a variant, built on first use; null when it cannot be.
    Program* LitProgram(uint32_t variant) {
        Program& p = litVariants[variant];
        if (!p.id && !p.failed) {
            p.failed = !Link(p, shaders::kLitVertex, shaders::kLitFragment, LitDefines(variant));
            if (!p.failed) {
                for (auto [slot, name] : std::initializer_list<std::pair<GLint*, const char*>>{
                         {&p.model, "uModel"},         {&p.normal, "uNormalMat"},
                         {&p.color, "uColor"},         {&p.emission, "uEmission"},
                         {&p.texScale, "uTexScale"},   {&p.smooth, "uSmooth"},
                         {&p.softEdge, "uSoftEdge"},   {&p.rim, "uRim"},
                         {&p.spotCount, "uSpotCount"},
                         {&p.spotPos, "uSpotPos"},     {&p.spotDir, "uSpotDir"},
                         {&p.spotColor, "uSpotColor"}, {&p.spotParam, "uSpotParam"},
                         {&p.spotRight, "uSpotRight"}, {&p.spotUp, "uSpotUp"},
                         {&p.pointCount, "uPointCount"}, {&p.pointPos, "uPointPos"},
                         {&p.pointColor, "uPointColor"},
                         {&p.patternScale, "uPatternScale"}, {&p.patternOffset, "uPatternOffset"}})
                    *slot = p.Loc(gl, name);
            }
        }
        return p.failed ? nullptr : &p;
    }
    Program* PostProgram(uint32_t variant) {
        Program& p = postVariants[variant];
        if (!p.id && !p.failed)
            p.failed = !Link(p, shaders::kPostVertex, shaders::kPostFragment, PostDefines(variant));
        return p.failed ? nullptr : &p;
    }

    // Fills `m` (its objects made when 0) with a mesh's triangles.
    void Upload(Mesh& m, const MeshData& d) {
        if (!m.vao) {
            gl.GenVertexArrays(1, &m.vao);
            gl.GenBuffers(1, &m.vbo);
            gl.GenBuffers(1, &m.ibo);
        }
        // The vertex array records the index buffer binding and the attribute pointers, so it has
        // to be bound before either is set. It is unbound at the end so that a later index buffer
        // binding cannot change this mesh.
        gl.BindVertexArray(m.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, m.vbo);
        gl.BufferData(GL_ARRAY_BUFFER,
                      static_cast<GLsizeiptr>(d.vertices.size() * sizeof(MeshVertex)),
                      d.vertices.data(), GL_STATIC_DRAW);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER,
                      static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint32_t)),
                      d.indices.data(), GL_STATIC_DRAW);
        FloatAttributes(sizeof(MeshVertex), {3, 3, 2});  // position, normal, uv
        gl.BindVertexArray(0);
        // Draw calls count indices, not vertices or triangles: a quad of two triangles has 6.
        m.count = static_cast<GLsizei>(d.indices.size());
    }

    Mesh& MeshFor(PrimitiveType t, MeshDetail d = MeshDetail::Full) {
        // Flat-faced shapes are the same at every cut: one copy serves.
        if (t == PrimitiveType::Box || IsTwoSided(t)) d = MeshDetail::Full;
        auto it = meshes.find({t, d});
        if (it != meshes.end()) return it->second;
        Mesh m;
        Upload(m, BuildPrimitive(t, d));
        return meshes.emplace(std::pair{t, d}, m).first->second;
    }

    // GPU copies of the batches, made again where a batch changed.
    void SyncBatchMeshes() {
        const std::vector<StaticBatch>& batches = batcher.batches();
        for (size_t i = batches.size(); i < batchMeshes.size(); ++i)
            DeleteMesh(batchMeshes[i].mesh);
        batchMeshes.resize(batches.size());
        for (size_t i = 0; i < batches.size(); ++i) {
            if (batchMeshes[i].version == batches[i].version) continue;
            Upload(batchMeshes[i].mesh, batches[i].mesh);
            batchMeshes[i].version = batches[i].version;
        }
    }

    void DeleteMesh(Mesh& m) {
        // The vertex array stands for all three objects, since Upload makes them together.
        // Resetting the struct makes a second call harmless and lets Upload start afresh.
        if (!m.vao) return;
        gl.DeleteVertexArrays(1, &m.vao);
        gl.DeleteBuffers(1, &m.vbo);
        gl.DeleteBuffers(1, &m.ibo);
        m = {};
    }

    GLuint DetailFor(TextureKind k) {
        auto it = detail.find(k);
        if (it != detail.end()) return it->second;
        const int size = DetailTextureSize(k);
        std::vector<uint8_t> px = BuildDetailTexture(k, size);
        GLuint t = 0;
        UploadMipmapped(t, GL_RGBA8, GL_RGBA, size, size, px.data(), GL_REPEAT);
        Anisotropy(t, detailAnisotropy);
        detail.emplace(k, t);
        return t;
    }

    // Sharper patterns on floors and walls seen at a grazing angle, where
    // the extension exists; `level` 1 is plain trilinear filtering.
    void Anisotropy(GLuint tex, int level) {
        if (maxAnisotropy < 1.0f) return;
        gl.BindTexture(GL_TEXTURE_2D, tex);
        const float a = std::clamp(static_cast<float>(level), 1.0f, maxAnisotropy);
        gl.TexParameterfv(GL_TEXTURE_2D, kTextureMaxAnisotropy, &a);
    }

    void SetDetailAnisotropy(int level) {
        if (level == detailAnisotropy) return;
        detailAnisotropy = level;
        for (auto& [k, t] : detail) Anisotropy(t, level);
    }

    GLuint Cookie() {
        if (cookieTex) return cookieTex;
        std::vector<uint8_t> px = BuildFlashlightCookie(kCookieSize);
        UploadMipmapped(cookieTex, GL_R8, GL_RED, kCookieSize, kCookieSize, px.data(),
                        GL_CLAMP_TO_EDGE);
        return cookieTex;
    }

    bool EnsureSceneTarget(int w, int h) {
        // Called every frame, so the usual case must cost nothing. A new target is made only when
        // the window size or the resolution scale changes.
        if (w == sceneW && h == sceneH && sceneFbo) return true;
        if (sceneFbo) {
            gl.DeleteFramebuffers(1, &sceneFbo);
            gl.DeleteTextures(1, &sceneColor);
            gl.DeleteRenderbuffers(1, &sceneDepth);
        }
        sceneW = w;
        sceneH = h;
        gl.GenTextures(1, &sceneColor);
        gl.BindTexture(GL_TEXTURE_2D, sceneColor);
        // Half floats keep the dark end smooth before the final gamma.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        // The default minifying filter wants mipmaps, which this texture does not have, and
        // sampling it would then fail. Linear filtering also smooths the scene when its size
        // differs from the window's.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.GenRenderbuffers(1, &sceneDepth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        gl.GenFramebuffers(1, &sceneFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   sceneDepth);
        bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Leaves the window's framebuffer bound, so a caller that wants to draw into the new
        // target has to bind it; BeginFrame does so.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) log.Error("Scene render target incomplete");
        return ok;
    }

    bool EnsureShadowMap(int size) {
        if (size == shadowSize && shadowFbo) return true;
        if (shadowFbo) {
            gl.DeleteFramebuffers(1, &shadowFbo);
            gl.DeleteTextures(1, &shadowTex);
            shadowFbo = shadowTex = 0;
        }
        shadowSize = size;
        if (size <= 0) return false;
        gl.GenTextures(1, &shadowTex);
        gl.BindTexture(GL_TEXTURE_2D, shadowTex);
        // ES 3.0 takes 24-bit depth only as unsigned ints; GL takes either.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                      GL_UNSIGNED_INT, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Outside the map counts as lit; ES 3.0 has no border colour, so
        // there the map's edge texels stand in.
        const GLint wrap = gl.es ? GL_CLAMP_TO_EDGE : GL_CLAMP_TO_BORDER;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        if (!gl.es) {
            const float border[4] = {1, 1, 1, 1};
            gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        }
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl.GenFramebuffers(1, &shadowFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        const GLenum noColor = GL_NONE;
        gl.DrawBuffers(1, &noColor);
        gl.ReadBuffer(GL_NONE);
        bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) log.Error("Shadow map incomplete");
        return ok;
    }

    void UploadFont() {
        // Without a font fontTex stays 0; the text methods check font themselves and draw nothing.
        if (!font) return;
        UploadMipmapped(fontTex, GL_R8, GL_RED, font->width(), font->height(),
                        font->pixels().data(), GL_CLAMP_TO_EDGE);
    }

    // Draws batched quads with the quad program (already in use).
    void DrawQuads(const std::vector<QuadVertex>& v) {
        // Each call replaces the whole buffer, so the data need not outlive the call. The caller
        // sets program, matrix, texture and blending beforehand; the vertices come six to a quad,
        // as PushQuad adds them.
        if (v.empty()) return;
        gl.BindVertexArray(quadVao);
        gl.BindBuffer(GL_ARRAY_BUFFER, quadVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(QuadVertex)),
                      v.data(), GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
    }

    ~Impl() {
        for (auto& [k, m] : meshes) DeleteMesh(m);
        for (BatchMesh& b : batchMeshes) DeleteMesh(b.mesh);
        for (auto& [k, t] : detail) gl.DeleteTextures(1, &t);
        if (cookieTex) gl.DeleteTextures(1, &cookieTex);
        if (sceneFbo) {
            gl.DeleteFramebuffers(1, &sceneFbo);
            gl.DeleteTextures(1, &sceneColor);
            gl.DeleteRenderbuffers(1, &sceneDepth);
        }
        if (shadowFbo) {
            gl.DeleteFramebuffers(1, &shadowFbo);
            gl.DeleteTextures(1, &shadowTex);
        }
        if (fontTex) gl.DeleteTextures(1, &fontTex);
        for (auto& [name, t] : sprites) gl.DeleteTextures(1, &t.tex);
        if (emptyVao) gl.DeleteVertexArrays(1, &emptyVao);
        if (quadVao) gl.DeleteVertexArrays(1, &quadVao);
        if (quadVbo) gl.DeleteBuffers(1, &quadVbo);
        for (Program* p : {&depth, &quad})
            if (p->id) gl.DeleteProgram(p->id);
        for (auto* variants : {&litVariants, &postVariants})
            for (auto& [key, p] : *variants)
                if (p.id) gl.DeleteProgram(p.id);
    }
};

// ------------------------------------------------------------------ 2D pass

namespace {

void PushQuad(std::vector<QuadVertex>& v, float x0, float y0, float x1, float y1, float u0,
              float v0, float u1, float v1, Color c, float z = 0.0f) {
    // Corners run a (x0, y0), b (x1, y0), cc (x1, y1), d (x0, y1), and the quad becomes triangles
    // a-b-cc and a-cc-d. Six plain vertices need no index buffer, so any number of quads goes out
    // in one DrawArrays.
    QuadVertex a{x0, y0, z, u0, v0, c.r, c.g, c.b, c.a};
    QuadVertex b{x1, y0, z, u1, v0, c.r, c.g, c.b, c.a};
    QuadVertex cc{x1, y1, z, u1, v1, c.r, c.g, c.b, c.a};
    QuadVertex d{x0, y1, z, u0, v1, c.r, c.g, c.b, c.a};
    v.insert(v.end(), {a, b, cc, a, cc, d});
}

// Queues fills and glyphs in one batch and sends it when the GL state has to change or the painter
// ends. Expects InterfacePass to have set the quad program, matrix, blending and font texture. It
// borrows its lists from Impl, so two painters must not be alive at once.
class GlPainter final : public Painter2D {
public:
    GlPainter(GlRenderSystem::Impl& impl, const RenderSystem& rs, int w, int h)
        : impl_(impl), rs_(rs), w_(w), h_(h) {
        batch_.clear();
    }
    // Draws whatever is still queued, so the painter must be destroyed before the pass changes
    // blending or clipping.
    ~GlPainter() override { Flush(); }

    void FillRect(float x, float y, float w, float h, Color c) override {
        if (w <= 0 || h <= 0 || c.a <= 0) return;
        // A solid fill has -1 for every texture coordinate, outside the atlas's 0 to 1 range, in
        // place of a glyph position. Fills and text can thus share a batch and keep their painting
        // order.
        PushQuad(batch_, x, y, x + w, y + h, -1, -1, -1, -1, c);
    }
    bool DrawSprite(const std::string& name, float x, float y, float w, float h, Color c, float u0,
                    float v0, float u1, float v1) override {
        const Sprite* sp = rs_.FindSprite(name);
        // False means that no sprite has this name, so the caller can do something else instead.
        // An empty or fully transparent rectangle of a known sprite returns true, since there is
        // simply nothing to draw.
        if (!sp) return false;
        if (w <= 0 || h <= 0 || c.a <= 0) return true;
        // What was queued earlier must land beneath the sprite. It must also go out before
        // SpriteFor, because an upload replaces the bound font texture.
        Flush();
        auto& gl = impl_.gl;
        GLuint tex = impl_.SpriteFor(name, *sp);
        gl.Uniform1i(impl_.quad.Loc(gl, "uPicture"), 1);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        std::vector<QuadVertex>& one = impl_.spriteQuad;
        one.clear();
        PushQuad(one, x, y, x + w, y + h, u0, v0, u1, v1, c);
        impl_.DrawQuads(one);
        // Back to the state the batch counts on: font atlas bound, picture mode off. Without this
        // the next glyphs would be drawn from the sprite's texture.
        gl.Uniform1i(impl_.quad.Loc(gl, "uPicture"), 0);
        gl.BindTexture(GL_TEXTURE_2D, impl_.fontTex);
        return true;
    }
    float DrawText(const std::vector<TextRun>& runs, float size, float x, float y, float maxWidth,
                   float runScale) override {
        if (!impl_.font) return 0.0f;
        glyphs_.clear();
        // Layout gives the bottom edge in window pixels, so the return value subtracts y to report
        // the height used. Text starting at y = 40 and ending at 76 returns 36.
        float bottom = impl_.font->Layout(runs, size, x, y, maxWidth, glyphs_, runScale);
        for (const GlyphQuad& g : glyphs_)
            PushQuad(batch_, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1, g.color);
        return bottom - y;
    }
    Vector2 TextSize(const std::vector<TextRun>& runs, float size, float maxWidth,
                     float runScale) const override {
        if (!impl_.font) return {};
        std::vector<GlyphQuad>& scratch = impl_.measureGlyphs;
        scratch.clear();
        // Laid out at the origin, so the farthest right glyph edge is the width and the bottom is
        // the height. Text without glyphs has width 0.
        float bottom = impl_.font->Layout(runs, size, 0, 0, maxWidth, scratch, runScale);
        float right = 0;
        for (const GlyphQuad& g : scratch) right = std::max(right, g.x1);
        return {right, bottom};
    }
    float LineHeight(float size) const override {
        // Falls back to the font size itself so that callers still get a usable line step when no
        // font was loaded.
        return impl_.font ? impl_.font->lineHeight(size) : size;
    }
    void SetClip(float x, float y, float w, float h) override {
        // Scissoring applies when quads are drawn, not when they are queued, so the quads queued
        // under the old clip must go out first.
        Flush();
        auto& gl = impl_.gl;
        // A width or height of 0 or less removes the clip; it does not mean "clip everything
        // away".
        if (w <= 0 || h <= 0) {
            gl.Disable(GL_SCISSOR_TEST);
            return;
        }
        gl.Enable(GL_SCISSOR_TEST);
        // GL measures the scissor box from the bottom of the window, the painter from the top. In
        // a window 720 high, y = 100 with h = 50 gives a lower edge at 570.
        gl.Scissor(static_cast<GLint>(x), static_cast<GLint>(h_ - (y + h)), static_cast<GLsizei>(w),
                   static_cast<GLsizei>(h));
    }
    int width() const override { return w_; }
    int height() const override { return h_; }
    void Flush() {
        impl_.DrawQuads(batch_);
        batch_.clear();
    }

private:
    GlRenderSystem::Impl& impl_;
    const RenderSystem& rs_;
    int w_, h_;
    std::vector<QuadVertex>& batch_ = impl_.uiBatch;
    std::vector<GlyphQuad>& glyphs_ = impl_.uiGlyphs;
};

}  // namespace

// ---------------------------------------------------------- GlRenderSystem

GlRenderSystem::GlRenderSystem(Engine& engine, std::shared_ptr<DesktopWindow> window)
    : model_(Rendering(engine)),
      impl_(std::make_unique<Impl>(window->gl(), engine.log())),
      window_(std::move(window)) {
    Impl& m = *impl_;
    // The fullest and the plainest variants show at once that the shaders
    // build here; the others are built when first drawn.
    ok_ = m.LitProgram(3u | kLitShadows | kLitSoftShadows | kLitReceiveShadows | kLitTexture |
                       kLitCookie | kLitRelief) &&
          m.LitProgram(kLitUnlit) &&
          m.Link(m.depth, shaders::kDepthVertex, shaders::kDepthFragment) &&
          m.Link(m.quad, shaders::kQuadVertex, shaders::kQuadFragment) &&
          m.PostProgram(kPostLook | kPostAlert | kPostDeath | kPostGrain) && m.PostProgram(0);
    if (!ok_) return;
    auto& gl = m.gl;
    gl.GenVertexArrays(1, &m.emptyVao);
    gl.GenVertexArrays(1, &m.quadVao);
    gl.BindVertexArray(m.quadVao);
    gl.GenBuffers(1, &m.quadVbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, m.quadVbo);
    m.FloatAttributes(sizeof(QuadVertex), {3, 2, 4});  // position, uv, colour
    gl.BindVertexArray(0);
    // A software rasteriser filters every texel on the processor: there the
    // extra taps of anisotropic filtering cost more frame time than they show.
    const std::string renderer = window_->glRenderer();
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos ||
                          renderer.find("SwiftShader") != std::string::npos;
    if (!software && (window_->hasGlExtension("GL_EXT_texture_filter_anisotropic") ||
                      window_->hasGlExtension("GL_ARB_texture_filter_anisotropic")))
        gl.GetFloatv(kMaxTextureMaxAnisotropy, &m.maxAnisotropy);
    std::string err;
    m.font = FontAtlas::Load(&err);
    if (!m.font) engine.log().Error("No interface font: " + err);
    m.UploadFont();
    SetScreenSize(window_->drawableWidth(), window_->drawableHeight());
    // The interface toolkit is drawn over every frame.
    AddOverlay([&engine](Painter2D& p) {
        if (auto* ui = engine.GetSystem<UiSystem>()) PaintUi(engine, *ui, p);
    });
    engine.log().Info("Renderer: " + window_->glRenderer() + ", OpenGL " + window_->glVersion() +
                      " (" + window_->videoDriver() + ")");
}

GlRenderSystem::~GlRenderSystem() {
    // GL objects go while the window (and its context) still exists.
    impl_.reset();
}

void GlRenderSystem::OnQualityChanged() {
    // Targets are rebuilt lazily at the next frame at the new sizes; a preset
    // without shadows gives the shadow map back at once.
    if (ok_ && currentQuality().shadowResolution <= 0) impl_->EnsureShadowMap(0);
}

void GlRenderSystem::OnResolutionChanged(int width, int height, bool fullScreen) {
    // The size is applied only in windowed mode, and after leaving full screen. The screen size is
    // then read back from the window, because the drawable area can differ from what was asked
    // for.
    window_->SetFullscreen(fullScreen);
    if (!fullScreen) window_->SetSize(width, height);
    SetScreenSize(window_->drawableWidth(), window_->drawableHeight());
}

void GlRenderSystem::Render(float dt) {
    if (!ok_) return;
    // time_ advances here and not in DrawFrame, so a frame drawn for a screenshot does not move
    // time-based effects on.
    time_ += dt;
    DrawFrame();
    if (present_) window_->Swap();
}

// What the passes of one frame share: the target sizes, the eye and its
// matrices, and the lights chosen for this frame.
struct GlRenderSystem::FrameView {
    int outW = 0, outH = 0;      // the window
    int sceneW = 0, sceneH = 0;  // the scene target, at the preset's resolution scale
    Camera* cam = nullptr;       // none: the passes up to Post draw nothing
    Vector3 camPos;
    Matrix4x4 viewProj;
    std::array<Plane, 6> frustum{};
    // Scene pixels an object one unit across spans one unit from the eye.
    float pixelsPerUnit = 0.0f;
    Light* caster = nullptr;  // the spot whose shadow is drawn, if any
    bool haveShadow = false;
    Matrix4x4 shadowMat;
    // The chosen lights as the lit program takes them; each draw gets those
    // whose reach touches it (a light adds exactly nothing beyond its range).
    float spotPos[kMaxSpots * 3] = {}, spotDir[kMaxSpots * 3] = {}, spotCol[kMaxSpots * 3] = {},
          spotPar[kMaxSpots * 4] = {}, spotRight[kMaxSpots * 3] = {}, spotUp[kMaxSpots * 3] = {};
    // pointCol: rgb * intensity and the range, negative for a caged lamp.
    float pointPos[kMaxPoints * 3] = {}, pointCol[kMaxPoints * 4] = {};
    int spotCount = 0, pointCount = 0;
    // The haze lit by the nearest beam to the eye (none when it is far).
    Vector3 haze, hazeDir;
    // The variant bits the whole frame shares (fog, shadows).
    uint32_t litFrameBits = 0;
};

// The frame, pass by pass. A new pass goes into this list at the place its
// output belongs; every pass leaves the GL state as the next one expects it.
void GlRenderSystem::DrawFrame() {
    if (!ok_) return;
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    auto mark = started;
    double cpuMark = profilePasses_ ? ProcessCpuMs() : 0.0;
    // Counters cover a single frame; the passes add to them as they go.
    stats_ = {};
    auto& gl = impl_->gl;
    // With pass profiling, each pass is finished before its time is taken.
    auto passDone = [&](FramePass p) {
        if (!profilePasses_) return;
        // GL runs commands later than they are issued. Waiting here charges the GPU's work to the
        // pass that caused it, but the stalls make the frame slower, so it is done only while
        // profiling.
        gl.Finish();
        auto now = Clock::now();
        double cpu = ProcessCpuMs();
        // Added rather than assigned, because Prepare is reported twice: once after the lights are
        // chosen and once after the visible list is made.
        stats_.passMs[static_cast<size_t>(p)] +=
            std::chrono::duration<double, std::milli>(now - mark).count();
        stats_.passCpuMs[static_cast<size_t>(p)] += cpu - cpuMark;
        mark = now;
        cpuMark = cpu;
    };
    FrameView f;
    BeginFrame(f);
    passDone(FramePass::Begin);
    if (f.cam) {
        // First, because both ShadowPass and CollectVisible read the batches and ask which
        // renderers are in one.
        UpdateBatches();
        ChooseLights(f);
        passDone(FramePass::Prepare);
        ShadowPass(f);
        passDone(FramePass::Shadow);
        // Has to follow ShadowPass: whether a shadow map was drawn decides the variant bits and
        // the caster's flag.
        SetLitUniforms(f);
        CollectVisible(f);
        passDone(FramePass::Prepare);
        GLuint query = 0;
        if (profilePasses_) {
            gl.GenQueries(1, &query);
            gl.BeginQuery(GL_SAMPLES_PASSED, query);
        }
        OpaquePass(f);
        if (profilePasses_) {
            gl.EndQuery(GL_SAMPLES_PASSED);
            GLuint samples = 0;
            // Asking for the result waits until the GPU has it. Samples that pass the depth test
            // are counted, so a pixel covered twice by nearer surfaces counts twice.
            gl.GetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
            gl.DeleteQueries(1, &query);
            stats_.opaqueFragments = static_cast<int64_t>(samples);
        }
        passDone(FramePass::Opaque);
        BlendedPasses(f);
        LabelPass(f);
        // The blended passes leave depth writes off and blending on. Culling goes off too, since
        // the full-screen triangle and the interface quads are drawn without regard to their
        // winding.
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_CULL_FACE);
        passDone(FramePass::Blended);
    }
    PostPass(f);
    passDone(FramePass::Post);
    InterfacePass(f);
    gl.BindVertexArray(0);
    passDone(FramePass::Interface);
    if (measureGpu_) gl.Finish();
    stats_.frameMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

const char* FramePassName(FramePass p) {
    switch (p) {
        case FramePass::Begin: return "begin";
        case FramePass::Shadow: return "shadow";
        case FramePass::Prepare: return "prepare";
        case FramePass::Opaque: return "opaque";
        case FramePass::Blended: return "blended";
        case FramePass::Post: return "post";
        case FramePass::Interface: return "interface";
    }
    return "?";
}

// Static renderers merged per look and cell, their GPU copies following.
void GlRenderSystem::UpdateBatches() {
    Impl& m = *impl_;
    // Must run before SyncBatchMeshes, which copies the merged geometry to the GPU by batch index.
    m.batcher.Update(renderers(), model_.renderersVersion());
    m.SyncBatchMeshes();
    // Batches without sources are skipped here just as they are when drawing, so the figures match
    // what can be drawn.
    for (const StaticBatch& b : m.batcher.batches())
        if (!b.sources.empty()) ++stats_.staticBatches, stats_.batchedRenderers += int(b.sources.size());
}

// Sizes the scene target, clears it to the background (the fog colour when
// fog is on) and places the eye.
void GlRenderSystem::BeginFrame(FrameView& f) {
    Impl& m = *impl_;
    auto& gl = m.gl;
    f.outW = window_->drawableWidth();
    f.outH = window_->drawableHeight();
    if (f.outW != screenWidth() || f.outH != screenHeight()) SetScreenSize(f.outW, f.outH);
    const QualityPreset& q = currentQuality();
    const RenderSettings& rs = settings();
    f.sceneW = std::max(
        1, static_cast<int>(std::lround(f.outW * std::clamp(q.resolutionScale, 0.1f, 2.0f))));
    f.sceneH = std::max(
        1, static_cast<int>(std::lround(f.outH * std::clamp(q.resolutionScale, 0.1f, 2.0f))));
    stats_.sceneWidth = f.sceneW;
    stats_.sceneHeight = f.sceneH;
    m.EnsureSceneTarget(f.sceneW, f.sceneH);

    Camera* cam = mainCamera();
    gl.BindFramebuffer(GL_FRAMEBUFFER, m.sceneFbo);
    gl.Viewport(0, 0, f.sceneW, f.sceneH);
    Color bg = cam ? cam->backgroundColor : Color::black();
    if (rs.fogMode != FogMode::Off) bg = rs.fogColor;
    gl.ClearColor(bg.r, bg.g, bg.b, 1.0f);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam) return;

    f.cam = cam;
    f.camPos = cam->transform().position();
    float aspect = static_cast<float>(f.sceneW) / static_cast<float>(f.sceneH);
    Matrix4x4 view = cam->worldToCameraMatrix();
    Matrix4x4 proj =
        Matrix4x4::Perspective(cam->fieldOfView, aspect, cam->nearClipPlane, cam->farClipPlane);
    f.viewProj = proj * view;
    f.frustum = FrustumPlanes(f.viewProj);
    // Without cuts, nothing is ever small enough for one.
    f.pixelsPerUnit = !detailCuts_
                          ? std::numeric_limits<float>::infinity()
                          : static_cast<float>(f.sceneH) /
                                (2.0f * std::tan(std::clamp(cam->fieldOfView, 1.0f, 179.0f) * 0.5f *
                                                 Mathf::Deg2Rad));
}

// Spots by closeness to the eye (the flashlight wins), lamps in view nearest
// first, each list cut to what the shader and the preset allow; the nearest
// shadowed spot casts the shadow.
void GlRenderSystem::ChooseLights(FrameView& f) {
    Impl& m = *impl_;
    const QualityPreset& q = currentQuality();
    std::vector<Light*>& spots = m.spots;
    std::vector<Light*>& points = m.points;
    spots.clear();
    points.clear();
    for (Light* l : lights()) {
        // Spots are kept even when their origin is out of view, since a spot behind the eye can
        // light what lies ahead. Points are tested as spheres with their range as radius.
        if (!l->isActiveAndEnabled() || l->intensity <= 0.0f) continue;
        if (l->type == LightType::Spot)
            spots.push_back(l);
        else if (l->type == LightType::Point &&
                 SphereVisible(f.frustum, l->transform().position(), l->range))
            points.push_back(l);
    }
    const Vector3 camPos = f.camPos;
    // Squared distances order the same as distances and save the roots.
    auto byDistance = [&](Light* a, Light* b) {
        return (a->transform().position() - camPos).sqrMagnitude() <
               (b->transform().position() - camPos).sqrMagnitude();
    };
    std::sort(spots.begin(), spots.end(), byDistance);
    std::sort(points.begin(), points.end(), byDistance);
    if (spots.size() > size_t(kMaxSpots)) spots.resize(kMaxSpots);
    // A preset asking for 40 lamps gets 16, and a negative number gets none. The clamp also
    // protects the fixed arrays in FrameView.
    size_t maxPoints = static_cast<size_t>(std::clamp(q.maxPointLights, 0, kMaxPoints));
    if (points.size() > maxPoints) points.resize(maxPoints);
    stats_.pointLights = static_cast<int>(points.size());

    f.caster = nullptr;
    // The list is sorted, so the first match is the nearest. It has already been cut to kMaxSpots,
    // so a spot dropped there cannot cast a shadow.
    for (Light* l : spots)
        if (l->shadows != LightShadows::None) {
            f.caster = l;
            break;
        }
}

// The caster's depth map, from the opaque renderers that cast shadows and
// lie in its cone. Leaves the scene target bound.
void GlRenderSystem::ShadowPass(FrameView& f) {
    Impl& m = *impl_;
    auto& gl = m.gl;
    const QualityPreset& q = currentQuality();
    Light* caster = f.caster;
    if (!caster || q.shadowResolution <= 0 || !m.EnsureShadowMap(q.shadowResolution)) return;
    Matrix4x4 lv = Matrix4x4::View(caster->transform().position(), caster->transform().rotation());
    Matrix4x4 lp = Matrix4x4::Perspective(std::clamp(caster->spotAngle + 4.0f, 5.0f, 170.0f), 1.0f,
                                          0.05f, std::max(caster->range, 0.2f));
    f.shadowMat = lp * lv;
    auto lightFrustum = FrustumPlanes(f.shadowMat);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m.shadowFbo);
    gl.Viewport(0, 0, q.shadowResolution, q.shadowResolution);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    // Closed meshes cast from the faces toward the light alone (the nearer
    // depth wins anyway); planes and quads are seen from both sides.
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CCW);
    bool culling = true;
    auto cull = [&](bool twoSided) {
        if (twoSided == !culling) return;
        culling = !twoSided;
        if (culling) gl.Enable(GL_CULL_FACE);
        else gl.Disable(GL_CULL_FACE);
    };
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(1.5f, 2.0f);
    gl.UseProgram(m.depth.id);
    gl.UniformMatrix4fv(m.depth.Loc(gl, "uViewProj"), 1, GL_FALSE, f.shadowMat.data());
    GLint modelLoc = m.depth.Loc(gl, "uModel");
    const std::vector<StaticBatch>& batches = m.batcher.batches();
    const Matrix4x4 identity;
    gl.UniformMatrix4fv(modelLoc, 1, GL_FALSE, identity.data());
    for (size_t i = 0; i < batches.size(); ++i) {
        const StaticBatch& sb = batches[i];
        if (sb.sources.empty() || !sb.key.castShadows) continue;
        if (!SphereVisible(lightFrustum, sb.bounds.center, sb.bounds.extents.magnitude())) continue;
        cull(sb.key.twoSided);
        gl.BindVertexArray(m.batchMeshes[i].mesh.vao);
        gl.DrawElements(GL_TRIANGLES, m.batchMeshes[i].mesh.count, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        stats_.shadowTriangles += m.batchMeshes[i].mesh.count / 3;
    }
    for (MeshRenderer* r : renderers()) {
        if (r->shadowCastingMode == ShadowCastingMode::Off || !r->isActiveAndEnabled() ||
            m.batcher.IsBatched(r))
            continue;
        const Material* mat = r->sharedMaterial().get();
        if (mat && mat->blend != MaterialBlend::Opaque) continue;
        Bounds b = r->bounds();
        if (!SphereVisible(lightFrustum, b.center, b.extents.magnitude())) continue;
        const Transform& t = r->transform();
        Matrix4x4 model = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale()) *
                          Matrix4x4::Translate(r->center);
        gl.UniformMatrix4fv(modelLoc, 1, GL_FALSE, model.data());
        cull(IsTwoSided(r->mesh));
        Impl::Mesh& mesh = m.MeshFor(r->mesh, DetailFor(f.pixelsPerUnit, f.camPos, b));
        gl.BindVertexArray(mesh.vao);
        gl.DrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        stats_.shadowTriangles += mesh.count / 3;
    }
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.Disable(GL_CULL_FACE);
    f.haveShadow = true;
    stats_.shadowPass = true;
    gl.BindFramebuffer(GL_FRAMEBUFFER, m.sceneFbo);
    gl.Viewport(0, 0, f.sceneW, f.sceneH);
}

// The chosen lights as the lit programs take them, and the variant bits the
// frame shares.
void GlRenderSystem::SetLitUniforms(FrameView& f) {
    Impl& m = *impl_;
    const QualityPreset& q = currentQuality();
    const std::vector<Light*>& spots = m.spots;
    const std::vector<Light*>& points = m.points;
    ++m.frame;
    f.litFrameBits = static_cast<uint32_t>(settings().fogMode) & 3u;
    if (f.haveShadow) {
        f.litFrameBits |= kLitShadows;
        if (q.softShadows) f.litFrameBits |= kLitSoftShadows;
    }
    if (q.beamCookie) f.litFrameBits |= kLitCookie;
    if (q.surfaceRelief) f.litFrameBits |= kLitRelief;
    {
        float* pos = f.spotPos;
        float* dir = f.spotDir;
        float* col = f.spotCol;
        float* par = f.spotPar;
        for (size_t i = 0; i < spots.size(); ++i) {
            Light* l = spots[i];
            Vector3 lp = l->transform().position(), ld = l->transform().forward();
            pos[i * 3] = lp.x;
            pos[i * 3 + 1] = lp.y;
            pos[i * 3 + 2] = lp.z;
            dir[i * 3] = ld.x;
            dir[i * 3 + 1] = ld.y;
            dir[i * 3 + 2] = ld.z;
            col[i * 3] = l->color.r * l->intensity;
            col[i * 3 + 1] = l->color.g * l->intensity;
            col[i * 3 + 2] = l->color.b * l->intensity;
            float half = std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * Mathf::Deg2Rad;
            const float k = 1.0f / std::tan(half);
            par[i * 4] = l->range;
            par[i * 4 + 1] = std::cos(half);
            par[i * 4 + 2] = k * k;
            par[i * 4 + 3] = (f.haveShadow && l == f.caster) ? 1.0f : 0.0f;
            const Vector3 r = l->transform().right() * k, u = l->transform().up() * k;
            std::copy_n(&r.x, 3, f.spotRight + i * 3);
            std::copy_n(&u.x, 3, f.spotUp + i * 3);
        }
        f.spotCount = static_cast<int>(spots.size());
        f.haze = Vector3();
        float nearest = 1.0f;
        for (int i = 0; i < f.spotCount; ++i) {
            const Vector3 lp(pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]);
            const float apart = (lp - f.camPos).magnitude() / std::max(par[i * 4], 0.001f);
            if (apart >= nearest) continue;
            nearest = apart;
            const float k = 0.02f * (1.0f - apart);
            f.haze = Vector3(col[i * 3] * k, col[i * 3 + 1] * k, col[i * 3 + 2] * k);
            f.hazeDir = Vector3(dir[i * 3], dir[i * 3 + 1], dir[i * 3 + 2]);
        }
    }
    {
        float* pos = f.pointPos;
        float* col = f.pointCol;
        for (size_t i = 0; i < points.size(); ++i) {
            Light* l = points[i];
            Vector3 lp = l->transform().position();
            pos[i * 3] = lp.x;
            pos[i * 3 + 1] = lp.y;
            pos[i * 3 + 2] = lp.z;
            col[i * 4] = l->color.r * l->intensity;
            col[i * 4 + 1] = l->color.g * l->intensity;
            col[i * 4 + 2] = l->color.b * l->intensity;
            col[i * 4 + 3] = l->range;
            // The guard's pattern costs sums per light and pixel: only where
            // the preset draws the beam's cookie too.
            if (q.beamCookie && l->cookie == LightCookie::Cage) {
                f.litFrameBits |= kLitLampCookie;
                col[i * 4 + 3] = -l->range;
            }
        }
        f.pointCount = static_cast<int>(points.size());
    }
    m.currentLit = nullptr;
    auto& gl = m.gl;
    m.SetDetailAnisotropy(q.anisotropy);
    gl.ActiveTexture(kCookieUnit);
    gl.BindTexture(GL_TEXTURE_2D, m.Cookie());
    gl.ActiveTexture(kShadowUnit);
    gl.BindTexture(GL_TEXTURE_2D, f.haveShadow ? m.shadowTex : 0);
    gl.ActiveTexture(kDetailUnit);
}

// Makes the lit variant for a surface current, giving it this frame's
// uniforms (eye, ambient, fog, shadow map) the first time it is used in the
// frame. Null when that variant cannot be built.
GlRenderSystem::GlProgram* GlRenderSystem::UseLit(const FrameView& f, uint32_t variant) {
    Impl& m = *impl_;
    auto& gl = m.gl;
    Impl::Program* p = m.LitProgram(variant);
    if (!p) return nullptr;
    if (p != m.currentLit) {
        gl.UseProgram(p->id);
        m.currentLit = p;
    }
    if (p->frame == m.frame) return p;
    p->frame = m.frame;
    p->spotsSet = p->pointsSet = ~0u;
    const QualityPreset& q = currentQuality();
    const RenderSettings& rs = settings();
    gl.UniformMatrix4fv(p->Loc(gl, "uViewProj"), 1, GL_FALSE, f.viewProj.data());
    gl.Uniform3f(p->Loc(gl, "uCamPos"), f.camPos.x, f.camPos.y, f.camPos.z);
    gl.Uniform3f(p->Loc(gl, "uAmbient"), rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b);
    gl.Uniform3f(p->Loc(gl, "uFogColor"), rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
    gl.Uniform3f(p->Loc(gl, "uFogParam"), rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance);
    gl.Uniform3f(p->Loc(gl, "uHaze"), f.haze.x, f.haze.y, f.haze.z);
    gl.Uniform3f(p->Loc(gl, "uHazeDir"), f.hazeDir.x, f.hazeDir.y, f.hazeDir.z);
    gl.Uniform1i(p->Loc(gl, "uDetail"), 0);
    gl.Uniform1i(p->Loc(gl, "uShadowMap"), 1);
    gl.Uniform1i(p->Loc(gl, "uCookie"), 2);
    gl.UniformMatrix4fv(p->Loc(gl, "uShadowMat"), 1, GL_FALSE, f.shadowMat.data());
    gl.Uniform1f(p->Loc(gl, "uShadowTexel"),
                 q.shadowResolution > 0 ? 1.0f / q.shadowResolution : 0.0f);
    gl.Uniform1f(p->Loc(gl, "uShadowStrength"),
                 f.caster ? std::clamp(f.caster->shadowStrength, 0.0f, 1.0f) : 0.0f);
    return p;
}

// The renderers in view, split into opaque (by queue, front to back for early
// depth rejection), blended and seen-through-walls (both by queue, sorting
// order, then back to front).
void GlRenderSystem::CollectVisible(const FrameView& f) {
    Impl& m = *impl_;
    using Item = Impl::Item;
    static const Material kDefault("Default", Color(0.6f, 0.6f, 0.6f));
    std::vector<Item>& opaque = m.opaque;
    std::vector<Item>& blended = m.blended;
    std::vector<Item>& overlay = m.overlay;
    opaque.clear();
    blended.clear();
    overlay.clear();
    // Decals are many small draws, each left out where its sheet is bare:
    // the cheapest preset goes without them.
    const bool decals = currentQuality().decals;
    const std::vector<StaticBatch>& batches = m.batcher.batches();
    for (size_t i = 0; i < batches.size(); ++i) {
        const StaticBatch& sb = batches[i];
        if (sb.sources.empty() || !sb.material) continue;
        if (!decals && IsDecal(sb.material->texture)) continue;
        const Bounds& b = sb.bounds;
        if (!SphereVisible(f.frustum, b.center, b.extents.magnitude())) continue;
        opaque.push_back(
            Item{nullptr, &sb, i, sb.material.get(), (b.center - f.camPos).sqrMagnitude(), b});
    }
    for (MeshRenderer* r : renderers()) {
        if (!r->isVisible() || m.batcher.IsBatched(r)) continue;
        Bounds b = r->bounds();
        if (!SphereVisible(f.frustum, b.center, b.extents.magnitude())) continue;
        const Material* mat = r->sharedMaterial() ? r->sharedMaterial().get() : &kDefault;
        if (!decals && IsDecal(mat->texture)) continue;
        Item it{r, nullptr, 0, mat, (b.center - f.camPos).sqrMagnitude(), b};
        if (mat->seeThroughWalls)
            overlay.push_back(it);
        else if (mat->blend != MaterialBlend::Opaque || mat->renderQueue >= 2500)
            blended.push_back(it);
        else
            opaque.push_back(it);
    }
    stats_.visibleRenderers = static_cast<int>(opaque.size() + blended.size() + overlay.size());
    std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
        if (a.mat->renderQueue != b.mat->renderQueue)
            return a.mat->renderQueue < b.mat->renderQueue;
        return a.dist < b.dist;
    });
    auto backToFront = [](const Item& a, const Item& b) {
        if (a.mat->renderQueue != b.mat->renderQueue)
            return a.mat->renderQueue < b.mat->renderQueue;
        if (a.sortingOrder() != b.sortingOrder()) return a.sortingOrder() < b.sortingOrder();
        return a.dist > b.dist;
    };
    std::sort(blended.begin(), blended.end(), backToFront);
    std::sort(overlay.begin(), overlay.end(), backToFront);
}

namespace {
// True when a light reaching `range` from `p` touches the box.
bool Reaches(Vector3 p, float range, const Bounds& b) {
    // Adds up the squared gap between point and box on each axis; an axis where the point lies
    // within the box adds nothing. From (5, 0, 0) to a box of half size 1 at the origin the gap is
    // 4, so d2 = 16: range 5 reaches it, range 4 just does not.
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float d = std::fabs(p[i] - b.center[i]) - b.extents[i];
        if (d > 0.0f) d2 += d * d;
    }
    return d2 < range * range;
}

// Copies the `stride` floats of each light whose bit is set in `chosen` to
// the front of `out`, in order; returns how many lights were copied.
int PackChosen(uint32_t chosen, int count, const float* in, int stride, float* out) {
    // With chosen = 0b101, count 3 and stride 3, floats 0-2 and 6-8 go to out[0..5] and the result
    // is 2. `out` must have room for every chosen light.
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (chosen & (1u << i)) std::copy_n(in + i * stride, stride, out + n++ * stride);
    return n;
}

}  // namespace

// The chosen lights that reach `b`, given to the lit program when they
// differ from the set it has.
void GlRenderSystem::SetLightsFor(const FrameView& f, const Bounds& b, GlProgram& p) {
    auto& gl = impl_->gl;
    uint32_t spotsSet = 0, pointsSet = 0;
    for (int i = 0; i < f.spotCount; ++i)
        if (Reaches({f.spotPos[i * 3], f.spotPos[i * 3 + 1], f.spotPos[i * 3 + 2]},
                    f.spotPar[i * 4], b))
            spotsSet |= 1u << i;
    for (int i = 0; i < f.pointCount; ++i)
        if (Reaches({f.pointPos[i * 3], f.pointPos[i * 3 + 1], f.pointPos[i * 3 + 2]},
                    std::fabs(f.pointCol[i * 4 + 3]), b))
            pointsSet |= 1u << i;
    if (spotsSet != p.spotsSet) {
        float pos[kMaxSpots * 3] = {}, dir[kMaxSpots * 3] = {}, col[kMaxSpots * 3] = {},
                              par[kMaxSpots * 4] = {}, right[kMaxSpots * 3] = {},
                              up[kMaxSpots * 3] = {};
        const int n = PackChosen(spotsSet, f.spotCount, f.spotPos, 3, pos);
        PackChosen(spotsSet, f.spotCount, f.spotDir, 3, dir);
        PackChosen(spotsSet, f.spotCount, f.spotCol, 3, col);
        PackChosen(spotsSet, f.spotCount, f.spotPar, 4, par);
        PackChosen(spotsSet, f.spotCount, f.spotRight, 3, right);
        PackChosen(spotsSet, f.spotCount, f.spotUp, 3, up);
        gl.Uniform1i(p.spotCount, n);
        if (n > 0) {
            gl.Uniform3fv(p.spotPos, n, pos);
            gl.Uniform3fv(p.spotDir, n, dir);
            gl.Uniform3fv(p.spotColor, n, col);
            gl.Uniform4fv(p.spotParam, n, par);
            gl.Uniform3fv(p.spotRight, n, right);
            gl.Uniform3fv(p.spotUp, n, up);
        }
        p.spotsSet = spotsSet;
    }
    if (pointsSet != p.pointsSet) {
        float pos[kMaxPoints * 3] = {}, col[kMaxPoints * 4] = {};
        const int n = PackChosen(pointsSet, f.pointCount, f.pointPos, 3, pos);
        PackChosen(pointsSet, f.pointCount, f.pointCol, 4, col);
        gl.Uniform1i(p.pointCount, n);
        if (n > 0) {
            gl.Uniform3fv(p.pointPos, n, pos);
            gl.Uniform4fv(p.pointColor, n, col);
        }
        p.pointsSet = pointsSet;
    }
}

// The lit variant a draw needs: the frame's fog and shadows, and its
// surface's pattern, lighting and shadow receiving.
uint32_t GlRenderSystem::LitVariant(const FrameView& f, const DrawItem& it) const {
    uint32_t v = f.litFrameBits;
    if (it.mat->texture != TextureKind::None) v |= kLitTexture;
    // A decal's alpha is its outline, not a height to bump by.
    if (IsDecal(it.mat->texture)) v = (v | kLitDecal) & ~kLitRelief;
    if (it.mat->unlit) v |= kLitUnlit;
    else if (it.mat->rim > 0.0f) v |= kLitRim;
    if (it.r ? it.r->receiveShadows : it.batch->key.receiveShadows) v |= kLitReceiveShadows;
    return v;
}

// One draw with its lit variant: a renderer at its placement, or a static
// batch already in world space.
void GlRenderSystem::DrawLit(const FrameView& f, const DrawItem& it) {
    Impl& m = *impl_;
    auto& gl = m.gl;
    const Material& mat = *it.mat;
    Impl::Program* p = UseLit(f, LitVariant(f, it));
    if (!p) return;
    SetLightsFor(f, it.bounds, *p);
    Matrix4x4 model, normal;
    if (it.r) {
        const Transform& t = it.r->transform();
        model = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale()) *
                Matrix4x4::Translate(it.r->center);
        normal = model.inverse().transpose();
    }
    gl.UniformMatrix4fv(p->model, 1, GL_FALSE, model.data());
    gl.UniformMatrix4fv(p->normal, 1, GL_FALSE, normal.data());
    gl.Uniform4f(p->color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
    Color e = mat.emission();
    gl.Uniform3f(p->emission, e.r, e.g, e.b);
    if (mat.texture != TextureKind::None) {
        gl.BindTexture(GL_TEXTURE_2D, m.DetailFor(mat.texture));
        gl.Uniform1f(p->texScale, mat.textureScale);
        Vector3 scale(1.0f, 1.0f, 1.0f), offset;
        if (it.r) {
            // A flat axis keeps a sliver of size: the normal is divided by it.
            auto sliver = [](float v) {
                return std::fabs(v) < 1e-4f ? std::copysign(1e-4f, v) : v;
            };
            const Vector3 s = it.r->transform().lossyScale();
            scale = Vector3(sliver(s.x), sliver(s.y), sliver(s.z));
            offset = it.r->center;
        }
        if (p->patternScale >= 0) gl.Uniform3f(p->patternScale, scale.x, scale.y, scale.z);
        if (p->patternOffset >= 0) gl.Uniform3f(p->patternOffset, offset.x, offset.y, offset.z);
    }
    gl.Uniform1f(p->smooth, std::clamp(mat.smoothness, 0.0f, 1.0f));
    gl.Uniform1f(p->softEdge, mat.unlit ? std::max(0.0f, mat.softEdge) : 0.0f);
    if (p->rim >= 0) gl.Uniform1f(p->rim, std::max(0.0f, mat.rim));
    const Impl::Mesh& mesh =
        it.r ? m.MeshFor(it.r->mesh, DetailFor(f.pixelsPerUnit, f.camPos, it.bounds))
             : m.batchMeshes[it.batchIndex].mesh;
    gl.BindVertexArray(mesh.vao);
    gl.DrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    stats_.triangles += mesh.count / 3;
}

// Opaque renderers, depth tested and written, back faces culled.
void GlRenderSystem::OpaquePass(const FrameView& f) {
    auto& gl = impl_->gl;
    gl.Enable(GL_DEPTH_TEST);
    // ShadowPass leaves GL_LESS set; here a surface at equal depth passes too. The function is set
    // afresh since a frame without a shadow skips that pass.
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CCW);
    gl.Disable(GL_BLEND);
    for (const Impl::Item& it : impl_->opaque) {
        // Planes and quads are seen from both sides (thin walls, signs).
        bool twoSided = it.twoSided();
        // Culling is switched back on after the draw, so each item starts from the same state.
        if (twoSided) gl.Disable(GL_CULL_FACE);
        DrawLit(f, it);
        if (twoSided) gl.Enable(GL_CULL_FACE);
    }
}

// Blended renderers (depth tested, not written), then the seen-through-walls
// ones with no depth test at all. Leaves blending on and depth writes off.
void GlRenderSystem::BlendedPasses(const FrameView& f) {
    auto& gl = impl_->gl;
    auto drawBlended = [&](const std::vector<Impl::Item>& items) {
        for (const Impl::Item& it : items) {
            // Additive surfaces add their light to what is there; the others cover it in
            // proportion to their alpha. Set per item, as the sorted list can mix the two.
            if (it.mat->blend == MaterialBlend::Additive)
                gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
            else
                gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            DrawLit(f, it);
        }
    };
    gl.Enable(GL_BLEND);
    // A transparent surface must not hide what is drawn after it, so depth is tested but not
    // stored.
    gl.DepthMask(GL_FALSE);
    drawBlended(impl_->blended);
    // GL_ALWAYS lets every fragment through, which is what shows these items through walls.
    gl.DepthFunc(GL_ALWAYS);
    drawBlended(impl_->overlay);
    // LabelPass comes next and relies on this to hide labels behind walls.
    gl.DepthFunc(GL_LEQUAL);
}

// World labels: glyph quads on each label's x/y plane, depth tested. A label
// is laid out again only when its words, colour or weight change; labels not
// seen this frame are forgotten.
void GlRenderSystem::LabelPass(const FrameView& f) {
    Impl& m = *impl_;
    auto& gl = m.gl;
    if (!m.font || textMeshes().empty()) return;
    gl.Disable(GL_CULL_FACE);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(m.quad.id);
    gl.Uniform1i(m.quad.Loc(gl, "uAtlas"), 0);
    gl.BindTexture(GL_TEXTURE_2D, m.fontTex);
    std::vector<GlyphQuad>& glyphs = m.glyphs;
    for (TextMesh* tm : textMeshes()) {
        // A label that is switched off or out of view still counts as seen, so its layout is kept
        // for when it returns.
        if (auto it = m.labels.find(tm); it != m.labels.end()) it->second.seen = true;
        if (!tm->isActiveAndEnabled() || tm->text.empty()) continue;
        const Transform& t = tm->transform();
        // A generous radius, allowing one character size for each byte of text plus one: size 0.2
        // with 9 bytes gives 2. The position is the anchor and the text can run to either side of
        // it.
        if (!SphereVisible(f.frustum, t.position(), tm->characterSize * (1.0f + tm->text.size())))
            continue;
        // Lay out at 100 px and scale to the label's world size.
        const float px = 100.0f;
        Impl::Label& label = m.labels[tm];
        label.seen = true;
        // Empty vertices mark an entry just created. Moving, turning or resizing a label needs no
        // new layout, since that goes into the matrix below.
        if (label.verts.empty() || label.text != tm->text || !(label.color == tm->color) ||
            label.bold != tm->bold) {
            auto runs = ParseRichText(tm->text, tm->color, tm->bold);
            glyphs.clear();
            label.width = m.font->Measure(runs, px);
            label.bottom = m.font->Layout(runs, px, 0, 0, 0, glyphs);
            label.verts.clear();
            for (const GlyphQuad& g : glyphs)
                PushQuad(label.verts, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1, g.color);
            label.text = tm->text;
            label.color = tm->color;
            label.bold = tm->bold;
        }
        const float w = label.width, bottom = label.bottom;
        // Anchors run upper-left .. lower-right, three to a row.
        int anchor = static_cast<int>(tm->anchor);
        // Anchor 4, the middle one, has column 1 and row 1 and shifts the text by half its width
        // and half its height. Anchor 8 shifts by the full width and height, which puts the
        // lower-right corner on the origin.
        float ox = -w * 0.5f * static_cast<float>(anchor % 3);
        float oy = -bottom * 0.5f * static_cast<float>(anchor / 3);
        // Turns layout pixels into world units so that one line is characterSize high. If a line
        // at 100 px is 120 px high, characterSize 0.3 gives 0.0025.
        float s = tm->characterSize / m.font->lineHeight(px);
        // Text space (x right, y down) to the label's local plane (x right, y up).
        Matrix4x4 model = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale()) *
                          Matrix4x4::Scale({s, -s, s}) * Matrix4x4::Translate({ox, oy, 0});
        Matrix4x4 mvp = f.viewProj * model;
        gl.UniformMatrix4fv(m.quad.Loc(gl, "uMvp"), 1, GL_FALSE, mvp.data());
        m.DrawQuads(label.verts);
        ++stats_.drawCalls;
    }
    // Drops entries whose component no longer exists and clears the flag on the rest, ready for
    // the next frame. erase returns the following entry, so the loop must not step again after it.
    for (auto it = m.labels.begin(); it != m.labels.end();) {
        if (!it->second.seen) {
            it = m.labels.erase(it);
            continue;
        }
        it->second.seen = false;
        ++it;
    }
}

// The scene target to the window at full size, with the full-screen effects
// blended by weight (each effect's profile from its strongest volume).
void GlRenderSystem::PostPass(const FrameView& f) {
    Impl& m = *impl_;
    auto& gl = m.gl;
    const QualityPreset& q = currentQuality();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, f.outW, f.outH);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    bool effects = q.postProcessing;
    float alert = effects ? EffectWeight(int(PostEffect::MonsterAlert)) : 0.0f;
    float death = effects ? EffectWeight(int(PostEffect::Death)) : 0.0f;
    float look = effects ? EffectWeight(int(PostEffect::LevelLook)) : 0.0f;
    uint32_t variant = (look > 0 ? kPostLook : 0u) | (alert > 0 ? kPostAlert : 0u) |
                       (death > 0 ? kPostDeath : 0u) |
                       (look > 0 && q.filmGrain ? kPostGrain : 0u);
    Impl::Program* post = m.PostProgram(variant);
    if (!post) return;
    auto& pp = *post;
    gl.UseProgram(pp.id);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, m.sceneColor);
    gl.Uniform1i(pp.Loc(gl, "uScene"), 0);
    gl.Uniform1f(pp.Loc(gl, "uTime"), time_);
    gl.Uniform1f(pp.Loc(gl, "uBrightness"), brightness());
    gl.Uniform2f(pp.Loc(gl, "uResolution"), static_cast<float>(f.outW),
                 static_cast<float>(f.outH));
    auto strongest = [&](PostEffect e) -> const PostProcessVolume* {
        const PostProcessVolume* best = nullptr;
        for (const PostProcessVolume* v : volumes())
            if (v->effect == e && v->effectiveWeight() > 0 &&
                (!best || v->effectiveWeight() > best->effectiveWeight()))
                best = v;
        return best;
    };
    PostProcessProfile defaults;
    const PostProcessProfile& pa =
        alert > 0 ? strongest(PostEffect::MonsterAlert)->profile : defaults;
    const PostProcessProfile& pd = death > 0 ? strongest(PostEffect::Death)->profile : defaults;
    const PostProcessProfile& pl = look > 0 ? strongest(PostEffect::LevelLook)->profile : defaults;
    gl.Uniform1f(pp.Loc(gl, "uAlert"), alert);
    gl.Uniform4f(pp.Loc(gl, "uAlertColor"), pa.pulseColor.r, pa.pulseColor.g, pa.pulseColor.b,
                 1.0f);
    gl.Uniform3f(pp.Loc(gl, "uAlertParam"), pa.pulseSpeed, pa.pulseStrength, pa.vignette);
    gl.Uniform1f(pp.Loc(gl, "uDeath"), death);
    gl.Uniform2f(pp.Loc(gl, "uDeathParam"), pd.saturation, pd.darken);
    gl.Uniform1f(pp.Loc(gl, "uLook"), look);
    gl.Uniform3f(pp.Loc(gl, "uLookParam"), pl.filmGrain, pl.contrast, pl.lookVignette);
    gl.Uniform3f(pp.Loc(gl, "uLookTint"), pl.tint.r, pl.tint.g, pl.tint.b);
    auto castGamma = [&](float t) {
        return std::pow(std::max(0.0f, 1.0f + (t - 1.0f) * look), 1.0f / 2.2f);
    };
    gl.Uniform3f(pp.Loc(gl, "uLookTintGamma"), castGamma(pl.tint.r), castGamma(pl.tint.g),
                 castGamma(pl.tint.b));
    gl.BindVertexArray(m.emptyVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
}

// The interface in window pixels: every overlay, in the order added.
void GlRenderSystem::InterfacePass(const FrameView& f) {
    if (overlays_.empty()) return;
    Impl& m = *impl_;
    auto& gl = m.gl;
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(m.quad.id);
    // The y range is given upside down, so pixel (0, 0) is the upper left and y grows downwards,
    // as the painter's methods expect.
    Matrix4x4 ortho = Matrix4x4::Orthographic(0, static_cast<float>(f.outW),
                                              static_cast<float>(f.outH), 0, -1, 1);
    gl.UniformMatrix4fv(m.quad.Loc(gl, "uMvp"), 1, GL_FALSE, ortho.data());
    gl.Uniform1i(m.quad.Loc(gl, "uAtlas"), 0);
    gl.BindTexture(GL_TEXTURE_2D, m.fontTex);
    {
        gl.Uniform1i(m.quad.Loc(gl, "uPicture"), 0);
        // The inner block ends the painter's life before the state is reset below. Its destructor
        // draws the last batch, which still needs blending and any clip that was set.
        GlPainter painter(m, model_, f.outW, f.outH);
        for (auto& paint : overlays_) paint(painter);
    }
    // An overlay may leave its clip on; it would otherwise also cut off next frame's clear and
    // draws.
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
}

std::vector<uint8_t> GlRenderSystem::ReadPixels(int& width, int& height) {
    auto& gl = impl_->gl;
    // The sizes are outputs, taken from the window at this moment. The result is width * height *
    // 4 bytes of RGBA with the top row first.
    width = window_->drawableWidth();
    height = window_->drawableHeight();
    std::vector<uint8_t> px(static_cast<size_t>(width * height * 4));
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows start at the bottom; pictures start at the top.
    std::vector<uint8_t> flipped(px.size());
    size_t row = static_cast<size_t>(width * 4);
    // Row y goes to row height - 1 - y: with 3 rows, 0 goes to 2, 1 stays and 2 goes to 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(size_t(y) * row), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>(size_t(height - 1 - y) * row));
    return flipped;
}

bool GlRenderSystem::SaveScreenshot(const std::string& path) {
    if (!ok_) return model_.SaveScreenshot(path);
    // Draws a frame without swapping, so ReadPixels gets the picture just drawn and the window
    // does not show an extra frame.
    DrawFrame();
    int w = 0, h = 0;
    std::vector<uint8_t> px = ReadPixels(w, h);
    if (!WritePng(path, w, h, px)) {
        engine().log().Error("Could not write screenshot " + path);
        return false;
    }
    engine().log().Info("Screenshot written to " + path);
    return true;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // The writer reads width * height * 4 bytes without knowing the vector's size, so a short
    // buffer is turned away here. 2 x 2 pixels need 16 bytes; extra bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    int n = 0;
    // The last argument asks for four channels whatever the file holds, so the size below is
    // always width * height * 4. n receives the file's own channel count.
    unsigned char* px = stbi_load(path.c_str(), &width, &height, &n, 4);
    if (!px) return false;
    rgba.assign(px, px + size_t(width) * size_t(height) * 4);
    // The pixels were copied into rgba, so stb's buffer is given back through its own free
    // function. When loading fails there is no buffer to free and rgba is left untouched.
    stbi_image_free(px);
    return true;
}

}  // namespace karvoth
