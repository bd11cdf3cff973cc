#pragma once
// The menu screens' entry animations and small decorative animators.
//
// MenuTweener (when it starts) and Trackstweener (each time it is shown) bring their elements in
// over 0.5 s each, one after another: movefrom_obj from `val` above, fromLeft_obj from `val` to
// the left, scalefrom_obj growing from nothing, fromDown_obj from `val` below, fromRight_obj from
// 1000 to the right. Empty entries are skipped but keep their place in the running delay.
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/tween.h"

namespace shell {

using Elements = std::vector<platform::Handle<platform::GameObject>>;

// The object grows from nothing to full size in `seconds` after `delay` (its running tweens stop).
void GrowIn(platform::GameObject* object, float delay, float seconds, platform::Ease ease);

class MenuTweener : public platform::Component {
 public:
  Elements movefrom_obj, fromLeft_obj, scalefrom_obj, fromDown_obj, fromRight_obj;
  int val = 500;
  void Start() override { Play(1.0f, 1.4f); }

 protected:
  // `moveDelay` starts the first two lists, `scaleDelay` the scale list.
  void Play(float moveDelay, float scaleDelay);

 private:
  // Where an element stands: its place when first played (a replay mid-move starts from there).
  glm::vec3 Rest(platform::GameObject* g);
  void ComeFrom(platform::GameObject* g, glm::vec3 from, float delay);
  std::vector<std::pair<platform::Handle<platform::GameObject>, glm::vec3>> rest_;
};

class Trackstweener : public MenuTweener {
 public:
  void Start() override {}
  void OnEnable() override { Play(0.2f, 0.8f); }
};

class ScaleObj : public platform::Component {
 public:
  float _xx = 0.9f, _yy = 0.9f, _time = 1.0f, _delay = 0.0f;
  platform::Ease _easetype = platform::Ease::Linear;
  platform::LoopType _looptype = platform::LoopType::PingPong;
  void Start() override;
};

// Turns its object once round (z, -360 degrees) over 15 s.
class Rotate : public platform::Component {
 public:
  glm::vec3 angle{0.0f};
  void Start() override;
};

class rotateThis : public platform::Component {
 public:
  float rotationSpeedX = 90.0f, rotationSpeedY = 0.0f, rotationSpeedZ = 0.0f;  // degrees per second
  void Update() override;
};

// Scrolls the texture of one material of its renderer: `offset` grows with AnimationSpeed per
// second and wraps back to 0 at 10 or -10.
class ArrowPanelAnimation : public platform::Component {
 public:
  float AnimationSpeed = 1.0f;
  bool ToLeft = false, backward = false, front = false;
  float offset = 0.0f;
  int indexValue = 0;
  void Update() override;
};

// Its object survives scene loads.
class DontDestroyOnLoad : public platform::Component {
 public:
  void OnCreate() override;
};

}  // namespace shell
