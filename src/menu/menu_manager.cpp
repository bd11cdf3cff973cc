/*
 * Turns the bike and level files into the records the menu browses, and keeps those records in
 * step with the saved keys. Load reads both lists and copies the per-bike values into the shared
 * tables behind mee(), which the race indexes by bike. StartUp comes after Load, because it checks
 * the stored bike index against the loaded list and replaces the records' ownership flags with the
 * saved ones. From then on ShowTrack and BuyVehicle change the selection and the ownership, and
 * Play writes the chosen pair as the keys of the next race.
 */
#include "menu/menu_manager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "menu/player_data.h"
#include "platform/prefs.h"
#include "platform/resources.h"

using platform::Prefs;

// The tables are built on the first call and live until the program ends, so every caller shares
// one object and the race can still read it after the menu scene is gone.
MenuBikeTables& MenuManager::mee() {
  static MenuBikeTables tables;
  return tables;
}

namespace {

// An absent key counts as success and leaves the caller's default colour in place. The value is
// built in a local and copied out only when each component has passed, so a bad colour never
// half-overwrites `out`.
bool ReadColor(const nlohmann::json& j, const char* key, glm::vec4& out, std::string& error, const std::string& where) {
  if (!j.contains(key)) return true;
  const auto& c = j[key];
  if (!c.is_array() || (c.size() != 3 && c.size() != 4)) {
    error = fmt::format("{}.{}: expected [r, g, b] or [r, g, b, a]", where, key);
    return false;
  }
  // Starting from ones makes alpha 1 when three numbers are given: [1, 0.5, 0] becomes (1, 0.5, 0,
  // 1).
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

BikeList ParseBikes(const std::string& text, const std::string& file) {
  BikeList out;
  // With exceptions turned off, malformed text gives a discarded value, which the next test
  // reports like any other wrong shape.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("bikes") || !j["bikes"].is_array()) {
    out.error = fmt::format("{}: bikes: expected an object with a \"bikes\" array", file);
    return out;
  }
  const auto& arr = j["bikes"];
  // The count must match exactly, since bikes are addressed by position in the saved index and in
  // the race tables.
  if (arr.size() != MenuManager::kBikeCount) {
    out.error = fmt::format("{}: bikes: expected {} bikes, found {}", file, MenuManager::kBikeCount, arr.size());
    return out;
  }
  for (size_t i = 0; i < arr.size(); ++i) {
    const auto& b = arr[i];
    // Prefix of the messages for this record, so a bad price in the third bike reads "bikes.json:
    // bikes[2].price: ...".
    const std::string where = fmt::format("{}: bikes[{}]", file, i);
    MenuVehicle v;
    if (!b.is_object() || !b.contains("resourceName") || !b["resourceName"].is_string() ||
        b["resourceName"].get<std::string>().empty()) {
      out.error = where + ".resourceName: expected a non-empty string";
      return out;
    }
    v.resourceName = b["resourceName"].get<std::string>();
    v.name = b.value("name", v.resourceName);
    // Both field helpers treat a missing key as success and keep the struct's default, for example
    // a topSpeed of 150. The range is tested on the wide value before it is narrowed to int, and a
    // fractional number is refused rather than rounded.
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
    // resourceName is also the key under which ownership is saved, so two bikes sharing one would
    // be bought and unlocked together.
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

// `unlocked` is left false here; it comes from the save, in CheckForUnlockedVehiclesAndTracks.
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
  return t;
}

// Errors are collected rather than stopping the load, so one call can report on both files. The
// result says only that there is at least one bike and one level; read `errors` for the problems.
bool MenuData::Load() {
  errors.clear();
  BikeList bikes = LoadBikes();
  if (!bikes.error.empty()) errors.push_back(bikes.error);
  menuVehicles = std::move(bikes.bikes);
  trackdata::LevelList levels = trackdata::LoadLevels();
  for (auto& e : levels.errors) errors.push_back(e);
  menuTracks.clear();
  for (const auto& l : levels.levels) menuTracks.push_back(ToMenuTrack(l));
  SetTables();
  return !menuVehicles.empty() && !menuTracks.empty();
}

// Rebuilds the columns in list order, so that entry i belongs to bike i. Clearing first keeps a
// second load from appending a second set. Each skin is a single-pixel texture of the bike's plain
// colour.
void MenuData::SetTables() const {
  MenuBikeTables& t = MenuManager::mee();
  t.BikeMaxSpeed.clear();
  t.BikeMaterial.clear();
  t.PersonMaterial.clear();
  for (const auto& v : menuVehicles) {
    t.BikeMaxSpeed.push_back(v.topSpeed);
    t.BikeMaterial.push_back(platform::Texture::Create(v.resourceName + " body", 1, 1, v.bodyColor));
    t.PersonMaterial.push_back(platform::Texture::Create(v.resourceName + " rider", 1, 1, v.riderColor));
  }
}

void MenuData::StartUp() {
  // Has to come before the other steps: a first start clears the save here, which would wipe keys
  // written earlier.
  PlayerData::LoadCurrency();
  Prefs().SetString("MobileControlType", "Touch");
  if (Prefs().HasKey("SelectedVehicle")) vehicleIndex = Prefs().GetInt("SelectedVehicle");
  // A stored index with no bike (a damaged save, or a shorter bike list) would leave Play unable
  // to start a race: the first bike instead.
  if (vehicleIndex < 0 || vehicleIndex >= static_cast<int>(menuVehicles.size())) vehicleIndex = 0;
  // Runs before the flags are set up because it creates "UnlockedLevels", which
  // InitialiseLevelFlags reads.
  CheckForUnlockedVehiclesAndTracks();
  InitialiseLevelFlags();
}

void MenuData::CheckForUnlockedVehiclesAndTracks() {
  if (!Prefs().HasKey("UnlockedLevels")) Prefs().SetInt("UnlockedLevels", 1);
  for (auto& v : menuVehicles) {
    // A bike owned from the start in the data is written to the save first, so that the next line
    // can take the save as the sole source of ownership.
    if (v.unlocked) Prefs().SetInt(v.resourceName, 1);
    v.unlocked = Prefs().GetInt(v.resourceName) == 1;
  }
  // A level is open if it lies within the unlocked count or has its own flag. With a count of 3,
  // levels 0 to 2 are open, and level 7 is open too if "levelss7" is 1.
  const int unlockedLevels = Prefs().GetInt("UnlockedLevels");
  for (size_t i = 0; i < menuTracks.size(); ++i)
    menuTracks[i].unlocked = static_cast<int>(i) < unlockedLevels || Prefs().GetInt(fmt::format("levelss{}", i)) == 1;
}

void MenuData::InitialiseLevelFlags() {
  // "levelss0" stands for the whole set: when it is missing, the other flags are all written as 0
  // before the unlocked ones are raised below.
  if (!Prefs().HasKey("levelss0")) {
    Prefs().SetInt("levelss0", 1);
    for (int i = 1; i < MenuManager::kLevelFlagCount; ++i) Prefs().SetInt(fmt::format("levelss{}", i), 0);
  }
  // Only the level flags there are: a save grown past the last level (winning it unlocks one
  // more) or damaged to a huge count must neither add keys nor keep the start-up writing for ever.
  const int unlockedLevels = std::min(Prefs().GetInt("UnlockedLevels"), MenuManager::kLevelFlagCount);
  for (int i = 1; i <= unlockedLevels - 1; ++i) Prefs().SetInt(fmt::format("levelss{}", i), 1);
}

bool MenuData::ShowTrack(int index) {
  if (index < 0 || index >= static_cast<int>(menuTracks.size())) return false;
  // The shown level moves before the lock is tested, so a locked level can be looked at while
  // CurrentLevel and its reward stay with the last unlocked one.
  trackIndex = index;
  const MenuTrack& t = menuTracks[static_cast<size_t>(index)];
  if (!t.unlocked) return false;
  MenuManager::CurrentLevel = index + 1;
  MenuManager::CurrentLevelReward = t.price;
  return true;
}

// Every refusal comes before the payment, so a failed purchase costs nothing. A balance equal to
// the price is enough.
bool MenuData::BuyVehicle(int index) {
  if (index < 0 || index >= static_cast<int>(menuVehicles.size())) return false;
  MenuVehicle& v = menuVehicles[static_cast<size_t>(index)];
  if (v.unlocked || PlayerData::GetCurrency() < v.price) return false;
  PlayerData::DeductCurrency(v.price);
  Prefs().SetInt(v.resourceName, 1);
  v.unlocked = true;
  return true;
}

// Both indices are checked before the first key is written, so an empty result leaves the save as
// it was.
std::string MenuData::Play() {
  if (vehicleIndex < 0 || vehicleIndex >= static_cast<int>(menuVehicles.size())) return "";
  if (trackIndex < 0 || trackIndex >= static_cast<int>(menuTracks.size())) return "";
  const MenuVehicle& v = menuVehicles[static_cast<size_t>(vehicleIndex)];
  const MenuTrack& t = menuTracks[static_cast<size_t>(trackIndex)];
  Prefs().SetInt("SelectedVehicle", vehicleIndex);
  Prefs().SetString("PlayerVehicle", v.resourceName);
  Prefs().SetString("RaceType", t.raceType);
  Prefs().SetString("AiDifficulty", t.aiDifficulty);
  Prefs().SetInt("Opponents", t.aiCount);
  Prefs().SetInt("Laps", t.laps);
  // The same number as "SelectedVehicle", under the key the race uses to index the bike tables;
  // StartUp reads the other one to restore the choice.
  Prefs().SetInt("MVehicleIndex", vehicleIndex);
  return t.sceneName;
}
