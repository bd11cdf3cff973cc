#pragma once
// The menu's writes to its elements, each skipped when the element is absent (a scene may leave
// any of them out).
#include <string>

#include "platform/handle.h"
#include "platform/object.h"

namespace menuui {

template <typename T>
void SetText(const platform::Handle<T>& h, const std::string& text) {
  if (T* t = h.Get()) t->text = text;
}
inline void Show(const platform::Handle<platform::GameObject>& h, bool on) {
  if (platform::GameObject* g = h.Get()) g->SetActive(on);
}
template <typename T>
void Show(const platform::Handle<T>& h, bool on) {
  if (T* t = h.Get()) t->gameObject()->SetActive(on);
}

}  // namespace menuui
