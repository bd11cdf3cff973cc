#pragma once
// The advert scheduler: names every advert moment (a log line, then the native method), runs the
// interval adverts while the player is in play and holds the action of the last rewarded-video
// request. Lives on an object that survives scene loads.
//
// | operation     | log             | native method       |
// | StartAD       | "startAD"       | "ShowStartAD"       |
// | ButtonClickAD | "ButtonClickAD" | "ShowButtonClickAD" |
// | SceneAD       | "ButtonClickAD" | "ShowSceneAD"       |
// | WinLoseAD     | "WinLoseAD"     | "ShowWinLoseAD"     |
// | PauseAD       | "PauseAD"       | "ShowPauseAD"       |
// | Show30YSAD    | "30AD"          | "Show30AD"          |
// | VideoAD       | "VideoAD"       | "ShowVideoAD"       |
//
// The native side reports a rewarded video by calling the operation "CallBack" on the object
// "AD". The stored action is cleared before it runs, so a repeated call-back cannot pay twice, and
// an action whose owner is gone (its scene was left) is dropped. The interval timer counts fixed
// steps of game time: it stops while the game is paused and is not reset between scenes.
#include <cstdint>
#include <functional>

#include "platform/adverts.h"
#include "platform/object.h"
#include "shell/singleton_s.h"

class AD : public platform::Component, public Singleton_s<AD>, public platform::AdvertSink {
 public:
  static constexpr const char* kTypeName = "AD";
  static constexpr int kIntervalTicks = 1000;  // 20 s of fixed 20 ms steps

  bool isPlaying = false;
  float time = 20.0f;  // seconds to the next interval advert (kept from the tick count)
  std::function<void()> CallBackAction;

  void StartAD();
  void ButtonClickAD();
  void SceneAD();
  void WinLoseAD();
  void PauseAD();
  void Show30YSAD();
  // Stores `action` (replacing an earlier one) and asks the native side for a video.
  void VideoAD(std::function<void()> action, platform::Handle<platform::Object> owner = {});
  // The native side's report: runs the stored action once.
  void CallBack();

  // AdvertSink
  void Report(platform::AdvertMoment moment) override;
  void RequestVideo(platform::Handle<platform::Object> owner, std::function<void()> onReward) override;
  void SetPlaying(bool playing) override { isPlaying = playing; }

  void OnCreate() override;
  void FixedUpdate() override;

 private:
  platform::Handle<platform::Object> owner_;
  bool guarded_ = false;  // the action came with an owner to check
  std::int64_t ticksLeft_ = kIntervalTicks;
};

namespace shell {
// Makes the advert moments of every module reach the one AD (creating it on first use).
void InstallAdverts();
}  // namespace shell
