/*
 * Assembles the GLSL text the renderer compiles: the main program as variants cut by the
 * preprocessor, the depth-only shadow program, and the sky program. A main variant is one fixed
 * body behind a run of #define lines made from its feature bits, so code a material does not need
 * is gone before the shader compiler sees it. The vertex stage sends on terms already lit and
 * fogged, and the fragment stage combines them with texture, shadow and reflection. Both stages
 * must be built from the same bits, or their in and out variables will not match at link time.
 */
#include "platform/gl/gl_shaders.h"

#include <string>

namespace platform::gl {

namespace {
// The version line has to come first in a GLSL source, which is why it is written here and the
// bodies below carry none. Each bit turns into a macro that the bodies test with #ifdef, so a new
// feature needs its bit, a line here and its blocks in both stages.
std::string Header(unsigned f) {
  std::string s = "#version 330 core\n";
  if (f & kFeatureLit) s += "#define LIT 1\n";
  if (f & kFeatureVertexColor) s += "#define VCOLOR 1\n";
  if (f & kFeatureTerrain) s += "#define TERRAIN 1\n";
  if (f & kFeatureShadows) s += "#define SHADOWS 1\n";
  if (f & kFeaturePointLights) s += "#define POINTS 1\n";
  if (f & kFeatureReflection) s += "#define REFLECT 1\n";
  if (f & kFeatureSoftShadows) s += "#define SOFT 1\n";
  if (f & kFeatureTexture) s += "#define TEXTURE 1\n";
  if (f & kFeatureTwoSided) s += "#define TWOSIDED 1\n";
  // The four layer bits are consecutive from kFeatureLayer0, so shifting by i reaches layer i:
  // with bits 9 and 11 set, the loop defines LAYER0 and LAYER2. A feature added on bits 10 to 12
  // would switch layers on by accident.
  for (int i = 0; i < 4; ++i)
    if (f & (kFeatureLayer0 << i)) s += "#define LAYER" + std::to_string(i) + " 1\n";
  return s;
}
}  // namespace

// Light, colour and fog are worked out per vertex: the meshes are low-poly and flat shaded (each
// face has its own vertices), so a face comes out as it would per pixel, and llvmpipe shades
// several pixels for every vertex. What reaches a pixel is already fogged: what multiplies the
// texture and what is added to it (fog colour, emission, highlight), and for shadowed surfaces the
// sunlight the shadow test scales. Per pixel are only the texture lookups, the shadow test and a
// multiply-add; an untextured surface is a plain interpolated colour.
std::string MainVertexSource(unsigned features) {
  // BASE means that some texture is multiplied in; without it the added light is folded into vMul
  // and vAdd disappears. SHADOWS relies on LIT, since the sun outputs are assigned inside that
  // block. Fog is the share of the surface that survives: in linear mode with start 50 and end
  // 150, a vertex 100 away gets (150 - 100) / 100 = 0.5, so half its own colour plus half the fog
  // colour. Terrain weights are divided by their sum, so 1, 1, 0, 0 becomes 0.5, 0.5, 0, 0, and
  // the floor of 1e-4 avoids dividing by zero.
  return Header(features) + R"(
#if defined(TEXTURE) || defined(TERRAIN)
#define BASE 1
#endif
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform vec4 uTexST;
uniform vec4 uColor;
uniform vec3 uCameraPos;
uniform vec4 uFog;        // mode (0 off, 1 linear, 2 exp, 3 exp2), start, end, density
uniform vec3 uFogColor;
uniform vec3 uEmission;
#ifdef LIT
uniform float uSpecular;
uniform float uShininess;
uniform vec3 uSunDir;     // towards the sun
uniform vec3 uSunColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
#endif
#ifdef POINTS
uniform vec4 uPointPos[4];    // xyz, range
uniform vec3 uPointColor[4];  // colour x intensity
uniform int uPointCount;
#endif
#ifdef SHADOWS
uniform mat4 uShadowMat;
#endif
out vec4 vMul;       // times the texture (rgb), alpha
#ifdef BASE
out vec3 vAdd;       // added after it
#endif
#ifdef SHADOWS
out vec3 vSunMul;    // sunlight times the texture, and its highlight, both scaled by the shadow test
out vec3 vSunAdd;
out vec3 vShadow;    // shadow map position
#endif
#ifdef REFLECT
out float vFog;      // share of the surface left by the fog (1: clear air)
#endif
#ifdef BASE
out vec2 vUv;        // terrain: world x, z in metres
#endif
#ifdef TERRAIN
out vec4 vWeights;
#endif
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  gl_Position = uViewProj * w;
  vec3 toEye = uCameraPos - w.xyz;
  float d = length(toEye);
  float fog = 1.0;
  if (uFog.x > 0.5)
    fog = uFog.x < 1.5 ? clamp((uFog.z - d) / max(uFog.z - uFog.y, 1e-3), 0.0, 1.0)
        : uFog.x < 2.5 ? exp(-uFog.w * d) : exp(-(uFog.w * d) * (uFog.w * d));
#ifdef TERRAIN
  vec4 tint = uColor;  // the vertex colour holds the layer weights
  vWeights = aColor / max(aColor.r + aColor.g + aColor.b + aColor.a, 1e-4);
  vUv = w.xz;
#else
  vec4 tint = uColor * aColor;  // white when the mesh has no colours
#ifdef TEXTURE
  vUv = aUv * uTexST.xy + uTexST.zw;
#endif
#endif
  vec3 mul = tint.rgb, add = uEmission;
#ifdef LIT
  vec3 n = normalize(uNormalMat * aNormal);
#ifdef TWOSIDED
  if (dot(n, toEye) < 0.0) n = -n;  // the face seen from behind is lit as its other side
#endif
  vec3 light = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
#ifdef POINTS
  for (int i = 0; i < uPointCount; ++i) {
    vec3 pd = uPointPos[i].xyz - w.xyz;
    float len = length(pd);
    float att = clamp(1.0 - len / uPointPos[i].w, 0.0, 1.0);
    light += uPointColor[i] * (att * att * max(dot(n, pd / max(len, 1e-4)), 0.0));
  }
#endif
  float ndl = max(dot(n, uSunDir), 0.0);
  float highlight = 0.0;
  if (uSpecular > 0.0 && ndl > 0.0) {
    vec3 h = normalize(toEye / max(d, 1e-4) + uSunDir);
    highlight = uSpecular * pow(max(dot(n, h), 0.0), uShininess);
  }
  mul = tint.rgb * light;
  vec3 sunMul = tint.rgb * uSunColor * ndl, sunAdd = uSunColor * highlight;
#ifdef SHADOWS
  vSunMul = sunMul * fog;
  vSunAdd = sunAdd * fog;
  vShadow = (uShadowMat * w).xyz;  // an orthographic light: w stays 1
#else
  mul += sunMul;
  add += sunAdd;
#endif
#endif
  mul *= fog;
  add = add * fog + uFogColor * (1.0 - fog);
#ifdef BASE
  vMul = vec4(mul, tint.a);
  vAdd = add;
#else
  vMul = vec4(mul + add, tint.a);
#endif
#ifdef REFLECT
  vFog = fog;
#endif
}
)";
}

// Its in variables repeat the out variables of MainVertexSource under the same #ifdef conditions;
// change the two together.
std::string MainFragmentSource(unsigned features) {
  // Fog can be applied before the texture because it is linear: scaling vMul and vAdd beforehand
  // gives the same colour as fogging the finished sum. The sun terms carry the fog factor but no
  // fog colour, which vAdd or vMul already holds. Outside the shadow map's box sh stays 1, fully
  // sunlit. Inside, strength 0.8 with a half-covered lookup gives 1 - 0.8 * (1 - 0.5) = 0.6 of the
  // sunlight. Layer weights are not rescaled here, so leaving out the bit of a layer that has
  // weight darkens the ground.
  return Header(features) + R"(
#if defined(TEXTURE) || defined(TERRAIN)
#define BASE 1
#endif
in vec4 vMul;
#ifdef BASE
in vec3 vAdd;
in vec2 vUv;
#endif
#ifdef SHADOWS
in vec3 vSunMul;
in vec3 vSunAdd;
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
#endif
uniform sampler2D uMainTex;
#ifdef TERRAIN
in vec4 vWeights;
uniform sampler2D uLayer0;
uniform sampler2D uLayer1;
uniform sampler2D uLayer2;
uniform sampler2D uLayer3;
uniform vec4 uLayerTile;  // metres per repeat of each layer
#endif
#ifdef REFLECT
in float vFog;
uniform vec3 uFogColor;
uniform sampler2D uReflectTex;
uniform vec4 uViewport;       // x, y, w, h in pixels
uniform float uReflectAmount;
#endif
out vec4 fragColor;

void main() {
#ifdef TERRAIN
  // Only the layers with weight somewhere in this chunk are sampled (a software rasteriser runs
  // both sides of a branch, so a test per pixel would save nothing).
  vec4 base = vec4(0.0);
#ifdef LAYER0
  base += texture(uLayer0, vUv / uLayerTile.x) * vWeights.r;
#endif
#ifdef LAYER1
  base += texture(uLayer1, vUv / uLayerTile.y) * vWeights.g;
#endif
#ifdef LAYER2
  base += texture(uLayer2, vUv / uLayerTile.z) * vWeights.b;
#endif
#ifdef LAYER3
  base += texture(uLayer3, vUv / uLayerTile.w) * vWeights.a;
#endif
  base.a = 1.0;
#elif defined(TEXTURE)
  vec4 base = texture(uMainTex, vUv);
#endif
#ifdef BASE
  vec3 c = vMul.rgb * base.rgb + vAdd;
  float alpha = vMul.a * base.a;
#else
  vec3 c = vMul.rgb;
  float alpha = vMul.a;
  vec4 base = vec4(1.0);
#endif
#ifdef SHADOWS
  // One hardware-filtered tap: the 2 x 2 comparison is bilinear, soft enough at this resolution
  // (more taps cost more than the rest of the fragment on a software rasteriser).
  vec3 p = vShadow;
  float sh = 1.0;
  if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0)
    sh = 1.0 - uShadowStrength * (1.0 - texture(uShadowMap, p));
  c += (vSunMul * base.rgb + vSunAdd) * sh;
#endif
#ifdef REFLECT
  // The reflection is fogged as the surface it lies on.
  vec3 r = texture(uReflectTex, (gl_FragCoord.xy - uViewport.xy) / uViewport.zw).rgb;
  c = mix(c, mix(uFogColor, r, vFog), uReflectAmount);
#endif
  fragColor = vec4(c, alpha);
}
)";
}

// Reads just the position, at the same attribute location as in the main program, so a mesh's
// vertex array serves both. uViewProj is the light's matrix here, not the camera's.
const char* const kShadowVertexSource = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (uModel * vec4(aPos, 1.0)); }
)";

// Depth is written without any colour output. Nothing is discarded, so a caster shadows with its
// whole triangles, whatever its texture's alpha.
const char* const kShadowFragmentSource = R"(#version 330 core
void main() {}
)";

// Needs no vertex buffer: ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3), one
// triangle that covers the whole screen. Its depth comes out as exactly 1, equal to a cleared
// depth buffer, so the depth test must be GL_LEQUAL; GL_LESS would reject every pixel.
const char* const kSkyVertexSource = R"(#version 330 core
uniform mat4 uInvViewProj;
out vec3 vRay;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  // The view ray from the near to the far plane. Both ends' w is the same all over the screen (for
  // a perspective view as for an orthographic one), so the ray is linear across it: worked out
  // here, it reaches each pixel by interpolation alone.
  vec4 near = uInvViewProj * vec4(p, -1.0, 1.0);
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vRay = far.xyz / far.w - near.xyz / near.w;
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: drawn only where nothing else is
}
)";

// Gradient from the ground colour through the horizon to the zenith, a sun disc with a glow and a
// thin band of cloud from one lookup of the cloud cover texture. Without branches: a software
// rasteriser would run both sides of one on every pixel.
const char* const kSkyFragmentSource = R"(#version 330 core
in vec3 vRay;
uniform sampler2D uClouds;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunCos;   // cosine of the disc's radius; > 1 hides it
out vec4 fragColor;
void main() {
  vec3 d = normalize(vRay);
  bool up = d.y >= 0.0;
  // Above: sqrt(y) of the way to the zenith; below: sqrt(3 |y|) of the way to the ground colour.
  vec3 c = mix(uHorizon, up ? uTop : uGround, sqrt(min(up ? d.y : -d.y * 3.0, 1.0)));
  vec2 q = d.xz / (max(d.y, 0.0) + 0.08) * (1.6 / 64.0);
  float cloud = texture(uClouds, q).r * smoothstep(0.0, 0.12, d.y);  // none below the horizon
  c = mix(c, vec3(0.97, 0.98, 1.0), cloud * 0.75);
  float s = dot(d, uSunDir);
  float glow = max(s, 0.0);
  glow *= glow;  // s^48 by squaring
  glow *= glow;
  glow *= glow;
  glow *= glow;
  glow = glow * glow * glow;
  c += uSunColor * (glow * 0.35 + smoothstep(uSunCos - 0.00025, uSunCos + 0.00025, s) * 1.5);
  fragColor = vec4(c, 1.0);
}
)";

}  // namespace platform::gl
