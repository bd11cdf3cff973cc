// Where the car differs from the motorbike: drift-race set-up, handbrake and service brake, the
// reverse limit, the steering range, anti-roll bars and brake lights.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/wheel_collider.h"
#include "vehicle/car_controller.h"
#include "vehicle/race_hooks.h"
#include "vehicle/wheels.h"

using namespace platform;

namespace {

// Runs a Car_Controller on wheel colliders and reads back torques, steering angle, pending body
// forces and brake lights. Spawn builds the car inactive, wires four wheels into it, activates it
// and runs one frame, so race hooks have to be set before it. The handling tests let the car
// settle for some frames, then write inputs and speeds into its fields and call a method such as
// Brake, Drive or StabilizerBars directly, with no frame in between to replace those values.
// Pending forces add up over calls, so a test clears them or compares two readings.
struct CarTest : ::testing::Test {
  Engine engine;
  HeadlessDriver driver{engine, 0.02};
  GameObject* root = nullptr;
  Car_Controller* car = nullptr;

  void SetUp() override {
    InstallPhysics(engine);
  }

  // Ground under the whole car, or (halfGround) only under its left side.
  void Ground(bool halfGround) {
    GameObject* g = CreateObject("Ground");
    // The box is 100 wide, so a centre at x = -50 puts its right edge at 0: the wheels at -0.8
    // have ground under them, those at 0.8 have none. Its top is at y = 0 either way.
    g->transform().SetPosition({halfGround ? -50.0f : 0.0f, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {100, 1, 100};
  }

  void Spawn(Car_Controller::Propulsion propulsion = Car_Controller::Propulsion::RWD) {
    root = CreateObject("Car");
    // Kept inactive until the wheels are wired, so that start-up finds the colliders and models in
    // place.
    root->SetActive(false);
    root->transform().SetPosition({0, 0.6f, 0});
    root->AddComponent<Rigidbody>()->mass = 1200.0f;
    root->AddComponent<BoxCollider>()->size = {1.6f, 0.6f, 3.6f};
    car = root->AddComponent<Car_Controller>();
    car->_propulsion = propulsion;
    car->_speedUnit = Car_Controller::SpeedUnit::KPH;
    auto wheel = [&](const char* name, float x, float z, GameObject*& model, WheelCollider*& collider) {
      GameObject* w = CreateObject(name, &root->transform());
      w->transform().SetLocalPosition({x, 0, z});
      collider = w->AddComponent<WheelCollider>();
      collider->radius = 0.35f;
      w->AddComponent<Wheels>();
      model = CreateObject(std::string(name) + "Model", &root->transform());
    };
    wheel("FL", -0.8f, 1.3f, car->FL_Wheel, car->FL_WheelCollider);
    wheel("FR", 0.8f, 1.3f, car->FR_Wheel, car->FR_WheelCollider);
    wheel("RL", -0.8f, -1.3f, car->RL_Wheel, car->RL_WheelCollider);
    wheel("RR", 0.8f, -1.3f, car->RR_Wheel, car->RR_WheelCollider);
    car->brakelightGroup = CreateObject("BrakeLights", &root->transform());
    root->SetActive(true);
    // Set before the frame runs. With a race manager present it is false again after that frame,
    // which the drift test checks.
    car->controllable = true;
    driver.RunFrames(1);
  }
};

}  // namespace

TEST_F(CarTest, DriftRaceMakesAFrontDriveCarRearDrivenOnceAndDropsTheAids) {
  Ground(false);
  vehicle::Hooks().hasRaceManager = [] { return true; };
  vehicle::Hooks().raceType = [] { return vehicle::RaceTypeCode::Drift; };
  LogCapture log;
  Spawn(Car_Controller::Propulsion::FWD);
  EXPECT_EQ(car->_propulsion, Car_Controller::Propulsion::RWD);
  EXPECT_EQ(log.Count("Setting propulsion to RWD for the drift race"), 1);
  EXPECT_EQ(car->steerHelper, 0.0f);
  EXPECT_EQ(car->traction, 0.0f);
  EXPECT_EQ(car->nitroCapacity, 1.0f);  // the car keeps a full tank
  EXPECT_FALSE(car->controllable);      // a race manager starts it
  Destroy(root);
  driver.RunFrames(1);

  log.Clear();
  // The hooks are still in place for this second car. It is rear driven already, so there is no
  // message, yet it loses the steering aid all the same.
  Spawn(Car_Controller::Propulsion::RWD);
  EXPECT_EQ(log.Count("Setting propulsion"), 0);
  EXPECT_EQ(car->steerHelper, 0.0f);
}

TEST_F(CarTest, AHandbrakeFromOneTenthReleasesTheServiceBrake) {
  Ground(false);
  Spawn();
  driver.RunFrames(20);
  car->velocityDir = {0, 0, 10};  // rolling forward: braking, not reversing
  car->brakeInput = 1.0f;
  car->handbrakeInput = 0.05f;
  car->Brake();
  // 0.05 of 6000 is 300, well below the 2000 this wheel gets from the service brake alone. The two
  // are neither added nor is the larger one picked: a handbrake above zero sets the rear torque.
  EXPECT_EQ(car->RL_WheelCollider->brakeTorque, 0.05f * 6000.0f);  // the handbrake replaces the rear service brake
  EXPECT_EQ(car->FL_WheelCollider->brakeTorque, 0.0f);
  car->handbrakeInput = 0.0f;
  car->Brake();
  EXPECT_EQ(car->RL_WheelCollider->brakeTorque, 2000.0f);
  EXPECT_EQ(car->RR_WheelCollider->motorTorque, 0.0f);

  // Pending force may already hold what the earlier Brake calls added, so the check is on the
  // difference this call makes.
  const glm::vec3 before = car->rigid->pending().force;
  car->handbrakeInput = 0.1f;
  car->Brake();
  EXPECT_EQ(car->RL_WheelCollider->brakeTorque, 600.0f);
  EXPECT_EQ(car->RR_WheelCollider->brakeTorque, 600.0f);
  EXPECT_EQ(car->FL_WheelCollider->brakeTorque, 0.0f);
  // No service brake force this time (only the coasting rule could add one, and the brake is held).
  EXPECT_NEAR(glm::length(car->rigid->pending().force - before), 0.0f, 1e-3f);
}

TEST_F(CarTest, BrakingAtStandstillReversesUpToSeventyFiveAndTheSteeringRangeNarrowsLess) {
  Ground(false);
  Spawn();
  driver.RunFrames(20);
  // At rest the brake input turns into reverse drive within these two frames, and the torque is
  // negative.
  car->brakeInput = 1.0f;
  driver.RunFrames(2);
  EXPECT_TRUE(car->reversing);
  EXPECT_EQ(car->speedLimit, 75.0f);
  EXPECT_EQ(car->RL_WheelCollider->motorTorque, -800.0f);
  EXPECT_EQ(car->FL_WheelCollider->motorTorque, 0.0f);  // rear drive

  car->brakeInput = 0.0f;
  // Forward motion at speed is written by hand and Drive is called at once, so no physics step can
  // replace it. Full steering at 150 has to give the same 22.5 degrees in the car's own field and
  // on the front collider.
  car->velocityDir = {0, 0, 40};
  car->currentSpeed = 150.0f;
  car->steerInput = 1.0f;
  car->Drive();
  EXPECT_FLOAT_EQ(car->currentSteerAngle, 22.5f);
  EXPECT_FLOAT_EQ(car->FR_WheelCollider->steerAngle, 22.5f);
}

TEST_F(CarTest, OneRearWheelInTheAirGetsNoTurnInTorqueAndAOneSidedAntiRollForce) {
  Ground(true);  // the right-hand wheels hang over the edge
  Spawn();
  driver.RunFrames(15);
  // ASSERT, because the rest means nothing unless the left rear wheel touches the ground and the
  // right one does not. 15 frames are 0.3 s.
  ASSERT_TRUE(car->RL_WheelCollider->isGrounded());
  ASSERT_FALSE(car->RR_WheelCollider->isGrounded());
  car->currentSpeed = 50.0f;
  car->motorInput = 1.0f;
  car->steerInput = 1.0f;
  auto& pending = car->rigid->pending();
  pending.force = pending.torque = glm::vec3(0.0f);
  car->StabilizerBars();
  // The bars push only the grounded left wheels (nothing cancels them) and add no steering torque.
  EXPECT_GT(pending.force.y, 100.0f);
  car->steerInput = 0.0f;
  // A push on one side turns the body by itself, so the torque need not be zero with straight
  // steering. This reading is the baseline that full steering has to leave unchanged.
  const glm::vec3 torqueWithoutSteer = [&] {
    pending.force = pending.torque = glm::vec3(0.0f);
    car->StabilizerBars();
    return pending.torque;
  }();
  car->steerInput = 1.0f;
  pending.force = pending.torque = glm::vec3(0.0f);
  car->StabilizerBars();
  EXPECT_NEAR(glm::length(pending.torque - torqueWithoutSteer), 0.0f, 1e-2f);
}

TEST_F(CarTest, BothRearWheelsDownGiveTheTurnInTorqueAndBrakeLightsShowAboveAThird) {
  Ground(false);
  Spawn();
  driver.RunFrames(15);
  car->currentSpeed = 50.0f;
  car->motorInput = 1.0f;
  auto& pending = car->rigid->pending();
  car->steerInput = 0.0f;
  pending.torque = glm::vec3(0.0f);
  car->StabilizerBars();
  const glm::vec3 base = pending.torque;
  car->steerInput = 1.0f;
  pending.torque = glm::vec3(0.0f);
  car->StabilizerBars();
  // No frame runs between the two readings and steering is the one input that differs, so the
  // difference is the turn-in torque alone: 5000 about the car's up axis at full steering.
  EXPECT_NEAR(glm::dot(pending.torque - base, car->transform().Up()), 5000.0f, 1.0f);

  car->velocityDir = {0, 0, 10};
  // The lights are switched inside Brake, with the threshold between 0.3 and 0.31: 0.3 itself
  // stays dark.
  for (auto [brake, lit] : std::vector<std::pair<float, bool>>{{0.0f, false}, {0.3f, false}, {0.31f, true}, {1.0f, true}}) {
    car->brakeInput = brake;
    car->Brake();
    EXPECT_EQ(car->brakelightGroup->ActiveSelf(), lit) << brake;
  }
}
