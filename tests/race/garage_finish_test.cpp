// What the player buys in the garage shows in the race: the player's bike is spawned in the body
// colour and rim stored for it, and the other riders keep their own finish.
#include <gtest/gtest.h>

#include "menu/menu_manager.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "race/headless_race.h"
#include "race/level_manager.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "race/race_scenes.h"
#include "track/statistics.h"
#include "vehicle/bike_factory.h"
#include "vehicle/bike_look.h"

using namespace platform;

namespace {
TextureRef TextureOf(GameObject& root, const std::string& part) {
  for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true))
    if (r->gameObject()->name == part && r->material()) return r->material()->mainTexture;
  return nullptr;
}
// Level 8 (a circuit with no help page) as Play in the garage starts it, up to its racers' spawn.
void StartRace(Engine& engine, int bike, int opponents) {
  HeadlessRaceOptions o;
  o.level = 8;
  o.bike = bike;
  o.opponents = opponents;
  std::string error;
  const std::string scene = PlayFromMenu(o, error);
  ASSERT_FALSE(scene.empty()) << error;
  RegisterRaceScenes();
  SceneManager::LoadScene(scene);
  HeadlessDriver driver(engine, 0.02);
  ASSERT_TRUE(driver.RunUntil([&] { return RaceManager::instance() && RaceManager::Racers().size() == static_cast<size_t>(opponents + 1); }, 2.0));
}
}  // namespace

TEST(GarageFinish, ThePlayersBikeWearsTheColourAndRimStoredForIt) {
  SetPrefs(MakeMemoryPrefStore());
  Engine engine;
  InstallPhysics(engine);
  vehicle::InstallBikeLook();
  race::RacerTemplates() = [](int bike) { return race::MakeBikeRacerTemplates(bike); };

  MenuData garage;  // the garage of an earlier run: bike 1 wears colour 3 and rim 2
  ASSERT_TRUE(garage.Load());
  garage.StartUp();
  garage.ApplyColorCustomization(3, 1);
  garage.ApplyRimCustomization(2, 1);
  MenuManager::mee() = MenuBikeTables{};  // nothing of it left in memory: the race reads the save

  StartRace(engine, /*bike=*/1, /*opponents=*/1);
  ASSERT_EQ(RaceManager::Racers().size(), 2u);

  GameObject* player = FindWithTag("Player");
  ASSERT_NE(player, nullptr);
  const TextureRef colour = garage.ColorTexture(3, 1), rim = garage.RimTexture(2, 1);
  EXPECT_EQ(TextureOf(*player, "BodyModel"), colour);
  EXPECT_EQ(TextureOf(*player, "RimModel"), rim);
  EXPECT_EQ(TextureOf(*player, "RiderModel"), vehicle::RiderTexture(1));
  // The bike's shared materials, and so the riders on other bikes, are left alone.
  EXPECT_EQ(vehicle::BikeBodyMaterial(1)->mainTexture, vehicle::BikeBodyTexture(1));
  for (Statistics* s : RaceManager::Racers())
    if (s->gameObject() != player) {
      EXPECT_NE(TextureOf(*s->gameObject(), "BodyModel"), colour);
      EXPECT_EQ(TextureOf(*s->gameObject(), "RimModel"), vehicle::StockRimTexture());
    }

  vehicle::SetBikeDresser({});
  race::RacerTemplates() = [](int bike) { return race::MakeBikeRacerTemplates(bike); };
}

TEST(GarageFinish, EveryRacerCarriesItsBikesNameForTheRacerLists) {
  SetPrefs(MakeMemoryPrefStore());
  Engine engine;
  InstallPhysics(engine);
  race::RacerTemplates() = [](int bike) { return race::MakeBikeRacerTemplates(bike); };
  MenuData garage;
  ASSERT_TRUE(garage.Load());

  const int chosen = 2;
  StartRace(engine, chosen, /*opponents=*/3);
  ASSERT_EQ(RaceManager::Racers().size(), 4u);

  for (Statistics* s : RaceManager::Racers()) {
    const GameObject& g = *s->gameObject();
    // The player's bike is the one chosen; an AI's template is named after its bike's place.
    int bike = chosen;
    if (!g.CompareTag("Player")) {
      ASSERT_EQ(g.name.rfind("AI Bike ", 0), 0u) << g.name;
      bike = std::stoi(g.name.substr(8)) - 1;
    }
    ASSERT_LT(bike, static_cast<int>(garage.menuVehicles.size()));
    EXPECT_EQ(s->racerDetails.vehicleName, garage.menuVehicles[static_cast<size_t>(bike)].name) << g.name;
    EXPECT_FALSE(s->racerDetails.vehicleName.empty());
  }
}
