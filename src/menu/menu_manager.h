#pragma once
// The garage menu: the one controller of the "Menu" scene. It moves between the screens (with a
// fade through black when the scene has a fade image), shows the currency, the chosen bike on its
// turntable and the chosen level, sells bikes, levels, colours and rims, keeps the settings, and
// writes the race set-up keys and loads the level's race scene behind the loading bar.
//
// Its statics outlive the menu scene: the race reads CurrentLevel, CurrentLevelReward and the
// per-bike tables (mee()), and sets ComingForLevels when it returns, so that the menu opens on
// the bike screen. The rules that need no screen live in MenuData (menu_data.h); the garage scene
// (garage_scene.h) builds the screens and hands their elements to this component.
//
// Screen changes through the fade: the panels change at the fade's darkest moment. Asked for while
// a fade is still visible, the state changes at once and the panels follow when that fade ends.
// Without a fade image (or with fadeOnStart off) the panels change at once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu/menu_data.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/ui/ui.h"

class MenuCamera;

class MenuManager : public platform::Component {
 public:
  enum class State { Main = 0, Settings = 1, TrackSelect = 2, VehicleSelect = 3, Loading = 4, Customize = 5 };

  static constexpr int kBikeCount = 12;
  static constexpr int kLevelFlagCount = 20;  // "levelss0" .. "levelss19"

  static inline int CurrentLevel = 1;        // 1-based level number last shown unlocked
  static inline int CurrentLevelReward = 1;  // that level's reward
  static inline bool ComingForLevels = false;
  // The per-bike tables of the menu that ran last (filled by MenuData::Load and the colours and
  // rims applied since).
  static MenuBikeTables& mee();
  // The menu of the running menu scene, or null.
  static MenuManager* instance() { return instance_.Get(); }

  template <typename T>
  using H = platform::Handle<T>;
  using Text = platform::ui::Text;
  using Image = platform::ui::Image;
  using Button = platform::ui::Button;

  MenuData data;
  State state = State::Main;
  State previousState = State::Main;

  // Screens.
  H<platform::GameObject> mainPanel, vehicleSelectPanel, trackSelectPanel, customizePanel, settingsPanel, loadingPanel;
  H<platform::GameObject> vehicleStats, promptPanel, colorsPanel, controlsPanel;
  H<Text> promptTitle, promptText, playerCurrency, menuState, itemPrice;
  H<Button> accept, cancel;
  H<Image> cart, locked;
  // Bike screen.
  H<Text> vehicleName;
  H<Image> speed, accel, handling, braking;
  H<Button> selectVehicleButton, buyVehicleButton, customizeButton, shareUnlockBtn, VnextArrow, VprevArrow;
  // Level screen.
  H<Text> trackName, trackLength, raceType, lapCount, aiCount, aiDifficulty, Levelrewardtxt, bestTime;
  H<Image> trackImage;
  H<Button> raceButton, buyTrackButton, nextArrow, prevArrow;
  // Customise screen: one button per colour and rim, in list order, each with a price text.
  std::vector<H<Text>> colorPriceTexts, rimPriceTexts;
  H<Button> apply, buy;
  H<Text> selectedItems;  // names of the previewed colour and rim
  // Settings screen.
  H<platform::ui::Slider> masterVolume;
  H<platform::ui::Dropdown> graphicLevel;
  H<platform::ui::InputField> playerName;
  H<platform::ui::Toggle> mobileTouchSteer, mobileTiltSteer, mobileAutoAcceleration, fullScreen, vsyncToggle;
  bool applyExpensiveGraphicChanges = true;

  // Loading.
  H<Image> loadingBar;
  std::shared_ptr<platform::AsyncLoad> async;
  std::string loadingScene;  // the race scene being loaded
  // Fades.
  H<Image> screenFade;
  float fadeSpeed = 0.5f;  // alpha per second
  bool fadeOnStart = true;

  // The showcase: one bike model for all twelve, its first child turned by the turntable.
  H<platform::GameObject> vehicle;
  platform::MaterialRef bodyMaterial, riderMaterial, rimMaterial;  // the showcase's own copies
  H<MenuCamera> menuCamera;
  int prevVehicleIndex = 0;
  bool ObjClik = true;  // the bike arrows take a click
  bool autoRotateVehicles = true;
  bool rotateVehicleByDrag = true;
  float rotateSpeed = 5.0f;  // degrees per second
  float rotateDir = 1.0f;
  bool _autoRotate = true;
  bool raycastTarget = false;  // the player is dragging the bike
  int bikeUnlockNum = 0;
  float shareRewardDelay = 5.0f;  // seconds from sharing to the bike
  float riseFrom = 0.8f;          // metres below its place a newly shown bike rises from

  // Customise screen.
  int incartCr = 0, bodyColPrice = 0, rimPrice = 0, upgradePrice = 0;
  int selectedColorID = -1, selectedRimID = -1, selectedUpgradeID = -1;  // list indices; -1 none
  platform::TextureRef lastColTex, lastRimTex;  // before the first preview; null: none pending

  // Desktop quit (the main screen's quit button).
  std::function<void()> onQuit;

  void OnCreate() override;  // LoadValues
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Screens.
  void VehicleSelect();
  void TrackSelect();
  void Customize();
  void Settings();
  void Back();
  void ChooseVehicle();
  void Play();
  void Buy();
  void AcceptPrompt();
  void ClosePromptPanel();
  void NextArrow();
  void PreviousArrow();
  void Close(platform::GameObject* MOb);
  void UpdateUI();
  void CycleTracks() { UpdateUI(); }
  void CreatePromptPanel(const std::string& title, const std::string& prompt);
  // Bikes and levels.
  void CycleVehicles();
  void resetClick();
  void SharetoUnlock(int bikeNum);
  void DelayRewardBike();
  void AdjustRaceType(int val);
  void AdjustLaps(int val);
  void AdjustAiCount(int val);
  void AdjustAiDifficulty(int val);
  // Colours and rims (c and r are the items' IDs).
  void SelectColor(int c);
  void SelectRim(int r);
  void ApplyCustomizationChanges();
  void RevertCustomizationChanges();
  // Settings.
  void SetMasterVolFromSlider();
  void GetGrahicLevelFromDropdown();
  void SetGraphicsQuality(int level);
  void SetPlayerNameFromInputField();
  void ToggleTouchControl(bool);
  void ToggleTiltControl(bool);
  void ToggleAutoAccel();
  void ShowControls(bool show);

  // True while a fade image is visible (the screen is changing).
  bool Fading() const;
  // The player's name as it is stored: trimmed, at most 16 characters, no control characters.
  static std::string CleanPlayerName(const std::string& text);
  static constexpr int kPlayerNameLimit = 16;

 private:
  enum class PromptFor { None, Vehicle, Track, Basket };
  void LoadValues();
  void LoadSettings();
  void BindSettings();
  void ChangeScreen(State next);  // through the fade, or at once without one
  platform::Sequence ScreenFadeOut(float speed);
  platform::Sequence ScreenFadeInOut(float speed);
  platform::Sequence Loading();
  void RefreshMain();
  void RefreshVehicleScreen();
  void RefreshTrackScreen();
  void RefreshCustomizeScreen();
  void FocusDefault();
  void RotateVehicle();
  void LerpStats();
  void ApplyShowcaseSkin();
  void Preview(bool colour, int id);  // SelectColor / SelectRim
  void StepArrow(int step);  // +1 next, -1 previous
  void ArrowPressed(Button* pressed);
  bool BikeUnderPointer(glm::vec2 screen) const;

  static inline platform::Handle<MenuManager> instance_;
  PromptFor promptFor_ = PromptFor::None;
  bool refreshOwed_ = false;     // a screen change came while a fade was visible
  bool fadeRunning_ = false;
  bool browsedThisVisit_ = false;  // "popppA" raised once per visit
  glm::vec3 restPosition_{0.0f};   // the showcase's authored local position
  glm::vec2 dragFrom_{0.0f};       // the mouse's last position while dragging the bike
};
