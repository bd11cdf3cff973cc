#pragma once
// The garage menu's data and every rule of it that needs no screen: the bike list
// (data/bikes.json), the level list (data/levels.json), the body colours and rims
// (data/customize.json), the start-up key initialisation, ownership and purchases, the level
// adjust controls and the race set-up keys written when Play is pressed. The menu scene's
// MenuManager (menu_manager.h) drives it; the command line's races use it directly.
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
  glm::vec4 bodyColor{1.0f};   // the bike's colour where a plain one is drawn (icons)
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
  std::string image;  // picture name
};

// A body colour or a rim for sale.
struct CustomizeItem {
  std::string name;
  int ID = 0;        // what the item's button passes; unique within its list
  int price = 0;
  bool unlocked = false;  // owned by the bike now shown
};

// A colour's or rim's look on one bike.
struct BodyColorAndRims {
  // Made when first worn (most are never shown in a run), hence mutable.
  mutable std::string vehicle_name;
  mutable platform::TextureRef texture;
};

struct VisualUpgrade : CustomizeItem {
  std::vector<BodyColorAndRims> visualUpgrade;  // by bike index
  glm::vec3 main{1.0f}, second{1.0f};  // colours: the paint; rims: main is the rim's colour
  bool stock = false;                  // colours: the bike's factory paint
  std::vector<int> bikes;              // bike indices it is made for (empty: all)
};

// The per-bike tables the race reads by bike index ("MVehicleIndex"): top speed and the textures
// the bike wears now (its current colour and rim once applied). The texture columns are empty
// when the menu was loaded without skins (MenuData::skins).
struct MenuBikeTables {
  std::vector<int> BikeMaxSpeed;
  std::vector<std::string> BikeName;                 // the bike's name (the racer lists' vehicle)
  std::vector<platform::TextureRef> BikeMaterial;    // body skins
  std::vector<platform::TextureRef> PersonMaterial;  // rider skins
  std::vector<platform::TextureRef> RimMaterial;     // rims
};

// Loading results: the records, or one line naming the file, field and value at fault.
struct BikeList {
  std::vector<MenuVehicle> bikes;
  std::string error;
};
BikeList ParseBikes(const std::string& text, const std::string& file);
BikeList LoadBikes();  // data/bikes.json

struct CustomizeList {
  std::vector<VisualUpgrade> bodyColors, rims;
  std::string error;
};
// Textures are made for `bikeCount` bikes.
CustomizeList ParseCustomizeList(const std::string& text, const std::string& file, int bikeCount);
CustomizeList LoadCustomizeList(int bikeCount);  // data/customize.json

// The level settings a level screen's adjust controls may pick from.
inline constexpr int kRaceTypes = 7;     // Circuit .. Drift
inline constexpr int kMaxOpponents = 5;
const char* RaceTypeName(int index);     // 0..6 -> "Circuit" .. "Drift"; "" outside
const char* AiDifficultyName(int index); // 0..7 -> "Custom" .. "TooHard3"; "" outside
int RaceTypeIndex(const std::string& name);      // -1 when unknown
int AiDifficultyIndex(const std::string& name);  // -1 when unknown
// What the level screen shows for a race type: "巡回赛" for "Circuit", ...
std::string RaceTypeText(const std::string& raceType);

// The menu's data without its screens.
class MenuData {
 public:
  std::vector<MenuVehicle> menuVehicles;
  std::vector<MenuTrack> menuTracks;
  std::vector<VisualUpgrade> bodyColors, rims;
  std::vector<std::string> errors;  // of loading
  int vehicleIndex = 0;
  int trackIndex = 0;
  // The adjust controls' positions (1-based, as the controls count).
  int raceTypeIndex = 1;
  int aiDiffIndex = 1;
  // Whether the tables get the bikes' skins; a run that draws nothing (a headless race) leaves
  // the texture columns empty, which every reader takes as "leave the bike as it is".
  bool skins = true;

  // Reads the three data files and fills MenuManager::mee()'s tables.
  bool Load();
  void SetTables() const;

  // What the menu does when it starts: the currency load (a first start clears the save),
  // "MobileControlType" := "Touch", the bike index from "SelectedVehicle", the owned-bike and
  // level unlock states, the "levelss" flags and every bike's current colour and rim.
  void StartUp();
  void CheckForUnlockedVehiclesAndTracks();
  void InitialiseLevelFlags();

  bool ValidVehicle(int index) const { return index >= 0 && index < static_cast<int>(menuVehicles.size()); }
  bool ValidTrack(int index) const { return index >= 0 && index < static_cast<int>(menuTracks.size()); }
  const MenuVehicle* Vehicle() const { return ValidVehicle(vehicleIndex) ? &menuVehicles[static_cast<size_t>(vehicleIndex)] : nullptr; }
  MenuTrack* Track() { return ValidTrack(trackIndex) ? &menuTracks[static_cast<size_t>(trackIndex)] : nullptr; }

  // The level screen showing `index` (clamped into the list): an unlocked level becomes
  // CurrentLevel with its reward. False for a locked level or an empty list.
  bool ShowTrack(int index);
  // Writes the race set-up keys for the chosen bike and the shown level, and makes that level
  // CurrentLevel with its reward; returns the scene to load. "" and nothing written when the bike
  // or level index is out of range or the level is locked.
  std::string Play();

  // Purchases, once the price has been checked against the balance: deducts it and unlocks.
  void BuyVehicle(int index);
  void BuyTrack(int index);
  // The share reward's unlock of a bike (no payment).
  void RewardVehicle(int index);

  // The adjust controls of the level screen (the shown level's record only; nothing is saved).
  void AdjustRaceType(int val);
  void AdjustLaps(int val);
  void AdjustAiCount(int val);
  void AdjustAiDifficulty(int val);

  // Colours and rims. Indices are positions in bodyColors / rims; out of range does nothing.
  // Texture of an item on a bike: null (and the configuration message logged) when missing.
  platform::TextureRef ColorTexture(int colorIndex, int bikeIndex) const;
  platform::TextureRef RimTexture(int rimIndex, int bikeIndex) const;
  // Which items the bike owns: every item's `unlocked` from the save (free items are owned).
  void CheckForUnlockedCustomizations(int bikeIndex);
  // Marks the item owned by the bike, makes it the bike's current one and puts it in the tables.
  void ApplyColorCustomization(int colorIndex, int bikeIndex);
  void ApplyRimCustomization(int rimIndex, int bikeIndex);
  // Every bike's stored current colour and rim into the tables; stored indices outside the lists
  // are ignored.
  void LoadCustomizations();
  int ColorIndexById(int id) const;
  int RimIndexById(int id) const;
};

// Menu numbers of a level record from the level file.
MenuTrack ToMenuTrack(const trackdata::LevelRecord& level);
