#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/Material.h"

namespace karvoth {

// Side of the square map BuildDetailTexture makes for a kind: wall patterns
// that span a whole wall height get more texels than small repeats.
int DetailTextureSize(TextureKind kind);

// A square RGBA detail map that tiles seamlessly, `size` texels a side,
// 4 bytes a texel. The renderer multiplies the material colour by the
// colour (stains and rust tint whatever they lie on) and bumps the surface
// by the alpha, a height (grout and peeled paint lie lower). One tile covers
// one world unit at textureScale 1; the first row is the bottom of a wall.
std::vector<uint8_t> BuildDetailTexture(TextureKind kind, int size);

// A flashlight's cookie, one byte a texel: the light across the beam, from
// its axis at the centre to its rim at the edge of the inscribed circle (0
// outside). A bright hotspot, a wide soft body, a faint reflector ring and
// dust on the lens, so the beam never reads as a flat disc.
std::vector<uint8_t> BuildFlashlightCookie(int size);


}  // namespace karvoth
