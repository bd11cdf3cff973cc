// Pause, giving up, leaving for the menu, the fail-boost page and doubling the reward.
#include "hud/race_ui.h"
#include "platform/adverts.h"
#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/format.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/race_manager.h"
#include "track/statistics.h"

using namespace platform;

namespace hud {

namespace {
void SetText(const TextRef& t, const std::string& value) {
  if (ui::Text* x = t.Get()) x->text = value;
}
void RestoreVolume() {
  if (race::SoundLink* sound = race::Sound()) sound->SetVolume();
}
}  // namespace

void RaceUI::PauseResume() {
  if (RaceManager* rm = RaceManager::instance()) rm->PauseRace();
}

// Every way out: the menu's fades and delayed calls run on scaled time, so the time scale and the
// listener volume a pause took away come back first.
void RaceUI::LeaveRace() {
  Time::SetTimeScale(1.0f);
  RestoreVolume();
  if (leaving_) return;
  leaving_ = true;
  MenuManager::ComingForLevels = true;
  SceneManager::LoadScene(menuScene);
}

void RaceUI::Restart() {
  Adverts::Report(AdvertMoment::ButtonClick);
  RaceManager* rm = RaceManager::instance();
  Statistics* s = player.Get();
  const bool out = s && s->knockedOut;
  if (rm && rm->_raceState == RaceState::Paused && !out) {
    // Giving up: the race ends as lost and the results follow.
    rm->_raceState = RaceState::Racing;
    Time::SetTimeScale(1.0f);
    RestoreVolume();
    UpdateUIPanels();
    rm->MakeFaillForcily();
    return;
  }
  LeaveRace();
}

void RaceUI::Exit() {
  Adverts::Report(AdvertMoment::ButtonClick);
  if (RaceManager* rm = RaceManager::instance(); rm && rm->_raceState == RaceState::Paused) PauseResume();
  LeaveRace();
  Adverts::SetPlaying(false);
}

void RaceUI::NextLevel() { LeaveRace(); }

void RaceUI::OpenFailBoostPage() {
  GameObject* page = FailInfoPage.Get();
  if (!page) return;
  if (auto* info = page->GetComponent<FailBoostInfo>()) info->Open();
  else page->SetActive(true);
}

// ------------------------------------------------------------------ reward doubling

void RaceUI::showPreLCScoreDouble() {
  SetText(doubleCoinsTxt, " " + std::to_string(TempCoins));
  if (GameObject* p = preLCScoreDoublePopup.Get()) p->SetActive(true);
}

void RaceUI::doubleMyScoreWithVideo() {
  // One doubling per race: not again once paid, nor while one is counting.
  if (doubledCoins || count_.running()) return;
  Handle<RaceUI> self(this);
  Adverts::RequestVideo(this, [self] {
    RaceUI* ui = self.Get();
    if (!ui || ui->doubledCoins || ui->count_.running()) return;
    ui->animatingScore = ui->TempCoins;
    ui->TempCoins *= 2;
    ui->count_.Start(ui->animatingScore);
    ui->StartSequence(ui->ScoreDoubleAnim());
  });
}

Sequence RaceUI::ScoreDoubleAnim() {
  while (true) {
    co_await EndOfFrame();
    const bool arrived = count_.Step();
    animatingScore = count_.shown();
    SetText(doubleCoinsTxt, std::to_string(animatingScore));
    if (!arrived) continue;
    doubledCoins = true;
    SetText(doubleCoinsTxt, std::to_string(TempCoins));
    PlayerData::AddCurrency(TempCoins / 2);
    SetText(TotalCurrencytxt, "$" + Format::N0(PlayerData::GetCurrency()));
    SetText(rewardTexts.rewardCurrency, "$" + std::to_string(TempCoins));
    Invoke("delayHide", 0.1f);
    Levelcompleteup();
    co_return;
  }
}

void RaceUI::doubleMyScore_Skip() {
  delayHide();
  Levelcompleteup();
  isSkippedDouble = true;
}

void RaceUI::Levelcompleteup() {
  if (GameObject* p = raceCompletePanel.Get()) p->SetActive(true);
  Adverts::Report(AdvertMoment::WinLose);
}

void RaceUI::delayHide() {
  if (GameObject* p = preLCScoreDoublePopup.Get()) p->SetActive(false);
}

}  // namespace hud
