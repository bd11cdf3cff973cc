// Fuzz entry point for the layout and level loaders. The first byte picks the parser (even: a
// layout, odd: a level list whose layouts all resolve to one fixed small layout); the rest is the
// file. Whatever the input, loading must return (never crash, never hang) and an accepted layout
// must hold only finite, in-range numbers. Built into a libFuzzer binary when the compiler has
// one; the test suite replays the corpus in tests/track/corpus through the same function.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "track/track_data.h"

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckTrack(const trackdata::TrackData& t) {
  bool ok = t.nodes.size() >= 4 && t.grid.size() >= static_cast<size_t>(trackdata::kMinGridSlots) &&
            std::isfinite(t.RouteLength()) && t.roadWidth >= 8.0f && t.roadWidth <= 24.0f;
  for (const glm::vec3& n : t.nodes) ok = ok && Finite(n);
  for (size_t k = 1; k < t.checkpoints.size(); ++k) ok = ok && t.checkpoints[k].at > t.checkpoints[k - 1].at;
  if (!ok) std::abort();
}

trackdata::Loaded<trackdata::TrackData> FixedLayout(const std::string&) {
  std::string nodes;
  for (int k = 0; k < 20; ++k) {
    const double a = k * 2 * 3.14159265358979 / 20;
    nodes += fmt::format("{}[{},0,{}]", k ? "," : "", 60 * std::sin(a), 60 * std::cos(a));
  }
  std::string grid;
  for (int k = 0; k < 9; ++k) grid += fmt::format("{}{{\"at\":{},\"offset\":0}}", k ? "," : "", -18 - 8 * k);
  const std::string text = fmt::format(
      "{{\"format\":1,\"title\":\"f\",\"roadWidth\":14,\"nodes\":[{}],\"timeTrialStart\":-40,\"grid\":[{}],"
      "\"checkpoints\":[{{\"at\":100,\"timeToAdd\":5}}],\"speedTraps\":[{{\"at\":200}}],"
      "\"minimap\":{{\"size\":100,\"position\":[0,100,0]}}}}",
      nodes, grid);
  return trackdata::ParseTrack(text, "tracks/fixed.json", "fixed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    auto t = trackdata::ParseTrack(text, "fuzz.json", "fuzz");
    if (t) CheckTrack(*t.value);
    else if (t.error.rfind("fuzz.json: ", 0) != 0) std::abort();  // every message names the file
  } else {
    trackdata::LevelList list = trackdata::ParseLevels(text, "levels.json", &FixedLayout);
    for (const auto& l : list.levels)
      if (l.laps < 1 || l.aiCount < 0 || l.price < 0 || l.sceneName.empty()) std::abort();
    for (const auto& e : list.errors)
      if (e.rfind("levels.json: ", 0) != 0) std::abort();
  }
  return 0;
}
