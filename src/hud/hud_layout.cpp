/*
 * Builds the race canvas in code. BuildRaceHud creates the canvas and runs one builder per group
 * of panels; the builders add elements through the small Add helpers and store in the RaceUI the
 * ones that change during a race. The order of the builders matters, because elements added later
 * to the canvas lie above earlier ones. Some element names are also lookup keys: HudChores finds
 * the speedometer, the minimap frame, the pause button and others by path, and quietly skips what
 * it cannot find. AttachPlayerExtras is a separate step that needs a player object.
 */
#include "hud/hud_layout.h"

#include <cmath>
#include <string>

#include "control/player_control.h"
#include "hud/hud_chores.h"
#include "hud/markers.h"
#include "hud/mobile_controls.h"
#include "hud/motion_object.h"
#include "hud/race_ui.h"
#include "hud/video_controller.h"
#include "platform/maths.h"
#include "platform/ui/ui.h"
#include "race/level_manager.h"
#include "replay/replay_manager.h"

using namespace platform;
using namespace platform::ui;

namespace hud {

// One settings object, created on the first call and shared through the reference. A change takes
// effect at the next read: HudChores reads startPopSeconds each frame, while the control type is
// read when the player's extras are attached.
HudSettings& Settings() {
  static HudSettings s;
  return s;
}

namespace {

// The HUD's palette.
const glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The shade lets 28 percent of the race show through, for blocks that lie over the road; the card
// lets through 6 percent, for pages that have to be read.
const glm::vec4 kShade{0.04f, 0.05f, 0.08f, 0.72f};
const glm::vec4 kCard{0.07f, 0.09f, 0.13f, 0.94f};
const glm::vec4 kAccent{1.0f, 0.62f, 0.12f, 1.0f};
const glm::vec4 kMuted{0.72f, 0.78f, 0.86f, 1.0f};
const glm::vec4 kOutline{0.0f, 0.0f, 0.0f, 0.85f};

Text* AddText(GameObject* parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
              float fontSize, TextAnchor align, const glm::vec4& color = kWhite) {
  auto* t = Add<Text>(parent, name);
  t->Place(anchor, pos, size);
  t->fontSize = fontSize;
  t->alignment = align;
  t->color = color;
  t->outlineColor = kOutline;
  // The outline steps with the font size instead of scaling: the 150 countdown and the 72 finish
  // text get 3 units, the 40 rank text gets 1.6.
  t->outlineWidth = fontSize >= 60 ? 3.0f : 1.6f;
  return t;
}
// Forwards to the overload above, so that a builder can nest under an element or directly under
// the canvas object with the same call.
Text* AddText(Element* parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, float fontSize,
              TextAnchor align, const glm::vec4& color = kWhite) {
  return AddText(parent->gameObject(), name, anchor, pos, size, fontSize, align, color);
}

Image* AddImage(GameObject* parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                const glm::vec4& color) {
  auto* i = Add<Image>(parent, name);
  i->Place(anchor, pos, size);
  i->color = color;
  return i;
}
Image* AddImage(Element* parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                const glm::vec4& color) {
  return AddImage(parent->gameObject(), name, anchor, pos, size, color);
}

// The default colour is fully transparent, which makes a panel a plain container for layout unless
// the caller gives it a colour.
Panel* AddPanel(GameObject* parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                const glm::vec4& color = glm::vec4(0.0f)) {
  auto* p = Add<Panel>(parent, name);
  p->Place(anchor, pos, size);
  p->color = color;
  return p;
}
Panel* AddPanel(Element* parent, const std::string& name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                const glm::vec4& color = glm::vec4(0.0f)) {
  return AddPanel(parent->gameObject(), name, anchor, pos, size, color);
}

Button* AddButton(Element* parent, const std::string& name, const std::string& label, glm::vec2 anchor, glm::vec2 pos,
                  glm::vec2 size, std::function<void()> onClick) {
  auto* b = Add<Button>(parent, name);
  b->Place(anchor, pos, size);
  b->text = label;
  b->fontSize = 26.0f;
  // An empty function must not become a handler: the start pop-up passes nullptr for its video
  // button and leaves the click to the VideoController component on it.
  if (onClick) b->onClick.Add(std::move(onClick));
  return b;
}

// A click handler that calls `op` on the HUD while it exists.
std::function<void()> Op(RaceUI& ui, void (RaceUI::*op)()) {
  // Captures a handle and not the reference, because a click may arrive after the RaceUI is gone;
  // the handle then gives null and the click does nothing.
  return [h = Handle<RaceUI>(&ui), op] {
    if (RaceUI* u = h.Get()) (u->*op)();
  };
}

// A full-screen panel that takes every pointer and the focus (the pop-ups and pages).
Panel* AddModal(GameObject* canvas, const std::string& name) {
  auto* p = Add<Panel>(canvas, name);
  p->Stretch();
  // The default dimming. The results page and the start pop-up overwrite it after this call with
  // 0.35 and 0.25, to keep more of the race visible behind them.
  p->color = glm::vec4(0.0f, 0.0f, 0.0f, 0.55f);
  p->modal = true;
  p->raycastTarget = true;
  return p;
}

// One row for both the starting grid (vehicle, no times) and the results (vehicle and times).
// Members of the returned record that were not asked for keep their default, so code filling a row
// has to allow for their absence. The offset y counts from the top of the list and goes negative
// downwards.
RacerInfoUI AddRow(Panel* list, int i, float y, float width, bool withTimes, bool withVehicle) {
  auto* row = AddImage(list, std::to_string(i), Anchors::Top, {0, y}, {width, 38}, glm::vec4(0.1f, 0.12f, 0.17f, 0.8f));
  RacerInfoUI r;
  r.position = AddText(row, "position", Anchors::Left, {10, 0}, {50, 34}, 24, TextAnchor::MiddleCenter, kAccent);
  // Without times the vehicle name gets the rest of the row: at a width of 440 the name takes 220,
  // and 440 - 220 - 90 leaves 130. With times the name shrinks to 36 percent, 259.2 of 720, and
  // the vehicle name has a fixed 150.
  const float nameWidth = withTimes ? width * 0.36f : width * 0.5f;
  r.name = AddText(row, "name", Anchors::Left, {70, 0}, {nameWidth, 34}, 22, TextAnchor::MiddleLeft);
  if (withVehicle)
    r.vehicleName = AddText(row, "vehicleName", Anchors::Left, {80 + nameWidth, 0}, {withTimes ? 150.0f : width - nameWidth - 90, 34},
                            19, TextAnchor::MiddleLeft, kMuted);
  if (withTimes) {
    r.totalTime = AddText(row, "totalTime", Anchors::Right, {-130, 0}, {130, 34}, 21, TextAnchor::MiddleRight);
    r.bestLapTime = AddText(row, "bestLapTime", Anchors::Right, {-12, 0}, {110, 34}, 21, TextAnchor::MiddleRight, kMuted);
  }
  return r;
}

void BuildTopLeft(RaceUI& ui, Panel* race) {
  auto* block = AddImage(race, "rankBlock", Anchors::TopLeft, {16, -14}, {300, 96}, kShade);
  ui.racingUI.rank = AddText(block, "rank", Anchors::TopLeft, {14, -4}, {280, 52}, 40, TextAnchor::MiddleLeft);
  ui.racingUI.lap = AddText(block, "lap", Anchors::TopLeft, {16, -56}, {280, 34}, 26, TextAnchor::MiddleLeft, kAccent);
  // Standings under it; rows show once the race manager knows how many race.
  auto* list = AddPanel(race, "inRaceStandings", Anchors::TopLeft, {16, -118}, {240, 6 * 30});
  // The rows are stored from the top down, so the index in inRaceStandings is the line on screen.
  // Each is 28 high at a step of 30, which leaves a gap of 2; the last starts at -150 and ends at
  // -178, inside the list's 180. The six here and in the list's height have to change together.
  for (int i = 0; i < 6; ++i) {
    auto* row = AddImage(list, std::to_string(i), Anchors::TopLeft, {0, -i * 30.0f}, {240, 28}, glm::vec4(0.04f, 0.05f, 0.08f, 0.55f));
    RacerInfoUI r;
    r.position = AddText(row, "position", Anchors::Left, {6, 0}, {30, 26}, 19, TextAnchor::MiddleCenter);
    r.name = AddText(row, "name", Anchors::Left, {40, 0}, {196, 26}, 18, TextAnchor::MiddleLeft);
    row->gameObject()->SetActive(false);
    ui.racingUI.inRaceStandings.push_back(r);
  }
}

void BuildTopRight(RaceUI& ui, Panel* race) {
  auto* block = AddImage(race, "timeBlock", Anchors::TopRight, {-16, -14}, {300, 132}, kShade);
  ui.racingUI.currentLapTime = AddText(block, "currentLapTime", Anchors::TopRight, {-14, -6}, {280, 32}, 25, TextAnchor::MiddleRight);
  ui.racingUI.totalTime = AddText(block, "totalTime", Anchors::TopRight, {-14, -38}, {280, 30}, 22, TextAnchor::MiddleRight, kMuted);
  ui.racingUI.previousLapTime = AddText(block, "previousLapTime", Anchors::TopRight, {-14, -68}, {280, 28}, 21, TextAnchor::MiddleRight, kMuted);
  ui.racingUI.bestLapTime = AddText(block, "bestLapTime", Anchors::TopRight, {-14, -96}, {280, 28}, 21, TextAnchor::MiddleRight, kAccent);
  // The minimap camera draws into the frame under the times (HudChores keeps its viewport there).
  auto* frame = AddPanel(race, "minimap", Anchors::TopRight, {-16, -154}, {210, 210});
  // The frame has no fill of its own, so the camera's picture stays visible and four strips draw
  // the border just outside it. They are 214 long for a frame of 210: 2 more at each end closes
  // the corners.
  const glm::vec4 edge(1.0f, 1.0f, 1.0f, 0.5f);
  AddImage(frame, "edgeTop", Anchors::Top, {0, 2}, {214, 2}, edge);
  AddImage(frame, "edgeBottom", Anchors::Bottom, {0, -2}, {214, 2}, edge);
  AddImage(frame, "edgeLeft", Anchors::Left, {-2, 0}, {2, 214}, edge);
  AddImage(frame, "edgeRight", Anchors::Right, {2, 0}, {2, 214}, edge);
}

void BuildSpeedometer(RaceUI& ui, Panel* race) {
  auto* dial = AddImage(race, "speedometer", Anchors::BottomRight, {-20, 20}, {250, 250}, kShade);
  // Ticks round the needle's sweep, from the 8 o'clock rest through 12 to 4 o'clock.
  auto* hub = AddPanel(dial, "hub", Anchors::Centre, {0, 14}, {10, 10});
  // The ticks take their range from the same two angles that the RaceUI holds for the needle, so a
  // change of the sweep moves the scale along with it.
  const float minA = ui.vehicleUI.minNeedleAngle, maxA = ui.vehicleUI.maxNeedleAngle;
  // Thirteen ticks make twelve equal steps; a sweep of 240 degrees puts them 20 degrees apart.
  // Those at 0, 3, 6, 9 and 12 are the long ones.
  for (int k = 0; k <= 12; ++k) {
    const float a = minA + (maxA - minA) * static_cast<float>(k) / 12.0f;
    auto* tick = AddImage(hub, "tick" + std::to_string(k), Anchors::Centre, {0, 0}, {k % 3 == 0 ? 22.0f : 12.0f, 3}, kMuted);
    // The pivot is a fraction of the tick's own width, so the 82 units are divided by it: 1 +
    // 82/22 is about 4.73 for a long tick, 1 + 82/12 about 7.83 for a short one. Both kinds then
    // start 82 units from the hub, and the long ones reach further out, to 104 instead of 94.
    tick->pivot = {1.0f + 82.0f / tick->size.x, 0.5f};  // 82 units out from the hub, pointing in
    tick->SetRotation(-a);
  }
  auto* needle = AddImage(hub, "needle", Anchors::Centre, {0, 0}, {96, 5}, kAccent);
  needle->pivot = {1.0f, 0.5f};  // turns about its inner end; points left at rest
  ui.vehicleUI.needle = needle;
  // Added after the needle, so that it covers the needle's inner end at the hub.
  AddImage(hub, "cap", Anchors::Centre, {0, 0}, {16, 16}, kWhite);
  ui.vehicleUI.currentSpeed = AddText(dial, "currentSpeed", Anchors::Centre, {-22, -46}, {170, 46}, 38, TextAnchor::MiddleCenter);
  ui.vehicleUI.currentGear = AddText(dial, "currentGear", Anchors::Centre, {84, -40}, {44, 40}, 34, TextAnchor::MiddleCenter, kAccent);
  AddText(dial, "gearLabel", Anchors::Centre, {84, -70}, {44, 20}, 15, TextAnchor::MiddleCenter, kMuted)->text = "档";
  auto* nitroBack = AddImage(dial, "nitroBack", Anchors::Bottom, {0, 14}, {200, 14}, glm::vec4(0.0f, 0.0f, 0.0f, 0.6f));
  auto* bar = AddImage(nitroBack, "nitroBar", Anchors::Centre, {0, 0}, {196, 10}, glm::vec4(0.25f, 0.75f, 1.0f, 1.0f));
  // The RaceUI shows the nitro level through the fill and not the size, so the bar keeps its 196
  // by 10 and a border of 2 inside its back.
  bar->fillMethod = FillMethod::Horizontal;
  ui.vehicleUI.nitroBar = bar;
  AddText(dial, "nitroLabel", Anchors::Bottom, {-82, 30}, {60, 20}, 15, TextAnchor::MiddleLeft, kMuted)->text = "氮气";
}

void BuildCentre(RaceUI& ui, Panel* race, GameObject* canvas) {
  // The countdown hangs on the canvas and not on the race panel, so it can show while that panel
  // is inactive. The other texts here go away with the race panel.
  ui.racingUI.countdown = AddText(canvas, "countdown", Anchors::Centre, {0, 70}, {600, 170}, 150, TextAnchor::MiddleCenter, kAccent);
  ui.racingUI.raceInfo = AddText(race, "raceInfo", Anchors::Centre, {0, 190}, {900, 52}, 36, TextAnchor::MiddleCenter);
  ui.racingUI.finishedText = AddText(race, "finishedText", Anchors::Centre, {0, 60}, {900, 100}, 72, TextAnchor::MiddleCenter, kAccent);
  auto* wrongway = AddImage(race, "wrongwayImage", Anchors::Centre, {0, 110}, {360, 70}, glm::vec4(0.75f, 0.05f, 0.05f, 0.7f));
  wrongway->gameObject()->SetActive(false);
  ui.racingUI.wrongwayImage = wrongway;
  // A sibling of the red image and not its child: switching the image off leaves this text alone,
  // so the two have to be shown and cleared separately.
  ui.racingUI.wrongwayText = AddText(race, "wrongwayText", Anchors::Centre, {0, 110}, {360, 70}, 48, TextAnchor::MiddleCenter);
}

void BuildDriftPanel(RaceUI& ui, Panel* race) {
  // Drift races have no opponents, so the points take the standings' place under the lap.
  auto* drift = AddImage(race, "driftPanel", Anchors::TopLeft, {16, -118}, {300, 132}, kShade);
  ui.driftUI.driftPanel = drift->gameObject();
  ui.driftUI.totalDriftPoints = AddText(drift, "totalDriftPoints", Anchors::Top, {0, -6}, {280, 44}, 34, TextAnchor::MiddleCenter);
  // The points and the multiplier share a line: 200 wide centred at -34 ends at 66, and 70 wide
  // centred at 104 starts at 69. Widening one of them makes the boxes overlap.
  ui.driftUI.currentDriftPoints = AddText(drift, "currentDriftPoints", Anchors::Top, {-34, -52}, {200, 30}, 24, TextAnchor::MiddleCenter, kAccent);
  ui.driftUI.driftMultiplier = AddText(drift, "driftMultiplier", Anchors::Top, {104, -52}, {70, 30}, 24, TextAnchor::MiddleCenter, kAccent);
  ui.driftUI.goldPoints = AddText(drift, "goldPoints", Anchors::Bottom, {-96, 8}, {92, 26}, 18, TextAnchor::MiddleCenter, {1.0f, 0.84f, 0.2f, 1.0f});
  ui.driftUI.silverPoints = AddText(drift, "silverPoints", Anchors::Bottom, {0, 8}, {92, 26}, 18, TextAnchor::MiddleCenter, {0.8f, 0.82f, 0.86f, 1.0f});
  ui.driftUI.bronzePoints = AddText(drift, "bronzePoints", Anchors::Bottom, {96, 8}, {92, 26}, 18, TextAnchor::MiddleCenter, {0.85f, 0.52f, 0.25f, 1.0f});
  // Placed on the race panel, so hiding the drift panel does not hide this text; it has to be
  // emptied or hidden by itself.
  ui.driftUI.driftStatus = AddText(race, "driftStatus", Anchors::Centre, {0, 240}, {700, 44}, 34, TextAnchor::MiddleCenter);
  drift->gameObject()->SetActive(false);
}

// Builds the grid on the left, which leaves the right side to the start pop-up's card. The panel
// is left active here, unlike the pause, fail and results pages.
void BuildGrid(RaceUI& ui, GameObject* canvas) {
  auto* grid = AddPanel(canvas, "startingGridPanel", Anchors::Left, {40, 0}, {460, 340}, kCard);
  grid->pivot = {0.0f, 0.5f};
  ui.startingGridPanel = grid->gameObject();
  AddText(grid, "gridTitle", Anchors::Top, {0, -8}, {440, 44}, 32, TextAnchor::MiddleCenter, kAccent)->text = "发车顺序";
  auto* list = AddPanel(grid, "startingGrid", Anchors::Top, {0, -58}, {440, 6 * 44});
  // Rows 38 high at a step of 44 leave gaps of 6. The list starts 58 below the top and is 264
  // high, so it ends at 322 of the panel's 340; a seventh row would need a taller panel.
  for (int i = 0; i < 6; ++i) ui.startingGrid.push_back(AddRow(list, i, -i * 44.0f, 440, false, true));
}

void BuildPause(RaceUI& ui, GameObject* canvas) {
  auto* pause = AddModal(canvas, "pausePanel");
  // Back, the continue button and the race panel's pause button call the same PauseResume, so
  // there is no second way of resuming to keep in step.
  pause->onBack.Add(Op(ui, &RaceUI::PauseResume));
  ui.pausePanel = pause->gameObject();
  auto* card = AddPanel(pause, "pauseCard", Anchors::Centre, {0, 0}, {420, 330}, kCard);
  AddText(card, "pauseTitle", Anchors::Top, {0, -16}, {400, 60}, 48, TextAnchor::MiddleCenter, kAccent)->text = "暂停";
  AddButton(card, "PauseResume", "继续", Anchors::Top, {0, -100}, {300, 56}, Op(ui, &RaceUI::PauseResume));
  AddButton(card, "Restart", "放弃比赛", Anchors::Top, {0, -170}, {300, 56}, Op(ui, &RaceUI::Restart));
  AddButton(card, "Exit", "退出到车库", Anchors::Top, {0, -240}, {300, 56}, Op(ui, &RaceUI::Exit));
  pause->gameObject()->SetActive(false);
}

// The results' replay: a rewarded video first (the replay manager asks for it).
void ViewReplay() {
  // The replay manager is looked up at the click and not when the button is built, so the HUD can
  // be built before it exists; without one the click does nothing.
  if (ReplayManager* r = ReplayManager::instance()) r->ViewReplay();
}

void BuildFail(RaceUI& ui, GameObject* canvas) {
  // This page gets no back handler, unlike the pause page: the player goes on through one of its
  // buttons.
  auto* fail = AddModal(canvas, "failRacePanel");
  ui.failRacePanel = fail->gameObject();
  auto* card = AddPanel(fail, "failCard", Anchors::Centre, {0, 0}, {520, 320}, kCard);
  ui.failTitle = AddText(card, "failTitle", Anchors::Top, {0, -18}, {500, 70}, 56, TextAnchor::MiddleCenter, {1.0f, 0.35f, 0.3f, 1.0f});
  ui.failReason = AddText(card, "failReason", Anchors::Top, {0, -100}, {480, 40}, 28, TextAnchor::MiddleCenter);
  AddButton(card, "Restart", "重新开始", Anchors::Bottom, {-120, 40}, {210, 58}, Op(ui, &RaceUI::Restart));
  AddButton(card, "Exit", "退出", Anchors::Bottom, {120, 40}, {210, 58}, Op(ui, &RaceUI::Exit));
  AddButton(card, "ViewReplay", "看视频回放", Anchors::Bottom, {0, 110}, {240, 50}, ViewReplay);
  fail->gameObject()->SetActive(false);
  // The hint the race manager flashes when the player is knocked out, before the panel.
  auto* hint = AddPanel(canvas, "failHint", Anchors::Centre, {0, -40}, {420, 24}, glm::vec4(0.0f, 0.0f, 0.0f, 0.5f));
  auto* fill = AddImage(hint, "HintFailImage", Anchors::Centre, {0, 0}, {416, 20}, {1.0f, 0.3f, 0.25f, 0.95f});
  fill->fillMethod = FillMethod::Horizontal;
  // The RaceUI gets the fill, but the object switched off below is its parent. Showing the hint
  // therefore means activating the parent of HintFailImage, not the image itself.
  ui.HintFailImage = fill;
  hint->gameObject()->SetActive(false);
}

void BuildResults(RaceUI& ui, GameObject* canvas) {
  auto* complete = AddModal(canvas, "raceCompletePanel");
  complete->color = glm::vec4(0.0f, 0.0f, 0.0f, 0.35f);
  ui.raceCompletePanel = complete->gameObject();
  auto* card = AddPanel(complete, "resultsCard", Anchors::Centre, {0, 10}, {760, 560}, kCard);
  AddText(card, "resultsTitle", Anchors::Top, {-170, -14}, {380, 50}, 40, TextAnchor::MiddleLeft, kAccent)->text = "比赛成绩";
  ui.Currentlvltxt = AddText(card, "Currentlvltxt", Anchors::TopRight, {-24, -20}, {200, 40}, 26, TextAnchor::MiddleRight, kMuted);

  auto* table = AddPanel(card, "raceResultsPanel", Anchors::Top, {0, -74}, {720, 7 * 44});
  ui.raceResultsPanel = table->gameObject();
  // The product is taken per component, so the colour stays that of the muted text and its opacity
  // drops to 0.8.
  const glm::vec4 head = kMuted * glm::vec4(1, 1, 1, 0.8f);
  // The headings repeat the horizontal offsets that AddRow uses (10 and 70 from the left, -130 and
  // -12 from the right). The table and its rows are both 720 wide, so they line up; move a column
  // in AddRow and its heading has to follow.
  AddText(table, "headPosition", Anchors::TopLeft, {10, -4}, {50, 30}, 18, TextAnchor::MiddleCenter, head)->text = "名次";
  AddText(table, "headName", Anchors::TopLeft, {70, -4}, {200, 30}, 18, TextAnchor::MiddleLeft, head)->text = "车手";
  AddText(table, "headTotal", Anchors::TopRight, {-130, -4}, {130, 30}, 18, TextAnchor::MiddleRight, head)->text = "总时间";
  AddText(table, "headBest", Anchors::TopRight, {-12, -4}, {110, 30}, 18, TextAnchor::MiddleRight, head)->text = "最佳圈";
  // The list starts 36 down, under the headings, and its six rows take 264, which ends at 300 of
  // the table's 308.
  auto* list = AddPanel(table, "raceResults", Anchors::Top, {0, -36}, {720, 6 * 44});
  for (int i = 0; i < 6; ++i) ui.raceResults.push_back(AddRow(list, i, -i * 44.0f, 720, true, true));

  auto* drift = AddPanel(card, "driftResultsPanel", Anchors::Top, {0, -74}, {720, 6 * 44});
  ui.driftResultsPanel = drift->gameObject();
  ui.driftResults.totalPoints = AddText(drift, "totalPoints", Anchors::Top, {0, -10}, {600, 50}, 40, TextAnchor::MiddleCenter);
  ui.driftResults.driftRaceTime = AddText(drift, "driftRaceTime", Anchors::Top, {0, -80}, {600, 36}, 28, TextAnchor::MiddleCenter);
  ui.driftResults.bestDrift = AddText(drift, "bestDrift", Anchors::Top, {0, -130}, {600, 36}, 28, TextAnchor::MiddleCenter);
  ui.driftResults.longestDrift = AddText(drift, "longestDrift", Anchors::Top, {0, -180}, {600, 36}, 28, TextAnchor::MiddleCenter);
  // The three medals lie on the same spot and are all left active here, so showing one of them
  // means hiding the other two.
  ui.driftResults.gold = AddImage(drift, "gold", Anchors::TopLeft, {40, -20}, {60, 60}, {1.0f, 0.84f, 0.2f, 1.0f});
  ui.driftResults.silver = AddImage(drift, "silver", Anchors::TopLeft, {40, -20}, {60, 60}, {0.8f, 0.82f, 0.86f, 1.0f});
  ui.driftResults.bronze = AddImage(drift, "bronze", Anchors::TopLeft, {40, -20}, {60, 60}, {0.85f, 0.52f, 0.25f, 1.0f});
  // The drift results lie at the same place on the card as the race table. They start hidden and
  // the table does not, so a drift race has to swap the two.
  drift->gameObject()->SetActive(false);

  // Place, reward and balance.
  auto* reward = AddImage(card, "rewardBlock", Anchors::Bottom, {0, 96}, {720, 64}, glm::vec4(0.0f, 0.0f, 0.0f, 0.35f));
  // The place is aligned right and ends at 80, the tag after it is aligned left and starts at 82.
  // The two read as one word however many digits the place has.
  ui.rewardTexts.RacePosTxt = AddText(reward, "RacePosTxt", Anchors::Left, {20, 0}, {60, 56}, 48, TextAnchor::MiddleRight, kAccent);
  ui.rewardTexts.racePosTag = AddText(reward, "racePosTag", Anchors::Left, {82, 6}, {50, 36}, 26, TextAnchor::MiddleLeft, kAccent);
  AddText(reward, "rewardLabel", Anchors::Centre, {-90, 0}, {120, 40}, 24, TextAnchor::MiddleRight, kMuted)->text = "奖励";
  ui.rewardTexts.rewardCurrency = AddText(reward, "rewardCurrency", Anchors::Centre, {80, 0}, {180, 50}, 40, TextAnchor::MiddleLeft, {0.45f, 1.0f, 0.45f, 1.0f});
  ui.TotalCurrencytxt = AddText(reward, "TotalCurrencytxt", Anchors::Right, {-20, 0}, {200, 40}, 26, TextAnchor::MiddleRight);

  // Four buttons of 170 at a step of 180 leave gaps of 10 and reach from -355 to 355, inside the
  // card's 760. A fifth would not fit at this size.
  const glm::vec2 bs{170, 58};
  AddButton(card, "showPreLCScoreDouble", "双倍奖励", Anchors::Bottom, {-270, 22}, bs, Op(ui, &RaceUI::showPreLCScoreDouble));
  AddButton(card, "Restart", "重新开始", Anchors::Bottom, {-90, 22}, bs, Op(ui, &RaceUI::Restart));
  AddButton(card, "Exit", "退出", Anchors::Bottom, {90, 22}, bs, Op(ui, &RaceUI::Exit));
  AddButton(card, "NextLevel", "下一关", Anchors::Bottom, {270, 22}, bs, Op(ui, &RaceUI::NextLevel));
  // The button is lower than the others on this card, so its label goes down from the usual 26.
  AddButton(card, "ViewReplay", "看视频回放", Anchors::Top, {70, -14}, {170, 44}, ViewReplay)->fontSize = 22.0f;
  complete->gameObject()->SetActive(false);

  // The doubling pop-up over the results.
  auto* pop = AddModal(canvas, "preLCScoreDoublePopup");
  // Added to the canvas after the results page, which puts it on top while that page stays open
  // underneath.
  ui.preLCScoreDoublePopup = pop->gameObject();
  auto* pcard = AddPanel(pop, "doubleCard", Anchors::Centre, {0, 0}, {460, 300}, kCard);
  AddText(pcard, "doubleTitle", Anchors::Top, {0, -16}, {440, 50}, 36, TextAnchor::MiddleCenter, kAccent)->text = "看视频，奖励翻倍";
  ui.doubleCoinsTxt = AddText(pcard, "doubleCoinsTxt", Anchors::Centre, {0, 20}, {400, 70}, 60, TextAnchor::MiddleCenter, {0.45f, 1.0f, 0.45f, 1.0f});
  AddButton(pcard, "doubleMyScoreWithVideo", "看视频", Anchors::Bottom, {-105, 26}, {190, 58}, Op(ui, &RaceUI::doubleMyScoreWithVideo));
  AddButton(pcard, "doubleMyScore_Skip", "跳过", Anchors::Bottom, {105, 26}, {190, 58}, Op(ui, &RaceUI::doubleMyScore_Skip));
  pop->gameObject()->SetActive(false);
}

void BuildFailBoost(RaceUI& ui, GameObject* canvas) {
  auto* page = AddModal(canvas, "FailInfoPage");
  ui.FailInfoPage = page->gameObject();
  auto* info = page->gameObject()->AddComponent<FailBoostInfo>();
  // The plain pointer is enough here: the component sits on the page itself, and both handlers
  // that use it belong to the page or to a button inside it, so they go together with it.
  page->onBack.Add([info] { info->close(); });
  auto* card = AddPanel(page, "failBoostCard", Anchors::Centre, {0, 0}, {620, 330}, kCard);
  AddText(card, "failBoostTitle", Anchors::Top, {0, -14}, {600, 50}, 36, TextAnchor::MiddleCenter, kAccent)->text = "小提示";
  const char* hints[2] = {"车库里买一辆更快的摩托，\n对手就追不上你了。",
                          "按住左 Shift 用氮气冲刺，\n弯道前松开油门，压弯更稳。"};
  // The hints lie on top of each other and all start hidden; FailBoostInfo gets them in this order
  // through MyInfo. The bound has to match the size of the array above when a hint is added.
  for (int i = 0; i < 2; ++i) {
    auto* p = AddPanel(card, std::to_string(i), Anchors::Centre, {0, 10}, {580, 150});
    auto* t = AddText(p, "hint", Anchors::Centre, {0, 0}, {560, 140}, 28, TextAnchor::MiddleCenter);
    t->wrap = true;
    t->text = hints[i];
    p->gameObject()->SetActive(false);
    info->MyInfo.emplace_back(p->gameObject());
  }
  AddButton(card, "close", "知道了", Anchors::Bottom, {0, 26}, {220, 58}, [info] { info->close(); });
  page->gameObject()->SetActive(false);
}

void BuildStartPop(RaceUI& ui, GameObject* canvas) {
  auto* pop = AddModal(canvas, "StartNitroPop");
  // Lighter than the other pages, so the starting grid on the left stays readable behind the
  // pop-up.
  pop->color = glm::vec4(0.0f, 0.0f, 0.0f, 0.25f);
  ui.StartNitroPop = pop->gameObject();
  auto* card = AddPanel(pop, "startCard", Anchors::Right, {-60, 0}, {460, 300}, kCard);
  card->pivot = {1.0f, 0.5f};
  AddText(card, "startTitle", Anchors::Top, {0, -16}, {440, 50}, 36, TextAnchor::MiddleCenter, kAccent)->text = "满氮气起步";
  auto* t = AddText(card, "startText", Anchors::Centre, {0, 26}, {420, 80}, 26, TextAnchor::MiddleCenter);
  t->wrap = true;
  t->text = "看一段视频，满氮气出发！";
  auto* video = AddButton(card, "VideoController", "看视频", Anchors::Bottom, {-105, 26}, {190, 58}, nullptr);
  // The component on the button's own object takes the place of a click handler, which is why the
  // button is created with none.
  video->gameObject()->AddComponent<VideoController>()->coin = true;
  // HudChores finds this button as startCard/CloseNitroPop and rewrites its label with the seconds
  // left, so the label here lasts until its first update with the pop-up showing. Renaming the
  // card or the button stops that countdown label.
  AddButton(card, "CloseNitroPop", "开始比赛", Anchors::Bottom, {105, 26}, {190, 58}, Op(ui, &RaceUI::CloseNitroPop));
  pop->gameObject()->SetActive(false);
}

// The replay's controls: restart, pause, double speed, backwards, leave, and the progress bar,
// which a click or a drag seeks along.
void BuildReplay(RaceUI& ui, GameObject* canvas) {
  auto* replay = AddPanel(canvas, "replayPanel", Anchors::Bottom, {0, 24}, {900, 124}, kShade);
  ui.replayPanel = replay->gameObject();
  AddText(replay, "replayLabel", Anchors::TopLeft, {70, -24}, {120, 36}, 28, TextAnchor::MiddleLeft, kAccent)->text = "回放";
  auto* back = AddImage(replay, "progressBack", Anchors::Top, {60, -24}, {720, 22}, glm::vec4(0.0f, 0.0f, 0.0f, 0.6f));
  // Needed for the pointer handlers below: the image has to take part in the pointer test to
  // receive presses and drags.
  back->raycastTarget = true;
  // Turns the pointer's position along the bar into a fraction: with the bar's left edge at 280
  // and a width of 720, a press at 640 gives (640 - 280) / 720 = 0.5. SeekToPercent thus gets 0.5
  // for the middle, not 50. The width test avoids a division by zero before the bar has a size.
  auto seek = [h = Handle<Image>(back)](const PointerEvent& e) {
    Image* b = h.Get();
    ReplayManager* m = ReplayManager::instance();
    if (!b || !m) return;
    const Rect r = b->WorldRect();
    if (r.w > 0.0f) m->SeekToPercent((e.position.x - r.x) / r.w);
  };
  back->onPointerDown.Add(seek);
  back->onDrag.Add(seek);
  auto* bar = AddImage(back, "progressBar", Anchors::Centre, {0, 0}, {714, 16}, kAccent);
  bar->fillMethod = FillMethod::Horizontal;
  bar->fillAmount = 0.0f;
  ui.progressBar = bar;
  // Makes a click handler from a ReplayManager method. The manager is fetched again on each click,
  // so the handler holds no pointer that could go stale, and it does nothing when there is no
  // manager.
  auto call = [](void (ReplayManager::*op)()) {
    return [op] {
      if (ReplayManager* m = ReplayManager::instance()) (m->*op)();
    };
  };
  auto speed = [](int s) {
    return [s] {
      if (ReplayManager* m = ReplayManager::instance()) m->AdjustPlaybackSpeed(s);
    };
  };
  const glm::vec2 bs{160, 52};
  AddButton(replay, "RestartReplay", "重播", Anchors::Bottom, {-340, 34}, bs, call(&ReplayManager::RestartReplay));
  AddButton(replay, "PauseReplay", "暂停", Anchors::Bottom, {0, 34}, bs, call(&ReplayManager::PauseReplay));
  AddButton(replay, "ExitReplay", "退出回放", Anchors::Bottom, {340, 34}, bs, call(&ReplayManager::ExitReplay));
  // The two speeds under one name: AdjustPlaybackSpeed/-1 and AdjustPlaybackSpeed/2.
  auto* speeds = AddPanel(replay, "AdjustPlaybackSpeed", Anchors::Bottom, {0, 34}, {500, 52});
  // Five buttons of 160 share one line at a step of 170: restart at -340, backwards at -170, pause
  // at 0, double speed at 170 and leave at 340. The two in this container fit because it has the
  // same centre as the panel.
  AddButton(speeds, "-1", "倒放", Anchors::Centre, {-170, 0}, bs, speed(-1));
  AddButton(speeds, "2", "快进 x2", Anchors::Centre, {170, 0}, bs, speed(2));
  replay->gameObject()->SetActive(false);
}

}  // namespace

// Builds the canvas from the bottom layer up and fills the RaceUI's references on the way. Code
// that uses those references has to run after this call.
void BuildRaceHud(RaceUI& ui) {
  GameObject* canvas = CreateCanvas("RaceHUD", 0);

  // First on the canvas, so the motion effect lies under all the race texts and pages.
  auto* motion = Add<Panel>(canvas, "MotionObject");
  motion->Stretch();
  ui.motionObject = BuildMotionObject(motion->gameObject());

  auto* race = Add<Panel>(canvas, "racePanel");
  race->Stretch();
  ui.racePanel = race->gameObject();
  BuildTopLeft(ui, race);
  BuildTopRight(ui, race);
  BuildSpeedometer(ui, race);
  BuildDriftPanel(ui, race);
  BuildCentre(ui, race, canvas);
  // A direct child of the race panel under this name, because HudChores looks it up there and
  // hides it while the on-screen controls show. Its right edge at -330 leaves 14 units to the time
  // block, which ends at -316.
  auto* pauseButton = AddButton(race, "PauseResume", "II", Anchors::TopRight, {-330, -14}, {64, 52}, Op(ui, &RaceUI::PauseResume));
  pauseButton->navigable = false;  // the arrows steer while racing
  // Switched off as a whole; the children keep their own active state, so the wrong-way image and
  // the drift panel stay hidden when the race panel comes on.
  race->gameObject()->SetActive(false);

  // Built before the fade, so a fade covers the on-screen controls together with the race.
  BuildMobileControls(canvas);
  BuildGrid(ui, canvas);
  BuildReplay(ui, canvas);
  // The fade covers the race and its HUD; the pages that wait for the player lie above it.
  auto* fade = Add<Image>(canvas, "screenFade");
  fade->Stretch();
  fade->color = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
  fade->gameObject()->SetActive(false);  // on while a fade runs
  ui.screenFade = fade;
  BuildFail(ui, canvas);
  BuildResults(ui, canvas);
  BuildPause(ui, canvas);
  BuildFailBoost(ui, canvas);
  BuildStartPop(ui, canvas);
  BuildHelpPage(canvas);

  // Has to sit on the canvas object itself, since it searches for the help page and the on-screen
  // controls from its own transform.
  canvas->AddComponent<HudChores>();
  CreateWaypointArrowObject();
}

// Gives a player the waypoint arrow and, if the settings ask for them, the on-screen controls. The
// component is added once however often this runs for the same player.
void AttachPlayerExtras(GameObject& player) {
  if (!player.GetComponent<WaypointArrow>()) player.AddComponent<WaypointArrow>();
  // The arrow floats over the rider, in the chase camera's view.
  ForEachObject(true, [&](GameObject& g) {
    // An arrow that already has a parent is passed over, so one that hangs on another object is
    // not taken from it.
    if (g.name == "WaypointArrow" && !g.transform().Parent()) {
      g.transform().SetParent(&player.transform(), false);
      // Set after the parenting, because the offset is meant relative to the rider: 1.85 up and
      // 2.2 along the rider's own z axis.
      g.transform().SetLocalPosition({0.0f, 1.85f, 2.2f});
    }
  });
  // Keys gets no on-screen controls at all; for the other types the flag is true for Tilt and
  // false otherwise.
  if (Settings().controls != ControlType::Keys) UseOnScreenControls(player, Settings().controls == ControlType::Tilt);
}

}  // namespace hud
