/*
 * Opens and closes the pop-up pages by switching a panel object on and off, with empty references
 * skipped. Opening activates the panel before starting its slide, pop or fade, and those helpers
 * stop the object's earlier tweens so that reopening starts afresh. Rating and sharing are
 * remembered as text in Prefs, and a rating also runs the registered callbacks, through which the
 * rate buttons on enabled screens switch themselves off.
 */
#include "shell/pages.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/tween.h"
#include "shell/animators.h"

using namespace platform;

namespace shell {

namespace {
void ShowObject(const GameObjectRef& g, bool on) {
  if (GameObject* o = g.Get()) o->SetActive(on);
}
template <typename T>
void ShowElement(const Handle<T>& h, bool on) {
  // Switches the element's whole game object, so its children go with it.
  if (T* t = h.Get()) t->gameObject()->SetActive(on);
}
}  // namespace

void SlideIn(GameObject* box, float rise, float seconds) {
  if (!box) return;
  Tween::StopTweens(box);
  // The box's place is taken to be its parent's origin: x and z are set to 0 as well, so a box
  // laid out off-centre would end up at the centre.
  box->transform().SetLocalPosition({0.0f, rise, 0.0f});
  TweenOptions o;
  o.time = seconds;
  o.ease = Ease::Spring;
  Tween::MoveTo(box, {0.0f, 0.0f, 0.0f}, o);
}

void PopIn(GameObject* object, float delay, float seconds) { GrowIn(object, delay, seconds, Ease::Spring); }

// ------------------------------------------------------------------ exit confirmation

void ExitPopUp::OnCreate() {
  SetInstance(this);
  ShowObject(ExitInNoNet, false);
  // The flag has to change together with the panel, because Update decides from it alone whether
  // Escape opens or closes.
  isNativeExtiOpened = false;
}

void ExitPopUp::Update() {
  // While open, the pop-up's own panel takes Escape (its back handler closes it), so a press
  // that reaches here opens it.
  if (Input::GetKeyDown(KeyCode::Escape)) {
    if (isNativeExtiOpened) Close();
    else Open();
  }
}

void ExitPopUp::Open() {
  ShowObject(ExitInNoNet, true);
  SlideIn(PopUp.Get());
  // The spring overshoots: both buttons start from full size so a stopped pop never sticks.
  for (auto [button, delay] : {std::pair{YesBtn.Get(), 0.4f}, std::pair{NoBtn.Get(), 0.5f}})
    if (button) {
      button->transform().SetLocalScale(glm::vec3(1.0f));
      // PopIn sets the scale to zero at once, so Yes stays unseen until 0.4 s, when the box's
      // default slide ends, and No follows at 0.5 s.
      PopIn(button->gameObject(), delay, 0.5f);
    }
  isNativeExtiOpened = true;
}

void ExitPopUp::Close() {
  ShowObject(ExitInNoNet, false);
  isNativeExtiOpened = false;
}

void ExitPopUp::Yes() {
  Log::Info("Application quit");
  // A hook replaces the engine request entirely. With neither a hook nor a current engine nothing
  // happens, and the pop-up is left open in every case.
  if (onQuit) onQuit();
  else if (Engine::HasCurrent()) Engine::Current().RequestQuit();
}

// ------------------------------------------------------------------ loading hints

void LoadingPage::Show() {
  ShowObject(page, true);
  PickHint();
}

void LoadingPage::PickHint() {
  // The index relies on Range leaving out its upper bound: four hints need 0 to 3. An empty list
  // blanks the text instead of being indexed.
  if (ui::Text* t = Hint_txt.Get())
    t->text = HelpText.empty() ? "" : HelpText[static_cast<size_t>(Random::Range(0, static_cast<int>(HelpText.size())))];
}

void LoadingPage::Hide() { ShowObject(page, false); }

// ------------------------------------------------------------------ rating

void RatePage::OnCreate() {
  SetInstance(this);
  ShowObject(page, false);
}

void RatePage::Open() {
  ShowObject(page, true);
  SlideIn(PopUp.Get());
  // Each opening starts unrated: no filled stars and neither button until StarClick chooses one.
  for (const GameObjectRef& s : FillStars) ShowObject(s, false);
  ShowElement(RateBtn, false);
  ShowElement(ThankYouBtn, false);
}

void RatePage::Close() { ShowObject(page, false); }

void RatePage::StarClick(int StarCount) {
  // Both are hidden first so that a changed choice swaps the buttons: 4 stars fill indexes 0 to 3
  // and show the rate button, while a later click on 3 shows only the thank-you button.
  ShowElement(RateBtn, false);
  ShowElement(ThankYouBtn, false);
  const int n = std::clamp(StarCount, 0, static_cast<int>(FillStars.size()));
  for (int i = 0; i < n; ++i) ShowObject(FillStars[static_cast<size_t>(i)], true);
  if (StarCount > 3) ShowElement(RateBtn, true);
  else ShowElement(ThankYouBtn, true);
}

void RatePage::ThankYouClick() {
  // RateBtnHandler::Start compares with exactly this text, which disables buttons on screens
  // started later; buttons already registered are told by the callbacks below.
  Prefs().SetString("IsRated", "true");
  const auto actions = RateSuccessCallBack;  // an action may unregister itself
  for (const auto& [id, action] : actions)
    if (action) action();
  Close();
}

int RatePage::AddSuccess(std::function<void()> action) {
  static int last = 0;
  // Ids begin at 1, so the 0 that RateBtnHandler holds while unregistered matches no entry in
  // RemoveSuccess.
  RateSuccessCallBack.emplace_back(++last, std::move(action));
  return last;
}

void RatePage::RemoveSuccess(int id) {
  std::erase_if(RateSuccessCallBack, [id](const auto& p) { return p.first == id; });
}

void RateBtnHandler::OnEnable() {
  // The callback list is static and can outlive a scene, so the action holds a handle and does
  // nothing once the button is gone.
  Handle<RateBtnHandler> self(this);
  id_ = RatePage::AddSuccess([self] {
    if (RateBtnHandler* h = self.Get()) h->Success();
  });
}

void RateBtnHandler::OnDisable() {
  // Pairs with OnEnable; without it, each time the screen was shown again would add another
  // callback for the same button.
  RatePage::RemoveSuccess(id_);
  id_ = 0;
}

void RateBtnHandler::Start() {
  if (Prefs().GetString("IsRated") == "true")
    if (ui::Button* b = button.Get()) b->interactable = false;
}

void RateBtnHandler::Success() {
  Log::Info("-------------- InAppSuccessCallBack");
  if (ui::Button* b = button.Get()) b->interactable = false;
}

// ------------------------------------------------------------------ sharing, welcome gift

void SharePage::OnCreate() {
  SetInstance(this);
  ShowObject(page, false);
}

void SharePage::Open() {
  ShowObject(page, true);
  SlideIn(PopUp.Get());
  // The button has zero size until the 2.5 s delay ends, so the page first appears without a
  // visible way to close it.
  if (ui::Button* b = CloseBtn.Get()) PopIn(b->gameObject(), 2.5f, 0.5f);
}

void SharePage::Close() { ShowObject(page, false); }

void SharePage::ShareClick() {
  Prefs().SetString("IsFBShared", "true");
  Close();
}

void WelcomeGiftPage::OnCreate() {
  SetInstance(this);
  ShowObject(page, false);
}

void WelcomeGiftPage::Open() {
  ShowObject(page, true);
  SlideIn(PopUp.Get());
}

void WelcomeGiftPage::Close() { ShowObject(page, false); }

void WelcomeGiftPage::claimBtnClick() {
  // Open doesn't enable the button again, so it stays disabled if the page is reopened.
  if (ui::Button* b = ClaimBtn.Get()) b->interactable = false;
  Close();
}

// ------------------------------------------------------------------ menu advert, coins

void MenuAdPage::OnCreate() {
  SetInstance(this);
  ShowObject(page, false);
}

void MenuAdPage::showMenuAd() {
  ShowObject(page, true);
  if (ui::Image* img = MenuAdImg.Get()) {
    GameObject* g = img->gameObject();
    Tween::StopTweens(g);
    Handle<ui::Image> h(img);
    img->color.a = 0.0f;
    TweenOptions o;
    o.time = 1.0f;
    o.ease = Ease::Linear;
    // The fade runs on real time, so it still completes when game time is slowed or stopped.
    o.ignoreTimeScale = true;
    // The tween may outlast the image, so each step looks it up through the handle instead of a
    // captured pointer.
    Tween::Value(g, 0.0f, 1.0f, o, [h](float a) {
      if (ui::Image* i = h.Get()) i->color.a = a;
    });
  }
  if (ui::Button* b = CloseBtn.Get()) {
    b->transform().SetLocalScale(glm::vec3(1.0f));
    PopIn(b->gameObject(), 2.5f, 0.4f);
  }
}

void MenuAdPage::Close() { ShowObject(page, false); }

void CoinsAddedPopUp::OnCreate() {
  SetInstance(this);
  ShowObject(page, false);
}

void CoinsAddedPopUp::Show(int coins) {
  ShowObject(page, true);
  SlideIn(PopUp.Get());
  // Only displays the amount, without changing a balance. The plus sign is fixed, so `coins`
  // should be a gain: 500 shows as "+500".
  if (ui::Text* t = RewardDesc.Get()) t->text = "+" + std::to_string(coins);
}

void CoinsAddedPopUp::Close() { ShowObject(page, false); }

}  // namespace shell
