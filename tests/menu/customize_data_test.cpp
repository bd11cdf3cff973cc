// Colours and rims without the screens: the shipped list, refused lists, and stored choices that
// point outside the lists.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "menu/menu_manager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "vehicle/bike_look.h"

using platform::Prefs;

// Load has to succeed with no errors before the lists can be trusted here. The ASSERT forms stop
// the test at once, because the loops below index into what Load filled.
TEST(CustomizeList, ShippedListSellsEnoughColoursAndRimsAndDressesEveryBike) {
  MenuData menu;
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  ASSERT_TRUE(menu.Load());
  ASSERT_TRUE(menu.errors.empty()) << menu.errors.front();
  // Does two jobs: it counts entries with a price above zero, so free ones such as stock paint
  // don't help reach the minimum, and it checks that IDs are unique, since a set smaller than the
  // list means a repeated ID.
  auto priced = [](const std::vector<VisualUpgrade>& list) {
    int n = 0;
    std::set<int> ids;
    for (const auto& item : list) {
      n += item.price > 0;
      ids.insert(item.ID);
    }
    EXPECT_EQ(ids.size(), list.size());
    return n;
  };
  EXPECT_GE(priced(menu.bodyColors), 8);
  EXPECT_GE(priced(menu.rims), 4);
  // Every colour has its own texture on every bike, unlike the bike's own paint.
  for (int bike = 0; bike < 12; ++bike)
    for (size_t c = 0; c < menu.bodyColors.size(); ++c) {
      auto t = menu.ColorTexture(static_cast<int>(c), bike);
      ASSERT_NE(t, nullptr);
      // Checked in both directions: an entry marked stock must give back the bike's own paint, and
      // an entry not marked stock must differ from it.
      EXPECT_EQ(t == vehicle::BikeBodyTexture(bike), menu.bodyColors[c].stock) << bike << " " << c;
    }
}

TEST(CustomizeList, BrokenListsAreRefusedNamingTheField) {
  const auto text = platform::Resources::ReadDataFile("customize.json");
  ASSERT_TRUE(text.has_value());
  const nlohmann::json good = nlohmann::json::parse(*text);
  // Each edit breaks one field of a fresh copy of the good document; message is the field path
  // expected straight after the "customize.json: " prefix.
  struct Case {
    std::function<void(nlohmann::json&)> edit;
    const char* message;
  } cases[] = {
      {[](nlohmann::json& d) { d.erase("rims"); }, "rims: expected a non-empty array"},
      {[](nlohmann::json& d) { d["bodyColors"][2]["ID"] = d["bodyColors"][1]["ID"]; }, "bodyColors[2].ID"},
      {[](nlohmann::json& d) { d["rims"][1]["price"] = -3; }, "rims[1].price"},
      {[](nlohmann::json& d) { d["bodyColors"][4]["main"] = {1, 2, 0}; }, "bodyColors[4].main[1]"},
      {[](nlohmann::json& d) { d["rims"][0]["bikes"] = {12}; }, "rims[0].bikes"},
  };
  for (const Case& c : cases) {
    nlohmann::json doc = good;
    c.edit(doc);
    // The last argument is the bike count, so valid bike indices run from 0 to 11 and the edit
    // that lists bike 12 is just out of range.
    const CustomizeList list = ParseCustomizeList(doc.dump(), "customize.json", 12);
    EXPECT_NE(list.error.find(std::string("customize.json: ") + c.message), std::string::npos) << list.error;
    // One bad field empties both lists, even when the other section was fine.
    EXPECT_TRUE(list.bodyColors.empty() && list.rims.empty());
  }
}

TEST(CustomizeList, StoredChoicesOutsideTheListsAreIgnored) {
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  MenuData menu;
  ASSERT_TRUE(menu.Load());
  menu.StartUp();
  const std::string r0 = menu.menuVehicles[0].resourceName, r1 = menu.menuVehicles[1].resourceName,
                    r2 = menu.menuVehicles[2].resourceName;
  // Three kinds of unusable choice: an index one past the end, a negative index, and text "3"
  // where an int is expected, although 3 would be in range as a number.
  Prefs().SetInt("CurrentBodyColor" + r0, static_cast<int>(menu.bodyColors.size()));
  Prefs().SetInt("CurrentRim" + r0, -1);
  Prefs().SetString("CurrentBodyColor" + r1, "3");
  Prefs().SetInt("CurrentBodyColor" + r2, 2);  // a good one among them
  Prefs().SetInt("SelectedVehicle", 40);
  // StartUp is what reads the stored choices, so a second menu has to start after the keys are
  // written.
  MenuData again;
  ASSERT_TRUE(again.Load());
  again.StartUp();
  const MenuBikeTables& t = MenuManager::mee();
  EXPECT_EQ(t.BikeMaterial[0], vehicle::BikeBodyTexture(0));
  EXPECT_EQ(t.RimMaterial[0], vehicle::StockRimTexture());
  EXPECT_EQ(t.BikeMaterial[1], vehicle::BikeBodyTexture(1));
  // Bad choices on bikes 0 and 1 must not stop the good one on bike 2 from being applied.
  EXPECT_EQ(t.BikeMaterial[2], again.ColorTexture(2, 2));
  EXPECT_EQ(again.vehicleIndex, 0);
  // Out-of-range applies change nothing either.
  again.ApplyColorCustomization(99, 0);
  again.ApplyRimCustomization(0, 12);
  // The unusable number is still in the store: neither start-up nor the refused apply overwrites
  // it.
  EXPECT_EQ(Prefs().GetInt("CurrentBodyColor" + r0), static_cast<int>(menu.bodyColors.size()));
}

TEST(CustomizeList, AMenuLoadedWithoutSkinsLeavesTheTextureColumnsEmptyWhateverIsStored) {
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  MenuData menu;
  ASSERT_TRUE(menu.Load());
  menu.StartUp();
  Prefs().SetInt("CurrentBodyColor" + menu.menuVehicles[2].resourceName, 2);
  Prefs().SetInt("CurrentRim" + menu.menuVehicles[2].resourceName, 1);
  MenuData bare;
  // Set before Load. The stored choices for bike 2 are valid, so the empty columns below come from
  // this flag and not from a refused index.
  bare.skins = false;
  ASSERT_TRUE(bare.Load());
  bare.StartUp();
  // Choice 1 and bike 3 are both in range, yet the call must not write into texture columns that
  // have no rows.
  bare.ApplyColorCustomization(1, 3);
  const MenuBikeTables& t = MenuManager::mee();
  EXPECT_EQ(t.BikeMaxSpeed.size(), bare.menuVehicles.size());
  EXPECT_EQ(t.BikeName.size(), bare.menuVehicles.size());
  EXPECT_TRUE(t.BikeMaterial.empty());
  EXPECT_TRUE(t.PersonMaterial.empty());
  EXPECT_TRUE(t.RimMaterial.empty());
}

TEST(CustomizeList, AMissingPerBikeTextureIsLoggedAndLeavesTheBikeAsItWas) {
  platform::SetPrefs(platform::MakeMemoryPrefStore());
  MenuData menu;
  ASSERT_TRUE(menu.Load());
  menu.StartUp();
  menu.rims[1].bikes = {5};  // made for bike 5 only
  platform::LogCapture log;
  EXPECT_EQ(menu.RimTexture(1, 0), nullptr);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning,
                           "You haven't properly configured rim customizations for this vehicle! Ensure you have "
                           "assigned a material for your vehicle and the index [0] of this customization exists or "
                           "isn't null."));
  // With no texture for bike 0, applying must leave the stock rim in the table instead of storing
  // the null.
  menu.ApplyRimCustomization(1, 0);
  EXPECT_EQ(MenuManager::mee().RimMaterial[0], vehicle::StockRimTexture());
  EXPECT_NE(menu.RimTexture(1, 5), nullptr);
}
