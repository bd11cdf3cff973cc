// The racer lists of the HUD (grid, standings, results, drift results) and the reward texts.
#include <algorithm>

#include <fmt/format.h>

#include "hud/race_ui.h"
#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "platform/format.h"
#include "race/race_manager.h"
#include "track/rank_manager.h"
#include "track/statistics.h"

using namespace platform;

namespace hud {

namespace {

void SetText(const TextRef& t, const std::string& value) {
  if (ui::Text* x = t.Get()) x->text = value;
}
void SetColor(const TextRef& t, const glm::vec4& c) {
  if (ui::Text* x = t.Get()) x->color = c;
}
// The row's background: the element that holds its name text.
ui::Element* RowBackground(const RacerInfoUI& row) {
  // Null when the row has no name text, the text has no parent or the parent carries no
  // ui::Element, so a caller must check it before setting a colour.
  ui::Text* name = row.name.Get();
  Transform* parent = name ? name->transform().Parent() : nullptr;
  return parent ? parent->gameObject()->GetComponent<ui::Element>() : nullptr;
}
// Rows past the racers listed stay out of sight.
void ShowRows(const std::vector<RacerInfoUI>& rows, size_t used) {
  // The state is compared first, so SetActive is called only on a row that has to change. With 8
  // rows and 5 racers listed, rows 0 to 4 are shown and 5 to 7 hidden.
  for (size_t i = 0; i < rows.size(); ++i)
    if (ui::Text* p = rows[i].position.Get())
      if (Transform* parent = p->transform().Parent(); parent && parent->gameObject()->ActiveSelf() != (i < used))
        parent->gameObject()->SetActive(i < used);
}
// The starting grid passes withTimes as false, which leaves the two time texts as they were; the
// results pass true.
void WriteRow(const RacerInfoUI& row, const RowTexts& t, bool withTimes) {
  SetText(row.position, t.position);
  SetText(row.name, t.name);
  SetText(row.vehicleName, t.vehicleName);
  if (withTimes) {
    SetText(row.totalTime, t.totalTime);
    SetText(row.bestLapTime, t.bestLapTime);
  }
}

}  // namespace

// Copies the standings into plain entries in the order of racerRanks, so an index into the result
// is a position in that order, while `rank` is whatever the racer's Statistics holds. The result
// is empty without a RankManager, and a gap in the table ends it early and sets `stopped` when the
// caller passed one.
std::vector<RacerEntry> RaceUI::RankedRacers(bool* stopped) const {
  std::vector<RacerEntry> out;
  if (stopped) *stopped = false;
  RankManager* k = RankManager::instance();
  if (!k) return out;
  // The smaller of the two counts, so a totalRacers ahead of the table cannot read past its end: 8
  // racers with 6 table entries gives 6.
  const int n = std::min<int>(k->totalRacers, static_cast<int>(k->racerRanks.size()));
  for (int i = 0; i < n; ++i) {
    const Ranker& r = k->racerRanks[static_cast<size_t>(i)];
    GameObject* g = r.racer.Get();
    Statistics* s = g ? g->GetComponent<Statistics>() : nullptr;
    if (!s) {  // a list stops at the first racer without a record
      if (stopped) *stopped = true;
      break;
    }
    RacerEntry e;
    e.rank = s->rank;
    e.name = s->racerDetails.racerName;
    e.vehicleName = s->racerDetails.vehicleName;
    e.totalRaceTime = s->TotalRaceTime();
    e.bestLapTime = s->bestLapTime;
    e.finished = s->finishedRace;
    e.knockedOut = s->knockedOut;
    e.isPlayer = s->IsPlayer();
    e.speedRecord = r.speedRecord;
    out.push_back(std::move(e));
  }
  return out;
}

// Switches on the rows of the racers present and hides none: with 4 racers and 6 rows, rows 0 to 3
// come on and the other two stay as they were. A lone racer gets no standings.
void RaceUI::RefreshInRaceStandings() {
  RankManager* k = RankManager::instance();
  if (!k || k->totalRacers < 2) return;
  for (size_t i = 0; i < racingUI.inRaceStandings.size() && static_cast<int>(i) < k->totalRacers; ++i)
    if (ui::Text* p = racingUI.inRaceStandings[i].position.Get())
      if (Transform* parent = p->transform().Parent()) parent->gameObject()->SetActive(true);
}

void RaceUI::ShowStartingGrid() {
  if (startingGrid.empty()) return;
  const std::vector<RacerEntry> racers = RankedRacers();
  // These are indexes into `racers`, one for each row to fill. Normally listed[row] equals row; it
  // differs when the player is placed beyond the rows and takes the last one.
  const std::vector<size_t> listed = ListedRacers(racers, startingGrid.size());
  ShowRows(startingGrid, listed.size());
  // The first RefColor marks the player's row and the second the others; a missing entry falls
  // back to the fixed green or black here.
  const glm::vec4 mine = racingUI.RefColor.size() > 0 ? racingUI.RefColor[0] : glm::vec4(0, 0.6f, 0, 0.9f);
  const glm::vec4 other = racingUI.RefColor.size() > 1 ? racingUI.RefColor[1] : glm::vec4(0, 0, 0, 0.7f);
  for (size_t row = 0; row < listed.size(); ++row) {
    const RacerEntry& r = racers[listed[row]];
    WriteRow(startingGrid[row], GridRow(r), false);
    if (r.isPlayer && listed[row] != row) StoredPos = r.rank;  // shown in the last row
    if (ui::Element* bg = RowBackground(startingGrid[row])) bg->color = r.isPlayer ? mine : other;
  }
}

void RaceUI::ShowInRaceStandings() {
  auto& rows = racingUI.inRaceStandings;
  if (rows.empty()) return;
  const std::vector<RacerEntry> racers = RankedRacers();
  // With fewer than two racers there is no order to show, and the texts keep what they had.
  if (racers.size() < 2) return;
  const bool trap = RaceManager::instance() && RaceManager::instance()->_raceType == RaceType::SpeedTrap;
  const bool kph = SpeedInKph();
  const std::vector<size_t> listed = ListedRacers(racers, rows.size());
  // With 4 rows and the player ranked seventh, the first three rows read 1 to 3 and the last reads
  // 7.
  for (size_t row = 0; row < listed.size(); ++row) {
    const RacerEntry& r = racers[listed[row]];
    SetText(rows[row].name, StandingsName(r, trap, kph));
    // A player listed in the last row out of turn shows the real place there.
    SetText(rows[row].position, listed[row] == row ? std::to_string(row + 1) : std::to_string(r.rank));
    const glm::vec4 c = r.isPlayer ? racingUI.playerColor : racingUI.normalColor;
    SetColor(rows[row].position, c);
    SetColor(rows[row].name, c);
  }
}

void RaceUI::ShowRaceResults() {
  if (raceResults.empty()) return;
  const std::vector<RacerEntry> racers = RankedRacers();
  const bool trap = RaceManager::instance() && RaceManager::instance()->_raceType == RaceType::SpeedTrap;
  const bool kph = SpeedInKph();
  // At most six rows are filled even when the layout has more; ShowRows still gets the whole
  // layout, so the surplus rows are hidden.
  const size_t rows = std::min<size_t>(raceResults.size(), 6);
  const std::vector<size_t> listed = ListedRacers(racers, rows);
  ShowRows(raceResults, listed.size());
  for (size_t row = 0; row < listed.size(); ++row) WriteRow(raceResults[row], ResultRow(racers[listed[row]], trap, kph), true);
}

void RaceUI::ShowDriftResults() {
  GameObject* vehicle = driftpointcontroller.Get();
  DriftReadout d;
  // Without a vehicle, a drift source or a successful reading, the texts and medals stay
  // untouched. The source is tested before it is called, so the order of these conditions matters.
  if (!vehicle || !DriftSource() || !DriftSource()(*vehicle, d)) return;
  Statistics* s = vehicle->GetComponent<Statistics>();
  SetText(driftResults.totalPoints, "总分 : " + Format::N0(d.totalDriftPoints));
  if (s) SetText(driftResults.driftRaceTime, "时间 : " + s->TotalRaceTime());
  SetText(driftResults.bestDrift, "最佳漂移 : " + Format::N0(d.bestDrift) + " 分");
  SetText(driftResults.longestDrift, "最长漂移 : " + fmt::format("{:.2f}", d.longestDrift) + " 秒");
  const int rank = s ? s->rank : 4;
  auto medal = [](const ImageRef& img, bool on) {
    if (ui::Image* i = img.Get(); i && i->gameObject()->ActiveSelf() != on) i->gameObject()->SetActive(on);
  };
  medal(driftResults.gold, rank == 1);
  medal(driftResults.silver, rank == 2);
  medal(driftResults.bronze, rank > 2);
}

// Settles the place, pays the reward and refreshes the texts. A later call in the same race
// rewrites the texts but pays nothing, because rewardPaid_ stays set.
void RaceUI::SetRewardText(int currency, int pos) {
  // A place not known yet (0) is looked up in the standings, never taken for first.
  if (pos < 1) {
    const std::vector<RacerEntry> racers = RankedRacers();
    // Last place is the starting guess, so a player absent from a list of five racers counts as
    // fifth; the loop replaces it with the index plus one when the player is found.
    pos = static_cast<int>(racers.size());
    for (size_t i = 0; i < racers.size(); ++i)
      if (racers[i].isPlayer) pos = static_cast<int>(i) + 1;
    if (pos < 1) pos = 1;
  }
  const int amount = RewardForPlace(currency, pos);
  if (!rewardPaid_) {
    rewardPaid_ = true;  // once per race, whether or not the reward text is laid out
    if (pos <= 3 && amount > 0) PlayerData::AddCurrency(amount);
  }
  // The sum the doubling starts from: doubleMyScoreWithVideo doubles TempCoins, and
  // ScoreDoubleAnim then pays half of the result as the extra.
  TempCoins = amount;
  SetText(rewardTexts.rewardCurrency, "$" + std::to_string(amount));
  SetText(rewardTexts.RacePosTxt, std::to_string(pos));
  SetText(rewardTexts.racePosTag, PlaceSuffix(pos));
  // Read after the payment above, so the total shown already includes it.
  SetText(TotalCurrencytxt, "$" + Format::N0(PlayerData::GetCurrency()));
  SetText(Currentlvltxt, "关卡 " + std::to_string(MenuManager::CurrentLevel));
}

}  // namespace hud
