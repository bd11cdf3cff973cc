/*
 * Captures a vehicle's motion and driver inputs as one VehicleState and writes such a state back
 * to it. VehicleRefs::Find has to run first, because the capture and both setters reach the
 * vehicle only through the handles it stores. A part whose handle is empty is skipped, so cars and
 * bikes share the same path.
 */
#include "replay/vehicle_state.h"

#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

namespace replay {

void VehicleRefs::Find(platform::GameObject& vehicle) {
  rigidbody = vehicle.GetComponent<platform::Rigidbody>();
  carController = vehicle.GetComponent<Car_Controller>();
  motorbikeController = vehicle.GetComponent<Motorbike_Controller>();
  // Cleared first so that a second Find on a vehicle without a chassis doesn't keep the previous
  // one.
  motorbikeChassis = nullptr;
  if (Motorbike_Controller* bike = motorbikeController.Get(); bike && bike->chassis) motorbikeChassis = bike->chassis;
}

VehicleState VehicleRefs::Capture(const platform::Transform& racer) const {
  VehicleState s;
  s.Position = racer.Position();
  s.Rotation = racer.Rotation();
  if (platform::Rigidbody* rb = rigidbody.Get()) {
    s.Velocity = rb->velocity();
    s.AngularVelocity = rb->angularVelocity();
  }
  // The car is tried before the bike, here and in SetVehicleStateFromReplayFrame, so inputs return
  // to the controller they were read from. Keep the two orders alike.
  if (Car_Controller* car = carController.Get()) {
    s.Throttle = car->motorInput;
    s.Brake = car->brakeInput;
    s.Handbrake = car->handbrakeInput;
    s.Steer = car->steerInput;
  } else if (Motorbike_Controller* bike = motorbikeController.Get()) {
    s.Throttle = bike->motorInput;
    s.Brake = bike->brakeInput;
    s.Steer = bike->steerInput;
  }
  return s;
}

glm::quat VehicleRefs::ChassisRotation() const {
  platform::GameObject* c = motorbikeChassis.Get();
  // Without a chassis this gives the identity rotation (glm takes w first), so a caller can store
  // the result unchecked.
  return c ? c->transform().LocalRotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

void SetVehicleStateFromReplayFrame(const VehicleRefs& refs, platform::Transform& racer, const VehicleState& f,
                                    bool normalSpeed) {
  platform::Rigidbody* rb = refs.rigidbody.Get();
  if (rb) {
    if (normalSpeed) {
      rb->isKinematic = false;
      rb->MovePosition(f.Position);
      rb->MoveRotation(f.Rotation);
    } else {
      // Kinematic, so that forces don't push the body off the recorded pose while playback is
      // paused, reversed or fast.
      rb->isKinematic = true;
      racer.SetPositionAndRotation(f.Position, f.Rotation);
    }
    rb->SetVelocity(f.Velocity);
    rb->SetAngularVelocity(f.AngularVelocity);
  } else {
    racer.SetPositionAndRotation(f.Position, f.Rotation);
  }
  if (Car_Controller* car = refs.carController.Get()) {
    car->motorInput = f.Throttle;
    car->brakeInput = f.Brake;
    car->handbrakeInput = f.Handbrake;
    car->steerInput = f.Steer;
  } else if (Motorbike_Controller* bike = refs.motorbikeController.Get()) {
    bike->motorInput = f.Throttle;
    bike->brakeInput = f.Brake;
    bike->steerInput = f.Steer;
  }
}

void SetMotorbikeChassisRotation(const VehicleRefs& refs, const glm::quat& rot) {
  if (platform::GameObject* c = refs.motorbikeChassis.Get()) c->transform().SetLocalRotation(rot);
}

}  // namespace replay
