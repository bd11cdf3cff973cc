/*
 * Routes the HUD's advert calls through one shared set of hooks, and logs the moment or video
 * request when its hook is empty.
 */
#include "hud/adverts.h"

#include "platform/log.h"

namespace hud {

AdvertHooks& Adverts() {
  static AdvertHooks hooks;
  return hooks;
}

namespace {
void Moment(const std::string& name) {
  if (Adverts().moment) Adverts().moment(name);
  else platform::Log::Info(name);
}
}  // namespace

void ButtonClickAD() { Moment("ButtonClickAD"); }
void WinLoseAD() { Moment("WinLoseAD"); }
void PauseAD() { Moment("PauseAD"); }

void VideoAD(std::function<void()> onReward) {
  if (Adverts().video) Adverts().video(std::move(onReward));
  else platform::Log::Info("VideoAD");
}

// Unlike the calls above, an empty hook here leaves no log line.
void SetAdsPlaying(bool playing) {
  if (Adverts().setPlaying) Adverts().setPlaying(playing);
}

}  // namespace hud
