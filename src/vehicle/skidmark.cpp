/*
 * Turns a stream of ground contacts into a ribbon of quads that follows a sliding tyre.
 * AddSkidMark writes a section into the ring slot at markIndex and returns that slot, which the
 * caller hands back next time to continue the same mark. UpdateSkidmarksMesh then fills the slot's
 * quad in the CPU arrays and raises updated, and LateUpdate copies the arrays to the mesh, so
 * sections added by several wheels in one frame cost one upload.
 */
#include "vehicle/skidmark.h"

#include <cmath>

using namespace platform;

void Skidmark::OnCreate() {
  skidmarks.assign(MAX_MARKS, MarkSection{});
  mf = gameObject()->GetComponent<MeshFilter>();
  if (!mf) mf = gameObject()->AddComponent<MeshFilter>();
  mr = gameObject()->GetComponent<MeshRenderer>();
  if (!mr) mr = gameObject()->AddComponent<MeshRenderer>();
  marksMesh = std::make_shared<Mesh>();
  marksMesh->dynamic = true;
  mf->mesh = marksMesh;
  AllocateArrays();
  mr->castShadows = ShadowCasting::Off;
  mr->SetMaterial(skidmarksMaterial);
  mr->receiveShadows = false;
}

// Sizes the arrays for the full ring at once: 1024 slots give 4096 vertices and 6144 indices.
// Unused slots have all their indices at 0, so their triangles have no area and draw nothing.
void Skidmark::AllocateArrays() {
  vertices.assign(MAX_MARKS * 4, glm::vec3(0.0f));
  normals.assign(MAX_MARKS * 4, glm::vec3(0.0f));
  tangents.assign(MAX_MARKS * 4, glm::vec4(0.0f));
  colors.assign(MAX_MARKS * 4, Color32{});
  uvs.assign(MAX_MARKS * 4, glm::vec2(0.0f));
  triangles.assign(MAX_MARKS * 6, 0);
}

int Skidmark::AddSkidMark(glm::vec3 pos, glm::vec3 normal, float intensity, int lastIndex) {
  if (intensity > 1.0f) intensity = 1.0f;
  if (intensity < 0.0f) return -1;
  if (skidmarks.size() != static_cast<size_t>(MAX_MARKS)) skidmarks.assign(MAX_MARKS, MarkSection{});
  // An index from outside the ring can only start a new mark.
  if (lastIndex < -1 || lastIndex >= MAX_MARKS) lastIndex = -1;
  // A step shorter than MIN_DISTANCE adds no section and returns the same index, so the distance
  // keeps growing from that section until it reaches 1 m.
  if (lastIndex > 0) {
    const glm::vec3 d = pos - skidmarks[lastIndex].Pos;
    if (glm::dot(d, d) < MIN_SQR_DISTANCE) return lastIndex;
  }
  MarkSection& cur = skidmarks[markIndex];
  cur.Pos = pos + normal * GROUND_OFFSET;
  cur.Normal = normal;
  // The cast truncates: an intensity of 0.5 gives 127.5, stored as 127.
  cur.Intensity = static_cast<std::uint8_t>(intensity * 255.0f);
  cur.LastIndex = lastIndex;
  if (lastIndex != -1) {
    MarkSection& last = skidmarks[lastIndex];
    const glm::vec3 d = cur.Pos - last.Pos;
    // The cross product of travel and surface normal points sideways across the mark; each edge
    // lies half of MARK_WIDTH, 0.175 m, from the centre.
    glm::vec3 x = glm::cross(d, normal);
    const float len = glm::length(x);
    // A section on top of the last one (or a step along the normal) has no direction of its own:
    // it keeps the last one's, so no vertex ever becomes NaN.
    if (len > 1e-6f) {
      x /= len;
    } else {
      x = glm::vec3(last.Tangent);
      if (glm::dot(x, x) < 1e-12f) x = glm::vec3(1, 0, 0);
    }
    cur.Posl = cur.Pos + x * MARK_WIDTH * 0.5f;
    cur.Posr = cur.Pos - x * MARK_WIDTH * 0.5f;
    cur.Tangent = glm::vec4(x, 1.0f);
    // The first section of a mark had no direction when it was added, so it takes its edges from
    // the second. This must happen before UpdateSkidmarksMesh copies them into the quad.
    if (last.LastIndex == -1) {
      last.Tangent = cur.Tangent;
      last.Posl = last.Pos + x * MARK_WIDTH * 0.5f;
      last.Posr = last.Pos - x * MARK_WIDTH * 0.5f;
    }
  }
  UpdateSkidmarksMesh();
  const int written = markIndex;
  markIndex = (markIndex + 1) % MAX_MARKS;
  return written;
}

// Must run before markIndex advances, since it reads the section just written. The quad copies the
// previous section's values, so it keeps its shape when the ring later overwrites that section.
void Skidmark::UpdateSkidmarksMesh() {
  const MarkSection& cur = skidmarks[markIndex];
  // A mark's first section has nothing to join to, so a quad appears only from the second one on.
  if (cur.LastIndex == -1) return;
  if (vertices.size() != static_cast<size_t>(MAX_MARKS * 4)) AllocateArrays();
  const MarkSection& last = skidmarks[cur.LastIndex];
  const int i = markIndex;
  vertices[4 * i + 0] = last.Posl;
  vertices[4 * i + 1] = last.Posr;
  vertices[4 * i + 2] = cur.Posl;
  vertices[4 * i + 3] = cur.Posr;
  normals[4 * i + 0] = last.Normal;
  normals[4 * i + 1] = last.Normal;
  normals[4 * i + 2] = cur.Normal;
  normals[4 * i + 3] = cur.Normal;
  tangents[4 * i + 0] = last.Tangent;
  tangents[4 * i + 1] = last.Tangent;
  tangents[4 * i + 2] = cur.Tangent;
  tangents[4 * i + 3] = cur.Tangent;
  colors[4 * i + 0] = Color32{0, 0, 0, last.Intensity};
  colors[4 * i + 1] = Color32{0, 0, 0, last.Intensity};
  colors[4 * i + 2] = Color32{0, 0, 0, cur.Intensity};
  colors[4 * i + 3] = Color32{0, 0, 0, cur.Intensity};
  uvs[4 * i + 0] = {0, 0};
  uvs[4 * i + 1] = {1, 0};
  uvs[4 * i + 2] = {0, 1};
  uvs[4 * i + 3] = {1, 1};
  // Two triangles share the edge between corners 1 and 2; slot 2, for example, gets indices 8, 10,
  // 9 and 10, 11, 9.
  triangles[6 * i + 0] = 4 * i;
  triangles[6 * i + 1] = 4 * i + 2;
  triangles[6 * i + 2] = 4 * i + 1;
  triangles[6 * i + 3] = 4 * i + 2;
  triangles[6 * i + 4] = 4 * i + 3;
  triangles[6 * i + 5] = 4 * i + 1;
  updated = true;
}

void Skidmark::LateUpdate() {
  if (!updated || !marksMesh) return;
  updated = false;
  Mesh& m = *marksMesh;
  // The platform mesh carries no tangents; the renderer derives what it needs from the normals.
  m.vertices = vertices;
  m.normals = normals;
  m.triangles.assign(triangles.begin(), triangles.end());
  m.colors.resize(colors.size());
  for (size_t k = 0; k < colors.size(); ++k)
    m.colors[k] = glm::vec4(colors[k].r, colors[k].g, colors[k].b, colors[k].a) / 255.0f;
  m.uv = uvs;
  if (!haveSetBounds) haveSetBounds = true;
  m.MarkChanged();
  if (mf) mf->mesh = marksMesh;
}

void Skidmark::ClearSkidmarks() {
  if (marksMesh) marksMesh->Clear();
  AllocateArrays();
  updated = false;
}
