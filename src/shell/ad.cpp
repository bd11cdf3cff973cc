/*
 * Turns advert moments into a log line and a native call, holds one pending rewarded-video action,
 * and counts down to the interval advert. Moments sent through the installed provider arrive at
 * Report and RequestVideo, which pass them to the same methods that direct callers use.
 */
#include "shell/ad.h"

#include "platform/log.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/time.h"

using namespace platform;

namespace {
void Moment(const char* log, const char* method) {
  Log::Info(log);
  Native::Call(method);  // failures are ignored: without a native side the game goes on
}
}  // namespace

void AD::OnCreate() {
  // An instance that Claim turns down stops here, without defining the operation the native side
  // calls.
  if (!Claim(this)) return;
  DontDestroyOnLoad(gameObject());
  DefineOperation("CallBack", [this] { CallBack(); });
}

void AD::StartAD() { Moment("startAD", "ShowStartAD"); }
void AD::ButtonClickAD() { Moment("ButtonClickAD", "ShowButtonClickAD"); }
void AD::SceneAD() { Moment("ButtonClickAD", "ShowSceneAD"); }
void AD::WinLoseAD() { Moment("WinLoseAD", "ShowWinLoseAD"); }
void AD::PauseAD() { Moment("PauseAD", "ShowPauseAD"); }
void AD::Show30YSAD() { Moment("30AD", "Show30AD"); }

void AD::VideoAD(std::function<void()> action, Handle<Object> owner) {
  CallBackAction = std::move(action);
  owner_ = owner;
  // Remembers that an owner was given: at call-back time an empty handle alone could mean either
  // no owner or one that is gone.
  guarded_ = static_cast<bool>(owner);
  Moment("VideoAD", "ShowVideoAD");
}

void AD::CallBack() {
  std::function<void()> action = std::move(CallBackAction);
  CallBackAction = nullptr;
  // Must be worked out before the two resets below, which erase what it reads. With the state
  // already cleared, the action may request another video itself.
  const bool ownerGone = guarded_ && !owner_;
  owner_.Reset();
  guarded_ = false;
  if (!action || ownerGone) return;
  action();
}

void AD::Report(AdvertMoment moment) {
  switch (moment) {
    case AdvertMoment::Start: StartAD(); break;
    case AdvertMoment::ButtonClick: ButtonClickAD(); break;
    case AdvertMoment::Scene: SceneAD(); break;
    case AdvertMoment::WinLose: WinLoseAD(); break;
    case AdvertMoment::Pause: PauseAD(); break;
  }
}

void AD::RequestVideo(Handle<Object> owner, std::function<void()> onReward) { VideoAD(std::move(onReward), owner); }

void AD::FixedUpdate() {
  if (!isPlaying) return;
  // From 1000, the first 999 steps only count down; the 1000th reaches 0, shows the advert and
  // refills the count, so `time` reads 20 s again at a 0.02 s step.
  if (--ticksLeft_ <= 0) {
    ticksLeft_ = kIntervalTicks;
    Show30YSAD();
  }
  time = static_cast<float>(ticksLeft_) * Time::FixedDeltaTime();
}

namespace shell {
void InstallAdverts() {
  // AD::ins() runs when the provider is called, not during installation.
  Adverts::SetProvider([]() -> AdvertSink* { return AD::ins(); });
}
}  // namespace shell
