// Textures, shaders, materials, renderers, render settings and the backend lookup.
#include "platform/render.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine.h"

namespace platform {

// ---------------------------------------------------------------- textures

std::shared_ptr<Texture> Texture::Create(std::string name, int w, int h, glm::vec4 fill) {
  auto t = std::make_shared<Texture>();
  t->name = std::move(name);
  // Sizes below 1 become 1, so the image has at least one pixel.
  t->width = std::max(w, 1);
  t->height = std::max(h, 1);
  t->pixels.resize(static_cast<size_t>(t->width) * t->height * 4);
  for (int y = 0; y < t->height; ++y)
    for (int x = 0; x < t->width; ++x) t->SetPixel(x, y, fill);
  return t;
}

// Allocates no pixels, so on a render target SetPixel does nothing and GetPixel returns
// transparent black.
std::shared_ptr<Texture> Texture::CreateRenderTarget(std::string name, int w, int h, int depthBits) {
  auto t = std::make_shared<Texture>();
  t->name = std::move(name);
  t->width = std::max(w, 1);
  t->height = std::max(h, 1);
  t->renderTarget = true;
  t->depthBits = depthBits;
  t->wrap = TextureWrap::Clamp;
  t->filter = TextureFilter::Bilinear;
  return t;
}

static std::uint8_t ToByte(float v) {
  // Clamps first, then rounds to nearest: 0.5 is 127.5 and becomes 128, where a plain cast would
  // give 127.
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Leaves version alone, so a caller can set many pixels and then call MarkChanged() once.
void Texture::SetPixel(int x, int y, const glm::vec4& c) {
  if (x < 0 || y < 0 || x >= width || y >= height || pixels.empty()) return;
  // Row-major, four bytes per pixel: (2, 1) in an image 4 wide starts at byte (4 + 2) * 4 = 24.
  // The cast makes the product size_t, so a large image doesn't overflow int.
  std::uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

glm::vec4 Texture::GetPixel(int x, int y) const {
  if (pixels.empty() || width <= 0 || height <= 0) return glm::vec4(0.0f);
  // Coordinates outside read the nearest edge pixel, whereas SetPixel ignores them.
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

// ---------------------------------------------------------------- shaders

std::shared_ptr<const Shader> Shader::Find(std::string_view name) {
  // Built once, on the first call, so materials made during static initialisation can find their
  // shader. Callers share the same const Shader objects.
  static const auto table = [] {
    auto make = [](const char* n, ShaderKind k, BlendMode b, bool depth = true, bool twoSided = false) {
      auto s = std::make_shared<Shader>();
      s->name = n;
      s->kind = k;
      s->blend = b;
      s->writesDepth = depth;
      s->twoSided = twoSided;
      return std::shared_ptr<const Shader>(s);
    };
    return std::array{
        make("Standard", ShaderKind::Lit, BlendMode::Opaque),
        make("Diffuse", ShaderKind::Lit, BlendMode::Opaque),
        make("Unlit/Texture", ShaderKind::Unlit, BlendMode::Opaque),
        make("Unlit/Color", ShaderKind::Unlit, BlendMode::Opaque),
        make("Transparent/Diffuse", ShaderKind::Lit, BlendMode::Alpha, false),
        make("Unlit/Transparent", ShaderKind::Unlit, BlendMode::Alpha, false, true),
        make("Skidmark", ShaderKind::VertexColorAlpha, BlendMode::Alpha, false, true),
        make("Terrain", ShaderKind::Terrain, BlendMode::Opaque),
        make("Particles/Alpha", ShaderKind::Particle, BlendMode::Alpha, false, true),
        make("Particles/Additive", ShaderKind::Particle, BlendMode::Additive, false, true),
        make("Reflective/Planar", ShaderKind::Reflective, BlendMode::Opaque),
    };
  }();
  for (const auto& s : table)
    if (s->name == name) return s;
  return nullptr;
}

// ---------------------------------------------------------------- materials

std::shared_ptr<Material> Material::Create(std::string name, std::string_view shaderName, glm::vec4 color) {
  auto shader = Shader::Find(shaderName);
  // An unknown name falls back to Standard, so the material gets a shader even though Find
  // returned null.
  if (!shader) shader = Shader::Find("Standard");
  return std::make_shared<Material>(std::move(name), std::move(shader), color);
}

int Material::RenderQueue() const {
  // Zero is a valid explicit queue; only negative values defer to the shader.
  if (renderQueue >= 0) return renderQueue;
  return (shader && shader->blend != BlendMode::Opaque) ? kQueueTransparent : kQueueGeometry;
}

bool Material::HasProperty(std::string_view property) const {
  if (property == "_MainTex" || property == "_Color") return true;
  if (property == "_ReflectionTex") return shader && shader->kind == ShaderKind::Reflective;
  // A property that was set by name also counts, whatever the shader, even if its texture is null.
  return textures.find(property) != textures.end() || floats.find(property) != floats.end();
}

void Material::SetTexture(std::string_view property, TextureRef texture) {
  // The main texture lives in its field and not in the map; GetTexture makes the same exception,
  // so both see one value.
  if (property == "_MainTex") {
    mainTexture = std::move(texture);
    return;
  }
  textures[std::string(property)] = std::move(texture);
}

TextureRef Material::GetTexture(std::string_view property) const {
  if (property == "_MainTex") return mainTexture;
  // The map's std::less<> compares a string_view directly, so a lookup builds no std::string.
  auto it = textures.find(property);
  return it == textures.end() ? nullptr : it->second;
}

float Material::GetFloat(std::string_view property, float fallback) const {
  auto it = floats.find(property);
  return it == floats.end() ? fallback : it->second;
}

// ---------------------------------------------------------------- registries

namespace {
std::vector<Renderer*>& RendererList() {
  static std::vector<Renderer*> list;
  return list;
}
std::vector<Light*>& LightList() {
  static std::vector<Light*> list;
  return list;
}
// Swap-remove: every member keeps its index, the one moved into the hole gets the new one.
template <typename T>
void AddTo(std::vector<T*>& list, T* t, int& index) {
  // An index of 0 or more means already listed, so a repeated OnEnable adds no duplicate.
  if (index >= 0) return;
  index = static_cast<int>(list.size());
  list.push_back(t);
}
template <typename T, typename IndexOf>
void RemoveFrom(std::vector<T*>& list, int& index, IndexOf indexOf) {
  // Not listed: this lets OnDestroy follow OnDisable without removing anything twice.
  if (index < 0) return;
  // Removal takes constant time but changes the order: taking A out of [A, B, C] moves C to slot
  // 0, sets its index to 0 and leaves [C, B].
  T* last = list.back();
  list[static_cast<size_t>(index)] = last;
  indexOf(last) = index;
  list.pop_back();
  // Must come after the index update above: when the removed item is itself the last, both refer
  // to the same field, and -1 has to win.
  index = -1;
}
}  // namespace

void Renderer::OnEnable() { AddTo(RendererList(), this, registryIndex_); }
void Renderer::OnDisable() {
  RemoveFrom(RendererList(), registryIndex_, [](Renderer* r) -> int& { return r->registryIndex_; });
}
// The qualified call skips virtual dispatch, so a subclass's OnDisable isn't run from here. It
// takes the pointer off the list before the object goes away.
void Renderer::OnDestroy() { Renderer::OnDisable(); }
// This is the live list, not a copy: enabling or disabling a renderer while looping over it
// changes the list under the loop.
const std::vector<Renderer*>& Renderer::allRenderers() { return RendererList(); }

void Light::OnEnable() { AddTo(LightList(), this, registryIndex_); }
void Light::OnDisable() {
  RemoveFrom(LightList(), registryIndex_, [](Light* l) -> int& { return l->registryIndex_; });
}
void Light::OnDestroy() { Light::OnDisable(); }
const std::vector<Light*>& Light::allLights() { return LightList(); }

// ---------------------------------------------------------------- renderers

void Renderer::SetMaterial(MaterialRef m) {
  if (materials.empty()) materials.resize(1);
  materials[0] = std::move(m);
  // The new material is shared again. With the flag left set, OwnMaterial would hand it out for
  // editing and change the other renderers that use it.
  if (!owned_.empty()) owned_[0] = false;
}

Material* Renderer::OwnMaterial(int slot) {
  if (slot < 0) return nullptr;
  if (static_cast<int>(materials.size()) <= slot) materials.resize(slot + 1);
  // `materials` is public and can grow without owned_, so the flags are brought up to its length
  // before the slot is read.
  if (static_cast<int>(owned_.size()) < static_cast<int>(materials.size())) owned_.resize(materials.size(), false);
  if (!owned_[slot]) {
    // Copies the material's fields, but its textures and shader stay shared through their
    // pointers. An empty slot gets a new Standard material instead of a copy.
    auto copy = materials[slot] ? std::make_shared<Material>(*materials[slot]) : Material::Create("Default");
    copy->name += " (Instance)";
    materials[slot] = std::move(copy);
    owned_[slot] = true;
  }
  return materials[slot].get();
}

// The eight corners of a local box through a matrix.
static void TransformBounds(const glm::mat4& m, const glm::vec3& lo, const glm::vec3& hi, glm::vec3& outMin,
                            glm::vec3& outMax) {
  // Arvo's method: centre plus absolute extents.
  glm::vec3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
  // w = 1 applies the translation to the centre; the extents below use just the 3x3 part, as they
  // are lengths.
  glm::vec3 wc = glm::vec3(m * glm::vec4(c, 1.0f));
  glm::vec3 we(0.0f);
  // glm is column-major, so m[j][i] is row i, column j. Absolute values add up the worst case per
  // axis: half extents (1, 1, 0) turned 45 degrees about z give about 1.414 in x and y.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) we[i] += std::abs(m[j][i]) * e[j];
  outMin = wc - we;
  outMax = wc + we;
}

MeshFilter* MeshRenderer::filter() const { return gameObject() ? gameObject()->GetComponent<MeshFilter>() : nullptr; }

bool MeshRenderer::WorldBounds(glm::vec3& min, glm::vec3& max) const {
  MeshFilter* f = filter();
  // Returning false leaves min and max unwritten, so callers must check the result first.
  if (!f || !f->mesh || f->mesh->vertices.empty()) return false;
  glm::vec3 lo, hi;
  f->mesh->Bounds(lo, hi);
  // This is the world box around the turned local box, so it can be larger than the mesh's
  // tightest bounds but still encloses it.
  TransformBounds(transform().LocalToWorld(), lo, hi, min, max);
  return true;
}

// ---------------------------------------------------------------- settings, screen, backend

static RenderSettings& SettingsStore() {
  static RenderSettings s;
  return s;
}
RenderSettings& RenderSettings::Current() { return SettingsStore(); }
// Assigns into the same object, so references from Current() stay valid and see the defaults.
void RenderSettings::Reset() { SettingsStore() = RenderSettings{}; }

namespace {
int g_screenWidth = 1280;
int g_screenHeight = 720;
}  // namespace

int Screen::Width() { return g_screenWidth; }
int Screen::Height() { return g_screenHeight; }
void Screen::SetSize(int width, int height) {
  // At least one pixel each way keeps a width-to-height ratio finite, for instance when a window
  // is reported with size 0.
  g_screenWidth = std::max(width, 1);
  g_screenHeight = std::max(height, 1);
}

RenderBackend* RenderBackend::Current() {
  if (!Engine::HasCurrent()) return nullptr;
  // The pointer form of dynamic_cast gives null when the engine's render service is not a
  // RenderBackend, so callers must check for null.
  return dynamic_cast<RenderBackend*>(&Engine::Current().render());
}

}  // namespace platform
