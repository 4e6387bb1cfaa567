#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/Material.h"

namespace karvoth {

// A square single-channel detail map (0..255) that tiles seamlessly; the
// renderer multiplies the material colour by it. One tile covers one world
// unit at textureScale 1.
std::vector<uint8_t> BuildDetailTexture(TextureKind kind, int size);

}  // namespace karvoth
