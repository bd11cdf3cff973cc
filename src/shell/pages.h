#pragma once
// The publisher's pop-up pages. Each page component sits on an object that stays active (the
// scene's publisher canvas) and shows or hides its own panel, which is named after the component
// (ExitPopUp, RatePage, ...), so a UI snapshot lists a page exactly while it is open.
//
// Opening a rating, sharing or welcome-gift page slides its box in from 1000 units above in
// 0.4 s with a spring; the exit confirmation also pops its two buttons. Escape (the phone's back
// key) opens and closes the exit confirmation on the start and menu scenes only: in a race it is
// the pause key, and no race scene has one.
#include <functional>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/ui/ui.h"

namespace shell {

using GameObjectRef = platform::Handle<platform::GameObject>;
using ButtonRef = platform::Handle<platform::ui::Button>;
using TextRef = platform::Handle<platform::ui::Text>;

// The box slides in from `rise` units above its place in `seconds`, with a spring.
void SlideIn(platform::GameObject* box, float rise = 1000.0f, float seconds = 0.4f);
// The object grows from nothing to full size after `delay`, with a spring.
void PopIn(platform::GameObject* object, float delay, float seconds);

class ExitPopUp : public platform::Component, public platform::SceneSingleton<ExitPopUp> {
 public:
  GameObjectRef ExitInNoNet;  // the pop-up's panel
  GameObjectRef PopUp;        // its box
  ButtonRef YesBtn, NoBtn;
  bool isNativeExtiOpened = false;
  std::function<void()> onQuit;  // "yes": by default the engine is asked to quit

  static ExitPopUp* instance() { return SceneSingleton<ExitPopUp>::instance(); }
  void OnCreate() override;
  void Update() override;
  void Open();
  void Close();
  void Yes();
};

class LoadingPage : public platform::Component {
 public:
  GameObjectRef page;  // the page's panel
  TextRef Hint_txt;
  std::vector<std::string> HelpText;

  // Each time the page shows: one hint chosen at random (none when there are no hints).
  void OnEnable() override { PickHint(); }
  void Show();
  void Hide();
  void PickHint();
};

class RatePage : public platform::Component, public platform::SceneSingleton<RatePage> {
 public:
  static constexpr int kStars = 5;
  GameObjectRef page, PopUp;
  std::vector<GameObjectRef> FillStars;
  ButtonRef RateBtn, ThankYouBtn;
  TextRef Desc;
  // Run when the player has rated (the rate buttons of the screens register here).
  static inline std::vector<std::pair<int, std::function<void()>>> RateSuccessCallBack;

  static RatePage* instance() { return SceneSingleton<RatePage>::instance(); }
  void OnCreate() override;
  void Open();
  void Close();
  // Shows filled stars 1..StarCount (clamped to the stars there are), then the rate button for
  // more than three stars, else the thank-you button.
  void StarClick(int StarCount);
  void ThankYouClick();
  void RateClick() {}
  static int AddSuccess(std::function<void()> action);
  static void RemoveSuccess(int id);
};

// A screen's button that opens the rating page; it stops taking clicks once the player has rated.
class RateBtnHandler : public platform::Component {
 public:
  ButtonRef button;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Success();

 private:
  int id_ = 0;
};

class SharePage : public platform::Component, public platform::SceneSingleton<SharePage> {
 public:
  GameObjectRef page, PopUp;
  ButtonRef CloseBtn;
  TextRef Desc;
  static SharePage* instance() { return SceneSingleton<SharePage>::instance(); }
  void OnCreate() override;
  void Open();
  void Close();
  void ShareClick();
};

class WelcomeGiftPage : public platform::Component, public platform::SceneSingleton<WelcomeGiftPage> {
 public:
  GameObjectRef page, PopUp;
  ButtonRef ClaimBtn;
  TextRef Desc;
  static WelcomeGiftPage* instance() { return SceneSingleton<WelcomeGiftPage>::instance(); }
  void OnCreate() override;
  void Open();
  void Close();
  void claimBtnClick();
};

class MenuAdPage : public platform::Component, public platform::SceneSingleton<MenuAdPage> {
 public:
  GameObjectRef page;
  platform::Handle<platform::ui::Image> MenuAdImg;
  ButtonRef CloseBtn;
  static MenuAdPage* instance() { return SceneSingleton<MenuAdPage>::instance(); }
  void OnCreate() override;
  void showMenuAd();
  void Close();
};

class CoinsAddedPopUp : public platform::Component, public platform::SceneSingleton<CoinsAddedPopUp> {
 public:
  GameObjectRef page, PopUp;
  ButtonRef CloseBtn;
  TextRef Desc, RewardDesc;
  static CoinsAddedPopUp* instance() { return SceneSingleton<CoinsAddedPopUp>::instance(); }
  void OnCreate() override;
  // Shows the pop-up with the coins just added.
  void Show(int coins);
  void Close();
};

}  // namespace shell
