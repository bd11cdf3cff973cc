// The command line around the save: one game per save folder, a race that cannot save says so
// and exits 1, and global options never take a command's values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/commands.h"
#include "platform/prefs.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "slip-session-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
    fs::permissions(path_, fs::perms(0755));
  }
  ~TempDir() {
    std::error_code ec;
    umount2((path_ + "/full").c_str(), MNT_DETACH);
    fs::permissions(path_, fs::perms(0755), ec);
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs `body` in a child with stdout and stderr in files; `prepare` runs first in the child (it
// may change user, limits or mounts) and gives an exit code above 0 to stop there.
Outcome InChild(const std::string& scratch, const std::function<int()>& prepare, const std::function<int()>& body) {
  const std::string out = scratch + ".out", err = scratch + ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (const int code = prepare()) _exit(code);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (o < 0 || e < 0) _exit(98);
    fflush(stdout);
    fflush(stderr);
    dup2(o, 1);
    dup2(e, 2);
    const int code = body();
    fflush(stdout);
    fflush(stderr);
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

int Cli(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("slipstream")};
  for (auto& w : words) argv.push_back(w.data());
  return Main(static_cast<int>(argv.size()), argv.data());
}

void MakeSave(const std::string& dir, int currency) {
  platform::PrefOpenResult r = platform::OpenPrefStore(dir);
  ASSERT_TRUE(r.persistent) << r.error;
  r.store->SetInt("Currency", currency);
  r.store->SetInt("UnlockedLevels", 1);
}

// ---- A race whose results cannot be saved ----

struct Unsaveable {
  const char* name;
  // Makes the save in `dir` unwritable inside the child; returns the data dir to race on, or ""
  // when this machine cannot do it.
  std::function<std::string(const std::string& dir)> make;
  std::vector<const char*> causes;  // one of these is named
};
void PrintTo(const Unsaveable& u, std::ostream* os) { *os << u.name; }

// As root, permissions do not stop writes: take the user nobody.
bool BecomeUnprivileged(const std::string& dir) {
  if (geteuid() != 0) return true;
  for (const auto& e : fs::recursive_directory_iterator(dir)) (void)!chown(e.path().c_str(), 65534, 65534);
  return chown(dir.c_str(), 65534, 65534) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

class RaceWithoutSaving : public testing::TestWithParam<Unsaveable> {};

INSTANTIATE_TEST_SUITE_P(
    Saves, RaceWithoutSaving,
    testing::Values(
        Unsaveable{"ReadOnlyFolder",
                   [](const std::string& dir) {
                     MakeSave(dir, 7000);
                     fs::permissions(dir, fs::perms(0555));
                     return BecomeUnprivileged(dir) ? dir : "";
                   },
                   {"the folder", "read-only"}},
        Unsaveable{"ReadOnlyFile",
                   [](const std::string& dir) {
                     MakeSave(dir, 7000);
                     fs::permissions(dir + "/prefs.sqlite", fs::perms(0444));
                     return BecomeUnprivileged(dir) ? dir : "";
                   },
                   {"the save file is read-only"}},
        Unsaveable{"FullDisk",
                   [](const std::string& dir) -> std::string {
                     // A small disk of its own, filled up once the save is on it.
                     const std::string full = dir + "/full";
                     fs::create_directory(full);
                     if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                         mount("tmpfs", full.c_str(), "tmpfs", 0, "size=512k") != 0) {
                       // No mounting here: a file size limit fails writes the same way.
                       MakeSave(full, 7000);
                       signal(SIGXFSZ, SIG_IGN);
                       rlimit limit{};
                       getrlimit(RLIMIT_FSIZE, &limit);
                       limit.rlim_cur = 4096;
                       return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? full : "";
                     }
                     MakeSave(full, 7000);
                     std::ofstream fill(full + "/filler", std::ios::binary);
                     const std::string block(4096, 'x');
                     while (fill.write(block.data(), block.size())) {
                     }
                     return full;
                   },
                   {"the disk is full", "the file size limit is reached"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The race still reads the save it cannot write (7000 before), says in its JSON that nothing was
// saved, names the cause once on stderr and exits 1; the file keeps what it had.
TEST_P(RaceWithoutSaving, ReadsTheSaveSaysSoAndExitsOne) {
  TempDir dir;
  std::string dataDir;
  const Outcome o = InChild(
      dir.Path() + "-log",
      [&] {
        dataDir = GetParam().make(dir.Path());
        return dataDir.empty() ? 97 : 0;
      },
      [&] {
        return Cli({"race", "--level", "1", "--opponents", "0", "--headless", "--kinematic", "--json", "--data-dir",
                    dataDir});
      });
  ASSERT_NE(o.code, 97) << "could not make the save unwritable";
  EXPECT_EQ(o.code, 1) << o.err;
  const auto j = nlohmann::json::parse(o.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << o.out;
  EXPECT_EQ(j["saved"], false);
  EXPECT_EQ(j["player"]["currencyBefore"], 7000);
  EXPECT_EQ(j["player"]["place"], 1);
  bool named = false;
  for (const char* cause : GetParam().causes) named = named || j["saveFailure"].get<std::string>().find(cause) != std::string::npos;
  EXPECT_TRUE(named) << j["saveFailure"];
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_NE(o.err.find("not saved"), std::string::npos) << o.err;

  // What the disk holds is what the JSON said: nothing of this race.
  const Outcome after = InChild(
      dir.Path() + "-after", [] { return 0; },
      [&] { return Cli({"prefs", "get", "Currency", "--data-dir", dir.Path() + (GetParam().name == std::string("FullDisk") ? "/full" : "")}); });
  if (after.code == 0) {
    EXPECT_EQ(after.out, "7000\n");
  }
}

// ---- One game per save ----

TEST(SessionLockTest, ASecondGameOnTheSaveNamesTheFirstAndExitsOne) {
  TempDir dir;
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    std::string error;
    auto lock = platform::SessionLock::Acquire(dir.Path(), "slipstream race", &error);
    const char ok = lock ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  const Outcome second = InChild(dir.Path() + "-race", [] { return 0; }, [&] {
    return Cli({"race", "--headless", "--kinematic", "--opponents", "0", "--data-dir", dir.Path()});
  });
  EXPECT_EQ(second.code, 1);
  EXPECT_NE(second.err.find("process " + std::to_string(holder)), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("slipstream race"), std::string::npos) << second.err;
  EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
  EXPECT_EQ(second.out, "");

  // The save's own tools work beside a running game.
  const Outcome set = InChild(dir.Path() + "-set", [] { return 0; }, [&] {
    return Cli({"prefs", "set", "PlayerName", "string", "Ada", "--data-dir", dir.Path()});
  });
  EXPECT_EQ(set.code, 0) << set.err;
  const Outcome get = InChild(dir.Path() + "-get", [] { return 0; }, [&] {
    return Cli({"--data-dir", dir.Path(), "prefs", "get", "PlayerName"});
  });
  EXPECT_EQ(get.out, "Ada\n");

  // Once the first game is gone (however it ended), the save is free.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  const Outcome again = InChild(dir.Path() + "-again", [] { return 0; }, [&] {
    return Cli({"race", "--headless", "--kinematic", "--opponents", "0", "--data-dir", dir.Path()});
  });
  EXPECT_EQ(again.code, 0) << again.err;
}

// ---- Global options and a command's own words ----

TEST(GlobalOptionsTest, ACommandsValuesAreItsOwn) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rest;
    bool help = false, version = false;
    std::string dataDir;
  };
  const Case cases[] = {
      {{"prefs", "set", "K", "string", "-h"}, {"prefs", "set", "K", "string", "-h"}, false, false, ""},
      {{"prefs", "set", "K", "string", "--version"}, {"prefs", "set", "K", "string", "--version"}, false, false, ""},
      {{"prefs", "set", "--seed", "string", "--data-dir"}, {"prefs", "set", "--seed", "string", "--data-dir"}, false, false, ""},
      {{"prefs", "get", "--help"}, {"prefs", "get", "--help"}, false, false, ""},
      {{"prefs", "set", "K", "int", "1", "--data-dir", "d"}, {"prefs", "set", "K", "int", "1"}, false, false, "d"},
      {{"--data-dir", "d", "prefs", "list", "--help"}, {"prefs", "list"}, true, false, "d"},
      {{"race", "--screenshot", "--help", "--data-dir", "d"}, {"race", "--screenshot", "--help"}, false, false, "d"},
      {{"race", "--level", "3", "--version"}, {"race", "--level", "3"}, false, true, ""},
      {{"levels", "--check", "--version"}, {"levels", "--check", "--version"}, false, false, ""},
      {{"bench", "ai", "--levels", "-h"}, {"bench", "ai", "--levels", "-h"}, false, false, ""},
      {{"prefs", "--", "set", "--data-dir", "x", "y"}, {"prefs", "set", "--data-dir", "x", "y"}, false, false, ""},
      {{"race", "--", "--help"}, {"race", "--help"}, false, false, ""},
  };
  for (const Case& c : cases) {
    GlobalOptions g;
    ASSERT_FALSE(ParseGlobalOptions(c.args, g));
    std::string words;
    for (const auto& a : c.args) words += " " + a;
    EXPECT_EQ(g.rest, c.rest) << words;
    EXPECT_EQ(g.help, c.help) << words;
    EXPECT_EQ(g.version, c.version) << words;
    EXPECT_EQ(g.dataDir, c.dataDir) << words;
  }
}

// The value comes back as it was given.
TEST(GlobalOptionsTest, PrefsStoresAValueThatLooksLikeAnOption) {
  TempDir dir;
  for (const std::string value : {"-h", "--help", "--version", "--data-dir"}) {
    const Outcome set = InChild(dir.Path() + "-set", [] { return 0; }, [&] {
      return Cli({"--data-dir", dir.Path(), "prefs", "set", "K", "string", value});
    });
    ASSERT_EQ(set.code, 0) << value << ": " << set.err;
    EXPECT_EQ(set.out, "") << value;
    const Outcome get = InChild(dir.Path() + "-get", [] { return 0; }, [&] {
      return Cli({"--data-dir", dir.Path(), "prefs", "get", "K"});
    });
    EXPECT_EQ(get.out, value + "\n");
  }
}

}  // namespace
}  // namespace app
