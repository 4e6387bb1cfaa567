/*
 * Holds the GLSL 3.30 sources for the lit, depth, quad and full-screen post programs as raw
 * strings, each starting with its version line. The lit pair declares varyings under #if, so both
 * stages must receive identical defines or they will not link; GLSL does not read an undefined
 * name in #if as 0, so switched-off features need an explicit 0. Lighting and fog are summed
 * without any gamma encoding. kPostFragment samples uScene, scales it by uBrightness, applies the
 * enabled effects and then encodes with the power 1/2.2; grain is added after that, so its
 * strength is in encoded values.
 */
#pragma once

namespace karvoth::shaders {

// Takes the lit program's defines too (see kLitFragment).
inline constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uNormalMat;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
#if USE_TEX && !DECAL
// The surface pattern is laid in the mesh's own space at its size, so it
// stays put on a part that moves or turns (a swinging door, a limb). A
// merged batch is already in world space: its scale is 1 and offset 0.
uniform vec3 uPatternScale;
uniform vec3 uPatternOffset;
out vec3 vPattern;
out vec3 vPatternNormal;
#endif
#if SHADOWS && RECEIVE_SHADOWS && !UNLIT
// The point in the shadow map's clip space, and the lift off the surface
// (along the normal) that keeps it from shadowing itself. Both are linear in
// the position, so interpolating them is exact and the fragment shader is
// spared a matrix product per pixel.
uniform mat4 uShadowMat;
out vec4 vShadow;
out vec4 vShadowLift;
#endif
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(uNormalMat) * aNormal;
#if USE_TEX && !DECAL
    vPattern = (aPos + uPatternOffset) * uPatternScale;
    vPatternNormal = aNormal / uPatternScale;
#endif
#if SHADOWS && RECEIVE_SHADOWS && !UNLIT
    vShadow = uShadowMat * w;
    vShadowLift = uShadowMat * vec4(normalize(vNormal) * 0.03, 0.0);
#endif
    gl_Position = uViewProj * w;
}
)";

// Compiled per variant: the link puts these defines after the version line
// of both stages.
//   FOG_MODE 0..3 (off, linear, exponential, exponential squared),
//   SHADOWS (a shadow map this frame), SOFT_SHADOWS, RECEIVE_SHADOWS,
//   USE_TEX (a detail pattern), UNLIT, COOKIE (the beam from its texture),
//   RELIEF (surfaces bumped by their pattern's height), DECAL (left out where
//   the pattern's alpha does not cover), LAMP_COOKIE (caged lamps cast the
//   shadow of their guard), RIM (the outline lifted toward the haze).
// A software rasteriser runs both sides of a branch for every pixel, so
// what a surface or a frame does not use is left out rather than skipped.
inline constexpr const char* kLitFragment = R"(#version 330 core
#define MAX_SPOTS 4
#define MAX_POINTS 16
in vec3 vWorld;
in vec3 vNormal;
#if USE_TEX && !DECAL
in vec3 vPattern;
in vec3 vPatternNormal;
#endif
#if SHADOWS && RECEIVE_SHADOWS && !UNLIT
in vec4 vShadow;
in vec4 vShadowLift;
#endif
out vec4 fragColor;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform sampler2D uDetail;
uniform float uTexScale;
uniform float uSmooth;
uniform float uSoftEdge;
uniform float uRim;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform int uSpotCount;
uniform vec3 uSpotPos[MAX_SPOTS];
uniform vec3 uSpotDir[MAX_SPOTS];
uniform vec3 uSpotColor[MAX_SPOTS];
// Range, cos of the half angle, 1 / tan^2 of the half angle, shadowed.
uniform vec4 uSpotParam[MAX_SPOTS];
// The beam's cross axes divided by the tangent of its half angle: a point's
// offset along them over its distance down the beam is the cookie's -1..1.
uniform vec3 uSpotRight[MAX_SPOTS];
uniform vec3 uSpotUp[MAX_SPOTS];
uniform sampler2D uCookie;
uniform int uPointCount;
uniform vec3 uPointPos[MAX_POINTS];
uniform vec4 uPointColor[MAX_POINTS]; // rgb * intensity, range (negative: a caged lamp)
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform vec3 uFogColor;
uniform vec3 uFogParam;               // density, start, end
uniform vec3 uHaze;                   // the light the eye's own beam gives the haze
uniform vec3 uHazeDir;                // that beam's direction

float Falloff(float d, float range) {
    float x = d / max(range, 0.001);
    float w = clamp(1.0 - x * x, 0.0, 1.0);
    return w * w / (1.0 + 6.0 * x * x);
}

// x^n for the highlight as exp(n (x - 1)): one exponential instead of a
// logarithm and an exponential per light, and the same lobe where it shows.
float Highlight(float ndh, float n) {
    return exp2(n * 1.442695 * (min(ndh, 1.0) - 1.0)) * step(0.0, ndh);
}

#if SHADOWS && RECEIVE_SHADOWS && !UNLIT
float ShadowAt() {
    // A two-sided surface seen from behind is lifted off its back.
    vec4 sc = gl_FrontFacing ? vShadow + vShadowLift : vShadow - vShadowLift;
    if (sc.w <= 0.0) return 1.0;
    vec3 p = sc.xyz / sc.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    p.z -= 0.0008;
    float s = 0.0;
#if SOFT_SHADOWS
    // Four filtered taps (each compares 2x2 texels) cover a 4x4 footprint
    // with weights falling off from its middle, as nine taps did at twice
    // the cost.
    float o = 0.75 * uShadowTexel;
    s = texture(uShadowMap, vec3(p.xy + vec2(-o, -o), p.z)) +
        texture(uShadowMap, vec3(p.xy + vec2(o, -o), p.z)) +
        texture(uShadowMap, vec3(p.xy + vec2(-o, o), p.z)) +
        texture(uShadowMap, vec3(p.xy + vec2(o, o), p.z));
    s *= 0.25;
#else
    s = texture(uShadowMap, p);
#endif
    return mix(1.0, s, uShadowStrength);
}
#endif

// The light a wire guard lets through toward `dir` (from the bulb): the
// direction is projected onto the face of a cube it leaves through, two
// meshes of the guard to each half face, the wires soft (a bulb is no
// point). Worked out here rather than read from a texture: on a software
// rasteriser the lookup per light and pixel costs more than the sums.
float Cage(vec3 dir) {
    vec3 a = abs(dir);
    float m = max(a.x, max(a.y, a.z));
    vec2 uv = (a.y >= m) ? dir.xz : ((a.x >= m) ? dir.zy : dir.xy);
    vec2 f = abs(fract(uv * (2.0 / max(m, 0.0001))) - 0.5);
    return 1.0 - 0.55 * smoothstep(0.3, 0.48, max(f.x, f.y));
}

// The detail map on the face the normal points out of: colour in rgb,
// height in a. A decal's sheet is laid in world space: where it lies picks
// its motif.
vec4 Detail(vec3 n) {
#if USE_TEX
#if DECAL
    vec3 p = vWorld, a = abs(n);
#else
    vec3 p = vPattern, a = abs(vPatternNormal);
#endif
    vec2 uv = (a.x > a.y && a.x > a.z) ? p.zy : ((a.y > a.z) ? p.xz : p.xy);
    return texture(uDetail, uv * uTexScale);
#else
    return vec4(0.8, 0.8, 0.8, 0.5);
#endif
}

// The normal tilted by the slope of the detail height across the screen
// (surface gradient bump mapping: needs no tangents, so boxes, batches and
// every projection of the map get it alike).
vec3 Bumped(vec3 n, float h) {
#if USE_TEX && RELIEF
    vec3 dpx = dFdx(vWorld), dpy = dFdy(vWorld);
    float hx = dFdx(h), hy = dFdy(h);
    vec3 r1 = cross(dpy, n), r2 = cross(n, dpx);
    float det = dot(dpx, r1);
    vec3 grad = sign(det) * (hx * r1 + hy * r2);
    // Heights span about 2 cm of relief.
    return normalize(abs(det) * n - 0.02 * grad);
#else
    return n;
#endif
}

vec3 Fog(vec3 col) {
#if FOG_MODE == 0
    return col;
#else
    float d = length(uCamPos - vWorld);
#if FOG_MODE == 1
    float f = clamp((uFogParam.z - d) / max(uFogParam.z - uFogParam.y, 0.001), 0.0, 1.0);
#elif FOG_MODE == 2
    float f = exp(-uFogParam.x * d);
#else
    float k = uFogParam.x * d;
    float f = exp(-k * k);
#endif
    // A beam held at the eye lights the haze it crosses: brightest looking down it.
    float along = max(dot(vWorld - uCamPos, uHazeDir) / max(d, 0.0001), 0.0);
    along *= along;
    along *= along;
    return mix(uFogColor + uHaze * (along * along), col, f);
#endif
}

void main() {
    vec3 N = normalize(vNormal);
    if (!gl_FrontFacing) N = -N;
    vec4 detail = Detail(N);
#if DECAL
    if (detail.a < 0.5) discard;
#endif
    vec3 base = uColor.rgb * detail.rgb * 1.25;
#if UNLIT
    vec3 col = base + uEmission;
    if (uSoftEdge > 0.0) {
        // A glow: full where the surface faces the eye, nothing at its outline.
        float facing = abs(dot(N, normalize(uCamPos - vWorld)));
        col *= pow(facing, uSoftEdge);
    }
    fragColor = vec4(Fog(col), uColor.a);
#else
    N = Bumped(N, detail.a);
    vec3 V = normalize(uCamPos - vWorld);
    vec3 diffuse = uAmbient;
    vec3 specular = vec3(0.0);
    float shininess = mix(8.0, 96.0, uSmooth);
    // Loops over the most lights a draw can have, left at its count: with a
    // constant bound they unroll, and a software rasteriser then reads each
    // light's uniforms directly instead of gathering them per pixel.
    for (int i = 0; i < MAX_SPOTS; ++i) {
        if (i >= uSpotCount) break;
        vec3 L = uSpotPos[i] - vWorld;
        float d = length(L);
        L /= max(d, 0.0001);
        float ndl = max(dot(N, L), 0.0);
        float down = dot(-L, uSpotDir[i]);
        if (down <= uSpotParam[i].y || ndl <= 0.0) continue;
#if COOKIE
        // Where the point falls in the beam's cross-section, read off its cookie
        // (a hotspot, a soft falloff to the rim, a little dust on the glass).
        vec3 off = vWorld - uSpotPos[i];
        vec2 cookieUv = vec2(dot(off, uSpotRight[i]), dot(off, uSpotUp[i])) /
                        max(d * down, 0.0001) * 0.5 + 0.5;
        float cone = textureLod(uCookie, cookieUv, 0.0).r;
#else
        // The cookie's radius squared from the angle off the axis alone
        // (tan^2 of it over tan^2 of the half angle): the same circle, without
        // projecting the point onto the beam's cross axes.
        float r2 = (1.0 / (down * down) - 1.0) * uSpotParam[i].z;
        float cone = 0.4 * exp2(-72.0 * r2) + 0.78 * (1.0 - smoothstep(0.09, 0.94, r2));
#endif
#if SHADOWS && RECEIVE_SHADOWS
        float sh = uSpotParam[i].w > 0.5 ? ShadowAt() : 1.0;
#else
        float sh = 1.0;
#endif
        vec3 c = uSpotColor[i] * Falloff(d, uSpotParam[i].x) * cone * sh;
        diffuse += c * ndl;
        specular += c * Highlight(dot(N, normalize(L + V)), shininess) * uSmooth * ndl;
    }
    for (int i = 0; i < MAX_POINTS; ++i) {
        if (i >= uPointCount) break;
        vec3 L = uPointPos[i] - vWorld;
        float d = length(L);
        L /= max(d, 0.0001);
        float ndl = max(dot(N, L), 0.0);
        vec4 pc = uPointColor[i];
#if LAMP_COOKIE
        vec3 c = pc.rgb * Falloff(d, abs(pc.w)) * (pc.w < 0.0 ? Cage(-L) : 1.0);
#else
        vec3 c = pc.rgb * Falloff(d, pc.w);
#endif
        diffuse += c * ndl;
        specular += c * Highlight(dot(N, normalize(L + V)), shininess) * uSmooth * ndl;
    }
    vec3 col = Fog(base * diffuse + specular + uEmission);
#if RIM
    // Where the body turns away from the eye its edge catches the light
    // scattered in the haze around it (and the beam's, in the haze): added
    // past the fog, so across a hall the outline parts from the murk a
    // little while the body itself stays dark. Up close there is too little
    // haze between to show.
    float edge = 1.0 - abs(dot(normalize(vNormal), V));
    float haze = smoothstep(3.0, 12.0, length(uCamPos - vWorld));
    col += uRim * haze * edge * edge * (uFogColor * 0.9 + uHaze * 0.5 + uAmbient * 0.3);
#endif
    fragColor = vec4(col, uColor.a);
#endif
}
)";

// Shares attribute location 0 with kLitVertex, so a mesh's position layout serves both programs.
// When this fills the map behind uShadowMap, its uViewProj has to equal the lit program's
// uShadowMat, or the two stages project a point to different texels. ShadowAt then remaps clip
// space to 0..1: a depth of 0.2 after the divide becomes 0.6 and is compared as 0.5992 once the
// bias is taken off. The product runs left to right, joining the matrices before the vertex, while
// kLitVertex goes through world space first; last bits may differ, so do not rely on equal depths
// between them.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";

// The body is empty because depth comes from the interpolated gl_Position alone; writing neither
// gl_FragDepth nor a discard also lets the hardware test depth before shading. No colour output is
// declared, so any colour buffer attached while this runs would receive undefined values unless
// colour writes are masked. With no discard, whole triangles reach the depth buffer: a surface
// that kLitFragment cuts out by pattern alpha under DECAL would be solid here.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Quads in any space: position, atlas coordinate, colour. uUseTex 0 draws
// solid colour, 1 takes alpha from the font atlas.
inline constexpr const char* kQuadVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMvp;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMvp * vec4(aPos, 1.0);
}
)";

inline constexpr const char* kQuadFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uAtlas;
uniform int uPicture;  // 1: uAtlas is an RGBA picture, tinted by the colour
void main() {
    if (uPicture == 1) {
        fragColor = texture(uAtlas, vUv) * vColor;
        return;
    }
    float a = vUv.x < 0.0 ? 1.0 : texture(uAtlas, vUv).r;
    fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

// Builds one oversized triangle from gl_VertexID, with no vertex attributes; draw exactly three
// vertices starting at 0, with some vertex array bound, as the core profile demands. Ids 0, 1 and
// 2 give p = (0,0), (2,0) and (0,2), hence clip corners (-1,-1), (3,-1) and (-1,3). Clipping
// leaves the full viewport, where vUv runs 0..1 from the bottom left, as GL textures do. A single
// triangle has no diagonal seam to shade twice. The corners run counter-clockwise, front-facing by
// GL's default, and z is 0, so a depth test left on could reject it against nearer geometry.
inline constexpr const char* kPostVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Compiled per variant, like the lit program: LOOK, ALERT, DEATH and GRAIN
// are defined 1 for the effects this frame shows.
inline constexpr const char* kPostFragment = R"(#version 330 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uScene;
uniform float uTime;
uniform float uBrightness;
uniform float uAlert;
uniform vec4 uAlertColor;
uniform vec3 uAlertParam;  // pulse speed, pulse strength, vignette
uniform float uDeath;
uniform vec2 uDeathParam;  // saturation, darken
uniform float uLook;
uniform vec3 uLookParam;   // grain, contrast, vignette
uniform vec3 uLookTint;    // the level's colour cast
uniform vec3 uLookTintGamma;  // the cast as weighted by uLook, raised to 1/2.2
uniform vec2 uResolution;

// Noise from a pixel and a frame number without sin(), whose precision on
// some drivers leaves a visible lattice in bright areas.
float Hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

void main() {
    vec3 c = texture(uScene, vUv).rgb * uBrightness;
    float edge = length(vUv - 0.5) * 1.41421;
    // Level look: contrast about a dark pivot (the game is mostly dark), grain, soft edges.
#if LOOK && !ALERT && !DEATH
    // The look alone: contrast, cast, edges and the output gamma are all
    // powers, so they fold into one exponential per channel (the weight
    // blends the contrast's exponent rather than its result).
    {
        const float logPivot = -2.473931;  // log2(0.18)
        float k = mix(1.0, uLookParam.y, uLook);
        float edges = 1.0 - uLook * uLookParam.z * smoothstep(0.4, 1.0, edge);
        vec3 e = logPivot * (1.0 - k) + k * log2(max(c, vec3(1e-7))) + log2(max(edges, 1e-7));
        c = min(exp2(e * (1.0 / 2.2)) * uLookTintGamma, vec3(1.0));
    }
#else
#if LOOK
    {
        float pivot = 0.18;
        vec3 contrasted = pivot * pow(max(c, vec3(0.0)) / pivot, vec3(uLookParam.y));
        c = mix(c, contrasted, uLook);
        c *= mix(vec3(1.0), uLookTint, uLook);
        c *= 1.0 - uLook * uLookParam.z * smoothstep(0.4, 1.0, edge);
    }
#endif
    // Monster alert: red pulse and a closing vignette.
#if ALERT
    {
        float pulse = 0.5 + 0.5 * sin(uTime * 6.2831853 * uAlertParam.x);
        float k = uAlert * uAlertParam.y * pulse;
        // Shift what is lit toward red and lift the darks a little with it.
        c = c * mix(vec3(1.0), vec3(1.35, 0.55, 0.5), k) + uAlertColor.rgb * (0.03 * k);
        float vig = smoothstep(0.25, 1.0, edge) * uAlertParam.z * uAlert;
        c = mix(c, uAlertColor.rgb * 0.025, vig);
    }
#endif
    // Death: drain colour and light.
#if DEATH
    {
        float grey = dot(c, vec3(0.2126, 0.7152, 0.0722));
        c = mix(c, vec3(grey), (1.0 - uDeathParam.x) * uDeath);
        c *= 1.0 - uDeathParam.y * uDeath;
    }
#endif
    c = pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2));
#endif
#if LOOK && GRAIN
    {
        float n = Hash(floor(vUv * uResolution) + floor(fract(uTime * 13.0) * 97.0)) - 0.5;
        // Film grain lives in the shadows and mid-tones, where it also hides
        // banding in dark gradients (fog, beam edges); glare stays clean.
        float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
        c += n * uLookParam.x * uLook * (1.0 - 0.8 * luma);
    }
#endif
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

}  // namespace karvoth::shaders
