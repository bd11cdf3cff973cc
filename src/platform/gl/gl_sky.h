#pragma once
// The sky's cloud cover: one tiling texture, so that a sky pixel makes one lookup.
#include "platform/gl/gl_api.h"

namespace platform::gl {

// Cloud cover 0..1 in every channel (RGBA8, mipmapped, repeating), one period per unit of
// texture coordinate: two octaves of value noise (the second three times finer) through the
// sky's threshold, so the shader only fades it towards the horizon.
GLuint MakeCloudTexture();

}  // namespace platform::gl
