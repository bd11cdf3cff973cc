// The garage menu's data path: start-up on a fresh and on a used save, the level flags and owned
// bikes, level selection, the race set-up keys Play writes, and the bike list file.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"

using platform::PrefType;
using platform::Prefs;

namespace {

// Gives each test an empty in-memory store and a freshly loaded menu. The tests call StartUp
// themselves, so they can prepare or inspect the store first.
struct MenuTest : ::testing::Test {
  MenuData menu;
  void SetUp() override {
    platform::SetPrefs(platform::MakeMemoryPrefStore());
    // The level number and reward are static and outlive a test, so they are put back to known
    // values here.
    MenuManager::CurrentLevel = 1;
    MenuManager::CurrentLevelReward = 1;
    // Load could fail without recording an error, and front() on an empty vector is undefined,
    // hence the check before the message is built.
    ASSERT_TRUE(menu.Load()) << (menu.errors.empty() ? "" : menu.errors.front());
    ASSERT_TRUE(menu.errors.empty()) << menu.errors.front();
    // The tests index bikes up to 11 and tracks up to 19 directly, so wrong sizes must stop the
    // test here.
    ASSERT_EQ(menu.menuVehicles.size(), 12u);
    ASSERT_EQ(menu.menuTracks.size(), 20u);
  }
};

}  // namespace

TEST_F(MenuTest, FreshSaveStartUpWritesTheFirstStartKeys) {
  // Copied before StartUp, so the later checks compare against the loaded data and not against
  // flags start-up may have changed.
  std::vector<bool> ownedInData;
  for (const auto& v : menu.menuVehicles) ownedInData.push_back(v.unlocked);
  platform::LogCapture log;
  menu.StartUp();

  EXPECT_EQ(log.Count("Player data has been reset."), 1);
  // The default of -1 tells a stored 0 apart from a key that was never written.
  EXPECT_EQ(Prefs().GetInt("Currency", -1), 0);
  EXPECT_EQ(Prefs().GetString("MobileControlType"), "Touch");
  EXPECT_EQ(Prefs().GetInt("UnlockedLevels"), 1);
  EXPECT_EQ(Prefs().GetInt("levelss0"), 1);
  for (int i = 1; i < 20; ++i) {
    const std::string key = fmt::format("levelss{}", i);
    ASSERT_TRUE(Prefs().HasKey(key)) << key;
    EXPECT_EQ(Prefs().GetInt(key, -1), 0) << key;
  }
  // Level flags are numbered from zero, so twenty levels end at levelss19.
  EXPECT_FALSE(Prefs().HasKey("levelss20"));
  // Bikes owned in the data are written owned under their resource name; the others stay unwritten.
  for (size_t i = 0; i < menu.menuVehicles.size(); ++i) {
    const MenuVehicle& v = menu.menuVehicles[i];
    EXPECT_EQ(Prefs().HasKey(v.resourceName), ownedInData[i]) << v.resourceName;
    EXPECT_EQ(v.unlocked, ownedInData[i]) << v.resourceName;
    if (ownedInData[i]) {
      EXPECT_EQ(Prefs().GetInt(v.resourceName), 1) << v.resourceName;
    }
  }
  // Only the first level is playable, and the level screen opens on it.
  for (size_t i = 0; i < menu.menuTracks.size(); ++i) EXPECT_EQ(menu.menuTracks[i].unlocked, i == 0) << i;
  // UnlockedLevels counts from 1 while ShowTrack takes a zero-based index, so a stored 1 opens
  // track 0, and CurrentLevel then becomes 1 again.
  const int opensOn = Prefs().GetInt("UnlockedLevels") - 1;
  EXPECT_TRUE(menu.ShowTrack(opensOn));
  EXPECT_EQ(MenuManager::CurrentLevel, 1);
  EXPECT_EQ(MenuManager::CurrentLevelReward, menu.menuTracks[0].price);

  // A second start finds "Currency" and clears nothing.
  Prefs().SetString("PlayerName", "kept");
  log.Clear();
  menu.StartUp();
  EXPECT_EQ(log.Count("Player data has been reset."), 0);
  EXPECT_EQ(Prefs().GetString("PlayerName"), "kept");
}

TEST_F(MenuTest, UsedSaveStartUpKeepsWonAndBoughtLevelsAndOwnedBikes) {
  menu.StartUp();  // first start
  // Four unlocked levels mean indices 0 to 3. Level index 9 is opened separately by its own flag,
  // which start-up must not reset to 0 even though it lies beyond the won range.
  Prefs().SetInt("UnlockedLevels", 4);
  Prefs().SetInt("levelss9", 1);  // bought
  Prefs().SetInt("SelectedVehicle", 5);
  const std::string bought = menu.menuVehicles[7].resourceName;
  Prefs().SetInt(bought, 1);
  Prefs().SetString("MobileControlType", "Tilt");

  // A new object shows that the state comes back from the store and not from the first menu's
  // memory.
  MenuData again;
  ASSERT_TRUE(again.Load());
  again.StartUp();
  EXPECT_EQ(again.vehicleIndex, 5);
  EXPECT_EQ(Prefs().GetString("MobileControlType"), "Touch");  // at every start
  for (int i = 1; i < 20; ++i) {
    const int expected = (i <= 3 || i == 9) ? 1 : 0;
    EXPECT_EQ(Prefs().GetInt(fmt::format("levelss{}", i)), expected) << i;
  }
  for (size_t i = 0; i < again.menuTracks.size(); ++i)
    EXPECT_EQ(again.menuTracks[i].unlocked, i < 4 || i == 9) << i;
  EXPECT_TRUE(again.menuVehicles[7].unlocked);

  // A locked level shown on the level screen changes neither the level number nor the reward.
  ASSERT_TRUE(again.ShowTrack(9));
  EXPECT_EQ(MenuManager::CurrentLevel, 10);
  // Index 5 exists but is locked, so the call returns false and level 10 with its reward stays
  // selected. Index 20, tried below, is past the end.
  EXPECT_FALSE(again.ShowTrack(5));
  EXPECT_EQ(MenuManager::CurrentLevel, 10);
  EXPECT_EQ(MenuManager::CurrentLevelReward, again.menuTracks[9].price);
  EXPECT_FALSE(again.ShowTrack(20));
}

TEST_F(MenuTest, StartUpOnOutOfRangeProgressKeysStaysInTheLists) {
  // Winning the last level stores 21; a damaged save can hold anything. The start-up writes only
  // the twenty level flags and falls back to the first bike, so that Play still starts a race.
  struct Case {
    // 21 and 100000 both open flags 1 to 19 and no more, while -5 opens none of them. Of the
    // selected bikes, 3 is kept, and 12 and -1 fall back to 0.
    int unlocked, selected;
    int flagsSet;  // flags 1..19 that end up 1
  } cases[] = {{21, 3, 19}, {100000, 12, 19}, {-5, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unlocked);
    platform::SetPrefs(platform::MakeMemoryPrefStore());
    menu.StartUp();
    Prefs().SetInt("UnlockedLevels", c.unlocked);
    Prefs().SetInt("SelectedVehicle", c.selected);
    MenuData again;
    ASSERT_TRUE(again.Load());
    again.StartUp();
    // Flag 0 is left out of the sum, which is why a full save gives 19 and not 20.
    int set = 0;
    for (int i = 1; i < 20; ++i) set += Prefs().GetInt(fmt::format("levelss{}", i));
    EXPECT_EQ(set, c.flagsSet);
    EXPECT_FALSE(Prefs().HasKey("levelss20"));
    EXPECT_EQ(again.vehicleIndex, c.selected >= 0 && c.selected < 12 ? c.selected : 0);
    // CurrentLevel is static and is not reset by a new store, so level 0 is shown explicitly
    // before Play is asked for its scene.
    again.ShowTrack(0);
    EXPECT_EQ(again.Play(), again.menuTracks[0].sceneName);
  }
}

TEST_F(MenuTest, PlayWritesTheSevenSetUpKeysExactly) {
  menu.StartUp();
  Prefs().SetString("PlayerName", "Mei");
  ASSERT_TRUE(menu.ShowTrack(0));
  // Level settings changed on the level screen are what the race gets.
  MenuTrack& t = menu.menuTracks[0];
  t.raceType = "Drift";
  t.aiDifficulty = "Meduim";
  t.aiCount = 3;
  t.laps = 7;
  // The index is changed in memory only. Play has to write it out as SelectedVehicle and
  // MVehicleIndex, and the matching resource name as PlayerVehicle.
  menu.vehicleIndex = 2;
  const std::string scene = menu.Play();
  EXPECT_EQ(scene, t.sceneName);

  // Expected values are held as text so int and string keys fit one table. The type is compared on
  // its own, because a "2" stored as a string would look the same.
  struct Key {
    const char* key;
    PrefType type;
    std::string text;  // the value as text
  };
  const std::string resource = menu.menuVehicles[2].resourceName;
  const Key keys[] = {
      {"SelectedVehicle", PrefType::Int, "2"}, {"PlayerVehicle", PrefType::String, resource},
      {"RaceType", PrefType::String, "Drift"}, {"AiDifficulty", PrefType::String, "Meduim"},
      {"Opponents", PrefType::Int, "3"},       {"Laps", PrefType::Int, "7"},
      {"MVehicleIndex", PrefType::Int, "2"},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    const auto v = Prefs().Get(k.key);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, k.type);
    if (k.type == PrefType::Int)
      EXPECT_EQ(std::to_string(std::get<int>(v->value)), k.text);
    else
      EXPECT_EQ(std::get<std::string>(v->value), k.text);
  }
  EXPECT_EQ(Prefs().GetString("PlayerName"), "Mei");  // only the name field writes it
  EXPECT_EQ(MenuManager::CurrentLevel, 1);            // Play does not set the level

  // One past the last bike, as valid indices are 0 to 11.
  menu.vehicleIndex = 12;
  EXPECT_EQ(menu.Play(), "");  // no such bike: nothing to load
}

TEST(PlayerDataTest, FirstLaunchClearsTheSaveOnceAndTheBalanceFollowsTheStore) {
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  // A leftover balance, so that the 0 expected below must come from the load.
  PlayerData::currency = 123;
  platform::LogCapture log;
  PlayerData::LoadCurrency();
  EXPECT_EQ(log.Count("Player data has been reset."), 1);
  EXPECT_EQ(PlayerData::currency, 0);
  EXPECT_EQ(Prefs().GetInt("Currency", -1), 0);
  // The first call stored "Currency", so this one finds it and must not clear the save again.
  PlayerData::LoadCurrency();
  EXPECT_EQ(log.Count("Player data has been reset."), 1);

  PlayerData::DeductCurrency(50);  // a balance of 0 stays 0 and is still stored
  EXPECT_EQ(PlayerData::currency, 0);
  EXPECT_EQ(Prefs().GetInt("Currency", -1), 0);

  // AddCurrency has to read the store before adding: 1000 + 250 gives 1250, whereas the balance in
  // memory, 0, would give 250.
  Prefs().SetInt("Currency", 1000);  // written by someone else since the last read
  PlayerData::AddCurrency(250);
  EXPECT_EQ(PlayerData::currency, 1250);
  EXPECT_EQ(Prefs().GetInt("Currency"), 1250);
  // 1250 - 1300 leaves -50: the balance may go below zero, and it is not held at 0.
  PlayerData::DeductCurrency(1300);  // callers check the price first; the deduction does not
  EXPECT_EQ(PlayerData::GetCurrency(), -50);
}

// Only an empty save is a first start. Whatever else is wrong with "Currency", the other keys stay.
TEST(PlayerDataTest, ASaveWithoutAUsableCurrencyKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::optional<platform::PrefValue> stored;  // "Currency" as found; empty: absent
    int want;
  };
  using platform::PrefType;
  // Floats round to the nearest int with halves away from zero: 1234.6 gives 1235 and -2.5 gives
  // -3. Values above the int range, as float or as text, are held at the maximum. Spaces around a
  // number in text are ignored, and text without a number counts as 0.
  const Case cases[] = {
      {"absent", std::nullopt, 0},
      {"float", platform::PrefValue{PrefType::Float, 1234.6f}, 1235},
      {"negative float", platform::PrefValue{PrefType::Float, -2.5f}, -3},
      {"huge float", platform::PrefValue{PrefType::Float, 1e12f}, std::numeric_limits<int>::max()},
      {"decimal text", platform::PrefValue{PrefType::String, " 7000 "}, 7000},
      {"out-of-range text", platform::PrefValue{PrefType::String, "3000000000"}, std::numeric_limits<int>::max()},
      {"no number", platform::PrefValue{PrefType::String, "lots"}, 0},
  };
  for (const Case& c : cases) {
    platform::SetPrefs(platform::MakeMemoryPrefStore());
    // These two keys make the save non-empty, which is what separates a damaged balance from a
    // first start. They must survive the load unchanged.
    Prefs().SetInt("UnlockedLevels", 9);
    Prefs().SetString("BestTimeLevel03", "00:41:07");
    if (c.stored) {
      if (c.stored->type == PrefType::Float) Prefs().SetFloat("Currency", std::get<float>(c.stored->value));
      else Prefs().SetString("Currency", std::get<std::string>(c.stored->value));
    }
    platform::LogCapture log;
    // No case expects 55, so a load that left the old balance in place would fail.
    PlayerData::currency = 55;
    PlayerData::LoadCurrency();
    EXPECT_EQ(log.Count("Player data has been reset."), 0) << c.name;
    EXPECT_EQ(PlayerData::currency, c.want) << c.name;
    const auto now = Prefs().Get("Currency");
    ASSERT_TRUE(now) << c.name;
    EXPECT_EQ(now->type, PrefType::Int) << c.name;  // stored back as the int it now is
    EXPECT_EQ(Prefs().GetInt("Currency"), c.want) << c.name;
    EXPECT_EQ(Prefs().GetInt("UnlockedLevels"), 9) << c.name;
    EXPECT_EQ(Prefs().GetString("BestTimeLevel03"), "00:41:07") << c.name;
    // Each case must leave a warning that names the key, the absent one included.
    EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "Currency")) << c.name;
  }
}

TEST(PlayerDataTest, SumsHoldAtTheLimitsInsteadOfWrapping) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    int start, add, want;
  };
  // 2147483600 + 500 is 453 above the largest int, so the sum is held there; -10 plus the smallest
  // int is held at the lower end. The last case shows that a negative amount within range is added
  // as usual.
  const Case cases[] = {
      {2147483600, 500, kMax}, {kMax, 1, kMax}, {kMax, kMax, kMax}, {-10, kMin, kMin}, {1000, -250, 750}};
  for (const Case& c : cases) {
    platform::SetPrefs(platform::MakeMemoryPrefStore());
    Prefs().SetInt("Currency", c.start);
    PlayerData::AddCurrency(c.add);
    EXPECT_EQ(PlayerData::currency, c.want) << c.start << " + " << c.add;
    EXPECT_EQ(Prefs().GetInt("Currency"), c.want) << c.start << " + " << c.add;
  }
  Prefs().SetInt("Currency", 5);
  // The exact result, 5 + 2147483648, is too large for an int, and so is the negated amount by
  // itself. The deduction therefore can't be done by flipping the sign in int arithmetic.
  PlayerData::DeductCurrency(kMin);  // deducting the most negative amount: held, not wrapped
  EXPECT_EQ(PlayerData::currency, kMax);
}

TEST(PlayerDataTest, RewardByPlace) {
  struct Case {
    int reward, place, paid;
  };
  // First place earns the full reward, second three quarters, third half, and fourth or later
  // nothing. Fractions are dropped: 333 pays 249 for second (249.75) and 166 for third (166.5).
  for (Case c : {Case{1000, 1, 1000}, Case{1000, 2, 750}, Case{1000, 3, 500}, Case{1000, 4, 0}, Case{1000, 6, 0},
                 Case{333, 2, 249}, Case{333, 3, 166}}) {
    EXPECT_EQ(RewardForPlace(c.reward, c.place), c.paid) << c.reward << " place " << c.place;
  }
}

namespace {
// Gives a null document if the file can't be read. The caller's contains check is false for null,
// so its test stops there before any edit runs.
nlohmann::json ShippedBikes() {
  auto text = platform::Resources::ReadDataFile("bikes.json");
  return text ? nlohmann::json::parse(*text) : nlohmann::json();
}
}  // namespace

TEST(BikeList, ShippedFileHasTwelveDistinctBikesAndAFreeOne) {
  const BikeList list = LoadBikes();
  ASSERT_TRUE(list.error.empty()) << list.error;
  ASSERT_EQ(list.bikes.size(), 12u);
  std::set<std::string> names;
  // Counts bikes owned from the start. A new save begins with a balance of 0, so at least one must
  // need no purchase.
  int owned = 0;
  for (const auto& b : list.bikes) {
    names.insert(b.resourceName);
    owned += b.unlocked;
    EXPECT_GT(b.topSpeed, 0) << b.resourceName;
  }
  // The resource name is also the preference key for ownership and part of the keys for colour and
  // rim, so two bikes sharing a name would share those stored values.
  EXPECT_EQ(names.size(), 12u);
  EXPECT_GE(owned, 1);
}

TEST(BikeList, BrokenFilesAreRefusedNamingTheField) {
  const nlohmann::json good = ShippedBikes();
  ASSERT_TRUE(good.contains("bikes"));
  // Each case damages one thing in the shipped document, and message is the part of the error that
  // must point at it. List positions in messages count from 0.
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    const char* message;
  };
  // For a repeated name the error points at the later bike, 5 and not 2. For a colour with the
  // wrong number of parts it names the whole field, but for a part out of range it adds that
  // part's index, as in riderColor[2].
  const Case cases[] = {
      {"no bikes array", [](nlohmann::json& d) { d = {{"bike", d["bikes"]}}; }, "bikes: expected an object"},
      {"eleven bikes", [](nlohmann::json& d) { d["bikes"].erase(11); }, "expected 12 bikes, found 11"},
      {"missing resource name", [](nlohmann::json& d) { d["bikes"][3].erase("resourceName"); }, "bikes[3].resourceName"},
      {"empty resource name", [](nlohmann::json& d) { d["bikes"][0]["resourceName"] = ""; }, "bikes[0].resourceName"},
      {"same resource name twice", [](nlohmann::json& d) { d["bikes"][5]["resourceName"] = d["bikes"][2]["resourceName"]; },
       "bikes[5].resourceName"},
      {"negative price", [](nlohmann::json& d) { d["bikes"][4]["price"] = -1; }, "bikes[4].price"},
      {"fractional price", [](nlohmann::json& d) { d["bikes"][4]["price"] = 99.5; }, "bikes[4].price"},
      {"top speed zero", [](nlohmann::json& d) { d["bikes"][1]["topSpeed"] = 0; }, "bikes[1].topSpeed"},
      {"stat above one", [](nlohmann::json& d) { d["bikes"][6]["handling"] = 1.5; }, "bikes[6].handling"},
      {"owned as text", [](nlohmann::json& d) { d["bikes"][0]["unlocked"] = "yes"; }, "bikes[0].unlocked"},
      {"colour of two numbers", [](nlohmann::json& d) { d["bikes"][8]["bodyColor"] = {1, 0}; }, "bikes[8].bodyColor"},
      {"colour out of range", [](nlohmann::json& d) { d["bikes"][8]["riderColor"] = {1, 0, 2}; }, "bikes[8].riderColor[2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Work on a copy, so that one case's damage doesn't carry over into the next.
    nlohmann::json doc = good;
    c.edit(doc);
    const BikeList list = ParseBikes(doc.dump(), "bikes.json");
    // rfind with position 0 matches only at the start, so this checks that the file name opens the
    // message.
    EXPECT_EQ(list.error.rfind("bikes.json: ", 0), 0u) << list.error;
    EXPECT_NE(list.error.find(c.message), std::string::npos) << list.error;
  }
  // Empty text, cut-off JSON, a top-level array and null must each come back as the same ordinary
  // error, so a parse failure may not escape ParseBikes as an exception.
  for (const char* text : {"", "{\"bikes\": [", "[1, 2, 3]", "null"}) {
    const BikeList list = ParseBikes(text, "bikes.json");
    EXPECT_NE(list.error.find("bikes.json: bikes: expected an object"), std::string::npos) << text;
  }
}
