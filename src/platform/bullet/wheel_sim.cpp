// The wheel model: a suspension ray, a spinning wheel with inertia and friction-curve tyre forces,
// run from Bullet's pre-tick callback. Forces are applied as impulses before integration, so the
// order is fixed and the body's velocity after the step is the physical one.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/bullet/convert.h"
#include "platform/bullet/physics_world.h"
#include "platform/maths.h"

namespace platform {

namespace {
float SignOrZero(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

glm::vec3 InPlane(const glm::vec3& v, const glm::vec3& n, const glm::vec3& fallback) {
  const glm::vec3 p = v - n * glm::dot(v, n);
  const float l = glm::length(p);
  return l > 1e-5f ? p / l : fallback;
}
}  // namespace

void PhysicsWorld::SimulateWheels(float dt) {
  // The rays below all see the boxes as they are now: copy them once for the walk.
  const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  rayBoxesValid_ = objects.size() <= 64;
  if (rayBoxesValid_) {
    rayBoxes_.clear();
    for (int i = 0; i < objects.size(); ++i) {
      auto* proxy = static_cast<btDbvtProxy*>(objects[i]->getBroadphaseHandle());
      if (proxy && proxy->leaf) rayBoxes_.push_back({proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs(), objects[i], proxy});
    }
  }
  for (BodyRec* body : bodyOrder_) {
    if (body->wheels.empty() || body->rb->isKinematic || !body->bt->isActive()) continue;
    btRigidBody& b = *body->bt;
    // The pose every wheel of the body starts from: their impulses change velocities only.
    BodyPose pose;
    pose.rotation = ToGlm(b.getOrientation());
    pose.com = ToGlm(b.getCenterOfMassPosition());
    pose.origin = pose.com - pose.rotation * body->com;
    bool anyGrounded = false, allHeld = true;
    glm::vec3 normal(0.0f);
    for (auto& wr : body->wheels) {
      WheelCollider& w = *wr.w;
      if (!w.IsActiveAndEnabled()) continue;
      SimulateWheel(*body, wr, pose, dt);
      if (w.grounded_) {
        anyGrounded = true;
        allHeld = allHeld && w.sim().holding;
        normal += w.hit_.normal;
      } else if (w.motorTorque != 0.0f) {
        allHeld = false;
      }
    }
    // Standing still with no throttle: a velocity target pins the body in the ground plane, so
    // it neither creeps down slopes nor jitters under four wheels' friction fighting each other.
    if (anyGrounded && allHeld) {
      const btVector3 n = ToBt(glm::normalize(normal));
      const btVector3 v = b.getLinearVelocity(), w = b.getAngularVelocity();
      b.setLinearVelocity(n * v.dot(n));
      b.setAngularVelocity(w - n * w.dot(n));
      // Held against gravity along the slope too.
      const btVector3 g = b.getGravity();
      b.applyCentralImpulse(-(g - n * g.dot(n)) * dt / b.getInvMass());
    }
  }
  rayBoxesValid_ = false;
}

// Mass shares that keep the total and put the centre of mass where it is: the lever rule for two
// wheels, the least-squares split over the ground plane for more.
void PhysicsWorld::ComputeSprungMasses(BodyRec& body) {
  const float M = std::max(body.rb->mass, 1e-4f);
  const size_t n = body.wheels.size();
  // Reused buffers: this runs for every body each step.
  std::vector<glm::vec2>& p = sprungPos_;
  std::vector<float>& m = sprungMass_;
  p.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const glm::vec3 c = body.wheels[i].relPos + body.wheels[i].relRot * body.wheels[i].w->center - body.com;
    p[i] = {c.x, c.z};
  }
  // The shares depend on these numbers alone: the same to the bit, the same shares.
  std::vector<float>& key = body.sprungKey;
  if (key.size() == 2 * n + 1 && std::bit_cast<std::uint32_t>(key[0]) == std::bit_cast<std::uint32_t>(M) &&
      std::memcmp(key.data() + 1, p.data(), n * sizeof(glm::vec2)) == 0)
    return;
  key.resize(2 * n + 1);
  key[0] = M;
  std::memcpy(key.data() + 1, p.data(), n * sizeof(glm::vec2));
  m.assign(n, M / static_cast<float>(n));
  if (n == 2) {
    const glm::vec2 d = p[1] - p[0];
    const float len2 = glm::dot(d, d);
    if (len2 > 1e-8f) {
      const float t = Maths::Clamp01(glm::dot(-p[0], d) / len2);
      m[0] = M * (1.0f - t);
      m[1] = M * t;
    }
  } else if (n >= 3) {
    // m = Aᵀ λ with (A Aᵀ) λ = (M, 0, 0), rows of A: 1, x, z.
    glm::mat3 AAt(0.0f);
    for (const auto& q : p) {
      const glm::vec3 a(1.0f, q.x, q.y);
      AAt += glm::outerProduct(a, a);
    }
    if (std::fabs(glm::determinant(AAt)) > 1e-8f) {
      const glm::vec3 lambda = glm::inverse(AAt) * glm::vec3(M, 0.0f, 0.0f);
      float sum = 0.0f;
      for (size_t i = 0; i < n; ++i) {
        m[i] = std::max(0.0f, glm::dot(lambda, glm::vec3(1.0f, p[i].x, p[i].y)));
        sum += m[i];
      }
      if (sum > 0.0f)
        for (auto& v : m) v *= M / sum;
      else
        std::fill(m.begin(), m.end(), M / static_cast<float>(n));
    }
  }
  for (size_t i = 0; i < n; ++i) body.wheels[i].w->WorldSetSprungMass(m[i]);
}

void PhysicsWorld::SimulateWheel(BodyRec& body, BodyRec::WheelRec& wr, const BodyPose& pose, float dt) {
  WheelCollider& w = *wr.w;
  WheelCollider::SimState& sim = w.sim();
  btRigidBody& b = *body.bt;
  const glm::quat& q = pose.rotation;
  const glm::vec3& com = pose.com;
  const glm::quat wheelRot = q * wr.relRot;
  const glm::vec3 up = wheelRot * glm::vec3(0, 1, 0);
  const glm::vec3 C = pose.origin + q * (wr.relPos + wr.relRot * w.center);
  const float r = std::max(w.radius, 0.01f);
  const float D = std::max(w.suspensionDistance, 0.0f);
  const float ms = std::max(w.sprungMass(), 1e-3f);
  const float I = std::max(0.5f * std::max(w.mass, 1e-3f) * r * r, 1e-5f);
  const float eRest = (1.0f - Maths::Clamp01(w.suspensionSpring.targetPosition)) * D;
  // The steering rotation is kept while the angle stays the same to the bit.
  if (!sim.steerKnown || std::bit_cast<std::uint32_t>(sim.steerDegrees) != std::bit_cast<std::uint32_t>(w.steerAngle)) {
    sim.steer = Maths::AngleAxis(w.steerAngle, {0, 1, 0});
    sim.steerDegrees = w.steerAngle;
    sim.steerKnown = true;
  }
  const glm::quat steered = wheelRot * sim.steer;
  const glm::vec3 fwd = steered * glm::vec3(0, 0, 1);
  const glm::vec3 right = steered * glm::vec3(1, 0, 0);
  const float brake = std::max(w.brakeTorque, 0.0f);
  float omega = w.angularVelocity();

  // Spin after this step's drive torques plus `groundTorque`: the brake opposes the spin and
  // stops it rather than reversing it; damping is implicit.
  auto spin = [&](float om, float groundTorque) {
    om += dt / I * (w.motorTorque + groundTorque);
    const float db = dt / I * brake;
    om = std::fabs(om) <= db ? 0.0f : om - std::copysign(db, om);
    return om / (1.0f + std::max(w.wheelDampingRate, 0.0f) * dt / I);
  };

  RayFilter filter;
  filter.exclude = &b;
  filter.asLayer = body.layer;
  filter.asIgnoreCollisionBody = body.layer == Layers::kIgnoreCollision;
  const glm::vec3 from = C + up * r;
  const glm::vec3 to = from - up * (D + 2.0f * r);
  RaycastHit ray;
  const bool hitGround = RayClosestRaw(from, to, filter, ray);
  float extension = D;
  if (!hitGround) {
    omega = spin(omega, 0.0f);
    sim.wasGrounded = false;
    sim.previousCompression = 0.0f;
    sim.slowSeconds = 0.0f;
  } else {
    extension = Maths::Clamp(ray.distance - 2.0f * r, 0.0f, D);
    const glm::vec3 P = C - up * (eRest + r) + up * w.forceAppPointDistance;
    glm::vec3 vc = ToGlm(b.getVelocityInLocalPoint(ToBt(ray.point - com)));
    btRigidBody* ground = nullptr;
    if (ray.rigidbody && ray.rigidbody->world_ == this) {
      ground = bodies_[ray.rigidbody]->bt.get();
      vc -= ToGlm(ground->getVelocityInLocalPoint(ToBt(ray.point) - ground->getCenterOfMassPosition()));
    }

    // Compression speed from the point velocity along the suspension: the change of compression
    // over the last step lags a step, which at 50 Hz turned the damper into a pump. The damper
    // may at most halt the compression within the step for the mass the wheel point moves
    // (body mass and inertia at that point), so a light chassis cannot be over-damped into
    // oscillation.
    const float x = eRest - extension;
    const float xdot = sim.wasGrounded ? -glm::dot(vc, up) : 0.0f;
    sim.previousCompression = x;
    sim.wasGrounded = true;
    const float denom = b.computeImpulseDenominator(ToBt(P), ToBt(up));
    const float pointMass = denom > 0.0f ? 1.0f / denom : ms;
    const float damper = std::min(w.suspensionSpring.damper, 0.5f * pointMass / dt);
    const float gUp = body.rb->useGravity ? -glm::dot(gravity_, up) : 0.0f;
    const float F = std::max(0.0f, ms * gUp + w.suspensionSpring.spring * x + damper * xdot);
    const glm::vec3 n = ray.normal;
    const float N = F * std::max(0.0f, glm::dot(n, up));

    const glm::vec3 f = InPlane(fwd, n, fwd);
    const glm::vec3 s = InPlane(right, n, right);
    const float vx = glm::dot(vc, f), vy = glm::dot(vc, s);

    // Slip against the surface speed the drive torques alone would leave this step.
    const float vwDrive = spin(omega, 0.0f) * r;
    const bool driven = w.motorTorque != 0.0f || brake > 0.0f;
    const float den = driven ? std::max(std::fabs(vx), std::fabs(vwDrive)) + 0.1f
                             : std::max({4.0f, std::fabs(vx), std::fabs(vwDrive)});
    const float sf = (vx - vwDrive) / den;
    const float ss = std::atan(vy / (std::fabs(vx) + 1.0f));

    float Fx = -SignOrZero(sf) * w.forwardFriction.Evaluate(sf) * N;
    float Fy = -SignOrZero(ss) * w.sidewaysFriction.Evaluate(ss) * N;
    const float peak = std::max(w.forwardFriction.extremumValue * w.forwardFriction.stiffness,
                                w.sidewaysFriction.extremumValue * w.sidewaysFriction.stiffness) * N;
    const float mag = std::sqrt(Fx * Fx + Fy * Fy);
    if (mag > peak && mag > 0.0f) {
      Fx *= peak / mag;
      Fy *= peak / mag;
    }
    // No force may reverse its slip within the step.
    // The mass the contact point moves along f and s: with four wheels on a light chassis the
    // sprung mass alone would let them overshoot together.
    const float df = b.computeImpulseDenominator(ToBt(P), ToBt(f));
    const float ds = b.computeImpulseDenominator(ToBt(P), ToBt(s));
    const float mf = std::min(ms, df > 0.0f ? 0.5f / df : ms);
    const float msd = std::min(ms, ds > 0.0f ? 0.5f / ds : ms);
    const float limX = std::fabs(vx - vwDrive) / (dt * (r * r / I + 1.0f / mf));
    const float limY = std::fabs(vy) * msd / dt;
    Fx = Maths::Clamp(Fx, -limX, limX);
    Fy = Maths::Clamp(Fy, -limY, limY);

    sim.slowSeconds = std::fabs(vx) < 0.2f ? sim.slowSeconds + dt : 0.0f;
    sim.holding = std::fabs(vx) < 0.2f && w.motorTorque == 0.0f && (brake > 0.0f || sim.slowSeconds >= 1.0f);
    if (sim.holding) {
      // Held by the body's velocity target (SimulateWheels) instead of friction.
      Fx = Fy = 0.0f;
      omega = 0.0f;
    } else {
      omega = spin(omega, -Fx * r);
    }

    const glm::vec3 J = (n * N + f * Fx + s * Fy) * dt;
    if (std::isfinite(J.x) && std::isfinite(J.y) && std::isfinite(J.z)) {
      b.applyImpulse(ToBt(J), ToBt(P - com));
      if (ground && !ground->isStaticOrKinematicObject()) {
        ground->activate(true);
        ground->applyImpulse(ToBt(-J), ToBt(P) - ground->getCenterOfMassPosition());
      }
    }
    // What the game reads until the next step.
    WheelHit& hit = w.hit_;
    hit.collider = ray.collider;
    hit.point = ray.point;
    hit.normal = n;
    hit.forwardDir = f;
    hit.sidewaysDir = s;
    hit.force = N;
    hit.forwardSlip = sf;
    hit.sidewaysSlip = ss;
  }
  if (!std::isfinite(omega)) omega = 0.0f;
  w.grounded_ = hitGround;
  w.omega_ = omega;
  w.extension_ = extension;
  sim.hasPose = true;
  sim.spinAngle = std::fmod(sim.spinAngle + omega * dt * Maths::kRad2Deg, 360.0f);
}

}  // namespace platform
