// The menu's screens: start-up, the screen refresh, screen changes and their fades, the prompt
// and starting a race.
#include "menu/menu_manager.h"
#include "menu/menu_ui.h"

#include <fmt/format.h>

#include "menu/player_data.h"
#include "platform/adverts.h"
#include "platform/format.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"

using menuui::SetText;
using menuui::Show;
using platform::Prefs;
using platform::Time;

MenuBikeTables& MenuManager::mee() {
  static MenuBikeTables tables;
  return tables;
}

void MenuManager::OnCreate() {
  DefineOperation("UpdateUI", [this] { UpdateUI(); });
  DefineOperation("resetClick", [this] { resetClick(); });
  DefineOperation("DelayRewardBike", [this] { DelayRewardBike(); });
  LoadValues();
}

void MenuManager::LoadValues() {
  if (data.menuVehicles.empty() && data.menuTracks.empty()) data.Load();
  for (const std::string& e : data.errors) platform::Log::Error(e);
  // The currency (a first start on a device clears the store), touch steering, the bike from
  // "SelectedVehicle", unlocks, level flags and every bike's colour and rim.
  data.StartUp();
  LoadSettings();
}

void MenuManager::Start() {
  instance_ = platform::Handle<MenuManager>(this);
  if (fadeOnStart && screenFade) StartSequence(ScreenFadeOut(fadeSpeed));
  state = State::Main;
  BindSettings();
  selectedColorID = selectedRimID = selectedUpgradeID = -1;
  _autoRotate = autoRotateVehicles;
  if (platform::GameObject* model = vehicle.Get()) restPosition_ = model->transform().LocalPosition();
  if (ComingForLevels) {
    ComingForLevels = false;
    state = State::VehicleSelect;
  }
  CycleVehicles();
  UpdateUI();
}

void MenuManager::OnDestroy() {
  // A share reward still on its way when the scene is left is given now: "shared" is already
  // written, so it would otherwise be lost for good.
  if (IsInvoking("DelayRewardBike")) DelayRewardBike();
}

void MenuManager::Update() {
  RotateVehicle();
  LerpStats();
  // Shoulder buttons (and Q / E) browse bikes and levels without reaching for the arrows.
  if (state == State::VehicleSelect || state == State::TrackSelect) {
    if (platform::Input::GetButtonDown("RB") || platform::Input::GetKeyDown(platform::KeyCode::E)) NextArrow();
    if (platform::Input::GetButtonDown("LB") || platform::Input::GetKeyDown(platform::KeyCode::Q)) PreviousArrow();
  }
}

void MenuManager::UpdateUI() {
  SetText(playerCurrency, "$ " + platform::Format::N0(PlayerData::currency));
  if (Image* c = cart.Get()) c->SetActive(state == State::Customize);
  const bool arrows = state == State::TrackSelect || state == State::VehicleSelect;
  Show(nextArrow, arrows && state == State::TrackSelect);
  Show(prevArrow, arrows && state == State::TrackSelect);
  Show(VnextArrow, arrows && state == State::VehicleSelect);
  Show(VprevArrow, arrows && state == State::VehicleSelect);
  Show(vehicleStats, state == State::VehicleSelect || state == State::Customize);

  // Screens that do not set them show no price and no padlock.
  SetText(itemPrice, "");
  if (Image* l = locked.Get()) l->SetActive(false);
  const bool loading = state == State::Loading;
  Show(mainPanel, state == State::Main);
  Show(settingsPanel, state == State::Settings);
  Show(trackSelectPanel, state == State::TrackSelect);
  Show(vehicleSelectPanel, state == State::VehicleSelect);
  Show(customizePanel, state == State::Customize);
  Show(loadingPanel, loading);
  if (state != State::Settings) ShowControls(false);
  switch (state) {
    case State::Main:
      RefreshMain();
      break;
    case State::Settings:
      SetText(menuState, "设置");
      break;
    case State::TrackSelect:
      RefreshTrackScreen();
      break;
    case State::VehicleSelect:
      RefreshVehicleScreen();
      break;
    case State::Loading:
      break;
    case State::Customize:
      RefreshCustomizeScreen();
      break;
  }
  FocusDefault();
}

void MenuManager::FocusDefault() {
  // Keys and pads need something focused on every screen: the screen's main control, unless the
  // focus is already on something the screen shows.
  platform::ui::Selectable* now = platform::ui::Focused();
  if (now && now->gameObject()->ActiveInHierarchy() && now->interactable) return;
  std::vector<platform::ui::Selectable*> order;
  auto add = [&order](platform::ui::Selectable* s) {
    if (s) order.push_back(s);
  };
  switch (state) {
    case State::Main:
      if (auto* p = mainPanel.Get())
        add(p->transform().Find("VehicleSelect") ? p->transform().Find("VehicleSelect")->gameObject()->GetComponent<Button>() : nullptr);
      break;
    case State::VehicleSelect:
      add(selectVehicleButton.Get());
      add(buyVehicleButton.Get());
      break;
    case State::TrackSelect:
      add(raceButton.Get());
      add(buyTrackButton.Get());
      break;
    case State::Customize:
      add(apply.Get());
      add(buy.Get());
      if (auto* p = colorsPanel.Get())
        if (auto* b = p->GetComponentInChildren<Button>()) add(b);
      break;
    case State::Settings:
      add(masterVolume.Get());
      break;
    case State::Loading:
      break;
  }
  for (platform::ui::Selectable* s : order)
    if (s->gameObject()->ActiveInHierarchy() && s->interactable) {
      platform::ui::SetFocus(s);
      return;
    }
}

void MenuManager::RefreshMain() {
  // The title of the screen left behind would otherwise stay over the main screen.
  SetText(menuState, "车库");
}

void MenuManager::RefreshTrackScreen() {
  const bool unlocked = data.ShowTrack(data.trackIndex);
  const MenuTrack* t = data.Track();
  SetText(menuState, "赛事选择");
  if (!t) return;
  SetText(trackName, t->name);
  SetText(trackLength, fmt::format("关卡 {}", data.trackIndex + 1));
  SetText(raceType, RaceTypeText(t->raceType));
  SetText(lapCount, std::to_string(t->laps));
  SetText(aiCount, std::to_string(t->aiCount));
  static const char* const kDifficulty[] = {"自定义", "简单", "较易", "中等", "困难", "很难", "极难", "地狱"};
  const int d = AiDifficultyIndex(t->aiDifficulty);
  SetText(aiDifficulty, d >= 0 ? kDifficulty[d] : t->aiDifficulty);
  SetText(Levelrewardtxt, "$ " + platform::Format::N0(t->price));
  SetText(bestTime, Prefs().HasKey("BestTime" + t->sceneName) ? Prefs().GetString("BestTime" + t->sceneName)
                                                                : "--:--:--");
  if (Image* l = locked.Get()) l->SetActive(!unlocked);
  Show(raceButton, unlocked);
  Show(buyTrackButton, !unlocked);
}

namespace {
void ButtonClickAdvert() { platform::Adverts::Report(platform::AdvertMoment::ButtonClick); }
}  // namespace

void MenuManager::VehicleSelect() {
  ButtonClickAdvert();
  ChangeScreen(State::VehicleSelect);
}

void MenuManager::TrackSelect() {
  ButtonClickAdvert();
  data.trackIndex = Prefs().GetInt("UnlockedLevels") - 1;  // the highest unlocked level (clamped when shown)
  data.ShowTrack(data.trackIndex);
  ChangeScreen(State::TrackSelect);
}

void MenuManager::Customize() {
  ButtonClickAdvert();
  data.CheckForUnlockedCustomizations(data.vehicleIndex);
  state = State::Customize;
  UpdateUI();
}

void MenuManager::Settings() {
  ButtonClickAdvert();
  if (state == State::Settings) {
    state = previousState;
  } else {
    previousState = state;
    state = State::Settings;
  }
  UpdateUI();
}

void MenuManager::Back() {
  ButtonClickAdvert();
  switch (state) {
    case State::Settings:
      ChangeScreen(previousState);
      break;
    case State::VehicleSelect:
      ChangeScreen(State::Main);
      break;
    case State::TrackSelect:
      ChangeScreen(State::VehicleSelect);
      break;
    case State::Customize:
      RevertCustomizationChanges();
      ChangeScreen(State::VehicleSelect);
      break;
    case State::Main:
    case State::Loading:
      break;
  }
}

void MenuManager::ChooseVehicle() {
  Prefs().SetInt("SelectedVehicle", data.vehicleIndex);
  Back();
}

void MenuManager::Close(platform::GameObject* MOb) {
  if (MOb) MOb->SetActive(false);
}

bool MenuManager::Fading() const {
  const Image* f = screenFade.Get();
  return f && f->color.a > 0.0f;
}

void MenuManager::ChangeScreen(State next) {
  state = next;
  if (!fadeOnStart || !screenFade) {
    UpdateUI();
    return;
  }
  if (Fading()) {
    // The running fade owns the panels; they follow when it ends.
    refreshOwed_ = true;
    return;
  }
  StartSequence(ScreenFadeInOut(fadeSpeed));
}

platform::Sequence MenuManager::ScreenFadeInOut(float speed) {
  auto alpha = [this]() -> float& { return screenFade.Get()->color.a; };
  if (!screenFade || alpha() > 0.0f) co_return;
  fadeRunning_ = true;
  screenFade->raycastTarget = true;  // nothing behind it takes a click while it is dark
  while (screenFade && alpha() < 1.0f) {
    alpha() = std::min(1.0f, alpha() + Time::DeltaTime() * speed);
    co_await platform::NextFrame();
  }
  co_await platform::WaitSeconds(0.01);
  refreshOwed_ = false;
  UpdateUI();
  co_await platform::WaitSeconds(0.3);
  while (screenFade && alpha() > 0.0f) {
    alpha() = std::max(0.0f, alpha() - Time::DeltaTime() * speed);
    co_await platform::NextFrame();
  }
  if (screenFade) screenFade->raycastTarget = false;
  fadeRunning_ = false;
  if (refreshOwed_) {
    refreshOwed_ = false;
    UpdateUI();
  }
}

platform::Sequence MenuManager::ScreenFadeOut(float speed) {
  if (!screenFade || screenFade->color.a > 0.0f) co_return;
  screenFade->color.a = 1.0f;
  while (screenFade && screenFade->color.a > 0.0f) {
    co_await platform::NextFrame();
    if (screenFade) screenFade->color.a = std::max(0.0f, screenFade->color.a - Time::DeltaTime() * speed);
  }
  if (refreshOwed_) {
    refreshOwed_ = false;
    UpdateUI();
  }
}

void MenuManager::CreatePromptPanel(const std::string& title, const std::string& prompt) {
  SetText(promptTitle, title);
  SetText(promptText, prompt);
  Show(promptPanel, true);
  if (Button* a = accept.Get()) platform::ui::SetFocus(a);
}

void MenuManager::ClosePromptPanel() {
  Show(promptPanel, false);
  promptFor_ = PromptFor::None;
  RevertCustomizationChanges();
  UpdateUI();
}

void MenuManager::Buy() {
  auto refuse = [this](const char* title, const char* text) {
    promptFor_ = PromptFor::None;
    if (Button* a = accept.Get()) {
      a->onClick.Clear();
      a->onClick.Add([this] { ClosePromptPanel(); });
    }
    Show(cancel, false);
    CreatePromptPanel(title, text);
  };
  switch (state) {
    case State::VehicleSelect: {
      const MenuVehicle* v = data.Vehicle();
      if (!v || v->unlocked) return;
      if (PlayerData::currency < v->price) return refuse("CONFIRM ACTION", "您没有足够的货币购买");
      promptFor_ = PromptFor::Vehicle;
      AcceptPrompt();
      return;
    }
    case State::TrackSelect: {
      const MenuTrack* t = data.Track();
      if (!t || t->unlocked) return;
      if (PlayerData::currency < t->price) return refuse("NOT ENOUGH CURRENCY", "您没有足够的货币购买此关卡");
      promptFor_ = PromptFor::Track;
      AcceptPrompt();
      return;
    }
    case State::Customize: {
      if (incartCr <= 0) return;
      if (PlayerData::currency < incartCr) return refuse("NOT ENOUGH CURRENCY", "您没有足够的货币进行此次购买");
      promptFor_ = PromptFor::Basket;
      if (Button* a = accept.Get()) {
        a->onClick.Clear();
        a->onClick.Add([this] { AcceptPrompt(); });
      }
      if (Button* c = cancel.Get()) {
        c->onClick.Clear();
        c->onClick.Add([this] { ClosePromptPanel(); });
        c->SetActive(true);
      }
      CreatePromptPanel("CONFIRM ACTION", "你真的想买这个吗？");
      return;
    }
    default:
      return;
  }
}

void MenuManager::AcceptPrompt() {
  // What is bought is decided when the purchase was asked for: a second accept (a double click,
  // a repeated key) finds nothing pending and pays nothing.
  const PromptFor what = promptFor_;
  promptFor_ = PromptFor::None;
  switch (what) {
    case PromptFor::Vehicle:
      data.BuyVehicle(data.vehicleIndex);
      break;
    case PromptFor::Track:
      data.BuyTrack(data.trackIndex);
      break;
    case PromptFor::Basket:
      PlayerData::DeductCurrency(incartCr);
      if (selectedColorID >= 0) data.ApplyColorCustomization(selectedColorID, data.vehicleIndex);
      if (selectedRimID >= 0) data.ApplyRimCustomization(selectedRimID, data.vehicleIndex);
      lastColTex.reset();
      lastRimTex.reset();
      Back();
      break;
    case PromptFor::None:
      break;
  }
  UpdateUI();
  Show(promptPanel, false);
}

void MenuManager::Play() {
  if (state == State::Loading) return;
  ButtonClickAdvert();
  const std::string scene = data.Play();
  if (scene.empty()) return;  // a locked level (or no level at all): nothing to race
  platform::Adverts::SetPlaying(true);
  state = State::Loading;
  UpdateUI();
  loadingScene = scene;
  async = platform::SceneManager::LoadSceneAsync(scene);
  StartSequence(Loading());
}

platform::Sequence MenuManager::Loading() {
  while (async && !async->isDone()) {
    if (Image* bar = loadingBar.Get()) bar->fillAmount = async->progress();
    co_await platform::NextFrame();
  }
}
