#pragma once
// Pictures of overview cameras (orthographic, drawn into a part of the screen) kept between
// frames. While a camera, its viewport and everything it would draw are unchanged, its last
// picture (colour and depth) is copied into place instead of drawing it again. The picture is
// drawn larger than the viewport, by kOverscan of its size on every side, so that a camera that
// follows the player in whole pixels of its picture (the race's minimap) copies out the part it
// sees now and draws again only once it has moved out of it: instead of 12 000 small triangles
// every frame or two, once every few seconds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gl/gl_api.h"
#include "platform/handle.h"
#include "platform/render.h"

namespace platform::gl {

// 64-bit FNV-1a over what a picture depends on. Zero is kept for "cannot be kept".
class Signature {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void Add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>, "hash plain values only");
    Bytes(&v, sizeof v);
  }
  void Add(const std::string& s) {
    Add(s.size());
    Bytes(s.data(), s.size());
  }
  // An image by identity and version. Render targets change with no version: they refuse.
  void Add(const TextureRef& t);
  // Everything of a material a draw reads.
  void Add(const Material& m);
  void Refuse() { refused_ = true; }
  std::uint64_t Value() const { return refused_ ? 0 : (hash_ ? hash_ : 1); }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
  bool refused_ = false;
};

class ViewCache {
 public:
  // The kept picture's margin on each side, in pixels, for a viewport of `w` x `h`.
  static int Margin(int w, int h) { return std::max(w, h) / 2; }
  // `viewProj` widened to the kept picture of a `w` x `h` viewport with its margins.
  static glm::mat4 Widened(const glm::mat4& viewProj, int w, int h);
  // Where the view of `viewProj`, `w` x `h` pixels, lies in a kept picture drawn through `keptViewProj`
  // (its lower left corner, in the picture's pixels); false unless it lies inside in whole pixels.
  static bool Offset(const glm::mat4& keptViewProj, const glm::mat4& viewProj, int w, int h, glm::ivec2& at);

  // One item of a kept picture: what it was (0 when it cannot be kept), and where.
  struct KeptItem {
    const void* key = nullptr;  // the renderer, or the terrain chunk's mesh
    std::uint64_t signature = 0;
    glm::vec3 lo{0.0f}, hi{0.0f};
  };
  struct Entry {
    Handle<Camera> camera;
    GLuint fbo = 0, color = 0, depth = 0;  // colour and depth are textures
    int width = 0, height = 0;
    glm::mat4 viewProj{1.0f};     // the picture's, with its margins
    std::uint64_t signature = 0;  // of the view the picture was drawn from; 0: none held
    std::vector<KeptItem> items;  // what it shows, by key
    bool refused = false;         // the camera's picture did not cover its viewport: never kept
  };
  ViewCache() = default;
  ViewCache(const ViewCache&) = delete;
  ViewCache& operator=(const ViewCache&) = delete;
  ~ViewCache();
  // Cameras this cache may serve: overviews drawn to the screen that clear their viewport.
  static bool Serves(const Camera& camera);
  Entry& For(Camera& camera);
  // Makes the entry's framebuffer w x h (its picture is lost when the size changes).
  bool Prepare(Entry& e, int w, int h);
  // Colour and depth of the held picture from `from` (its pixels) into `target`'s viewport. Drawn,
  // not blitted: a software rasteriser makes a blit into a target with drawing queued wait for
  // that drawing, where a draw is queued behind it. Leaves the program, the textures of units 0
  // and 1 and the depth function changed.
  void CopyOut(const Entry& e, GLuint target, const glm::ivec4& viewport, glm::ivec2 from);
  // Frees the entries of cameras that are gone.
  void Collect();

 private:
  static void Free(Entry& e);
  bool EnsureCopyProgram();
  std::unordered_map<const Camera*, Entry> entries_;
  GLuint copyProgram_ = 0, copyVao_ = 0;
  GLint copyOffset_ = -1;
  bool copyFailed_ = false;
};

}  // namespace platform::gl
