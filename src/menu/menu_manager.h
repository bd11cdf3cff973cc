#pragma once
// The garage menu's state that outlives the menu scene, and the data path its screens use:
// the bike list (data/bikes.json), the level list (data/levels.json), the start-up key
// initialisation, level selection and the race set-up keys written when Play is pressed.
//
// The race scene reads CurrentLevel, CurrentLevelReward and the per-bike tables through
// MenuManager's statics; it sets ComingForLevels when it returns to the menu.
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render.h"
#include "track/track_data.h"

// One bike of the menu's list (twelve of them, indices 0..11).
struct MenuVehicle {
  std::string name;
  std::string resourceName;  // its identity: shown name, saved owned key, "PlayerVehicle"
  int price = 0;
  bool unlocked = false;     // owned (from the start, in the data; from the save after start-up)
  int topSpeed = 150;        // km/h in the race
  float speed = 0.0f, acceleration = 0.0f, handling = 0.0f, braking = 0.0f;  // stat bars 0..1
  glm::vec4 bodyColor{1.0f};
  glm::vec4 riderColor{1.0f};
};

// One level of the menu's list, in play order.
struct MenuTrack {
  std::string name;
  std::string sceneName;
  std::string raceType = "Circuit";      // a RaceType member name
  std::string aiDifficulty = "Meduim";   // an AiDifficulty member name
  int laps = 3;
  int aiCount = 4;
  int price = 0;  // price of the level and its winning reward
  bool unlocked = false;
  std::string track;  // layout name
};

// The per-bike tables the race reads by bike index ("MVehicleIndex").
struct MenuBikeTables {
  std::vector<int> BikeMaxSpeed;
  std::vector<platform::TextureRef> BikeMaterial;    // body skins
  std::vector<platform::TextureRef> PersonMaterial;  // rider skins
};

class MenuManager {
 public:
  static constexpr int kBikeCount = 12;
  static constexpr int kLevelFlagCount = 20;  // "levelss0" .. "levelss19"

  static inline int CurrentLevel = 1;        // 1-based level number last shown unlocked
  static inline int CurrentLevelReward = 1;  // that level's reward
  static inline bool ComingForLevels = false;
  // The tables of the menu that ran last (filled from the bike list by MenuData::Load).
  static MenuBikeTables& mee();
};

// Loading results: the records, or one line naming the file, field and value at fault.
struct BikeList {
  std::vector<MenuVehicle> bikes;
  std::string error;
};
BikeList ParseBikes(const std::string& text, const std::string& file);
BikeList LoadBikes();  // data/bikes.json

// The menu's data without its screens.
class MenuData {
 public:
  std::vector<MenuVehicle> menuVehicles;
  std::vector<MenuTrack> menuTracks;
  std::vector<std::string> errors;  // of loading
  int vehicleIndex = 0;
  int trackIndex = 0;

  // Reads bikes.json and levels.json and fills MenuManager::mee()'s tables.
  bool Load();
  void SetTables() const;

  // What the menu does when it starts: the currency load (a first start clears the save),
  // "MobileControlType" := "Touch", the bike index from "SelectedVehicle", the owned-bike and
  // level unlock states, and the "levelss" flags.
  void StartUp();
  void CheckForUnlockedVehiclesAndTracks();
  void InitialiseLevelFlags();

  // The level screen showing `index`: an unlocked level becomes CurrentLevel with its reward.
  // False (and nothing changed) for a locked or missing level.
  bool ShowTrack(int index);
  // The garage's purchase: a bike not owned yet whose price the currency covers is paid for and
  // owned from then on (saved under its resourceName). False, and nothing changed, otherwise.
  bool BuyVehicle(int index);
  // Writes the race set-up keys for the chosen bike and the shown level; returns the scene to load
  // ("" when the bike or level index is out of range).
  std::string Play();
};

// Menu numbers of a level record from the level file.
MenuTrack ToMenuTrack(const trackdata::LevelRecord& level);
