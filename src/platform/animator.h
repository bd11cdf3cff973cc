#pragma once
// A minimal skeletal-animation controller: the game fires named triggers and sets a playback speed;
// there is no pose evaluation headless. It records what it was told, so tests (and a renderer that
// plays clips) can read it back.
//
// A trigger stays set until the controller consumes it (ConsumeTrigger, the renderer's job) or
// ResetTrigger clears it; every SetTrigger call is also appended to the history, in order.
// Triggers fired while the component is disabled are ignored, as on a switched-off animator.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/object.h"

namespace platform {

class Animator final : public Component {
 public:
  float speed = 1.0f;  // playback rate; 0 holds the pose

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  // True once for a set trigger, clearing it.
  bool ConsumeTrigger(std::string_view name);

  void SetBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
  float GetFloat(std::string_view name) const;

  // Every accepted SetTrigger, oldest first.
  const std::vector<std::string>& History() const { return history_; }
  int TriggerCount(std::string_view name) const;
  // "" when none was fired.
  std::string LastTrigger() const { return history_.empty() ? std::string() : history_.back(); }
  void ClearHistory() { history_.clear(); }

 private:
  std::unordered_map<std::string, bool> set_;
  std::unordered_map<std::string, bool> bools_;
  std::unordered_map<std::string, float> floats_;
  std::vector<std::string> history_;
};

}  // namespace platform
