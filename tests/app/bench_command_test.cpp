// `slipstream bench` as a user calls it: every kind explains itself with --help (exit 0), and a bad
// value or a level that is not there is a usage error (exit 2), named for the option it is.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "platform/gl/egl_context.h"

namespace app {
namespace {

struct Outcome {
  int code;
  std::string out, err;
};

Outcome Bench(const Args& args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  GlobalOptions g;
  const int code = RunBenchCommand(args, g);
  return {code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

TEST(BenchCommand, EveryKindHasHelpAndBadValuesAreUsageErrors) {
  for (const char* kind : {"all", "physics", "race", "ai", "render", "career"}) {
    const Outcome o = Bench({kind, "--help"});
    EXPECT_EQ(o.code, 0) << kind << o.err;
    EXPECT_NE(o.out.find(std::string("bench ") + kind), std::string::npos) << kind << o.out;
  }
  struct Bad {
    Args args;
    const char* says;
  };
  const Bad bad[] = {
      {{"race", "--level", "99"}, "--level"},
      {{"race", "--level", "abc"}, "--level"},
      {{"race", "--difficulty", "Impossible"}, "--difficulty"},
      {{"render", "--seconds", "abc"}, "--seconds"},
      {{"career", "--skill", "Impossible"}, "--skill"},
      {{"career", "--tries", "0"}, "--tries"},
      {{"career", "--wings"}, "unknown option"},
  };
  for (const Bad& b : bad) {
    const Outcome o = Bench(b.args);
    EXPECT_EQ(o.code, 2) << b.args[0] << " " << b.args[1];
    EXPECT_NE(o.err.find(b.says), std::string::npos) << o.err;
  }
}

// Without --level the render bench draws level 1 and level 20, a report each: with --json an
// array of them in that order, each with the figures the targets are read from.
TEST(BenchCommand, RenderReportsLevelsOneAndTwentyByDefault) {
  std::string why;
  if (!platform::gl::EglContext::Create(&why)) GTEST_SKIP() << "no off-screen OpenGL here: " << why;
  const Outcome o = Bench({"render", "--seconds", "0", "--warmup", "0.3", "--quality", "0", "--size", "320x180", "--json"});
  ASSERT_EQ(o.code, 0) << o.err;
  const auto reports = nlohmann::json::parse(o.out);
  ASSERT_TRUE(reports.is_array()) << o.out;
  ASSERT_EQ(reports.size(), 2u);
  const int levels[] = {1, 20};
  for (size_t i = 0; i < 2; ++i) {
    const auto& r = reports[i];
    EXPECT_EQ(r.at("level"), levels[i]);
    EXPECT_EQ(r.at("quality"), 0);
    EXPECT_EQ(r.at("frames"), 1);
    EXPECT_GT(r.at("triangles").get<long long>(), 0);
    EXPECT_GT(r.at("cpuMsAllThreads").get<double>(), 0.0);
    for (const char* key : {"fps", "frameMs99", "cpuMsPerFrame", "drawCalls", "shadowTriangles", "peakRssMb"})
      EXPECT_TRUE(r.contains(key)) << key;
  }
}

}  // namespace
}  // namespace app
