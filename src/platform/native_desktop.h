#pragma once
// The desktop's native side. Every call is logged at info level; the answers come from
// native.json in the save folder, created with the defaults when missing (a damaged file is moved
// aside as native.json.damaged and the defaults are used):
//
//   {
//     "videos": "reward",     // rewarded videos: "reward" (after the card) or "refuse" (never)
//     "videoSeconds": 3,      // how long the in-game "video" card counts down
//     "buttons": {            // the answer to "Set" + name: "-1" hides the publisher button
//       "Policy": "-1", "MoreGame": "-1", "Zhuxiao": "-1", "Email": "-1"
//     }
//   }
//
// "ShowVideoAD" shows a full-screen card with a countdown (unscaled time, so a paused game counts
// too) and then calls "CallBack" on the object "AD", once; with "refuse" the card says the video
// cannot play and nothing is paid. "Set" + name (object, operation, test value) answers the
// operation on the object on the next frame. Other methods only log. No network, nothing loaded.
#include <map>
#include <string>
#include <vector>

#include "platform/native.h"

namespace platform {

class DesktopNative final : public NativeService {
 public:
  struct Config {
    bool rewardVideos = true;
    float videoSeconds = 3.0f;
    std::map<std::string, std::string> buttons{{"Policy", "-1"}, {"MoreGame", "-1"}, {"Zhuxiao", "-1"}, {"Email", "-1"}};
  };
  // Reads `folder`/native.json (writing the defaults when it is missing or damaged).
  explicit DesktopNative(const std::string& folder);
  static Config LoadConfig(const std::string& folder);
  const Config& config() const { return config_; }

  bool Call(const std::string& method, const std::vector<std::string>& args) override;

 private:
  Config config_;
};

}  // namespace platform
