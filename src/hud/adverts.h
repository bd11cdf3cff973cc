#pragma once
// The advert moments and rewarded videos the HUD reports, behind hooks that the game's advert
// scheduler fills in (hud_install.cpp). Empty hooks: the moment is only logged, and a video never
// rewards (as on a machine without the native side).
#include <functional>
#include <string>

namespace hud {

struct AdvertHooks {
  std::function<void(const std::string& moment)> moment;  // "ButtonClickAD", "WinLoseAD", "PauseAD"
  // Asks for a rewarded video; `onReward` runs once if and when the video rewards the player.
  std::function<void(std::function<void()> onReward)> video;
  std::function<void(bool)> setPlaying;  // the scheduler's isPlaying flag
};
AdvertHooks& Adverts();

void ButtonClickAD();
void WinLoseAD();
void PauseAD();
void VideoAD(std::function<void()> onReward);
void SetAdsPlaying(bool playing);

}  // namespace hud
