/*
 * Feeds the race display: it polls the race state and the player's components, turns them into
 * strings through the rule functions and writes those into optional UI elements. OnCreate
 * registers the HUD and its named operations, Start blanks the texts and sets the panels, and
 * Update searches for the player until one is found, then refreshes the texts. Panel visibility
 * does not follow the polling: it changes when UpdateUIPanels is called. Pop-up, knockout and
 * countdown flags keep repeated calls from acting twice, while Backmoving and FailTimes are static
 * and so outlive a single race scene.
 */
#include "hud/race_ui.h"

#include <algorithm>

#include "hud/hud_layout.h"
#include "platform/adverts.h"
#include "hud/motion_object.h"
#include "menu/menu_manager.h"
#include "platform/format.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/time.h"
#include "race/level_manager.h"
#include "race/race_manager.h"
#include "replay/replay_manager.h"
#include "track/rank_manager.h"
#include "track/statistics.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

using namespace platform;

namespace hud {

namespace {

// An empty reference is skipped here, so callers can write optional elements without testing them
// first.
void SetText(const TextRef& t, const std::string& value) {
  if (ui::Text* x = t.Get()) x->text = value;
}
// Calls SetActive only on a real change, so asking again for the same state costs nothing.
void Show(const PanelRef& p, bool on) {
  if (GameObject* g = p.Get(); g && g->ActiveSelf() != on) g->SetActive(on);
}

// A help page (levels 1 to 5) holds the time scale at 0 while it is open.
bool HelpPageShowing() {
  for (HelpPageView* v : FindObjectsOfType<HelpPageView>())
    if (v->gameObject()->ActiveInHierarchy()) return true;
  return false;
}

}  // namespace

// Returns a reference to one shared function object: assigning to the result installs the reader
// for all later calls. Until then it is empty and has to be tested before it is called.
DriftReader& DriftSource() {
  static DriftReader reader;
  return reader;
}

// ------------------------------------------------------------------ FailBoostInfo

void FailBoostInfo::Open() {
  gameObject()->SetActive(true);
  // picked_ stays set after the first opening, so closing and reopening shows the same page again.
  if (picked_ < 0) {
    // 0..5: above 2 picks the second page, even odds.
    picked_ = Random::Range(0, 6) > 2 ? 1 : 0;
    for (size_t i = 0; i < MyInfo.size(); ++i)
      if (GameObject* g = MyInfo[i].Get()) g->SetActive(static_cast<int>(i) == picked_);
  }
}

void FailBoostInfo::close() { gameObject()->SetActive(false); }

// ------------------------------------------------------------------ lifecycle

void RaceUI::OnCreate() {
  SetInstance(this);
  race::RegisterHud(this);
  // The operations are defined by name here because Start passes "TakePlayerBiker" to Invoke, so
  // the name has to exist by then.
  DefineOperation("delayHide", [this] { delayHide(); });
  DefineOperation("TakePlayerBiker", [this] {
    if (Statistics* s = player.Get()) Player_biker = s->gameObject()->GetComponent<Motorbike_Controller>();
  });
}

// The flag is static and would carry over into the next scene, leaving player control with a rider
// who still seems to roll back.
void RaceUI::OnDestroy() { Backmoving = false; }

void RaceUI::Start() {
  if (fadeOnStart && screenFade) ScreenFadeOut(fadeSpeed);
  Clear();
  LayoutForRaceType();
  UpdateUIPanels();
  // Looks the bike up once more after a delay, whatever FindPlayer found; if the player is still
  // unknown then, the operation does nothing.
  Invoke("TakePlayerBiker", 3.0f);
}

void RaceUI::Update() {
  MessageLines(Time::DeltaTime());
  // The racers' pointers are for the minimap: views in perspective leave them out.
  for (Camera* c : Camera::allCameras())
    if (!c->orthographic) c->cullingMask &= ~(1u << Layers::kMinimap);
  // The frame that finds the player ends here too, so the texts start with the next Update.
  if (!player) {
    FindPlayer();
    return;
  }
  RaceTexts();
  VehicleTexts();
}

// Sets player only once the tagged object also has Statistics. Until then player stays empty and
// Update tries again on the next frame.
void RaceUI::FindPlayer() {
  GameObject* p = FindWithTag("Player");
  if (!p) return;
  Statistics* s = p->GetComponent<Statistics>();
  if (!s) return;
  player = s;
  Player_biker = p->GetComponent<Motorbike_Controller>();
  Player_car = p->GetComponent<Car_Controller>();
  DriftReadout d;
  // This call is a probe: the values read into d are dropped, and a true result just marks the
  // vehicle as one with a drift scorer for RaceTexts to read.
  if (DriftSource() && DriftSource()(*p, d)) driftpointcontroller = p;
  AttachPlayerExtras(*p);
}

void RaceUI::Clear() {
  for (RacerInfoUI& r : startingGrid) {
    SetText(r.position, "");
    SetText(r.name, "");
    SetText(r.vehicleName, "");
  }
  // Standings rows are numbered by their index rather than blanked: the first row shows 1, the
  // second 2.
  for (size_t i = 0; i < racingUI.inRaceStandings.size(); ++i)
    SetText(racingUI.inRaceStandings[i].position, std::to_string(i + 1));
  for (RacerInfoUI& r : raceResults) {
    SetText(r.position, "");
    SetText(r.name, "");
    SetText(r.totalTime, "");
    SetText(r.vehicleName, "");
    SetText(r.bestLapTime, "");
  }
  SetText(racingUI.raceInfo, "");
  SetText(racingUI.countdown, "");
  SetText(racingUI.finishedText, "");
  SetText(rewardTexts.rewardCurrency, "");
  SetText(rewardTexts.RacePosTxt, "");
}

// Race type does not change the panels again after Start, so the drift targets are written once
// here and not per frame. The two results panels are opposites: exactly one of them is switched
// on, inside whatever panel holds them.
void RaceUI::LayoutForRaceType() {
  RaceManager* rm = RaceManager::instance();
  if (!rm) return;
  const bool drift = rm->_raceType == RaceType::Drift;
  Show(driftUI.driftPanel, drift);
  Show(raceResultsPanel, !drift);
  Show(driftResultsPanel, drift);
  if (drift) {
    SetText(driftUI.goldPoints, Format::N0(rm->goldDriftPoints));
    SetText(driftUI.silverPoints, Format::N0(rm->silverDriftPoints));
    SetText(driftUI.bronzePoints, Format::N0(rm->bronzeDriftPoints));
  }
}

// ------------------------------------------------------------------ per frame

std::string RaceUI::GetPrevLapTime() const {
  Statistics* s = player.Get();
  return PrevLapText(s ? s->prevLapTime : std::string());
}

std::string RaceUI::GetBestLapTime() const {
  // The scene name is part of the key, so each track keeps its own best time. A missing key is
  // passed on as nullopt, which stays distinct from a stored empty string.
  const std::string key = "BestTime" + SceneManager::ActiveScene().name();
  if (Prefs().HasKey(key)) return BestLapText(Prefs().GetString(key));
  return BestLapText(std::nullopt);
}

// Gathers plain values into a RacingInput and leaves wording and layout to MakeRacingTexts, so the
// race type's rules stay out of this class. Without a rank manager, currentRacers keeps its
// default.
void RaceUI::RaceTexts() {
  RaceManager* rm = RaceManager::instance();
  Statistics* s = player.Get();
  if (!rm || !s) return;
  RacingInput in;
  in.rank = s->rank;
  if (RankManager* k = RankManager::instance()) in.currentRacers = k->currentRacers;
  in.lap = s->lap;
  in.totalLaps = rm->totalLaps;
  in.checkpoint = s->checkpoint;
  in.checkpointsPerLap = static_cast<int>(s->checkpoints.size());
  in.currentLapTime = s->CurrentLapTime();
  in.totalRaceTime = s->TotalRaceTime();
  in.prevLapTime = s->prevLapTime;
  in.eliminationCounter = rm->eliminationCounter;
  const std::string key = "BestTime" + SceneManager::ActiveScene().name();
  if (Prefs().HasKey(key)) in.bestTime = Prefs().GetString(key);
  const RacingTexts t = MakeRacingTexts(rm->_raceType, in);
  SetText(racingUI.rank, t.rank);
  SetText(racingUI.lap, t.lap);
  SetText(racingUI.currentLapTime, t.currentLapTime);
  SetText(racingUI.totalTime, t.totalTime);
  SetText(racingUI.previousLapTime, t.previousLapTime);
  SetText(racingUI.bestLapTime, t.bestLapTime);

  DriftReadout d;
  GameObject* dv = driftpointcontroller.Get();
  // The order of the tests matters: calling an empty std::function throws, so DriftSource is
  // checked before it is used.
  if (rm->_raceType == RaceType::Drift && dv && DriftSource() && DriftSource()(*dv, d)) {
    const DriftTexts dt = MakeDriftTexts(d.totalDriftPoints, d.currentDriftPoints, d.driftMultiplier);
    SetText(driftUI.totalDriftPoints, dt.total);
    SetText(driftUI.currentDriftPoints, dt.current);
    SetText(driftUI.driftMultiplier, dt.multiplier);
  }

  // The lists and results are rewritten on every frame of their state, so late changes in rank or
  // points show up without a separate notification.
  switch (rm->_raceState) {
    case RaceState::StartingGrid:
      ShowStartingGrid();
      break;
    case RaceState::Racing:
      ShowInRaceStandings();
      SetText(racingUI.wrongwayText, s->goingWrongway ? "逆向!" : "");
      // The image is switched only when it differs from the flag, since this runs each frame of
      // the race.
      if (ui::Image* img = racingUI.wrongwayImage.Get(); img && img->gameObject()->ActiveSelf() != s->goingWrongway)
        img->gameObject()->SetActive(s->goingWrongway);
      break;
    case RaceState::Complete:
      if (rm->_raceType == RaceType::Drift) ShowDriftResults();
      else ShowRaceResults();
      break;
    case RaceState::Replay:
      if (ui::Image* bar = progressBar.Get())
        if (ReplayManager* replay = ReplayManager::instance()) bar->fillAmount = replay->ReplayPercent;
      break;
    case RaceState::Paused:
    case RaceState::KnockedOut:
      break;
  }
}

// Uses the same precedence as VehicleTexts, bike before car, so the unit belongs to the vehicle
// whose speed is shown. With neither it falls back to KPH.
bool RaceUI::SpeedInKph() const {
  if (Motorbike_Controller* b = Player_biker.Get()) return b->_speedUnit == Motorbike_Controller::SpeedUnit::KPH;
  if (Car_Controller* c = Player_car.Get()) return c->_speedUnit == Car_Controller::SpeedUnit::KPH;
  return true;
}

void RaceUI::VehicleTexts() {
  Motorbike_Controller* bike = Player_biker.Get();
  Car_Controller* car = bike ? nullptr : Player_car.Get();
  // Retries the lookup while neither vehicle is known, which covers a controller added after
  // FindPlayer ran. It is skipped when there is no speed text to fill.
  if (vehicleUI.currentSpeed && !bike && !car) {
    if (Statistics* s = player.Get()) {
      Player_biker = s->gameObject()->GetComponent<Motorbike_Controller>();
      Player_car = s->gameObject()->GetComponent<Car_Controller>();
      bike = Player_biker.Get();
      car = bike ? nullptr : Player_car.Get();
    }
  }
  if (!bike && !car) return;
  const float speed = bike ? bike->currentSpeed : car->currentSpeed;
  const int gear = bike ? bike->currentGear : car->currentGear;
  const float nitro = bike ? bike->nitroCapacity : car->nitroCapacity;
  const std::string speedText = SpeedText(speed, SpeedInKph());
  if (vehicleUI.currentSpeed) {
    SetText(vehicleUI.currentSpeed, speedText);
    // The rider's animation is driven from inside this check, so a layout without the speed text
    // does not animate the rider from here.
    if (bike) RiderAnimation(speed, bike->MovingDirection, bike->targetAngle.z);
  }
  SetText(vehicleUI.currentGear, std::to_string(gear));
  if (ui::Element* needle = vehicleUI.needle.Get()) {
    vehicleUI.needleRotation =
        NeedleAngle(speed, vehicleUI.minNeedleAngle, vehicleUI.maxNeedleAngle, vehicleUI.rotationMultiplier);
    // needleRotation keeps the angle as NeedleAngle gives it and the element gets the opposite
    // sign: 90 is applied as -90.
    needle->SetRotation(-vehicleUI.needleRotation);
  }
  if (ui::Image* bar = vehicleUI.nitroBar.Get()) bar->fillAmount = nitro;
  Find3DTexts();
  if (TextMesh* t = vehicleUI.speedText3D.Get()) t->text = speedText;
  if (TextMesh* t = vehicleUI.gearText3D.Get()) t->text = std::to_string(gear);
}

void RaceUI::Find3DTexts() {
  // Scenes without them stop being searched after a few frames.
  constexpr int kSearchFrames = 10;
  if ((vehicleUI.speedText3D && vehicleUI.gearText3D) || search3DFrames_ >= kSearchFrames) return;
  // Counts calls in which at least one text is missing, not lookups. Finding one of the two does
  // not restart the count, so the other has what remains of the ten.
  ++search3DFrames_;
  if (!vehicleUI.speedText3D)
    if (GameObject* g = Find("3DSpeedText")) vehicleUI.speedText3D = g->GetComponent<TextMesh>();
  if (!vehicleUI.gearText3D)
    if (GameObject* g = Find("3DGearText")) vehicleUI.gearText3D = g->GetComponent<TextMesh>();
}

void RaceUI::RiderAnimation(float speed, float movingDirection, float leanZ) {
  RiderAnimInput in;
  in.movingDirection = movingDirection;
  in.speed = speed;
  in.leanZ = leanZ;
  in.stop = RaceManager::StopAnims;
  RaceManager* rm = RaceManager::instance();
  in.racing = rm && rm->_raceState == RaceState::Racing;
  const RiderAnim a = ChooseRiderAnim(in);
  // An empty backmoving means the rule has no opinion, and the flag keeps its last value;
  // likewise, without a request the current animation runs on.
  if (a.backmoving) Backmoving = *a.backmoving;
  if (a.request) ChangeAnim(a.name, a.speed);
}

void RaceUI::ChangeAnim(const std::string& AnimToPlay, float SpeedAnim) {
  Motorbike_Controller* bike = Player_biker.Get();
  if (!bike)
    if (GameObject* p = FindWithTag("Player")) bike = p->GetComponent<Motorbike_Controller>();
  Animator* animator = bike ? bike->MyANim : nullptr;
  // The trigger fires only when the name changes, because RiderAnimation may ask for the same one
  // frame after frame. The speed below is still written on each call, so the pace can follow the
  // bike within one animation.
  if (AnimToPlay != PlayingAnim) {
    PlayingAnim = AnimToPlay;
    if (animator) animator->SetTrigger(AnimToPlay);
  }
  if (animator) animator->speed = SpeedAnim;
}

// Both lines age by dt and are then copied to their texts. Passing 0 copies without ageing, which
// the Show calls use to display a new message at once.
void RaceUI::MessageLines(float dt) {
  raceInfo_.Tick(dt);
  if (ui::Text* t = racingUI.raceInfo.Get()) {
    t->text = raceInfo_.text();
    t->color = raceInfo_.color();
  }
  driftStatus_.Tick(dt);
  if (ui::Text* t = driftUI.driftStatus.Get()) {
    t->text = driftStatus_.text();
    t->color = driftStatus_.color();
  }
}

// ------------------------------------------------------------------ panels

void RaceUI::UpdateUIPanels() {
  RaceManager* rm = RaceManager::instance();
  if (!rm) return;
  const RaceState state = rm->_raceState;
  // The start pop-up belongs to the grid only: once the countdown runs it would start another.
  Show(StartNitroPop, state == RaceState::StartingGrid && !countdownAsked_);
  // On the grid nothing below applies, so the other panels stay as the layout or an earlier call
  // left them.
  if (state == RaceState::StartingGrid) return;
  Show(startingGridPanel, false);
  Show(racePanel, state == RaceState::Racing);
  Show(pausePanel, state == RaceState::Paused);
  if (state == RaceState::Paused) {
    if (pausePanel) Adverts::Report(AdvertMoment::Pause);
    // A pause returns before the result panels are touched, so they keep the state they had.
    return;
  }
  Show(failRacePanel, state == RaceState::KnockedOut);
  Show(raceCompletePanel, state == RaceState::Complete);
  Show(replayPanel, state == RaceState::Replay);
  if (state == RaceState::Complete && raceCompletePanel) Adverts::Report(AdvertMoment::WinLose);
  if (state == RaceState::KnockedOut && failRacePanel && !failCounted_) {
    failCounted_ = true;  // one knockout per race, however often the panel is switched
    ++FailTimes;
    Adverts::Report(AdvertMoment::WinLose);
    // The first knockout raises the count to 1 and shows just the fail panel; the second, perhaps
    // in a later race, reaches 2, resets the count and opens the page as well.
    if (FailTimes >= 2) {
      FailTimes = 0;
      OpenFailBoostPage();
    }
  }
}

// Closing hides the pop-up in any state, but starts the countdown just once and only from the
// grid. countdownAsked_ is set before the countdown begins, so a second press returns early and
// UpdateUIPanels does not bring the pop-up back.
void RaceUI::CloseNitroPop() {
  Show(StartNitroPop, false);
  RaceManager* rm = RaceManager::instance();
  if (!rm || rm->_raceState != RaceState::StartingGrid || countdownAsked_) return;
  countdownAsked_ = true;
  // An open help page holds time at 0 on purpose, so time is released here only if none is
  // showing.
  if (!HelpPageShowing()) Time::SetTimeScale(1.0f);
  StartCountDown(1.0f);
}

void RaceUI::StartCountDown(float time) {
  if (RaceManager* rm = RaceManager::instance()) rm->Countdown(time);
}

// ------------------------------------------------------------------ calls from the race

void RaceUI::SetCountDownText(const std::string& value) { SetText(racingUI.countdown, value); }

// Without the text element the message is dropped, not kept for later.
void RaceUI::ShowRaceInfo(const std::string& info, float time, const glm::vec4& c) {
  if (!racingUI.raceInfo) return;
  raceInfo_.Show(info, time, c);
  // Writes the new message to the screen now instead of at the next Update.
  MessageLines(0.0f);
}

void RaceUI::ShowDriftRaceInfo(const std::string& info, const glm::vec4& c) {
  if (!driftUI.driftStatus) return;
  driftStatus_.Show(info, c);
  MessageLines(0.0f);
}

// Hides the direct children of the race panel but spares the branch that holds the finished text,
// so that word can still be seen. If the panel or the text is missing, nothing is hidden.
void RaceUI::DisableRacePanelChildren() {
  GameObject* panel = racePanel.Get();
  ui::Text* finished = racingUI.finishedText.Get();
  if (!panel || !finished) return;
  for (int i = 0; i < panel->transform().ChildCount(); ++i) {
    GameObject* c = panel->transform().GetChild(i)->gameObject();
    if (c->ActiveSelf() && !finished->transform().IsChildOf(&c->transform())) c->SetActive(false);
  }
}

void RaceUI::SetFinishedText(const std::string& word) { SetText(racingUI.finishedText, word); }

void RaceUI::SetFailRace(const std::string& title, const std::string& reason) {
  SetText(failTitle, title);
  SetText(failReason, reason);
}

// Switches the image's parent rather than the image, so whatever else sits under that parent
// appears and disappears with it.
void RaceUI::ShowFailHint(bool shown) {
  if (ui::Image* img = HintFailImage.Get())
    if (Transform* parent = img->transform().Parent()) parent->gameObject()->SetActive(shown);
}

void RaceUI::SetFailHintFill(float fill) {
  if (ui::Image* img = HintFailImage.Get()) img->fillAmount = fill;
}

void RaceUI::ScreenFadeOut(float speed) { StartSequence(FadeOut(speed)); }

// Runs across frames: alpha starts at 1 and falls by speed per second, so the default fadeSpeed of
// 0.5 takes two seconds. The speed has to be above zero for the loop to end.
Sequence RaceUI::FadeOut(float speed) {
  ui::Image* img = screenFade.Get();
  // An active image with some alpha left means a fade is already running, so a second request
  // leaves it alone instead of jumping back to full.
  if (!img || (img->gameObject()->ActiveSelf() && img->color.a > 0.0f)) co_return;
  float alpha = 1.0f;
  img->gameObject()->SetActive(true);
  while (alpha > 0.0f) {
    // The image is fetched from its handle again after each wait, since it may have been destroyed
    // while the sequence was suspended.
    if (ui::Image* i = screenFade.Get()) i->color.a = alpha;
    co_await NextFrame();
    alpha -= Time::DeltaTime() * speed;
  }
  // Clear again: off, so that the screen-sized quad costs nothing while it shows nothing.
  if (ui::Image* i = screenFade.Get()) {
    i->color.a = 0.0f;
    i->gameObject()->SetActive(false);
  }
}

}  // namespace hud
