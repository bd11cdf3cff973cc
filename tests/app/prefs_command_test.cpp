/*
 * Runs the prefs command in-process on temporary folders and checks its exit code, its exact
 * output and what it leaves on disk. A test makes a TempDir and passes it, or a path below it, to
 * Prefs, which captures both streams and returns them with the code as an Outcome. Exit code 0
 * means success, 1 a missing key or an unusable save, and 2 a usage error. State passes between
 * calls only through the save folder, so the order of calls on one folder matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/prefs_command.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string, and the same string then holds the folder's name.
    std::string tmpl = (fs::temp_directory_path() / "slip-prefs-cmd-XXXXXX").string();
    // ADD_FAILURE rather than an ASSERT macro, because the fatal macros return a value-less
    // result, which a constructor does not allow.
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Both captures start before the command and end before the return, so messages from later checks
// reach the real streams. GoogleTest allows one capture per stream at a time, so calls cannot be
// nested.
Outcome Prefs(const std::vector<std::string>& args, const std::string& dir) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = RunPrefsCommand(args, dir);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  return {code, std::move(out), std::move(err)};
}

// The brackets keep empty and padded arguments visible in failure messages: set, k, int, " 12"
// becomes "prefs [set] [k] [int] [ 12]".
std::string Joined(const std::vector<std::string>& args) {
  std::string s = "prefs";
  for (const auto& a : args) s += " [" + a + "]";
  return s;
}

// A failure is exactly one stderr line with our prefix.
void ExpectOneErrorLine(const Outcome& o, const std::string& what) {
  // rfind from position 0 can match only at the very start, so text that merely contains the
  // prefix further on fails.
  EXPECT_EQ(o.err.rfind("slipstream: ", 0), 0u) << what << ": " << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what << ": " << o.err;
}

struct Step {
  std::vector<std::string> args;
  int code;
  std::string out;  // exact stdout
};

// One save, edited by a sequence of invocations; each checks its exit code and output.
TEST(PrefsCommandTest, InvocationsOnOneSave) {
  TempDir dir;
  const std::string data = dir.Path() + "/slipstream";  // created by the first write
  // The steps share one save and depend on their order: Currency is first 250, then the string 12,
  // then deleted, so the next get and delete exit 1. An empty value prints a bare newline with
  // code 0, which tells it from a missing key. The list comes out sorted by key, not in the order
  // of writing, and shows a tab as \t and a backslash doubled so each entry keeps to one line.
  const std::vector<Step> steps = {
      {{"list"}, 0, ""},
      {{"set", "Currency", "int", "250"}, 0, ""},
      {{"get", "Currency"}, 0, "250\n"},
      {{"set", "Neg", "int", "-2147483648"}, 0, ""},
      {{"get", "Neg"}, 0, "-2147483648\n"},
      {{"set", "MasterVolume", "float", "0.1"}, 0, ""},
      {{"get", "MasterVolume"}, 0, "0.1\n"},
      {{"set", "Tiny", "float", "1e-45"}, 0, ""},
      {{"get", "Tiny"}, 0, "1e-45\n"},
      {{"set", "PlayerName", "string", "你 好"}, 0, ""},
      {{"get", "PlayerName"}, 0, "你 好\n"},
      {{"set", "Tabbed", "string", "a\tb\\"}, 0, ""},
      {{"set", "Empty", "string", ""}, 0, ""},
      {{"get", "Empty"}, 0, "\n"},
      {{"set", "Currency", "string", "12"}, 0, ""},  // a new type replaces the old value
      {{"get", "Currency"}, 0, "12\n"},
      {{"list"}, 0,
       "Currency\tstring\t12\nEmpty\tstring\t\nMasterVolume\tfloat\t0.1\nNeg\tint\t-2147483648\n"
       "PlayerName\tstring\t你 好\nTabbed\tstring\ta\\tb\\\\\nTiny\tfloat\t1e-45\n"},
      {{"delete", "Currency"}, 0, ""},
      {{"get", "Currency"}, 1, ""},
      {{"delete", "Currency"}, 1, ""},
      {{"get", "Nope"}, 1, ""},
      {{"clear"}, 0, ""},
      {{"list"}, 0, ""},
      {{"list", "--json"}, 0, "{}\n"},
  };
  for (const auto& step : steps) {
    const Outcome o = Prefs(step.args, data);
    EXPECT_EQ(o.code, step.code) << Joined(step.args) << ": " << o.err;
    EXPECT_EQ(o.out, step.out) << Joined(step.args);
    if (step.code == 0) {
      EXPECT_EQ(o.err, "") << Joined(step.args);
    } else {
      ExpectOneErrorLine(o, Joined(step.args));
    }
  }
}

TEST(PrefsCommandTest, UsageErrorsExitTwoAndTouchNothing) {
  TempDir dir;
  const std::string data = dir.Path() + "/never-created";
  // Numbers must fit their type and use up the whole argument. 2147483648 is one above the largest
  // 32-bit int, and 1e39 is beyond the float maximum of about 3.4e38. A leading space or plus sign
  // is refused too, although strtol would take both.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"list", "--xml"},
      {"list", "--json", "extra"},
      {"get"},
      {"get", "a", "b"},
      {"delete"},
      {"clear", "now"},
      {"set", "k", "int"},
      {"set", "k", "int", "1", "2"},
      {"set", "k", "bool", "1"},
      {"set", "k", "int", "12x"},
      {"set", "k", "int", " 12"},
      {"set", "k", "int", "+12"},
      {"set", "k", "int", ""},
      {"set", "k", "int", "2147483648"},
      {"set", "k", "int", "1.0"},
      {"set", "k", "float", "nan"},
      {"set", "k", "float", "inf"},
      {"set", "k", "float", "1e39"},
      {"set", "k", "float", "0.5f"},
      {"set", "k", "float", ""},
  };
  for (const auto& args : bad) {
    const Outcome o = Prefs(args, data);
    EXPECT_EQ(o.code, 2) << Joined(args);
    EXPECT_EQ(o.out, "") << Joined(args);
    ExpectOneErrorLine(o, Joined(args));
  }
  // The one path is shared by all the refused commands, so a single check at the end covers them
  // all.
  EXPECT_FALSE(fs::exists(data));
}

TEST(PrefsCommandTest, ListJsonGivesTypeAndValuePerKey) {
  TempDir dir;
  ASSERT_EQ(Prefs({"set", "UnlockedLevels", "int", "4"}, dir.Path()).code, 0);
  ASSERT_EQ(Prefs({"set", "MasterVolume", "float", "0.7"}, dir.Path()).code, 0);
  ASSERT_EQ(Prefs({"set", "你", "string", "\"quoted\"\n"}, dir.Path()).code, 0);
  const Outcome o = Prefs({"list", "--json"}, dir.Path());
  ASSERT_EQ(o.code, 0) << o.err;
  const auto json = nlohmann::json::parse(o.out);
  const auto expected = nlohmann::json::parse(R"({
    "MasterVolume": {"type": "float", "value": 0.7},
    "UnlockedLevels": {"type": "int", "value": 4},
    "你": {"type": "string", "value": "\"quoted\"\n"}
  })");
  // Comparing parsed values ignores layout and key order. It still needs 0.7 to be written in its
  // short form: the float widened to double would be about 0.69999999 and would not equal 0.7.
  EXPECT_EQ(json, expected) << o.out;
  EXPECT_NE(o.out.find("\n  \"MasterVolume\": {"), std::string::npos) << o.out;  // indented by two
  EXPECT_EQ(json["MasterVolume"]["value"].get<float>(), 0.7f);
}

TEST(PrefsCommandTest, UnusableSaveDirectoryFailsWithTheReason) {
  TempDir dir;
  // A regular file stands where a parent folder is needed, so the path fails even for root, whom
  // permission bits would not stop.
  std::ofstream(dir.Path() + "/file") << "x";
  const std::string data = dir.Path() + "/file/slipstream";
  // Reading fails here as well: get and list exit 1 with a reason, whereas list on a save that
  // merely does not exist exits 0.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "k", "int", "1"}, {"delete", "k"}, {"clear"}, {"get", "k"}, {"list"}}) {
    const Outcome o = Prefs(args, data);
    EXPECT_EQ(o.code, 1) << Joined(args);
    ExpectOneErrorLine(o, Joined(args));
    EXPECT_NE(o.err.find(data), std::string::npos) << o.err;
  }
}

// Commands that only read or remove make no folder and no file for a save that is not there.
TEST(PrefsCommandTest, ASaveThatIsNotThereIsNotCreated) {
  TempDir dir;
  const std::string data = dir.Path() + "/a/b/slipstream";
  const std::vector<Step> steps = {
      {{"list"}, 0, ""}, {{"list", "--json"}, 0, "{}\n"}, {{"get", "k"}, 1, ""}, {{"delete", "k"}, 1, ""}, {{"clear"}, 0, ""}};
  for (const auto& step : steps) {
    const Outcome o = Prefs(step.args, data);
    EXPECT_EQ(o.code, step.code) << Joined(step.args) << ": " << o.err;
    EXPECT_EQ(o.out, step.out) << Joined(step.args);
  }
  // Checks the topmost missing folder, so creating just one of the parents would also be caught.
  EXPECT_FALSE(fs::exists(dir.Path() + "/a"));
}

TEST(PrefsCommandTest, DamagedSaveIsReportedAndReplaced) {
  TempDir dir;
  // 2000 bytes of filler take the place of the database. The set still succeeds with code 0, but
  // its one stderr line names the prefs.sqlite.damaged- file.
  std::ofstream(dir.Path() + "/prefs.sqlite", std::ios::binary) << std::string(2000, '\x5a');
  const Outcome o = Prefs({"set", "k", "int", "1"}, dir.Path());
  EXPECT_EQ(o.code, 0);
  ExpectOneErrorLine(o, "set on a damaged save");
  EXPECT_NE(o.err.find(dir.Path() + "/prefs.sqlite.damaged-"), std::string::npos) << o.err;
  // A separate call reads the value back, which shows that the replacement save was really written
  // to disk.
  EXPECT_EQ(Prefs({"get", "k"}, dir.Path()).out, "1\n");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(PrefsReadOnly, ReadingAMissingSaveWritesNothing) {
  TempDir dir;
  const std::string missing = dir.Path() + "/not/there";
  const Outcome list = Prefs({"list", "--json"}, missing);
  EXPECT_EQ(list.code, 0) << list.err;
  // Parsed before comparing, so only an empty object counts, however it is spaced.
  EXPECT_EQ(nlohmann::json::parse(list.out), nlohmann::json::object());
  EXPECT_EQ(Prefs({"get", "Currency"}, missing).code, 1);
  EXPECT_FALSE(fs::exists(dir.Path() + "/not"));
}

}  // namespace
}  // namespace app
