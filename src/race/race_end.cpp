// The end of a race: the player's place, the end-of-race sequence, rewards and the level unlock,
// knockouts, the elimination timer, stopping racers, the forced failure and the automatic replay.
#include <fmt/format.h>

#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/time.h"
#include "platform/tween.h"
#include "race/driver_switch.h"
#include "track/race_links.h"
#include "race/race_manager.h"
#include "replay/replay_manager.h"
#include "track/rank_manager.h"
#include "track/statistics.h"
#include "vehicle/drift_point_controller.h"
#include "vehicle/motorbike_controller.h"

using platform::GameObject;
using platform::Handle;

void RaceManager::Update() {
  if (_raceType == RaceType::Elimination) CalculateEliminationTime();
}

// Returns 1 to 3 for gold to bronze and 4 for no medal. A best lap of zero or less means no timed
// lap, and the negated test sends NaN to 4 as well. Limits are inclusive: with 60, 65 and 70
// seconds, a lap of 65.0 gives 2 and 70.1 gives 4.
int RaceManager::LapTimeMedal(float bestLap) const {
  if (!(bestLap > 0.0f)) return 4;
  return bestLap <= goldLapTime ? 1 : bestLap <= silverLapTime ? 2 : bestLap <= bronzeLapTime ? 3 : 4;
}

// The same 1 to 4 scale, but more points are better. Testing from gold downwards makes the best
// mark reached win.
int RaceManager::DriftMedal(float points) const {
  return points >= goldDriftPoints ? 1 : points >= silverDriftPoints ? 2 : points >= bronzeDriftPoints ? 3 : 4;
}

// The running drift is banked and the ranks are refreshed before rank is read, so the place
// reflects both. A time trial with medal times returns the medal number as the place, which lets
// EndRace treat 1 to 3 as a win in either case.
int RaceManager::PlaceAtFinish(Statistics& player) {
  if (auto* drift = player.gameObject()->GetComponent<DriftPointController>()) drift->BankFinalDrift();
  if (RankManager* ranks = RankManager::instance()) ranks->SetCarRank();
  if (_raceType == RaceType::TimeTrial && HasMedalTimes()) return LapTimeMedal(player.bestLapCounter);
  return player.rank;
}

void RaceManager::EndRace(int rank) {
  // Everything a race end writes (the reward, the unlock) reaches the save together or not at all:
  // the first call runs the whole end again inside one transaction.
  static bool inTransaction = false;
  // The flag tells the two passes apart: the outer call opens the transaction and returns, the
  // nested call finds the flag set and does the work. Without it the calls would nest without end.
  if (!inTransaction) {
    inTransaction = true;
    platform::Prefs().Transaction([&] { EndRace(rank); });
    inTransaction = false;
    return;
  }
  // The routine changes the race state only after a two-second wait, so the reward and unlock
  // below are settled before the results state begins.
  StartSequence(EndRaceRoutine(rank));
  raceCompleted = true;
  CalculateRaceRewards(rank);
  if (auto* replay = ReplayManager::instance()) replay->StopRecording();
  outcome_.ended = true;
  outcome_.place = rank;
  if (rank <= 3) {
    if (GameObject* win = WinEffect.Get()) win->SetActive(true);
    const int level = MenuManager::CurrentLevel;
    const int before = platform::Prefs().GetInt("UnlockedLevels");
    // Only a win on the newest unlocked level opens the next: with 4 stored, a third place on
    // level 4 stores 5, while winning level 2 again changes nothing.
    if (level == before) {
      platform::Prefs().SetInt("UnlockedLevels", before + 1);
      outcome_.unlocked = true;
    }
    platform::Log::Infof("Level {}: unlocked levels {} -> {}", level, before, platform::Prefs().GetInt("UnlockedLevels"));
  }
}

platform::Sequence RaceManager::EndRaceRoutine(int rank) {
  if (auto* hud = race::Hud()) {
    hud->DisableRacePanelChildren();
    hud->SetFinishedText(rank <= 3 ? "比赛结束" : "你输了比赛");
  }
  // Drawn on a loss too, although only a win uses it, so the random generator advances equally
  // either way.
  const int r = platform::Random::Range(0, 3);
  if (rank > 3) {
    if (auto* sound = race::Sound()) sound->PlayNamedSound2D("failsound");
  } else {
    if (auto* hud = race::Hud()) {
      if (r == 0) hud->ChangeAnim("actA", 1.0f);
      else if (r == 1) hud->ChangeAnim("actB", 1.5f);
      else hud->ChangeAnim("actC", 1.5f);
    }
    if (auto* sound = race::Sound()) sound->PlayNamedSound2D("winSound");
    StopAnims = true;
  }
  co_await platform::WaitSeconds(2.0);
  // The finish stopped the rider's input; the engine note comes back for the results.
  if (GameObject* player = mainplayer.Get())
    if (auto* bike = player->GetComponent<Motorbike_Controller>())
      if (bike->engineAudioSource) bike->engineAudioSource->Play();
  if (auto* sound = race::Sound()) sound->PlayNamedSound2D("SelectionSound");
  if (autoStartReplay) AutoStartReplay();
  SwitchRaceState(rank <= 3 ? RaceState::Complete : RaceState::KnockedOut);
}

void RaceManager::CalculateRaceRewards(int pos) {
  const int reward = MenuManager::CurrentLevelReward;
  outcome_.reward = RewardForPlace(reward, pos);
  if (auto* hud = race::Hud()) {
    // The HUD is handed the level's full reward and the place, not the computed share. Paying in
    // this branch as well would credit the player twice.
    hud->SetRewardText(reward, pos);  // the results screen shows and pays it
  } else if (outcome_.reward > 0) {
    // No results screen in this scene (headless): the race pays the same amount itself.
    PlayerData::AddCurrency(outcome_.reward);
  }
}

// Serves eliminations, lap knockouts and timeouts; the race type alone selects the wording. The
// knockedOut flag set here is what AllOpponentsEliminated later uses to drop the racer from its
// list. A null racer is ignored, so GetLastPlace's result can be passed straight in.
void RaceManager::KnockoutRacer(Statistics* racer) {
  if (!racer) return;
  racer->knockedOut = true;
  GameObject* g = racer->gameObject();
  platform::Log::Info("Racer " + g->tag);
  const bool knockoutRace = _raceType == RaceType::LapKnockout || _raceType == RaceType::Elimination;
  const std::string suffix = knockoutRace ? " 淘汰." : " 超时.";
  if (racer->IsPlayer()) {
    racer->AIMode();
    // Kept in members because AfterDelayFail reads them two seconds later.
    title = knockoutRace ? "淘汰" : "超时";
    reason = _raceType == RaceType::Elimination   ? "你被淘汰了."
             : _raceType == RaceType::LapKnockout ? "你被淘汰出局了."
                                                  : "你没时间了.";
    auto* hud = race::Hud();
    if (hud) hud->ShowRaceInfo("你" + suffix, 2.0f, race::kWhite);
    StopAnims = true;
    if (hud) {
      hud->ChangeAnim("OneLegControlAnim", 1.0f);
      hud->ShowFailHint(true);
    }
    Invoke("AfterDelayFail", 2.0f);
    platform::TweenOptions o;
    o.time = 0.5f;
    platform::Tween::Value(gameObject(), 0.1f, 1.0f, o, [this](float v) { ChangeVal(v); });
  }
  if (showRaceInfoMessages)
    if (auto* hud = race::Hud()) hud->ShowRaceInfo(racer->racerDetails.racerName + suffix, 2.0f, race::kWhite);
  if (!racer->IsPlayer()) ChangeLayer(g->transform(), "IgnoreCollision");
  if (auto* rm = RankManager::instance()) rm->RefreshRacerCount();
}

Statistics* RaceManager::GetLastPlace() {
  RankManager* rm = RankManager::instance();
  if (!rm) return nullptr;
  // The last racer still running sits at the end of the first currentRacers entries: with 6 left,
  // index 5. An empty or inconsistent count gives null.
  const int i = rm->currentRacers - 1;
  if (i < 0 || i >= static_cast<int>(rm->racerRanks.size())) return nullptr;
  GameObject* g = rm->racerRanks[static_cast<size_t>(i)].racer.Get();
  return g ? g->GetComponent<Statistics>() : nullptr;
}

void RaceManager::CalculateEliminationTime() {
  if (!raceStarted || _raceState == RaceState::Complete) return;
  eliminationCounter -= platform::Time::DeltaTime();
  if (eliminationCounter > 0.0f) return;
  // The timer restarts from the full period and drops any overshoot: at 0.01 left, a 0.02 frame
  // resets it to eliminationTime, not slightly below. At least two racers must remain for a
  // knockout, so the last one standing is never removed here.
  eliminationCounter = eliminationTime;
  if (auto* rm = RankManager::instance(); rm && rm->currentRacers >= 2) KnockoutRacer(GetLastPlace());
  AllOpponentsEliminated();
}

void RaceManager::AllOpponentsEliminated() {
  // Destroyed racers go as well as knocked-out ones, so the entry read through front() below still
  // exists.
  std::erase_if(eliminationList, [](const Handle<Statistics>& s) { return !s || s->knockedOut; });
  if (eliminationList.size() == 1 && eliminationList.front()->IsPlayer()) {
    // The last racer standing wins, whatever the standings said at their last update.
    Statistics* player = eliminationList.front().Get();
    player->rank = 1;
    player->FinishRace(/*takeStandings=*/false);
  }
}

// Reached through the string given to Invoke in KnockoutRacer; a rename has to change both.
void RaceManager::AfterDelayFail() {
  SwitchRaceState(RaceState::KnockedOut);
  if (auto* hud = race::Hud()) hud->SetFailRace(title, reason);
  if (auto* replay = ReplayManager::instance()) replay->StopRecording();
}

// Receives each tween value, and the end values steer the sequence: 1 starts a second tween after
// a one-second delay, 0 hides the hint. The second runs from 0.92 down to 0, so it cannot reach 1
// and start itself again. Both comparisons are exact and rely on the tween delivering its end
// value unrounded.
void RaceManager::ChangeVal(float newValue) {
  auto* hud = race::Hud();
  if (hud) hud->SetFailHintFill(newValue);
  if (newValue == 1.0f) {
    platform::TweenOptions o;
    o.time = 0.5f;
    o.delay = 1.0f;
    platform::Tween::Value(gameObject(), 0.92f, 0.0f, o, [this](float v) { ChangeVal(v); });
  } else if (newValue == 0.0f) {
    if (hud) hud->ShowFailHint(false);
  }
}

// Also used on the ghost copy and on racers the replay stops. Control ends at once, while the body
// is held only later, by MakeStatic.
void RaceManager::DisableRacerInput(GameObject& racer) {
  race::DisableDrivers(racer);
  if (auto* s = racer.GetComponent<Statistics>()) s->finishedRace = true;
  if (auto* bike = racer.GetComponent<Motorbike_Controller>()) bike->SetEnabled(false);
  StartSequence(MakeStatic(&racer));
}

// Holds the body kinematic from second 1 to second 3, then returns it to physics. The handle is
// looked up again after each wait because the racer can be destroyed meanwhile, as happens to a
// ghost that is replaced.
platform::Sequence RaceManager::MakeStatic(Handle<GameObject> racer) {
  co_await platform::WaitSeconds(1.0);
  if (GameObject* g = racer.Get())
    if (auto* rb = g->GetComponent<platform::Rigidbody>()) rb->isKinematic = true;
  co_await platform::WaitSeconds(2.0);
  if (GameObject* g = racer.Get())
    if (auto* rb = g->GetComponent<platform::Rigidbody>()) rb->isKinematic = false;
}

void RaceManager::MakeFaillForcily() {
  if (Statistics* s = PlayerStatistics()) s->CallForcerfail();
}

void RaceManager::AutoStartReplay() {
  ReplayManager* replay = ReplayManager::instance();
  if (!replay) return;
  replay->StopRecording();
  // Read after recording has stopped; with no frames there is nothing to play.
  if (replay->TotalFrames < 1) return;
  replay->StartReplay();
}
