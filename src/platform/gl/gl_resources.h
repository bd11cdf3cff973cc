#pragma once
// GPU-side caches of the renderer: meshes, textures and render targets keyed by the CPU object,
// re-uploaded when its version changes and freed once the CPU object is gone; compiled programs;
// a streaming buffer for geometry rebuilt every frame (particles, trails, text).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gl/gl_api.h"
#include "platform/render.h"

namespace platform::gl {

// The one vertex layout of every draw: 36 bytes.
struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec2 uv;
  std::uint32_t rgba;  // 8 bits per channel, r in the low byte
};
std::uint32_t PackColor(const glm::vec4& c);

struct GpuMesh {
  std::weak_ptr<Mesh> owner;
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei indexCount = 0;
  std::uint64_t version = ~0ull;
};

class MeshCache {
 public:
  ~MeshCache();
  // The uploaded mesh (uploading it now if new or changed; `uploads` counts that); null if empty.
  GpuMesh* Get(const MeshRef& mesh, int& uploads);
  // Frees the buffers of meshes that no longer exist.
  void Collect();

 private:
  std::unordered_map<const Mesh*, GpuMesh> entries_;
};

struct GpuTexture {
  std::weak_ptr<Texture> owner;
  GLuint texture = 0;
  GLuint fbo = 0, depth = 0;  // render targets
  int width = 0, height = 0;
  std::uint64_t version = ~0ull;
  TextureWrap wrap = TextureWrap::Repeat;
  TextureFilter filter = TextureFilter::Trilinear;
};

class TextureCache {
 public:
  ~TextureCache();
  // The GL texture for sampling: an image's upload or a render target's colour; white for null.
  GLuint Get(const TextureRef& texture);
  // A render target's framebuffer, (re)built to the texture's size.
  GpuTexture* RenderTarget(const TextureRef& texture);
  GLuint White();
  GLuint SoftDot();  // the default particle: a round soft spot
  void Collect();
  // Grows whenever the cache binds a texture itself (uploads), so that a caller tracking the
  // bound textures knows its record went stale.
  std::uint64_t bindCount() const { return binds_; }

 private:
  GpuTexture& Entry(const TextureRef& texture);
  std::unordered_map<const Texture*, GpuTexture> entries_;
  GLuint white_ = 0, dot_ = 0;
  std::uint64_t binds_ = 0;
};

// Uniform locations of the main program (-1 when a variant does not use one).
struct Program {
  GLuint id = 0;
  unsigned features = 0;
  GLint model = -1, normalMat = -1, viewProj = -1, texST = -1, shadowMat = -1;
  GLint mainTex = -1, color = -1, emission = -1, cameraPos = -1, fog = -1, fogColor = -1;
  GLint specular = -1, shininess = -1, sunDir = -1, sunColor = -1, ambSky = -1, ambGround = -1;
  GLint layers[4] = {-1, -1, -1, -1}, layerTile = -1;
  GLint shadowMap = -1, shadowStrength = -1, shadowTexel = -1;
  GLint pointPos = -1, pointColor = -1, pointCount = -1;
  GLint reflectTex = -1, viewport = -1, reflectAmount = -1;
  int cameraStamp = -1;  // the camera pass whose uniforms were last set
  // The per-draw uniforms as last set: a draw that repeats one (the same model matrix, the same
  // material) skips the call. Each uniform change costs the software rasteriser a copy of the
  // constants, so runs of static chunks with one material are drawn with no changes at all.
  struct Last {
    bool model = false, material = false;
    glm::mat4 modelMatrix{1.0f};
    glm::vec4 st{0.0f}, color{0.0f};
    glm::vec3 emission{0.0f}, fogColor{0.0f};
    float specular = 0.0f, shininess = 0.0f, layerTile[4] = {0, 0, 0, 0};
  } last;
};

// Compiles and links; 0 with `error` set on failure.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string& error);
bool MakeMainProgram(unsigned features, Program& out, std::string& error);

// Geometry rebuilt every draw, streamed through one buffer.
class StreamBuffer {
 public:
  ~StreamBuffer();
  void Draw(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices);

 private:
  GLuint vao_ = 0, vbo_ = 0, ebo_ = 0;
};

void SetVertexLayout();  // attribute pointers of Vertex on the bound VAO / VBO

// A framebuffer of an RGBA8 colour and a 24-bit depth renderbuffer of w x h (the formats every
// target of the renderer shares, so that any two copy across with a blit): the names are made on
// first use, the storage (re)sized; the framebuffer is left bound. True when it is complete.
bool StoreColorDepthTarget(GLuint& fbo, GLuint& color, GLuint& depth, int w, int h);
// The same with colour and depth textures (unfiltered), for a picture that is drawn from.
bool StoreColorDepthTextures(GLuint& fbo, GLuint& color, GLuint& depth, int w, int h);

}  // namespace platform::gl
