#include "platform/animator.h"

#include <algorithm>

namespace platform {

void Animator::SetTrigger(std::string_view name) {
  if (!enabled()) return;
  set_[std::string(name)] = true;
  history_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) { set_[std::string(name)] = false; }

bool Animator::IsTriggerSet(std::string_view name) const {
  auto it = set_.find(std::string(name));
  return it != set_.end() && it->second;
}

bool Animator::ConsumeTrigger(std::string_view name) {
  auto it = set_.find(std::string(name));
  if (it == set_.end() || !it->second) return false;
  it->second = false;
  return true;
}

bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(std::string(name));
  return it != bools_.end() && it->second;
}

float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(std::string(name));
  return it == floats_.end() ? 0.0f : it->second;
}

int Animator::TriggerCount(std::string_view name) const {
  return static_cast<int>(std::count(history_.begin(), history_.end(), name));
}

}  // namespace platform
