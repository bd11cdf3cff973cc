/*
 * Lets the phone's native side decide which buttons stay on screen and forwards their clicks to
 * it. OnCreate defines the answer operation first, so that it exists when Update sends its name;
 * the reply comes back through it into Answer, which hides the object or hands the value to Shown.
 * Bind runs once per component, after the first registration.
 */
#include "shell/publisher_buttons.h"

#include "platform/log.h"
#include "platform/native.h"
#include "platform/prefs.h"

using namespace platform;

namespace shell {

namespace {
std::string AnswerOperation(const std::string& kind) {
  // For "Policy" this gives "setPolicy", while the native method called is "SetPolicy": only the
  // first letter's case tells them apart.
  std::string op = "set" + kind;
  return op;
}
}  // namespace

void NativeButton::OnCreate() {
  DefineOperation(AnswerOperation(Kind()), [this](std::string_view v) { Answer(v); });
}

void NativeButton::Update() {
  if (!register_) return;
  register_ = false;
  const std::string kind = Kind();
  Native::Call("Set" + kind, {gameObject()->name, AnswerOperation(kind), TestValue});  // failures ignored
  if (FirstEnable) {
    FirstEnable = false;
    Bind();
  }
}

void NativeButton::Bind() {
  if (auto* b = gameObject()->GetComponent<ui::Button>()) {
    const std::string method = Kind();
    b->onClick.Add([method] { Native::Call(method); });
  }
}

void NativeButton::Answer(std::string_view value) {
  if (value == "-1") {
    Log::Info("隐藏" + gameObject()->name);
    gameObject()->SetActive(false);
    return;
  }
  Shown(value);
}

void EmailManager::Bind() {
  if (auto* b = gameObject()->GetComponent<ui::Button>()) b->interactable = false;
}

void EmailManager::Shown(std::string_view value) {
  if (ui::Text* t = EmailNum.Get()) t->text = "客服邮箱：" + std::string(value) + kMailDomain;
}

void Session_N_PageNav_CountDisplay::Start() {
  DefineOperation("Show", [this] { Show(); });
  Invoke("Show", 0.5f);
}

void Session_N_PageNav_CountDisplay::Show() {
  if (!isSessionNavteCount) return;
  if (auto* t = gameObject()->GetComponent<ui::Text>())
    t->text = "会话计数=" + std::to_string(Prefs().HasKey("SessionCount") ? Prefs().GetInt("SessionCount") : 1);
}

}  // namespace shell
