#pragma once
// One recorded fixed step of one vehicle, shared by the replay and the time-trial ghost, and the
// list that holds a race's worth of them.
//
// Frame i is the i-th fixed step (20 ms) since recording began. A VehicleState is 68 bytes and a
// chassis rotation 16, so a bike costs 84 bytes per step, 4.2 kB per second: twelve bikes over ten
// minutes keep about 30 MB. FrameList stores frames in fixed blocks, so a long recording never
// holds the doubled capacity a growing vector would, and appending never copies old frames.
#include <cstddef>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/physics.h"

class Car_Controller;
class Motorbike_Controller;

namespace replay {

struct VehicleState {
  glm::vec3 Position{0.0f};
  glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 Velocity{0.0f};
  glm::vec3 AngularVelocity{0.0f};
  float Throttle = 0.0f, Brake = 0.0f, Handbrake = 0.0f, Steer = 0.0f;
};

struct MotorbikeChassisState {
  glm::quat chassisRot{1.0f, 0.0f, 0.0f, 0.0f};  // relative to the chassis' parent
};

template <typename T>
class FrameList {
 public:
  static constexpr std::size_t kBlock = 1024;  // frames per block: 20.48 s of one racer

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int count() const { return static_cast<int>(size_); }
  void push_back(const T& v) {
    if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<T[]>(kBlock));
    blocks_[size_ / kBlock][size_ % kBlock] = v;
    ++size_;
  }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  void clear() { blocks_.clear(); size_ = 0; }
  // Bytes held, blocks included.
  std::size_t bytes() const { return blocks_.size() * kBlock * sizeof(T) + blocks_.capacity() * sizeof(void*); }

  // Copies share nothing: a ghost keeps its lap when the recorder clears its own list.
  FrameList() = default;
  FrameList(const FrameList& o) { *this = o; }
  FrameList& operator=(const FrameList& o) {
    if (this == &o) return *this;
    clear();
    for (std::size_t i = 0; i < o.size_; ++i) push_back(o[i]);
    return *this;
  }
  FrameList(FrameList&&) noexcept = default;
  FrameList& operator=(FrameList&&) noexcept = default;

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// What the replay and the ghost read and write on one vehicle.
struct VehicleRefs {
  platform::Handle<platform::Rigidbody> rigidbody;
  platform::Handle<Car_Controller> carController;
  platform::Handle<Motorbike_Controller> motorbikeController;
  platform::Handle<platform::GameObject> motorbikeChassis;

  void Find(platform::GameObject& vehicle);
  bool HasVehicle() const { return carController || motorbikeController; }
  // The vehicle's state now (Handbrake 0 on a bike).
  VehicleState Capture(const platform::Transform& racer) const;
  glm::quat ChassisRotation() const;
};

// Applies one frame: at normal speed the body travels there physically (kinematic move over the
// step, body dynamic); at any other speed the racer is teleported and the body kept kinematic.
// The recorded inputs are written to the controller in both cases.
void SetVehicleStateFromReplayFrame(const VehicleRefs& refs, platform::Transform& racer, const VehicleState& f,
                                    bool normalSpeed);
void SetMotorbikeChassisRotation(const VehicleRefs& refs, const glm::quat& rot);

}  // namespace replay
