/*
 * Reads track layouts and the level list from JSON text into checked records, or gives a message
 * with the file, the field and the problem. Text passes size and nesting limits, then the parser;
 * a reader then takes the fields one by one and keeps the first error. A layout is read in a fixed
 * order, because the road width, the route's length and the finish line set the limits for what
 * follows. In a level list a bad entry adds an error and the rest still load, each checked against
 * its layout. Layouts loaded by name are cached.
 */
#include "track/track_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/resources.h"

namespace trackdata {
namespace {

using nlohmann::json;

// Depth of [ and { outside strings; -1 when the text is not even bracket-balanced enough to tell
// (the parser reports that case itself).
int NestingDepth(std::string_view text) {
  // `deepest` keeps the highest depth reached, so {"a":[1,"["]} gives 2: the bracket inside the
  // string does not count.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (ch == '\\') escaped = true;
      else if (ch == '"') inString = false;
      continue;
    }
    if (ch == '"') inString = true;
    else if (ch == '[' || ch == '{') deepest = std::max(deepest, ++depth);
    else if (ch == ']' || ch == '}') --depth;
  }
  return deepest;
}

// A value as one line for an error message, cut to 57 bytes plus "..." when longer than 60. The
// replace handler keeps dump from throwing on bytes that are not UTF-8.
std::string Shown(const json& v) {
  std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

// Accepts ASCII letters, digits and _ only. No dot or slash gets through, so the path LoadTrack
// builds from such a name stays directly inside tracks/.
bool ValidName(std::string_view s, std::size_t maxLen, bool allowUpper) {
  if (s.empty() || s.size() > maxLen) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    (allowUpper && c >= 'A' && c <= 'Z');
    if (!ok) return false;
  }
  return true;
}

// Reads typed fields with a field path for messages; the first problem wins.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Returns false in every case, so a check can end with `return Fail(...)` and a chain of &&
  // stops there. Later calls leave the first message in place, which is why a caller may fail
  // again on the way out without hiding the cause.
  bool Fail(const std::string& path, const std::string& problem) {
    if (error_.empty()) error_ = path.empty() ? fmt::format("{}: {}", file_, problem)
                                              : fmt::format("{}: {}: {}", file_, path, problem);
    return false;
  }

  // Every key of `obj` must be one of `known`.
  bool OnlyKeys(const json& obj, const std::string& path, std::initializer_list<std::string_view> known) {
    // `obj` must already be known to be an object, because it.key() throws for other JSON types.
    // Callers run Object first, or pass a document that ParseGuarded has checked.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      if (std::find(known.begin(), known.end(), it.key()) == known.end())
        return Fail(Join(path, it.key()), "unknown field");
    }
    return true;
  }

  bool Object(const json& v, const std::string& path) {
    return v.is_object() || Fail(path, fmt::format("expected an object, got {}", Shown(v)));
  }

  // Returns null for an absent key and records an error only if it was required. A key whose value
  // is JSON null counts as present and then fails the caller's type check. The pointer leads into
  // `obj`, so it lasts no longer than the document.
  const json* Field(const json& obj, const std::string& path, const char* key, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (required) Fail(Join(path, key), "missing");
      return nullptr;
    }
    return &*it;
  }

  // An absent optional field is a success that leaves `out` alone, so the default already stored
  // there stays in force. Int and String do the same.
  bool Float(const json& obj, const std::string& path, const char* key, float& out, double lo, double hi,
             bool required = true) {
    const json* v = Field(obj, path, key, required);
    if (!v) return !required;
    return FloatValue(*v, Join(path, key), out, lo, hi);
  }

  bool FloatValue(const json& v, const std::string& path, float& out, double lo, double hi) {
    if (!v.is_number()) return Fail(path, fmt::format("expected a number, got {}", Shown(v)));
    const double d = v.get<double>();
    // NaN must be turned away here: both comparisons of the range test below are false for it, so
    // it would pass.
    if (!std::isfinite(d)) return Fail(path, fmt::format("not a finite number: {}", Shown(v)));
    // A range that depends on the route can be empty (a short route leaves no room before the line).
    if (lo > hi)
      return Fail(path, fmt::format("{} cannot fit: it must be at least {} and at most {}, and no value is", Shown(v),
                                    lo, hi));
    // Both limits are allowed values. The test runs on the double, before it is narrowed to float,
    // and `out` is written only after it has passed.
    if (d < lo || d > hi) return Fail(path, fmt::format("{} is outside {} .. {}", Shown(v), lo, hi));
    out = static_cast<float>(d);
    return true;
  }

  bool Int(const json& obj, const std::string& path, const char* key, int& out, long long lo, long long hi,
           bool required = true) {
    const json* v = Field(obj, path, key, required);
    if (!v) return !required;
    const std::string p = Join(path, key);
    // The test is on how the number is written: 3 is accepted, 3.0 is a floating value and is not.
    if (!v->is_number_integer()) return Fail(p, fmt::format("expected a whole number, got {}", Shown(*v)));
    // Values of 2^63 and above would turn negative in a signed cast and could slip under the upper
    // limit. Capping them at 2^62 first keeps them large, so they fail the range test. The limits
    // passed in must fit an int for the last cast to hold.
    long long n = v->is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                v->get<unsigned long long>(), 1ull << 62))
                                          : v->get<long long>();
    if (n < lo || n > hi) return Fail(p, fmt::format("{} is outside {} .. {}", Shown(*v), lo, hi));
    out = static_cast<int>(n);
    return true;
  }

  bool String(const json& obj, const std::string& path, const char* key, std::string& out, std::size_t maxLen,
              bool required = true) {
    const json* v = Field(obj, path, key, required);
    if (!v) return !required;
    const std::string p = Join(path, key);
    if (!v->is_string()) return Fail(p, fmt::format("expected a string, got {}", Shown(*v)));
    const auto& s = v->get_ref<const std::string&>();
    // An optional string may be left out but not given as "". The length limit counts bytes, not
    // characters.
    if (s.empty()) return Fail(p, "must not be empty");
    if (s.size() > maxLen) return Fail(p, fmt::format("longer than {} bytes", maxLen));
    out = s;
    return true;
  }

  bool Vec3(const json& v, const std::string& path, glm::vec3& out, double horizontal, double lowY, double highY) {
    if (!v.is_array() || v.size() != 3) return Fail(path, fmt::format("expected [x, y, z], got {}", Shown(v)));
    // Read into locals first, so `out` changes only when all three numbers are good. x and z share
    // one limit on both sides of zero; the height has its own two.
    float x, y, z;
    if (!FloatValue(v[0], path + "[0]", x, -horizontal, horizontal)) return false;
    if (!FloatValue(v[1], path + "[1]", y, lowY, highY)) return false;
    if (!FloatValue(v[2], path + "[2]", z, -horizontal, horizontal)) return false;
    out = {x, y, z};
    return true;
  }

  // An optional array of at most maxCount objects; `each` reads one.
  template <typename F>
  bool Array(const json& obj, const std::string& path, const char* key, std::size_t minCount, std::size_t maxCount,
             F&& each) {
    // A minimum above zero also makes the field required; with a minimum of zero an absent array
    // succeeds and `each` is not called. The counts are checked before the first element is read.
    // `each` must call Fail before it returns false, or the caller ends up with no message.
    const json* v = Field(obj, path, key, minCount > 0);
    if (!v) return minCount == 0;
    const std::string p = Join(path, key);
    if (!v->is_array()) return Fail(p, fmt::format("expected an array, got {}", Shown(*v)));
    if (v->size() < minCount) return Fail(p, fmt::format("needs at least {} entries, has {}", minCount, v->size()));
    if (v->size() > maxCount) return Fail(p, fmt::format("has {} entries, at most {} allowed", v->size(), maxCount));
    for (std::size_t k = 0; k < v->size(); ++k) {
      if (!each((*v)[k], fmt::format("{}[{}]", p, k))) return false;
    }
    return true;
  }

  static std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

 private:
  std::string file_;
  std::string error_;
};

// Parses with the size and depth guards. Returns null with the message in `reader` on failure.
std::optional<json> ParseGuarded(std::string_view text, Reader& reader) {
  // The size test comes first so that neither the depth scan nor the parser has to run over an
  // oversized text.
  if (text.size() > kMaxFileBytes) {
    reader.Fail("", fmt::format("file is {} bytes, larger than the {} allowed", text.size(), kMaxFileBytes));
    return std::nullopt;
  }
  if (int depth = NestingDepth(text); depth > kMaxDepth) {
    reader.Fail("", fmt::format("nested {} levels deep, more than the {} allowed", depth, kMaxDepth));
    return std::nullopt;
  }
  // With exceptions off, bad input comes back as a discarded value instead of a throw.
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    // Parse again with exceptions only to recover the position for the message.
    try {
      json again = json::parse(text.begin(), text.end());
      (void)again;
    } catch (const json::parse_error& e) {
      reader.Fail("", fmt::format("not valid JSON (byte {})", e.byte));
      return std::nullopt;
    } catch (const json::exception&) {
      // Numbers such as 1e999 land here: the library reports them as out of range, not as a parse
      // error, so there is no byte position to show.
      reader.Fail("", "not valid JSON (a number too large to hold)");
      return std::nullopt;
    }
    reader.Fail("", "not valid JSON");
    return std::nullopt;
  }
  if (!doc.is_object()) {
    reader.Fail("", fmt::format("the top level must be an object, got {}", Shown(doc)));
    return std::nullopt;
  }
  return doc;
}

// The modulo joins the last node back to the first, so four nodes on a 50 m square give 200 m.
// Slopes count, since the distances are taken in three dimensions.
float ChordLength(const std::vector<glm::vec3>& nodes) {
  float total = 0.0f;
  for (std::size_t k = 0; k < nodes.size(); ++k) total += glm::length(nodes[(k + 1) % nodes.size()] - nodes[k]);
  return total;
}

// The tightest turn a bike follows at racing pace, and the height that lets a road pass over
// another one.
constexpr float kMinTurnRadius = 8.0f;
constexpr float kBridgeClearance = 5.0f;

// Shortest distance between segments ab and cd on the ground plane (0 when they cross).
float SegmentDistance(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
  // The sign tells on which side of the line o-p the point q lies; zero means on the line.
  auto cross = [](glm::vec2 o, glm::vec2 p, glm::vec2 q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
  const float d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  // The segments cross when the ends of each lie on opposite sides of the other. The signs are
  // strict, so segments that only touch or lie along one line go on to the end-point distances
  // below, which come to 0 for them.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0f;
  auto toSegment = [](glm::vec2 p, glm::vec2 s0, glm::vec2 s1) {
    const glm::vec2 e = s1 - s0;
    const float l2 = glm::dot(e, e);
    // A segment of no length has l2 = 0; k = 0 then measures to its single point instead of
    // dividing by zero.
    const float k = l2 > 0.0f ? std::clamp(glm::dot(p - s0, e) / l2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (s0 + k * e));
  };
  // Two segments that do not cross are closest at an end of one of them, so four point-to-segment
  // distances are enough.
  return std::min({toSegment(a, c, d), toSegment(b, c, d), toSegment(c, a, b), toSegment(d, a, b)});
}

// A route riders can finish: no turn tighter than a bike follows, and no stretch of road lying on
// another one (a route that doubles back over itself). Names the node where it fails.
bool RouteIsRaceable(const TrackData& t, Reader& r) {
  const std::size_t n = t.nodes.size();
  // Drops the height and wraps the index, so k + 1 is valid at the last node. The previous node is
  // asked for as k + n - 1 because k - 1 would wrap around at k = 0.
  auto ground = [&](std::size_t k) { return glm::vec2(t.nodes[k % n].x, t.nodes[k % n].z); };
  for (std::size_t k = 0; k < n; ++k) {
    const glm::vec2 in = ground(k) - ground(k + n - 1), out = ground(k + 1) - ground(k);
    const float lin = glm::length(in), lout = glm::length(out);
    if (lin <= 0.0f || lout <= 0.0f) continue;  // a climb straight up: the chord check's business
    // The angle between the two headings, 0 for straight on. Rounding can push the cosine just
    // past 1, where acos gives NaN; hence the clamp.
    const float turn = std::acos(std::clamp(glm::dot(in, out) / (lin * lout), -1.0f, 1.0f));
    // For a straight run the tangent below is near zero and the radius would grow without bound.
    if (turn < 1e-4f) continue;
    // The widest arc that fits the corner within half of each chord beside it.
    const float radius = turn >= 3.14159f ? 0.0f : 0.5f * std::min(lin, lout) / std::tan(turn / 2.0f);
    // For example, chords of 20 m and 30 m meeting at 90 degrees give 0.5 * 20 / tan(45) = 10 m,
    // which passes; with a 12 m chord the radius is 6 m and the node is refused. A full reversal
    // counts as radius 0.
    if (radius < kMinTurnRadius)
      return r.Fail(fmt::format("nodes[{}]", k),
                    fmt::format("turns {:.0f} degrees with a radius of {:.1f} m; a bike needs at least {:.0f} m",
                                turn * 180.0f / 3.14159265f, radius, kMinTurnRadius));
  }
  // at[k] is the distance along the chords from node 0 to node k, and at[n] is the whole lap. The
  // extra entry lets the loops below read at[j + 1] for the last chord.
  std::vector<float> at(n + 1, 0.0f);
  for (std::size_t k = 0; k < n; ++k) at[k + 1] = at[k] + glm::length(t.nodes[(k + 1) % n] - t.nodes[k]);
  const float lap = at[n];
  // Stretches closer along the route than this are neighbours on the same bend, not an overlap.
  const float apart = 2.0f * t.roadWidth;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      // The road left between the two chords, taking the shorter way round. With ten chords of 50
      // m, chords 0 and 9 are 400 m apart one way but 500 - (500 - 0) = 0 m the other, so they
      // count as neighbours across node 0.
      const float between = std::min(at[j] - at[i + 1], lap - (at[j + 1] - at[i]));
      if (between < apart) continue;
      // A cheap way out that cannot hide an overlap: two chords of at most 100 m whose starts are
      // farther apart than this still have more than a road's width between them.
      if (glm::length(ground(i) - ground(j)) > 200.0f + t.roadWidth) continue;  // chords are at most 100 m
      const float hi = (t.nodes[i].y + t.nodes[(i + 1) % n].y) / 2.0f, hj = (t.nodes[j].y + t.nodes[(j + 1) % n].y) / 2.0f;
      // Compares the mid-heights of the two chords: at 10 m and 4 m one road passes over the
      // other, at 8 m and 4 m they are treated as lying on the same ground.
      if (std::abs(hi - hj) >= kBridgeClearance) continue;
      const float gap = SegmentDistance(ground(i), ground(i + 1), ground(j), ground(j + 1));
      // The gap is between centre lines, and each road reaches half its width towards the other,
      // so anything under one full width is an overlap.
      if (gap < t.roadWidth)
        return r.Fail(fmt::format("nodes[{}]", j),
                      fmt::format("the road from here lies on the road at nodes[{}] ({:.1f} m apart, the road is {:.0f} m "
                                  "wide): the route overlaps itself",
                                  i, gap, t.roadWidth));
    }
  }
  return true;
}

// Fills `t` as it goes, so after a failure `t` is half read and must be dropped, as ParseTrack
// does. Keep the order of the reads: moving one above a value its limits use would check it
// against a default.
bool ReadTrack(const json& doc, Reader& r, TrackData& t) {
  if (!r.OnlyKeys(doc, "", {"format", "title", "roadWidth", "shoulderWidth", "runoffWidth", "runoff",
                            "barrierHeight", "nodes", "finishLine", "timeTrialStart", "grid", "checkpoints",
                            "speedTraps", "nitroZones", "brakeZones", "cinematicCameras", "minimap", "scenery"}))
    return false;
  int format = 0;
  if (!r.Int(doc, "", "format", format, 1, 1)) return false;
  if (!r.String(doc, "", "title", t.title, 64)) return false;
  if (!r.Float(doc, "", "roadWidth", t.roadWidth, 8.0, 24.0)) return false;
  if (!r.Float(doc, "", "shoulderWidth", t.shoulderWidth, 0.0, 5.0, false)) return false;
  if (!r.Float(doc, "", "runoffWidth", t.runoffWidth, 0.0, 40.0, false)) return false;
  if (!r.Float(doc, "", "barrierHeight", t.barrierHeight, 0.3, 3.0, false)) return false;
  // Stays "grass" when the field is absent.
  std::string runoff = "grass";
  if (!r.String(doc, "", "runoff", runoff, 16, false)) return false;
  if (runoff == "grass") t.runoff = Runoff::Grass;
  else if (runoff == "sand") t.runoff = Runoff::Sand;
  else return r.Fail("runoff", fmt::format("\"{}\" is not one of \"grass\", \"sand\"", runoff));

  // The cap of 2000 nodes also bounds the pairwise overlap test, at just under 2 million pairs of
  // chords.
  if (!r.Array(doc, "", "nodes", 4, 2000, [&](const json& v, const std::string& p) {
        glm::vec3 n;
        if (!r.Vec3(v, p, n, 5000.0, -200.0, 500.0)) return false;
        t.nodes.push_back(n);
        return true;
      }))
    return false;
  // Includes the closing chord from the last node to node 0. A route that repeats its first node
  // at the end therefore fails, with 0.00 m reported at nodes[0].
  for (std::size_t k = 0; k < t.nodes.size(); ++k) {
    const std::size_t next = (k + 1) % t.nodes.size();
    const float chord = glm::length(t.nodes[next] - t.nodes[k]);
    if (chord < 1.0f || chord > 100.0f)
      return r.Fail(fmt::format("nodes[{}]", next),
                    fmt::format("{:.2f} m from nodes[{}]; consecutive nodes must be 1 to 100 m apart", chord, k));
  }
  // Has to follow the chord check, whose 100 m limit its distance shortcut depends on, and the
  // reading of roadWidth.
  if (!RouteIsRaceable(t, r)) return false;
  const float length = ChordLength(t.nodes);
  const double L = length;

  if (!r.Float(doc, "", "finishLine", t.finishLine, 0.0, 50.0, false)) return false;
  // Places along the route are metres from node 0, negative before it. With a 1000 m lap and the
  // finish line at 10, the start may lie from -500 to -10.
  if (!r.Float(doc, "", "timeTrialStart", t.timeTrialStart, -L / 2, t.finishLine - 20.0)) return false;

  const double halfRoad = t.roadWidth / 2.0;
  // Keeps the centre of a slot 1 m inside the road's edge: a 12 m road allows offsets from -5 to
  // 5.
  const double lateralLimit = halfRoad - 1.0;
  if (!r.Array(doc, "", "grid", kMinGridSlots, 24, [&](const json& v, const std::string& p) {
        Placement s;
        if (!r.Object(v, p) || !r.OnlyKeys(v, p, {"at", "offset"})) return false;
        if (!r.Float(v, p, "at", s.at, -300.0, t.finishLine - 2.0)) return false;
        // The range above ends 2 m before the lap line, which can lie up to 50 m past node 0, so
        // it would let a slot stand beyond node 0. This second test keeps the whole grid behind
        // that node.
        if (s.at > -kGridClearanceBehindNodeZero)
          return r.Fail(p + ".at", fmt::format("{} is less than {} m behind node 0: a racer starting there would "
                                               "not have its first lap counted", s.at, kGridClearanceBehindNodeZero));
        if (!r.Float(v, p, "offset", s.offset, -lateralLimit, lateralLimit)) return false;
        // Equal distances are allowed, so slots can stand side by side in a row.
        if (!t.grid.empty() && s.at > t.grid.back().at)
          return r.Fail(p + ".at", fmt::format("{} is ahead of the slot before it ({}): slot 1 is at the front",
                                               s.at, t.grid.back().at));
        // Slots clash only when they are close in both directions. Two in one row at offsets -1
        // and 1 are exactly 2 m apart and pass; at -0.5 and 1 they fail.
        for (const Placement& o : t.grid)
          if (std::abs(o.at - s.at) < 3.0f && std::abs(o.offset - s.offset) < 2.0f)
            return r.Fail(p, "overlaps an earlier grid slot");
        t.grid.push_back(s);
        return true;
      }))
    return false;

  // Route-ordered placements sit strictly between the lap line and the end of the lap.
  auto ordered = [&](const json& v, const std::string& p, float& at, float& previous) {
    // `previous` moves on only after a good entry. It starts far below any place on the route, so
    // the first entry needs only to be in range; an equal distance is refused.
    if (!r.Float(v, p, "at", at, t.finishLine + 1.0, L - 1.0)) return false;
    if (at <= previous) return r.Fail(p + ".at", fmt::format("{} is not after the one before it ({})", at, previous));
    previous = at;
    return true;
  };
  float lastCheckpoint = -1e9f;
  if (!r.Array(doc, "", "checkpoints", 0, 64, [&](const json& v, const std::string& p) {
        TimeCheckpoint c;
        if (!r.Object(v, p) || !r.OnlyKeys(v, p, {"at", "timeToAdd"})) return false;
        if (!ordered(v, p, c.at, lastCheckpoint)) return false;
        if (!r.Float(v, p, "timeToAdd", c.timeToAdd, 0.5, 120.0)) return false;
        t.checkpoints.push_back(c);
        return true;
      }))
    return false;
  // Kept apart from lastCheckpoint: each list is in order by itself, and traps may lie between
  // checkpoints.
  float lastTrap = -1e9f;
  if (!r.Array(doc, "", "speedTraps", 0, 32, [&](const json& v, const std::string& p) {
        float at = 0;
        if (!r.Object(v, p) || !r.OnlyKeys(v, p, {"at"})) return false;
        if (!ordered(v, p, at, lastTrap)) return false;
        t.speedTraps.push_back(at);
        return true;
      }))
    return false;
  if (!r.Array(doc, "", "nitroZones", 0, 64, [&](const json& v, const std::string& p) {
        Zone z;
        if (!r.Object(v, p) || !r.OnlyKeys(v, p, {"at", "length"})) return false;
        // Only the start of a zone is held within the lap; its length may carry it past the end.
        if (!r.Float(v, p, "at", z.at, 0.0, L) || !r.Float(v, p, "length", z.length, 5.0, 400.0)) return false;
        t.nitroZones.push_back(z);
        return true;
      }))
    return false;
  if (!r.Array(doc, "", "brakeZones", 0, 64, [&](const json& v, const std::string& p) {
        BrakeZone z;
        if (!r.Object(v, p) || !r.OnlyKeys(v, p, {"at", "length", "targetSpeed"})) return false;
        if (!r.Float(v, p, "at", z.at, 0.0, L) || !r.Float(v, p, "length", z.length, 5.0, 200.0) ||
            !r.Float(v, p, "targetSpeed", z.targetSpeed, 20.0, 400.0))
          return false;
        t.brakeZones.push_back(z);
        return true;
      }))
    return false;
  if (!r.Array(doc, "", "cinematicCameras", 0, 64, [&](const json& v, const std::string& p) {
        CameraSpot c;
        if (!r.Object(v, p) || !r.OnlyKeys(v, p, {"at", "offset", "height"})) return false;
        if (!r.Float(v, p, "at", c.at, -L, L) || !r.Float(v, p, "offset", c.offset, -200.0, 200.0) ||
            !r.Float(v, p, "height", c.height, 0.5, 100.0))
          return false;
        t.cinematicCameras.push_back(c);
        return true;
      }))
    return false;
  if (const json* m = r.Field(doc, "", "minimap", true)) {
    if (!r.Object(*m, "minimap") || !r.OnlyKeys(*m, "minimap", {"size", "position"})) return false;
    if (!r.Int(*m, "minimap", "size", t.minimapSize, 50, 5000)) return false;
    const json* pos = r.Field(*m, "minimap", "position", true);
    if (!pos || !r.Vec3(*pos, "minimap.position", t.minimapPosition, 10000.0, -1000.0, 5000.0)) return false;
  } else {
    // No message is set here because Field has already recorded the missing minimap.
    return false;
  }
  // Half the road, the shoulder and 1 m more: with a 12 m road and a 2 m shoulder, scenery must
  // stand at least 9 m from the centre line on either side.
  const double clear = halfRoad + t.shoulderWidth + 1.0;
  if (!r.Array(doc, "", "scenery", 0, 4000, [&](const json& v, const std::string& p) {
        Scenery s;
        if (!r.Object(v, p) || !r.OnlyKeys(v, p, {"kind", "at", "offset", "scale"})) return false;
        if (!r.String(v, p, "kind", s.kind, 16)) return false;
        static const std::set<std::string> kinds = {"tree", "rock", "stand", "light", "sign"};
        if (!kinds.count(s.kind))
          return r.Fail(p + ".kind", fmt::format("\"{}\" is not one of tree, rock, stand, light, sign", s.kind));
        if (!r.Float(v, p, "at", s.at, -L, L) || !r.Float(v, p, "offset", s.offset, -400.0, 400.0) ||
            !r.Float(v, p, "scale", s.scale, 0.2, 5.0, false))
          return false;
        if (std::abs(s.offset) < clear)
          return r.Fail(p + ".offset", fmt::format("{} puts it on the road; it must be at least {} m off the centre",
                                                   s.offset, clear));
        t.scenery.push_back(s);
        return true;
      }))
    return false;
  return true;
}

int IndexOf(std::string_view name, const std::string_view* names, int count) {
  for (int k = 0; k < count; ++k)
    if (names[k] == name) return k;
  return -1;
}

// Built at the first call and kept until the process ends, keyed by layout name. A layout file
// changed on disk after it was loaded is not read again. There is no lock here, so calls from
// several threads need one outside.
std::map<std::string, TrackData>& TrackCache() {
  static std::map<std::string, TrackData> cache;
  return cache;
}

}  // namespace

// Gives the same chord sum that ReadTrack takes its limits from, and 0 for fewer than two nodes.
float TrackData::RouteLength() const { return nodes.size() < 2 ? 0.0f : ChordLength(nodes); }

// Sets either the value or the error. `file` serves the messages and the record; `name` is stored
// as given, unchecked, since LoadTrack validates its names before it gets here.
Loaded<TrackData> ParseTrack(std::string_view text, const std::string& file, const std::string& name) {
  Reader r(file);
  Loaded<TrackData> out;
  auto doc = ParseGuarded(text, r);
  TrackData t;
  t.file = file;
  t.name = name;
  if (doc && ReadTrack(*doc, r, t)) {
    out.value = std::move(t);
  } else {
    out.error = r.error();
  }
  return out;
}

Loaded<TrackData> LoadTrack(const std::string& layoutName) {
  Loaded<TrackData> out;
  const std::string file = "tracks/" + layoutName + ".json";
  // Comes before the cache and the disk, so a refused name is never used as part of a path.
  if (!ValidName(layoutName, 32, false)) {
    out.error = fmt::format("track \"{}\": a layout name is 1 to 32 of a-z, 0-9, _", layoutName);
    return out;
  }
  if (auto it = TrackCache().find(layoutName); it != TrackCache().end()) {
    out.value = it->second;
    return out;
  }
  auto text = platform::Resources::ReadDataFile(file);
  if (!text) {
    out.error = fmt::format("{}: file not found in {}", file, platform::Resources::DataDir());
    return out;
  }
  out = ParseTrack(*text, file, layoutName);
  // Failures are not cached, so a missing or faulty file is tried again at the next call.
  if (out) TrackCache()[layoutName] = *out.value;
  return out;
}

LevelList ParseLevels(std::string_view text, const std::string& file, TrackSource loadTrack) {
  LevelList list;
  Reader top(file);
  auto doc = ParseGuarded(text, top);
  // When parsing fails the reader already holds the message; the && and || chain then skips the
  // key check.
  if (!doc || !top.OnlyKeys(*doc, "", {"levels"})) {
    list.errors.push_back(top.error());
    return list;
  }
  const json* levels = top.Field(*doc, "", "levels", true);
  if (!levels || !levels->is_array() || levels->empty() || levels->size() > 100) {
    // An absent "levels" has been reported by Field, so only a wrong type or count needs a message
    // here.
    if (levels) top.Fail("levels", fmt::format("expected an array of 1 to 100 levels, got {}", Shown(*levels)));
    list.errors.push_back(top.error());
    return list;
  }
  if (!loadTrack) loadTrack = &LoadTrack;
  // Holds the scene names of accepted levels only; a name used by a rejected level stays free for
  // a later one.
  std::set<std::string> scenes;
  for (std::size_t k = 0; k < levels->size(); ++k) {
    const json& v = (*levels)[k];
    const std::string p = fmt::format("levels[{}]", k);
    // A new reader for each level, because a reader keeps its first error and would repeat it for
    // the levels that follow.
    Reader r(file);
    LevelRecord l;
    // The chain stops at the first bad field, so a level adds one error however many faults it
    // has. Every later block is guarded by `ok` for the same reason.
    bool ok = r.Object(v, p) &&
              r.OnlyKeys(v, p, {"name", "sceneName", "raceType", "aiDifficulty", "laps", "aiCount", "price",
                                "image", "track", "helpPage", "vehicle", "medalTimes", "driftMarks"}) &&
              r.String(v, p, "name", l.name, 64) && r.String(v, p, "sceneName", l.sceneName, 32) &&
              r.String(v, p, "raceType", l.raceType, 16) && r.String(v, p, "aiDifficulty", l.aiDifficulty, 16) &&
              r.Int(v, p, "laps", l.laps, 1, 99) && r.Int(v, p, "aiCount", l.aiCount, 0, kMinGridSlots - 1) &&
              r.Int(v, p, "price", l.price, 0, 10'000'000) && r.String(v, p, "image", l.image, 64) &&
              r.String(v, p, "track", l.track, 32);
    if (ok && !ValidName(l.sceneName, 32, true))
      ok = r.Fail(p + ".sceneName", fmt::format("\"{}\" may use only letters, digits and _", l.sceneName));
    // Start and Menu are reserved. The comparison is case-sensitive, so "menu" is a different
    // name.
    if (ok && (l.sceneName == "Start" || l.sceneName == "Menu" || scenes.count(l.sceneName)))
      ok = r.Fail(p + ".sceneName", fmt::format("\"{}\" is already taken", l.sceneName));
    if (ok) {
      // The stored value is the position in kRaceTypeNames, so reordering that table changes it.
      // The count passed here, like the 8 for the difficulties below, must follow the length of
      // its table.
      l.raceTypeValue = IndexOf(l.raceType, kRaceTypeNames, 7);
      if (l.raceTypeValue < 0)
        ok = r.Fail(p + ".raceType", fmt::format("\"{}\" is not a race type (Circuit, LapKnockout, TimeTrial, "
                                                 "SpeedTrap, Checkpoints, Elimination, Drift)",
                                                 l.raceType));
    }
    if (ok) {
      l.aiDifficultyValue = IndexOf(l.aiDifficulty, kAiDifficultyNames, 8);
      if (l.aiDifficultyValue < 0)
        ok = r.Fail(p + ".aiDifficulty", fmt::format("\"{}\" is not a difficulty", l.aiDifficulty));
    }
    if (ok) {
      if (const json* h = r.Field(v, p, "helpPage", false)) {
        HelpPage page;
        const std::string hp = p + ".helpPage";
        ok = r.Object(*h, hp) && r.OnlyKeys(*h, hp, {"title", "text"}) && r.String(*h, hp, "title", page.title, 128) &&
             r.String(*h, hp, "text", page.text, 2000);
        // Stored only when both texts are good; a level without a help page leaves the field
        // unset.
        if (ok) l.helpPage = page;
      }
    }
    if (ok) {
      std::string vehicle = "bike";
      ok = r.String(v, p, "vehicle", vehicle, 16, false);
      // Only "driftCar" writes the field; "bike", given or assumed, leaves the record's default in
      // place.
      if (ok && vehicle == "driftCar") l.vehicle = LevelRecord::Vehicle::DriftCar;
      else if (ok && vehicle != "bike")
        ok = r.Fail(p + ".vehicle", fmt::format("\"{}\" is not one of \"bike\", \"driftCar\"", vehicle));
    }
    // Three marks for places 1, 2, 3; `rising`: each must be above the one before (lap times),
    // else below it (points).
    auto marks = [&](const char* key, double lo, double hi, bool rising, std::optional<std::array<float, 3>>& out) {
      const json* m = r.Field(v, p, key, false);
      if (!m) return true;
      const std::string mp = Reader::Join(p, key);
      if (!m->is_array() || m->size() != 3)
        return r.Fail(mp, fmt::format("expected [gold, silver, bronze], got {}", Shown(*m)));
      // Filled completely before `out` is set, so a bad third mark leaves no partial result. The k
      // of the loop below is the mark's index and hides the level's k.
      std::array<float, 3> a{};
      for (std::size_t k = 0; k < 3; ++k) {
        if (!r.FloatValue((*m)[k], fmt::format("{}[{}]", mp, k), a[k], lo, hi)) return false;
        // Equal neighbours fail both ways. Rising marks of 60, 65, 70 pass and 60, 60, 70 fail at
        // [1]; falling marks of 3000, 2000, 1000 pass.
        if (k > 0 && (rising ? a[k] <= a[k - 1] : a[k] >= a[k - 1]))
          return r.Fail(fmt::format("{}[{}]", mp, k), fmt::format("{} must be {} than {}", a[k],
                                                                 rising ? "longer" : "fewer", a[k - 1]));
      }
      out = a;
      return true;
    };
    if (ok) ok = marks("medalTimes", 1.0, 3600.0, true, l.medalTimes);
    if (ok) ok = marks("driftMarks", 1.0, 1e9, false, l.driftMarks);
    if (ok) {
      // The layout comes last, so a level with a simpler fault does not cause a load. Its own
      // message is carried inside the level's.
      Loaded<TrackData> track = loadTrack(l.track);
      if (!track) {
        ok = r.Fail(p + ".track", fmt::format("\"{}\" cannot be loaded: {}", l.track, track.error));
      } else {
        // A time trial skips the grid test. For layouts read by ReadTrack the limits on aiCount
        // and on the grid already agree, so the test matters for a loadTrack that supplies shorter
        // grids. The race types that live on checkpoints or speed traps need at least one on the
        // layout.
        const bool timeTrial = l.raceType == "TimeTrial";
        if (!timeTrial && l.aiCount + 1 > static_cast<int>(track.value->grid.size()))
          ok = r.Fail(p + ".aiCount", fmt::format("{} opponents and the player do not fit the {} grid slots of \"{}\"",
                                                  l.aiCount, track.value->grid.size(), l.track));
        else if (l.raceType == "Checkpoints" && track.value->checkpoints.empty())
          ok = r.Fail(p + ".raceType", fmt::format("\"{}\" has no time checkpoints", l.track));
        else if (l.raceType == "SpeedTrap" && track.value->speedTraps.empty())
          ok = r.Fail(p + ".raceType", fmt::format("\"{}\" has no speed traps", l.track));
      }
    }
    if (ok) {
      scenes.insert(l.sceneName);
      // Accepted levels keep their order from the file but close up over rejected ones.
      list.levels.push_back(std::move(l));
    } else {
      list.errors.push_back(r.error());
    }
  }
  return list;
}

LevelList LoadLevels() {
  auto text = platform::Resources::ReadDataFile("levels.json");
  if (!text) {
    LevelList list;
    list.errors.push_back(fmt::format("levels.json: file not found in {}", platform::Resources::DataDir()));
    return list;
  }
  return ParseLevels(*text, "levels.json");
}

// Returns the level with its place counted from 1 in the accepted list, which differs from its
// place in the file if an earlier level was rejected. The pointer leads into `list`, so it is good
// only while the list lives and its vector is not changed. An unknown name gives a default
// LevelRef.
LevelRef FindLevel(const LevelList& list, std::string_view sceneName) {
  for (std::size_t k = 0; k < list.levels.size(); ++k)
    if (list.levels[k].sceneName == sceneName) return {&list.levels[k], static_cast<int>(k) + 1};
  return {};
}

// Returns an empty string for a good file, otherwise the first problem. The path is used as given,
// not looked up in the data folder.
std::string CheckFile(const std::string& path) {
  std::error_code ec;
  // Asked first because on some systems a directory opens as a stream and fails only when read.
  // The error code keeps the test from throwing; a missing path falls through to "cannot be read".
  if (std::filesystem::is_directory(path, ec)) return fmt::format("{}: is a directory, not a level or track file", path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return fmt::format("{}: cannot be read", path);
  std::string text;
  // Reads at most one byte beyond the limit, which is enough to tell that a file is too large
  // without loading it whole.
  text.resize(kMaxFileBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes)
    return fmt::format("{}: file is larger than the {} bytes allowed", path, kMaxFileBytes);
  // A level list has a top-level "levels"; look without trusting the file.
  bool isLevelList = false;
  // Text that is too deep or not valid JSON leaves the flag false and goes on as a track, where
  // ParseTrack repeats the guards and words the error.
  if (NestingDepth(text) <= kMaxDepth) {
    json probe = json::parse(text, nullptr, false);
    isLevelList = probe.is_object() && probe.contains("levels");
  }
  if (isLevelList) {
    LevelList list = ParseLevels(text, path);
    return list.errors.empty() ? "" : list.errors.front();
  }
  // The file name without folder or last extension becomes the layout's name: "a/b/oval.json"
  // gives "oval".
  std::string stem = path;
  if (auto slash = stem.find_last_of('/'); slash != std::string::npos) stem = stem.substr(slash + 1);
  if (auto dot = stem.rfind('.'); dot != std::string::npos) stem = stem.substr(0, dot);
  Loaded<TrackData> t = ParseTrack(text, path, stem);
  return t ? "" : t.error;
}

}  // namespace trackdata
