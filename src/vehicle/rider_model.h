#pragma once
// The rider of every bike: a humanoid skeleton under the bike's Rider object, a low-poly suit,
// helmet, gloves and boots skinned to it, the key poses behind the rider's animation triggers,
// and the IK rig that keeps hands on the grips, feet on the pegs and the head on the road ahead.
//
// Triggers and what they show ("Idle" is the entry state until a driver or the HUD names an
// animation: the bike standing on the grid, the left foot down as in "OneLegControlAnim"):
//   "driveloopanim"      tucked in behind the screen, a slight bob
//   "leanleftAnim"       hanging off to the left, knee out; "leanrightAnim" the mirror
//   "OneLegControlAnim"  sitting up at a standstill, left foot down on the road
//   "startfromzeroAnim"  leaning into the pull-away, the left foot coming back up to its peg
//   "BackWardAnim"       paddling backwards with both feet, looking over the shoulder
//   "actA"               right fist pumped in the air
//   "actB"               standing on the pegs, both arms up
//   "actC"               waving with the left hand
#include <memory>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/render_shapes.h"

namespace vehicle {

// The rider's states and transitions, shared by every rider.
std::shared_ptr<const platform::AnimatorController> RiderAnimatorController();

// Names of the IK rig's objects (under the bike's Chassis and Handlebars).
inline constexpr const char* kLeftGripTarget = "LeftGripTarget";
inline constexpr const char* kRightGripTarget = "RightGripTarget";
inline constexpr const char* kLeftPegTarget = "LeftPegTarget";
inline constexpr const char* kRightPegTarget = "RightPegTarget";
inline constexpr const char* kLookTarget = "DriverLookTarget";

// Builds the skeleton, the skinned model, the animator's controller, the targets and the IKRacer
// for the `rider` object (a child of `chassis`; `handlebars` under the chassis turns with the
// steering). The rider's Animator is reused when it has one. `material` dresses the suit.
void DressRider(platform::GameObject& rider, platform::GameObject& chassis, platform::GameObject* handlebars,
                const platform::MaterialRef& material);

// A box of w x h stretched from `from` to `to` (overlapping its ends by h / 4), in the builder's
// frame; leaves the builder's transform reset.
void LimbBox(platform::MeshBuilder& b, const glm::vec3& from, const glm::vec3& to, float w, float h);

}  // namespace vehicle
