#pragma once
// The scene's tyre marks: one dynamic mesh of up to MAX_MARKS quads kept in a ring. Each section
// is a point on the ground with its left and right edge; a quad joins a section to the one it
// continues, and its vertex alpha carries the mark's intensity (the material fades by it).
#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/mesh.h"
#include "platform/object.h"
#include "platform/render.h"

class Skidmark : public platform::Component {
 public:
  static constexpr int MAX_MARKS = 1024;
  static constexpr float MARK_WIDTH = 0.35f;     // m
  static constexpr float GROUND_OFFSET = 0.02f;  // m, lift along the surface normal
  static constexpr float MIN_DISTANCE = 1.0f;
  static constexpr float MIN_SQR_DISTANCE = MIN_DISTANCE * MIN_DISTANCE;

  struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
  };

  struct MarkSection {
    glm::vec3 Pos{0.0f};
    glm::vec3 Normal{0.0f};
    glm::vec4 Tangent{0.0f};
    glm::vec3 Posl{0.0f};
    glm::vec3 Posr{0.0f};
    std::uint8_t Intensity = 0;
    int LastIndex = 0;  // the section this one continues; -1 starts a mark
  };

  platform::MaterialRef skidmarksMaterial;
  int markIndex = 0;
  std::vector<MarkSection> skidmarks;
  platform::MeshRef marksMesh;
  platform::MeshRenderer* mr = nullptr;
  platform::MeshFilter* mf = nullptr;
  std::vector<glm::vec3> vertices;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec4> tangents;
  std::vector<Color32> colors;
  std::vector<glm::vec2> uvs;
  std::vector<int> triangles;
  bool updated = false;
  bool haveSetBounds = false;

  void OnCreate() override;
  void LateUpdate() override;

  // Adds a section at `pos` (world) continuing `lastIndex` (-1: a new mark). `intensity` is taken
  // as at most 1; below 0 nothing is added and -1 returned. Returns the index to pass as
  // `lastIndex` next time.
  int AddSkidMark(glm::vec3 pos, glm::vec3 normal, float intensity, int lastIndex);
  // Empties the mesh and its arrays; the ring and markIndex are kept.
  void ClearSkidmarks();

  // The mesh's fixed bounds: a cube of this size about the origin, so marks are never culled.
  static constexpr float kBoundsSize = 10000.0f;

 private:
  void UpdateSkidmarksMesh();
  void AllocateArrays();
};
