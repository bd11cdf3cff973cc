#include "track/statistics.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/format.h"
#include "platform/maths.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "track/race_links.h"
#include "track/race_view.h"
#include "track/rank_manager.h"

using platform::Prefs;

namespace {
// Whether `point` is within `reach` of `frame`, as the length of the point in the frame's own
// coordinates measures it. A root of unit scale only turns and moves, so the plain distance is
// that length up to the rounding of the inverted matrix (a few parts in ten million of the
// coordinates); the plain distance answers away from the edge, the frame's own sum near it, so
// the answer is the one that sum gives.
bool WithinReach(const platform::Transform& frame, const glm::vec3& point, float reach) {
  if (!frame.Parent() && frame.LocalScale() == glm::vec3(1.0f)) {
    const glm::vec3 origin = frame.Position();
    const glm::vec3 size = glm::max(glm::abs(origin), glm::abs(point));
    const float margin = 1e-3f + 1e-4f * std::max(size.x, std::max(size.y, size.z));
    const float d = glm::length(point - origin);
    if (d < reach - margin) return true;
    if (d > reach + margin) return false;
  }
  return glm::length(frame.InverseTransformPoint(point)) <= reach;
}
}  // namespace

bool Statistics::IsPlayer() const { return gameObject()->CompareTag("Player"); }

void Statistics::Start() {
  RaceView* view = CurrentRace();
  if (!view) {
    SetEnabled(false);
    return;
  }
  if (view->pathContainer()) {
    view->pathContainer()->gameObject()->VisitTree(true, [&](platform::GameObject& g) {
      if (&g.transform() != view->pathContainer()) path.push_back(&g.transform());
      return true;
    });
    passednodes.assign(path.size(), false);
    if (!path.empty()) lastPassedNode = path[0];
  }
  if (view->checkpointContainer()) {
    for (Checkpoint* cp : view->checkpointContainer()->gameObject()->GetComponentsInChildren<Checkpoint>(true)) {
      const bool keep = (view->raceType() == RaceType::SpeedTrap && cp->checkpointType == CheckpointType::Speedtrap) ||
                        (view->raceType() == RaceType::Checkpoints && cp->checkpointType == CheckpointType::TimeCheckpoint);
      if (keep) checkpoints.emplace_back(cp);
    }
    passedcheckpoints.assign(checkpoints.size(), false);
  }
  lap = 1;
  if (view->raceType() == RaceType::Checkpoints)
    lapTimeCounter = view->initialCheckpointTime();
  else if (view->raceType() == RaceType::Elimination)
    lapTimeCounter = view->eliminationTime();
  else if (view->raceType() == RaceType::Drift && view->timeLimit())
    lapTimeCounter = view->driftTimeLimit();
  // A time trial is endless practice unless its level sets medal times.
  infiniteLaps = view->raceType() == RaceType::TimeTrial && !view->HasMedalTimes();
  started_ = true;
}

void Statistics::Update() {
  if (!started_) return;
  const float dt = platform::Time::DeltaTime();
  RegisterNodes();
  RunClocks(dt);
  CheckWrongWay(dt);
  CheckRespawn(dt);
}

void Statistics::RegisterNodes() {
  // An empty path has nothing to register: the lap line then never counts a lap.
  platform::Transform* lookAhead = target.Get();
  if (path.empty() || !lookAhead) return;
  platform::Transform* node = path[static_cast<size_t>(currentNodeNumber)];
  if (WithinReach(*lookAhead, node->Position(), registerDistance)) {
    passednodes[static_cast<size_t>(currentNodeNumber)] = true;
    lastPassedNode = currentNodeNumber == 0 ? path.back() : path[static_cast<size_t>(currentNodeNumber - 1)];
    ++currentNodeNumber;
  }
  passedAllNodes = passednodes.back();
  if (currentNodeNumber >= static_cast<int>(path.size())) currentNodeNumber = 0;
}

void Statistics::RunClocks(float dt) {
  RaceView* view = CurrentRace();
  if (view && view->raceStarted() && !knockedOut && !finishedRace) {
    if (view->timerType() == TimerType::CountUp) {
      lapTimeCounter += dt;
    } else {
      lapTimeCounter -= dt;
      if (lapTimeCounter <= 0.0f) {
        if (view->raceType() == RaceType::Checkpoints) {
          knockedOut = true;
          view->KnockoutRacer(this);
        } else if (view->raceType() == RaceType::Drift && !knockedOut && !finishedRace) {
          FinishRace();
        }
      }
    }
    totalTimeCounter += dt;
  }
  lapClock_.Tick(lapTimeCounter);
  totalClock_.Tick(totalTimeCounter);
}

const std::string& Statistics::ClockText::Text() const {
  if (stale_) {
    text_ = FormatRaceTime(seconds_);
    stale_ = false;
  }
  return text_;
}

void Statistics::CheckWrongWay(float dt) {
  const platform::Transform* lookAhead = target.Get();
  if (!lookAhead) return;
  goingWrongway = wrongwayTimer >= 1.0f;
  float speed = 0.0f;
  if (auto* rb = gameObject()->GetComponent<platform::Rigidbody>()) speed = glm::length(rb->velocity());
  // A racer that is out or finished no longer races: its wanderings are not wrong-way time.
  // (The headings are compared only for a racer racing at speed.)
  const bool racing = speed >= 5.0f && !knockedOut && !finishedRace;
  const float d = racing ? std::abs(platform::Maths::EulerY(lookAhead->Rotation()) -
                                    platform::Maths::EulerY(transform().Rotation()))
                         : 0.0f;
  if (racing && d >= 120.0f && d <= 230.0f) {
    wrongwayTimer += dt;
    wrongwaySeconds += dt;
  } else {
    wrongwayTimer = 0.0f;
  }
}

void Statistics::CheckRespawn(float dt) {
  if (finishedRace && knockedOut) return;
  RaceView* view = CurrentRace();
  const bool wrongwayRespawn = view && view->forceWrongwayRespawn();
  const bool flipped = platform::Maths::RollBetween(transform().LocalRotation(), 80.0f, 280.0f);
  if (flipped || (wrongwayRespawn && goingWrongway)) {
    reviveTimer += dt;
    if (reviveTimer >= 5.0f) {
      if (view) view->RespawnRacer(transform(), lastPassedNode.Get(), 3.0f);
      reviveTimer = 0.0f;
    }
  } else {
    reviveTimer = 0.0f;
  }
}

void Statistics::OnTriggerEnter(platform::Collider& other) {
  platform::GameObject* g = other.gameObject();
  if (!g) return;
  if (g->CompareTag("FinishLine") || g->CompareTag("Finish")) OnLapLine();
  if (Checkpoint* cp = g->GetComponent<Checkpoint>()) OnCheckpoint(*cp);
}

void Statistics::OnLapLine() {
  if (passedAllNodes) NewLap();
}

void Statistics::OnCheckpoint(Checkpoint& cp) {
  for (size_t i = 0; i < checkpoints.size(); ++i) {
    if (checkpoints[i].Get() != &cp || passedcheckpoints[i]) continue;
    passedcheckpoints[i] = true;
    RegisterCheckpoint(cp.checkpointType, cp.timeToAdd);
  }
}

void Statistics::NewLap() {
  if (!IsPlayer()) return CountLap();
  // The player's lap writes its best time, the last one the race end too (reward, unlock): all of
  // it reaches the save together or not at all.
  Prefs().Transaction([this] { CountLap(); });
}

void Statistics::CountLap() {
  if (finishedRace || knockedOut) return;
  RaceView* view = CurrentRace();
  if (!view) return;
  prevLapTime = CurrentLapTime();
  prevLapCounter = lapTimeCounter;
  CheckBestTime();
  std::fill(passednodes.begin(), passednodes.end(), false);
  std::fill(passedcheckpoints.begin(), passedcheckpoints.end(), false);
  ++lap;
  if (IsPlayer())
    if (auto* sound = race::Sound()) sound->PlayNamedSound2D("failsound");
  if (!infiniteLaps) {
    if (lap == view->totalLaps() && view->showRaceInfoMessages() && IsPlayer())
      if (auto* hud = race::Hud()) hud->ShowRaceInfo("Final Lap!", 2.0f, race::kWhite);
    if (lap > view->totalLaps() && !knockedOut && !finishedRace) FinishRace();
  }
  if (view->timerType() != TimerType::CountDown) lapTimeCounter = 0.0f;
  if (view->raceType() == RaceType::LapKnockout)
    if (RankManager* ranks = RankManager::instance(); ranks && rank == ranks->currentRacers - 1)
      view->KnockoutRacer(view->GetLastPlace());
}

void Statistics::CheckBestTime() {
  RaceView* view = CurrentRace();
  // The lap just driven. In a count-up race that is the lap clock itself; a count-down clock
  // (checkpoints, elimination, timed drift) holds the time left, which is no lap time: a lap
  // with more time to spare would never count as the faster one, and the elimination clock
  // runs below zero. There the lap is timed by the race clock since the lap began.
  const bool countDown = view && view->timerType() == TimerType::CountDown;
  const float lapTime = countDown ? totalTimeCounter - lapStartTotal_ : lapTimeCounter;
  lapStartTotal_ = totalTimeCounter;
  std::optional<GhostStep> step;
  if (bestLapCounter == 0.0f) {
    bestLapCounter = lapTime;
    bestLapTime = FormatRaceTime(bestLapCounter);
    step = GhostStep::FirstLap;
  } else if (lapTime < bestLapCounter) {
    bestLapCounter = lapTime;
    bestLapTime = FormatRaceTime(bestLapCounter);
    step = GhostStep::Beaten;
  } else if (lapTime > bestLapCounter) {
    step = GhostStep::NotBeaten;
  }
  if (step && ghostStep) ghostStep(*step);
  if (!IsPlayer()) return;
  const std::string scene = platform::SceneManager::ActiveScene().name();
  const bool messages = view && view->showRaceInfoMessages();
  auto announce = [&] {
    if (messages)
      if (auto* hud = race::Hud()) hud->ShowRaceInfo("New best time!", 2.0f, race::kWhite);
  };
  if (!Prefs().HasKey("BestTimeFloat" + scene)) {
    Prefs().SetString("BestTime" + scene, FormatRaceTime(lapTime));
    Prefs().SetFloat("BestTimeFloat" + scene, std::abs(lapTime));
    announce();
  }
  if (Prefs().GetFloat("BestTimeFloat" + scene) > lapTime) {
    Prefs().SetString("BestTime" + scene, FormatRaceTime(lapTime));
    Prefs().SetFloat("BestTimeFloat" + scene, lapTime);
    announce();
  }
}

void Statistics::FinishRace(bool takeStandings) {
  if (finishedRace) return;
  finishedRace = true;
  RaceView* view = CurrentRace();
  if (!view) return;
  if (IsPlayer()) {
    if (takeStandings) rank = view->PlaceAtFinish(*this);
    Prefs().Transaction([&] { view->EndRace(rank); });  // one step in the save
  }
  if (view->continueAfterFinish() && IsPlayer())
    AIMode();
  else
    view->DisableRacerInput(*gameObject());
}

void Statistics::CallForcerfail() {
  finishedRace = false;
  rank = 6;
  FinishRace(/*takeStandings=*/false);
}

void Statistics::AIMode() {
  if (RaceView* view = CurrentRace()) view->AIMode(*gameObject());
}
void Statistics::PlayerMode() {
  if (RaceView* view = CurrentRace()) view->PlayerMode(*gameObject());
}

void Statistics::StopBike() {
  if (RaceView* view = CurrentRace()) view->DisableRacerInput(*gameObject());
}

void Statistics::RegisterCheckpoint(CheckpointType type, float timeAdd) {
  if (finishedRace || knockedOut) return;
  RaceView* view = CurrentRace();
  const bool messages = view && view->showRaceInfoMessages();
  if (type == CheckpointType::TimeCheckpoint) {
    ++checkpoint;
    lapTimeCounter += timeAdd;
    if (IsPlayer()) {
      if (auto* sound = race::Sound()) sound->PlayDefaultSound(race::DefaultSound::Checkpoint);
      if (messages)
        if (auto* hud = race::Hud()) hud->ShowRaceInfo("+ " + FormatRaceTime(timeAdd), 1.0f, race::kWhite);
    }
    return;
  }
  if (!view || view->raceType() != RaceType::SpeedTrap) return;
  const float v = view->TrapSpeed(*gameObject());
  speedRecord += v;
  if (IsPlayer()) {
    if (auto* sound = race::Sound()) sound->PlayDefaultSound(race::DefaultSound::SpeedTrap);
    if (messages)
      if (auto* hud = race::Hud())
        hud->ShowRaceInfo("+ " + platform::Format::General(v) + view->TrapSpeedUnit(*gameObject()), 1.0f, race::kWhite);
  }
}
