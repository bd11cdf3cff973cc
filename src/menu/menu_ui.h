#pragma once
// The menu's writes to its elements, each skipped when the element is absent (a scene may leave
// any of them out); and the garage's look for the texts and buttons of the screens built on it.
#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/ui/ui.h"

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

inline platform::ui::Text* Label(platform::ui::Element* parent, const std::string& name, const std::string& text,
                                 glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, float fontSize = 26.0f,
                                 platform::TextAnchor align = platform::TextAnchor::MiddleLeft,
                                 glm::vec4 colour = glm::vec4(1.0f)) {
  auto* t = platform::ui::Add<platform::ui::Text>(parent, name);
  t->Place(anchor, pos, size);
  t->text = text;
  t->fontSize = fontSize;
  t->alignment = align;
  t->color = colour;
  t->shadowColor = {0, 0, 0, 0.6f};
  return t;
}

inline platform::ui::Button* MakeButton(platform::ui::Element* parent, const std::string& name, const std::string& text,
                                        glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, std::function<void()> click,
                                        float fontSize = 26.0f) {
  auto* b = platform::ui::Add<platform::ui::Button>(parent, name);
  b->Place(anchor, pos, size);
  b->text = text;
  b->fontSize = fontSize;
  if (click) b->onClick.Add(std::move(click));
  return b;
}

}  // namespace menuui
