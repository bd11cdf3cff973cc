// Track and level files: every broken file is refused with the field named; the shipped files load.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/resources.h"
#include "track/track_data.h"

using nlohmann::json;
using namespace trackdata;

namespace {

// A small valid layout: a 400 m square of nodes 20 m apart.
json GoodTrack() {
  // Each node is a triple of x, height and z. Four sides of five nodes make twenty, so node 0 is
  // (0, 0, 0), node 1 is (0, 0, 20) and node 10 is the corner (100, 0, 100).
  json nodes = json::array();
  const double c[4][2] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  for (int side = 0; side < 4; ++side)
    for (int s = 0; s < 5; ++s) {
      // Stops at 0.8, because the end of a side is the first node of the next one. Running to 1.0
      // would repeat each corner, and a repeated node is refused.
      const double t = s / 5.0;
      nodes.push_back({c[side][0] + (c[(side + 1) % 4][0] - c[side][0]) * t, 0.0,
                       c[side][1] + (c[(side + 1) % 4][1] - c[side][1]) * t});
    }
  json grid = json::array();
  // Nine slots at -18, -26 and so on back to -82, the fewest a grid may have. The offsets
  // alternate 3 m either side of the centre, well inside the 7 m half width of the road.
  for (int k = 0; k < 9; ++k) grid.push_back({{"at", -18.0 - 8 * k}, {"offset", k % 2 ? -3.0 : 3.0}});
  // The JSON library turns a braced list into an object when each entry is a pair starting with a
  // string, and into an array otherwise. The lists of records are therefore spelled json::array,
  // even with a single entry. The tests below edit these entries by index and rely on their
  // distances, so a change here can alter what a case proves.
  return {{"format", 1},
          {"title", "t"},
          {"roadWidth", 14},
          {"nodes", nodes},
          {"timeTrialStart", -60},
          {"grid", grid},
          {"checkpoints", json::array({{{"at", 100}, {"timeToAdd", 8}}, {{"at", 250}, {"timeToAdd", 8}}})},
          {"speedTraps", json::array({{{"at", 150}}})},
          {"brakeZones", json::array({{{"at", 80}, {"length", 20}, {"targetSpeed", 70}}})},
          {"minimap", {{"size", 300}, {"position", {50, 115, 50}}}},
          {"scenery", json::array({{{"kind", "tree"}, {"at", 30}, {"offset", 30}}})}};
}

// Goes through the text form, so an edited document takes the same path as a file's contents. The
// result is empty when the layout is accepted.
std::string Error(const json& doc) { return ParseTrack(doc.dump(), "tracks/t.json", "t").error; }

// A figure of eight, 200 m by 100 m, 40 nodes: its two loops meet at node 0 and node 20, at heights
// `y0` and `y20`.
json FigureEight(double y0, double y20) {
  json nodes = json::array();
  for (int k = 0; k < 40; ++k) {
    // Both sines are zero at k = 0 and at k = 20, which puts those two nodes on the same x and z.
    const double t = 2.0 * 3.14159265358979 * k / 40.0;
    // The cosine is 1 at node 0 and -1 at node 20, so the height swings smoothly between the two.
    // With 8 and 0 it is 4 + 4 cos t: 8 m at node 0, 4 m at node 10 and 0 m at node 20.
    const double y = (y0 + y20) / 2.0 + (y0 - y20) / 2.0 * std::cos(t);
    nodes.push_back({100.0 * std::sin(t), y, 50.0 * std::sin(2.0 * t)});
  }
  return nodes;
}

}  // namespace

// The refusal cases start from this same layout, so they mean something only while it loads
// unedited.
TEST(TrackData, GoodLayoutLoads) {
  auto t = ParseTrack(GoodTrack().dump(), "tracks/t.json", "t");
  ASSERT_TRUE(t) << t.error;
  EXPECT_FLOAT_EQ(t.value->RouteLength(), 400.0f);
  EXPECT_EQ(t.value->grid.size(), 9u);
  EXPECT_EQ(t.value->brakeZones[0].targetSpeed, 70.0f);
}

TEST(TrackData, BrokenLayoutsAreRefusedNamingTheField) {
  struct Case {
    const char* what;
    // Changes the document in place; each edit breaks one thing, so the error can be traced to it.
    std::function<void(json&)> edit;
    const char* field;  // the message must contain "<file>: <field>"
  };
  // Several values only fail against their neighbours in the good layout. Slot 1 at -16 stands
  // ahead of slot 0 at -18, a checkpoint at 50 comes before the first one at 100, 450 is past the
  // 400 m lap, and a grid offset of 9 is beyond the 7 m half width.
  const Case cases[] = {
      {"missing nodes", [](json& d) { d.erase("nodes"); }, "nodes: missing"},
      {"too few nodes", [](json& d) { d["nodes"] = json::array({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}); }, "nodes: needs at least 4"},
      {"node not a triple", [](json& d) { d["nodes"][3] = {1, 2}; }, "nodes[3]"},
      {"node out of range", [](json& d) { d["nodes"][2][1] = 1e9; }, "nodes[2][1]"},
      {"overflowing number", [](json& d) { d["roadWidth"] = 1e300; }, "roadWidth"},
      {"duplicate node", [](json& d) { d["nodes"][5] = d["nodes"][4]; }, "nodes[5]"},
      {"road too narrow", [](json& d) { d["roadWidth"] = 3; }, "roadWidth: 3 is outside"},
      {"road width as text", [](json& d) { d["roadWidth"] = "wide"; }, "roadWidth: expected a number"},
      {"unknown field", [](json& d) { d["laps"] = 3; }, "laps: unknown field"},
      {"typo in a nested field", [](json& d) { d["checkpoints"][0]["timeToAd"] = 3; }, "checkpoints[0].timeToAd: unknown"},
      {"grid too small", [](json& d) { d["grid"].erase(8); }, "grid: needs at least 9"},
      {"grid slot off the road", [](json& d) { d["grid"][2]["offset"] = 9; }, "grid[2].offset"},
      {"grid slot ahead of slot 1", [](json& d) { d["grid"][1]["at"] = -16; }, "grid[1].at"},
      {"grid slot past the line", [](json& d) { d["grid"][0]["at"] = 5; }, "grid[0].at"},
      {"front slot too close to node 0", [](json& d) { d["grid"][0]["at"] = -12; }, "grid[0].at: -12 is less than 15 m"},
      {"checkpoints out of order", [](json& d) { d["checkpoints"][1]["at"] = 50; }, "checkpoints[1].at"},
      {"checkpoint beyond the lap", [](json& d) { d["checkpoints"][1]["at"] = 450; }, "checkpoints[1].at"},
      {"negative time to add", [](json& d) { d["checkpoints"][0]["timeToAdd"] = -5; }, "checkpoints[0].timeToAdd"},
      {"time-trial start after the line", [](json& d) { d["timeTrialStart"] = 10; }, "timeTrialStart"},
      {"brake zone speed zero", [](json& d) { d["brakeZones"][0]["targetSpeed"] = 0; }, "brakeZones[0].targetSpeed"},
      {"minimap size fractional", [](json& d) { d["minimap"]["size"] = 300.5; }, "minimap.size: expected a whole"},
      {"scenery on the road", [](json& d) { d["scenery"][0]["offset"] = 2; }, "scenery[0].offset"},
      {"unknown scenery kind", [](json& d) { d["scenery"][0]["kind"] = "castle"; }, "scenery[0].kind"},
      {"wrong format", [](json& d) { d["format"] = 2; }, "format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh layout for each case, so that edits do not pile up.
    json doc = GoodTrack();
    c.edit(doc);
    const std::string e = Error(doc);
    // Joining the file name and the field checks that the message names the field straight after
    // the file. A layout wrongly accepted gives an empty string, which fails here too.
    EXPECT_NE(e.find(std::string("tracks/t.json: ") + c.field), std::string::npos) << e;
  }
}

// Routes nobody can finish: a turn tighter than a bike can follow, or road lying on road.
TEST(TrackData, UnraceableRoutesAreRefusedNamingTheNode) {
  struct Case {
    const char* what;
    json nodes;
    const char* message;  // empty: the route is raceable
  };
  // The two lines are joined at each end by a link 1 m long. At node 0 the route arrives along z
  // and leaves along x, which is the 90 degree turn the message reports.
  json hairpins = json::array();  // out along one line and back 1 m beside it
  for (int x = 0; x <= 200; x += 20) hairpins.push_back({x, 0, 0});
  for (int x = 200; x >= 0; x -= 20) hairpins.push_back({x, 0, 1});
  json sharp = GoodTrack()["nodes"];  // the square with one corner pulled into a spike
  // Node 10 is the corner at (100, 100), between (80, 100) and (100, 80). Moved out to (130, 130),
  // it makes the route nearly double back on itself.
  sharp[10] = {130, 0, 130};
  // The three figures of eight share one plan and differ only in the height between the crossing
  // roads: 0 m and 2 m are refused, 8 m passes as a bridge.
  const Case cases[] = {
      {"1 m hairpins", hairpins, "tracks/t.json: nodes[0]: turns 90 degrees with a radius of 0.5 m"},
      {"a spike", sharp, "tracks/t.json: nodes[10]: turns"},
      {"crossing itself at grade", FigureEight(0, 0), "tracks/t.json: nodes[19]: the road from here lies on the road at nodes[0]"},
      {"crossing itself 2 m up", FigureEight(2, 0), "the route overlaps itself"},
      {"crossing itself on a bridge", FigureEight(8, 0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json doc = GoodTrack();
    doc["nodes"] = c.nodes;
    // The tree was placed to suit the square. Without it these cases depend on the new nodes, and
    // the bridge case can expect no error at all.
    doc.erase("scenery");
    const std::string e = Error(doc);
    // The empty message needs its own branch: searching for an empty string succeeds in any text,
    // so the accepted route would pass even with an error.
    if (*c.message) {
      EXPECT_NE(e.find(c.message), std::string::npos) << e;
    } else {
      EXPECT_EQ(e, "");
    }
  }
}

TEST(TrackData, ADirectoryIsNotAFileToCheck) {
  const std::string dir = testing::TempDir();
  // The temporary directory exists, so the refusal has to come from what the path is and not from
  // a failed lookup.
  const std::string e = CheckFile(dir);
  EXPECT_NE(e.find("is a directory"), std::string::npos) << e;
}

TEST(TrackData, MalformedDeepAndOversizedTextIsRefusedBeforeUse) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The brackets balance, so the nested text is well-formed JSON and only its depth can refuse it.
  // In the oversized one the title alone has kMaxFileBytes characters, and the 13 around it push
  // the text over the limit.
  const Case cases[] = {
      {"{\"format\": 1,", "not valid JSON"},
      {"[1, 2]", "the top level must be an object"},
      {std::string(20, '[') + std::string(20, ']'), "nested 20 levels deep"},
      {"{\"title\": \"" + std::string(kMaxFileBytes, 'x') + "\"}", "larger than"},
      {"", "not valid JSON"},
  };
  for (const Case& c : cases) {
    // Takes the raw text directly, since Error() starts from a parsed document and could not carry
    // malformed input.
    const std::string e = ParseTrack(c.text, "tracks/t.json", "t").error;
    EXPECT_NE(e.find("tracks/t.json: "), std::string::npos) << e;
    EXPECT_NE(e.find(c.message), std::string::npos) << e;
  }
}

namespace {
// Handed to ParseLevels as its track loader, which keeps the level tests off the disk. Any name
// but "small" fails as a missing file would, and that is what the "nowhere" case relies on.
Loaded<TrackData> SmallTrack(const std::string& name) {
  if (name != "small") return {std::nullopt, "tracks/" + name + ".json: file not found"};
  return ParseTrack(GoodTrack().dump(), "tracks/small.json", "small");
}
// Leaves out the optional vehicle, medal times, drift marks and help page. Scene names must be
// unique, so a second copy in the same list has to be renamed.
json GoodLevel() {
  return {{"name", "一"}, {"sceneName", "L1"}, {"raceType", "Circuit"}, {"aiDifficulty", "Easy"}, {"laps", 2},
          {"aiCount", 4}, {"price", 100}, {"image", "l1"}, {"track", "small"}};
}
}  // namespace

TEST(LevelData, BrokenLevelsAreRefusedOneByOne) {
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    const char* field;
  };
  // Medal times must rise and drift marks must fall, and the error names the first entry that
  // breaks the order. In 50, 45, 60 that is index 1, as it is in 1000, 5000, 100.
  const Case cases[] = {
      {"unknown race type", [](json& l) { l["raceType"] = "circuit"; }, "levels[1].raceType"},
      {"unknown difficulty", [](json& l) { l["aiDifficulty"] = "Medium"; }, "levels[1].aiDifficulty"},
      {"zero laps", [](json& l) { l["laps"] = 0; }, "levels[1].laps"},
      {"more opponents than the grid", [](json& l) { l["aiCount"] = 9; }, "levels[1].aiCount"},
      {"negative price", [](json& l) { l["price"] = -1; }, "levels[1].price"},
      {"missing track", [](json& l) { l["track"] = "nowhere"; }, "levels[1].track"},
      {"track name with a path", [](json& l) { l["track"] = "../x"; }, "levels[1].track"},
      {"scene name taken", [](json& l) { l["sceneName"] = "L1"; }, "levels[1].sceneName"},
      {"scene name of the menu", [](json& l) { l["sceneName"] = "Menu"; }, "levels[1].sceneName"},
      {"empty name", [](json& l) { l["name"] = ""; }, "levels[1].name"},
      {"help page without text", [](json& l) { l["helpPage"] = {{"title", "x"}}; }, "levels[1].helpPage.text"},
      {"unknown vehicle", [](json& l) { l["vehicle"] = "truck"; }, "levels[1].vehicle"},
      {"medal times out of order", [](json& l) { l["medalTimes"] = {50, 45, 60}; }, "levels[1].medalTimes[1]"},
      {"two medal times", [](json& l) { l["medalTimes"] = {50, 60}; }, "levels[1].medalTimes"},
      {"drift marks rising", [](json& l) { l["driftMarks"] = {1000, 5000, 100}; }, "levels[1].driftMarks[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json second = GoodLevel();
    // Renamed before the edit, so the second level is valid until the case breaks it, and the
    // "scene name taken" case can put L1 back.
    second["sceneName"] = "L2";
    c.edit(second);
    json doc = {{"levels", json::array({GoodLevel(), second})}};
    LevelList list = ParseLevels(doc.dump(), "levels.json", &SmallTrack);
    // One bad level must not cost the player the others. Both counts are asserted, because the
    // check after them reads errors[0].
    ASSERT_EQ(list.levels.size(), 1u);  // the good one stays
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_NE(list.errors[0].find(std::string("levels.json: ") + c.field), std::string::npos) << list.errors[0];
  }
}

TEST(LevelData, VehicleMedalTimesAndDriftMarksAreRead) {
  json level = GoodLevel();
  level["sceneName"] = "L2";
  level["vehicle"] = "driftCar";
  level["medalTimes"] = {40.5, 45, 50};
  level["driftMarks"] = {9000, 4000, 800};
  LevelList list = ParseLevels(json{{"levels", json::array({GoodLevel(), level})}}.dump(), "levels.json", &SmallTrack);
  // The list of errors may be empty even when the count is wrong, so it is checked before its
  // first entry is printed.
  ASSERT_EQ(list.levels.size(), 2u) << (list.errors.empty() ? "" : list.errors[0]);
  // The first level names no vehicle and no medal times: the vehicle falls back to the bike, while
  // the times stay unset instead of becoming zeros.
  EXPECT_EQ(list.levels[0].vehicle, LevelRecord::Vehicle::Bike);
  EXPECT_FALSE(list.levels[0].medalTimes.has_value());
  EXPECT_EQ(list.levels[1].vehicle, LevelRecord::Vehicle::DriftCar);
  // The extra parentheses keep the comma in the array type from splitting the macro's arguments.
  // The values are exact in a float, so plain equality works.
  EXPECT_EQ(*list.levels[1].medalTimes, (std::array<float, 3>{40.5f, 45.0f, 50.0f}));
  EXPECT_EQ(*list.levels[1].driftMarks, (std::array<float, 3>{9000.0f, 4000.0f, 800.0f}));
}

TEST(LevelData, ShippedFilesAreValid) {
  LevelList list = LoadLevels();
  // Reports each message as its own failure before the count below can stop the test.
  for (const auto& e : list.errors) ADD_FAILURE() << e;
  ASSERT_EQ(list.levels.size(), 20u);
  for (const char* t : {"harbour", "canyon", "hills", "airfield", "forest", "coast", "desert"})
    EXPECT_EQ(CheckFile(platform::Resources::DataDir() + "/tracks/" + t + ".json"), "") << t;
  EXPECT_EQ(CheckFile(platform::Resources::DataDir() + "/levels.json"), "");
  // A path that cannot be read must give a message; otherwise the empty results expected above
  // would prove nothing.
  EXPECT_NE(CheckFile("/nonexistent/file.json"), "");
  // Every time trial can be won and every drift level is driven in the car that scores.
  for (const auto& l : list.levels) {
    if (l.raceType == "TimeTrial") {
      EXPECT_TRUE(l.medalTimes.has_value()) << l.sceneName;
    }
    if (l.raceType == "Drift") {
      EXPECT_EQ(l.vehicle, LevelRecord::Vehicle::DriftCar) << l.sceneName;
    }
  }
  // A full field of twelve fits every layout.
  for (const char* t : {"harbour", "canyon", "hills", "airfield", "forest", "coast", "desert"})
    EXPECT_GE(LoadTrack(t).value->grid.size(), 12u) << t;
}
