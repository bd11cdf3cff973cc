// Lists given to `bench ai` are taken as written: an empty list or an empty item is a usage error,
// never "every level".
#include <gtest/gtest.h>

#include "app/commands.h"

namespace app {
namespace {

TEST(BenchAiOptions, EmptyListsAndItemsAreUsageErrors) {
  const std::vector<Args> bad = {
      {"--levels", ""}, {"--levels", ","}, {"--levels", "1,,2"}, {"--difficulties", ""}, {"--difficulties", "Easy,"},
      {"--difficulties", ",Easy"},
  };
  for (const Args& args : bad) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunBenchAi(args, GlobalOptions{});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2) << args[0] << " '" << args[1] << "'";
    EXPECT_EQ(out, "") << args[0] << " '" << args[1] << "'";
    EXPECT_NE(err.find("slipstream bench ai: "), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace app
