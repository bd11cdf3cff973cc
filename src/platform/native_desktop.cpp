/*
 * Stands in for a phone's native side, with answers taken from native.json. LoadConfig reads the
 * settings once, at construction, and writes defaults when it cannot use the file. Call then
 * either shows a video card, which counts down in its own Update and pays through Native::Answer,
 * or queues an answer on a bridge object that delivers it in a later Update. Both objects outlive
 * scene loads, so a scene change does not lose a reward or an answer.
 */
#include "platform/native_desktop.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

nlohmann::ordered_json ToJson(const DesktopNative::Config& c) {
  // The ordered type writes keys in the order they are added here; the plain json type would sort
  // them.
  nlohmann::ordered_json j;
  j["videos"] = c.rewardVideos ? "reward" : "refuse";
  j["videoSeconds"] = c.videoSeconds;
  j["buttons"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : c.buttons) j["buttons"][k] = v;
  return j;
}

// Fills `c` as it goes, so a failure can leave it half changed; the caller must pass a scratch
// Config and drop it on false. Absent keys keep the values `c` came with.
bool Parse(const std::string& text, DesktopNative::Config& c, std::string& why) {
  // With exceptions turned off, bad syntax comes back as a discarded value, which the next test
  // catches.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    why = "not a JSON object";
    return false;
  }
  if (j.contains("videos")) {
    if (!j["videos"].is_string() || (j["videos"] != "reward" && j["videos"] != "refuse")) {
      why = "\"videos\" must be \"reward\" or \"refuse\"";
      return false;
    }
    c.rewardVideos = j["videos"] == "reward";
  }
  if (j.contains("videoSeconds")) {
    // The type test must come first, because get<double>() throws on a value that is not a number.
    if (!j["videoSeconds"].is_number() || j["videoSeconds"].get<double>() < 0 || j["videoSeconds"].get<double>() > 60) {
      why = "\"videoSeconds\" must be a number of seconds from 0 to 60";
      return false;
    }
    c.videoSeconds = j["videoSeconds"].get<float>();
  }
  if (j.contains("buttons")) {
    if (!j["buttons"].is_object()) {
      why = "\"buttons\" must be an object of strings";
      return false;
    }
    for (const auto& [k, v] : j["buttons"].items()) {
      if (!v.is_string()) {
        why = fmt::format("\"buttons\".\"{}\" must be a string", k);
        return false;
      }
      // Merges into the existing map: a file naming only "Email" leaves the other default buttons
      // in place.
      c.buttons[k] = v.get<std::string>();
    }
  }
  return true;
}

void Write(const fs::path& file, const DesktopNative::Config& c) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary);
  out << ToJson(c).dump(2) << '\n';
  if (!out) Log::Warningf("Native: cannot write {}", file.string());
}

// The desktop's rewarded "video": a card with a countdown, then the reward (or none).
class VideoCard : public Component {
 public:
  float seconds = 3.0f;
  bool reward = true;
  Handle<ui::Text> countdown;

  void Update() override {
    // The negative start means "not started", so `seconds` is read on the first Update, after
    // ShowCard has set it. With 3 seconds, a first frame of 0.02 leaves 2.98, which rounds up to
    // show "3".
    left_ = left_ < 0 ? seconds : left_;
    left_ -= Time::UnscaledDeltaTime();
    if (ui::Text* t = countdown.Get())
      t->text = reward ? fmt::format("{}", static_cast<int>(std::ceil(std::max(left_, 0.0f)))) : "";
    if (left_ > 0.0f || done_) return;
    // Set before the answer goes out, so that a further Update of this card cannot pay twice.
    done_ = true;
    if (reward) {
      Log::Info("Native: the video rewarded the player");
      Native::Answer("AD", "CallBack");
    }
    Destroy(gameObject());
  }

 private:
  float left_ = -1.0f;
  bool done_ = false;
};

// Delivers answers on the frame after the call, as a phone's native side would.
class AnswerQueue : public Component {
 public:
  struct Answer {
    std::string object, operation, value;
  };
  std::vector<Answer> pending;
  void Update() override {
    // Taking the list out first lets an operation queue another answer while this loop runs: it
    // joins the fresh list and waits for the next Update instead of disturbing the iteration.
    auto now = std::move(pending);
    pending.clear();
    for (const Answer& a : now)
      if (!Native::Answer(a.object, a.operation, a.value))
        Log::Warningf("Native: no object '{}' with operation '{}' for the answer", a.object, a.operation);
  }
};

AnswerQueue* Queue() {
  if (auto* q = FindObjectOfType<AnswerQueue>()) return q;
  GameObject* g = CreateObject("NativeBridge");
  DontDestroyOnLoad(g);
  return g->AddComponent<AnswerQueue>();
}

void ShowCard(const DesktopNative::Config& c) {
  GameObject* root = ui::CreateCanvas("nativeVideo", 1000);
  DontDestroyOnLoad(root);
  auto* card = ui::Add<ui::Panel>(root, "videoCard");
  card->Stretch();
  card->color = {0.02f, 0.02f, 0.04f, 0.92f};
  card->modal = true;
  card->raycastTarget = true;
  auto* title = ui::Add<ui::Text>(card, "videoTitle");
  title->Place(ui::Anchors::Centre, {0, 60}, {900, 70});
  title->alignment = TextAnchor::MiddleCenter;
  title->fontSize = 48;
  title->text = c.rewardVideos ? "视频广告播放中" : "视频暂时无法播放";
  auto* count = ui::Add<ui::Text>(card, "videoCountdown");
  count->Place(ui::Anchors::Centre, {0, -40}, {300, 90});
  count->alignment = TextAnchor::MiddleCenter;
  count->fontSize = 80;
  count->color = {1.0f, 0.82f, 0.3f, 1.0f};
  auto* v = root->AddComponent<VideoCard>();
  // A refusal ignores videoSeconds and keeps its message up for 1.5 seconds.
  v->seconds = c.rewardVideos ? c.videoSeconds : 1.5f;
  v->reward = c.rewardVideos;
  v->countdown = Handle<ui::Text>(count);
}

}  // namespace

DesktopNative::Config DesktopNative::LoadConfig(const std::string& folder) {
  const fs::path file = fs::path(folder) / "native.json";
  Config c;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Write(file, c);
    return c;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why;
  Config read;
  if (Parse(ss.str(), read, why)) return read;
  std::error_code ec;
  const fs::path aside = fs::path(file.string() + ".damaged");
  // The rename has to come before Write, which opens the same path and would replace the text the
  // user may want to repair.
  fs::rename(file, aside, ec);
  Log::Warningf("Native: {} is damaged ({}); kept as {}, defaults used", file.string(), why, aside.string());
  Write(file, c);
  return c;
}

DesktopNative::DesktopNative(const std::string& folder) : config_(LoadConfig(folder)) {}

bool DesktopNative::Call(const std::string& method, const std::vector<std::string>& args) {
  std::string list;
  for (const std::string& a : args) list += (list.empty() ? "\"" : ", \"") + a + "\"";
  Log::Infof("Native: {}({})", method, list);
  if (method == "ShowVideoAD") {
    ShowCard(config_);
    return true;
  }
  // rfind from position 0 is a prefix test, and the length test rules out a bare "Set".
  // "SetPolicy" looks up "Policy"; a name without an entry is answered "-1".
  if (method.rfind("Set", 0) == 0 && method.size() > 3) {
    if (args.size() < 2) return false;
    const std::string name = method.substr(3);
    auto it = config_.buttons.find(name);
    Queue()->pending.push_back({args[0], args[1], it != config_.buttons.end() ? it->second : "-1"});
    return true;
  }
  return true;
}

}  // namespace platform
