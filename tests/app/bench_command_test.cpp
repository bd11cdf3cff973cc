// `slipstream bench` as a user calls it: every kind explains itself with --help (exit 0), and a bad
// value or a level that is not there is a usage error (exit 2), named for the option it is.
#include <gtest/gtest.h>

#include <string>

#include "app/commands.h"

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

}  // namespace
}  // namespace app
