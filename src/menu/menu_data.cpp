/*
 * Loads the menu's bikes, levels and customise items, overlays the player's saved unlocks, and
 * turns menu choices into changes to those lists and to the saved preferences. Load has to come
 * before StartUp, which checks the stored bike index against the loaded list and works out what is
 * unlocked. Showing, buying and adjusting then act on that state. Play passes the chosen race on
 * through preferences and MenuManager's static level values, and returns the name of the scene to
 * load.
 */
#include "menu/menu_data.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "vehicle/bike_look.h"

using platform::Prefs;

namespace {

// An absent key counts as success and leaves the default in out, so false means a malformed value.
// Alpha starts at 1, so [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6, 1). out is assigned after all
// components pass, so a failure leaves it untouched.
bool ReadColor(const nlohmann::json& j, const char* key, glm::vec4& out, std::string& error, const std::string& where) {
  if (!j.contains(key)) return true;
  const auto& c = j[key];
  if (!c.is_array() || (c.size() != 3 && c.size() != 4)) {
    error = fmt::format("{}.{}: expected [r, g, b] or [r, g, b, a]", where, key);
    return false;
  }
  glm::vec4 v{1.0f};
  for (size_t i = 0; i < c.size(); ++i) {
    if (!c[i].is_number() || c[i].get<double>() < 0.0 || c[i].get<double>() > 1.0) {
      error = fmt::format("{}.{}[{}]: expected a number from 0 to 1", where, key, i);
      return false;
    }
    v[static_cast<int>(i)] = c[i].get<float>();
  }
  out = v;
  return true;
}

}  // namespace

// Stops at the first problem with error set and the bikes accepted so far still in the list: a
// fault in bikes[2] returns bikes 0 and 1 together with the message.
BikeList ParseBikes(const std::string& text, const std::string& file) {
  BikeList out;
  // The last argument turns parse exceptions off; malformed text comes back as a discarded value
  // instead.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("bikes") || !j["bikes"].is_array()) {
    out.error = fmt::format("{}: bikes: expected an object with a \"bikes\" array", file);
    return out;
  }
  const auto& arr = j["bikes"];
  if (arr.size() != MenuManager::kBikeCount) {
    out.error = fmt::format("{}: bikes: expected {} bikes, found {}", file, MenuManager::kBikeCount, arr.size());
    return out;
  }
  for (size_t i = 0; i < arr.size(); ++i) {
    const auto& b = arr[i];
    const std::string where = fmt::format("{}: bikes[{}]", file, i);
    MenuVehicle v;
    // resourceName has no default because it is the preference key under which ownership is saved,
    // and the value Play stores as the player's vehicle.
    if (!b.is_object() || !b.contains("resourceName") || !b["resourceName"].is_string() ||
        b["resourceName"].get<std::string>().empty()) {
      out.error = where + ".resourceName: expected a non-empty string";
      return out;
    }
    v.resourceName = b["resourceName"].get<std::string>();
    v.name = b.value("name", v.resourceName);
    // A missing key keeps the MenuVehicle default. The range is tested as long long before
    // narrowing, so a price of 5000000000 is refused rather than wrapped into an int.
    auto intField = [&](const char* key, int& dst, int lo, int hi) {
      if (!b.contains(key)) return true;
      if (!b[key].is_number_integer() || b[key].get<long long>() < lo || b[key].get<long long>() > hi) {
        out.error = fmt::format("{}.{}: expected a whole number from {} to {}", where, key, lo, hi);
        return false;
      }
      dst = b[key].get<int>();
      return true;
    };
    auto statField = [&](const char* key, float& dst) {
      if (!b.contains(key)) return true;
      if (!b[key].is_number() || b[key].get<double>() < 0.0 || b[key].get<double>() > 1.0) {
        out.error = fmt::format("{}.{}: expected a number from 0 to 1", where, key);
        return false;
      }
      dst = b[key].get<float>();
      return true;
    };
    if (!intField("price", v.price, 0, 100000000) || !intField("topSpeed", v.topSpeed, 1, 1000)) return out;
    if (!statField("speed", v.speed) || !statField("acceleration", v.acceleration) ||
        !statField("handling", v.handling) || !statField("braking", v.braking))
      return out;
    if (b.contains("unlocked")) {
      if (!b["unlocked"].is_boolean()) {
        out.error = where + ".unlocked: expected true or false";
        return out;
      }
      v.unlocked = b["unlocked"].get<bool>();
    }
    if (!ReadColor(b, "bodyColor", v.bodyColor, out.error, where) ||
        !ReadColor(b, "riderColor", v.riderColor, out.error, where))
      return out;
    // Two bikes with one resourceName would share a single ownership key, so buying either would
    // unlock both at the next start.
    for (const auto& other : out.bikes)
      if (other.resourceName == v.resourceName) {
        out.error = fmt::format("{}.resourceName: '{}' is used twice", where, v.resourceName);
        return out;
      }
    out.bikes.push_back(std::move(v));
  }
  return out;
}

BikeList LoadBikes() {
  auto text = platform::Resources::ReadDataFile("bikes.json");
  if (!text) {
    BikeList out;
    out.error = platform::Resources::DataDir() + "/bikes.json: cannot be read";
    return out;
  }
  return ParseBikes(*text, "bikes.json");
}

// unlocked is not set here; it depends on the save, and CheckForUnlockedVehiclesAndTracks fills it
// in.
MenuTrack ToMenuTrack(const trackdata::LevelRecord& level) {
  MenuTrack t;
  t.name = level.name;
  t.sceneName = level.sceneName;
  t.raceType = level.raceType;
  t.aiDifficulty = level.aiDifficulty;
  t.laps = level.laps;
  t.aiCount = level.aiCount;
  t.price = level.price;
  t.track = level.track;
  t.image = level.image;
  return t;
}

// Carries on past errors, so true can come with a non-empty errors list: the result says that
// there is at least one bike and one track. Bikes go first because the customise list takes their
// count and SetTables reads them.
bool MenuData::Load() {
  errors.clear();
  BikeList bikes = LoadBikes();
  if (!bikes.error.empty()) errors.push_back(bikes.error);
  menuVehicles = std::move(bikes.bikes);
  trackdata::LevelList levels = trackdata::LoadLevels();
  for (auto& e : levels.errors) errors.push_back(e);
  menuTracks.clear();
  for (const auto& l : levels.levels) menuTracks.push_back(ToMenuTrack(l));
  CustomizeList custom = LoadCustomizeList(static_cast<int>(menuVehicles.size()));
  if (!custom.error.empty()) errors.push_back(custom.error);
  bodyColors = std::move(custom.bodyColors);
  rims = std::move(custom.rims);
  SetTables();
  return !menuVehicles.empty() && !menuTracks.empty();
}

// Rebuilds the shared tables from empty so that a second Load does not append duplicates. Entry i
// belongs to bike i.
void MenuData::SetTables() const {
  MenuBikeTables& t = MenuManager::mee();
  t.BikeMaxSpeed.clear();
  t.BikeName.clear();
  t.BikeMaterial.clear();
  t.PersonMaterial.clear();
  t.RimMaterial.clear();
  for (size_t i = 0; i < menuVehicles.size(); ++i) {
    const int k = static_cast<int>(i);
    t.BikeMaxSpeed.push_back(menuVehicles[i].topSpeed);
    t.BikeName.push_back(menuVehicles[i].name);
    // Without skins the three texture tables stay empty while names and speeds are filled, so
    // their sizes can differ.
    if (!skins) continue;
    t.BikeMaterial.push_back(vehicle::BikeBodyTexture(k));
    t.PersonMaterial.push_back(vehicle::RiderTexture(k));
    t.RimMaterial.push_back(vehicle::StockRimTexture());
  }
}

void MenuData::StartUp() {
  PlayerData::LoadCurrency();
  Prefs().SetString("MobileControlType", "Touch");
  if (Prefs().HasKey("SelectedVehicle")) vehicleIndex = Prefs().GetInt("SelectedVehicle");
  // A stored index with no bike (a damaged save, or a shorter bike list) would leave Play unable
  // to start a race: the first bike instead.
  if (vehicleIndex < 0 || vehicleIndex >= static_cast<int>(menuVehicles.size())) vehicleIndex = 0;
  // This writes a missing "UnlockedLevels", which InitialiseLevelFlags then reads. On a first
  // start the level flags do not exist yet, but the count of 1 already opens track 0.
  CheckForUnlockedVehiclesAndTracks();
  InitialiseLevelFlags();
  LoadCustomizations();
}

// A bike the data file gives away is first written to the save, then read back like a bought one.
// It therefore stays owned even if the file later marks it locked.
void MenuData::CheckForUnlockedVehiclesAndTracks() {
  if (!Prefs().HasKey("UnlockedLevels")) Prefs().SetInt("UnlockedLevels", 1);
  for (auto& v : menuVehicles) {
    if (v.unlocked) Prefs().SetInt(v.resourceName, 1);
    v.unlocked = Prefs().GetInt(v.resourceName) == 1;
  }
  // A level opens by progress or by its own flag: with a count of 3 and levelss5 set to 1, tracks
  // 0, 1, 2 and 5 are open.
  const int unlockedLevels = Prefs().GetInt("UnlockedLevels");
  for (size_t i = 0; i < menuTracks.size(); ++i)
    menuTracks[i].unlocked = static_cast<int>(i) < unlockedLevels || Prefs().GetInt(fmt::format("levelss{}", i)) == 1;
}

// levelss0 doubles as the mark that the flags were set up. Writing the zeros on every start would
// wipe bought levels.
void MenuData::InitialiseLevelFlags() {
  if (!Prefs().HasKey("levelss0")) {
    Prefs().SetInt("levelss0", 1);
    for (int i = 1; i < MenuManager::kLevelFlagCount; ++i) Prefs().SetInt(fmt::format("levelss{}", i), 0);
  }
  // Only the level flags there are: a save grown past the last level (winning it unlocks one
  // more) or damaged to a huge count must neither add keys nor keep the start-up writing for ever.
  const int unlockedLevels = std::min(Prefs().GetInt("UnlockedLevels"), MenuManager::kLevelFlagCount);
  // A count of 4 sets flags 1 to 3; flag 0 was set above. A count of 1 or less writes nothing.
  for (int i = 1; i <= unlockedLevels - 1; ++i) Prefs().SetInt(fmt::format("levelss{}", i), 1);
}

// A locked level still becomes trackIndex, so the screen can show it, but the result is false and
// CurrentLevel and its reward keep their earlier values. CurrentLevel counts from 1: index 4 gives
// 5.
bool MenuData::ShowTrack(int index) {
  if (menuTracks.empty()) return false;
  // After the last level is won "UnlockedLevels" is one past the list: show the last level.
  trackIndex = std::clamp(index, 0, static_cast<int>(menuTracks.size()) - 1);
  const MenuTrack& t = menuTracks[static_cast<size_t>(trackIndex)];
  if (!t.unlocked) return false;
  MenuManager::CurrentLevel = trackIndex + 1;
  MenuManager::CurrentLevelReward = t.price;
  return true;
}

// Returns an empty string, before writing anything, when there is no bike or track or the track is
// locked.
std::string MenuData::Play() {
  const MenuVehicle* v = Vehicle();
  const MenuTrack* t = Track();
  if (!v || !t || !t->unlocked) return "";
  // The race is the level on the screen, whatever was shown before it.
  MenuManager::CurrentLevel = trackIndex + 1;
  MenuManager::CurrentLevelReward = t->price;
  Prefs().SetInt("SelectedVehicle", vehicleIndex);
  Prefs().SetString("PlayerVehicle", v->resourceName);
  Prefs().SetString("RaceType", t->raceType);
  Prefs().SetString("AiDifficulty", t->aiDifficulty);
  Prefs().SetInt("Opponents", t->aiCount);
  Prefs().SetInt("Laps", t->laps);
  Prefs().SetInt("MVehicleIndex", vehicleIndex);
  return t->sceneName;
}

namespace {
constexpr std::array<const char*, kRaceTypes> kRaceTypeNames = {"Circuit", "LapKnockout", "TimeTrial", "SpeedTrap",
                                                                 "Checkpoints", "Elimination", "Drift"};
// Same order as kRaceTypeNames: RaceTypeText looks up a position there and reads the text here.
constexpr std::array<const char*, kRaceTypes> kRaceTypeTexts = {"巡回赛", "圈数淘汰赛", "计时赛", "测速点赛",
                                                                 "检查点", "淘汰赛", "漂移"};
// Matched letter for letter by AiDifficultyIndex and saved by Play, so these strings are data, not
// display text.
constexpr std::array<const char*, 8> kAiDifficultyNames = {"Custom", "Easy", "EasyMedium", "Meduim",
                                                           "Hard", "veryHard1", "extremHard2", "TooHard3"};
}  // namespace

const char* RaceTypeName(int index) { return index >= 0 && index < kRaceTypes ? kRaceTypeNames[static_cast<size_t>(index)] : ""; }
const char* AiDifficultyName(int index) {
  return index >= 0 && index < static_cast<int>(kAiDifficultyNames.size()) ? kAiDifficultyNames[static_cast<size_t>(index)] : "";
}
// Gives a zero-based position, or -1 for an unknown name; raceTypeIndex in AdjustRaceType counts
// from 1.
int RaceTypeIndex(const std::string& name) {
  for (size_t i = 0; i < kRaceTypeNames.size(); ++i)
    if (name == kRaceTypeNames[i]) return static_cast<int>(i);
  return -1;
}
int AiDifficultyIndex(const std::string& name) {
  for (size_t i = 0; i < kAiDifficultyNames.size(); ++i)
    if (name == kAiDifficultyNames[i]) return static_cast<int>(i);
  return -1;
}
std::string RaceTypeText(const std::string& raceType) {
  const int i = RaceTypeIndex(raceType);
  return i < 0 ? "" : kRaceTypeTexts[static_cast<size_t>(i)];
}

void MenuData::BuyVehicle(int index) {
  if (!ValidVehicle(index)) return;
  MenuVehicle& v = menuVehicles[static_cast<size_t>(index)];
  PlayerData::DeductCurrency(v.price);
  RewardVehicle(index);
}

// Sets both the flag in memory and the saved key that the start-up check reads, so the bike stays
// owned after a restart.
void MenuData::RewardVehicle(int index) {
  if (!ValidVehicle(index)) return;
  MenuVehicle& v = menuVehicles[static_cast<size_t>(index)];
  v.unlocked = true;
  Prefs().SetInt(v.resourceName, 1);
}

// Sets this level's own flag and leaves "UnlockedLevels" alone, so buying a later level does not
// open those before it. The key holds the list position, so reordering levels would move
// purchases.
void MenuData::BuyTrack(int index) {
  if (!ValidTrack(index)) return;
  MenuTrack& t = menuTracks[static_cast<size_t>(index)];
  PlayerData::DeductCurrency(t.price);
  t.unlocked = true;
  Prefs().SetInt(fmt::format("levelss{}", index), 1);
}

// Steps from raceTypeIndex, not from the track's raceType, so the two must agree beforehand. The
// index counts from 1: 3 plus 1 gives 4, which is name 3, "SpeedTrap". It stops at either end
// without wrapping.
void MenuData::AdjustRaceType(int val) {
  MenuTrack* t = Track();
  if (!t) return;
  raceTypeIndex = std::clamp(raceTypeIndex + val, 1, kRaceTypes);
  t->raceType = RaceTypeName(raceTypeIndex - 1);
}

// Changes the track in memory; the value reaches the preferences when Play runs.
void MenuData::AdjustLaps(int val) {
  if (MenuTrack* t = Track()) t->laps = std::clamp(t->laps + val, 1, 1000);
}

// Zero is allowed, which gives a race without opponents.
void MenuData::AdjustAiCount(int val) {
  if (MenuTrack* t = Track()) t->aiCount = std::clamp(t->aiCount + val, 0, kMaxOpponents);
}

// Unlike the race type, no 1 is subtracted: "Custom" fills position 0, so index 1 is already
// "Easy", and stepping up from 4 stays at "Hard".
void MenuData::AdjustAiDifficulty(int val) {
  MenuTrack* t = Track();
  if (!t) return;
  // Positions 1..4 stand for Easy .. Hard. "Custom" is no difficulty a race can load (the race
  // would keep whatever its scene had), so the control never offers it.
  aiDiffIndex = std::clamp(aiDiffIndex + val, 1, 4);
  t->aiDifficulty = AiDifficultyName(aiDiffIndex);
}
