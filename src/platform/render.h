#pragma once
// What the game tells the renderer: textures, materials, renderers, cameras, lights, particles,
// trails, 3D text, before-draw hooks and the scene's render settings. Plain data that game code
// sets; the OpenGL backend (gl_renderer.h) reads it once per frame. Nothing here needs a GL
// context, so all of it works headless (with NullRender nothing is drawn, Camera maths still works).
//
// Conventions: colours are linear RGBA in 0..1; angles in degrees; sizes in metres unless noted.
// Viewport coordinates run (0,0) bottom-left to (1,1) top-right; screen pixels likewise from the
// bottom-left corner, in the size of the current output (Screen).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/handle.h"
#include "platform/layers.h"
#include "platform/mesh.h"
#include "platform/object.h"
#include "platform/services.h"

namespace platform {

class Camera;

// ---------------------------------------------------------------------------------------------
// Textures

enum class TextureWrap { Repeat = 0, Clamp = 1 };
enum class TextureFilter { Point = 0, Bilinear = 1, Trilinear = 2 };  // Trilinear builds mipmaps

// An RGBA8 image, rows bottom-up (row 0 is v = 0), or a render target the GPU draws into (a
// camera's targetTexture; then `pixels` stays empty). Whoever edits `pixels` calls MarkChanged().
struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  TextureWrap wrap = TextureWrap::Repeat;
  TextureFilter filter = TextureFilter::Trilinear;
  bool renderTarget = false;
  int depthBits = 24;  // render targets only: 0 (none), 16 or 24
  std::uint64_t version = 0;

  void MarkChanged() { ++version; }
  // A w x h image filled with one colour.
  static std::shared_ptr<Texture> Create(std::string name, int w, int h, glm::vec4 fill = glm::vec4(1.0f));
  static std::shared_ptr<Texture> CreateRenderTarget(std::string name, int w, int h, int depthBits = 24);
  void SetPixel(int x, int y, const glm::vec4& rgba);  // clamped to the image; no-op outside
  glm::vec4 GetPixel(int x, int y) const;
};
using TextureRef = std::shared_ptr<Texture>;

// ---------------------------------------------------------------------------------------------
// Shaders and materials

// The built-in shading models. A material picks one through its Shader.
enum class ShaderKind {
  Lit = 0,               // sun + ambient + fog, main texture x colour, shadows received
  Unlit = 1,             // main texture x colour, fog; for signs, emissive parts, HUD quads in 3D
  VertexColorAlpha = 2,  // unlit-ish, texture x colour x vertex colour; alpha blended (skid marks)
  Terrain = 3,           // blends up to four layer textures by the mesh's vertex colour rgba weights
  Particle = 4,          // billboards; alpha blended, or additive when the shader says so
  Reflective = 5,        // lit, mixed with texture "_ReflectionTex" sampled in screen space
};

enum class BlendMode { Opaque = 0, Alpha = 1, Additive = 2 };

// A named shader. Find() knows: "Standard", "Diffuse" (Lit), "Unlit/Texture", "Unlit/Color"
// (Unlit), "Transparent/Diffuse" (Lit, alpha blended), "Unlit/Transparent" (Unlit, alpha blended),
// "Skidmark" (VertexColorAlpha), "Terrain" (Terrain), "Particles/Alpha", "Particles/Additive"
// (Particle), "Reflective/Planar" (Reflective). Unknown names give null.
struct Shader {
  std::string name;
  ShaderKind kind = ShaderKind::Lit;
  BlendMode blend = BlendMode::Opaque;
  bool writesDepth = true;
  bool twoSided = false;

  static std::shared_ptr<const Shader> Find(std::string_view name);
};
using ShaderRef = std::shared_ptr<const Shader>;

// Draw order of materials: opaque geometry first (front to back is the backend's business), then
// everything from kQueueTransparent up, sorted back to front by object distance.
inline constexpr int kQueueBackground = 1000;
inline constexpr int kQueueGeometry = 2000;
inline constexpr int kQueueTransparent = 3000;
inline constexpr int kQueueOverlay = 4000;

// A material: shader, colour, main texture and named extra properties. Shared by pointer: changing
// a field changes every renderer using it (this is how skins are swapped at run time). Copy one
// (std::make_shared<Material>(*m)) for a private variant.
struct Material {
  std::string name;
  ShaderRef shader = Shader::Find("Standard");
  glm::vec4 color{1.0f};
  TextureRef mainTexture;                 // null: plain white
  glm::vec2 mainTextureOffset{0.0f};      // uv' = uv * scale + offset
  glm::vec2 mainTextureScale{1.0f};
  glm::vec3 emission{0.0f};               // added after lighting (brake lights, lamps)
  float specular = 0.0f;                  // 0..1 sun highlight strength (paint, visor)
  float shininess = 32.0f;                // highlight exponent
  int renderQueue = -1;                   // -1: from the shader (blend != Opaque -> transparent)
  // Terrain: the layer textures, weighted by vertex colour r, g, b, a; tiled every
  // terrainTileMetres in world x/z.
  TextureRef terrainLayers[4];
  float terrainTileMetres[4] = {8.0f, 8.0f, 8.0f, 8.0f};
  // Extra named properties ("_ReflectionTex", ...). "_MainTex" and "_Color" alias the fields above.
  std::map<std::string, TextureRef, std::less<>> textures;
  std::map<std::string, float, std::less<>> floats;

  Material() = default;
  Material(std::string n, ShaderRef s, glm::vec4 c = glm::vec4(1.0f))
      : name(std::move(n)), shader(std::move(s)), color(c) {}

  static std::shared_ptr<Material> Create(std::string name, std::string_view shaderName = "Standard",
                                          glm::vec4 color = glm::vec4(1.0f));
  int RenderQueue() const;
  bool IsTransparent() const { return RenderQueue() >= kQueueTransparent; }
  // A property exists when the shader declares it: every shader has "_MainTex" and "_Color";
  // Reflective also "_ReflectionTex".
  bool HasProperty(std::string_view property) const;
  void SetTexture(std::string_view property, TextureRef texture);
  TextureRef GetTexture(std::string_view property) const;
  void SetFloat(std::string_view property, float v) { floats[std::string(property)] = v; }
  float GetFloat(std::string_view property, float fallback = 0.0f) const;
};
using MaterialRef = std::shared_ptr<Material>;

// ---------------------------------------------------------------------------------------------
// Renderers

enum class ShadowCasting { Off = 0, On = 1, TwoSided = 2 };

// Base of everything the backend draws for an object. Disabled (or on an inactive object) means
// not drawn. `layer` culling uses the object's layer.
class Renderer : public Component {
 public:
  std::vector<MaterialRef> materials;  // one per submesh; the mesh here has one, so slot 0 draws
  ShadowCasting castShadows = ShadowCasting::On;
  bool receiveShadows = true;

  // Slot 0 or null.
  Material* material() const { return materials.empty() ? nullptr : materials[0].get(); }
  MaterialRef sharedMaterial() const { return materials.empty() ? nullptr : materials[0]; }
  void SetMaterial(MaterialRef m);
  // This renderer's own copy of slot i: copied from the shared one on first call, kept after.
  // Changing it changes only this renderer (the ghost look does this).
  Material* OwnMaterial(int slot = 0);
  // World-space bounds of what is drawn; false when there is nothing to draw.
  virtual bool WorldBounds(glm::vec3& min, glm::vec3& max) const = 0;

  // Renderers keep a list of the enabled ones on active objects, so that the backend does not
  // search the scene every frame. Subclasses overriding these must call them.
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Enabled renderers on active objects (order unspecified).
  static const std::vector<Renderer*>& allRenderers();

 private:
  std::vector<bool> owned_;
  int registryIndex_ = -1;
};

// Draws the MeshFilter's mesh on the same object with materials[0].
class MeshRenderer : public Renderer {
 public:
  bool WorldBounds(glm::vec3& min, glm::vec3& max) const override;
  MeshFilter* filter() const;
};

// ---------------------------------------------------------------------------------------------
// Cameras

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
};

// A view drawn by the renderer every frame while enabled, in ascending `depth` (ties: creation
// order). Looks along its object's +z with +y up. The camera is the first thing the lead's
// LateUpdate cameras move; the renderer reads its transform at step 6.
class Camera : public Component {
 public:
  bool orthographic = false;
  float fieldOfView = 60.0f;        // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float orthographicSize = 5.0f;    // half the view height, metres
  float depth = 0.0f;
  glm::vec4 rect{0.0f, 0.0f, 1.0f, 1.0f};  // normalised viewport x, y, w, h
  std::uint32_t cullingMask = Layers::kAll;  // bit n draws layer n
  // An overview camera whose picture is kept between frames draws these layers over the kept
  // picture every frame (markers that move over a still map) instead of drawing everything again.
  std::uint32_t liveLayers = 0;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  TextureRef targetTexture;         // a render target, or null for the screen
  bool invertCulling = false;       // mirror views flip triangle winding
  bool renderShadows = true;
  // Overrides for mirror cameras (oblique near plane); cleared by ResetMatrices().
  std::optional<glm::mat4> projectionOverride;
  std::optional<glm::mat4> worldToCameraOverride;
  std::optional<float> aspectOverride;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // The enabled camera on an active object tagged "MainCamera", or null.
  static Camera* main();
  // The camera being drawn right now (inside before-draw hooks), else null.
  static Camera* current();
  static void SetCurrent(Camera* camera);  // the backend's, around each camera it draws
  // Enabled cameras on active objects, sorted by depth.
  static std::vector<Camera*> allCameras();

  // Width / height of this camera's viewport on its target.
  float aspect() const;
  glm::ivec4 PixelRect() const;  // x, y, w, h in pixels of the target
  // View (world to camera, camera looking down -z as OpenGL wants) and projection (OpenGL clip).
  glm::mat4 WorldToCameraMatrix() const;
  glm::mat4 ProjectionMatrix() const;
  glm::mat4 ViewProjection() const { return ProjectionMatrix() * WorldToCameraMatrix(); }
  void ResetMatrices();
  // This camera's projection with its near plane replaced by `clipPlane` (a, b, c, d in camera
  // space, the kept side where a x + b y + c z + d > 0): mirror views clip at their mirror.
  glm::mat4 CalculateObliqueMatrix(const glm::vec4& clipPlane) const;

  // x, y in 0..1 of the viewport, z = metres in front of the camera (negative behind).
  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;  // x, y in pixels
  glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
  Ray ViewportPointToRay(const glm::vec2& viewport) const;
  Ray ScreenPointToRay(const glm::vec2& pixels) const;

  // Draws this camera now, into its target (reflection cameras are disabled and drawn this way
  // from a before-draw hook). No-op without a renderer backend. Nested calls are allowed.
  void Render();

  // The six frustum planes (a, b, c, d with inward normals, world space): left, right, bottom,
  // top, near, far. A point p is inside when dot(abc, p) + d >= 0 for all.
  void FrustumPlanes(glm::vec4 out[6]) const;
};

// Screen size of the current output (the window or the off-screen frame), in pixels.
namespace Screen {
int Width();
int Height();
void SetSize(int width, int height);  // the backend calls this; tests may too
}  // namespace Screen

// ---------------------------------------------------------------------------------------------
// Lights and scene settings

enum class LightType { Directional = 0, Point = 1 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

// A light. The first enabled directional light is the sun unless RenderSettings::sun names one.
// It shines along its object's +z. Point lights light Lit materials within `range` (at most
// four nearest the camera, fewer with RenderSettings::pixelLightCount).
class Light : public Component {
 public:
  LightType type = LightType::Directional;
  glm::vec3 color{1.0f, 0.96f, 0.88f};
  float intensity = 1.0f;
  float range = 10.0f;
  LightShadows shadows = LightShadows::Soft;
  float shadowStrength = 0.75f;  // 0: no darkening, 1: black shadow

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Enabled lights on active objects (order unspecified).
  static const std::vector<Light*>& allLights();

 private:
  int registryIndex_ = -1;
};

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

// The scene's look. One current set: scene builders overwrite it; Reset() restores the defaults.
struct RenderSettings {
  bool fog = true;
  FogMode fogMode = FogMode::Linear;
  glm::vec3 fogColor{0.72f, 0.80f, 0.88f};
  float fogDensity = 0.004f;   // exponential modes
  float fogStart = 120.0f;     // linear mode, metres from the camera
  float fogEnd = 700.0f;
  glm::vec3 ambientSky{0.50f, 0.56f, 0.66f};     // hemisphere ambient: from above
  glm::vec3 ambientGround{0.28f, 0.25f, 0.20f};  // from below
  float ambientIntensity = 1.0f;
  // Sky gradient drawn by cameras that clear with Skybox.
  glm::vec3 skyTop{0.22f, 0.45f, 0.82f};
  glm::vec3 skyHorizon{0.75f, 0.84f, 0.93f};
  glm::vec3 skyGround{0.42f, 0.44f, 0.40f};
  float sunDiscSize = 1.5f;    // degrees; 0 hides the disc
  Handle<Light> sun;           // empty: the first directional light
  int pixelLightCount = 4;     // point lights allowed per draw (0..4)
  // Shadow map: one cascade centred ahead of the camera.
  float shadowDistance = 80.0f;
  int shadowResolution = 2048;
  // The 3D views are drawn at this share of the output's width and height (0.25..1) and then
  // stretched onto it; the UI is drawn at full size over them. Fewer pixels is what makes a
  // software rasteriser fast: 0.5 shades a quarter of them.
  float renderScale = 1.0f;

  static RenderSettings& Current();
  static void Reset();
};

// ---------------------------------------------------------------------------------------------
// Effects

enum class SimulationSpace { Local = 0, World = 1 };

// Camera-facing particles. Simulated in its own Update with scaled time; emits rateOverTime per
// second while emission is on and the system is playing, and Emit(n) at any time (even with
// emission off). Particles fade to startColor.a * 0 over their life and scale by sizeOverLife.
class ParticleSystem : public Renderer {
 public:
  struct Particle {
    glm::vec3 position{0.0f};  // world space, or local when simulationSpace is Local
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
    float size = 1.0f;
    glm::vec4 color{1.0f};
    float rotation = 0.0f;  // degrees, around the view axis
  };

  bool emissionEnabled = true;
  float rateOverTime = 10.0f;       // particles per second
  float startLifetime = 1.0f;       // seconds
  float startSpeed = 5.0f;          // metres per second along the emission direction
  float startSize = 1.0f;           // metres
  glm::vec4 startColor{1.0f};
  float startSizeRandom = 0.3f;     // +- fraction applied to size and speed
  float gravityModifier = 0.0f;     // x 9.81 m/s^2 downwards
  float drag = 0.0f;                // 1/s velocity damping
  float sizeOverLife = 1.5f;        // size at the end of life / start size
  float coneAngle = 20.0f;          // emission spread around the object's +z, degrees
  float shapeRadius = 0.1f;         // emission from a disc of this radius
  SimulationSpace simulationSpace = SimulationSpace::World;
  int maxParticles = 500;
  bool loop = true;
  bool playOnAwake = true;

  ParticleSystem();
  void OnEnable() override;
  void Update() override;

  void Play() { playing_ = true; }
  void Stop() { playing_ = false; }  // stops emitting; live particles run out
  void Clear() { particles_.clear(); }
  bool isPlaying() const { return playing_; }
  void Emit(int count);
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Advances the simulation by dt seconds (Update calls it with Time::DeltaTime()).
  void Simulate(float dt);
  bool WorldBounds(glm::vec3& min, glm::vec3& max) const override;

 private:
  std::vector<Particle> particles_;
  float emitDebt_ = 0.0f;
  bool playing_ = false;
  std::uint64_t rng_ = 0x9e3779b97f4a7c15ull;
  float NextRandom();  // [0, 1); its own generator, so effects never disturb the game's sequence
};

// A ribbon behind a moving object: a point is added when the object has moved minVertexDistance;
// points older than `time` seconds are dropped. Width and colour go from start (newest) to end.
class TrailRenderer : public Renderer {
 public:
  float time = 0.5f;
  float startWidth = 0.2f;
  float endWidth = 0.0f;
  glm::vec4 startColor{1.0f};
  glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
  float minVertexDistance = 0.1f;
  bool emitting = true;

  struct Point {
    glm::vec3 position;
    double time;  // Time::GameTime() when added
  };

  TrailRenderer();
  void LateUpdate() override;
  void OnEnable() override;
  void Clear() { points_.clear(); }
  const std::deque<Point>& points() const { return points_; }
  bool WorldBounds(glm::vec3& min, glm::vec3& max) const override;

 private:
  std::deque<Point> points_;
};

enum class TextAnchor {
  UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
  MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
  LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

// 3D text in the object's local x/y plane, reading along +x with lines going down -y; seen the
// right way round by a camera looking along the object's +z. UTF-8, any character the font has
// (Chinese included). Drawn unlit with `color`, alpha blended. One line is
// characterSize * fontSize / 10 metres tall (the defaults: 1 m); '\n' starts a new line.
class TextMesh : public Renderer {
 public:
  std::string text;
  float characterSize = 1.0f;
  int fontSize = 10;
  glm::vec4 color{1.0f};
  TextAnchor anchor = TextAnchor::MiddleCenter;
  TextAlignment alignment = TextAlignment::Left;
  float lineSpacing = 1.0f;

  TextMesh();
  bool WorldBounds(glm::vec3& min, glm::vec3& max) const override;
};

// Before-draw hook: OnBeforeDraw(camera) is called on every enabled RenderHook of an object when
// one of its renderers passed culling for that camera, once per camera draw, before anything of
// that camera is drawn. The hook may call another camera's Render() (mirror surfaces do).
class RenderHook : public Component {
 public:
  virtual void OnBeforeDraw(Camera& camera) = 0;
};

// ---------------------------------------------------------------------------------------------
// The backend seam

// Per-frame counters of the last Render() (all cameras, shadow pass included in drawCalls and
// triangles; the shadow share also separately).
struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;
  long long triangles = 0;
  int shadowDrawCalls = 0;
  long long shadowTriangles = 0;
  int visibleRenderers = 0;
  int culledByFrustum = 0;
  int culledByLayer = 0;
  int culledBySize = 0;  // smaller on screen than a pixel or so
  int meshUploads = 0;  // buffers (re)built this frame
  int viewsReused = 0;  // overview cameras whose unchanged last picture was copied in, not drawn
  long long targetTriangles = 0;  // the share drawn into render textures (mirror views), shadows included
  // The UI drawn over the views: its draw calls and the main thread's time for building and
  // issuing them (milliseconds).
  int uiDrawCalls = 0;
  double uiMilliseconds = 0.0;
};

// A RenderService that draws the scene. Camera::Render() and screenshots go through it.
class RenderBackend : public RenderService {
 public:
  virtual void RenderCamera(Camera& camera) = 0;
  virtual const RenderStats& Stats() const = 0;
  // The last finished frame as RGBA8, rows top-down; false when there is none.
  virtual bool ReadPixels(int& width, int& height, std::vector<std::uint8_t>& rgba) = 0;
  // Writes the last frame as a PNG; false (and an error logged) on failure.
  virtual bool SaveScreenshot(const std::string& path) = 0;
  // The backend of the current engine, or null (NullRender, or no engine).
  static RenderBackend* Current();
};

}  // namespace platform
