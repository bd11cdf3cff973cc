#pragma once
// Track layouts and the level list, read from data/tracks/<name>.json and data/levels.json.
//
// Everything a layout places (grid slots, checkpoints, zones, cameras, scenery) is given as a
// route distance `at` (metres along the waypoint circuit's chord parameter from node 0, where the
// finish line is; negative = before the line) and a lateral `offset` (metres right of the centre
// line). That keeps every placement on the route by construction and lets the geometry builder
// and the tests reason in route terms.
//
// Loading never throws and never trusts the file: the result is either the record or one line
// "<file>: <field path>: <problem>" naming the offending value. Files over kMaxFileBytes or
// nested deeper than kMaxDepth are refused before parsing.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace trackdata {

inline constexpr std::size_t kMaxFileBytes = 512 * 1024;
inline constexpr int kMaxDepth = 8;
inline constexpr int kMinGridSlots = 9;
// How far behind node 0 the front grid slot must stand. A standing racer's progress point settles
// up to 5 m ahead of it and its look-ahead target 20 m beyond that; node 0 registers only while the
// target is within 10 m of it. From a slot closer than 15 m the target is already past node 0 at
// the start, node 0 never registers and the racer's first lap does not count.
inline constexpr float kGridClearanceBehindNodeZero = 15.0f;

template <typename T>
struct Loaded {
  std::optional<T> value;
  std::string error;  // set when value is empty
  explicit operator bool() const { return value.has_value(); }
};

struct Placement {
  float at = 0.0f;      // route distance, metres
  float offset = 0.0f;  // metres right of the centre line
};

struct TimeCheckpoint {
  float at = 0.0f;
  float timeToAdd = 10.0f;  // seconds added to the count-down clock
};

struct Zone {
  float at = 0.0f;
  float length = 40.0f;  // metres along the route
};

struct BrakeZone {
  float at = 0.0f;
  float length = 30.0f;
  float targetSpeed = 80.0f;  // the AI's speed limit inside, in the vehicle's speed unit
};

struct CameraSpot {
  float at = 0.0f;
  float offset = 20.0f;
  float height = 6.0f;
};

struct Scenery {
  std::string kind;  // "tree", "rock", "stand", "light", "sign"
  float at = 0.0f;
  float offset = 0.0f;
  float scale = 1.0f;
};

enum class Runoff { Grass = 0, Sand = 1 };

struct TrackData {
  std::string file;  // as given to the loader, for messages
  std::string name;  // layout name (the file's stem)
  std::string title; // shown name of the layout
  float roadWidth = 14.0f;
  float shoulderWidth = 1.5f;
  float runoffWidth = 10.0f;
  Runoff runoff = Runoff::Grass;
  float barrierHeight = 1.0f;
  std::vector<glm::vec3> nodes;  // route nodes in driving order; y is the elevation
  float finishLine = 0.0f;       // route distance of the lap line
  float timeTrialStart = -60.0f;
  std::vector<Placement> grid;   // slot 1 first (nearest the line)
  std::vector<TimeCheckpoint> checkpoints;
  std::vector<float> speedTraps;
  std::vector<Zone> nitroZones;
  std::vector<BrakeZone> brakeZones;
  std::vector<CameraSpot> cinematicCameras;
  int minimapSize = 1000;
  glm::vec3 minimapPosition{241.0f, 115.0f, -372.0f};
  std::vector<Scenery> scenery;

  // Closed chord length of the node ring (equal to the circuit's Length).
  float RouteLength() const;
};

struct HelpPage {
  std::string title;
  std::string text;
};

// One level of the menu's list, in play order.
struct LevelRecord {
  std::string name;
  std::string sceneName;
  std::string raceType;      // a RaceType member name
  int raceTypeValue = 0;
  std::string aiDifficulty;  // an AiDifficulty member name
  int aiDifficultyValue = 3;
  int laps = 3;
  int aiCount = 4;
  int price = 0;             // also the winning reward
  std::string image;
  std::string track;         // layout name
  std::optional<HelpPage> helpPage;
  // What the player races in: a bike (the chosen one) or the drift car (in the chosen bike's
  // colours), which drift levels name because only a car scores drift points.
  enum class Vehicle { Bike = 0, DriftCar = 1 };
  Vehicle vehicle = Vehicle::Bike;
  // Time trials: best-lap marks in seconds for places 1, 2 and 3 (gold < silver < bronze). A time
  // trial with them ends after its laps; without them it is endless practice.
  std::optional<std::array<float, 3>> medalTimes;
  // Drift races: banked points for places 1, 2 and 3 (gold > silver > bronze).
  std::optional<std::array<float, 3>> driftMarks;
};

struct LevelList {
  std::vector<LevelRecord> levels;   // the accepted levels, in file order
  std::vector<std::string> errors;   // one line per refused level (or for the whole file)
};

// Member names in value order.
inline constexpr std::string_view kRaceTypeNames[] = {"Circuit",     "LapKnockout", "TimeTrial", "SpeedTrap",
                                                      "Checkpoints", "Elimination", "Drift"};
inline constexpr std::string_view kAiDifficultyNames[] = {"Custom", "Easy",      "EasyMedium",  "Meduim",
                                                          "Hard",   "veryHard1", "extremHard2", "TooHard3"};

// Parses one layout from text; `file` names it in messages, `name` becomes TrackData::name.
Loaded<TrackData> ParseTrack(std::string_view text, const std::string& file, const std::string& name);
// Parses the level list. A level whose layout cannot be loaded, or whose opponents do not fit its
// grid, is refused; `loadTrack` resolves a layout name (null: the data folder's tracks/).
using TrackSource = Loaded<TrackData> (*)(const std::string& layoutName);
LevelList ParseLevels(std::string_view text, const std::string& file, TrackSource loadTrack = nullptr);

// From the data folder: tracks/<name>.json (names are [a-z0-9_]+) and levels.json. Tracks are
// cached after the first successful load.
Loaded<TrackData> LoadTrack(const std::string& layoutName);
LevelList LoadLevels();

// The first accepted level whose scene name matches, with its 1-based number.
struct LevelRef {
  const LevelRecord* record = nullptr;
  int number = 0;
};
LevelRef FindLevel(const LevelList& list, std::string_view sceneName);

// Validates a file on disk: a level list when its top object has "levels", else a layout.
// Returns "" when valid, else the message.
std::string CheckFile(const std::string& path);

}  // namespace trackdata
