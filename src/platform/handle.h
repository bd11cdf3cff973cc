#pragma once
// Handles to scene objects and components that may be destroyed.
//
// Every GameObject and Component owns a small shared `Life` record. A Handle keeps the record alive
// (not the object) and reads as missing once the object is gone, so "if the target still exists"
// is one pointer test, never a dangling dereference. Objects become missing at the end-of-frame
// flush that frees them, not at the Destroy() call (see GameObject::IsDestroying).
#include <cassert>
#include <memory>

namespace platform {

struct Life {
  bool alive = true;
};

template <typename T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  // T derives from Object (GameObject or Component), which carries the life record.
  Handle(T* object) : ptr_(object), life_(object ? object->LifeRecord() : nullptr) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : ptr_(other.ptr_), life_(other.life_) {}

  // The object, or null when it has been destroyed (or the handle is empty).
  T* Get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const {
    T* p = Get();
    assert(p && "Handle dereferenced after its object was destroyed: test the handle first");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Handle& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  void Reset() { ptr_ = nullptr; life_.reset(); }

 private:
  template <typename U> friend class Handle;
  T* ptr_ = nullptr;
  std::shared_ptr<Life> life_;
};

}  // namespace platform
