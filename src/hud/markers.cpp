/*
 * Builds and drives the marks that show racers and route: name tags, flat arrows for the minimap,
 * and the arrow that points to the current path node. The Make and Create functions assemble the
 * objects; the components then follow the race in Update, reading ranks and finish state from
 * Statistics and RaceManager. A name tag needs SetTarget before Initialize, which otherwise does
 * nothing. The route arrow's object must exist when WaypointArrow starts, because Start finds it
 * by name unless the field is already set.
 */
#include "hud/markers.h"

#include <cmath>

#include "platform/layers.h"
#include "platform/maths.h"
#include "platform/mesh.h"
#include "platform/render_shapes.h"
#include "platform/time.h"
#include "race/level_manager.h"
#include "race/race_manager.h"
#include "track/statistics.h"

using namespace platform;

namespace hud {

namespace {

bool Racing() {
  RaceManager* rm = RaceManager::instance();
  return rm && rm->_raceState == RaceState::Racing;
}

float Heading(const Transform& t) { return Maths::ToEuler(t.Rotation()).y; }

void SetLayerTree(GameObject& g, int layer) {
  g.VisitTree(true, [layer](GameObject& o) {
    o.layer = layer;
    return true;
  });
}

void AddMesh(GameObject& g, const MeshRef& mesh, const glm::vec4& color) {
  g.AddComponent<MeshFilter>()->mesh = mesh;
  auto* r = g.AddComponent<MeshRenderer>();
  auto m = Material::Create("MarkerLook", "Unlit/Color");
  m->color = color;
  r->SetMaterial(m);
  r->castShadows = ShadowCasting::Off;
  r->receiveShadows = false;
}

// A flat arrow along +z, one unit long, in the x/z plane, seen from above and below alike.
MeshRef FlatArrowMesh() {
  auto m = std::make_shared<Mesh>();
  MeshBuilder b(*m);
  const glm::vec3 tip{0.0f, 0.0f, 0.5f}, left{-0.5f, 0.0f, 0.0f}, right{0.5f, 0.0f, 0.0f};
  const glm::vec3 s0{-0.2f, 0.0f, 0.0f}, s1{0.2f, 0.0f, 0.0f}, s2{0.2f, 0.0f, -0.5f}, s3{-0.2f, 0.0f, -0.5f};
  // The second pass adds the same shapes with their corners in reverse order, so one face points
  // each way and back-face culling does not hide the arrow.
  for (int side = 0; side < 2; ++side) {
    if (side == 0) {
      b.Triangle(left, tip, right);
      b.Quad(s3, s0, s1, s2);
    } else {
      b.Triangle(right, tip, left);
      b.Quad(s2, s1, s0, s3);
    }
  }
  return m;
}

}  // namespace

// A missing race manager or player record counts as still racing; callers pair this with Racing(),
// which is false without a manager.
bool PlayerStillRacing() {
  RaceManager* rm = RaceManager::instance();
  Statistics* p = rm ? rm->PlayerStatistics() : nullptr;
  return !p || (!p->finishedRace && !p->knockedOut);
}

// ------------------------------------------------------------------ RacerName

void RacerName::SetTarget(Transform* t) {
  // The other methods test targetObject_ before they follow target, so the two must change
  // together.
  target = t;
  targetObject_ = t ? t->gameObject() : nullptr;
}

void RacerName::Initialize() {
  if (!target || !targetObject_) return;
  transform().SetPosition(target->LocalPosition() + positionOffset);
  glm::vec3 e = Maths::ToEuler(transform().Rotation());
  e.y = Heading(*target);
  transform().SetRotation(Maths::Euler(e));
  // From here on the tag moves as the target's child, which is why Update never places it.
  transform().SetParent(target);
  target_stats = target->gameObject()->GetComponent<Statistics>();
  player = FindWithTag("Player");
}

float RacerName::GetDistanceFromPlayer() const {
  GameObject* p = player.Get();
  return p ? glm::distance(transform().Position(), p->transform().Position()) : 0.0f;
}

// True when the target lies behind the player: in the player's own space a racer 5 units back has
// z = -5. Exactly level counts as not behind.
bool RacerName::IsPlayerAhead() const {
  GameObject* p = player.Get();
  if (!p || !targetObject_) return false;
  return p->transform().InverseTransformPoint(target->Position()).z < 0.0f;
}

void RacerName::Display() {
  Statistics* s = target_stats.Get();
  if (!s) return;
  if (TextMesh* t = racerPosition.Get()) t->text = std::to_string(s->rank);
  if (TextMesh* t = racerName.Get()) t->text = s->racerDetails.racerName;
  if (TextMesh* t = racerDistance.Get()) t->text = DistanceText(GetDistanceFromPlayer());
}

void RacerName::Update() {
  // Initialize may have run before there was a player, so the search repeats until one is found.
  if (!player) player = FindWithTag("Player");
  if (!targetObject_ || !player) return;
  Statistics* s = target_stats.Get();
  Statistics* ps = player->GetComponent<Statistics>();
  TagInput in;
  in.mode = displayMode;
  in.distance = GetDistanceFromPlayer();
  in.visibleDistance = visibleDistance;
  in.targetBehindPlayer = IsPlayerAhead();
  in.targetRank = s ? s->rank : 0;
  in.playerRank = ps ? ps->rank : 0;
  in.racing = Racing();
  in.playerDone = !PlayerStillRacing();
  const bool visible = TagVisible(in);
  if (visible) Display();
  // The children are switched and the tag's own object is left alone, since this Update has to
  // keep running to show them again.
  for (int i = 0; i < transform().ChildCount(); ++i) {
    GameObject* c = transform().GetChild(i)->gameObject();
    if (c->ActiveSelf() != visible) c->SetActive(visible);
  }
}

// ------------------------------------------------------------------ RacerPointer

void RacerPointer::SetTarget(Transform* t) {
  target = t;
  targetObject_ = t ? t->gameObject() : nullptr;
  // Before Start this is skipped, as Start works the height out itself. The height is fixed at
  // that moment: a target at y 2 with height 30 keeps its mark at y 32, even through a jump.
  if (started_ && t) wantedHeight = t->Position().y + height;
}

void RacerPointer::Start() {
  started_ = true;
  if (targetObject_) wantedHeight = target->Position().y + height;
  // Big enough to read on the minimap: a few per cent of the map's half height.
  if (Levelmanager* lm = Levelmanager::mee())
    if (Camera* mini = lm->MiniCamera.Get()) {
      // A half height of 200 gives a scale of 9; one of 50 would give 2.25 and is raised to 4.
      const float s = std::max(4.0f, mini->orthographicSize * 0.045f);
      transform().SetLocalScale(glm::vec3(s));
    }
  Update();
}

void RacerPointer::Update() {
  if (!targetObject_) return;
  const glm::vec3 p = target->Position();
  // The heading only: a racer tipping over or climbing does not tilt its mark.
  transform().SetPositionAndRotation({p.x, wantedHeight, p.z}, Maths::Euler(0.0f, Heading(*target), 0.0f));
}

// ------------------------------------------------------------------ WaypointArrow

void WaypointArrow::Start() {
  _stats = gameObject()->GetComponent<Statistics>();
  ForEachObject(true, [&](GameObject& g) {
    if (!waypointArrow && g.name == "WaypointArrow") waypointArrow = &g;
  });
}

void WaypointArrow::Update() {
  GameObject* arrow = waypointArrow.Get();
  Statistics* s = _stats.Get();
  if (!arrow || !s || s->path.empty()) return;
  RaceManager* rm = RaceManager::instance();
  const bool on = show && rm && rm->raceStarted && !rm->raceCompleted && Racing() && PlayerStillRacing();
  if (!on) {
    if (arrow->ActiveSelf()) arrow->SetActive(false);
    return;
  }
  if (!arrow->ActiveSelf()) arrow->SetActive(true);
  // Wraps past the end, so on a path of 12 nodes number 12 means node 0; a negative number also
  // reads as 0. An empty path has already returned, so the modulo is never by zero.
  const size_t k = static_cast<size_t>(std::max(0, s->currentNodeNumber)) % s->path.size();
  Transform* node = s->path[k];
  if (!node) return;
  Transform& at = arrow->transform();
  glm::vec3 to = node->Position() - at.Position();
  to.y = 0.0f;
  if (glm::length(to) < 1e-3f) return;  // on the node itself: no direction, keep the last one
  // Turns by a fraction of the angle still left, so the arrow eases in: 0.02 s at a rotateSpeed of
  // 5 covers a tenth of it.
  const glm::quat blended = Maths::Slerp(at.Rotation(), Maths::LookRotation(to), Time::DeltaTime() * rotateSpeed);
  at.SetRotation(Maths::Euler(0.0f, Maths::ToEuler(blended).y, 0.0f));
}

// ------------------------------------------------------------------ looks

TemplateRef MakeRacerNameTemplate() {
  return MakeTemplate("RacerName", [](GameObject& root) {
    auto* tag = root.AddComponent<RacerName>();
    auto text = [&](const char* name, float y, float size, const glm::vec4& color) {
      GameObject* g = CreateObject(name, &root.transform());
      g->transform().SetLocalPosition({0.0f, y, 0.0f});
      auto* t = g->AddComponent<TextMesh>();
      t->characterSize = size;
      t->color = color;
      t->anchor = TextAnchor::MiddleCenter;
      t->alignment = TextAlignment::Center;
      t->castShadows = ShadowCasting::Off;
      // Starts hidden; RacerName::Update switches it on once TagVisible agrees.
      g->SetActive(false);
      return Handle<TextMesh>(t);
    };
    tag->racerPosition = text("Position", 0.62f, 0.34f, {1.0f, 0.84f, 0.2f, 1.0f});
    tag->racerName = text("Name", 0.3f, 0.24f, {1.0f, 1.0f, 1.0f, 1.0f});
    tag->racerDistance = text("Distance", 0.04f, 0.18f, {0.75f, 0.9f, 1.0f, 1.0f});
  });
}

TemplateRef MakePointerTemplate(bool player) {
  return MakeTemplate(player ? "PlayerPointer" : "OpponentPointer", [player](GameObject& root) {
    root.AddComponent<RacerPointer>();
    static const MeshRef mesh = FlatArrowMesh();
    // The player's mark is bigger and drawn above the others.
    GameObject* look = CreateObject("Look", &root.transform());
    look->transform().SetLocalPosition({0.0f, player ? 1.0f : 0.0f, 0.0f});
    // Relative to the root, which RacerPointer::Start scales to the map: at a root scale of 9 the
    // player's arrow is 12.6 units long and the others 9.
    look->transform().SetLocalScale(glm::vec3(player ? 1.4f : 1.0f));
    AddMesh(*look, mesh, player ? glm::vec4(0.2f, 1.0f, 0.3f, 1.0f) : glm::vec4(1.0f, 0.25f, 0.2f, 1.0f));
    // Has to come after Look is created, since the mesh sits on that child and it must be on the
    // minimap layer too.
    SetLayerTree(root, Layers::kMinimap);
  });
}

GameObject* CreateWaypointArrowObject() {
  GameObject* arrow = CreateObject("WaypointArrow");
  // The tilt and size sit on a child because WaypointArrow::Update rewrites the root's rotation as
  // a heading only, which would wipe the tilt out.
  GameObject* look = CreateObject("Look", &arrow->transform());
  // Raised at the front so that the chase camera, about level with it, sees its face.
  look->transform().SetLocalRotation(Maths::Euler(-50.0f, 0.0f, 0.0f));
  look->transform().SetLocalScale({0.7f, 1.0f, 0.9f});
  static const MeshRef mesh = FlatArrowMesh();
  AddMesh(*look, mesh, {1.0f, 0.8f, 0.1f, 1.0f});
  arrow->SetActive(false);
  return arrow;
}

}  // namespace hud
