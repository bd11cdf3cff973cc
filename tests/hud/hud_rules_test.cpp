// The HUD's rules on their own: texts per race type, the rider's animation bands, the needle, the
// racer lists, the doubling count and the two message lines.
#include <gtest/gtest.h>

#include "hud/hud_rules.h"

using namespace hud;

namespace {

// Calls the HUD's rules with plain values and compares the texts, choices and row lists they
// return; no engine or scene is involved. Sample gives a mid-race state in which no lap time is
// known yet, and the racing-text tests start from it. The score count and the two message lines do
// keep state, so their tests step them by hand and depend on the order of calls.
RacingInput Sample() {
  RacingInput in;
  in.rank = 3;
  in.currentRacers = 5;
  in.lap = 1;
  in.totalLaps = 2;
  in.checkpoint = 4;
  in.checkpointsPerLap = 5;
  in.currentLapTime = "00:12:34";
  in.totalRaceTime = "00:30:00";
  in.eliminationCounter = 12.5f;
  return in;
}

}  // namespace

TEST(RacingTexts, EachRaceTypeWritesItsOwnTexts) {
  struct Case {
    RaceType type;
    const char *rank, *lap, *current, *total, *prev;
  };
  // Checkpoints counts over the whole race, 5 per lap x 2 laps = 10, and leaves the total and
  // previous-lap texts empty. Elimination shows its own counter instead of the lap clock, 12.5 s
  // as 00:12:50. A time trial names the lap without a total, and a drift race has no rank.
  const Case cases[] = {
      {RaceType::Circuit, "排名 3/5", "圈 1/2", "当前         00:12:34", "总时间 00:30:00", "Last --:--:--"},
      {RaceType::LapKnockout, "排名 3/5", "圈 1/2", "当前         00:12:34", "总时间 00:30:00", "Last --:--:--"},
      {RaceType::SpeedTrap, "排名 3/5", "圈 1/2", "当前         00:12:34", "总时间 00:30:00", "Last --:--:--"},
      {RaceType::TimeTrial, "排名 3/5", "圈 1", "当前         00:12:34", "总时间 00:30:00", "Last --:--:--"},
      {RaceType::Checkpoints, "排名 3/5", "过点数 4/10", "时间 : 00:12:34", "", ""},
      {RaceType::Elimination, "排名 3/5", "圈 1/2", "时间 : 00:12:50", "总时间 00:30:00", "Last --:--:--"},
      {RaceType::Drift, "", "圈 1/2", "时间 00:12:34", "总时间 00:30:00", "Last --:--:--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RaceTypeName(c.type));
    const RacingTexts t = MakeRacingTexts(c.type, Sample());
    EXPECT_EQ(t.rank, c.rank);
    EXPECT_EQ(t.lap, c.lap);
    EXPECT_EQ(t.currentLapTime, c.current);
    EXPECT_EQ(t.totalTime, c.total);
    EXPECT_EQ(t.previousLapTime, c.prev);
    // Sample leaves the best time empty, and an empty time shows as dashes for all of these race
    // types.
    EXPECT_EQ(t.bestLapTime, "Best --:--:--");
  }
}

TEST(RacingTexts, LapTimesOnceKnownAndCheckpointsOverThreeLaps) {
  RacingInput in = Sample();
  in.prevLapTime = "01:02:03";
  in.bestTime = "00:59:99";
  in.totalLaps = 3;
  in.checkpointsPerLap = 5;
  const RacingTexts c = MakeRacingTexts(RaceType::Circuit, in);
  EXPECT_EQ(c.previousLapTime, "Last 01:02:03");
  EXPECT_EQ(c.bestLapTime, "Best 00:59:99");
  // 5 checkpoints x 3 laps = 15.
  EXPECT_EQ(MakeRacingTexts(RaceType::Checkpoints, in).lap, "过点数 4/15");
  EXPECT_EQ(MakeRacingTexts(RaceType::Checkpoints, in).bestLapTime, "Best 00:59:99");
  // An elimination clock that ran past zero reads as no time left.
  in.eliminationCounter = -0.4f;
  EXPECT_EQ(MakeRacingTexts(RaceType::Elimination, in).currentLapTime, "时间 : 00:00:00");
}

TEST(RacingTexts, DriftPanel) {
  // Points are rounded and grouped by thousands, 12345.5 to 12,346 and 2500.4 to 2,500. With no
  // current points both the current text and the multiplier are empty, even though a multiplier of
  // 1 is passed in.
  const DriftTexts idle = MakeDriftTexts(12345.5f, 0.0f, 1);
  EXPECT_EQ(idle.total, "12,346 分");
  EXPECT_EQ(idle.current, "");
  EXPECT_EQ(idle.multiplier, "");
  const DriftTexts sliding = MakeDriftTexts(0.0f, 2500.4f, 3);
  EXPECT_EQ(sliding.total, "0 分");
  EXPECT_EQ(sliding.current, "+ 2,500 分");
  EXPECT_EQ(sliding.multiplier, "x 3");
}

TEST(VehicleTexts, SpeedFollowsTheBikesUnit) {
  EXPECT_EQ(SpeedText(123.0f, true), "123KPH");
  EXPECT_EQ(SpeedText(0.0f, false), "0MPH");
}

TEST(RiderAnim, SpeedAndLeanBands) {
  struct Case {
    float dir, v, z;
    bool stop, racing;
    bool request;
    const char* name;
    float speed;
    int backmoving;  // -1 untouched, 0 false, 1 true
  };
  // With no lean and forward motion the speed picks the band: up to 2 a leg is down, 7 to 10 is
  // the start, above 10 the drive loop. A negative z leans right, a positive one left, but only
  // when moving, and the stop flag overrides the rest.
  const Case cases[] = {
      {-1, 40, -0.5f, false, true, true, "BackWardAnim", 1.0f, 1},  // backwards wins over leaning
      {-1, 0, 0, false, true, true, "OneLegControlAnim", 1.0f, 0},  // backwards but standing
      {1, 40, -0.2f, false, true, true, "leanrightAnim", 0.3f, 0},
      {1, 40, 0.1f, false, true, true, "leanleftAnim", 0.3f, 0},
      {1, 0, -0.5f, false, true, true, "OneLegControlAnim", 1.0f, 0},  // leaning at rest
      {1, 2, 0, false, true, true, "OneLegControlAnim", 1.0f, 0},
      {1, 1, 0, false, false, false, "", 1.0f, 0},  // on the grid: no request, flag cleared
      {1, 2.5f, 0, false, true, false, "", 1.0f, -1},  // the gap keeps what plays
      {1, 7, 0, false, true, true, "startfromzeroAnim", 1.0f, 0},
      {1, 10, 0, false, true, true, "startfromzeroAnim", 1.0f, 0},
      {1, 10.5f, 0, false, true, true, "driveloopanim", 0.3f, 0},
      {-1, 40, 0, true, true, false, "", 1.0f, -1},  // StopAnims: nothing at all
      {1, 40, 0.5f, true, true, false, "", 1.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dir " << c.dir << " v " << c.v << " z " << c.z << " stop " << c.stop);
    const RiderAnim a = ChooseRiderAnim({c.dir, c.v, c.z, c.stop, c.racing});
    EXPECT_EQ(a.request, c.request);
    // Rows without a request carry filler for name and speed, so those two are compared only when
    // something is requested.
    if (c.request) {
      EXPECT_EQ(a.name, c.name);
      EXPECT_FLOAT_EQ(a.speed, c.speed);
    }
    // An absent value differs from false: absent leaves the caller's flag as it is, false clears
    // it.
    if (c.backmoving < 0) EXPECT_FALSE(a.backmoving.has_value());
    else EXPECT_EQ(a.backmoving, std::optional<bool>(c.backmoving == 1));
  }
}

TEST(Needle, ClampedAtBothEndsAndSafeWithoutARange) {
  EXPECT_FLOAT_EQ(NeedleAngle(0.0f, -20.0f, 220.0f, 0.85f), -20.0f);
  EXPECT_FLOAT_EQ(NeedleAngle(220.0f / 0.85f, -20.0f, 220.0f, 0.85f), 220.0f);
  // 400 x 0.85 = 340 is past the end of 220, so the needle stays at 220.
  EXPECT_FLOAT_EQ(NeedleAngle(400.0f, -20.0f, 220.0f, 0.85f), 220.0f);
  // The end angle also serves as the range: 110 / 220 is half way, and -20 + 0.5 x 240 = 100.
  EXPECT_NEAR(NeedleAngle(110.0f / 0.85f, -20.0f, 220.0f, 0.85f), 100.0f, 1e-3f);
  // An end of 0 would mean dividing by zero; the needle then rests at its lower end instead of
  // becoming NaN.
  const float zero = NeedleAngle(120.0f, -20.0f, 0.0f, 0.85f);
  EXPECT_FALSE(std::isnan(zero));
  EXPECT_FLOAT_EQ(zero, -20.0f);
}

TEST(RacerLists, PlayerStartingNinthTakesTheSixthRow) {
  std::vector<RacerEntry> field;
  for (int i = 1; i <= 10; ++i) {
    RacerEntry e;
    e.rank = i;
    e.name = "R" + std::to_string(i);
    e.isPlayer = i == 9;
    field.push_back(e);
  }
  field[8].name = "Ada";  // a name of the player's own choosing: found by tag, not by "你"
  // The result holds indices into the field, not ranks: index 8 is the racer ranked 9. The player
  // takes the last row in place of the sixth racer, and the rows above stay in order.
  const std::vector<size_t> rows = ListedRacers(field, 6);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4], 4u);
  EXPECT_EQ(rows[5], 8u);
  EXPECT_EQ(GridRow(field[rows[5]]).position, "9");
  EXPECT_EQ(GridRow(field[rows[5]]).name, "Ada");
  // A player within the rows, and fewer racers than rows, list as they are.
  field[8].isPlayer = false;
  field[2].isPlayer = true;
  EXPECT_EQ(ListedRacers(field, 6), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
  field.resize(3);
  EXPECT_EQ(ListedRacers(field, 6), (std::vector<size_t>{0, 1, 2}));
  // Zero rows gives an empty list even though the player is still in the field, so there is no
  // last row to put the player in.
  EXPECT_TRUE(ListedRacers(field, 0).empty());
}

TEST(RacerLists, ResultRows) {
  RacerEntry r;
  r.rank = 2;
  r.name = "Kai";
  r.vehicleName = "Bike 3";
  r.totalRaceTime = "02:00:00";
  r.speedRecord = 312.5f;
  r.finished = true;
  RowTexts t = ResultRow(r, false, true);
  EXPECT_EQ(t.position, "2");
  EXPECT_EQ(t.totalTime, "02:00:00");
  // No best lap has been set yet, so the row shows dashes.
  EXPECT_EQ(t.bestLapTime, "--:--:--");
  EXPECT_EQ(t.vehicleName, "Bike 3");
  r.knockedOut = true;  // out after finishing still reads as out
  EXPECT_EQ(ResultRow(r, false, true).totalTime, "淘汰");
  // Neither out nor finished: the total time gives way to the text for a racer still on the way,
  // although a time is stored.
  r.knockedOut = r.finished = false;
  r.bestLapTime = "00:58:00";
  t = ResultRow(r, false, true);
  EXPECT_EQ(t.totalTime, "持续中...");
  EXPECT_EQ(t.bestLapTime, "00:58:00");
  EXPECT_EQ(ResultRow(r, true, true).name, "Kai [312.5 千米/时]");
  EXPECT_EQ(StandingsName(r, true, true), "Kai [312.5 时/千米]");
  EXPECT_EQ(ResultRow(r, true, false).name, "Kai [312.5 英里/时]");
  EXPECT_EQ(StandingsName(r, true, false), "Kai [312.5 英里/时]");
  EXPECT_EQ(StandingsName(r, false, true), "Kai");
}

TEST(RacerLists, PlaceSuffixes) {
  // 11, 12 and 13 take "th" in spite of their last digit, while 21, 22 and 23 follow it again. A
  // place of 0 also gets "th".
  const std::pair<int, const char*> cases[] = {{1, "st"}, {2, "nd"}, {3, "rd"}, {4, "th"}, {11, "th"}, {12, "th"},
                                               {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {0, "th"}};
  for (auto [place, suffix] : cases) EXPECT_EQ(PlaceSuffix(place), suffix) << place;
}

TEST(ScoreDoubling, CountsBy50AndLandsOnTheTarget) {
  // A multiple of the step, one that ends on a partial step, nothing to count, and a score smaller
  // than one step.
  for (int base : {300, 375, 0, 20}) {
    SCOPED_TRACE(base);
    ScoreCount c;
    c.Start(base);
    std::vector<int> shown;
    int frames = 0;
    bool arrived = false;
    // The limit turns a count that never arrives into a failed check instead of an endless loop.
    while (!arrived && frames < 1000) {
      arrived = c.Step();
      shown.push_back(c.shown());
      ++frames;
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(c.shown(), 2 * base);
    EXPECT_FALSE(c.running());
    EXPECT_FALSE(c.Step());  // arrives once
    // The first Step shows the starting score without adding to it.
    EXPECT_EQ(shown.front(), base);
    // The last step may be shorter than 50: from 375 the count reaches 725 after seven steps, and
    // then adds 25 to land on 750.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i] - shown[i - 1], 50);
  }
  ScoreCount c;
  c.Start(300);
  std::vector<int> shown;
  while (!c.Step()) shown.push_back(c.shown());
  // The loop ends on the arriving step without recording it, so the final value is added here.
  shown.push_back(c.shown());
  EXPECT_EQ(shown, (std::vector<int>{300, 350, 400, 450, 500, 550, 600}));
  // The same object is used again after it has arrived; Start has to reset it fully.
  c.Start(375);
  while (!c.Step()) {
  }
  EXPECT_EQ(c.shown(), 750);
}

TEST(RaceInfoLine, WaitingMessagesComeBackNewestFirstForTwoSecondsInWhite) {
  RaceInfoLine line;
  const glm::vec4 red(1, 0, 0, 0.5f);
  line.Show("first", 3.0f, red);
  EXPECT_EQ(line.text(), "first");
  EXPECT_EQ(line.color(), glm::vec4(1, 0, 0, 1));  // full opacity
  line.Show("second", 5.0f, red);
  line.Show("third", 5.0f, red);
  // A message on screen is not interrupted; later ones wait, and the newest of them comes out
  // first.
  EXPECT_EQ(line.text(), "first");
  EXPECT_EQ(line.waiting().size(), 2u);

  const float dt = 0.02f;
  // Ticks until the text changes and adds the time spent to t. The 60 s limit keeps a message that
  // never ends from hanging the test.
  auto runUntilChange = [&](double& t) {
    const std::string was = line.text();
    while (line.text() == was && t < 60.0) {
      line.Tick(dt);
      t += dt;
    }
  };
  double t = 0.0;
  runUntilChange(t);  // 3 s hold + 0.5 s fade
  EXPECT_NEAR(t, 3.5, 0.05);
  EXPECT_EQ(line.text(), "third");
  // The message was queued in red but comes back in white, since a waiting message loses both its
  // colour and its duration.
  EXPECT_EQ(line.color(), glm::vec4(1, 1, 1, 1));
  const double shownAt = t;
  runUntilChange(t);
  EXPECT_NEAR(t - shownAt, 2.5, 0.05);  // 2 s, not its own 5
  EXPECT_EQ(line.text(), "second");
  runUntilChange(t);
  EXPECT_EQ(line.text(), "");
  EXPECT_TRUE(line.waiting().empty());

  // Paused (no scaled time): the message stays.
  line.Show("held", 1.0f, red);
  // 500 ticks would far outlast a one-second message, but with a zero step its clock does not
  // move.
  for (int i = 0; i < 500; ++i) line.Tick(0.0f);
  EXPECT_EQ(line.text(), "held");
}

TEST(DriftStatusLine, LaterMessageReplacesAndTheEarlierEndStillClears) {
  DriftStatusLine line;
  line.Show("+ 2,000", glm::vec4(0, 1, 0, 1));
  for (int i = 0; i < 50; ++i) line.Tick(0.02f);  // 1 s
  // Replaces the first text without cancelling its pending end. That end comes 2 s after the first
  // Show, when this message has been up for just over 1 s, and clears it. The 51st tick below
  // carries the total safely past 2 s.
  line.Show("Drift Failed!", glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(line.text(), "Drift Failed!");
  for (int i = 0; i < 51; ++i) line.Tick(0.02f);  // the first message's 2 s are up
  EXPECT_EQ(line.text(), "");
}

TEST(NameTags, VisibilityRules) {
  // The base case is visible: one place ahead of the player, within range and racing. The checks
  // below change it to show which rule hides the tag.
  TagInput ahead;
  ahead.distance = 20.0f;
  ahead.targetRank = 2;
  ahead.playerRank = 3;
  ahead.racing = true;
  EXPECT_TRUE(TagVisible(ahead));
  // Works on a copy, so a change made for one check does not carry into the next.
  auto with = [&](auto change) {
    TagInput t = ahead;
    change(t);
    return TagVisible(t);
  };
  EXPECT_FALSE(with([](TagInput& t) { t.distance = 30.5f; }));
  // The limit of 30 is inclusive.
  EXPECT_TRUE(with([](TagInput& t) { t.distance = 30.0f; }));
  EXPECT_FALSE(with([](TagInput& t) { t.targetBehindPlayer = true; }));
  EXPECT_FALSE(with([](TagInput& t) { t.targetRank = 1; }));  // two places ahead
  EXPECT_TRUE(with([](TagInput& t) { t.targetRank = 1; t.mode = DisplayMode::AlwaysDisplay; }));
  EXPECT_FALSE(with([](TagInput& t) { t.racing = false; }));     // grid, pause, results
  EXPECT_FALSE(with([](TagInput& t) { t.playerDone = true; }));  // finished or out
  // The distance is cut off, not rounded: 23.9 reads as 23.
  EXPECT_EQ(DistanceText(23.9f), "23M");
}
