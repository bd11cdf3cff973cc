/*
 * Turns CPU-side meshes, textures and shader sources into GL objects and keeps them for as long as
 * their sources live. Both caches look an entry up by the source's address, check a weak reference
 * to make sure it is still the same object, and upload again when the version stored with the
 * entry differs. Collect() frees the entries whose source has gone. Texture work that disturbs the
 * active unit also moves a bind counter, which tells the renderer to drop its record of bound
 * textures. A GL context must be current throughout, the destructors included, since they delete
 * GL names.
 */
#include "platform/gl/gl_resources.h"

#include <algorithm>
#include <cmath>

#include "platform/gl/gl_shaders.h"

namespace platform::gl {

// Clamps and rounds each channel to a byte, red lowest, so that on a little-endian machine the
// bytes lie in memory as r, g, b, a, the order vertex attribute 3 reads. For example (1, 0.5, 0,
// 1) gives 255, 128, 0, 255, packed as 0xff0080ff.
std::uint32_t PackColor(const glm::vec4& c) {
  auto b = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// Makes the names only while fbo is 0; a later call with the same names just gives them storage of
// the new size, and what they held is lost. It leaves fbo bound, so a caller that was drawing
// elsewhere must bind its own target again. False means that the driver finds the framebuffer
// incomplete.
bool StoreColorDepthTarget(GLuint& fbo, GLuint& color, GLuint& depth, int w, int h) {
  if (!fbo) {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Writes into the vertex array bound now, and each pointer call captures the buffer bound to
// GL_ARRAY_BUFFER at that moment. Both must be bound before the call; binding another array buffer
// afterwards does not change the layout.
void SetVertexLayout() {
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  // GL_TRUE normalises the four bytes, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, rgba)));
}

// ---------------------------------------------------------------- meshes

MeshCache::~MeshCache() {
  for (auto& [k, m] : entries_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
  }
}

// Returns null when there is nothing to draw: no mesh, no vertices or triangles, or no triangle
// left after the index check. Otherwise the buffers are brought up to the mesh's version first,
// and uploads grows by one if that took an upload.
GpuMesh* MeshCache::Get(const MeshRef& mesh, int& uploads) {
  if (!mesh || mesh->vertices.empty() || mesh->triangles.empty()) return nullptr;
  GpuMesh& g = entries_[mesh.get()];
  if (g.owner.lock() != mesh) {  // new, or a new mesh at a freed one's address
    g.owner = mesh;
    // No upload has this version yet, so the comparison below fails and the data is sent. The GL
    // names of the former owner are kept and filled anew.
    g.version = ~0ull;
  }
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    SetVertexLayout();
    // The element buffer binding is part of the vertex array's state, so it has to be made while
    // the array is bound; drawing later needs only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBindVertexArray(0);
  }
  if (g.version != mesh->version) {
    const Mesh& m = *mesh;
    std::vector<Vertex> v(m.vertices.size());
    // An optional array counts only if it has one element per vertex; with any other length the
    // whole array is ignored and the default is used: normal up, uv zero, colour white.
    const bool hasN = m.normals.size() == m.vertices.size();
    const bool hasUv = m.uv.size() == m.vertices.size();
    const bool hasC = m.colors.size() == m.vertices.size();
    for (size_t i = 0; i < v.size(); ++i) {
      v[i].position = m.vertices[i];
      v[i].normal = hasN ? m.normals[i] : glm::vec3(0, 1, 0);
      v[i].uv = hasUv ? m.uv[i] : glm::vec2(0.0f);
      v[i].rgba = hasC ? PackColor(m.colors[i]) : 0xffffffffu;
    }
    // Indices past the vertices would read out of bounds on the GPU: drop such triangles.
    std::vector<std::uint32_t> idx;
    idx.reserve(m.triangles.size());
    const auto n = static_cast<std::uint32_t>(v.size());
    // Stops before an incomplete last triangle: with 8 indices it takes those at 0 and 3, and
    // leaves out the last two.
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3)
      if (m.triangles[i] < n && m.triangles[i + 1] < n && m.triangles[i + 2] < n)
        idx.insert(idx.end(), {m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
    const GLenum usage = m.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    // Must come before the index upload: GL_ELEMENT_ARRAY_BUFFER means the buffer of whichever
    // vertex array is bound.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(), usage);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), usage);
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(idx.size());
    // Stored even if no triangle was kept, so a mesh with only bad indices is not uploaded again
    // on each call, just when its version changes.
    g.version = m.version;
    ++uploads;
  }
  return g.indexCount > 0 ? &g : nullptr;
}

// Frees the buffers of meshes that nobody holds any more. The cache has only weak references, so
// it does not keep a mesh alive itself.
void MeshCache::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ebo);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------- textures

namespace {
// Zeroes the names after deleting them, so a second call does nothing and the entry can be filled
// again. Size and version stay as they were, which is why the callers also test texture or fbo
// before they reuse an entry.
void DeleteTexture(GpuTexture& t) {
  if (t.texture) glDeleteTextures(1, &t.texture);
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  t.texture = t.fbo = t.depth = 0;
}

// Sets the parameters of the texture bound on the active unit. Pass mipmaps = true only if the
// levels exist: with a mipmap filter and missing levels GL treats the texture as incomplete. GL's
// default minifying filter is a mipmap one, so even a texture with a single level needs this call.
void ApplySampling(TextureWrap wrap, TextureFilter filter, bool mipmaps) {
  GLint w = wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
  GLint mag = filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR;
  // Mipmap levels are picked, not blended: half the texel fetches of full trilinear filtering.
  GLint min = filter == TextureFilter::Point ? GL_NEAREST : (mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

// Leaves the new texture bound, which the ApplySampling call after it relies on. A null rgba
// reserves storage with undefined contents.
GLuint MakeTexture(int w, int h, const std::uint8_t* rgba, bool mipmaps) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  return t;
}
}  // namespace

// The counterpart of StoreColorDepthTarget whose colour and depth can be sampled by a shader. It
// also leaves fbo bound, and it clears the active unit's texture binding without moving the
// cache's bind counter, so a caller that tracks bindings must forget them.
bool StoreColorDepthTextures(GLuint& fbo, GLuint& color, GLuint& depth, int w, int h) {
  if (!fbo) {
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &color);
    glGenTextures(1, &depth);
  }
  auto store = [w, h](GLuint tex, GLint internal, GLenum format, GLenum type) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
    ApplySampling(TextureWrap::Clamp, TextureFilter::Point, false);
  };
  store(color, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  store(depth, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

TextureCache::~TextureCache() {
  for (auto& [k, t] : entries_) DeleteTexture(t);
  if (white_) glDeleteTextures(1, &white_);
  if (dot_) glDeleteTextures(1, &dot_);
}

// Finds or makes the entry. If the address now belongs to another texture, the old one's GL
// objects are deleted and the version is set to one that no upload has.
GpuTexture& TextureCache::Entry(const TextureRef& texture) {
  GpuTexture& g = entries_[texture.get()];
  if (g.owner.lock() != texture) {
    DeleteTexture(g);
    g.owner = texture;
    g.version = ~0ull;
  }
  return g;
}

// Returns a name to bind and falls back to the white texel if there is no texture or too few
// pixels. It does not promise to leave that name bound: an unchanged texture is returned without
// any GL call.
GLuint TextureCache::Get(const TextureRef& texture) {
  if (!texture) return White();
  const std::uint64_t before = binds_;
  if (texture->renderTarget) {
    GpuTexture* rt = RenderTarget(texture);
    return rt ? rt->texture : White();
  }
  // The cast makes the product a size_t, so large sizes do not overflow int. A 2 x 2 texture needs
  // 16 bytes; a shorter array would make the upload read past its end.
  if (texture->pixels.size() < static_cast<size_t>(texture->width) * texture->height * 4) return White();
  GpuTexture& g = Entry(texture);
  const bool mip = texture->filter == TextureFilter::Trilinear;
  // A new filter also means a rebuild, because only Trilinear textures are given mipmap levels.
  if (g.version != texture->version || g.width != texture->width || g.height != texture->height ||
      g.filter != texture->filter || !g.texture) {
    DeleteTexture(g);
    // The upload binds on whichever unit is active. The moved count makes
    // GlRenderer::Impl::BindTexture drop its record, which would otherwise skip a bind that is
    // needed.
    binds_ = before + 1;
    g.texture = MakeTexture(texture->width, texture->height, texture->pixels.data(), mip);
    g.width = texture->width;
    g.height = texture->height;
    g.version = texture->version;
    g.filter = texture->filter;
    g.wrap = texture->wrap;
    ApplySampling(g.wrap, g.filter, mip);
  } else if (g.wrap != texture->wrap) {
    // Wrapping is only a parameter of the texture, so it is bound and changed without sending the
    // pixels again.
    binds_ = before + 1;
    glBindTexture(GL_TEXTURE_2D, g.texture);
    g.wrap = texture->wrap;
    ApplySampling(g.wrap, g.filter, mip);
  }
  return g.texture;
}

// Makes the target on first use and again when its size changes; its former picture is then lost
// and the new one undefined until drawn or cleared. A call that builds leaves framebuffer 0 bound,
// while one that finds the target ready changes no binding.
GpuTexture* TextureCache::RenderTarget(const TextureRef& texture) {
  if (!texture || !texture->renderTarget) return nullptr;
  GpuTexture& g = Entry(texture);
  if (g.fbo && g.width == texture->width && g.height == texture->height) return &g;
  DeleteTexture(g);
  ++binds_;
  g.width = texture->width;
  g.height = texture->height;
  g.texture = MakeTexture(g.width, g.height, nullptr, false);
  ApplySampling(TextureWrap::Clamp, TextureFilter::Bilinear, false);
  glGenFramebuffers(1, &g.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
  // 0 bits means no depth buffer, 1 to 16 give a 16-bit one and more give 24 bits.
  if (texture->depthBits > 0) {
    glGenRenderbuffers(1, &g.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, g.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, texture->depthBits <= 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                          g.width, g.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return &g;
}

GLuint TextureCache::White() {
  if (!white_) {
    ++binds_;
    const std::uint8_t px[4] = {255, 255, 255, 255};
    white_ = MakeTexture(1, 1, px, false);
    ApplySampling(TextureWrap::Repeat, TextureFilter::Point, false);
  }
  return white_;
}

// Builds a 64 x 64 white dot on first use, its alpha fading smoothly from the centre to the rim.
GLuint TextureCache::SoftDot() {
  if (!dot_) {
    ++binds_;
    const int n = 64;
    std::vector<std::uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Takes the texel's centre and maps it to -1..1, so the dot is symmetric: x = 0 gives
        // -0.984 and x = 63 gives 0.984.
        float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
        float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        std::uint8_t* p = &px[(y * n + x) * 4];
        // White even where alpha is 0, so blending between texels or mipmap levels changes only
        // the alpha.
        p[0] = p[1] = p[2] = 255;
        // The smoothstep curve is flat at both ends, so neither the centre nor the rim shows an
        // edge. At half the radius a is 0.5, and 0.25 * 2 * 255 = 127.5 rounds to 128; in the
        // corners a is clamped to 0.
        p[3] = static_cast<std::uint8_t>(std::lround(a * a * (3 - 2 * a) * 255));
      }
    dot_ = MakeTexture(n, n, px.data(), true);
    ApplySampling(TextureWrap::Clamp, TextureFilter::Trilinear, true);
  }
  return dot_;
}

// Frees textures and render targets whose owner has gone. The white texel and the dot are not
// entries and stay until the destructor.
void TextureCache::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner.expired()) {
      DeleteTexture(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------- programs

namespace {
// Returns 0 on failure, with the stage and the driver's log in error and the shader already
// deleted; on success error is left untouched.
GLuint Compile(GLenum type, const std::string& src, std::string& error) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

// Returns 0 on failure and leaves no shader or program behind, so the caller has only the error
// text to deal with.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // A shader still attached is only marked for deletion; GL frees it together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// On failure out keeps id 0, which ProgramFor takes as a variant not to be tried again.
bool MakeMainProgram(unsigned features, Program& out, std::string& error) {
  out = Program{};
  out.features = features;
  out.id = BuildProgram(MainVertexSource(features), MainFragmentSource(features), error);
  if (!out.id) return false;
  // A uniform that this variant lacks gives -1, and GL ignores writes to location -1, so one list
  // of names serves any set of features.
  auto u = [&](const char* n) { return glGetUniformLocation(out.id, n); };
  out.model = u("uModel");
  out.normalMat = u("uNormalMat");
  out.viewProj = u("uViewProj");
  out.texST = u("uTexST");
  out.shadowMat = u("uShadowMat");
  out.mainTex = u("uMainTex");
  out.color = u("uColor");
  out.emission = u("uEmission");
  out.cameraPos = u("uCameraPos");
  out.fog = u("uFog");
  out.fogColor = u("uFogColor");
  out.specular = u("uSpecular");
  out.shininess = u("uShininess");
  out.sunDir = u("uSunDir");
  out.sunColor = u("uSunColor");
  out.ambSky = u("uAmbSky");
  out.ambGround = u("uAmbGround");
  out.layers[0] = u("uLayer0");
  out.layers[1] = u("uLayer1");
  out.layers[2] = u("uLayer2");
  out.layers[3] = u("uLayer3");
  out.layerTile = u("uLayerTile");
  out.shadowMap = u("uShadowMap");
  out.shadowStrength = u("uShadowStrength");
  out.shadowTexel = u("uShadowTexel");
  out.pointPos = u("uPointPos");
  out.pointColor = u("uPointColor");
  out.pointCount = u("uPointCount");
  out.reflectTex = u("uReflectTex");
  out.viewport = u("uViewport");
  out.reflectAmount = u("uReflectAmount");
  // Fixed texture units: 0 main, 1-4 terrain layers, 5 shadow map, 6 reflection.
  glUseProgram(out.id);
  glUniform1i(out.mainTex, 0);
  for (int i = 0; i < 4; ++i) glUniform1i(out.layers[i], 1 + i);
  glUniform1i(out.shadowMap, 5);
  glUniform1i(out.reflectTex, 6);
  glUseProgram(0);
  return true;
}

// ---------------------------------------------------------------- streaming

StreamBuffer::~StreamBuffer() {
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ebo_) glDeleteBuffers(1, &ebo_);
}

// Uploads and draws one batch with the program, textures and state that the caller has set.
// Indices are not checked here as they are in MeshCache::Get: each must be below vertices.size().
void StreamBuffer::Draw(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices) {
  if (vertices.empty() || indices.empty()) return;
  if (!vao_) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    SetVertexLayout();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  }
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // glBufferData replaces the whole storage, so the driver can hand out fresh memory instead of
  // waiting for an earlier draw that still reads the old data.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
}

}  // namespace platform::gl
