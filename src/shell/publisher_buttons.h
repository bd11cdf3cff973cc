#pragma once
// Buttons the phone's publisher layer decides about: the privacy policy, more games, account
// cancellation and the customer-service mail line. Each time one is enabled it registers (on that
// frame's update) with the
// native method "Set" + kind (its object's name, its answer operation, TestValue); the answer "-1"
// hides it, any other answer keeps it (the mail line then shows the address). On the first
// enabling the first three bind their click to the native method of their kind; the mail line's
// button takes no clicks.
//
// Also here: the session count line of the publisher's test builds.
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/ui/ui.h"

namespace shell {

inline constexpr const char* kMailDomain = "@slipstream-games.com";

class NativeButton : public platform::Component {
 public:
  std::string TestValue = "-1";
  bool FirstEnable = true;

  void OnCreate() override;
  void OnEnable() override { register_ = true; }
  // Registers on the first frame it is enabled (a screen switched off in the same frame, as the
  // garage does when it opens on the bike screen, asks nothing).
  void Update() override;
  // The native side's answer.
  void Answer(std::string_view value);

 protected:
  // "Policy", "MoreGame", "Zhuxiao" or "Email".
  virtual const char* Kind() const = 0;
  virtual void Bind();
  virtual void Shown(std::string_view) {}

 private:
  bool register_ = false;
};

class PolicyManager : public NativeButton {
 protected:
  const char* Kind() const override { return "Policy"; }
};
class MoreGameManager : public NativeButton {
 protected:
  const char* Kind() const override { return "MoreGame"; }
};
class ZhuxiaoManager : public NativeButton {
 protected:
  const char* Kind() const override { return "Zhuxiao"; }
};
class EmailManager : public NativeButton {
 public:
  platform::Handle<platform::ui::Text> EmailNum;

 protected:
  const char* Kind() const override { return "Email"; }
  void Bind() override;
  void Shown(std::string_view value) override;
};

class Session_N_PageNav_CountDisplay : public platform::Component {
 public:
  bool isSessionNavteCount = false;
  void Start() override;
  void Show();
};

}  // namespace shell
