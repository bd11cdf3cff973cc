#include "track/statistics.h"

#include <cmath>
#include <optional>

#include "platform/format.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "race/driver_switch.h"
#include "race/kinematic_racer.h"
#include "race/race_links.h"
#include "race/race_manager.h"
#include "track/drift_point_controller.h"
#include "track/rank_manager.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

using platform::Prefs;

bool Statistics::IsPlayer() const { return gameObject()->CompareTag("Player"); }

void Statistics::Start() {
  RaceManager* rm = RaceManager::instance();
  if (!rm) {
    SetEnabled(false);
    return;
  }
  if (rm->pathContainer) {
    rm->pathContainer->gameObject()->VisitTree(true, [&](platform::GameObject& g) {
      if (&g.transform() != rm->pathContainer) path.push_back(&g.transform());
      return true;
    });
    passednodes.assign(path.size(), false);
    if (!path.empty()) lastPassedNode = path[0];
  }
  if (rm->checkpointContainer) {
    for (Checkpoint* cp : rm->checkpointContainer->gameObject()->GetComponentsInChildren<Checkpoint>(true)) {
      const bool keep = (rm->_raceType == RaceType::SpeedTrap && cp->checkpointType == CheckpointType::Speedtrap) ||
                        (rm->_raceType == RaceType::Checkpoints && cp->checkpointType == CheckpointType::TimeCheckpoint);
      if (keep) checkpoints.emplace_back(cp);
    }
    passedcheckpoints.assign(checkpoints.size(), false);
  }
  lap = 1;
  if (rm->_raceType == RaceType::Checkpoints)
    lapTimeCounter = rm->initialCheckpointTime;
  else if (rm->_raceType == RaceType::Elimination)
    lapTimeCounter = rm->eliminationTime;
  else if (rm->_raceType == RaceType::Drift && rm->timeLimit)
    lapTimeCounter = rm->driftTimeLimit;
  // A time trial is endless practice unless its level sets medal times.
  infiniteLaps = rm->_raceType == RaceType::TimeTrial && !rm->HasMedalTimes();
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
  if (path.empty() || !target) return;
  platform::Transform* node = path[static_cast<size_t>(currentNodeNumber)];
  if (glm::length(target->InverseTransformPoint(node->Position())) <= registerDistance) {
    passednodes[static_cast<size_t>(currentNodeNumber)] = true;
    lastPassedNode = currentNodeNumber == 0 ? path.back() : path[static_cast<size_t>(currentNodeNumber - 1)];
    ++currentNodeNumber;
  }
  passedAllNodes = passednodes.back();
  if (currentNodeNumber >= static_cast<int>(path.size())) currentNodeNumber = 0;
}

void Statistics::RunClocks(float dt) {
  RaceManager* rm = RaceManager::instance();
  if (rm && rm->raceStarted && !knockedOut && !finishedRace) {
    if (rm->timerType == TimerType::CountUp) {
      lapTimeCounter += dt;
    } else {
      lapTimeCounter -= dt;
      if (lapTimeCounter <= 0.0f) {
        if (rm->_raceType == RaceType::Checkpoints) {
          knockedOut = true;
          rm->KnockoutRacer(this);
        } else if (rm->_raceType == RaceType::Drift && !knockedOut && !finishedRace) {
          FinishRace();
        }
      }
    }
    totalTimeCounter += dt;
  }
  currentLapTime = RaceManager::FormatTime(lapTimeCounter);
  totalRaceTime = RaceManager::FormatTime(totalTimeCounter);
}

void Statistics::CheckWrongWay(float dt) {
  if (!target) return;
  const float a = target->EulerAngles().y - transform().EulerAngles().y;
  const float d = std::abs(a);
  goingWrongway = wrongwayTimer >= 1.0f;
  float speed = 0.0f;
  if (auto* rb = gameObject()->GetComponent<platform::Rigidbody>()) speed = glm::length(rb->velocity());
  // A racer that is out or finished no longer races: its wanderings are not wrong-way time.
  if (d >= 120.0f && d <= 230.0f && speed >= 5.0f && !knockedOut && !finishedRace) {
    wrongwayTimer += dt;
    wrongwaySeconds += dt;
  } else {
    wrongwayTimer = 0.0f;
  }
}

void Statistics::CheckRespawn(float dt) {
  if (finishedRace && knockedOut) return;
  RaceManager* rm = RaceManager::instance();
  const float roll = transform().LocalEulerAngles().z;
  const bool flipped = roll > 80.0f && roll < 280.0f;
  if (flipped || (rm && rm->forceWrongwayRespawn && goingWrongway)) {
    reviveTimer += dt;
    if (reviveTimer >= 5.0f) {
      if (rm) rm->RespawnRacer(transform(), lastPassedNode, 3.0f);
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
  if (finishedRace || knockedOut) return;
  RaceManager* rm = RaceManager::instance();
  if (!rm) return;
  prevLapTime = currentLapTime;
  prevLapCounter = lapTimeCounter;
  CheckBestTime();
  std::fill(passednodes.begin(), passednodes.end(), false);
  std::fill(passedcheckpoints.begin(), passedcheckpoints.end(), false);
  ++lap;
  if (IsPlayer())
    if (auto* sound = race::Sound()) sound->PlayNamedSound2D("failsound");
  if (!infiniteLaps) {
    if (lap == rm->totalLaps && rm->showRaceInfoMessages && IsPlayer())
      if (auto* hud = race::Hud()) hud->ShowRaceInfo("Final Lap!", 2.0f, race::kWhite);
    if (lap > rm->totalLaps && !knockedOut && !finishedRace) FinishRace();
  }
  if (rm->timerType != TimerType::CountDown) lapTimeCounter = 0.0f;
  if (rm->_raceType == RaceType::LapKnockout)
    if (RankManager* ranks = RankManager::instance(); ranks && rank == ranks->currentRacers - 1)
      rm->KnockoutRacer(rm->GetLastPlace());
}

void Statistics::CheckBestTime() {
  RaceManager* rm = RaceManager::instance();
  // The lap just driven. In a count-up race that is the lap clock itself; a count-down clock
  // (checkpoints, elimination, timed drift) holds the time left, which is no lap time: a lap
  // with more time to spare would never count as the faster one, and the elimination clock
  // runs below zero. There the lap is timed by the race clock since the lap began.
  const bool countDown = rm && rm->timerType == TimerType::CountDown;
  const float lapTime = countDown ? totalTimeCounter - lapStartTotal_ : lapTimeCounter;
  lapStartTotal_ = totalTimeCounter;
  std::optional<GhostStep> step;
  if (bestLapCounter == 0.0f) {
    bestLapCounter = lapTime;
    bestLapTime = RaceManager::FormatTime(bestLapCounter);
    step = GhostStep::FirstLap;
  } else if (lapTime < bestLapCounter) {
    bestLapCounter = lapTime;
    bestLapTime = RaceManager::FormatTime(bestLapCounter);
    step = GhostStep::Beaten;
  } else if (lapTime > bestLapCounter) {
    step = GhostStep::NotBeaten;
  }
  if (step && ghostStep) ghostStep(*step);
  if (!IsPlayer()) return;
  const std::string scene = platform::SceneManager::ActiveScene().name();
  const bool messages = rm && rm->showRaceInfoMessages;
  auto announce = [&] {
    if (messages)
      if (auto* hud = race::Hud()) hud->ShowRaceInfo("New best time!", 2.0f, race::kWhite);
  };
  if (!Prefs().HasKey("BestTimeFloat" + scene)) {
    Prefs().SetString("BestTime" + scene, RaceManager::FormatTime(lapTime));
    Prefs().SetFloat("BestTimeFloat" + scene, std::abs(lapTime));
    announce();
  }
  if (Prefs().GetFloat("BestTimeFloat" + scene) > lapTime) {
    Prefs().SetString("BestTime" + scene, RaceManager::FormatTime(lapTime));
    Prefs().SetFloat("BestTimeFloat" + scene, lapTime);
    announce();
  }
}

void Statistics::FinishRace(bool takeStandings) {
  if (finishedRace) return;
  finishedRace = true;
  RaceManager* rm = RaceManager::instance();
  if (!rm) return;
  if (IsPlayer()) {
    if (auto* drift = gameObject()->GetComponent<DriftPointController>()) drift->BankFinalDrift();
    if (takeStandings)
      if (RankManager* ranks = RankManager::instance()) ranks->SetCarRank();
    if (takeStandings && rm->_raceType == RaceType::TimeTrial && rm->HasMedalTimes())
      rank = rm->LapTimeMedal(bestLapCounter);
    rm->EndRace(rank);
  }
  if (rm->continueAfterFinish && IsPlayer())
    AIMode();
  else
    rm->DisableRacerInput(*gameObject());
}

void Statistics::CallForcerfail() {
  finishedRace = false;
  rank = 6;
  FinishRace(/*takeStandings=*/false);
}

void Statistics::AIMode() { race::AIMode(*gameObject()); }
void Statistics::PlayerMode() { race::PlayerMode(*gameObject()); }

void Statistics::StopBike() {
  if (RaceManager* rm = RaceManager::instance()) rm->DisableRacerInput(*gameObject());
}

void Statistics::RegisterCheckpoint(CheckpointType type, float timeAdd) {
  if (finishedRace || knockedOut) return;
  RaceManager* rm = RaceManager::instance();
  const bool messages = rm && rm->showRaceInfoMessages;
  if (type == CheckpointType::TimeCheckpoint) {
    ++checkpoint;
    lapTimeCounter += timeAdd;
    if (IsPlayer()) {
      if (auto* sound = race::Sound()) sound->PlayDefaultSound(race::DefaultSound::Checkpoint);
      if (messages)
        if (auto* hud = race::Hud()) hud->ShowRaceInfo("+ " + RaceManager::FormatTime(timeAdd), 1.0f, race::kWhite);
    }
    return;
  }
  if (!rm || rm->_raceType != RaceType::SpeedTrap) return;
  // The speed in the vehicle's own unit, and that unit's name for the message. Scripted riders
  // stand in for the bikes, which all read km/h.
  float v = 0.0f;
  bool kph = true;
  if (auto* bike = gameObject()->GetComponent<Motorbike_Controller>()) {
    v = bike->currentSpeed;
    kph = bike->_speedUnit == Motorbike_Controller::SpeedUnit::KPH;
  } else if (auto* car = gameObject()->GetComponent<Car_Controller>()) {
    v = car->currentSpeed;
    kph = car->_speedUnit == Car_Controller::SpeedUnit::KPH;
  } else if (auto* kin = gameObject()->GetComponent<KinematicRacer>()) {
    v = std::nearbyint(kin->speed * 3.6f);
  }
  speedRecord += v;
  if (IsPlayer()) {
    if (auto* sound = race::Sound()) sound->PlayDefaultSound(race::DefaultSound::SpeedTrap);
    if (messages)
      if (auto* hud = race::Hud())
        hud->ShowRaceInfo("+ " + platform::Format::General(v) + (kph ? " km/h" : " mph"), 1.0f, race::kWhite);
  }
}
