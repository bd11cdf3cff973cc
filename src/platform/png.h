#pragma once
// PNG writing for screenshots: RGBA8 rows top-down in, a valid PNG file out. The image data is
// stored uncompressed (deflate "stored" blocks), so no compression library is needed; a 1280x720
// screenshot is about 3.7 MB.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// PNG bytes of a width x height RGBA8 image (rows top-down). `alpha` false drops the alpha channel
// (screenshots: the frame's alpha is meaningless).
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba, bool alpha = false);
// Writes EncodePng's bytes to `path`; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              bool alpha = false);

}  // namespace platform
