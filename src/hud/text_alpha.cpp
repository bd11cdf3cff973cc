/*
 * Start looks up the text once, and Update then overwrites its alpha; at a fadeSpeed of 2 a full
 * pulse takes one second.
 */
#include "hud/text_alpha.h"

#include "platform/maths.h"
#include "platform/time.h"

void TextAlpha::Start() {
  text = platform::Handle<platform::ui::Text>(gameObject()->GetComponent<platform::ui::Text>());
}

void TextAlpha::Update() {
  platform::ui::Text* t = text.Get();
  if (!t || !t->IsActiveAndEnabled() || t->text.empty()) return;
  t->color.a = platform::Maths::PingPong(static_cast<float>(platform::Time::UnscaledTime()) * fadeSpeed, 1.0f);
}
