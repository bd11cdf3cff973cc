// A minimal PNG encoder: IHDR, one IDAT of stored deflate blocks, IEND.
#include "platform/png.h"

#include <array>
#include <cstdio>
#include <memory>

namespace platform {

namespace {

// Builds a complete PNG in memory and optionally writes it to disk. EncodePng strips or keeps
// alpha, wraps the scanlines in an uncompressed zlib stream and passes each section to Chunk,
// which adds the length and checksum. Crc32 returns the running value without the final inversion,
// so Chunk applies it. WritePng saves the finished bytes and treats an empty result as failure.
std::uint32_t Crc32(const std::uint8_t* data, size_t n, std::uint32_t crc = 0xffffffffu) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xffu] ^ (crc >> 8);
  return crc;
}

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void Chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& body) {
  PutBE32(out, static_cast<std::uint32_t>(body.size()));
  // The checksum covers type and body but not the length, so the start is noted after the length
  // is written.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, Crc32(&out[start], out.size() - start) ^ 0xffffffffu);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba, bool alpha) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Extra input bytes are tolerated, missing ones are not. Widening to size_t before multiplying
  // keeps the product out of int range limits.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return {};
  const int channels = alpha ? 4 : 3;

  std::vector<std::uint8_t> ihdr;
  PutBE32(ihdr, static_cast<std::uint32_t>(width));
  PutBE32(ihdr, static_cast<std::uint32_t>(height));
  // Eight bits per channel, colour type 6 for RGBA or 2 for RGB, then default compression, default
  // filtering and no interlacing.
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(alpha ? 6 : 2), 0, 0, 0});
  Chunk(out, "IHDR", ihdr);

  // Raw scanlines, each led by filter type 0.
  const size_t rowBytes = static_cast<size_t>(width) * channels + 1;
  std::vector<std::uint8_t> raw(rowBytes * height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = &raw[rowBytes * y];
    *dst++ = 0;
    const std::uint8_t* src = &rgba[static_cast<size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x, src += 4)
      for (int c = 0; c < channels; ++c) *dst++ = src[c];
  }

  // zlib stream: header, stored blocks of at most 65535 bytes, Adler-32.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  // Each block costs five header bytes; the spare 16 cover the partial last block, the stream
  // header and the checksum.
  z.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    // A stored block has type bits 00, so this byte holds just the final-block flag.
    z.push_back(last ? 1 : 0);
    // The length goes low byte first, unlike PNG's own fields, followed by its complement: 65535
    // becomes FF FF 00 00.
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    // Reducing at every byte keeps both sums below 65521, so they fit the two 16-bit halves joined
    // below.
    a = (a + v) % 65521u;
    b = (b + a) % 65521u;
  }
  PutBE32(z, (b << 16) | a);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba, bool alpha) {
  std::vector<std::uint8_t> bytes = EncodePng(width, height, rgba, alpha);
  if (bytes.empty()) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
  // Flushing here exposes a write error that fclose, run by the deleter, would have its result
  // discarded for.
  return std::fflush(f.get()) == 0;
}

}  // namespace platform
