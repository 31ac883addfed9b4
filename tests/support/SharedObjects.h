// Objects for tests of sharing between contexts: made in one context, drawn in another.
#pragma once

#include <array>
#include <cstdint>

#include "gl/GLContext.h"

namespace kavori::test {

// Makes, in the current context, a 1 x 1 green texture and a display list that draws it over
// the whole viewport.
void MakeGreenQuad(TGLTextureHandle& texture, TGLListHandle& list);

// Calls the list in the current context over a red background (plain state, identity
// matrices) and reads back the RGBA bytes of the middle pixel.
std::array<uint8_t, 4> DrawListOnRed(const TGLListHandle& list, int width, int height);

inline constexpr std::array<uint8_t, 4> kGreenPixel{0, 255, 0, 255};

}  // namespace kavori::test
