#include "hud/hud_chores.h"

#include <cmath>
#include <string>

#include "hud/hud_layout.h"
#include "hud/race_ui.h"
#include "platform/time.h"
#include "race/level_manager.h"

using namespace platform;
using namespace platform::ui;

namespace hud {

namespace {

// The help page the level manager holds open, or null.
HelpPageView* OpenHelpPage() {
  Levelmanager* lm = Levelmanager::mee();
  if (!lm) return nullptr;
  const int n = lm->currentLevel();
  if (n < 1 || n > static_cast<int>(lm->HelpPages.size())) return nullptr;
  GameObject* page = lm->HelpPages[static_cast<size_t>(n - 1)].Get();
  return page && page->ActiveInHierarchy() ? page->GetComponent<HelpPageView>() : nullptr;
}

void SetActive(GameObject* g, bool on) {
  if (g && g->ActiveSelf() != on) g->SetActive(on);
}

}  // namespace

void HudChores::Update() {
  RaceUI* ui = RaceUI::instance();

  // The help page.
  HelpPageView* help = OpenHelpPage();
  GameObject* helpPanel = transform().Find("helpPage") ? transform().Find("helpPage")->gameObject() : nullptr;
  if (helpPanel) {
    SetActive(helpPanel, help != nullptr);
    if (help) {
      if (Transform* t = helpPanel->transform().Find("helpCard/helpTitle"))
        if (auto* x = t->gameObject()->GetComponent<Text>()) x->text = help->title;
      if (Transform* t = helpPanel->transform().Find("helpCard/helpText"))
        if (auto* x = t->gameObject()->GetComponent<Text>()) x->text = help->text;
    }
  }

  // The start pop-up waits behind a help page, and comes back when the page closes; its own
  // clock runs in real seconds, only while nothing else holds the race.
  if (ui && help) SetActive(ui->StartNitroPop.Get(), false);
  if (ui && helpWasOpen_ && !help) ui->UpdateUIPanels();
  helpWasOpen_ = help != nullptr;
  if (ui) {
    GameObject* pop = ui->StartNitroPop.Get();
    const float limit = Settings().startPopSeconds;
    if (pop && pop->ActiveInHierarchy() && !help) {
      popShown_ += Time::UnscaledDeltaTime();
      const int left = static_cast<int>(std::ceil(limit - popShown_));
      if (Transform* t = pop->transform().Find("startCard/CloseNitroPop"))
        if (auto* b = t->gameObject()->GetComponent<Button>()) b->text = limit > 0 ? "开始比赛 " + std::to_string(std::max(left, 0)) : "开始比赛";
      if (limit > 0 && popShown_ >= limit) ui->CloseNitroPop();
    }
  }

  // With the on-screen controls the speedometer moves to the bottom middle, between the thumbs,
  // and their own pause button stands in for the race panel's.
  if (ui && ui->racePanel) {
    bool onScreen = false;
    if (Transform* mc = transform().Find("MobileControls")) onScreen = mc->gameObject()->ActiveInHierarchy();
    if (Transform* s = ui->racePanel->transform().Find("speedometer"))
      if (auto* e = s->gameObject()->GetComponent<Element>()) {
        const glm::vec2 anchor = onScreen ? Anchors::Bottom : Anchors::BottomRight;
        e->anchorMin = e->anchorMax = e->pivot = anchor;
        e->SetPosition(onScreen ? glm::vec2(0, 10) : glm::vec2(-20, 20));
        e->transform().SetLocalScale(glm::vec3(onScreen ? 0.8f : 1.0f));
      }
    if (Transform* p = ui->racePanel->transform().Find("PauseResume")) SetActive(p->gameObject(), !onScreen);
  }
}

void HudChores::LateUpdate() {
  // The minimap draws into its frame while the race panel shows, and not over the other screens.
  RaceUI* ui = RaceUI::instance();
  Levelmanager* lm = Levelmanager::mee();
  Camera* mini = lm ? lm->MiniCamera.Get() : nullptr;
  if (!ui || !mini) return;
  // Its own ground colour where the map has nothing to draw, not the race view showing through.
  mini->clearFlags = CameraClearFlags::SolidColor;
  mini->backgroundColor = glm::vec4(0.1f, 0.14f, 0.1f, 1.0f);
  GameObject* race = ui->racePanel.Get();
  const bool show = race && race->ActiveInHierarchy();
  if (mini->enabled() != show) mini->SetEnabled(show);
  if (!show) return;
  Transform* f = race->transform().Find("minimap");
  auto* frame = f ? f->gameObject()->GetComponent<Element>() : nullptr;
  if (!frame) return;
  const Rect r = frame->WorldRect();
  const glm::vec2 c = Canvas::Size();
  if (c.x <= 0.0f || c.y <= 0.0f) return;
  mini->rect = glm::vec4(r.x / c.x, r.y / c.y, r.w / c.x, r.h / c.y);
}

void BuildHelpPage(GameObject* canvas) {
  auto* page = Add<Panel>(canvas, "helpPage");
  page->Stretch();
  page->color = glm::vec4(0.0f, 0.0f, 0.0f, 0.6f);
  page->modal = true;
  page->raycastTarget = true;
  auto close = [] {
    if (Levelmanager* lm = Levelmanager::mee()) lm->ClosePop();
  };
  page->onBack.Add(close);
  auto* card = Add<Panel>(page, "helpCard");
  card->Place(Anchors::Centre, {0, 0}, {640, 380});
  card->color = glm::vec4(0.07f, 0.09f, 0.13f, 0.96f);
  auto* title = Add<Text>(card, "helpTitle");
  title->Place(Anchors::Top, {0, -16}, {600, 56});
  title->fontSize = 40;
  title->alignment = TextAnchor::MiddleCenter;
  title->color = glm::vec4(1.0f, 0.62f, 0.12f, 1.0f);
  auto* text = Add<Text>(card, "helpText");
  text->Place(Anchors::Centre, {0, 10}, {580, 200});
  text->fontSize = 26;
  text->wrap = true;
  text->alignment = TextAnchor::MiddleCenter;
  auto* button = Add<Button>(card, "ClosePop");
  button->Place(Anchors::Bottom, {0, 26}, {240, 60});
  button->text = "知道了";
  button->fontSize = 26;
  button->onClick.Add(close);
  page->gameObject()->SetActive(false);
}

}  // namespace hud
