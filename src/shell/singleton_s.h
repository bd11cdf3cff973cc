#pragma once
// Base of the shell's single components. ins() returns the instance; when there is none it logs
// the error "对象为空  'T' " and makes a scene object named "AD" carrying a new T. A second
// instance destroys its own object and the first stays (call Claim() from OnCreate).
#include <string>

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/object.h"
#include "platform/scene.h"

template <typename T>
class Singleton_s {
 public:
  static T* ins() {
    if (T* t = _instance.Get(); t && !t->IsDestroying()) return t;
    platform::Log::Error(fmt::format("对象为空  '{}' ", T::kTypeName));
    platform::GameObject* g = platform::CreateObject("AD");
    return g->template AddComponent<T>();  // its OnCreate claims the instance
  }
  static bool exists() { return static_cast<bool>(_instance); }

 protected:
  // True when this became the instance; false when one was there first (this object is destroyed).
  bool Claim(T* self) {
    if (T* first = _instance.Get(); first && first != self && !first->IsDestroying()) {
      platform::Destroy(self->gameObject());
      return false;
    }
    _instance = platform::Handle<T>(self);
    return true;
  }

 private:
  static inline platform::Handle<T> _instance;
};
