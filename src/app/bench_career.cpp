// `slipstream bench career [--skill D] [--tries N] [--json]`: a whole career on a fresh save in a
// temporary folder. The AI at skill D (default Meduim) rides levels 1, 2, ... in order as the
// player, on physics bikes. Before each level it buys the most expensive bike the currency covers
// when that is better than every bike it owns (currency deducted, bike owned, as in the garage)
// and rides the best bike it owns. Each level is tried with seeds 1..N (default 3) until it ends in
// the first three places, which pays and unlocks the next level. One row per level: bike, tries,
// place, reward, currency and "UnlockedLevels" after it. Exit 1 when a level cannot be won.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "control/ai_difficulty.h"
#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "race/headless_race.h"
#include "race/race_manager.h"

namespace app {

namespace {

int CareerUsage(const std::string& message) {
  std::fprintf(stderr, "slipstream bench career: %s\nTry 'slipstream bench career --help'.\n", message.c_str());
  return 2;
}

// The garage step before a race: the dearest bike the currency buys, if it beats every bike
// owned, is bought; the dearest bike owned is ridden.
int ShopAndChoose(MenuData& menu) {
  int best = -1, affordable = -1;
  for (int i = 0; i < static_cast<int>(menu.menuVehicles.size()); ++i) {
    const MenuVehicle& v = menu.menuVehicles[static_cast<size_t>(i)];
    if (v.unlocked && (best < 0 || v.price > menu.menuVehicles[static_cast<size_t>(best)].price)) best = i;
    if (!v.unlocked && v.price <= PlayerData::GetCurrency() &&
        (affordable < 0 || v.price > menu.menuVehicles[static_cast<size_t>(affordable)].price))
      affordable = i;
  }
  // The price is checked above, as the garage checks it before it calls the purchase.
  if (affordable >= 0 &&
      (best < 0 || menu.menuVehicles[static_cast<size_t>(affordable)].price > menu.menuVehicles[static_cast<size_t>(best)].price)) {
    menu.BuyVehicle(affordable);
    best = affordable;
  }
  return best < 0 ? 0 : best;
}

}  // namespace

int RunBenchCareer(const Args& args, const GlobalOptions& global) {
  AiDifficulty skill = AiDifficulty::Meduim;
  int tries = 3;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    long long n = 0;
    if (a == "--json") {
      json = true;
    } else if (a == "--skill") {
      if (i + 1 >= args.size() || !ParseAiDifficulty(args[i + 1], skill))
        return CareerUsage("--skill needs a difficulty name (Easy ... TooHard3)");
      ++i;
    } else if (a == "--tries") {
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], n) || n < 1 || n > 100)
        return CareerUsage("--tries needs a number from 1 to 100");
      tries = static_cast<int>(n);
      ++i;
    } else {
      return CareerUsage("unknown option '" + a + "'");
    }
  }
  platform::Log::SetStderrLevel(platform::LogLevel::Error);

  char pattern[] = "/tmp/slipstream-career-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) {
    std::fprintf(stderr, "slipstream bench career: cannot make a temporary folder\n");
    return 1;
  }
  platform::PrefOpenResult opened = platform::OpenPrefStore(dir);
  platform::SetPrefs(std::move(opened.store));

  MenuData menu;
  if (!menu.Load()) {
    std::fprintf(stderr, "slipstream bench career: %s\n", menu.errors.empty() ? "no levels" : menu.errors.front().c_str());
    return 1;
  }
  const int levels = static_cast<int>(menu.menuTracks.size());
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (!json)
    std::printf("%5s  %-12s %-9s %-11s %5s %5s %7s %8s %8s %8s\n", "level", "type", "bike", "difficulty", "tries", "place",
                "reward", "currency", "unlocked", "bestLap");
  int code = 0;
  for (int level = 1; level <= levels; ++level) {
    menu.StartUp();
    const int bike = ShopAndChoose(menu);
    HeadlessRaceResult last;
    int tried = 0;
    bool won = false;
    for (int seed = 1; seed <= tries && !won; ++seed) {
      HeadlessRaceOptions o;
      o.level = level;
      o.bike = bike;
      o.seed = global.seed + static_cast<std::uint64_t>(seed - 1);
      o.kinematic = false;
      o.playerSkill = skill;
      last = RunHeadlessRace(o);
      ++tried;
      if (!last.error.empty()) break;
      won = last.place && *last.place <= 3;
    }
    menu.StartUp();  // the save as the race left it
    const MenuTrack& track = menu.menuTracks[static_cast<size_t>(level - 1)];
    const MenuVehicle& v = menu.menuVehicles[static_cast<size_t>(bike)];
    float bestLap = 0.0f, driftPoints = 0.0f;
    for (const auto& x : last.racers)
      if (x.isPlayer) {
        bestLap = x.bestLapSeconds;
        driftPoints = x.driftPoints;
      }
    const std::string place = last.place ? std::to_string(*last.place) : "out";
    if (json) {
      nlohmann::ordered_json row;
      row["level"] = level;
      row["raceType"] = track.raceType;
      row["difficulty"] = track.aiDifficulty;
      row["bike"] = v.name;
      row["tries"] = tried;
      row["place"] = last.place ? nlohmann::ordered_json(*last.place) : nlohmann::ordered_json(nullptr);
      row["reward"] = last.reward;
      row["currency"] = PlayerData::GetCurrency();
      row["unlockedLevels"] = platform::Prefs().GetInt("UnlockedLevels");
      row["bestLapSeconds"] = bestLap;
      if (track.raceType == "Drift") row["driftPoints"] = driftPoints;
      if (!last.error.empty()) row["error"] = last.error;
      rows.push_back(row);
    } else {
      std::printf("%5d  %-12s %-9s %-11s %5d %5s %7d %8d %8d %8.2f%s\n", level, track.raceType.c_str(), v.name.c_str(),
                  track.aiDifficulty.c_str(), tried, place.c_str(), last.reward, PlayerData::GetCurrency(),
                  platform::Prefs().GetInt("UnlockedLevels"), bestLap,
                  track.raceType == "Drift" ? fmt::format("  drift {:.0f}", driftPoints).c_str()
                                            : (last.error.empty() ? "" : ("  " + last.error).c_str()));
      std::fflush(stdout);
    }
    if (!won) {
      code = 1;
      break;
    }
  }
  if (json) std::printf("%s\n", rows.dump(1).c_str());
  else std::printf(code == 0 ? "career: every level won in order\n" : "career: stopped at a level that was not won\n");
  std::error_code ec;
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  std::filesystem::remove_all(dir, ec);
  return code;
}

}  // namespace app
