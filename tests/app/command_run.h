#pragma once
// What the command tests share: a command run with its output captured, in a fresh temporary
// folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/commands.h"

namespace app::testing_support {

struct Outcome {
  int code;
  std::string out, err;
};

inline Outcome RunCaptured(int (*command)(const Args&, const GlobalOptions&), const Args& args,
                           const GlobalOptions& global) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = command(args, global);
  return {code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

// A fresh folder under the system's temporary folder, removed with the fixture.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "slip-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

}  // namespace app::testing_support
