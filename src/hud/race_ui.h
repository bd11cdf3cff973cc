#pragma once
// The race HUD: the one heads-up display of a race scene.
//
// Every frame it writes the racing texts of the player (position, laps or checkpoints, times) in
// the layout of the race type, the speedometer, gear and nitro, the racer lists of the current race
// state and the rider's animation; the race manager's state switches call UpdateUIPanels. It owns
// no race data: it reads the race manager, the player's Statistics, the rank manager, the drift
// scorer (through DriftSource) and the player's vehicle.
//
// The texts, images and panels are UI elements laid out by BuildRaceHud (hud_layout.h); every
// reference may be empty and is then skipped, except the grid rows, the start pop-up, the doubling
// pop-up and the fail-boost page, which the layout always makes.
//
// Leaving the race (Restart outside a pause, Exit, Next level) always loads `menuScene` with the
// menu's ComingForLevels set, at time scale 1 and with the stored listener volume.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "hud/hud_rules.h"
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/ui/ui.h"
#include "track/race_links.h"

class Statistics;
class Motorbike_Controller;
class Car_Controller;

namespace hud {

class MotionObject;

using TextRef = platform::Handle<platform::ui::Text>;
using ImageRef = platform::Handle<platform::ui::Image>;
using PanelRef = platform::Handle<platform::GameObject>;

struct RacerInfoUI {
  TextRef position, name, vehicleName, bestLapTime, totalTime;
};

struct RacingUI {
  TextRef rank, lap, currentLapTime, previousLapTime, bestLapTime, totalTime, countdown, raceInfo, finishedText;
  std::vector<RacerInfoUI> inRaceStandings;
  std::vector<glm::vec4> RefColor{{0.16f, 0.55f, 0.24f, 0.9f}, {0.08f, 0.1f, 0.14f, 0.72f}};
  glm::vec4 playerColor{0.0f, 1.0f, 0.0f, 1.0f};
  glm::vec4 normalColor{1.0f, 1.0f, 1.0f, 1.0f};
  TextRef wrongwayText;
  ImageRef wrongwayImage;
};

struct DriftingUI {
  PanelRef driftPanel;
  TextRef totalDriftPoints, currentDriftPoints, driftMultiplier, driftStatus, goldPoints, silverPoints, bronzePoints;
};

struct VehicleUI {
  TextRef currentSpeed, currentGear;
  ImageRef nitroBar;
  platform::Handle<platform::TextMesh> speedText3D, gearText3D;
  platform::Handle<platform::ui::Element> needle;
  float minNeedleAngle = -20.0f;
  float maxNeedleAngle = 220.0f;
  float rotationMultiplier = 0.85f;
  float needleRotation = 0.0f;
};

struct DriftResults {
  TextRef totalPoints, driftRaceTime, bestDrift, longestDrift;
  ImageRef gold, silver, bronze;
};

// What the HUD shows of the player's drift scorer (DriftPointController's fields of these names).
struct DriftReadout {
  float totalDriftPoints = 0.0f;
  float currentDriftPoints = 0.0f;
  int driftMultiplier = 1;
  float bestDrift = 0.0f;     // best banked slide
  float longestDrift = 0.0f;  // seconds
};
// Reads the drift scorer on `vehicle`; false when it has none. Filled where the scorer is known;
// empty, a drift race shows no points.
using DriftReader = std::function<bool(platform::GameObject& vehicle, DriftReadout& out)>;
DriftReader& DriftSource();

struct Rewards {
  TextRef rewardCurrency, RacePosTxt, racePosTag;
};

// The fail-boost page: two hint pages, one picked the first time the page opens in a scene.
class FailBoostInfo : public platform::Component {
 public:
  std::vector<PanelRef> MyInfo;  // two pages
  void Open();
  void close();
  int shownPage() const { return picked_; }

 private:
  int picked_ = -1;
};

class RaceUI : public platform::Component, public platform::SceneSingleton<RaceUI>, public race::HudLink {
 public:
  static RaceUI* instance() { return SceneSingleton<RaceUI>::instance(); }

  static inline bool Backmoving = false;  // read by player control while the rider rolls back
  static inline int FailTimes = 0;        // knockouts since the last fail-boost page, across races

  platform::Handle<Statistics> player;
  platform::Handle<Motorbike_Controller> Player_biker;
  platform::Handle<Car_Controller> Player_car;
  platform::Handle<platform::GameObject> driftpointcontroller;  // the player's vehicle, in drift races

  PanelRef startingGridPanel, racePanel, pausePanel, failRacePanel, raceCompletePanel, raceResultsPanel,
      driftResultsPanel, replayPanel;
  PanelRef StartNitroPop, preLCScoreDoublePopup, FailInfoPage;
  RacingUI racingUI;
  DriftingUI driftUI;
  VehicleUI vehicleUI;
  std::vector<RacerInfoUI> startingGrid, raceResults;
  DriftResults driftResults;
  Rewards rewardTexts;
  TextRef failTitle, failReason;
  ImageRef HintFailImage;
  platform::Handle<MotionObject> motionObject;  // MotionObject
  TextRef TotalCurrencytxt, Currentlvltxt, doubleCoinsTxt;
  ImageRef progressBar;
  ImageRef screenFade;
  float fadeSpeed = 0.5f;
  bool fadeOnStart = true;
  std::string menuScene = "Menu";
  std::string PlayingAnim;
  int animatingScore = 0;
  bool doubledCoins = false;
  bool isSkippedDouble = false;
  int TempCoins = 0;
  int StoredPos = 100;

  // --- lifecycle ---
  void OnCreate() override;
  void OnDestroy() override;
  void Start() override;
  void Update() override;

  // --- race::HudLink ---
  void UpdateUIPanels() override;
  void RefreshInRaceStandings() override;
  void SetCountDownText(const std::string& value) override;
  void ShowRaceInfo(const std::string& info, float time, const glm::vec4& c) override;
  void ShowDriftRaceInfo(const std::string& info, const glm::vec4& c) override;
  void DisableRacePanelChildren() override;
  void SetFinishedText(const std::string& word) override;
  void ChangeAnim(const std::string& AnimToPlay, float SpeedAnim) override;
  void SetRewardText(int currency, int pos) override;
  void SetFailRace(const std::string& title, const std::string& reason) override;
  void ShowFailHint(bool shown) override;
  void SetFailHintFill(float fill) override;
  void ScreenFadeOut(float speed) override;

  // --- the start pop-up and the countdown ---
  void CloseNitroPop();
  void StartCountDown(float time);

  // --- pause, leaving, doubling (race_ui_leave.cpp) ---
  void PauseResume();
  void Restart();
  void Exit();
  void NextLevel();
  void showPreLCScoreDouble();
  void doubleMyScoreWithVideo();
  void doubleMyScore_Skip();
  void Levelcompleteup();
  void delayHide();
  void OpenFailBoostPage();

  // --- lists (race_ui_lists.cpp) ---
  void ShowStartingGrid();
  void ShowInRaceStandings();
  void ShowRaceResults();
  void ShowDriftResults();

  std::string GetPrevLapTime() const;
  std::string GetBestLapTime() const;

  // What the message lines show (also for tests).
  const RaceInfoLine& raceInfoLine() const { return raceInfo_; }
  const DriftStatusLine& driftStatusLine() const { return driftStatus_; }
  bool rewardPaid() const { return rewardPaid_; }
  bool doublingRunning() const { return count_.running(); }

 private:
  void FindPlayer();
  void RaceTexts();
  void VehicleTexts();
  void RiderAnimation(float speed, float movingDirection, float leanZ);
  void Clear();
  void LayoutForRaceType();
  void MessageLines(float dt);
  void Find3DTexts();
  void LeaveRace();
  platform::Sequence FadeOut(float speed);
  platform::Sequence ScoreDoubleAnim();
  std::vector<RacerEntry> RankedRacers(bool* stopped = nullptr) const;
  bool SpeedInKph() const;

  RaceInfoLine raceInfo_;
  DriftStatusLine driftStatus_;
  ScoreCount count_;
  bool rewardPaid_ = false;
  bool failCounted_ = false;
  bool countdownAsked_ = false;
  bool leaving_ = false;
  int search3DFrames_ = 0;
};

}  // namespace hud
