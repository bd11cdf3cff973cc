/*
 * Builds the menu scene in code: a lit room with a bike on a turntable, an orbiting camera and the
 * whole set of menu screens. RegisterMenuScene registers the scene, and loading it runs
 * BuildMenuScene, which creates the MenuManager, loads its data and hands it to BuildGarage and
 * BuildScreens. Those two store pointers to what they make in the manager's fields, and the
 * buttons call back into it through a handle. The manager stays inactive until both are done, and
 * the registered companions run last.
 */
#include "menu/garage_scene.h"

#include <fmt/format.h>

#include "camera/menu_camera.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui.h"
#include "platform/engine.h"
#include "platform/maths.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/render_shapes.h"
#include "platform/scene.h"
#include "vehicle/bike_look.h"

using namespace platform;
namespace ui = platform::ui;

namespace {

// The garage's palette.
constexpr glm::vec4 kCard{0.06f, 0.08f, 0.12f, 0.82f};
constexpr glm::vec4 kGold{1.0f, 0.82f, 0.30f, 1.0f};
constexpr glm::vec4 kDim{0.70f, 0.76f, 0.84f, 1.0f};
// Green marks the buttons that go forward (start, select, race, apply) and orange the ones that
// buy.
constexpr glm::vec4 kGo{0.10f, 0.55f, 0.25f, 0.95f};
constexpr glm::vec4 kBuy{0.80f, 0.50f, 0.05f, 0.95f};

bool Registered(const std::string& name) {
  for (int k = 0; k < SceneManager::SceneCount(); ++k)
    if (SceneManager::NameAt(k) == name) return true;
  return false;
}

void AddMesh(GameObject* g, const MeshRef& mesh, const MaterialRef& m) {
  g->AddComponent<MeshFilter>()->mesh = mesh;
  g->AddComponent<MeshRenderer>()->SetMaterial(m);
}

// ---------------------------------------------------------------------------------------------
// The 3D garage

void BuildGarage(MenuManager& menu) {
  RenderSettings& rs = RenderSettings::Current();
  rs.fog = false;
  rs.ambientSky = {0.42f, 0.45f, 0.52f};
  rs.ambientGround = {0.18f, 0.17f, 0.16f};
  rs.sunDiscSize = 0.0f;
  // Far enough for the whole showcase: the walls stand 9 units from the centre and the camera
  // orbits at 4.3, so the wall straight across is about 13 units away.
  rs.shadowDistance = 20.0f;

  GameObject* sun = CreateObject("Sun");
  sun->transform().SetRotation(Maths::Euler(55.0f, 35.0f, 0.0f));
  auto* light = sun->AddComponent<Light>();
  light->intensity = 0.9f;
  light->shadowStrength = 0.6f;
  for (const glm::vec3& p : {glm::vec3(-3.0f, 3.0f, -2.5f), glm::vec3(3.0f, 2.6f, 2.0f)}) {
    GameObject* lamp = CreateObject("GarageLamp");
    lamp->transform().SetPosition(p);
    auto* l = lamp->AddComponent<Light>();
    l->type = LightType::Point;
    l->range = 9.0f;
    l->intensity = 1.1f;
    l->color = {1.0f, 0.92f, 0.80f};
  }

  // Floor, back walls and the turntable.
  static const MeshRef room = [] {
    // The mesh is held in a static, so it is built on the first visit and reused whenever the menu
    // is loaded again. Each SetColor holds for the shapes added after it.
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.SetColor({0.20f, 0.21f, 0.23f, 1});
    // Centred 0.05 below zero and 0.1 thick, so the floor's surface lies at height 0, where the
    // walls begin.
    b.Box({0, -0.05f, 0}, {30, 0.1f, 30});
    b.SetColor({0.28f, 0.30f, 0.34f, 1});
    b.Box({0, 3.0f, 9.0f}, {30, 6.0f, 0.2f});
    b.Box({-9.0f, 3.0f, 0}, {0.2f, 6.0f, 30});
    b.Box({9.0f, 3.0f, 0}, {0.2f, 6.0f, 30});
    b.SetColor({0.85f, 0.55f, 0.08f, 1});  // a painted stripe along the walls
    // The wall's inner face is at 8.9 (centre 9, thickness 0.2) and the stripe spans 8.87 to 8.89,
    // which leaves a gap of 0.01. In the same plane the two surfaces would flicker.
    b.Box({0, 0.6f, 8.88f}, {30, 0.12f, 0.02f});
    b.Box({-8.88f, 0.6f, 0}, {0.02f, 0.12f, 30});
    b.Box({8.88f, 0.6f, 0}, {0.02f, 0.12f, 30});
    return m;
  }();
  static const MeshRef disc = [] {
    auto m = std::make_shared<Mesh>();
    MeshBuilder b(*m);
    b.SetColor({0.10f, 0.10f, 0.12f, 1});
    b.CylinderY({0, 0, 0}, 2.0f, 0.08f, 40);
    // The orange disc is 0.06 wider and 0.03 lower than the dark one, so it shows as a ring around
    // the edge.
    b.SetColor({0.95f, 0.62f, 0.10f, 1});
    b.CylinderY({0, 0.0f, 0}, 2.06f, 0.05f, 40);
    return m;
  }();
  AddMesh(CreateObject("Garage"), room, Material::Create("GarageRoom", "Standard"));

  GameObject* turntable = CreateObject("Turntable");
  AddMesh(turntable, disc, Material::Create("Turntable", "Standard"));

  // The showcase: one bike for all twelve; "vehicle" turns, its first child swings in.
  GameObject* show = CreateObject("ShowcaseBike", &turntable->transform());
  // Matches the 0.08 height of the dark disc, so the bike stands on the turntable and not in it;
  // change the two together.
  show->transform().SetLocalPosition({0.0f, 0.08f, 0.0f});
  show->transform().SetLocalEulerAngles({0.0f, 215.0f, 0.0f});  // three quarters towards the camera
  GameObject* body = CreateObject("Body", &show->transform());
  vehicle::AttachBikeModel(*body, 0);
  // Each material is copied, so what the menu does to the showcase's colours leaves the material
  // the bike_look function returned as it was.
  menu.bodyMaterial = std::make_shared<Material>(*vehicle::BikeBodyMaterial(0));
  menu.riderMaterial = std::make_shared<Material>(*vehicle::RiderMaterial(0));
  menu.rimMaterial = std::make_shared<Material>(*vehicle::BikeRimMaterial(0));
  // The argument `true` takes in inactive children as well. Parts are matched by object name: a
  // part with any other name keeps the material it came with and does not follow the menu's body,
  // rider or rim material.
  for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>(true)) {
    const std::string& n = r->gameObject()->name;
    if (n == "BodyModel" || n == "CowlModel") r->SetMaterial(menu.bodyMaterial);
    else if (n == "RiderModel") r->SetMaterial(menu.riderMaterial);
    else if (n == "RimModel") r->SetMaterial(menu.rimMaterial);
  }
  menu.vehicle = show;

  GameObject* camObject = CreateObject("Main Camera");
  camObject->tag = "MainCamera";
  auto* cam = camObject->AddComponent<Camera>();
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0.05f, 0.06f, 0.08f, 1.0f};
  cam->fieldOfView = 45.0f;
  cam->nearClipPlane = 0.1f;
  cam->farClipPlane = 80.0f;
  auto* orbit = camObject->AddComponent<MenuCamera>();
  // The target hangs on the turntable and not on the bike, and sits on the vertical axis, so
  // turning the bike does not move the point the camera looks at.
  GameObject* focus = CreateObject("CameraTarget", &turntable->transform());
  focus->transform().SetLocalPosition({0.0f, 0.75f, 0.0f});
  orbit->target = focus;
  orbit->distance = 4.3f;
  menu.menuCamera = orbit;
}

// ---------------------------------------------------------------------------------------------
// The screens

using menuui::Label;
using menuui::MakeButton;

ui::Panel* Card(ui::Element* parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
  auto* p = ui::Add<ui::Panel>(parent, name);
  p->Place(anchor, pos, size);
  p->color = kCard;
  return p;
}

// Makes two images of the same size in the same place, a faint track and the coloured bar over it.
// The bar is returned, starting empty, and its fillAmount from 0 to 1 is the value shown.
ui::Image* Bar(ui::Element* parent, const std::string& name, glm::vec2 pos, glm::vec4 colour) {
  auto* back = ui::Add<ui::Image>(parent, name + "Back");
  back->Place(ui::Anchors::TopLeft, pos, {176, 14});
  back->pivot = ui::Anchors::TopLeft;
  back->color = {1, 1, 1, 0.15f};
  auto* bar = ui::Add<ui::Image>(parent, name);
  bar->Place(ui::Anchors::TopLeft, pos, {176, 14});
  bar->pivot = ui::Anchors::TopLeft;
  bar->color = colour;
  bar->fillMethod = ui::FillMethod::Horizontal;
  bar->fillAmount = 0.0f;
  return bar;
}

// One of the level's adjust controls: a container named after the operation with "-1" and "1".
void Adjuster(ui::Element* card, const char* op, float y, std::function<void(int)> f) {
  // The handler is copied into both buttons, which pass it -1 or 1 as the step; the caller's
  // function decides what a step means.
  auto* box = ui::Add<ui::Panel>(card, op);
  box->Place(ui::Anchors::TopRight, {-20, y}, {130, 40});
  box->pivot = ui::Anchors::TopRight;
  MakeButton(box, "-1", "−", ui::Anchors::Left, {22, 0}, {44, 36}, [f] { f(-1); });
  MakeButton(box, "1", "+", ui::Anchors::Right, {-22, 0}, {44, 36}, [f] { f(1); });
}

void BuildScreens(MenuManager& m) {
  // The buttons keep a handle instead of a raw pointer, so a click that comes after the manager is
  // gone finds null and does nothing.
  Handle<MenuManager> self(&m);
  // Wraps a manager method without arguments as a click handler. The method pointer and the handle
  // are captured by value, because the handler outlives this function.
  auto call = [self](void (MenuManager::*op)()) {
    return [self, op] {
      if (MenuManager* mm = self.Get()) (mm->*op)();
    };
  };
  GameObject* canvasObject = ui::CreateCanvas("MenuCanvas", 0);
  auto* root = ui::Add<ui::Panel>(canvasObject, "menuRoot");
  root->Stretch();

  // Always on top of the screens: the title, the currency, the settings button, the padlock and
  // the basket with the price beside them.
  m.menuState = Label(root, "menuState", "车库", ui::Anchors::TopLeft, {40, -22}, {300, 50}, 40.0f);
  m.menuState->outlineColor = {0, 0, 0, 0.8f};
  m.playerCurrency = Label(root, "playerCurrency", "$ 0", ui::Anchors::TopRight, {-210, -26}, {260, 44}, 32.0f,
                           TextAnchor::MiddleRight, kGold);
  m.playerCurrency->outlineColor = {0, 0, 0, 0.8f};
  MakeButton(root, "Settings", "设置", ui::Anchors::TopRight, {-30, -22}, {150, 50}, call(&MenuManager::Settings));
  // The price, the padlock and the basket are children of the root and not of a screen, so hiding
  // a screen leaves them alone and they have to be switched separately.
  m.itemPrice = Label(root, "itemPrice", "", ui::Anchors::Bottom, {0, 196}, {300, 44}, 34.0f, TextAnchor::MiddleCenter, kGold);
  m.itemPrice->outlineColor = {0, 0, 0, 0.8f};
  auto* lockImage = ui::Add<ui::Image>(root, "locked");
  lockImage->Place(ui::Anchors::Bottom, {0, 246}, {120, 34});
  lockImage->color = {0.65f, 0.10f, 0.08f, 0.9f};
  Label(lockImage, "lockedText", "未解锁", ui::Anchors::Centre, {0, 0}, {120, 34}, 22.0f, TextAnchor::MiddleCenter);
  m.locked = lockImage;
  auto* cartImage = ui::Add<ui::Image>(root, "cart");
  cartImage->Place(ui::Anchors::Bottom, {-210, 196}, {110, 34});
  cartImage->color = {0.15f, 0.35f, 0.65f, 0.9f};
  Label(cartImage, "cartText", "购物车", ui::Anchors::Centre, {0, 0}, {110, 34}, 22.0f, TextAnchor::MiddleCenter);
  m.cart = cartImage;

  // Main.
  auto* main = ui::Add<ui::Panel>(root, "mainPanel");
  main->Stretch();
  Label(main, "gameTitle", "SLIPSTREAM", ui::Anchors::Left, {80, 170}, {600, 90}, 80.0f, TextAnchor::MiddleLeft, kGold)
      ->outlineColor = {0, 0, 0, 0.9f};
  Label(main, "gameSubtitle", "摩托竞速 · 车库", ui::Anchors::Left, {84, 100}, {600, 44}, 32.0f, TextAnchor::MiddleLeft, kDim);
  auto* go = MakeButton(main, "VehicleSelect", "开始游戏", ui::Anchors::Left, {80, -10}, {300, 64},
                        call(&MenuManager::VehicleSelect), 32.0f);
  go->normalColor = kGo;
  // onQuit is tested before the call, so the button does nothing when none has been set.
  MakeButton(main, "Quit", "退出游戏", ui::Anchors::Left, {80, -90}, {300, 56}, [self] {
    if (MenuManager* mm = self.Get(); mm && mm->onQuit) mm->onQuit();
  });
  m.mainPanel = main->gameObject();

  // Bike screen.
  auto* bikes = ui::Add<ui::Panel>(root, "vehicleSelectPanel");
  bikes->Stretch();
  // The back action of the screen and its Back button both lead to MenuManager::Back, so the two
  // cannot drift apart. The level, customise and settings screens do the same.
  bikes->onBack.Add(call(&MenuManager::Back));
  m.vehicleSelectPanel = bikes->gameObject();
  m.vehicleName = Label(bikes, "vehicleName", "", ui::Anchors::Bottom, {0, 146}, {500, 54}, 44.0f, TextAnchor::MiddleCenter);
  m.vehicleName->outlineColor = {0, 0, 0, 0.8f};
  m.VprevArrow = MakeButton(bikes, "VprevArrow", "<", ui::Anchors::Left, {60, 0}, {70, 110}, call(&MenuManager::PreviousArrow), 48.0f);
  m.VnextArrow = MakeButton(bikes, "VnextArrow", ">", ui::Anchors::Right, {-60, 0}, {70, 110}, call(&MenuManager::NextArrow), 48.0f);
  auto* sel = MakeButton(bikes, "selectVehicleButton", "选择此车", ui::Anchors::Bottom, {-170, 70}, {220, 60}, [self] {
    if (MenuManager* mm = self.Get()) {
      // The choice is stored before TrackSelect moves on to the levels.
      Prefs().SetInt("SelectedVehicle", mm->data.vehicleIndex);
      mm->TrackSelect();
    }
  }, 28.0f);
  sel->normalColor = kGo;
  m.selectVehicleButton = sel;
  // Takes the same place as selectVehicleButton, so just one of the two may be active at a time.
  // The same holds for customizeButton and shareUnlockBtn below, for raceButton and
  // buyTrackButton, and for apply and buy.
  auto* buyBike = MakeButton(bikes, "buyVehicleButton", "购买", ui::Anchors::Bottom, {-170, 70}, {220, 60}, call(&MenuManager::Buy), 28.0f);
  buyBike->normalColor = kBuy;
  m.buyVehicleButton = buyBike;
  m.customizeButton = MakeButton(bikes, "customizeButton", "订制", ui::Anchors::Bottom, {70, 70}, {200, 60}, call(&MenuManager::Customize), 28.0f);
  m.shareUnlockBtn = MakeButton(bikes, "shareUnlockBtn", "分享解锁", ui::Anchors::Bottom, {70, 70}, {200, 60}, [self] {
    if (MenuManager* mm = self.Get()) mm->SharetoUnlock(mm->data.vehicleIndex);
  }, 28.0f);
  MakeButton(bikes, "Back", "返回", ui::Anchors::Bottom, {290, 70}, {160, 60}, call(&MenuManager::Back), 28.0f);

  // The stat bars, shown with the bike and customise screens.
  auto* stats = Card(root, "vehicleStats", ui::Anchors::TopLeft, {30, -100}, {300, 190});
  // The order here, the object names in the loop and the four assignments after it must agree, or
  // a bar would stand beside the wrong label.
  const char* statNames[] = {"速度", "加速", "操控", "制动"};
  ui::Image* bars[4];
  for (int k = 0; k < 4; ++k) {
    // Rows are 42 apart: the fourth label starts at -22 - 126 = -148 and ends at -178, inside the
    // card's height of 190.
    Label(stats, fmt::format("statLabel{}", k), statNames[k], ui::Anchors::TopLeft, {22, -22.0f - 42.0f * k}, {70, 30}, 22.0f, TextAnchor::MiddleLeft, kDim);
    bars[k] = Bar(stats, k == 0 ? "speed" : k == 1 ? "accel" : k == 2 ? "handling" : "braking", {100, -30.0f - 42.0f * k}, kGold);
  }
  m.speed = bars[0];
  m.accel = bars[1];
  m.handling = bars[2];
  m.braking = bars[3];
  m.vehicleStats = stats->gameObject();

  // Level screen.
  auto* levels = ui::Add<ui::Panel>(root, "trackSelectPanel");
  levels->Stretch();
  levels->onBack.Add(call(&MenuManager::Back));
  m.trackSelectPanel = levels->gameObject();
  auto* card = Card(levels, "trackCard", ui::Anchors::Right, {-120, 10}, {460, 500});
  m.trackLength = Label(card, "trackLength", "", ui::Anchors::TopLeft, {30, -24}, {240, 36}, 24.0f, TextAnchor::MiddleLeft, kDim);
  m.trackName = Label(card, "trackName", "", ui::Anchors::TopLeft, {30, -62}, {400, 50}, 40.0f);
  // Six labels 52 apart from -140 down; `value` below uses the same formula, so a row number puts
  // a value beside its label.
  const char* rows[] = {"赛制", "圈数", "对手", "难度", "奖励", "最佳圈速"};
  for (int k = 0; k < 6; ++k)
    Label(card, fmt::format("rowLabel{}", k), rows[k], ui::Anchors::TopLeft, {30, -140.0f - 52.0f * k}, {140, 40}, 24.0f, TextAnchor::MiddleLeft, kDim);
  // Captures by reference, which is fine because it is used only while this function runs; the
  // handlers kept by buttons capture by value instead.
  auto value = [&](const char* name, int row) {
    return Label(card, name, "", ui::Anchors::TopLeft, {160, -140.0f - 52.0f * row}, {160, 40}, 26.0f);
  };
  m.raceType = value("raceType", 0);
  m.lapCount = value("lapCount", 1);
  m.aiCount = value("aiCount", 2);
  m.aiDifficulty = value("aiDifficulty", 3);
  m.Levelrewardtxt = value("Levelrewardtxt", 4);
  m.Levelrewardtxt->color = kGold;
  m.bestTime = value("bestTime", 5);
  // Like `call`, for methods that take the step of an Adjuster.
  auto adjust = [self](void (MenuManager::*op)(int)) {
    return [self, op](int v) {
      if (MenuManager* mm = self.Get()) (mm->*op)(v);
    };
  };
  // The heights are those of rows 0 to 3 in the formula above: -140, -192, -244 and -296. Moving
  // the rows means changing these as well; the reward and the best time have no controls.
  Adjuster(card, "AdjustRaceType", -140, adjust(&MenuManager::AdjustRaceType));
  Adjuster(card, "AdjustLaps", -192, adjust(&MenuManager::AdjustLaps));
  Adjuster(card, "AdjustAiCount", -244, adjust(&MenuManager::AdjustAiCount));
  Adjuster(card, "AdjustAiDifficulty", -296, adjust(&MenuManager::AdjustAiDifficulty));
  auto* race = MakeButton(levels, "raceButton", "开始比赛", ui::Anchors::Bottom, {-100, 70}, {240, 60}, call(&MenuManager::Play), 30.0f);
  race->normalColor = kGo;
  m.raceButton = race;
  auto* buyLevel = MakeButton(levels, "buyTrackButton", "购买关卡", ui::Anchors::Bottom, {-100, 70}, {240, 60}, call(&MenuManager::Buy), 30.0f);
  buyLevel->normalColor = kBuy;
  m.buyTrackButton = buyLevel;
  MakeButton(levels, "Back", "返回", ui::Anchors::Bottom, {120, 70}, {160, 60}, call(&MenuManager::Back), 28.0f);
  m.prevArrow = MakeButton(levels, "prevArrow", "<", ui::Anchors::Left, {60, 0}, {70, 110}, call(&MenuManager::PreviousArrow), 48.0f);
  m.nextArrow = MakeButton(levels, "nextArrow", ">", ui::Anchors::Right, {-30, 0}, {70, 110}, call(&MenuManager::NextArrow), 48.0f);

  // Customise screen.
  auto* custom = ui::Add<ui::Panel>(root, "customizePanel");
  custom->Stretch();
  custom->onBack.Add(call(&MenuManager::Back));
  m.customizePanel = custom->gameObject();
  auto* colours = Card(custom, "colorsPanel", ui::Anchors::Right, {-30, -20}, {460, 540});
  m.colorsPanel = colours->gameObject();
  Label(colours, "colorsTitle", "车身颜色", ui::Anchors::TopLeft, {20, -14}, {160, 36}, 26.0f, TextAnchor::MiddleLeft, kDim);
  // This grid and the rim grid both stretch over the whole card, so their tiles share one set of
  // coordinates measured from the card's top left corner.
  auto* colorGrid = ui::Add<ui::Panel>(colours, "SelectColor");
  colorGrid->Stretch();
  for (size_t k = 0; k < m.data.bodyColors.size(); ++k) {
    const VisualUpgrade& c = m.data.bodyColors[k];
    // The button is named after the item's ID and passes that ID on, not its position in the list.
    const int id = c.ID;
    // Four tiles to a row: tile 5 is in column 1 of row 1, at x = 20 + 106 = 126 and y = -50 - 86
    // = -136.
    const float x = 20.0f + 106.0f * static_cast<float>(k % 4), y = -50.0f - 86.0f * static_cast<float>(k / 4);
    auto* b = MakeButton(colorGrid, std::to_string(id), "", ui::Anchors::TopLeft, {x, y}, {92, 80}, [self, id] {
      if (MenuManager* mm = self.Get()) mm->SelectColor(id);
    });
    auto* swatch = ui::Add<ui::Image>(b, "swatch");
    swatch->Place(ui::Anchors::Top, {0, -10}, {60, 30});
    // A stock colour has no RGB read from the list, so its swatch borrows the body colour of the
    // first bike, or white when there are no bikes.
    swatch->color = c.stock ? glm::vec4(m.data.menuVehicles.empty() ? glm::vec4(1) : m.data.menuVehicles[0].bodyColor)
                            : glm::vec4(c.main, 1.0f);
    if (c.stock) Label(swatch, "stockText", "原厂", ui::Anchors::Centre, {0, 0}, {60, 30}, 18.0f, TextAnchor::MiddleCenter);
    // Added in list order, so colorPriceTexts[k] belongs to bodyColors[k]; skipping a tile would
    // shift the prices after it. The rim prices below follow the same rule.
    m.colorPriceTexts.emplace_back(Label(b, "priceText", "", ui::Anchors::Bottom, {0, 6}, {90, 24}, 18.0f, TextAnchor::MiddleCenter, kGold));
  }
  // Adding 3 before dividing rounds the number of colour rows up, so the rims start below the last
  // one: 12 colours take 3 rows and give -308, 13 take 4 and give -394.
  const float rimTop = -50.0f - 86.0f * static_cast<float>((m.data.bodyColors.size() + 3) / 4);
  Label(colours, "rimsTitle", "轮毂", ui::Anchors::TopLeft, {20, rimTop}, {120, 36}, 26.0f, TextAnchor::MiddleLeft, kDim);
  auto* rimGrid = ui::Add<ui::Panel>(colours, "SelectRim");
  rimGrid->Stretch();
  for (size_t k = 0; k < m.data.rims.size(); ++k) {
    const VisualUpgrade& r = m.data.rims[k];
    const int id = r.ID;
    // The same four-column grid, starting 40 below the rims' title to leave room for it.
    const float x = 20.0f + 106.0f * static_cast<float>(k % 4), y = rimTop - 40.0f - 86.0f * static_cast<float>(k / 4);
    auto* b = MakeButton(rimGrid, std::to_string(id), "", ui::Anchors::TopLeft, {x, y}, {92, 80}, [self, id] {
      if (MenuManager* mm = self.Get()) mm->SelectRim(id);
    });
    auto* swatch = ui::Add<ui::Image>(b, "swatch");
    swatch->Place(ui::Anchors::Top, {0, -8}, {34, 34});
    swatch->color = glm::vec4(r.main, 1.0f);
    m.rimPriceTexts.emplace_back(Label(b, "priceText", "", ui::Anchors::Bottom, {0, 6}, {90, 24}, 18.0f, TextAnchor::MiddleCenter, kGold));
  }
  m.selectedItems = Label(custom, "selectedItems", "", ui::Anchors::Bottom, {0, 246}, {420, 34}, 26.0f,
                          TextAnchor::MiddleCenter);
  m.selectedItems->outlineColor = {0, 0, 0, 0.8f};
  auto* applyButton = MakeButton(custom, "apply", "应用", ui::Anchors::Bottom, {-100, 70}, {200, 60}, call(&MenuManager::ApplyCustomizationChanges), 28.0f);
  applyButton->normalColor = kGo;
  m.apply = applyButton;
  auto* buyButton = MakeButton(custom, "buy", "购买", ui::Anchors::Bottom, {-100, 70}, {200, 60}, call(&MenuManager::Buy), 28.0f);
  buyButton->normalColor = kBuy;
  m.buy = buyButton;
  MakeButton(custom, "Back", "返回", ui::Anchors::Bottom, {120, 70}, {160, 60}, call(&MenuManager::Back), 28.0f);

  // Settings.
  auto* settings = ui::Add<ui::Panel>(root, "settingsPanel");
  settings->Stretch();
  settings->onBack.Add(call(&MenuManager::Back));
  m.settingsPanel = settings->gameObject();
  auto* sc = Card(settings, "settingsCard", ui::Anchors::Centre, {0, -10}, {700, 560});
  // Rows follow this order, and `at` turns a row number into the place of its control: row 2, the
  // player's name, is at -40 - 124 = -164, level with its label. A new setting needs a label here
  // and a larger count in the loop.
  const char* names[] = {"音量", "画质", "玩家名称", "转向方式", "自动加速", "全屏", "垂直同步"};
  for (int k = 0; k < 7; ++k)
    Label(sc, fmt::format("settingLabel{}", k), names[k], ui::Anchors::TopLeft, {50, -40.0f - 62.0f * k}, {180, 40}, 26.0f, TextAnchor::MiddleLeft, kDim);
  auto at = [](int row) { return glm::vec2(260, -40.0f - 62.0f * row); };
  auto* vol = ui::Add<ui::Slider>(sc, "masterVolume");
  vol->Place(ui::Anchors::TopLeft, at(0), {340, 30});
  m.masterVolume = vol;
  auto* gfx = ui::Add<ui::Dropdown>(sc, "graphicLevel");
  gfx->Place(ui::Anchors::TopLeft, at(1), {340, 44});
  gfx->options = {"低", "中", "高"};
  m.graphicLevel = gfx;
  auto* name = ui::Add<ui::InputField>(sc, "playerName");
  name->Place(ui::Anchors::TopLeft, at(2), {340, 44});
  name->placeholder = "输入名字";
  // Taken from the manager's constant, so the field and the manager work with one limit.
  name->characterLimit = MenuManager::kPlayerNameLimit;
  m.playerName = name;
  auto toggle = [&](const char* n, const char* text, glm::vec2 p) {
    auto* t = ui::Add<ui::Toggle>(sc, n);
    t->Place(ui::Anchors::TopLeft, p, {160, 40});
    t->text = text;
    return t;
  };
  m.mobileTouchSteer = toggle("mobileTouchSteer", "触屏", at(3));
  // Shares the row of the touch toggle: that one is 160 wide, so a shift of 180 leaves a gap of
  // 20.
  m.mobileTiltSteer = toggle("mobileTiltSteer", "重力感应", at(3) + glm::vec2(180, 0));
  m.mobileAutoAcceleration = toggle("mobileAutoAcceleration", "开启", at(4));
  m.fullScreen = toggle("fullScreen", "开启", at(5));
  m.vsyncToggle = toggle("vsyncToggle", "开启（下次启动生效）", at(6));
  MakeButton(settings, "Controls", "操作说明", ui::Anchors::Bottom, {-100, 70}, {200, 60}, [self] {
    if (MenuManager* mm = self.Get()) mm->ShowControls(true);
  }, 28.0f);
  MakeButton(settings, "Back", "返回", ui::Anchors::Bottom, {120, 70}, {160, 60}, call(&MenuManager::Back), 28.0f);

  auto* controls = ui::Add<ui::Panel>(root, "controlsPanel");
  controls->Stretch();
  controls->modal = true;
  controls->color = {0, 0, 0, 0.55f};
  // Closes just the controls page, which lies over the settings; MenuManager::Back is the handler
  // of the settings screen beneath it.
  controls->onBack.Add([self] {
    if (MenuManager* mm = self.Get()) mm->ShowControls(false);
  });
  auto* cc = Card(controls, "controlsCard", ui::Anchors::Centre, {0, 0}, {900, 540});
  cc->color = {0.08f, 0.10f, 0.15f, 0.97f};
  Label(cc, "controlsTitle", "操作说明", ui::Anchors::Top, {0, -40}, {300, 44}, 34.0f, TextAnchor::MiddleCenter);
  Label(cc, "keyboardControls",
        "键盘\n方向键 / WASD  油门、刹车、转向\n左 Shift  氮气加速\n空格  后刹车\n回车  扶正摩托\nV  切换视角\n"
        "Q / E / C  左看 / 右看 / 后看\nEsc  暂停 / 返回\nF11  全屏    F12  截图",
        ui::Anchors::TopLeft, {50, -90}, {400, 360}, 24.0f)
      ->wrap = true;
  Label(cc, "padControls",
        "手柄\n左摇杆  转向\nRT / LT  油门 / 刹车\nA  氮气加速    B  后刹车\nY  扶正摩托    Back  切换视角\nLB / RB  左看 / 右看\nStart  暂停\n"
        "菜单：十字键选择，A 确认，B 返回\nLB / RB  切换车辆与关卡",
        ui::Anchors::TopLeft, {470, -90}, {400, 360}, 24.0f)
      ->wrap = true;
  MakeButton(cc, "CloseControls", "关闭", ui::Anchors::Bottom, {0, 50}, {180, 56}, [self] {
    if (MenuManager* mm = self.Get()) mm->ShowControls(false);
  }, 26.0f);
  m.controlsPanel = controls->gameObject();

  // Loading.
  auto* loading = ui::Add<ui::Panel>(root, "loadingPanel");
  loading->Stretch();
  loading->color = {0.03f, 0.04f, 0.06f, 1.0f};
  Label(loading, "loadingText", "加载中…", ui::Anchors::Centre, {0, 60}, {400, 60}, 40.0f, TextAnchor::MiddleCenter);
  auto* barBack = ui::Add<ui::Image>(loading, "loadingBarBack");
  barBack->Place(ui::Anchors::Centre, {0, -20}, {640, 22});
  barBack->color = {1, 1, 1, 0.15f};
  // Laid exactly over barBack and filled from empty, so the faint track shows how much is still to
  // load.
  auto* bar = ui::Add<ui::Image>(loading, "loadingBar");
  bar->Place(ui::Anchors::Centre, {0, -20}, {640, 22});
  bar->color = kGold;
  bar->fillMethod = ui::FillMethod::Horizontal;
  bar->fillAmount = 0.0f;
  m.loadingBar = bar;
  m.loadingPanel = loading->gameObject();

  // The prompt, above every screen.
  auto* prompt = ui::Add<ui::Panel>(root, "promptPanel");
  // Added to the root after the other panels, as the order in which siblings are created decides
  // which lies on top.
  prompt->Stretch();
  prompt->modal = true;
  prompt->color = {0, 0, 0, 0.6f};
  prompt->onBack.Add(call(&MenuManager::ClosePromptPanel));
  auto* pc = Card(prompt, "promptCard", ui::Anchors::Centre, {0, 0}, {620, 300});
  pc->color = {0.08f, 0.10f, 0.15f, 0.97f};
  m.promptTitle = Label(pc, "promptTitle", "", ui::Anchors::Top, {0, -46}, {560, 48}, 32.0f, TextAnchor::MiddleCenter, kGold);
  m.promptText = Label(pc, "promptText", "", ui::Anchors::Centre, {0, 6}, {560, 80}, 26.0f, TextAnchor::MiddleCenter);
  m.promptText->wrap = true;
  // Both buttons are made with an empty handler and handed to the manager through m.accept and
  // m.cancel, since what they do depends on the question asked. The prompt's back action is the
  // one way out wired here.
  m.accept = MakeButton(pc, "accept", "确定", ui::Anchors::Bottom, {-110, 50}, {180, 56}, {}, 26.0f);
  m.cancel = MakeButton(pc, "cancel", "取消", ui::Anchors::Bottom, {110, 50}, {180, 56}, {}, 26.0f);
  m.promptPanel = prompt->gameObject();
  // Just these two overlays are switched off here; the other screens are still active when the
  // function returns.
  prompt->SetActive(false);
  controls->SetActive(false);

  // The fade, above everything; it starts clear (the start-up fade makes it black first).
  GameObject* fadeCanvas = ui::CreateCanvas("FadeCanvas", 100);
  auto* fade = ui::Add<ui::Image>(fadeCanvas, "screenFade");
  fade->Stretch();
  // Black with an alpha of zero: a fade only has to change the alpha.
  fade->color = {0, 0, 0, 0};
  m.screenFade = fade;
}

}  // namespace

// Can be called more than once: a second call finds "Menu" registered and returns. It adds the
// scene to the list and does not load it.
void RegisterMenuScene() {
  if (Registered("Menu")) return;
  // With no scenes registered yet, an empty "Start" goes in ahead, so that "Menu" does not become
  // the first scene in the list.
  if (SceneManager::SceneCount() == 0) SceneManager::Register("Start", [](Scene&) {});
  SceneManager::Register("Menu", [](Scene&) { BuildMenuScene(); });
}

// The order of the steps matters: the data is loaded before the screens, which make a tile for
// each colour and rim in it, and the manager is activated after every field the two builders fill
// has been set.
void BuildMenuScene() {
  // The menu is made inactive so that its start-up runs once every element it refers to exists.
  GameObject* holder = CreateObject("MenuManager");
  holder->SetActive(false);
  auto* menu = holder->AddComponent<MenuManager>();
  // With a list that failed to load there are no colours or rims, and BuildScreens simply makes no
  // tiles for them.
  menu->data.Load();
  menu->fadeSpeed = 4.0f;  // a quarter of a second to black and back
  menu->rotateSpeed = 12.0f;
  BuildGarage(*menu);
  BuildScreens(*menu);
  holder->SetActive(true);
  // Runs on every build of the scene, after the manager has been activated, so a companion can use
  // the finished screens and must expect a new manager each time.
  for (const auto& add : MenuSceneCompanions()) add(*menu);
}

// Hands out the list itself, so that other code can add a function to be run with each new menu.
// Entries stay for the life of the program, and one added twice runs twice.
std::vector<std::function<void(MenuManager&)>>& MenuSceneCompanions() {
  // Being local to the function, the list is created on the first call, so it is ready even for
  // code that adds to it while globals are still being initialised.
  static std::vector<std::function<void(MenuManager&)>> companions;
  return companions;
}
