#pragma once
// The seams where the engine's services plug into the frame loop. Each has a null twin, so every
// game rule runs headless; the real backends (Bullet, OpenGL, SDL, OpenAL) implement these.
#include <memory>

namespace platform {

class Scene;
class PhysicsWorld;
class InputSystem;

class PhysicsService {
 public:
  virtual ~PhysicsService() = default;
  // One fixed step of `dt` seconds; events are collected, not delivered.
  virtual void Step(float dt) = 0;
  // Delivers the trigger and collision events of the last step to components.
  virtual void DeliverEvents() = 0;
  // The Bullet world behind this service, or null (a null twin): asked on every query, where a
  // dynamic_cast would walk the class tree each time.
  virtual PhysicsWorld* AsWorld() { return nullptr; }
};

class InputService {
 public:
  virtual ~InputService() = default;
  // Once a frame, after the fixed steps: poll devices, update axes and button edges.
  virtual void Sample(float unscaledDeltaTime) = 0;
  // The input system behind this service, or null (as PhysicsService::AsWorld).
  virtual InputSystem* AsSystem() { return nullptr; }
};

class RenderService {
 public:
  virtual ~RenderService() = default;
  // Draws the frame's cameras; calls the before-draw hooks of objects about to be drawn.
  virtual void Render() = 0;
  // False when nothing is ever drawn (headless runs): work only a picture shows can be skipped.
  virtual bool Draws() const { return true; }
  // Shows the last frame drawn now, if it is still waiting to be shown (a renderer may show each
  // frame once the next has begun, so that the two overlap); the engine calls it before work that
  // holds up the next frame, such as a scene load.
  virtual void Present() {}
};

class AudioService {
 public:
  virtual ~AudioService() = default;
  // Once a frame after rendering: move sources and the listener, refill streams.
  virtual void Update(float unscaledDeltaTime) = 0;
};

class UiService {
 public:
  virtual ~UiService() = default;
  // Once a frame right after the input sample: lay out the UI and deliver its events.
  virtual void Process(float unscaledDeltaTime) = 0;
};

struct NullPhysics final : PhysicsService {
  void Step(float) override {}
  void DeliverEvents() override {}
};
struct NullInput final : InputService {
  void Sample(float) override {}
};
struct NullRender final : RenderService {
  void Render() override {}
  bool Draws() const override { return false; }
};
struct NullAudio final : AudioService {
  void Update(float) override {}
};
struct NullUi final : UiService {
  void Process(float) override {}
};

}  // namespace platform
