#pragma once
// Advert moments and rewarded videos as the game's lower modules see them: they report a moment or
// ask for a video here, and the advert scheduler (shell/ad.h) does the rest. No module below the
// shell names the scheduler.
//
//   Adverts::Report(AdvertMoment::ButtonClick);
//   Adverts::RequestVideo(this, [this] { DoubleTheReward(); });  // runs once, if `this` still exists
//   Adverts::SetPlaying(true);                                    // the interval adverts run
//
// Without a scheduler (no shell installed: most tests) the calls do nothing.
#include <functional>

#include "platform/handle.h"
#include "platform/object.h"

namespace platform {

enum class AdvertMoment { Start, ButtonClick, Scene, WinLose, Pause };

class AdvertSink {
 public:
  virtual ~AdvertSink() = default;
  virtual void Report(AdvertMoment moment) = 0;
  // `onReward` runs at most once, when the video has rewarded the player and `owner` still exists.
  virtual void RequestVideo(Handle<Object> owner, std::function<void()> onReward) = 0;
  virtual void SetPlaying(bool playing) = 0;
};

namespace Adverts {
// The scheduler, found (or made) by the function the shell installs; null without one.
void SetProvider(std::function<AdvertSink*()> provider);
AdvertSink* Sink();
void Report(AdvertMoment moment);
void RequestVideo(Object* owner, std::function<void()> onReward);
void SetPlaying(bool playing);
}  // namespace Adverts

}  // namespace platform
